/*
 * Carries out the labelled edits and the bookkeeping that follows a successful change. Each
 * transact function wraps its work in a lambda and passes it to EditTransaction, which runs it at
 * once and at most one time, so the lambdas may capture arguments by reference and move out of
 * them. Lookups happen inside the lambda, after any snapshot is taken, and their errors travel
 * back as the result. On success the transaction calls one of the commit functions, which either
 * records an undo step or folds the change into a step that is already open.
 */
#include "engine/edit_transaction.hpp"
#include "engine/commands/command_helpers.hpp"

#include <algorithm>
#include <utility>

namespace olv {

namespace edit_detail {

// Inside a compound step the captured `step` is discarded and just the changed flag is raised, so
// several edits don't leave separate undo entries. Outside one, the step goes to the history
// together with the merge key, and the package links are refreshed afterwards.
void commit_active(Session& session, UndoStep step, std::optional<std::string> merge_key) {
  session.package.mark_changed();
  session.cook_pending = true;
  if (session.compound_step) {
    session.compound_changed = true;
    session.document_changed();
    return;
  }
  session.package.history.record(std::move(step), std::move(merge_key), session.undo_limit());
  session.refresh_package_links();
}

// Decides whether run_unless_merged may skip the capture. An edit without a key gets false even
// inside a compound step and so takes the ordinary path through run. With an empty undo list there
// is no earlier step to fall back on, so a matching key alone isn't enough: key "k" against group
// "k" with no undo entries still takes a snapshot.
bool snapshot_dropped(const Session& session, const std::optional<std::string>& merge_key) {
  if (!merge_key) return false;
  if (session.compound_step) return true;
  const UndoHistory& h = session.package.history;
  return h.merge_key == merge_key && !h.undo.empty();
}

// Mirrors commit_active for an edit that has no step to hand over; the step that opened the group
// already holds the state to return to.
void commit_merged(Session& session) {
  session.package.mark_changed();
  session.cook_pending = true;
  if (session.compound_step) {
    session.compound_changed = true;
    session.document_changed();
    return;
  }
  // Nothing is recorded on this path, so the redo steps are cleared by hand. They describe states
  // that don't include this edit, and replaying one would lose it.
  session.package.history.redo.clear();
  session.refresh_package_links();
}

// Unlike the active package's commit, this neither requests a cook nor looks at the compound step:
// the edit is recorded in the parked package's own history, with no key to merge under.
void commit_parked(Session& session, ParkedPackage& package, UndoStep step) {
  package.history.record(std::move(step), std::nullopt, session.undo_limit());
  package.mark_changed();
  session.refresh_package_links();
}

}  // namespace edit_detail

namespace {
using command_helpers::active_graph;

using command_helpers::object;


// Call this from within a change. The pointer leads into the live document, and one obtained
// before the capture could reach data shared with the snapshot.
std::expected<Node*, EngineError> active_node_for_edit(PackageState& p, NodeId id) {
  auto g = active_graph(p);
  if (!g) return std::unexpected(std::move(g.error()));
  Node* n = (*g)->find_node(id);
  if (n == nullptr) return std::unexpected(EngineError(GraphError::no_node(id)));
  return n;
}

// Sets the "pattern" parameter of node `owner` of the active graph.
std::expected<void, EngineError> set_pattern(PackageState& p, NodeId owner, PatternGraph pattern) {
  auto n = active_node_for_edit(p, owner);
  if (!n) return std::unexpected(std::move(n.error()));
  (*n)->params.insert_or_assign("pattern", Value::of_pattern_graph(std::move(pattern)));
  return {};
}

// Adds a node to the active graph and makes it the only selected one.
std::expected<NodeId, EngineError> add_selected_node(PackageState& p, std::string definition, Float2 pos) {
  // The selection is replaced after the node exists, so a failed add leaves it as it was.
  auto g = active_graph(p);
  if (!g) return std::unexpected(std::move(g.error()));
  auto id = (*g)->add_node(std::move(definition), pos);
  if (!id) return std::unexpected(EngineError(id.error()));
  p.selection.assign(1, *id);
  return *id;
}

}  // namespace

EditResult transact_set_parameter(Session& session, NodeId node, std::string parameter, Value value,
                                  std::optional<std::string> merge_key) {
  return EditTransaction::run_unless_merged(session, "Set parameter", std::move(merge_key),
                                            [&](PackageState& p) -> EditResult {
                                              // The lookup must stay ahead of the writes: a merged
                                              // run has no snapshot, so a failure after a write
                                              // could not be rolled back.
                                              auto n = active_node_for_edit(p, node);
                                              if (!n) return std::unexpected(std::move(n.error()));
                                              // The one step that may fail comes first.
                                              (*n)->params.insert_or_assign(parameter, std::move(value));
                                              (*n)->functions.erase(parameter);
                                              (*n)->bindings.erase(parameter);
                                              return Json();
                                            });
}

EditResult transact_base_parameter(Session& session, NodeId node, BaseParameters base,
                                   std::optional<std::string> merge_key) {
  // The merge key lets repeated changes share one undo step. The node lookup is the sole reported
  // failure and precedes the assignment, as run_unless_merged requires.
  return EditTransaction::run_unless_merged(session, "Set base parameter", std::move(merge_key),
                              [&](PackageState& p) -> EditResult {
                                auto n = active_node_for_edit(p, node);
                                if (!n) return std::unexpected(std::move(n.error()));
                                (*n)->base = std::move(base);
                                return Json();
                              });
}

EditResult transact_value_input(Session& session, NodeId node, std::string name, std::optional<TypeCode> type) {
  return EditTransaction::run(session, "Edit value input", std::nullopt, [&](PackageState& p) -> EditResult {
    auto n = active_node_for_edit(p, node);
    if (!n) return std::unexpected(std::move(n.error()));
    // Setting a type, whether new or a replacement, leaves the wires alone. Removal has to take
    // the wire as well, or it would lead into an input that is gone.
    if (type) {
      (*n)->inputValues.insert_or_assign(std::move(name), *type);
    } else {
      (*n)->inputValues.erase(name);
      p.document.graphs[p.active_graph].disconnect_input(node, name);
    }
    return Json();
  });
}

EditResult transact_pattern_graph(Session& session, NodeId owner, PatternGraph pattern) {
  return EditTransaction::run(session, "Edit FX-Map graph", std::nullopt, [&](PackageState& p) -> EditResult {
    if (auto r = set_pattern(p, owner, std::move(pattern)); !r) return std::unexpected(std::move(r.error()));
    return Json(JsonObject());
  });
}

EditResult transact_pattern_edits(Session& session, std::optional<std::string> merge_key, NodeId owner,
                                  PatternGraph pattern, Json reply) {
  return EditTransaction::run(session, "Edit FX-Map graph", std::move(merge_key), [&](PackageState& p) -> EditResult {
    if (auto r = set_pattern(p, owner, std::move(pattern)); !r) return std::unexpected(std::move(r.error()));
    return std::move(reply);
  });
}

std::expected<void, EngineError> transact_pattern_labelled(Session& session, std::string_view label, NodeId owner,
                                                           PatternGraph pattern) {
  return EditTransaction::run(session, label, std::nullopt,
                              [&](PackageState& p) { return set_pattern(p, owner, std::move(pattern)); });
}

EditResult transact_new_folder(Session& session, std::string folder) {
  return EditTransaction::run(session, "New folder", std::nullopt, [&](PackageState& p) -> EditResult {
    // Copied rather than moved, because the reply below still needs the path.
    p.document.folders.push_back(folder);
    return object({{"folder", Json(std::move(folder))}});
  });
}

EditResult transact_move_resource(Session& session, std::string name, std::string folder) {
  return EditTransaction::run(session, "Move resource", std::nullopt, [&](PackageState& p) -> EditResult {
    auto& rs = p.document.resources;
    // When several resources share the name, the first in stored order moves. With no match the
    // document stays as it is, and the edit still succeeds and answers with the name.
    auto it = std::find_if(rs.begin(), rs.end(), [&](const Resource& r) { return r.name == name; });
    if (it != rs.end()) it->folder = std::move(folder);
    return object({{"resource", Json(std::move(name))}});
  });
}

EditResult transact_new_graph(Session& session, Graph graph) {
  return EditTransaction::run(session, "New graph", std::nullopt, [&](PackageState& p) -> EditResult {
    // The kind and name are read before the graph is moved into the document, since the reply uses
    // both.
    const bool function = graph.function.has_value();
    std::string name = graph.name;
    p.document.graphs.push_back(std::move(graph));
    // The index of the graph just appended: with three graphs before, it is 3. The old selection
    // refers to the previously active graph and is cleared with it.
    p.active_graph = p.document.graphs.size() - 1;
    p.selection.clear();
    p.selected_annotation.reset();
    return object({{"graph", Json(static_cast<std::uint64_t>(p.active_graph))},
                   {"name", Json(std::move(name))},
                   {"kind", Json(function ? "function" : "material")}});
  });
}

EditResult transact_add_resource_node(Session& session, std::optional<Resource> resource, std::string resource_name,
                                      std::string definition, Float2 pos) {
  return EditTransaction::run(session, "Add resource to graph", std::nullopt, [&](PackageState& p) -> EditResult {
    // If adding the node fails below, the transaction's snapshot also takes this resource back
    // out.
    if (resource) p.document.resources.push_back(std::move(*resource));
    auto id = add_selected_node(p, std::move(definition), pos);
    if (!id) return std::unexpected(std::move(id.error()));
    // The node is looked up again by its new id, which cannot miss because the add has just
    // succeeded on this same graph.
    p.document.graphs[p.active_graph].find_node(*id)->params.insert_or_assign(
        "resource", Value::of_text(std::move(resource_name)));
    return object({{"id", Json(static_cast<std::uint64_t>(*id))}});
  });
}

EditResult transact_add_graph_instance(Session& session, GraphInstance instance, Float2 pos) {
  return EditTransaction::run(session, "Add graph instance", std::nullopt, [&](PackageState& p) -> EditResult {
    auto id = add_selected_node(p, "graph_instance", pos);
    if (!id) return std::unexpected(std::move(id.error()));
    p.document.graphs[p.active_graph].find_node(*id)->instance = std::move(instance);
    return object({{"id", Json(static_cast<std::uint64_t>(*id))}});
  });
}

EditResult transact_paste_explorer_item(Session& session, PreparedPaste paste) {
  return EditTransaction::run(session, "Paste Explorer item", std::nullopt, [&](PackageState& p) -> EditResult {
    PackageDocument& doc = p.document;
    // Taken before the append, so it is the index of the first pasted graph: pasting two graphs
    // into a package of four gives 4, and the new ones occupy 4 and 5.
    const std::size_t first = doc.graphs.size();
    const std::size_t count = paste.graphs.size();
    for (Graph& g : paste.graphs) doc.graphs.push_back(std::move(g));
    for (std::string& f : paste.folders) doc.folders.push_back(std::move(f));
    for (auto& [key, package] : paste.dependencies) doc.dependencies.try_emplace(key, std::move(package));
    for (auto& [folder, text] : paste.folder_descriptions)
      doc.folder_descriptions.try_emplace(folder, std::move(text));
    for (Resource& r : paste.resources) doc.resources.push_back(std::move(r));
    Json graph;
    // A paste of folders or resources alone keeps the current graph, selection and view, and
    // answers with a null "graph".
    if (count > 0) {
      p.active_graph = first;
      p.selection.clear();
      p.selected_annotation.reset();
      p.view_2d.node.reset();
      // Runs after active_graph is set, because `p` is the session's own package and the call
      // works on the session.
      session.assign_active_graph_material();
      graph = Json(static_cast<std::uint64_t>(first));
    }
    return object({{"graph", std::move(graph)}, {"graphs", Json(static_cast<std::uint64_t>(count))}});
  });
}

EditResult transact_parameter_function(Session& session, NodeId node, std::string parameter,
                                       std::optional<BaseParameter> base, FunctionGraph function) {
  return EditTransaction::run(session, "Set parameter function", std::nullopt, [&](PackageState& p) -> EditResult {
    auto n = active_node_for_edit(p, node);
    if (!n) return std::unexpected(std::move(n.error()));
    Json target;
    // The base case leaves the node's bindings untouched, and `parameter` is ignored.
    if (base) {
      (*n)->base.functions.insert_or_assign(*base, std::move(function));
      target = object({{"kind", Json("base")}, {"node", Json(static_cast<std::uint64_t>(node))},
                       {"parameter", Json(base->key_text())}});
    } else {
      (*n)->bindings.erase(parameter);
      // Built before the insertion below, which moves `parameter` away. The stored plain value in
      // `params` isn't removed, whereas transact_set_parameter drops the function when it sets a
      // value.
      target = object({{"kind", Json("dynamic")}, {"node", Json(static_cast<std::uint64_t>(node))},
                       {"parameter", Json(parameter)}});
      (*n)->functions.insert_or_assign(std::move(parameter), std::move(function));
    }
    return object({{"target", std::move(target)}});
  });
}

// Overwrites all five settings together, so a caller changing one must fill `c` with the current
// values of the others; fields left at their defaults would replace what the graph holds.
std::expected<void, EngineError> transact_evaluation_context(Session& session, const EvaluationContextEdit& c) {
  return EditTransaction::run(session, "Graph evaluation context", std::nullopt,
                              [&](PackageState& p) -> std::expected<void, EngineError> {
                                auto g = active_graph(p);
                                if (!g) return std::unexpected(std::move(g.error()));
                                (*g)->pixelRatio = c.pixelRatio;
                                (*g)->physicalSize = c.physicalSize;
                                (*g)->tiling = c.tiling;
                                (*g)->pixelRatioMode = c.pixelRatioMode;
                                (*g)->tilingMode = c.tilingMode;
                                return {};
                              });
}

}  // namespace olv
