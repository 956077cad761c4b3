/*
 * Adds a node to the active graph, optionally with parameters, a label and a wire from an existing
 * node. The arguments are read and checked first, and the edit itself runs inside one transaction
 * named "Add node". In there the node comes first, since the wire needs its id and its inputs, and
 * the selection is changed last. A malformed position is ignored, while a bad parameter or a wire
 * that cannot be made fails the command.
 */
#include "engine/commands/node_add_commands.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/numeric.hpp"
#include "engine/canvas.hpp"
#include "engine/command_failures.hpp"
#include "engine/commands/connection_commands.hpp"
#include "engine/commands/graph_commands.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/graph_validation.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

namespace {

constexpr std::string_view kAdd = "graph.node.add";

std::unexpected<EngineError> fail_add(std::string message) {
  return std::unexpected(EngineError(command_error_owned(kAdd, std::move(message))));
}

using command_helpers::no_graph;

// The default of an "input_value" node: a tagged value, else a plain float;
// a kind holding no single scalar or vector is refused.
std::optional<Value> input_default(const Json& arg) {
  std::optional<Value> v;
  // The tagged form is tried first because it states its own kind. The 0.0 in the fallback only
  // tells the conversion to produce a float, so a plain 0.25 becomes the float 0.25.
  if (auto tagged = Value::from_json_value(arg)) v = std::move(*tagged);
  else v = Value::from_json_arg(Value::of_float(0.0f), arg);
  if (!v) return std::nullopt;
  switch (v->kind()) {
    case ValueKind::Curve:
    case ValueKind::Gradient:
    case ValueKind::Function:
    case ValueKind::PatternGraph:
      return std::nullopt;
    default:
      return v;
  }
}

// The initial parameters, in key order.
std::expected<std::vector<std::pair<std::string, Value>>, EngineError> read_parameters(const NodeDefinition& def,
                                                                                       const Json* params) {
  std::vector<std::pair<std::string, Value>> out;
  const JsonObject* object = params != nullptr ? params->if_object() : nullptr;
  // Absent `params`, or one that is not an object, adds the node with no parameters of the
  // caller's.
  if (object == nullptr) return out;
  out.reserve(object->size());
  for (const auto& [key, arg] : *object) {
    std::optional<Value> value;
    // These two parameters are handled before the definition is consulted, because their kind does
    // not come from its default: an instance's graph has to be text, and an input's default may be
    // of several kinds. Whether a graph of that name exists is not checked here.
    if (def.id == "graph_instance" && key == "graph") {
      const JsonString* name = arg.if_string();
      if (name == nullptr) return fail_add("`graph` is a graph name");
      value = Value::of_text(*name);
    } else if (def.id == "input_value" && key == "default") {
      value = input_default(arg);
      if (!value) return fail_add("default must be a scalar or vector value");
    } else {
      const ParameterDefinition* p = def.parameter(key);
      if (p == nullptr) return std::unexpected(EngineError(no_parameter_error(kAdd, def.id, key)));
      // The definition's default supplies the kind to convert to, so 1 can be meant differently
      // for different parameters. A value that does not fit is reported with the expected kind.
      value = Value::from_json_arg(p->default_value, arg);
      if (!value) return std::unexpected(EngineError(parameter_kind_error(kAdd, key, p->default_value.kind())));
    }
    // Runs for the special cases as well as the ordinary ones; a returned text is the problem
    // found and becomes the failure message.
    if (auto problem = validate_value_graphs(*value)) return fail_add(std::move(*problem));
    out.emplace_back(key, std::move(*value));
  }
  return out;
}

// The output to wire the new node from: connectFrom's "node" as an unsigned
// integer and its "port" text (default "output"); anything else makes no wire.
struct WireSource {
  NodeId node;
  std::string port;
};
std::optional<WireSource> read_wire_source(const std::optional<WireSourceArgs>& from) {
  if (!from || !from->node) return std::nullopt;
  return WireSource{*from->node, from->port.value_or(std::string("output"))};
}

// "at" when its first two elements are numbers finite as 32-bit floats.
std::optional<Float2> read_at(const Json* at) {
  const JsonArray* list = at != nullptr ? at->if_array() : nullptr;
  // Elements after the second are ignored: [10, 20, 30] reads as (10, 20).
  if (list == nullptr || list->size() < 2) return std::nullopt;
  Float2 pos{};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::optional<double> d = (*list)[i].as_f64();
    if (!d) return std::nullopt;
    pos[i] = narrow_to_f32(*d);
    // The test follows the narrowing on purpose: 1e39 is finite as a double but too large for a
    // 32-bit float, so the position counts as absent.
    if (!std::isfinite(pos[i])) return std::nullopt;
  }
  return pos;
}

}  // namespace

ArgStatus NodeAtArg::take(const Json* value, std::optional<Float2>& out) {
  // A malformed position is not reported; it leaves `out` empty, and the command picks a position
  // itself.
  out = read_at(value);
  return {};
}

std::expected<Json, EngineError> handle_graph_node_add(Session& session, const Json& json) {
  auto args = read_arguments<NodeAddArgs>("graph.node.add", json);
  if (!args) return std::unexpected(std::move(args.error()));
  const PackageState& state = session.package;
  if (state.active_graph >= state.document.graphs.size()) return std::unexpected(no_graph(state.active_graph));
  const Graph& active = std::as_const(state.document).graphs[state.active_graph];
  // Function Graphs hold operations of their own, so catalogue nodes are refused before `def` is
  // looked at.
  if (active.function) return fail_add("use function operations in a Function Graph");

  const std::optional<std::string>& def_id = args->def;
  if (!def_id) return fail_add("`def` is required (see library.list)");
  const NodeDefinition* def = node_definition(*def_id);
  if (def == nullptr) return fail_add("unknown node `" + *def_id + "`");

  // Parameters are converted before the transaction starts, so a bad one fails without the graph
  // having been edited.
  auto params = read_parameters(*def, args->params);
  if (!params) return std::unexpected(std::move(params.error()));
  const std::optional<WireSource> source = read_wire_source(args->connectFrom);

  Float2 pos{0.0f, 0.0f};
  if (std::optional<Float2> at = args->at) {
    // An explicit position wins. Otherwise the node goes 150 units to the right of the wire's
    // source, so a source at (100, 40) gives (250, 40). With no source, or one that is not in the
    // graph, it stays at (0, 0).
    pos = *at;
  } else if (const Node* from = source ? active.find_node(source->node) : nullptr) {
    pos = {from->pos[0] + 150.0f, from->pos[1]};
  }
  const bool snap = args->snapToGrid;
  pos = sanitize_node_position(pos[0], pos[1], snap);

  const std::optional<std::string>& label = args->label;

  return EditTransaction::run(
      session, "Add node", std::nullopt, [&](PackageState& p) -> std::expected<Json, EngineError> {
        // The index is checked again on the state handed to the edit, because that is the one
        // indexed below.
        if (p.active_graph >= p.document.graphs.size()) return std::unexpected(no_graph(p.active_graph));
        NodeId id = 0;
        {
          Graph& g = p.document.graphs[p.active_graph];
          auto added = g.add_node(std::string(def->id), pos);
          if (!added) return std::unexpected(EngineError(added.error()));
          id = *added;
          // Relies on add_node appending the new node at the end of the list.
          Node& node = g.nodes.back();
          if (label) node.label = *label;
          // Stored before the caller's parameters, so that a "pattern" given in `params` replaces
          // this default.
          if (const ParameterDefinition* pattern = def->parameter("pattern"))
            node.params.insert_or_assign("pattern", pattern->default_value);
          if (def->id == "value_processor") node.inputValues.insert_or_assign("value1", TypeCode(TypeCode::Float));
          // The values are moved out of `params`, so this body can only fill in one node.
          for (auto& [key, value] : *params) node.params.insert_or_assign(key, std::move(value));
        }
        if (source) {
          // The node must already be in the graph at this point, because the search looks for an
          // input on it that can take the source's output. Finding none fails the command instead
          // of leaving the node unwired.
          auto input = first_compatible_input(session, source->node, source->port, id);
          if (!input) return std::unexpected(std::move(input.error()));
          Graph& g = p.document.graphs[p.active_graph];
          if (auto made = g.connect(source->node, source->port, id, *input); !made)
            return std::unexpected(EngineError(made.error()));
        }
        // The new node becomes the whole selection, so commands that default to the selected node
        // act on it next.
        p.selection = {id};
        JsonObject reply;
        reply.insert_or_assign("id", Json(id));
        return Json(std::move(reply));
      });
}

}  // namespace olv
