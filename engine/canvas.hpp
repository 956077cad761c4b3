#pragma once
// Canvases inside the active graph: naming one from a command's arguments,
// resolving it to its function or pattern graph, writing a function graph
// back, and the annotations and frame contents of every canvas.
//
// The resolving routines come in two forms: over a package's state, for the
// changes of undoable edits (which must reach the document through the state
// they are given), and as Session members over the active package.
#include <expected>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/canvas_target.hpp"
#include "engine/command_error.hpp"
#include "engine/session.hpp"

namespace olv {

// The pattern graph of FX-map node `owner` of the active graph: its own
// "pattern" value, else the default of the "fx_map" definition. Fails with
// "no graph {}", "no node {}", or under "graph selection" with "the node is
// not an FX-Map" and "missing FX-Map graph".
std::expected<const PatternGraph*, EngineError> fx_map_pattern(const PackageState& package, NodeId owner);

// The function graph `target` names in the active graph. Fails with "no
// graph {}", "no node {}", or under "graph.function.edit" with "no Function
// Graph is open", "missing function", "missing parameter function", "missing
// base parameter function" or "missing FX-Map graph".
std::expected<const FunctionGraph*, EngineError> function_target_graph(const PackageState& package,
                                                                      const FunctionGraphTarget& target);

// Puts `graph` where `target` names one that exists (a parameter value becomes
// the node's own; a dynamic function drops the parameter's input binding).
// Fails as function_target_graph, changing nothing.
std::expected<void, EngineError> set_function_target_graph(PackageState& package, const FunctionGraphTarget& target,
                                                           FunctionGraph graph);

// The canvas a command's arguments name with `function`, `pattern` and
// `graph`; none of them names the active graph's node canvas (its function
// body for a function graph). Failures under "graph selection".
std::expected<CanvasTarget, EngineError> canvas_target_from_args(const Session& session, const Json& args);

// {} for the node canvas, {"function": target} or {"pattern": owner id}.
Json annotation_owner_to_json(const CanvasTarget& target);

// A canvas coordinate: 0 when not finite, else clamped to ±10000000 and,
// with `snap`, put on the 32-unit grid (halves away from zero).
float place_canvas_coordinate(float c, bool snap);

// What lies inside `frame` on the node canvas of `graph`.
FrameContents graph_frame_contents(const Graph& graph, const Frame& frame);
// Moves what `contents` lists on the node canvas of `graph` by (dx, dy), each
// new coordinate placed without snapping. Ids that match nothing are ignored.
void move_graph_frame_contents(const FrameContents& contents, Graph& graph, float dx, float dy);
// The same for the comments, pins and frames (their corners) of a canvas.
void move_frame_annotations(const FrameContents& contents, std::vector<Frame>& frames, std::vector<Comment>& comments,
                            std::vector<Pin>& pins, float dx, float dy);
// The same for the nodes of a function or pattern canvas, matched by the ids
// of `contents.function_node_ids`.
void move_frame_nodes(const FrameContents& contents, FunctionGraph& graph, float dx, float dy);
void move_frame_nodes(const FrameContents& contents, PatternGraph& graph, float dx, float dy);

}  // namespace olv
