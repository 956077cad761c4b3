/*
 * Works out, from the open package and the results of the last cook, what feeds one node
 * parameter. Both parameter lookups follow the same path: find a function, resolve it to a graph
 * input if it only reads one, then pick up the cooked value. The cooked value passes through two
 * gates, no pending cook and no node error, so a stale or failed result never reaches a row.
 * Everything is read from the session and nothing is written.
 */
#include "gui/property/parameter_source.hpp"

#include "engine/material_outputs.hpp"
#include "engine/session.hpp"
#include "eval/evaluator.hpp"

namespace olv::gui {

bool cooked_values_current(const AppShell& app) { return !app.session.cook_pending; }

const NodeResult* latest_node_result(const AppShell& app, NodeId node) {
  const Session& s = app.session;
  if (!s.package_open) return nullptr;
  return stored_node_result(s, s.package.active_graph, node);
}

// The function must have an output and exactly one node, which is that output. With a "get_" node
// whose text is "gain", the result is "gain" if the active graph exposes an input of that id, else
// none.
std::optional<std::string> getter_linked_input(const AppShell& app, const FunctionGraph& function) {
  if (!function.output || function.nodes.size() != 1) return std::nullopt;
  const FunctionNode& only = function.nodes.front();
  if (only.id != *function.output || !only.op.starts_with("get_")) return std::nullopt;
  const std::string* name = only.value ? only.value->as_text() : nullptr;
  if (name == nullptr) return std::nullopt;
  const Session& s = app.session;
  const auto& graphs = s.package.document.graphs;
  // The active index may lie past the graph list, so it is checked before indexing.
  if (s.package.active_graph >= graphs.size()) return std::nullopt;
  for (const ExposedParameter& input : graphs[s.package.active_graph].exposed)
    if (input.id == *name) return input.id;
  return std::nullopt;
}

namespace parameter_source_detail {
const NodeResult* current_result(const AppShell& app, NodeId node) {
  if (!cooked_values_current(app)) return nullptr;
  const NodeResult* r = latest_node_result(app, node);
  return r != nullptr && !r->error ? r : nullptr;
}
}  // namespace parameter_source_detail

ParameterSource parameter_source(const AppShell& app, const Node& node, std::string_view parameter) {
  ParameterSource out;
  const auto function = node.functions.find(parameter);
  const bool has_function = function != node.functions.end();
  if (has_function) out.linked_input = getter_linked_input(app, function->second);
  const auto binding = node.bindings.find(parameter);
  // The binding is a fallback: it is used when there is no function, and also when the function is
  // more than a plain getter.
  if (!out.linked_input && binding != node.bindings.end()) out.linked_input = binding->second;
  out.driven = has_function || binding != node.bindings.end();
  if (const NodeResult* r = parameter_source_detail::current_result(app, node.id)) {
    if (auto v = r->parameter_values.find(parameter); v != r->parameter_values.end()) out.cooked_value = v->second;
  }
  // Only a function without a cooked value clears this flag. A bound parameter keeps it even while
  // a cook is pending.
  out.has_value = !has_function || out.cooked_value.has_value();
  return out;
}

ParameterSource base_parameter_source(const AppShell& app, const Node& node, BaseParameter kind) {
  ParameterSource out;
  const auto function = node.base.functions.find(kind);
  const bool has_function = function != node.base.functions.end();
  if (has_function) out.linked_input = getter_linked_input(app, function->second);
  out.driven = has_function;
  if (const NodeResult* r = parameter_source_detail::current_result(app, node.id)) {
    // Cooked base values are keyed by the numeric form of the key alone, while the functions above
    // are looked up by the whole kind.
    if (auto v = r->base_values.find(static_cast<std::uint8_t>(kind.key)); v != r->base_values.end())
      out.cooked_value = v->second;
  }
  out.has_value = !has_function || out.cooked_value.has_value();
  return out;
}

}  // namespace olv::gui
