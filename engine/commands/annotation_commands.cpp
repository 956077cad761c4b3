/*
 * Adds, edits, moves, deletes and selects the pins, frames and comments of a canvas. A handler
 * reads its arguments and resolves the canvas; to change an annotation list it takes the canvas's
 * annotations, alters them and stores the whole set back inside an edit transaction. Moving a
 * frame shifts nodes and annotations in the graph directly, and selecting opens no transaction. A
 * new annotation becomes the sole selection, recorded in the package as a reference together with
 * the canvas it belongs to.
 */
#include "engine/commands/annotation_commands.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/value_json.hpp"
#include "engine/canvas.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/merge_keys.hpp"
#include "engine/reply_records.hpp"
#include "engine/session.hpp"

namespace olv {

namespace {

// Bounds for a frame rectangle read from arguments: the corner keeps within this distance of the
// origin on each axis, and each side stays between the two lengths below.
constexpr float kAnnotationLimit = 10000000.0f;
constexpr float kMinFrameSide = 10.0f;
constexpr float kMaxFrameSide = 1000000.0f;
// A node as a frame around the selection sees it, and the frame's margins.
constexpr float kAnnotatedNodeWidth = 96.0f;
constexpr float kNodeHeight = 110.0f;
constexpr float kFrameMargin = 24.0f;
// The top margin is larger than the others to leave room for the title.
constexpr float kFrameTitleMargin = 44.0f;
constexpr Float4 kDefaultFrameRect{0.0f, 0.0f, 400.0f, 260.0f};
constexpr Float4 kDefaultFrameColor{0.010336019f, 0.26641744f, 1.0f, 0.251f};
// A new comment sits this far above the selected nodes.
constexpr float kCommentLift = 90.0f;
constexpr Float2 kDefaultCommentPos{0.0f, -120.0f};
constexpr Float2 kCommentSize{180.0f, 70.0f};
// Applied to a size given in an edit; the size of a new comment is fixed above.
constexpr Float2 kMinCommentSize{40.0f, 24.0f};

using AnnotationKind = AnnotationRef::Kind;

using command_helpers::failure;

Json annotation_id_reply(std::uint64_t id) {
  JsonObject o;
  o.insert_or_assign("id", Json(id));
  return Json(std::move(o));
}

// A new annotation becomes the selection of its canvas, alone.
void select_new(PackageState& p, const CanvasTarget& canvas, AnnotationKind kind, std::uint64_t id) {
  // Nodes have to be deselected, because dispatch_command drops the selected annotation after a
  // command that leaves nodes selected.
  p.selection.clear();
  p.selected_annotation = AnnotationRef{kind, id};
  // The canvas goes with the reference: selected_annotation_gone looks the id up there, and ids
  // can repeat from one canvas to another.
  p.annotation_canvas = canvas;
}

// Stores the canvas's annotations through the session, whose package is the
// one an edit transaction hands to its change.
EditResult store(Session& session, const CanvasTarget& canvas, CanvasAnnotations annotations) {
  if (auto r = session.store_canvas_annotations(canvas, std::move(annotations)); !r)
    return std::unexpected(std::move(r.error()));
  return Json();
}

// The positions of the active graph's nodes that are selected, in node order
// (whatever canvas the command is on; none without an active graph).
std::vector<Float2> selected_node_positions(const Session& session) {
  std::vector<Float2> out;
  const PackageState& p = session.package;
  if (p.active_graph >= p.document.graphs.size() || p.selection.empty()) return out;
  // A sorted copy serves the binary search. The selection itself keeps its order, whose last entry
  // node_id_or_selection takes as the current node.
  std::vector<NodeId> selected = p.selection;
  std::sort(selected.begin(), selected.end());
  for (const Node& n : std::as_const(p.document).graphs[p.active_graph].nodes)
    if (std::binary_search(selected.begin(), selected.end(), n.id)) out.push_back(n.pos);
  return out;
}

// The smallest (or largest) value over the positions' coordinate `axis`
// plus `offset`, NaN coordinates passed over; none when every one is NaN.
std::optional<float> extreme(const std::vector<Float2>& points, std::size_t axis, float offset, bool largest) {
  std::optional<float> out;
  for (const Float2& p : points) {
    // The offset is added before comparing, so the result is already shifted: x values 10 and 200
    // with offset 96 have the largest value 296.
    const float v = p[axis] + offset;
    if (std::isnan(v)) continue;
    if (!out || (largest ? v > *out : v < *out)) out = v;
  }
  return out;
}

// Returns how many items were removed; 0 tells the caller that the id was not in the list.
template <class Item>
std::size_t erase_id(std::vector<Item>& items, std::uint64_t id) {
  return std::erase_if(items, [id](const Item& item) { return item.id == id; });
}

// The pointer leads into the list and holds only until the list is changed or moved away; null
// means no item has the id.
template <class Item>
Item* find_id(std::vector<Item>& items, std::uint64_t id) {
  auto it = std::find_if(items.begin(), items.end(), [id](const Item& item) { return item.id == id; });
  return it != items.end() ? &*it : nullptr;
}

// The offset of a frame move: clamped to the canvas and, when asked, put on
// the grid.
Float2 frame_move_offset(Float2 by, bool snap) {
  return {place_canvas_coordinate(by[0], snap), place_canvas_coordinate(by[1], snap)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared steps

ArgStatus ColorArg::take(const Json* value, std::optional<Float4>& out) {
  // A colour that can't be parsed counts as not given and is no failure: a new frame keeps the
  // default colour and an edited one its present colour.
  out = value != nullptr ? parse_color_value(*value) : std::nullopt;
  return {};
}

namespace {

// The argument record of an annotation command (none of whose fields is
// refused when read).
template <class T>
T annotation_args(const Json& json) {
  auto read = read_arguments<T>(json);
  // Should reading fail after all, the handler goes on with the record's default values.
  return read ? std::move(*read) : T{};
}

}  // namespace

std::expected<CanvasTarget, EngineError> annotation_canvas_from_args(const Session& session, const Json& args) {
  auto canvas = canvas_target_from_args(session, args);
  if (!canvas) return canvas;
  // A function canvas whose target is of kind Graph is treated as the node canvas, so both ways of
  // naming it reach the same annotations and the same id numbering.
  if (const auto* f = std::get_if<FunctionCanvas>(&*canvas);
      f != nullptr && std::holds_alternative<FunctionGraphTarget::Graph>(f->target.kind))
    return CanvasTarget(GraphCanvas{});
  return canvas;
}

// Takes unsigned and floating values; any other type, a negative number included, gives none, as
// does a missing value.
std::optional<std::uint64_t> read_unsigned_id(const Json* value) noexcept {
  if (value == nullptr) return std::nullopt;
  switch (value->type()) {
    case JsonType::UInt: return value->uint_unchecked();
    case JsonType::Float: {
      const double d = value->float_unchecked();
      if (!std::isfinite(d) || d < 0.0) return std::nullopt;
      // Fractions round to the nearest id, so 2.6 gives 3.
      const double r = std::round(d);
      // The bound is 2^64, one above the largest id. From there on the result stays at the largest
      // id, as the cast would be undefined.
      if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
      return static_cast<std::uint64_t>(r);
    }
    default: return std::nullopt;
  }
}

// An id that is present but unusable gets the same message as a missing one.
std::expected<std::uint64_t, CommandError> read_annotation_id(const Json& args, std::string_view command) {
  if (const std::optional<std::uint64_t> id = annotation_args<AnnotationIdArgs>(args).id) return *id;
  return std::unexpected(command_error(command, "`id` is required"));
}

std::optional<Float2> read_point_arg(const Json* value) noexcept {
  const JsonArray* a = value != nullptr ? value->if_array() : nullptr;
  // Elements after the second are ignored, so [10, 20, 30] reads as the point (10, 20). If either
  // of the first two is refused there is no point at all, never a half-filled one.
  if (a == nullptr || a->size() < 2) return std::nullopt;
  const auto x = json_finite_f32((*a)[0]);
  const auto y = json_finite_f32((*a)[1]);
  if (!x || !y) return std::nullopt;
  return Float2{*x, *y};
}

std::optional<Float4> read_frame_rect(const Json* value) noexcept {
  const JsonArray* a = value != nullptr ? value->if_array() : nullptr;
  if (a == nullptr) return std::nullopt;
  Float4 r{};
  std::size_t n = 0;
  for (const Json& item : *a) {
    const auto v = json_finite_f32(item);
    // Unlike a point, a rectangle passes over unusable elements: of five elements with the second
    // refused, the other four make up x, y, width and height in their order.
    if (!v) continue;
    // A fifth usable number refuses the whole list; the test must come before the write, which
    // would run past the end of `r`.
    if (n == 4) return std::nullopt;
    r[n++] = *v;
  }
  if (n != 4) return std::nullopt;
  // Out-of-range values are pulled in and not refused: sides of 5 and 2000000 become 10 and
  // 1000000.
  return Float4{std::clamp(r[0], -kAnnotationLimit, kAnnotationLimit), std::clamp(r[1], -kAnnotationLimit, kAnnotationLimit),
                std::clamp(r[2], kMinFrameSide, kMaxFrameSide), std::clamp(r[3], kMinFrameSide, kMaxFrameSide)};
}

std::expected<std::uint64_t, EngineError> next_annotation_id(const Session& session, const CanvasTarget& canvas,
                                                             const CanvasAnnotations& annotations) {
  // Numbering on a canvas without annotations starts at 1.
  std::uint64_t candidate = 1;
  if (!annotations.empty()) {
    // The largest id is taken over all three lists, so a new annotation shares its id with none of
    // the others, whatever their kind.
    std::uint64_t largest = 0;
    for (const Frame& f : annotations.frames) largest = std::max(largest, f.id);
    for (const Comment& c : annotations.comments) largest = std::max(largest, c.id);
    for (const Pin& p : annotations.pins) largest = std::max(largest, p.id);
    // Adding one to the largest possible id would wrap round to 0, so this fails instead.
    if (largest == std::numeric_limits<std::uint64_t>::max())
      return std::unexpected(EngineError(command_error("graph annotation", "no available annotation id")));
    candidate = largest + 1;
  }
  if (!std::holds_alternative<GraphCanvas>(canvas)) return candidate;
  const PackageState& p = session.package;
  if (p.active_graph >= p.document.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
  // On the node canvas the id is also kept from falling below the graph's nextId: a largest
  // annotation id of 4 with nextId 12 gives 12, and a largest id of 20 gives 21.
  return std::max(candidate, std::as_const(p.document).graphs[p.active_graph].nextId);
}

namespace {

// One undo step `label` that gives `item` the next annotation id, appends it
// to the canvas's `list` and selects it alone; replies {"id"}.
template <class Item>
std::expected<Json, EngineError> add_annotation(Session& session, const CanvasTarget& canvas, std::string_view label,
                                                AnnotationKind kind, std::vector<Item> CanvasAnnotations::*list, Item item) {
  return EditTransaction::run(session, label, std::nullopt, [&](PackageState& p) -> EditResult {
    // The annotations are read and the id is chosen inside the edit, from the same state the
    // result is stored into.
    auto annotations = session.canvas_annotations(canvas);
    if (!annotations) return std::unexpected(std::move(annotations.error()));
    auto id = next_annotation_id(session, canvas, *annotations);
    if (!id) return std::unexpected(std::move(id.error()));
    item.id = *id;
    ((*annotations).*list).push_back(std::move(item));
    // Returning before select_new keeps a failed store from leaving a selection that refers to an
    // annotation the canvas lacks.
    if (auto r = store(session, canvas, std::move(*annotations)); !r) return r;
    select_new(p, canvas, kind, *id);
    return annotation_id_reply(*id);
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// Pins

std::expected<Json, EngineError> handle_graph_pin_add(Session& session, const Json& json) {
  const auto args = annotation_args<PinAddArgs>(json);
  auto canvas = annotation_canvas_from_args(session, json);
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  auto annotations = session.canvas_annotations(*canvas);
  if (!annotations) return std::unexpected(std::move(annotations.error()));
  // Canvas, annotations and id are settled before the transaction, so a failure in any of them
  // starts no edit.
  auto id = next_annotation_id(session, *canvas, *annotations);
  if (!id) return std::unexpected(std::move(id.error()));
  // Without `at` the pin goes to the origin; the nodes' selection plays no part in its place.
  Pin pin{*id, {}, args.at.value_or(Float2{0.0f, 0.0f})};
  // `description` wins over `name` when both are given. The default counts the pins and ignores
  // their ids: on a canvas with two pins the new one is called "Pin 3".
  if (args.description) pin.name = *args.description;
  else if (args.name) pin.name = *args.name;
  else pin.name = "Pin " + std::to_string(annotations->pins.size() + 1);
  annotations->pins.push_back(std::move(pin));
  return EditTransaction::run(session, "Add pin", std::nullopt, [&](PackageState& p) -> EditResult {
    // The annotations are moved out here, so the change can be run only once.
    if (auto r = store(session, *canvas, std::move(*annotations)); !r) return r;
    select_new(p, *canvas, AnnotationKind::Pin, *id);
    return annotation_id_reply(*id);
  });
}

std::expected<Json, EngineError> handle_graph_pin_edit(Session& session, const Json& json) {
  constexpr std::string_view kCommand = "graph.pin.edit";
  const auto args = annotation_args<PinEditArgs>(json);
  auto canvas = annotation_canvas_from_args(session, json);
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  auto id = read_annotation_id(json, kCommand);
  if (!id) return std::unexpected(EngineError(std::move(id.error())));
  auto annotations = session.canvas_annotations(*canvas);
  if (!annotations) return std::unexpected(std::move(annotations.error()));
  // The pin is looked up and altered before the transaction, so an unknown id starts no edit.
  Pin* pin = find_id(annotations->pins, *id);
  if (pin == nullptr) return std::unexpected(failure(kCommand, "no pin " + std::to_string(*id)));
  // The same precedence as when adding; with neither given the name stays.
  if (args.description) pin->name = *args.description;
  else if (args.name) pin->name = *args.name;
  if (args.at) pin->pos = *args.at;
  // The merge key is made from the kind, the canvas and the id, giving repeated edits of one pin a
  // common key. Adding and deleting pass no key.
  return EditTransaction::run(session, "Edit pin", annotation_merge_key("pin", *canvas, *id),
                              [&](PackageState&) { return store(session, *canvas, std::move(*annotations)); });
}

std::expected<Json, EngineError> handle_graph_pin_delete(Session& session, const Json& json) {
  constexpr std::string_view kCommand = "graph.pin.delete";
  auto canvas = annotation_canvas_from_args(session, json);
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  auto id = read_annotation_id(json, kCommand);
  if (!id) return std::unexpected(EngineError(std::move(id.error())));
  auto annotations = session.canvas_annotations(*canvas);
  if (!annotations) return std::unexpected(std::move(annotations.error()));
  // Only the list is changed. If the pin was selected, dispatch_command finds it gone after the
  // handler and clears the reference.
  if (erase_id(annotations->pins, *id) == 0)
    return std::unexpected(failure(kCommand, "no pin " + std::to_string(*id)));
  return EditTransaction::run(session, "Delete pin", std::nullopt,
                              [&](PackageState&) { return store(session, *canvas, std::move(*annotations)); });
}

// ---------------------------------------------------------------------------
// Frames

namespace {

// Frame fields the arguments give usably; others stay as they are.
void apply_frame_args(Frame& frame, const FrameAddArgs& args) {
  if (args.title) frame.title = *args.title;
  if (args.titleVisible) frame.title_visible = *args.titleVisible;
  if (args.description) frame.description = *args.description;
  if (args.rect) frame.rect = *args.rect;
  if (args.color) frame.color = *args.color;
}

// The rectangle around the selected nodes of the active graph, with room for
// the nodes' boxes and the frame's title; the default without any.
Float4 frame_rect_around_selection(const Session& session) {
  const std::vector<Float2> points = selected_node_positions(session);
  const auto left = extreme(points, 0, 0.0f, false);
  const auto top = extreme(points, 1, 0.0f, false);
  // Positions are taken as the nodes' top left corners, so a node's width and height are added for
  // the right and bottom edges only.
  const auto right = extreme(points, 0, kAnnotatedNodeWidth, true);
  const auto bottom = extreme(points, 1, kNodeHeight, true);
  if (points.empty()) return kDefaultFrameRect;
  // An axis on which every coordinate is NaN spans nothing.
  const float l = left.value_or(0.0f), t = top.value_or(0.0f);
  // Falling back to the left or top edge gives an extent of zero on that axis, which leaves just
  // the margins.
  const float r = right.value_or(l), b = bottom.value_or(t);
  // Nodes at (0, 0) and (200, 100) span 0 to 296 across and 0 to 210 down, so the frame is at
  // (-24, -44) and measures 344 by 278.
  return {l - kFrameMargin, t - kFrameTitleMargin, r - l + 2.0f * kFrameMargin,
          b - t + kFrameMargin + kFrameTitleMargin};
}

}  // namespace

std::expected<Json, EngineError> handle_graph_frame_add(Session& session, const Json& json) {
  const auto args = annotation_args<FrameAddArgs>(json);
  auto canvas = annotation_canvas_from_args(session, json);
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  // The id 0 is filled in by add_annotation once the next free id is known.
  Frame frame{0, "Frame", true, {}, kDefaultFrameRect, kDefaultFrameColor};
  // Must precede apply_frame_args, which overwrites the rectangle only when the arguments hold a
  // usable one. A rectangle that was given but refused therefore ends up around the selection too.
  if (!args.rect) frame.rect = frame_rect_around_selection(session);
  apply_frame_args(frame, args);
  return add_annotation(session, *canvas, "Add frame", AnnotationKind::Frame, &CanvasAnnotations::frames, std::move(frame));
}

std::expected<Json, EngineError> handle_graph_frame_edit(Session& session, const Json& json) {
  constexpr std::string_view kCommand = "graph.frame.edit";
  const auto args = annotation_args<FrameEditArgs>(json);
  auto canvas = annotation_canvas_from_args(session, json);
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  auto id = read_annotation_id(json, kCommand);
  if (!id) return std::unexpected(EngineError(std::move(id.error())));
  // As with pins, edits of one frame share a merge key. Here the frame is looked up inside the
  // transaction, so an unknown id fails from within the edit.
  return EditTransaction::run(session, "Edit frame", annotation_merge_key("frame", *canvas, *id),
                              [&](PackageState&) -> EditResult {
                                auto annotations = session.canvas_annotations(*canvas);
                                if (!annotations) return std::unexpected(std::move(annotations.error()));
                                Frame* frame = find_id(annotations->frames, *id);
                                if (frame == nullptr)
                                  return std::unexpected(failure(kCommand, "no frame " + std::to_string(*id)));
                                apply_frame_args(*frame, args);
                                return store(session, *canvas, std::move(*annotations));
                              });
}

namespace {

// Moves what `contents` lists on the canvas by `d`, inside an edit of `p`.
EditResult move_frame_contents(PackageState& p, const CanvasTarget& canvas, const FrameContents& contents, Float2 d) {
  auto no_graph = [&] {
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
  };
  if (std::holds_alternative<GraphCanvas>(canvas)) {
    if (p.active_graph >= p.document.graphs.size()) return no_graph();
    move_graph_frame_contents(contents, p.document.graphs[p.active_graph], d[0], d[1]);
    return Json();
  }
  if (const auto* f = std::get_if<FunctionCanvas>(&canvas)) {
    auto graph = function_target_graph(p, f->target);
    if (!graph) return std::unexpected(std::move(graph.error()));
    FunctionGraph copy = **graph;
    // Nodes and annotations are shifted in the same copy by the same offset, so they keep their
    // places relative to each other.
    move_frame_nodes(contents, copy, d[0], d[1]);
    CanvasAnnotations& a = copy.annotations;
    move_frame_annotations(contents, a.frames, a.comments, a.pins, d[0], d[1]);
    // The edited copy reaches the package only through this call, so leaving earlier changes
    // nothing.
    if (auto r = set_function_target_graph(p, f->target, std::move(copy)); !r)
      return std::unexpected(std::move(r.error()));
    return Json();
  }
  // The two other kinds have returned above, so the canvas can only be a pattern here.
  const NodeId owner = std::get<PatternCanvas>(canvas).owner;
  auto pattern = fx_map_pattern(p, owner);
  if (!pattern) return std::unexpected(std::move(pattern.error()));
  PatternGraph copy = **pattern;
  move_frame_nodes(contents, copy, d[0], d[1]);
  CanvasAnnotations& a = copy.annotations;
  move_frame_annotations(contents, a.frames, a.comments, a.pins, d[0], d[1]);
  // Neither the graph index nor the owner node is checked at this point; the line relies on
  // fx_map_pattern having failed above when either is missing.
  p.document.graphs[p.active_graph].find_node(owner)->params.insert_or_assign("pattern",
                                                                              Value::of_pattern_graph(std::move(copy)));
  return Json();
}

}  // namespace

std::expected<Json, EngineError> handle_graph_frame_move(Session& session, const Json& json) {
  constexpr std::string_view kCommand = "graph.frame.move";
  const auto args = annotation_args<FrameMoveArgs>(json);
  auto canvas = annotation_canvas_from_args(session, json);
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  auto id = read_annotation_id(json, kCommand);
  if (!id) return std::unexpected(EngineError(std::move(id.error())));
  // A missing `by` is reported before the frame is looked up, so it is the failure shown when the
  // frame is unknown as well.
  if (!args.by) return std::unexpected(failure(kCommand, "`by` is required"));
  // Clamping and snapping apply to the distance and not to the resulting positions, so all moved
  // items shift by one and the same amount and those off the grid stay off it.
  const Float2 offset = frame_move_offset(*args.by, args.snapToGrid);
  auto annotations = session.canvas_annotations(*canvas);
  if (!annotations) return std::unexpected(std::move(annotations.error()));
  const Frame* frame = find_id(annotations->frames, *id);
  if (frame == nullptr) return std::unexpected(failure(kCommand, "frame does not exist"));
  // What belongs to the frame is settled from its rectangle and canvas as they are before the
  // move; the edit then shifts exactly that set.
  auto contents = session.frame_contents(*canvas, *frame);
  if (!contents) return std::unexpected(std::move(contents.error()));
  // No merge key is passed, unlike when editing a frame.
  return EditTransaction::run(session, "Move frame and contents", std::nullopt, [&](PackageState& p) {
    return move_frame_contents(p, *canvas, *contents, offset);
  });
}

std::expected<Json, EngineError> handle_graph_frame_delete(Session& session, const Json& json) {
  constexpr std::string_view kCommand = "graph.frame.delete";
  auto canvas = annotation_canvas_from_args(session, json);
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  auto id = read_annotation_id(json, kCommand);
  if (!id) return std::unexpected(EngineError(std::move(id.error())));
  return EditTransaction::run(session, "Delete frame", std::nullopt, [&](PackageState&) -> EditResult {
    auto annotations = session.canvas_annotations(*canvas);
    if (!annotations) return std::unexpected(std::move(annotations.error()));
    // Only the frame itself is removed; the nodes, comments and pins lying inside it stay on the
    // canvas.
    if (erase_id(annotations->frames, *id) == 0)
      return std::unexpected(failure(kCommand, "no frame " + std::to_string(*id)));
    return store(session, *canvas, std::move(*annotations));
  });
}

// ---------------------------------------------------------------------------
// Comments

std::expected<Json, EngineError> handle_graph_comment_add(Session& session, const Json& json) {
  const auto args = annotation_args<CommentAddArgs>(json);
  auto canvas = annotation_canvas_from_args(session, json);
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  // The place is chosen in order: the point given, then above the selected nodes, then the
  // default.
  Float2 pos = kDefaultCommentPos;
  if (args.at) {
    pos = *args.at;
  } else if (const std::vector<Float2> points = selected_node_positions(session); !points.empty()) {
    // An axis on which every coordinate is NaN keeps the default.
    pos = {extreme(points, 0, 0.0f, false).value_or(0.0f),
           extreme(points, 1, -kCommentLift, false).value_or(kDefaultCommentPos[1])};
  }
  // The id 0 is a placeholder that add_annotation replaces.
  Comment comment{0, args.text.value_or(std::string("Comment")), pos, kCommentSize};
  return add_annotation(session, *canvas, "Add comment", AnnotationKind::Comment, &CanvasAnnotations::comments,
                        std::move(comment));
}

std::expected<Json, EngineError> handle_graph_comment_edit(Session& session, const Json& json) {
  constexpr std::string_view kCommand = "graph.comment.edit";
  const auto args = annotation_args<CommentEditArgs>(json);
  auto canvas = annotation_canvas_from_args(session, json);
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  auto id = read_annotation_id(json, kCommand);
  if (!id) return std::unexpected(EngineError(std::move(id.error())));
  // Edits of one comment share a merge key, and the comment is sought inside the edit, as for
  // frames.
  return EditTransaction::run(
      session, "Edit comment", annotation_merge_key("comment", *canvas, *id), [&](PackageState&) -> EditResult {
        auto annotations = session.canvas_annotations(*canvas);
        if (!annotations) return std::unexpected(std::move(annotations.error()));
        Comment* comment = find_id(annotations->comments, *id);
        if (comment == nullptr) return std::unexpected(failure(kCommand, "no comment " + std::to_string(*id)));
        if (args.text) comment->text = *args.text;
        if (args.at) comment->pos = *args.at;
        if (const auto& size = args.size)
          comment->size = {std::max((*size)[0], kMinCommentSize[0]), std::max((*size)[1], kMinCommentSize[1])};
        return store(session, *canvas, std::move(*annotations));
      });
}

std::expected<Json, EngineError> handle_graph_comment_delete(Session& session, const Json& json) {
  auto canvas = annotation_canvas_from_args(session, json);
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  auto id = read_annotation_id(json, "graph.comment.delete");
  if (!id) return std::unexpected(EngineError(std::move(id.error())));
  // Of a selected comment only the annotation goes here; the reference to it is cleared by
  // dispatch_command afterwards.
  return EditTransaction::run(session, "Delete comment", std::nullopt, [&](PackageState&) -> EditResult {
    auto annotations = session.canvas_annotations(*canvas);
    if (!annotations) return std::unexpected(std::move(annotations.error()));
    erase_id(annotations->comments, *id);
    return store(session, *canvas, std::move(*annotations));
  });
}

// ---------------------------------------------------------------------------
// Selection

std::expected<Json, EngineError> handle_graph_annotation_select(Session& session, const Json& json) {
  constexpr std::string_view kCommand = "graph.annotation.select";
  const auto args = annotation_args<AnnotationSelectArgs>(json);
  auto canvas = annotation_canvas_from_args(session, json);
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  auto annotations = session.canvas_annotations(*canvas);
  if (!annotations) return std::unexpected(std::move(annotations.error()));
  std::optional<AnnotationRef> selection;
  if (const std::optional<std::string>& kind = args.kind) {
    const std::optional<std::uint64_t> id = read_u64_arg(json, "id");
    if (!id) return std::unexpected(failure(kCommand, "`id` is required"));
    auto has = [&](const auto& items) {
      return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.id == *id; });
    };
    bool found = false;
    if (*kind == "frame") {
      found = has(annotations->frames);
      // Set before it is known whether the id exists, but held in a local until the check of
      // `found` below.
      selection = AnnotationRef{AnnotationKind::Frame, *id};
    } else if (*kind == "comment") {
      found = has(annotations->comments);
      selection = AnnotationRef{AnnotationKind::Comment, *id};
    } else if (*kind == "pin") {
      found = has(annotations->pins);
      selection = AnnotationRef{AnnotationKind::Pin, *id};
    } else {
      return std::unexpected(failure(kCommand, "kind must be frame, comment or pin"));
    }
    if (!found) return std::unexpected(failure(kCommand, "annotation does not exist"));
  }
  // Written straight to the package, without an edit transaction: selecting is no edit of the
  // document.
  PackageState& p = session.package;
  p.annotation_canvas = *canvas;
  p.selected_annotation = selection;
  // Selecting an annotation deselects the nodes, while clearing the annotation selection leaves
  // selected nodes alone.
  if (selection) p.selection.clear();
  JsonObject reply;
  // The reply always has the key "selection", with null standing for nothing selected.
  reply.insert_or_assign("selection", selection ? to_json(*selection) : Json());
  return Json(std::move(reply));
}

}  // namespace olv
