/*
 * Gives node parameters a function, binds them to exposed inputs, describes them and resets them.
 * Requests that name a parameter are first resolved to a reference and its definition, whose
 * default value sets the expected type and whose bindable flag says whether a function is allowed.
 * Changes then run in an edit transaction on the active graph's nodes, while the edit and info
 * commands only report. Evaluating a parameter may cook, so graph pointers obtained before an
 * evaluation must not be used after it.
 */
#include "engine/commands/parameter_function_commands.hpp"

#include <utility>

#include "core/value_json.hpp"
#include "engine/canvas_records.hpp"
#include "engine/command_catalogue.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/graph_validation.hpp"
#include "engine/function_checks.hpp"
#include "engine/node_parameters.hpp"
#include "engine/session.hpp"
#include "engine/session_lookups.hpp"
#include "nodes/interface.hpp"
#include "engine/commands/command_helpers.hpp"

namespace olv {

namespace {
using command_helpers::active_graph;

constexpr std::string_view kFunction = "graph.node.function";
constexpr std::string_view kBind = "graph.node.bind";
constexpr std::string_view kNodeFunctionEdit = "graph.node.function.edit";
constexpr std::string_view kInfo = "graph.node.parameterInfo";
constexpr std::string_view kReset = "graph.node.reset";

using Reply = std::expected<Json, EngineError>;

using command_helpers::object;

using command_helpers::fail;

using command_helpers::no_graph;



// Turns a parameter reference into the address of its function graph: a base parameter is
// addressed by node and key, a named one by node and name.
FunctionGraphTarget target_of(const ParameterRef& ref) {
  if (const auto* base = std::get_if<BaseParameterRef>(&ref))
    return {FunctionGraphTarget::Base{base->node, base->which.key}};
  const auto& named = std::get<NamedParameter>(ref);
  return {FunctionGraphTarget::Dynamic{named.node, named.name}};
}

struct Resolved {
  ParameterRef ref;
  ParameterInfo definition;
};

// Reading the reference and finding its definition are separate steps, so a caller that gets a
// result knows the parameter was found and need not check again.
std::expected<Resolved, EngineError> resolve(const Session& s, std::string_view command, const Json& args) {
  auto ref = parameter_ref_from_args(s, command, args);
  if (!ref) return std::unexpected(std::move(ref.error()));
  auto definition = require_node_parameter(s, *ref, command);
  if (!definition) return std::unexpected(std::move(definition.error()));
  return Resolved{std::move(*ref), std::move(*definition)};
}

// Runs `change` on the nodes of the active graph as one undo step.
template <class Change>
Reply edit_nodes(Session& s, std::string_view label, Change&& change) {
  // The graph is looked up from the state the transaction passes in, so the change applies to that
  // state and not to a graph fetched earlier. An error from the change becomes the reply; success
  // replies null.
  return EditTransaction::run(s, label, std::nullopt, [&](PackageState& p) -> Reply {
    auto graph = active_graph(p);
    if (!graph) return std::unexpected(std::move(graph.error()));
    if (auto r = change((*graph)->nodes); !r) return std::unexpected(std::move(r.error()));
    return Json();
  });
}

// The exposed input a parameter function reads when it is one getter and
// nothing else.
Json bound_input(const FunctionGraph& f) {
  // One node whose op starts with "get_" and whose value is the text "gain" yields "gain". A
  // second node, a missing output or a value that is not text yields null.
  if (!f.output || f.nodes.size() != 1) return Json();
  const FunctionNode& n = f.nodes.front();
  if (!n.op.starts_with("get_") || !n.value) return Json();
  const std::string* name = n.value->as_text();
  return name != nullptr ? Json(*name) : Json();
}

}  // namespace

Reply handle_graph_node_function(Session& s, const Json& json) {
  auto args = read_arguments<NodeFunctionArgs>(kFunction, json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto r = resolve(s, kFunction, json);
  if (!r) return std::unexpected(std::move(r.error()));
  // This precedes the removal branch, so removing a function also requires a bindable parameter.
  if (!r->definition.bindable) return fail(kFunction, "this parameter does not support a function");

  // Removal wins over the other arguments: a mode, function or value sent along is not looked at.
  if (args->remove)
    return edit_nodes(s, "Remove parameter function",
                      [&](NodeList& nodes) { return reset_node_parameter(r->ref, nodes, false); });

  std::optional<std::string_view> mode;
  if (args->mode) {
    // The view refers to text owned by args, which lives until the handler returns.
    mode = *args->mode;
    if (*mode != "constant" && *mode != "empty") return fail(kFunction, "mode must be empty or constant");
  }
  auto graph = active_graph(std::as_const(s));
  if (!graph) return std::unexpected(std::move(graph.error()));
  // Points into the graph and is null when the parameter has no function. It is dereferenced only
  // in the last branch below, which does not evaluate anything.
  const FunctionGraph* existing = parameter_function_of(r->ref, (*graph)->nodes);

  FunctionGraph function;
  // A given function comes first, then mode "empty", then a constant. With no function and no
  // mode, a parameter that has a function keeps a copy of it, and one that has none gets a
  // constant; a value is read only in the constant branch.
  if (const Json* given = args->function; given != nullptr) {
    auto read = read_json_value<FunctionGraph>(*given);
    if (!read) return std::unexpected(EngineError(command_error_owned(kFunction, std::move(read.error()))));
    function = std::move(*read);
  } else if (mode == "empty") {
    // No nodes and no output.
  } else if (mode == "constant" || existing == nullptr) {
    Value constant;
    // JSON null counts as no value here, so the constant is then taken from what the parameter
    // currently evaluates to.
    if (const Json* value = args->value; value != nullptr && !value->is_null()) {
      // The default value serves as the type pattern for the conversion, so a value that does not
      // fit the parameter's kind is refused.
      std::optional<Value> converted = Value::from_json_arg(r->definition.default_value, *value);
      if (!converted) return fail(kFunction, "incorrect constant value type");
      constant = std::move(*converted);
    } else {
      auto current = evaluate_parameter_function(s, r->ref, r->definition);
      if (!current) return std::unexpected(std::move(current.error()));
      constant = std::move(*current);
    }
    function = FunctionGraph::from_constant(constant);
  } else {
    function = *existing;
  }
  // Applies to every branch above, including the copy of an existing function.
  if (auto message = validate_function_graph_tree(function)) return fail(kFunction, *message);

  const NodeId node = parameter_node(r->ref);
  // The transaction takes both a name and a base key, and exactly one is meaningful: a base
  // parameter passes an empty name, a named one passes no key.
  if (const auto* base = std::get_if<BaseParameterRef>(&r->ref))
    return transact_parameter_function(s, node, std::string(), base->which, std::move(function));
  return transact_parameter_function(s, node, std::get<NamedParameter>(r->ref).name, std::nullopt,
                                     std::move(function));
}

Reply handle_graph_node_bind(Session& s, const Json& json) {
  auto args = read_arguments<NodeBindArgs>(kBind, json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto r = resolve(s, kBind, json);
  if (!r) return std::unexpected(std::move(r.error()));
  const Json* input = args->input;
  // Absence and null differ: a missing input is refused, while an explicit null asks for the
  // binding to be removed. The pointer test must come first.
  if (input == nullptr || !(input->is_null() || input->is_string()))
    return fail(kBind, "input must be an exposed identifier or null");

  // Stays empty for a null input, which is how the edit below knows to unbind.
  std::optional<FunctionGraph> getter;
  if (const JsonString* id = input->if_string()) {
    auto graph = active_graph(std::as_const(s));
    if (!graph) return std::unexpected(std::move(graph.error()));
    const ExposedParameter* exposed = nullptr;
    for (const ExposedParameter& e : (*graph)->exposed)
      if (e.id == *id) {
        exposed = &e;
        break;
      }
    if (exposed == nullptr) return fail(kBind, "no such exposed input");
    // Checked only when binding, so a null input can still clear a parameter that is not bindable.
    const std::optional<TypeCode> type = value_kind_type(r->definition.default_value.kind());
    if (!type || !r->definition.bindable) return fail(kBind, "this parameter cannot be exposed");
    // The types must be equal, with no conversion: a Float input is refused for a Float2
    // parameter.
    if (value_kind_type(exposed->default_value.kind()) != type)
      return fail(kBind, "input must be " + std::string(type->name()));
    getter = FunctionGraph::from_variable(*id, *type);
  }
  // The getter is moved out inside the lambda, so the lambda can do its work only once.
  return edit_nodes(s, "Bind parameter", [&](NodeList& nodes) {
    return getter ? set_parameter_function(r->ref, nodes, std::move(*getter))
                  : reset_node_parameter(r->ref, nodes, false);
  });
}

Reply handle_graph_node_function_edit(Session& s, const Json& args) {
  auto r = resolve(s, kNodeFunctionEdit, args);
  if (!r) return std::unexpected(std::move(r.error()));
  auto graph = active_graph(std::as_const(s));
  if (!graph) return std::unexpected(std::move(graph.error()));
  // A parameter holding a plain value has nothing to open, so it is refused instead of being given
  // a function here.
  if (parameter_function_of(r->ref, (*graph)->nodes) == nullptr) return fail(kNodeFunctionEdit, "parameter has no function");
  return object({{"target", to_json(target_of(r->ref))}});
}

Reply handle_graph_node_parameter_info(Session& s, const Json& args) {
  auto r = resolve(s, kInfo, args);
  if (!r) return std::unexpected(std::move(r.error()));
  auto graph = active_graph(std::as_const(s));
  if (!graph) return std::unexpected(std::move(graph.error()));
  const FunctionGraphTarget target = target_of(r->ref);
  // Held as a copy, not a pointer, because it is used again after the evaluation below.
  std::optional<FunctionGraph> function;
  if (const FunctionGraph* f = parameter_function_of(r->ref, (*graph)->nodes)) function = *f;

  // A failed evaluation does not fail the command: the reply then has a null value and the message
  // under "error".
  auto value = evaluate_parameter_function(s, r->ref, r->definition);
  // The evaluation may have cooked; look the graph up again.
  auto after = active_graph(std::as_const(s));
  if (!after) return std::unexpected(std::move(after.error()));
  const Graph& g = **after;

  // Stays null for a named parameter, since only base parameters have an inheritance.
  Json inheritance;
  if (const auto* base = std::get_if<BaseParameterRef>(&r->ref))
    if (const Node* node = g.find_node(base->node))
      inheritance = Json(inheritance_name(base_parameter_inheritance(base->which, node->base)));

  JsonArray warnings;
  Json input;
  if (function) {
    for (std::string& w : function_graph_warnings(g, target, *function)) warnings.emplace_back(std::move(w));
    input = bound_input(*function);
  }
  const std::optional<TypeCode> expected = value_kind_type(r->definition.default_value.kind());
  return object({
      {"target", to_json(target)},
      {"label", Json(r->definition.label)},
      {"default", r->definition.default_value.to_json_value()},
      {"expectedType", expected ? Json(static_cast<std::uint64_t>(expected->code())) : Json()},
      {"supportsFunction", Json(r->definition.bindable)},
      {"value", value ? value->to_json_value() : Json()},
      {"error", value ? Json() : Json(value.error().text())},
      {"function", function ? function->to_json_value() : Json()},
      {"input", std::move(input)},
      {"inheritance", std::move(inheritance)},
      {"warnings", Json(std::move(warnings))},
  });
}

Reply handle_graph_node_reset(Session& s, const Json& json) {
  auto args = read_arguments<NodeResetArgs>(kReset, json);
  if (!args) return std::unexpected(std::move(args.error()));
  // The node is resolved even when a parameter is named, so a request without a usable node fails
  // here first.
  auto node = node_id_or_selection(s, kReset, json);
  if (!node) return std::unexpected(std::move(node.error()));
  std::optional<ParameterRef> ref;
  if (args->param != nullptr) {
    auto r = resolve(s, kReset, json);
    if (!r) return std::unexpected(std::move(r.error()));
    ref = std::move(r->ref);
  }
  const bool all_base = args->base;
  const NodeId id = *node;
  return edit_nodes(s, "Reset parameters", [&](NodeList& nodes) -> std::expected<void, EngineError> {
    // A named parameter takes precedence over the base flag, and nothing else on the node is
    // reset.
    if (ref) return reset_node_parameter(*ref, nodes, true);
    Node* n = nullptr;
    // The search reads through a const view and takes mutable access only to the matching node.
    for (std::size_t k = 0; k < nodes.size() && n == nullptr; ++k)
      if (std::as_const(nodes)[k].id == id) n = &nodes[k];
    if (n == nullptr) return std::unexpected(EngineError(GraphError::no_node(id)));
    if (all_base) {
      // Relies on the base parameter keys being numbered from 0 without gaps up to the count. The
      // first failure ends the loop and is returned.
      for (std::size_t k = 0; k < base_parameter_count; ++k)
        if (auto r = reset_node_parameter(BaseParameterRef{id, BaseParameter(static_cast<BaseParameter::Key>(k))},
                                          nodes, true);
            !r)
          return r;
      return {};
    }
    // Parameters called "identifier" and "graph" survive: a node with "graph", "identifier" and
    // "scale" loses only "scale". The iterator comes from erase when an entry goes, as the old one
    // is then invalid. Base settings are left alone in this form.
    for (auto it = n->params.begin(); it != n->params.end();)
      it = (it->first == "identifier" || it->first == "graph") ? std::next(it) : n->params.erase(it);
    // Bindings and functions are cleared along with the values, including those of the two
    // parameters kept above.
    n->bindings.clear();
    n->functions.clear();
    return {};
  });
}

}  // namespace olv
