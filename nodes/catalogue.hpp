#pragma once
// The node catalogue: the fixed, built-in list of node definitions (ports,
// parameters with defaults and ranges, texts, cook function) and the second,
// smaller list of FX-map pattern-node kinds.
//
// Both lists are built once per process on first use (concurrent first
// callers wait for the one build) and never change afterwards, so references
// to entries, ports and parameter definitions stay valid for the life of the
// process and are read by any thread without locks.
//
// Cooks: every entry points at a cook function `CookResult cook_xxx(const
// CookContext&)` declared in nodes/atomic/cooks.hpp. Graph evaluation calls a
// cook through `cook_node`, never through the pointer directly, so that an
// allocation failure becomes an error of that cook.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/function_graph.hpp"
#include "core/pattern_graph.hpp"
#include "core/value.hpp"
#include "nodes/cook.hpp"

namespace olv {

enum class PortKind : std::uint8_t { Gray = 0, Color = 1, Any = 2, Value = 3 };

// The name under which a port kind is listed: "Gray", "Color", "Any", "Value".
std::string_view port_kind_name(PortKind kind) noexcept;

struct PortDefinition {
  std::string_view id;
  std::string_view label;
  PortKind kind = PortKind::Any;
};

struct ParameterDefinition {
  std::string_view id;
  std::string_view label;
  Value default_value;
  std::vector<std::string_view> options;  // enum option labels, index order
  std::string_view note;                  // empty in every built-in entry
  float min = 0.0f;
  float max = 0.0f;
  bool angle = false;     // an angle in turns
  bool resource = false;  // names a resource of the package
};

struct NodeDefinition {
  std::string_view id;
  std::string_view label;
  std::string_view category;
  std::string_view description;
  std::vector<PortDefinition> inputs;  // slot order
  std::vector<ParameterDefinition> parameters;
  std::vector<PortDefinition> outputs;
  CookFn cook = nullptr;
  std::optional<std::string_view> size_input;
  bool generator = false;
  bool image_node = true;

  // First parameter / input slot with exactly this id (no folding, no trim).
  const ParameterDefinition* parameter(std::string_view parameter_id) const noexcept;
  std::optional<std::size_t> input_index(std::string_view port_id) const noexcept;

  // Builder steps: each appends one parameter and returns the entry.
  NodeDefinition with_parameter(std::string_view pid, std::string_view plabel, Value def,
                                float pmin, float pmax) &&;
  NodeDefinition with_text_parameter(std::string_view pid, std::string_view plabel,
                                     std::string_view def) &&;
  NodeDefinition with_angle_parameter(std::string_view pid, std::string_view plabel, float def) &&;
  NodeDefinition with_color_parameter(std::string_view pid, std::string_view plabel, float r,
                                      float g, float b, float a) &&;
  NodeDefinition with_enum_parameter(std::string_view pid, std::string_view plabel,
                                     std::span<const std::string_view> option_labels,
                                     std::uint32_t def) &&;
  NodeDefinition with_function_parameter(std::string_view plabel, FunctionGraph graph) &&;
  NodeDefinition with_resource_parameter(std::string_view plabel) &&;
  NodeDefinition with_input(std::string_view pid, std::string_view plabel, PortKind kind) &&;
  NodeDefinition with_output(std::string_view pid, std::string_view plabel, PortKind kind) &&;
};

// All 29 entries of the node catalogue in catalogue order.
const std::vector<NodeDefinition>& node_catalogue();
// The entry whose id equals `id` byte for byte, or null.
const NodeDefinition* node_definition(std::string_view id);
// The 4 pattern-node entries in order ("passthrough", "paramset", "markov2", "addnode").
const std::vector<NodeDefinition>& pattern_node_catalogue();
// The entry of the pattern-node catalogue with this id, or null.
const NodeDefinition* pattern_node_definition(std::string_view id);

// Calls the entry's cook. This is the one place graph evaluation invokes a
// cook: an allocation failure inside the cook (std::bad_alloc, and only that)
// becomes the error "not enough memory to cook `{id}`" instead of ending the
// process.
CookResult cook_node(const NodeDefinition& definition, const CookContext& context);

}  // namespace olv
