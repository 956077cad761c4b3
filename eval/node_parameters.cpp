/*
 * Builds a node's parameters in layers: stored values and defaults, then values bound to graph
 * inputs, then function results, and finally a clamp for catalogue nodes. Each later layer
 * converts its value to the kind the parameter already has, so the kind never changes along the
 * way.
 */
#include "eval/node_parameters.hpp"

#include "eval/fingerprint.hpp"
#include "eval/value_function.hpp"
#include "nodes/parameters.hpp"

namespace olv {

bool node_reads_output_variables(const Node& node) {
  return !node.functions.empty() || node.def == "fx_map" || node.def == "pixel_processor" ||
         node.def == "value_processor";
}

std::optional<Value> convert_to_kind_of(const Value& value, const Value& current) {
  return Value::from_json_arg(current, value_to_json(value));
}

std::expected<ValueMap, std::string> resolve_effective_parameters(
    const PackageDocument& package, const Node& node, const NodeDefinition* definition,
    const OutputSettings& settings, const NodeVariables& variables) {
  const bool catalogue = definition != nullptr && node.def != "graph_instance";
  ValueMap params;
  if (catalogue) {
    params = resolve_node_parameters(*definition, node.params);
  } else {
    // The node's own parameters replace the instance record's values of the same name.
    if (node.instance) params = node.instance->input_values;
    for (const auto& [name, value] : node.params) params.insert_or_assign(name, value);
  }

  // Bindings and functions need an existing value to learn the kind from, so a parameter that is
  // not stored gets its default first.
  auto add_default = [&](const std::string& name) {
    if (params.contains(name)) return;
    if (std::optional<ParameterInfo> info = node_parameter_list(package, node, name))
      params.emplace(name, std::move(info->default_value));
  };
  for (const auto& entry : node.bindings) add_default(entry.first);
  for (const auto& entry : node.functions) add_default(entry.first);

  const ValueMap& vars = variables.get();
  // Bindings run before functions, so a parameter that has both ends up with the function's
  // result. A missing variable or a refused conversion leaves the earlier value in place.
  for (const auto& [name, input] : node.bindings) {
    const auto var = vars.find(input);
    const auto param = params.find(name);
    if (var == vars.end() || param == params.end()) continue;
    if (std::optional<Value> v = convert_to_kind_of(var->second, param->second))
      param->second = std::move(*v);
  }

  for (const auto& [name, graph] : node.functions) {
    const auto param = params.find(name);
    if (param == params.end()) return std::unexpected("unknown function parameter `" + name + "`");
    // The function must return the type of the parameter's present value; kinds without a type
    // code, such as curves, are refused.
    const std::optional<TypeCode> type = value_type_code_of(param->second);
    if (!type) return std::unexpected("parameter `" + name + "` cannot have a function");
    auto result = evaluate_typed_function(graph, *type, vars, settings.seed, settings.width,
                                          settings.height);
    if (!result) return std::unexpected("function of `" + name + "`: " + result.error());
    std::optional<Value> v = convert_to_kind_of(*result, param->second);
    if (!v) return std::unexpected("invalid function value for `" + name + "`");
    param->second = std::move(*v);
  }

  // resolve_node_parameters clamped the values; bindings and functions may
  // have set others.
  if (catalogue && (!node.bindings.empty() || !node.functions.empty()))
    clamp_node_parameters(*definition, params);
  return params;
}

}  // namespace olv
