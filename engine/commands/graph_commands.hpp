#pragma once
// Graph-level commands of the active package:
//
//   "graph.open"       {graph?}                          -> {"graph": index, "name": text or null}  (no step)
//   "graph.delete"     {graph?}                          -> {"graphs": count}     "Delete graph"
//   "graph.duplicate"  {graph?}                          -> {"graph": index}      "Duplicate graph"
//   "graph.size"       {graph?, document?, width, height? | log2: [w, h]}
//                                                        -> {"width", "height"}   "Graph size"
//   "graph.format"     {format: u8|u16|f16|f32, graph?, document?} -> null       "Output format"
//   "graph.select"     {ids? | id?, add?}                -> {"selection": [...]}  (no step)
//   "graph.createFromSelection" {ids? | id?, name?}      -> {"graph": name, "instance": id}
//                                                                                "Create graph from selection"
//
// "graph" names a graph of the active package by index or by path (or a
// bare name only one graph has); size and format may also edit a parked
// package named by "document".
#include <cstddef>
#include <expected>
#include <string_view>

#include "core/json.hpp"
#include "core/vector_types.hpp"
#include "engine/command_error.hpp"
#include "engine/session.hpp"

namespace olv {

std::expected<Json, EngineError> handle_graph_open(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_delete(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_duplicate(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_size(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_format(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_select(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_create_from_selection(Session& session, const Json& args);

// The body of "graph.selectUpstream" (upstream) and "graph.selectDownstream":
// the target nodes (errors under "graph.select") and every node reachable
// from them along the wires become the selection. {"selected": count}.
std::expected<Json, EngineError> select_linked_nodes(Session& session, const Json& args, bool upstream);

// The graph of the active package that "graph" names: an index below the
// graph count, a path or unique bare name, or (absent, null, arguments that
// are no object) the active graph. Fails with "no graph {index}", or under
// "graph" with "no graph `{name}`" and "`graph` is an index or a name".
std::expected<std::size_t, EngineError> resolve_graph_index_arg(const Session& session, const Json& args);

// The position of a new or moved node: each coordinate 0 when not finite,
// else clamped to ±10000000 and, with `snap`, put on the 32-unit grid.
Float2 sanitize_node_position(float x, float y, bool snap);

}  // namespace olv
