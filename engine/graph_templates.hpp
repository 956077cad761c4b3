#pragma once
// The templates new graphs start from, and the packages a session starts
// with.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/graph.hpp"
#include "engine/command_error.hpp"

namespace olv {

struct GraphTemplate {
  std::string_view id;     // compared exactly
  std::string_view label;  // also the default name of a graph made from it
};

// "empty", "pbr" and "atomics", in that order.
std::span<const GraphTemplate> graph_templates() noexcept;

// A new graph of the template, not yet in any package, of 2^size_exponent
// pixels square: "empty" has no node; "pbr" six uniform colours wired to the
// six first material outputs; "atomics" the graph of the atomic sample.
// An unknown id fails with "unknown template `{}`".
std::expected<Graph, EngineError> build_template_graph(std::string_view template_id, std::string name,
                                                       std::int32_t size_exponent);

}  // namespace olv
