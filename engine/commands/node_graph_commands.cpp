/*
 * Checks each request against the active package first and hands it to a transaction helper only
 * when every check has passed, so a refused request returns before an edit is opened. The two
 * editing commands differ in what they look up: one needs an existing function target, the other a
 * node and a usable input name. The third command only reads: it turns the newest selected node
 * into a small record saying what can be opened, and its handler adds the command name to a
 * plain-text refusal.
 */
#include "engine/commands/node_graph_commands.hpp"

#include <utility>

#include "core/text.hpp"
#include "engine/canvas.hpp"
#include "engine/canvas_edits.hpp"
#include "engine/canvas_records.hpp"
#include "engine/command_catalogue.hpp"
#include "engine/command_failures.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/graph_validation.hpp"
#include "engine/session.hpp"
#include "nodes/catalogue.hpp"
#include "engine/commands/command_helpers.hpp"

namespace olv {

namespace {

constexpr std::string_view kFunctionSet = "graph.function.set";
constexpr std::string_view kValueInput = "graph.node.value_input";
constexpr std::string_view kNodeEdit = "graph.node.edit";
// Both limits are also spelled out in the error texts of the value input command, so a change here
// needs the same change there.
constexpr std::size_t kMaxValueInputs = 64;
constexpr std::size_t kMaxValueInputName = 256;

using Reply = std::expected<Json, EngineError>;

using command_helpers::fail;

using command_helpers::object;

}  // namespace

Reply handle_graph_function_set(Session& s, const Json& json) {
  auto args = read_arguments<FunctionSetArgs>(kFunctionSet, json);
  if (!args) return std::unexpected(std::move(args.error()));
  FunctionGraphTarget target{FunctionGraphTarget::Graph{}};
  if (args->target) target = std::move(*args->target);
  // Only the error of this lookup is used. It runs before the function JSON is read, so a wrong
  // target is reported ahead of a malformed function.
  if (auto existing = s.function_target_graph(target); !existing) return std::unexpected(std::move(existing.error()));
  // A missing "function" is passed to the record reader as JSON null, which spares a null pointer
  // and gives absence and an explicit null the same outcome.
  static const Json absent;
  const Json* given = args->function;
  auto function = read_json_value<FunctionGraph>(given != nullptr ? *given : absent);
  if (!function) return fail(kFunctionSet, std::move(function.error()));
  // The validator returns a message when it objects and nothing when the graph passes, so a filled
  // result means refusal.
  if (auto message = validate_function_graph_tree(*function)) return fail(kFunctionSet, std::move(*message));
  if (auto r = transact_function_labelled(s, "Edit Function Graph", target, std::move(*function)); !r)
    return std::unexpected(std::move(r.error()));
  return Json(JsonObject());
}

Reply handle_graph_node_value_input(Session& s, const Json& json) {
  auto args = read_arguments<ValueInputArgs>(kValueInput, json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto node = node_id_or_selection(s, kValueInput, json);
  if (!node) return std::unexpected(std::move(node.error()));
  // Trimming comes before the checks, so " gain " is tested and stored as "gain", and an absent or
  // all-blank name fails as empty. The length is in bytes: 128 two-byte characters just fit.
  const std::string name(args->name ? trim_unicode(*args->name) : std::string_view());
  if (name.empty() || name.size() > kMaxValueInputName || name.starts_with('$'))
    return fail(kValueInput, "use a nonempty input name up to 256 bytes, without a leading $");
  const bool remove = args->remove;
  // Without a type the input is a Float. The type name is checked even when removing, so a removal
  // that carries an unknown type fails.
  TypeCode type = TypeCode::Float;
  if (args->type) {
    std::optional<TypeCode> named = TypeCode::from_name(*args->type);
    if (!named) return fail(kValueInput, "unknown value type `" + *args->type + "`");
    type = *named;
  }
  const PackageState& p = s.package;
  if (p.active_graph >= p.document.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
  const Node* n = std::as_const(p.document.graphs)[p.active_graph].find_node(*node);
  if (n == nullptr) return std::unexpected(EngineError(GraphError::no_node(*node)));
  // Value inputs may not share a name with an image input of the node's definition. A node whose
  // definition is not found skips this test.
  if (const NodeDefinition* def = node_definition(n->def))
    for (const PortDefinition& port : def->inputs)
      if (port.id == name) return fail(kValueInput, "an image input already uses that name");
  // Only a new name counts against the limit: with 64 inputs present, one of them can still be
  // given another type or removed, while a 65th name is refused.
  if (!remove && !n->inputValues.contains(name) && n->inputValues.size() >= kMaxValueInputs)
    return fail(kValueInput, "a node supports up to 64 value inputs");
  // An empty type is how the transaction is told to remove the input.
  return transact_value_input(s, *node, name, remove ? std::nullopt : std::optional<TypeCode>(type));
}

std::expected<Json, std::string> resolve_node_edit_target(const Session& s) {
  const PackageState& p = s.package;
  // A selected annotation rules out a node target even if nodes are selected too. The empty test
  // has to precede the back() call below.
  if (p.selected_annotation || p.selection.empty()) return std::unexpected("select a node with an editable graph");
  const NodeId id = p.selection.back();
  if (p.active_graph >= p.document.graphs.size())
    return std::unexpected(GraphError::no_graph(std::to_string(p.active_graph)).message());
  const Node* node = std::as_const(p.document.graphs)[p.active_graph].find_node(id);
  if (node == nullptr) return std::unexpected(GraphError::no_node(id).message());
  const Json node_id(static_cast<std::uint64_t>(id));

  if (node->def == "pixel_processor" || node->def == "value_processor") {
    // The lookup serves only as a check that the processor has its function graph; the reply
    // carries the node and parameter, not the graph.
    auto function = s.function_target_graph({FunctionGraphTarget::Parameter{id, "function"}});
    if (!function) return std::unexpected(engine_error_text(std::move(function.error())));
    return object({{"kind", Json("function")}, {"node", node_id}, {"parameter", Json("function")}});
  }
  if (node->def == "fx_map")
    return object({{"kind", Json("pattern")}, {"node", node_id}, {"parameter", Json("pattern")}});
  if (node->def == "graph_instance") {
    std::optional<GraphRef> found = p.document.resolve_instance(*node);
    if (!found) return std::unexpected("the referenced graph is missing");
    Json document;
    Json path;
    // An absent or empty package name means the instance points into the active document, so the
    // reply has that document's id and a null path.
    const std::string* package = node->instance && !node->instance->package.empty() ? &node->instance->package : nullptr;
    if (package != nullptr) {
      path = Json(*package);
      // For another package the path is always given, but the document id stays null unless an
      // open package has exactly the same path string.
      for (const OpenPackage& open : s.open_packages())
        if (open.path != nullptr && *open.path == *package) {
          document = Json(open.document_id);
          break;
        }
    } else {
      document = Json(p.document_id);
    }
    return object({{"document", std::move(document)},
                   {"graph", Json(static_cast<std::uint64_t>(found->index))},
                   {"kind", Json("graph")},
                   {"node", node_id},
                   {"path", std::move(path)}});
  }
  return std::unexpected("the selected node has no editable graph");
}

Reply handle_graph_node_edit(Session& s, const Json&) {
  auto target = resolve_node_edit_target(s);
  if (!target) return fail(kNodeEdit, std::move(target.error()));
  return std::move(*target);
}

}  // namespace olv
