#pragma once
// The parameter values a node is cooked with: its stored values completed
// with defaults, parameters bound to graph inputs, parameters driven by
// function graphs, kept within the definition's ranges.
#include <expected>
#include <string>

#include "core/graph.hpp"
#include "core/package.hpp"
#include "core/value.hpp"
#include "eval/output_settings.hpp"
#include "eval/node_inputs.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

// True when the node publishes "$tiling" and "$pixelratio" to its functions.
bool node_reads_output_variables(const Node& node);

// `value` converted to the kind of `current` through its JSON tree and the
// typed reading of argument values; none when the reading refuses it.
std::optional<Value> convert_to_kind_of(const Value& value, const Value& current);

// The effective parameters of `node`. Fails with the message of the first
// parameter function that fails; binding problems are silent.
std::expected<ValueMap, std::string> resolve_effective_parameters(
    const PackageDocument& package, const Node& node, const NodeDefinition* definition,
    const OutputSettings& settings, const NodeVariables& variables);

}  // namespace olv
