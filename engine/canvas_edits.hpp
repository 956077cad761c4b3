#pragma once
// Editing the graphs that live inside nodes of the active graph: one
// PatternEdit applied to an FX-map pattern, the undoable edits that store an
// edited pattern or function graph, and the selection and clipboard commands
// on function and FX-map canvases.
//
// Every routine here works on a private copy of the embedded graph; only a
// successful undoable edit stores it, so a refused command leaves the
// document as it was.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/function_graph.hpp"
#include "core/pattern_graph.hpp"
#include "engine/canvas_target.hpp"
#include "engine/edit_records.hpp"
#include "engine/edit_transaction.hpp"

namespace olv {

// Applies `edit` to `graph` (the caller's copy): the reply ({"id": n} for an
// "add", else null) or the message of the refusal, with every check made
// before the graph changes.
std::expected<Json, std::string> apply_pattern_edit(const PatternEdit& edit, PatternGraph& graph);

// An edited embedded graph on its way into the document.
struct PatternEditState {
  NodeId owner = 0;  // the FX-map node of the active graph
  PatternGraph graph;
  Json reply;
};
struct FunctionEditState {
  FunctionGraphTarget target;
  FunctionGraph graph;
  Json reply;
};

// Store the edited graph as one undoable edit ("Edit FX-Map graph", "Edit
// Function Graph"), joining the open undo group when `merge_key` continues
// it; the edit's reply on success.
EditResult apply_pattern_edits(Session& session, std::optional<std::string> merge_key, PatternEditState state);
EditResult apply_function_edits(Session& session, std::optional<std::string> merge_key, FunctionEditState state);

// "Edit Function Graph" under the function-edit merge key: the graph at
// `target` becomes `graph`, answering with `reply`.
EditResult transact_function_edits(Session& session, std::optional<std::string> merge_key,
                                   FunctionGraphTarget target, FunctionGraph graph, Json reply);
// The graph at `target` becomes `graph` under `label`: "Align nodes", "Edit
// Function Graph" (selection and clipboard commands), "Delete links" or
// "Swap links".
std::expected<void, EngineError> transact_function_labelled(Session& session, std::string_view label,
                                                            const FunctionGraphTarget& target, FunctionGraph graph);

// "Add graph instance" on a function graph: a node of operation "instance"
// holding `instance` (its type the first output's, one empty input slot per
// input) at `pos`, under the next free id; on the active graph's own function
// body it becomes the only selected node. {"id": new id}. Fails with
// "function exceeds the 4096-node limit" under "graph.instance.add" and the
// errors of resolving the target.
EditResult transact_add_function_instance(Session& session, const FunctionGraphTarget& target,
                                          GraphInstance instance, Float2 pos);

// ---------------------------------------------------------------------------
// Selection and clipboard on function and FX-map canvases

enum class CanvasCommand : std::uint8_t { Available, Unavailable, NotCanvasCommand };

// Whether a selection or clipboard command can run on the canvas, given
// whether something is selected and whether the clipboard holds nodes of the
// canvas's kind. edit.deleteRelink runs on function canvases only.
CanvasCommand canvas_command_availability_pattern(bool selected, bool clipboard, std::string_view command);
CanvasCommand canvas_command_availability_function(bool selected, bool clipboard, std::string_view command);

// The commands that leave the graph as it is: edit.copy (the clipboard
// becomes the selected nodes), edit.selectAll, edit.selectNone, graph.select
// and graph.selectUpstream / graph.selectDownstream (the selection grows
// along the slots and comes out in ascending order). False for other ids.
bool apply_pattern_selection_command(std::span<const PatternNode> nodes, std::vector<std::uint32_t>& selection,
                                     std::vector<PatternNode>& clipboard, std::string_view command);
bool apply_function_selection_command(std::span<const FunctionNode> nodes, std::vector<std::uint32_t>& selection,
                                      std::vector<FunctionNode>& clipboard, std::string_view command);

// Copies of the selected nodes, each once, in node order.
std::vector<PatternNode> copy_pattern_nodes(std::span<const PatternNode> nodes, std::span<const std::uint32_t> selection);
std::vector<FunctionNode> copy_function_nodes(std::span<const FunctionNode> nodes,
                                              std::span<const std::uint32_t> selection);

// Deletes the selected nodes, empties the selection, clears a root or output
// that was deleted and empties the slots that held deleted nodes; with
// `relink` a consumer of a deleted function node is fed by what fed its first
// input instead. Whether any node was deleted.
bool delete_pattern_nodes(PatternGraph& graph, std::vector<std::uint32_t>& selection);
bool delete_function_nodes(FunctionGraph& graph, std::vector<std::uint32_t>& selection, bool relink);

// A slot: input or child slot `slot` of node `node`.
struct CanvasLink {
  std::uint32_t node = 0;
  std::size_t slot = 0;
};
// Empties the listed slots, or with `swap` exchanges the sources of exactly
// two; a refusal's message, with nothing changed.
std::expected<void, std::string> edit_pattern_links(std::vector<PatternNode>& nodes, std::span<const CanvasLink> links,
                                                    bool swap);
std::expected<void, std::string> edit_function_links(std::vector<FunctionNode>& nodes,
                                                     std::span<const CanvasLink> links, bool swap);

// What a selection or clipboard command made of an FX-map canvas.
struct PatternSelectionResult {
  std::optional<PatternGraph> graph;  // the new graph when the command changed it
  std::vector<std::uint32_t> selection;
  std::vector<PatternNode> clipboard;
};

// Runs a selection or clipboard command on an FX-map's pattern graph (read
// only). Failures under `command`: "selection contains a missing node", "the
// selection or clipboard does not support this action", "pattern graph
// exceeds the 4096-node limit" and the refusals of PatternGraph::add_node.
std::expected<PatternSelectionResult, EngineError> collect_pattern_selection(const PatternGraph& graph,
                                                                            std::vector<std::uint32_t> selection,
                                                                            std::vector<PatternNode> clipboard,
                                                                            std::string_view command, Float2 at,
                                                                            bool snap);

}  // namespace olv
