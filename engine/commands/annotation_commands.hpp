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
#include "engine/command_args.hpp"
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

// ---- arguments
// An id, read_unsigned_id's rule; anything else reads as absent.
struct UnsignedIdArg {
  static ArgStatus take(const Json* value, std::optional<std::uint64_t>& out) {
    out = read_unsigned_id(value);
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<std::uint64_t>& v) {
    if (v) w.u64(*v);
    else w.null();
  }
};
// A point, read_point_arg's rule; anything else reads as absent.
struct CanvasPointArg : PointArgWriter {
  static ArgStatus take(const Json* value, std::optional<Float2>& out) {
    out = read_point_arg(value);
    return {};
  }
};
// A frame's rectangle, read_frame_rect's rule; anything else reads as absent.
struct FrameRectArg {
  static ArgStatus take(const Json* value, std::optional<Float4>& out) {
    out = read_frame_rect(value);
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<Float4>& v) {
    if (!v) return w.null();
    w.begin_array();
    for (int k = 0; k < 4; ++k) w.f32((*v)[k]);
    w.end_array();
  }
};
// A colour as a colour parameter takes it (parse_color_value); anything
// else reads as absent.
struct ColorArg {
  static ArgStatus take(const Json* value, std::optional<Float4>& out);
  template <class W>
  static void write(W& w, const std::optional<Float4>& v) {
    FrameRectArg::write(w, v);
  }
};

// The canvas fields every annotation command takes ("function", "pattern",
// "graph"), read together by annotation_canvas_from_args.
struct AnnotationCanvasArgs {
  const Json* function = nullptr;
  const Json* pattern = nullptr;
  const Json* graph = nullptr;
};

// graph.pin.add: where (default 0, 0) and the pin's name ("description"
// first, then "name"; default "Pin {n}").
struct PinAddArgs : AnnotationCanvasArgs {
  std::optional<Float2> at;
  std::optional<std::string> name;
  std::optional<std::string> description;
};
template <>
struct JsonRecord<PinAddArgs> {
  static constexpr std::string_view name = "PinAddArgs";
  static constexpr std::string_view summary = "adds a navigation pin";
  static constexpr auto fields = std::tuple{
      arg_field<CanvasPointArg>("at", &PinAddArgs::at, "?: [x, y]"),
      arg_field<TextArg>("name", &PinAddArgs::name, "?"),
      arg_field<TextArg>("description", &PinAddArgs::description, "?"),
      arg_field<CanvasArg>("function", &PinAddArgs::function).unlisted(),
      arg_field<CanvasArg>("pattern", &PinAddArgs::pattern).unlisted(),
      arg_field<CanvasArg>("graph", &PinAddArgs::graph).unlisted(),
  };
};

// graph.pin.edit: the pin, and what changes.
struct PinEditArgs : PinAddArgs {
  std::optional<std::uint64_t> id;
  const Json* merge = nullptr;
};
template <>
struct JsonRecord<PinEditArgs> {
  static constexpr std::string_view name = "PinEditArgs";
  static constexpr std::string_view summary = "changes a navigation pin";
  static constexpr auto fields = std::tuple{
      arg_field<UnsignedIdArg>("id", &PinEditArgs::id),
      arg_field<CanvasPointArg>("at", &PinEditArgs::at, "?"),
      arg_field<TextArg>("name", &PinEditArgs::name, "?"),
      arg_field<TextArg>("description", &PinEditArgs::description, "?"),
      arg_field<MergeArg>("merge", &PinEditArgs::merge, "?"),
      arg_field<CanvasArg>("function", &PinEditArgs::function).unlisted(),
      arg_field<CanvasArg>("pattern", &PinEditArgs::pattern).unlisted(),
      arg_field<CanvasArg>("graph", &PinEditArgs::graph).unlisted(),
  };
};

// graph.frame.add: the frame's fields (rect default around the selection).
struct FrameAddArgs : AnnotationCanvasArgs {
  std::optional<std::string> title;
  std::optional<bool> titleVisible;
  std::optional<std::string> description;
  std::optional<Float4> rect;
  std::optional<Float4> color;
};
template <>
struct JsonRecord<FrameAddArgs> {
  static constexpr std::string_view name = "FrameAddArgs";
  static constexpr std::string_view summary = "adds a frame around the selection or at a place";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("title", &FrameAddArgs::title, "?"),
      arg_field<BoolArg>("titleVisible", &FrameAddArgs::titleVisible, "?"),
      arg_field<TextArg>("description", &FrameAddArgs::description, "?"),
      arg_field<FrameRectArg>("rect", &FrameAddArgs::rect, "?: [x, y, width, height]"),
      arg_field<ColorArg>("color", &FrameAddArgs::color, "?"),
      arg_field<CanvasArg>("function", &FrameAddArgs::function).unlisted(),
      arg_field<CanvasArg>("pattern", &FrameAddArgs::pattern).unlisted(),
      arg_field<CanvasArg>("graph", &FrameAddArgs::graph).unlisted(),
  };
};

// graph.frame.edit: the frame, and the fields of graph.frame.add that change.
struct FrameEditArgs : FrameAddArgs {
  std::optional<std::uint64_t> id;
  const Json* merge = nullptr;
};
template <>
struct JsonRecord<FrameEditArgs> {
  static constexpr std::string_view name = "FrameEditArgs";
  static constexpr std::string_view summary = "changes a frame";
  static constexpr auto fields = std::tuple{
      arg_field<UnsignedIdArg>("id", &FrameEditArgs::id),
      arg_field<TextArg>("title", &FrameEditArgs::title, "?"),
      arg_field<BoolArg>("titleVisible", &FrameEditArgs::titleVisible, "?"),
      arg_field<TextArg>("description", &FrameEditArgs::description, "?"),
      arg_field<FrameRectArg>("rect", &FrameEditArgs::rect, "?"),
      arg_field<ColorArg>("color", &FrameEditArgs::color, "?"),
      arg_field<MergeArg>("merge", &FrameEditArgs::merge, "?"),
      arg_field<CanvasArg>("function", &FrameEditArgs::function).unlisted(),
      arg_field<CanvasArg>("pattern", &FrameEditArgs::pattern).unlisted(),
      arg_field<CanvasArg>("graph", &FrameEditArgs::graph).unlisted(),
  };
};

// graph.frame.move: the frame and the offset (required), on the grid when
// snapToGrid is the JSON true.
struct FrameMoveArgs : AnnotationCanvasArgs {
  std::optional<std::uint64_t> id;
  std::optional<Float2> by;
  bool snapToGrid = false;
};
template <>
struct JsonRecord<FrameMoveArgs> {
  static constexpr std::string_view name = "FrameMoveArgs";
  static constexpr std::string_view summary = "moves a frame and what lies inside it";
  static constexpr auto fields = std::tuple{
      arg_field<UnsignedIdArg>("id", &FrameMoveArgs::id),
      arg_field<CanvasPointArg>("by", &FrameMoveArgs::by, ": [dx, dy]"),
      arg_field<TrueFlagArg>("snapToGrid", &FrameMoveArgs::snapToGrid, "?"),
      arg_field<CanvasArg>("function", &FrameMoveArgs::function).unlisted(),
      arg_field<CanvasArg>("pattern", &FrameMoveArgs::pattern).unlisted(),
      arg_field<CanvasArg>("graph", &FrameMoveArgs::graph).unlisted(),
  };
};

// graph.comment.add: where (default above the selection) and the text
// (default "Comment").
struct CommentAddArgs : AnnotationCanvasArgs {
  std::optional<Float2> at;
  std::optional<std::string> text;
};
template <>
struct JsonRecord<CommentAddArgs> {
  static constexpr std::string_view name = "CommentAddArgs";
  static constexpr std::string_view summary = "adds a comment above the selection or at a place";
  static constexpr auto fields = std::tuple{
      arg_field<CanvasPointArg>("at", &CommentAddArgs::at, "?: [x, y]"),
      arg_field<TextArg>("text", &CommentAddArgs::text, "?"),
      arg_field<CanvasArg>("function", &CommentAddArgs::function).unlisted(),
      arg_field<CanvasArg>("pattern", &CommentAddArgs::pattern).unlisted(),
      arg_field<CanvasArg>("graph", &CommentAddArgs::graph).unlisted(),
  };
};

// graph.comment.edit: the comment, and what changes (a size below 40 x 24
// grows to it).
struct CommentEditArgs : CommentAddArgs {
  std::optional<std::uint64_t> id;
  std::optional<Float2> size;
  const Json* merge = nullptr;
};
template <>
struct JsonRecord<CommentEditArgs> {
  static constexpr std::string_view name = "CommentEditArgs";
  static constexpr std::string_view summary = "changes a comment";
  static constexpr auto fields = std::tuple{
      arg_field<UnsignedIdArg>("id", &CommentEditArgs::id),
      arg_field<TextArg>("text", &CommentEditArgs::text, "?"),
      arg_field<CanvasPointArg>("at", &CommentEditArgs::at, "?"),
      arg_field<CanvasPointArg>("size", &CommentEditArgs::size, "?: [w, h]"),
      arg_field<MergeArg>("merge", &CommentEditArgs::merge, "?"),
      arg_field<CanvasArg>("function", &CommentEditArgs::function).unlisted(),
      arg_field<CanvasArg>("pattern", &CommentEditArgs::pattern).unlisted(),
      arg_field<CanvasArg>("graph", &CommentEditArgs::graph).unlisted(),
  };
};

// graph.frame.delete, graph.comment.delete and graph.pin.delete: the
// annotation's id.
struct AnnotationIdArgs : AnnotationCanvasArgs {
  std::optional<std::uint64_t> id;
};
template <>
struct JsonRecord<AnnotationIdArgs> {
  static constexpr std::string_view name = "AnnotationIdArgs";
  static constexpr auto fields = std::tuple{
      arg_field<UnsignedIdArg>("id", &AnnotationIdArgs::id),
      arg_field<CanvasArg>("function", &AnnotationIdArgs::function).unlisted(),
      arg_field<CanvasArg>("pattern", &AnnotationIdArgs::pattern).unlisted(),
      arg_field<CanvasArg>("graph", &AnnotationIdArgs::graph).unlisted(),
  };
};

// graph.annotation.select: the annotation's kind ("frame", "comment" or
// "pin"; refused otherwise) and id (required with a kind); no kind clears
// the annotation selection.
struct AnnotationSelectArgs : AnnotationIdArgs {
  std::optional<std::string> kind;
};
template <>
struct JsonRecord<AnnotationSelectArgs> {
  static constexpr std::string_view name = "AnnotationSelectArgs";
  static constexpr std::string_view summary = "clears node selection; omit kind to deselect";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("kind", &AnnotationSelectArgs::kind, "?: frame|comment|pin"),
      arg_field<UnsignedIdArg>("id", &AnnotationSelectArgs::id, "?"),
      arg_field<CanvasArg>("function", &AnnotationSelectArgs::function).unlisted(),
      arg_field<CanvasArg>("pattern", &AnnotationSelectArgs::pattern).unlisted(),
      arg_field<CanvasArg>("graph", &AnnotationSelectArgs::graph).unlisted(),
  };
};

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
