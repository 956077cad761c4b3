#pragma once
// The interface a graph offers when used as a graph instance (ports derived
// from its input and output nodes), the colour mode of an image output found
// by walking upstream, and the value type a node output delivers to a value
// connection.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "core/graph_instance.hpp"
#include "core/value.hpp"

namespace olv {

struct GraphInterface {
  std::vector<GraphPort> inputs;   // in the order of the graph's nodes
  std::vector<GraphPort> outputs;  // in the order of the graph's nodes
};

// The type code of values of this kind (colour as Float4, enum as Integer);
// none for curves, gradients, functions and pattern graphs.
std::optional<TypeCode> value_kind_type(ValueKind kind) noexcept;
// The type code under which an "input_value" node of this default offers it:
// value_kind_type, Float for the kinds without one.
std::uint32_t value_kind_type_code(ValueKind kind) noexcept;

GraphInterface graph_interface(const Graph& graph);

// The value type code when the port delivers a value; otherwise 1 when a
// colour source is reachable upstream through pass-through ports, else 2.
// Never fails.
std::uint32_t output_colour_mode(const Graph& graph, NodeId node, std::string_view port);

// The value type delivered by (node, port), following dots and outputs
// backwards; none when the port delivers no value. Fails with "no node {}",
// "cycle while resolving a value connection", "missing value function",
// "unsupported value type {}" or the function graph's ordering error.
std::expected<std::optional<TypeCode>, std::string> resolve_value_connection_type(
    const Graph& graph, NodeId node, std::string_view port);

}  // namespace olv
