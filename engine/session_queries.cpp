// Session queries that fill pickers and reports: the variables a function
// graph can read, the ports of a node and the list of open packages.
#include <array>
#include <string>
#include <utility>

#include "core/value_type_code.hpp"
#include "engine/function_variables.hpp"
#include "engine/session.hpp"
#include "eval/ports.hpp"
#include "nodes/function/graph.hpp"

namespace olv {

namespace {

constexpr std::string_view kVariablesQuery = "graph.function.variables";

struct SystemVariable {
  std::string_view name;
  TypeCode type;
};

// In index order.
constexpr std::array<SystemVariable, 12> kSystemVariables{{
    {"$normalformat", TypeCode::Integer},
    {"$tiling", TypeCode::Integer},
    {"$pixelratio", TypeCode::Integer},
    {"$uvtile", TypeCode::Integer2},
    {"$physicalsize", TypeCode::Float3},
    {"$size", TypeCode::Float2},
    {"$sizelog2", TypeCode::Float2},
    {"$time", TypeCode::Float},
    {"$pos", TypeCode::Float2},
    {"$depth", TypeCode::Float},
    {"$depthpow2", TypeCode::Float},
    {"$number", TypeCode::Float},
}};


// Matches by prefix, so an op counts as a getter whatever type its suffix names.
bool is_getter(std::string_view op) noexcept { return op.starts_with("get_"); }

std::unexpected<EngineError> variables_error(std::string message) {
  return std::unexpected(EngineError(command_error_owned(kVariablesQuery, std::move(message))));
}

// The node that owns the function, none for the graph's own body.
std::optional<NodeId> owner_node(const FunctionGraphTarget& target) {
  // One overload per kind of target and no catch-all, so a new alternative in the variant fails to
  // compile until its owner is decided here.
  struct Owner {
    std::optional<NodeId> operator()(const FunctionGraphTarget::Graph&) const { return std::nullopt; }
    std::optional<NodeId> operator()(const FunctionGraphTarget::Parameter& t) const { return t.node; }
    std::optional<NodeId> operator()(const FunctionGraphTarget::Dynamic& t) const { return t.node; }
    std::optional<NodeId> operator()(const FunctionGraphTarget::Base& t) const { return t.node; }
    std::optional<NodeId> operator()(const FunctionGraphTarget::Pattern& t) const { return t.owner; }
  };
  return std::visit(Owner{}, target.kind);
}

FunctionVariableContext variable_context(const FunctionGraphTarget& target, const Graph& graph) {
  // Pattern functions are recognised by target kind alone. For a pixel processor both the
  // parameter name and the node's def must match, so its other parameters get the plain Value
  // context.
  if (std::holds_alternative<FunctionGraphTarget::Pattern>(target.kind)) return FunctionVariableContext::FxMap;
  if (const auto* p = std::get_if<FunctionGraphTarget::Parameter>(&target.kind); p != nullptr && p->parameter == "function")
    if (const Node* n = graph.find_node(p->node); n != nullptr && n->def == "pixel_processor")
      return FunctionVariableContext::PixelProcessor;
  return FunctionVariableContext::Value;
}

// Folder "a/b" and name "c" give "a/b/c"; without a folder the name stands alone, with no leading
// slash.
std::string folder_graph_path(const Graph& g) { return g.folder.empty() ? g.name : g.folder + "/" + g.name; }

}  // namespace

std::vector<FunctionVariable> system_variable_entries(FunctionVariableContext context,
                                                      std::optional<TypeCode> requested) {
  // Each context sees a prefix of kSystemVariables, so the table's order carries meaning: the
  // first 8 are available everywhere, $pos is added for pixel processors, and $depth, $depthpow2
  // and $number for FX-maps. Inserting an entry in the middle shifts these limits.
  const std::size_t count = context == FunctionVariableContext::FxMap            ? 12
                            : context == FunctionVariableContext::PixelProcessor ? 9
                                                                                 : 8;
  std::vector<FunctionVariable> out;
  for (std::size_t i = 0; i < count; ++i) {
    const SystemVariable& v = kSystemVariables[i];
    // Without a requested type everything in the prefix is listed. Float2 in the Value context
    // leaves $size and $sizelog2; a pixel processor also gets $pos.
    if (requested && *requested != v.type) continue;
    out.push_back(FunctionVariable{std::string(v.name), v.type, true});
  }
  return out;
}

// Lists what the Get or Is Defined node `node_id` could name: the system variables first, then
// user variables gathered from the graph's exposed parameters, the owning node's input values and
// the function's own getters and setters. Any other kind of node is an error, not an empty list.
std::expected<std::vector<FunctionVariable>, EngineError> Session::function_variables(
    const FunctionGraphTarget& target, std::uint32_t node_id) const {
  auto function = function_target_graph(target);
  if (!function) return std::unexpected(std::move(function.error()));
  const FunctionGraph& fg = **function;
  const FunctionNode* node = nullptr;
  for (const FunctionNode& n : fg.nodes)
    if (n.id == node_id) {
      node = &n;
      break;
    }
  if (node == nullptr) return variables_error("missing function node");
  if (!is_getter(node->op) && node->op != "isdefined") return variables_error("select a Get or Is Defined node");
  // Used here as a map from node id to type code; a node that is absent from it, or whose code
  // TypeCode does not know, counts as having no type.
  auto types = function_graph::topological_order(fg);
  if (!types) return variables_error(std::move(types.error()));
  auto type_of = [&](std::uint32_t id) -> std::optional<TypeCode> {
    auto it = types->find(id);
    return it != types->end() ? TypeCode::from_code(it->second) : std::nullopt;
  };
  // Is Defined can ask about a variable of any type, so it gets no filter. A getter whose type is
  // unknown ends up unfiltered as well.
  const std::optional<TypeCode> requested = node->op == "isdefined" ? std::nullopt : type_of(node->id);

  // function_target_graph has checked the active graph index.
  const Graph& graph = std::as_const(package.document.graphs)[package.active_graph];
  std::vector<FunctionVariable> out = system_variable_entries(variable_context(target, graph), requested);

  // Filled from the strongest source to the weakest in effect: owner input values overwrite
  // exposed parameters of the same name, while names found in function nodes are added only if
  // still absent. If "a" is exposed as Float and the owner has it as Integer, "a" is Integer
  // whatever a set node says.
  std::map<std::string, TypeCode, std::less<>> user;
  for (const ExposedParameter& input : graph.exposed)
    if (const std::optional<TypeCode> t = variable_type_code(input.default_value.kind()))
      user.insert_or_assign(input.id, *t);
  if (const std::optional<NodeId> owner = owner_node(target)) {
    const Node* n = graph.find_node(*owner);
    // The target can name a node the active graph does not hold; that is reported instead of
    // listing variables without the owner's inputs.
    if (n == nullptr) return std::unexpected(EngineError(GraphError::no_node(*owner)));
    for (const auto& [name, type] : n->inputValues) user.insert_or_assign(name, type);
  }
  for (const FunctionNode& n : fg.nodes) {
    if (!is_getter(n.op) && n.op != "set") continue;
    // A getter or setter without a text value names no variable and is skipped below.
    const std::string* name = n.value ? n.value->as_text() : nullptr;
    const std::optional<TypeCode> t = type_of(n.id);
    if (name == nullptr || !t) continue;
    // Filtering before the insert matters because the first entry for a name wins. When Integer is
    // requested and one node uses "k" as Float before another uses it as Integer, the Float use
    // must not claim the name.
    if (requested && *requested != *t) continue;
    user.try_emplace(*name, *t);
  }
  // The exposed and owner entries were inserted without a type check, so the requested type is
  // passed along here for the whole map.
  std::vector<FunctionVariable> own = collect_user_variables(user, requested);
  out.insert(out.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  return out;
}

// An active index past the graph list and an unknown node both give an empty list, which a caller
// cannot tell from a node that has no inputs.
std::vector<std::string> Session::node_input_ports(NodeId node) const {
  std::vector<std::string> ids;
  if (package.active_graph >= package.document.graphs.size()) return ids;
  const Graph& graph = std::as_const(package.document.graphs)[package.active_graph];
  const Node* n = graph.find_node(node);
  if (n == nullptr) return ids;
  for (NodePort& port : node_ports(package.document, graph, *n).inputs) ids.push_back(std::move(port.id));
  return ids;
}

// Works like node_input_ports, with the same empty result for a missing graph or node.
std::vector<std::string> Session::node_output_ports(NodeId node) const {
  std::vector<std::string> ids;
  if (package.active_graph >= package.document.graphs.size()) return ids;
  const Graph& graph = std::as_const(package.document.graphs)[package.active_graph];
  const Node* n = graph.find_node(node);
  if (n == nullptr) return ids;
  for (NodePort& port : node_ports(package.document, graph, *n).outputs) ids.push_back(std::move(port.id));
  return ids;
}

Json Session::packages_to_json() const {
  JsonArray list;
  for (const OpenPackage& open : open_packages()) {
    const PackageDocument& doc = *open.document;
    JsonArray folders;
    for (const std::string& f : doc.folder_paths()) folders.emplace_back(f);
    JsonArray graphs;
    std::uint64_t index = 0;
    for (const Graph& g : doc.graphs) {
      // The keys are written in ascending order for from_sorted_entries; a new key belongs at its
      // sorted place. `index` counts from 0 in document order, so it matches the position in
      // doc.graphs.
      graphs.emplace_back(JsonObject::from_sorted_entries({
          {"index", Json(index++)},
          {"kind", Json(g.function ? "function" : "material")},
          {"name", Json(g.name)},
          {"path", Json(folder_graph_path(g))},
      }));
    }
    // These keys are in ascending order too. `active` needs package_open as well as the id, and
    // `path` is null for a package that has none.
    list.emplace_back(JsonObject::from_sorted_entries({
        {"active", Json(package_open && open.document_id == package.document_id)},
        {"folders", Json(std::move(folders))},
        {"graphs", Json(std::move(graphs))},
        {"id", Json(open.document_id)},
        {"modified", Json(open.modified)},
        {"name", Json(doc.name)},
        {"path", open.path != nullptr ? Json(*open.path) : Json()},
    }));
  }
  return Json(std::move(list));
}

// The pointer refers into the session's own storage and is not a copy, so it must not be kept once
// that package is closed or switched.
std::expected<const PackageDocument*, EngineError> Session::document_by_id(std::uint64_t document_id) const {
  if (package_open && document_id == package.document_id) return &package.document;
  if (auto it = parked.find(document_id); it != parked.end()) return &it->second.document;
  return std::unexpected(EngineError(package_not_open_error()));
}

}  // namespace olv
