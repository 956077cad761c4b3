#pragma once
// Undoable edits of package documents.
//
// Every change a command makes to a package runs as one EditTransaction: the
// package is captured under the edit's undo label, the change runs, and
// either the capture is put back (the change failed, so a change may fail
// half-way without leaving traces) or it is recorded as one undo step of the
// package. Edits that carry a merge key join the open undo group when the key
// equals the group's, so a drag of one control becomes one step; an edit
// without a key closes the group first.
//
// A change is a callable taking the target package's state (document and
// editing state) and returning std::expected<R, EngineError>. It must reach
// the document through the state it is given: the snapshot shares the graphs,
// and within them the nodes and wires, that the change has not touched yet,
// so a reference to any of them taken before the transaction started would
// change the snapshot as well. The labelled edits
// below fix a label and a change each.
#include <cstdint>
#include <expected>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/json.hpp"
#include "engine/session.hpp"

namespace olv {

namespace edit_detail {

// Records the captured step of a successful edit of the active package (or
// marks the open compound step changed) and sets the package's marks.
void commit_active(Session& session, UndoStep step, std::optional<std::string> merge_key);
// The same for a parked package.
void commit_parked(Session& session, ParkedPackage& package, UndoStep step);

// Whether an edit under `merge_key` would drop its snapshot on success: it
// continues the open undo group, or runs inside a compound step.
bool snapshot_dropped(const Session& session, const std::optional<std::string>& merge_key);
// Completes such an edit of the active package without a snapshot.
void commit_merged(Session& session);

template <class Change>
auto run_change(Change& change, PackageState& package) -> std::invoke_result_t<Change&, PackageState&> {
  try {
    return change(package);
  } catch (const std::bad_alloc&) {
    return std::unexpected(EngineError(EngineError::Plain{"out of memory"}));
  }
}

}  // namespace edit_detail

class EditTransaction {
 public:
  // One edit of the active package.
  template <class Change>
  static auto run(Session& session, std::string_view label, std::optional<std::string> merge_key,
                  Change&& change) -> std::invoke_result_t<Change&, PackageState&> {
    if (!merge_key) session.finish_edit_gesture();
    if (!session.package_open) return std::unexpected(EngineError(no_package_open_error()));
    UndoStep step = session.capture_step(std::string(label));
    auto result = edit_detail::run_change(change, session.package);
    if (!result) {
      session.restore_step(std::move(step));
      return result;
    }
    edit_detail::commit_active(session, std::move(step), std::move(merge_key));
    return result;
  }

  // One edit of the active package whose change fails only before it has
  // changed anything. When the edit continues the open undo group (a
  // slider drag), its snapshot would be dropped anyway: none is taken, and
  // the graphs it changes are not copied for it.
  template <class Change>
  static auto run_unless_merged(Session& session, std::string_view label, std::optional<std::string> merge_key,
                                Change&& change) -> std::invoke_result_t<Change&, PackageState&> {
    if (!session.package_open || !edit_detail::snapshot_dropped(session, merge_key))
      return run(session, label, std::move(merge_key), change);
    auto result = edit_detail::run_change(change, session.package);
    if (result) edit_detail::commit_merged(session);
    return result;
  }

  // One edit, without merge key, of the open package with this document id:
  // the active one or a parked one.
  template <class Change>
  static auto run_on_document(Session& session, std::uint64_t document_id, std::string_view label,
                              Change&& change) -> std::invoke_result_t<Change&, PackageState&> {
    session.finish_edit_gesture();
    if (session.package_open && document_id == session.package.document_id)
      return run(session, label, std::nullopt, change);
    ParkedPackage* parked = session.find_parked(document_id);
    if (parked == nullptr) return std::unexpected(EngineError(package_not_open_error()));
    UndoStep step = parked->capture_step(std::string(label));
    auto result = edit_detail::run_change(change, *parked);
    if (!result) {
      parked->restore_step(std::move(step));
      return result;
    }
    edit_detail::commit_parked(session, *parked, std::move(step));
    return result;
  }
};

// ---------------------------------------------------------------------------
// Labelled edits of the active graph of the active package. Each fails with
// "no graph {index}" when the active graph index names no graph and with
// "no node {id}" for a node the graph lacks, rolled back.

using EditResult = std::expected<Json, EngineError>;

// "Set parameter": drops the node's function and input binding of the
// parameter, then sets its value. Null.
EditResult transact_set_parameter(Session& session, NodeId node, std::string parameter, Value value,
                                  std::optional<std::string> merge_key);
// "Set base parameter": replaces the node's whole base parameters. Null.
EditResult transact_base_parameter(Session& session, NodeId node, BaseParameters base,
                                   std::optional<std::string> merge_key);
// "Edit value input": sets the node's value input `name` to `type`, or, with
// no type, removes it and the wire into the input port of that name. Null.
EditResult transact_value_input(Session& session, NodeId node, std::string name, std::optional<TypeCode> type);
// "Edit FX-Map graph": the pattern of FX-map node `owner` becomes `pattern`.
// {} (an empty object).
EditResult transact_pattern_graph(Session& session, NodeId owner, PatternGraph pattern);
// "Edit FX-Map graph" under the pattern-edit merge key: the same, answering
// with `reply`.
EditResult transact_pattern_edits(Session& session, std::optional<std::string> merge_key, NodeId owner,
                                  PatternGraph pattern, Json reply);
// The pattern of `owner` becomes `pattern` under `label`: "Align nodes",
// "Edit FX-Map graph" (selection and clipboard commands), "Delete links" or
// "Swap links".
std::expected<void, EngineError> transact_pattern_labelled(Session& session, std::string_view label, NodeId owner,
                                                           PatternGraph pattern);
// "New folder": appends the folder path. {"folder": path}.
EditResult transact_new_folder(Session& session, std::string folder);
// "Move resource": the first resource named `name` moves to `folder`.
// {"resource": name}.
EditResult transact_move_resource(Session& session, std::string name, std::string folder);
// "New graph": appends the graph and makes it active with nothing selected.
// {"graph": index, "name": name, "kind": "function" or "material"}.
EditResult transact_new_graph(Session& session, Graph graph);
// "Add resource to graph": appends `resource` when it is new to the package,
// adds a node of `definition` at `pos` whose "resource" parameter names it
// and selects only that node. {"id": node id}.
EditResult transact_add_resource_node(Session& session, std::optional<Resource> resource, std::string resource_name,
                                      std::string definition, Float2 pos);
// "Add graph instance": adds a "graph_instance" node at `pos` holding
// `instance` and selects only that node. {"id": node id}.
EditResult transact_add_graph_instance(Session& session, GraphInstance instance, Float2 pos);

// What explorer.paste prepared for the package.
struct PreparedPaste {
  std::vector<Graph> graphs;
  std::vector<std::string> folders;
  PackageLinks dependencies;
  std::vector<Resource> resources;
  // Folder path -> description.
  std::map<std::string, std::string, std::less<>> folder_descriptions;
};
// "Paste Explorer item": appends the graphs, then the folders; adds the
// dependency entries and folder descriptions under keys the package lacks
// (an existing entry is kept); appends the resources. With at least one
// graph, the first pasted one becomes active with nothing selected and the
// 3D material shows it. {"graph": index or null, "graphs": count}.
EditResult transact_paste_explorer_item(Session& session, PreparedPaste paste);

// "Set parameter function": on node `node`, the function of base parameter
// `base`, or (with no base) of parameter `parameter` after dropping its input
// binding, becomes `function`. {"target": {"kind": "base" or "dynamic",
// "node": id, "parameter": name}}.
EditResult transact_parameter_function(Session& session, NodeId node, std::string parameter,
                                       std::optional<BaseParameter> base, FunctionGraph function);

// The evaluation context of a graph, written by "Graph evaluation context".
struct EvaluationContextEdit {
  std::int32_t pixelRatio = 0;
  Float3 physicalSize{0.0f, 0.0f, 0.0f};
  std::array<bool, 2> tiling{true, true};
  Inheritance pixelRatioMode = Inheritance::RelativeToInput;
  Inheritance tilingMode = Inheritance::RelativeToInput;
};
std::expected<void, EngineError> transact_evaluation_context(Session& session, const EvaluationContextEdit& context);

}  // namespace olv
