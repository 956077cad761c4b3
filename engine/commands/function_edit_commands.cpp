/*
 * Carries out single edits on the function and pattern graphs held by the active graph's nodes. A
 * request is read into typed arguments, its target graph is looked up and copied, the edit is
 * applied to that copy, and the copy is then validated as a whole tree. Only a copy that passes is
 * moved into an edit state and handed to the session, along with an optional merge key built from
 * the edited value's place. Function edits are dispatched by a visitor over the edit's action, and
 * a second visitor works out which type a function's output must have.
 */
#include "engine/commands/function_edit_commands.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "engine/canvas.hpp"
#include "engine/canvas_edits.hpp"
#include "engine/canvas_records.hpp"
#include "engine/graph_validation.hpp"
#include "engine/edit_records.hpp"
#include "engine/library_categories.hpp"
#include "engine/merge_keys.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/interface.hpp"

namespace olv {

OLV_JSON_RECORD_CODEC(template, PatternEdit::Add);
OLV_JSON_RECORD_CODEC(template, PatternEdit::Move);
OLV_JSON_RECORD_CODEC(template, PatternEdit::Connect);
OLV_JSON_RECORD_CODEC(template, PatternEdit::Disconnect);
OLV_JSON_RECORD_CODEC(template, PatternEdit::Root);
OLV_JSON_RECORD_CODEC(template, PatternEdit::SetValue);
OLV_JSON_RECORD_CODEC(template, FunctionEdit::Add);
OLV_JSON_RECORD_CODEC(template, FunctionEdit::Move);
OLV_JSON_RECORD_CODEC(template, FunctionEdit::Connect);
OLV_JSON_RECORD_CODEC(template, FunctionEdit::SetValue);
OLV_JSON_RECORD_CODEC(template, FunctionEdit::Output);

namespace {

constexpr std::string_view kFunctionEditCommand = "graph.function.edit";
constexpr std::string_view kPatternEdit = "graph.pattern.edit";
constexpr std::string_view kPatternSet = "graph.pattern.set";
// The refusal in the add edit spells this number out as text, so the two must change together. A
// graph of 4095 nodes still accepts one more; one of 4096 does not.
constexpr std::size_t kFunctionNodeLimit = 4096;

using command_helpers::fail;

// Lets an absent argument reach the record reader as JSON null, so that the reader supplies the
// refusal text. The null is static because the returned reference must outlive this call.
const Json& argument_or_null(const Json* v) {
  static const Json null;
  return v != nullptr ? *v : null;
}

// The pointer aims into `g.nodes`, so adding a node can invalidate it; the first node with the id
// wins.
FunctionNode* find_function_node(FunctionGraph& g, std::uint32_t id) {
  for (FunctionNode& n : g.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

const FunctionNode* find_function_node(const FunctionGraph& g, std::uint32_t id) {
  for (const FunctionNode& n : g.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

Json function_id_reply(std::uint32_t id) {
  JsonObject o;
  o.insert_or_assign("id", Json(id));
  return Json(std::move(o));
}

Float2 placed(Float2 p, bool snap) { return {place_canvas_coordinate(p[0], snap), place_canvas_coordinate(p[1], snap)}; }

// Applies one edit to the caller's copy of a function graph.
struct FunctionEditApplier {
  // `graph` and `target` serve only the output check; `copy` is the one thing written. Each
  // overload returns the command's reply or the refusal text, and after a refusal the caller drops
  // the copy.
  const Graph& graph;
  const FunctionGraphTarget& target;
  FunctionGraph& copy;

  // Relies on handle_graph_function_edit having refused unknown operations first, since `op` is
  // dereferenced here without a test.
  std::expected<Json, std::string> operator()(const FunctionEdit::Add& e) const {
    if (copy.nodes.size() >= kFunctionNodeLimit) return std::unexpected(std::string("the function exceeds the 4096-node limit"));
    const FunctionOperation* op = find_function_operation(e.operation);
    FunctionNode node;
    node.id = copy.next_node_id();
    node.op = e.operation;
    // One empty slot per input of the operation, so a new node starts with nothing connected.
    node.inputs.assign(op->inputs.size(), std::nullopt);
    node.value = parse_function_operation(e.operation);
    node.pos = placed(e.at, e.snap);
    copy.nodes.push_back(std::move(node));
    // `node` was moved from, so the id is read back from the stored element.
    return function_id_reply(copy.nodes.back().id);
  }
  // All ids are looked up before any node moves, so one unknown id refuses the whole move. Because
  // the second loop runs over nodes rather than ids, an id listed twice shifts its node only once.
  std::expected<Json, std::string> operator()(const FunctionEdit::Move& e) const {
    for (std::uint32_t id : e.ids)
      if (find_function_node(copy, id) == nullptr) return std::unexpected("no function node " + std::to_string(id));
    for (FunctionNode& n : copy.nodes) {
      if (std::find(e.ids.begin(), e.ids.end(), n.id) == e.ids.end()) continue;
      n.pos = placed({n.pos[0] + e.by[0], n.pos[1] + e.by[1]}, e.snap);
    }
    return Json();
  }
  std::expected<Json, std::string> operator()(const FunctionEdit::Connect& e) const {
    // Only a node linked to itself is caught here; the finished copy still goes through
    // validate_function_graph_tree.
    if (e.from == e.to || find_function_node(copy, e.from) == nullptr)
      return std::unexpected(std::string("invalid function source"));
    FunctionNode* to = find_function_node(copy, e.to);
    if (to == nullptr) return std::unexpected(std::string("missing function destination"));
    const std::size_t inputs = function_node::input_names(*to).size();
    if (e.input >= inputs) return std::unexpected(std::string("invalid function input"));
    // The stored list may be shorter than the node's named inputs. With two names and an empty
    // list, connecting input 1 grows the list to two and leaves slot 0 unconnected. A longer list
    // is never cut.
    if (to->inputs.size() < inputs) to->inputs.resize(inputs);
    to->inputs[e.input] = e.from;
    return Json();
  }
  std::expected<Json, std::string> operator()(const FunctionEdit::SetValue& e) const {
    FunctionNode* n = find_function_node(copy, e.id);
    if (n == nullptr) return std::unexpected(std::string("missing function node"));
    if (!n->value || n->missing) return std::unexpected(std::string("the operation has no editable value"));
    n->value = e.value;
    return Json();
  }
  // Runs the type check against the edited copy, and sets the output only once the check has
  // passed.
  std::expected<Json, std::string> operator()(const FunctionEdit::Output& e) const {
    if (auto r = validate_function_output_node(graph, target, copy, e.id); !r) return std::unexpected(std::move(r.error()));
    copy.output = e.id;
    return Json();
  }
};

// A parameter the node does not store falls back to its definition's default; null means the
// definition or the parameter is unknown. The pointer may aim into the node's own parameters, so
// don't keep it across a change to them.
const Value* node_value(const Node& node, std::string_view parameter) {
  if (auto it = node.params.find(parameter); it != node.params.end()) return &it->second;
  const NodeDefinition* d = node_definition(node.def);
  const ParameterDefinition* p = d != nullptr ? d->parameter(parameter) : nullptr;
  return p != nullptr ? &p->default_value : nullptr;
}

std::optional<TypeCode> value_type(const Value* v) {
  if (v == nullptr) return std::nullopt;
  return value_kind_type(v->kind());
}

// A colour-mode value that switches a pixel processor to grey: false, 0, 0.0.
bool grey_mode(const Value* v) {
  if (v == nullptr) return false;
  if (const bool* b = v->as_bool()) return !*b;
  if (const std::int32_t* i = v->as_int()) return *i == 0;
  if (const float* f = v->as_float()) return *f == 0.0f;
  return false;
}

// Visitor giving the type a function must return at each kind of target. No type means no
// constraint, and that is also the answer when the node or parameter can't be found.
struct ExpectedType {
  const Graph& graph;

  std::optional<TypeCode> operator()(const FunctionGraphTarget::Graph&) const { return std::nullopt; }
  std::optional<TypeCode> operator()(const FunctionGraphTarget::Parameter& t) const {
    const Node* n = graph.find_node(t.node);
    if (n == nullptr || n->def != "pixel_processor" || t.parameter != "function") return std::nullopt;
    // Reads only a stored `color_mode`, without falling back to the definition. Unset or 1
    // therefore expects Float4, while a stored 0 or false expects Float.
    auto mode = n->params.find("color_mode");
    const bool grey = mode != n->params.end() && grey_mode(&mode->second);
    return grey ? TypeCode(TypeCode::Float) : TypeCode(TypeCode::Float4);
  }
  std::optional<TypeCode> operator()(const FunctionGraphTarget::Dynamic& t) const {
    const Node* n = graph.find_node(t.node);
    if (n == nullptr) return std::nullopt;
    // The type follows the node's current default value, so it changes when that value is replaced
    // by one of another kind.
    if (n->def == "input_value" && t.parameter == "default") return value_type(node_value(*n, "default"));
    // An instance's parameters are the inputs of the graph it refers to, so their types come from
    // its ports and not from the node catalogue.
    if (n->def == "graph_instance") {
      if (!n->instance) return std::nullopt;
      for (const GraphPort& p : n->instance->inputs)
        if (p.identifier == t.parameter) return TypeCode::from_code(p.type_code);
      return std::nullopt;
    }
    const NodeDefinition* d = node_definition(n->def);
    const ParameterDefinition* p = d != nullptr ? d->parameter(t.parameter) : nullptr;
    return p != nullptr ? value_type(&p->default_value) : std::nullopt;
  }
  std::optional<TypeCode> operator()(const FunctionGraphTarget::Base& t) const {
    switch (t.parameter) {
      case BaseParameter::OutputSize: return TypeCode(TypeCode::Integer2);
      case BaseParameter::PixelSize: return TypeCode(TypeCode::Float2);
      default: return TypeCode(TypeCode::Integer);
    }
  }
  // Goes from the owner node to its pattern graph, stored or default, then to the pattern node.
  // The type is that of the parameter's default in the definition for that node's kind.
  std::optional<TypeCode> operator()(const FunctionGraphTarget::Pattern& t) const {
    const Node* owner = graph.find_node(t.owner);
    if (owner == nullptr) return std::nullopt;
    const Value* v = node_value(*owner, "pattern");
    const PatternGraph* pattern = v != nullptr ? v->as_pattern_graph() : nullptr;
    if (pattern == nullptr) return std::nullopt;
    for (const PatternNode& pn : pattern->nodes) {
      if (pn.id != t.node) continue;
      const NodeDefinition* d = pattern_node_definition(pattern_kind_name(pn.kind));
      const ParameterDefinition* p = d != nullptr ? d->parameter(t.parameter) : nullptr;
      return p != nullptr ? value_type(&p->default_value) : std::nullopt;
    }
    return std::nullopt;
  }
};

// The FX-map node `args.id` of the active graph: the id, or the refusal
// under `command`.
std::expected<NodeId, EngineError> fx_map_owner(const Session& session, std::string_view command,
                                               std::optional<std::uint64_t> id) {
  if (!id) return fail(command, "id is required");
  const PackageState& p = session.package;
  // Callers index the active graph and dereference the found node without further tests, relying
  // on the checks made here.
  if (p.active_graph >= p.document.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
  const Node* node = p.document.graphs[p.active_graph].find_node(*id);
  if (node == nullptr) return std::unexpected(EngineError(GraphError::no_node(*id)));
  if (node->def != "fx_map") return fail(command, "the node is not an FX-Map");
  return node->id;
}

// Only value edits yield a node, so adds, moves, connections and output changes never get a merge
// key.
std::optional<std::uint32_t> value_edit_node(const FunctionEdit& edit) {
  if (const auto* v = std::get_if<FunctionEdit::SetValue>(&edit.action)) return v->id;
  return std::nullopt;
}

}  // namespace

std::optional<TypeCode> expected_function_output_type(const Graph& graph, const FunctionGraphTarget& target) {
  return std::visit(ExpectedType{graph}, target.kind);
}

std::expected<void, std::string> validate_function_output_node(const Graph& graph, const FunctionGraphTarget& target,
                                                               const FunctionGraph& function, std::uint32_t id) {
  const FunctionNode* node = find_function_node(function, id);
  if (node == nullptr) return std::unexpected(std::string("missing output node"));
  // A node with an instance passes whatever its operation name is.
  if (!node->instance && !is_function_operation(node->op))
    return std::unexpected(std::string("Dot nodes cannot be function outputs"));
  const std::optional<TypeCode> expected = expected_function_output_type(graph, target);
  // Returns before any types are worked out, so a target that takes any type does not need the
  // graph to be sortable.
  if (!expected) return {};
  auto types = function_graph::topological_order(function);
  if (!types) return std::unexpected(std::move(types.error()));
  // The sort yields a type code per node id; an id missing from it, or a code that names no type,
  // is refused as unknown.
  const auto found = types->find(id);
  const std::optional<TypeCode> type = found != types->end() ? TypeCode::from_code(found->second) : std::nullopt;
  if (!type) return std::unexpected(std::string("output node has an unknown value type"));
  // The types must be equal, with no conversion: a Float output is refused where Float4 is
  // expected.
  if (*type != *expected)
    return std::unexpected("Output node returns " + std::string(type->name()) + "; expected " +
                           std::string(expected->name()));
  return {};
}

std::expected<Json, EngineError> handle_graph_function_edit(Session& session, const Json& args) {
  auto read = read_arguments<FunctionEditArgs>(kFunctionEditCommand, args);
  if (!read) return std::unexpected(std::move(read.error()));
  FunctionGraphTarget target{FunctionGraphTarget::Graph{}};
  if (read->target) target = std::move(*read->target);
  std::optional<FunctionEdit>& edit = read->edit;
  auto source = session.function_target_graph(target);
  if (!source) return std::unexpected(std::move(source.error()));
  // Must come before the visit, because the add edit uses the operation's definition unchecked.
  if (const auto* add = std::get_if<FunctionEdit::Add>(&edit->action);
      add != nullptr && find_function_operation(add->operation) == nullptr)
    return fail(kFunctionEditCommand, "this operation is not available in the target function graph");

  FunctionGraph copy = **source;
  const Graph& graph = session.package.document.graphs[session.package.active_graph];
  auto reply = std::visit(FunctionEditApplier{graph, target, copy}, edit->action);
  if (!reply) return fail(kFunctionEditCommand, std::move(reply.error()));
  if (auto problem = validate_function_graph_tree(copy)) return fail(kFunctionEditCommand, std::move(*problem));

  std::optional<std::string> key;
  // The key combines the active graph, the target and the node, so a drag on one node can't share
  // a key with a drag on another. It has to be built before `target` is moved into the edit state
  // below.
  if (const auto node = value_edit_node(*edit); node && merge_requested(args))
    key = function_edit_merge_key(session.package.active_graph, target, function_value_merge_key(*node));
  return apply_function_edits(session, std::move(key),
                              FunctionEditState{std::move(target), std::move(copy), std::move(*reply)});
}

std::expected<Json, EngineError> handle_graph_pattern_edit(Session& session, const Json& args) {
  auto read = read_arguments<PatternEditArgs>(kPatternEdit, args);
  if (!read) return std::unexpected(std::move(read.error()));
  auto owner = fx_map_owner(session, kPatternEdit, read->id);
  if (!owner) return std::unexpected(std::move(owner.error()));
  const Node& node = *session.package.document.graphs[session.package.active_graph].find_node(*owner);
  // An FX-map that stores no pattern of its own starts from the default in its definition, and the
  // edited copy is what gets submitted.
  const Value* pattern = node_value(node, "pattern");
  if (pattern == nullptr || pattern->as_pattern_graph() == nullptr) return fail(kPatternEdit, "missing FX-Map graph");
  PatternGraph copy = *pattern->as_pattern_graph();

  auto edit = read_json_value<PatternEdit>(argument_or_null(read->edit));
  if (!edit) return fail(kPatternEdit, std::move(edit.error()));
  auto reply = apply_pattern_edit(*edit, copy);
  if (!reply) return fail(kPatternEdit, std::move(reply.error()));
  if (auto problem = validate_pattern_graph_tree(copy)) return fail(kPatternEdit, std::move(*problem));

  std::optional<std::string> key;
  // The parameter is part of the key, so dragging two values of one pattern node gives two
  // different keys.
  if (const auto* v = std::get_if<PatternEdit::SetValue>(&edit->action); v != nullptr && merge_requested(args))
    key = pattern_edit_merge_key(session.package.active_graph, *owner, pattern_value_merge_key(v->id, v->parameter));
  return apply_pattern_edits(session, std::move(key), PatternEditState{*owner, std::move(copy), std::move(*reply)});
}

std::expected<Json, EngineError> handle_graph_pattern_set(Session& session, const Json& args) {
  auto read = read_arguments<PatternSetArgs>(kPatternSet, args);
  if (!read) return std::unexpected(std::move(read.error()));
  auto owner = fx_map_owner(session, kPatternSet, read->id);
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto pattern = read_json_value<PatternGraph>(argument_or_null(read->pattern));
  if (!pattern) return fail(kPatternSet, std::move(pattern.error()));
  if (auto problem = validate_pattern_graph_tree(*pattern)) return fail(kPatternSet, std::move(*problem));
  return transact_pattern_graph(session, *owner, std::move(*pattern));
}

}  // namespace olv
