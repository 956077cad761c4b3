#pragma once
// Effective parameter values of a node (defaults of its definition overlaid
// with its stored values, kept within widened ranges so that non-finite and
// absurd values never reach a cook) and owned parameter descriptions for
// property panels, commands and graph evaluation.
#include <string>
#include <vector>

#include "core/base_parameters.hpp"
#include "core/graph.hpp"
#include "core/package.hpp"
#include "core/value.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

struct ParameterInfo {
  std::string id;
  std::string label;
  std::vector<std::string> options;  // enum option labels in index order
  Value default_value;
  float min = 0.0f;
  float max = 0.0f;
  // The parameter takes plain values that may be driven from elsewhere.
  bool bindable = false;
};

// One entry per parameter of the definition: its default, replaced by the
// stored value when that has the default's kind (any kind for the "default"
// of "input_value"), then clamped. Stored ids the definition lacks are
// ignored. Never fails.
ValueMap resolve_node_parameters(const NodeDefinition& definition, const ValueMap& stored);

// Keeps every parameter of the definition that the map holds within range,
// by the value's own kind: enum indices within the options, colour
// components finite and within -16 .. 17, float and int components finite and
// within the offered range widened by 16 times its width on each side.
void clamp_node_parameters(const NodeDefinition& definition, ValueMap& map);

// The description of parameter `id` of `node`: for a graph instance, the
// instanced graph's exposed input (or, failing that, a value of the instance
// record's parameter map); for any other node, its catalogue parameter. None
// when neither knows the id.
std::optional<ParameterInfo> node_parameter_list(const PackageDocument& document, const Node& node,
                                                 std::string_view id);

// Whether a catalogue parameter takes plain values that may be driven from
// elsewhere: a plain default, not a resource, not "graph" or "identifier".
bool is_bindable_parameter(const ParameterDefinition& p, const Value& default_value) noexcept;

// The fixed description of one base parameter.
ParameterInfo base_parameter_definition(BaseParameter key);

// A value of a plain kind (not curve, gradient, function or patternGraph).
bool is_plain_value(const Value& value) noexcept;

}  // namespace olv
