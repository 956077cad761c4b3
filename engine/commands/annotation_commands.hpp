#pragma once
// Commands on the frames, comments and navigation pins of a canvas (the main
// graph of the active package, a function graph inside it or the pattern of
// one of its FX-map nodes), and the steps they share: naming the canvas,
// reading ids and points, allocating ids and committing.
//
// Every change is one undoable edit of the active package; the edit commands
// pass a merge key, so a drag of one annotation sent with "merge": true
// folds into one undo step. Selecting an annotation changes view state only.
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "core/annotations.hpp"
#include "core/json.hpp"
#include "engine/canvas_target.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// The canvas an annotation command works on: the canvas the arguments name,
// where the active graph's own function body counts as the main canvas
// (whose annotations are the graph's own).
std::expected<CanvasTarget, EngineError> annotation_canvas_from_args(const Session& session, const Json& args);

// A JSON number read as an unsigned id: a non-negative integer as it is; any
// other finite number not below zero rounded half away from zero and
// saturated at the largest 64-bit value. None for everything else.
std::optional<std::uint64_t> read_unsigned_id(const Json* value) noexcept;
// The "id" argument, else "`id` is required" under `command`.
std::expected<std::uint64_t, CommandError> read_annotation_id(const Json& args, std::string_view command);
// An array whose first two elements are numbers that are finite as 32-bit
// floats; none for anything else (never an error).
std::optional<Float2> read_point_arg(const Json* value) noexcept;
// Exactly four numbers finite as 32-bit floats among the array's elements
// (others skipped): x, y clamped to ±10000000, width and height to
// 10..1000000. None for anything else.
std::optional<Float4> read_frame_rect(const Json* value) noexcept;

// The id of a new annotation of `canvas`: above every frame, comment and pin
// id of the canvas (1 on an empty one), and on the main canvas not below the
// graph's next node id. Fails under "graph annotation" when the largest id
// is already the largest 64-bit value, and with "no graph {}".
std::expected<std::uint64_t, EngineError> next_annotation_id(const Session& session, const CanvasTarget& canvas,
                                                             const CanvasAnnotations& annotations);

// Handlers. Each takes the canvas arguments "function", "pattern" and "graph".
//   graph.pin.add      {name?, description?, at?}            -> {"id": n}
//   graph.pin.edit     {id, name?, description?, at?}        -> null
//   graph.pin.delete   {id}                                  -> null
//   graph.frame.add    {title?, titleVisible?, description?, rect?, color?} -> {"id": n}
//   graph.frame.edit   {id, the fields of add}               -> null
//   graph.frame.move   {id, by, snapToGrid?}                 -> null
//   graph.frame.delete {id}                                  -> null
//   graph.comment.add  {text?, at?}                          -> {"id": n}
//   graph.comment.edit {id, text?, at?, size?}               -> null
//   graph.comment.delete {id}                                -> null
//   graph.annotation.select {kind?, id?}                     -> {"selection": ref or null}
std::expected<Json, EngineError> handle_graph_pin_add(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_pin_edit(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_pin_delete(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_frame_add(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_frame_edit(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_frame_move(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_frame_delete(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_comment_add(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_comment_edit(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_comment_delete(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_annotation_select(Session& session, const Json& args);

}  // namespace olv
