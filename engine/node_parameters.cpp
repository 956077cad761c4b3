/*
 * Turns command arguments into a reference to one node parameter, then looks up, drives, resets or
 * evaluates it. parameter_ref_from_args does not check a named parameter against its node;
 * require_node_parameter does that on the active graph. set_parameter_function and
 * reset_node_parameter work on a node list the caller hands in, not on the session. Named
 * parameters keep their functions, bindings and values in maps on the node, while base parameters
 * live in node.base, so nearly every operation branches on the kind of reference.
 */
#include "engine/node_parameters.hpp"

#include <utility>

#include "engine/command_catalogue.hpp"
#include "engine/session.hpp"
#include "engine/session_cook.hpp"
#include "engine/session_lookups.hpp"
#include "engine/commands/command_helpers.hpp"

namespace olv {

namespace {
using command_helpers::active_graph;

constexpr std::string_view kNodeFunction = "graph.node.function";
constexpr std::string_view kNodeReset = "graph.node.reset";



// The pointer refers into the active graph of the session, so it must not be kept across an edit
// of that graph.
std::expected<const Node*, EngineError> active_parameter_node(const Session& session, NodeId id) {
  auto graph = active_graph(session);
  if (!graph) return std::unexpected(std::move(graph.error()));
  const Node* node = (*graph)->find_node(id);
  if (node == nullptr) return std::unexpected(EngineError(GraphError::no_node(id)));
  return node;
}

// The node with this id; through a changing list, made the list's own.
template <class Nodes>
auto* find_in(Nodes& nodes, NodeId id) {
  // The search reads through a const reference and indexes the caller's list only at the match.
  // Indexing a changeable list directly in the loop could make shared storage its own for nothing;
  // this way a miss leaves the list as it was.
  const NodeList& read = nodes;
  for (std::size_t i = 0; i < read.size(); ++i)
    if (read[i].id == id) return &nodes[i];
  // The cast gives the null the same type as the pointer returned above, which `auto*` needs to
  // deduce one return type. The index inside decltype is not evaluated, so an empty list is fine.
  return static_cast<decltype(&nodes[0])>(nullptr);
}

// The value a base parameter is reset to.
Value base_reset_value(BaseParameter key) {
  switch (key.key) {
    case BaseParameter::OutputSize: return Value::of_int2({0, 0});
    case BaseParameter::Format: return Value::of_int(1);
    case BaseParameter::PixelSize: return Value::of_float2({1.0f, 1.0f});
    case BaseParameter::PixelRatio: return Value::of_int(0);
    case BaseParameter::Tiling: return Value::of_int(3);
    case BaseParameter::RandomSeed: return Value::of_int(0);
  }
  return Value::of_int(0);
}

// Changes only the mode that belongs to the key; the stored value stays as it is. The output size
// has a mode type of its own, the other five share Inheritance.
void inherit_from_input(BaseParameter key, BaseParameters& base) {
  switch (key.key) {
    case BaseParameter::OutputSize: base.sizeMode = SizeMode::RelativeToInput; break;
    case BaseParameter::Format: base.formatMode = Inheritance::RelativeToInput; break;
    case BaseParameter::PixelSize: base.pixelSizeMode = Inheritance::RelativeToInput; break;
    case BaseParameter::PixelRatio: base.pixelRatioMode = Inheritance::RelativeToInput; break;
    case BaseParameter::Tiling: base.tilingMode = Inheritance::RelativeToInput; break;
    case BaseParameter::RandomSeed: base.seedMode = Inheritance::RelativeToInput; break;
  }
}

// The parameter's current value, without cooking.
Value current_value(const Graph& graph, const Node& node, const ParameterRef& ref, const ParameterInfo& definition) {
  // A base parameter is answered from node.base alone; `definition` plays no part in it.
  if (const auto* base = std::get_if<BaseParameterRef>(&ref)) return base_parameter_value(base->which, node.base);
  const std::string& name = std::get<NamedParameter>(ref).name;
  // The order is bound input, own value, default. A binding whose input yields no value falls
  // through: with an own value of 0.5 and a default of 1, the answer is 0.5.
  if (auto b = node.bindings.find(name); b != node.bindings.end())
    if (const Value* bound = graph.input_value(b->second)) return *bound;
  if (auto own = node.params.find(name); own != node.params.end()) return own->second;
  return definition.default_value;
}

}  // namespace

NodeId parameter_node(const ParameterRef& ref) noexcept {
  // The generic lambda relies on both alternatives having a `node` member; another alternative
  // would need one too.
  return std::visit([](const auto& r) { return r.node; }, ref);
}

std::expected<ParameterRef, EngineError> parameter_ref_from_args(const Session& session, std::string_view command,
                                                                 const Json& args) {
  auto node = node_id_or_selection(session, command, args);
  if (!node) return std::unexpected(std::move(node.error()));
  const Json* param = args.get("param");
  if (param == nullptr || !param->is_string())
    return std::unexpected(EngineError(command_error(command, "param is required")));
  // The is_string test above guarantees that the pointer is not null. `name` refers into `args`,
  // and the returned reference holds its own copy.
  const std::string& name = *param->if_string();
  if (const Json* base = args.get("base"); base != nullptr && base->is_bool() && base->bool_unchecked()) {
    const std::optional<BaseParameter> key = BaseParameter::from_key(name);
    if (!key) return std::unexpected(EngineError(command_error(command, "unknown base parameter")));
    return BaseParameterRef{*node, *key};
  }
  return NamedParameter{*node, name};
}

std::expected<ParameterInfo, EngineError> require_node_parameter(const Session& session, const ParameterRef& ref,
                                                                 std::string_view command) {
  // The node must exist even for a base parameter, although the definition of a base parameter
  // depends on its key alone.
  auto node = active_parameter_node(session, parameter_node(ref));
  if (!node) return std::unexpected(std::move(node.error()));
  if (const auto* base = std::get_if<BaseParameterRef>(&ref)) return base_parameter_definition(base->which);
  const std::string& name = std::get<NamedParameter>(ref).name;
  std::optional<ParameterInfo> info = node_parameter_list(session.package.document, **node, name);
  if (!info)
    return std::unexpected(
        EngineError(command_error_owned(command, (*node)->def + " has no parameter `" + name + "`")));
  return std::move(*info);
}

// Base and named functions sit in separate maps, so the kind of reference decides where to look,
// even if the names read alike. The result points into the node list and lasts no longer than the
// entry there.
const FunctionGraph* parameter_function_of(const ParameterRef& ref, const NodeList& nodes) {
  const Node* node = find_in(nodes, parameter_node(ref));
  if (node == nullptr) return nullptr;
  if (const auto* base = std::get_if<BaseParameterRef>(&ref)) {
    auto it = node->base.functions.find(base->which);
    return it != node->base.functions.end() ? &it->second : nullptr;
  }
  auto it = node->functions.find(std::get<NamedParameter>(ref).name);
  return it != node->functions.end() ? &it->second : nullptr;
}

std::expected<void, EngineError> set_parameter_function(const ParameterRef& ref, NodeList& nodes,
                                                        FunctionGraph graph) {
  Node* node = find_in(nodes, parameter_node(ref));
  if (node == nullptr) return std::unexpected(EngineError(GraphError::no_node(parameter_node(ref))));
  if (const auto* base = std::get_if<BaseParameterRef>(&ref)) {
    node->base.functions.insert_or_assign(base->which, std::move(graph));
    return {};
  }
  const std::string& name = std::get<NamedParameter>(ref).name;
  // Dropping the binding leaves the function as the only driver. The node's own value in `params`
  // is kept, so a value of 0.5 set earlier is back after reset_node_parameter with `reset_value`
  // false.
  if (auto b = node->bindings.find(name); b != node->bindings.end()) node->bindings.erase(b);
  node->functions.insert_or_assign(name, std::move(graph));
  return {};
}

std::expected<void, EngineError> reset_node_parameter(const ParameterRef& ref, NodeList& nodes,
                                                      bool reset_value) {
  Node* node = find_in(nodes, parameter_node(ref));
  if (node == nullptr) return std::unexpected(EngineError(GraphError::no_node(parameter_node(ref))));
  if (const auto* named = std::get_if<NamedParameter>(&ref)) {
    // The function and the binding go in either case. What remains is the own value or, when that
    // is erased too, the default of the definition.
    if (auto f = node->functions.find(named->name); f != node->functions.end()) node->functions.erase(f);
    if (auto b = node->bindings.find(named->name); b != node->bindings.end()) node->bindings.erase(b);
    if (reset_value)
      if (auto v = node->params.find(named->name); v != node->params.end()) node->params.erase(v);
    return {};
  }
  const BaseParameter key = std::get<BaseParameterRef>(ref).which;
  // The reset is done on a copy that is moved into the node at the end, so a value refused by
  // validate_base_parameter returns an error with the node's parameters unchanged.
  BaseParameters base = node->base;
  base.functions.erase(key);
  if (reset_value) {
    if (auto stored = validate_base_parameter(key, base_reset_value(key), base); !stored)
      return std::unexpected(EngineError(command_error_owned(kNodeReset, std::move(stored.error()))));
    // Comes after the value is stored, so relativeToInput stands whatever mode the call before
    // left in `base`.
    inherit_from_input(key, base);
  }
  node->base = std::move(base);
  return {};
}

std::expected<Value, EngineError> evaluate_parameter_function(Session& session, const ParameterRef& ref,
                                                              const ParameterInfo& definition) {
  auto graph = active_graph(session);
  if (!graph) return std::unexpected(std::move(graph.error()));
  const NodeId id = parameter_node(ref);
  const Node* node = (*graph)->find_node(id);
  if (node == nullptr) return std::unexpected(EngineError(GraphError::no_node(id)));
  // Cooking is needed only when a function drives the parameter; otherwise the value is read
  // straight from the graph. The missing node is reported first, because parameter_function_of
  // returns null for that case as well.
  if (parameter_function_of(ref, (*graph)->nodes) == nullptr) return current_value(**graph, *node, ref, definition);

  EvalContext context = cook_context(session.cook_inputs(), session.preview_size, session.environment,
                                     session.package.document_id);
  context.fingerprints = session.fingerprint_memo;
  // Limits the cook to the node that owns the parameter. The evaluation stays in a local, so the
  // stored results that material views read are not replaced, while the session's cook cache is
  // passed in and used.
  context.requested_nodes = std::vector<NodeId>{id};
  const GraphEvaluation result =
      evaluate_graph(session.package.document, session.package.active_graph, context, *session.cook_cache);

  auto fail = [](std::string message) {
    return std::unexpected(EngineError(command_error_owned(kNodeFunction, std::move(message))));
  };
  const auto entry = result.nodes.find(id);
  if (entry == result.nodes.end()) return fail("parameter owner was not evaluated");
  const NodeResult& cooked = entry->second;
  // The node's own error is reported before any value is looked for, so a failed cook does not
  // return a value recorded before the failure.
  if (cooked.error) return fail(*cooked.error);
  // Recorded values are found by the numeric key for a base parameter and by name for a named one.
  // They are returned by copy, since `result` ends with this call.
  if (const auto* base = std::get_if<BaseParameterRef>(&ref)) {
    if (auto v = cooked.base_values.find(static_cast<std::uint8_t>(base->which.key)); v != cooked.base_values.end())
      return v->second;
  } else if (auto v = cooked.parameter_values.find(std::get<NamedParameter>(ref).name);
             v != cooked.parameter_values.end()) {
    return v->second;
  }
  // Reached when the node cooked without an error but recorded nothing under this parameter.
  return fail("parameter function did not produce a value");
}

}  // namespace olv
