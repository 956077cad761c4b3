/*
 * Lays out and paints one frame of the function graph while collecting what later input handling
 * needs to hit-test. Node rectangles are computed first, in graph units, into scratch storage that
 * persists between frames; wires, nodes and view fitting all read from it. Stale selections are
 * pruned next, then the camera is settled, and from there everything is drawn through a single
 * transform, so no step may move the camera afterwards. The graph itself stays read-only:
 * selection, camera and the start of a node move go into the editor state, while changed values
 * leave through the frame's lists.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/session.hpp"
#include "gui/canvas/canvas_drawing.hpp"
#include "gui/function/function_canvas.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "gui/graph/node_title.hpp"
#include "gui/graph/view_framing.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/property/value_editors.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/selection.hpp"
#include "gui/widgets/widgets.hpp"
#include "nodes/function/operations.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;
using tk::Color32;
using tk::Rect;
using tk::Vec2;

namespace function_drawing_detail {

constexpr Color32 kCanvasFill = Color32::rgb(38, 40, 44);
constexpr Color32 kWireColor = Color32::rgb(180, 180, 180);
constexpr Color32 kDotFill = Color32::rgb(80, 80, 80);
constexpr Color32 kDotStroke = Color32::rgb(180, 180, 180);
constexpr Color32 kNodeOutline = Color32::rgb(16, 16, 16);
constexpr Color32 kPortFill = Color32::rgb(139, 198, 116);
constexpr Color32 kPortStroke = Color32::rgb(24, 24, 24);
constexpr Color32 kOutputIcon = Color32::rgb(32, 32, 32);
constexpr Color32 kMissingHeader = Color32::rgb(210, 35, 125);
// Height of a frame's title strip, in graph units; it lies above the frame's stored rectangle, so
// fitting has to add it.
constexpr float kFrameTitleBand = 32.f;
// Snapping step. The position limit is an exact multiple (312,500 × 32), so snapping a clamped
// coordinate cannot push it past the limit.
constexpr float kGridStep = 32.f;

// One node's place this frame, function-graph units, and where its rows go.
struct PlacedNode {
  // Points into the graph's node list, so it is good only for the frame that filled it.
  const FunctionNode* node = nullptr;
  Rect rect;       // displaced
  Rect base_rect;  // undisplaced, for fitting
  // Ports the node shows. This comes from the declared inputs, not from the length of the node's
  // list of connections.
  std::size_t rows = 0;
  bool dot = false;
};

// Per-frame storage kept between frames, so that steady frames allocate
// nothing.
struct DrawScratch {
  std::vector<PlacedNode> placed;
  std::vector<std::pair<std::uint32_t, std::size_t>> by_id;  // sorted by id, last of equals wins
  std::vector<std::uint32_t> selection_sorted;
};

// One instance serves every call, so a second drawing started before the first ends would
// overwrite its layout. Clearing the vectors keeps their capacity, which is what spares the
// allocations.
DrawScratch& draw_scratch() {
  static DrawScratch s;
  return s;
}

// The finite test has to come first: std::clamp would pass NaN through and turn an infinity into
// the limit instead of 0.
float safe_coordinate(float v) noexcept {
  if (!std::isfinite(v)) return 0.f;
  return std::clamp(v, -kFunctionPositionLimit, kFunctionPositionLimit);
}

// std::round sends halves away from zero: 47 gives 32, 48 gives 64 and -48 gives -64.
float snap_coordinate(float v) noexcept { return std::round(v / kGridStep) * kGridStep; }

// upper_bound stops just past the last entry with this id, so one step back lands on the node
// latest in document order when ids repeat. For entries (5,0), (5,3), (8,1), looking up 5 yields
// index 3. Needs by_id sorted; null means no such node. The pointer holds until `placed` is
// refilled.
const PlacedNode* placed_by_id(const DrawScratch& s, std::uint32_t id) {
  auto it = std::upper_bound(s.by_id.begin(), s.by_id.end(), id,
                             [](std::uint32_t v, const std::pair<std::uint32_t, std::size_t>& e) { return v < e.first; });
  if (it == s.by_id.begin()) return nullptr;
  --it;
  return it->first == id ? &s.placed[it->second] : nullptr;
}

// The vector must be in ascending order, so selection_sorted has to be rebuilt whenever the
// selection changes.
bool sorted_holds(const std::vector<std::uint32_t>& v, std::uint32_t id) {
  return std::binary_search(v.begin(), v.end(), id);
}

// The decimal input index of a wire selection entry: digits with an
// optional leading "+".
std::optional<std::size_t> slot_index(std::string_view text) {
  // from_chars accepts no plus sign, so one is stripped by hand. "+3" gives 3, while "++3", "-1"
  // and "" give nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::size_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Requiring the parse to reach the end rejects text such as "3a"; an index too large for size_t
  // fails through ec.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Gathers the bounds from undisplaced rectangles, so a node move in progress does not affect the
// fit. Annotation frames count only when the whole graph is fitted. With nothing to enclose,
// bounds stay empty and fit_function_camera falls back to its default view. Needs `placed` filled
// and, for a selection, selection_sorted up to date.
void fit_view(FunctionEditorState& st, const FunctionGraph& g, const DrawScratch& s, bool selected_only, Vec2 size) {
  std::optional<Rect> bounds;
  const auto grow = [&](const Rect& r) { bounds = bounds ? bounds->union_with(r) : r; };
  for (const PlacedNode& p : s.placed) {
    if (selected_only && !sorted_holds(s.selection_sorted, p.node->id)) continue;
    grow(p.base_rect);
  }
  if (!selected_only)
    for (const Frame& f : g.annotations.frames)
      grow(Rect{{f.rect[0], f.rect[1] - kFrameTitleBand}, {f.rect[0] + f.rect[2], f.rect[1] + f.rect[3]}});
  st.camera = fit_function_camera(bounds, size);
  st.view_fitted = true;
}

// The names must match the operations' category text exactly. An empty or unlisted category takes
// the last colour, which is also how a node with an unknown operation gets its header.
Color32 category_color(std::string_view c) {
  if (c == "Cast" || c == "Vector") return Color32::rgb(58, 102, 176);
  if (c == "Logical" || c == "Control" || c == "Comparison") return Color32::rgb(179, 90, 44);
  if (c == "Constant") return Color32::rgb(92, 98, 110);
  if (c == "Samplers") return Color32::rgb(168, 60, 52);
  if (c == "Operator") return Color32::rgb(59, 127, 76);
  if (c == "Variables") return Color32::rgb(109, 82, 181);
  return Color32::rgb(30, 138, 160);
}

}  // namespace function_drawing_detail

using namespace function_drawing_detail;

// Empties the lists and the click flag but leaves response, transform and rect alone. When the
// drawing stops early because no graph resolves, transform therefore still holds its earlier
// value.
void FunctionCanvasFrame::clear() {
  frames.clear();
  comments.clear();
  pins.clear();
  node_rects.clear();
  node_responses.clear();
  wires.clear();
  ports.clear();
  port_targets.clear();
  value_edits.clear();
  annotation_click = false;
}

std::string_view function_port_label(std::string_view id) noexcept {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"a", "A"},
      {"b", "B"},
      {"x", "Factor"},
      {"rho", "Radius"},
      {"pos", "Position"},
      {"init", "Initial Value"},
      {"cond", "Exit Condition"},
      {"loop", "Loop"},
      {"seqlast", "Last"},
      {"condition", "Condition"},
      {"componentslast", "Last Component"},
      {"theta", "Angle"},
      {"value", "Value"},
      {"seqin", "First"},
      {"input", "Input"},
      {"scalar", "Scalar"},
      {"vector", "Vector"},
      {"ifpath", "If"},
      {"output", "Output"},
      {"elsepath", "Else"},
      {"componentsin", "Components"},
  };
  // A linear search over a short fixed table. An unmatched identifier is returned as the caller's
  // own view, so the result lives no longer than the argument's text.
  for (const auto& [k, v] : kLabels)
    if (k == id) return v;
  return id;
}

// The order of the tests matters: missing names win over the instance, and the instance over the
// operation. function_input_row must follow the same order, or labels would not belong to the
// ports counted here.
std::size_t function_input_row_count(const FunctionNode& node) noexcept {
  if (node.missing) return node.missing->size();
  if (node.instance) return node.instance->inputs.size();
  const FunctionOperation* op = find_function_operation(node.op);
  return op != nullptr ? op->inputs.size() : 0;
}

// The view may point into the node's own strings, so it must not outlive a change to the node.
std::string_view function_input_row(const FunctionNode& node, std::size_t i) noexcept {
  if (node.missing) return i < node.missing->size() ? std::string_view((*node.missing)[i]) : std::string_view();
  if (node.instance)
    return i < node.instance->inputs.size() ? std::string_view(node.instance->inputs[i].identifier)
                                            : std::string_view();
  const FunctionOperation* op = find_function_operation(node.op);
  return op != nullptr && i < op->inputs.size() ? op->inputs[i] : std::string_view();
}

Rect function_node_rect(const FunctionNode& node, Float2 pos, bool thumbnails, std::size_t rows) {
  // A Dot is centred on its position, whereas other nodes hang down and right from it; the
  // thumbnail setting and the row count do not affect it.
  if (node.op == "passthrough") {
    const float h = kFunctionDotSize / 2.f;
    return {{pos[0] - h, pos[1] - h}, {pos[0] + h, pos[1] + h}};
  }
  // A node without inputs still gets the height of one row. Without thumbnails, 0 or 1 rows give a
  // body of 26 and a height of 58; 3 rows give 62 and 94.
  const float r = static_cast<float>(std::max<std::size_t>(rows, 1));
  const float body = std::max(kFunctionRow * r + 8.f, thumbnails ? 100.f : 26.f);
  return {{pos[0], pos[1]}, {pos[0] + kFunctionNodeWidth, pos[1] + kFunctionHeader + body + kFunctionFooter}};
}

// Centres the block of rows in the body, then takes the middle of row i. With height 76 and 2
// rows, b is 44 and the slack above the rows is 4, so the ports sit at 31 and 49.
float function_input_port_y(float height, std::size_t rows, std::size_t i) noexcept {
  const float b = height - (kFunctionHeader + kFunctionFooter);
  return kFunctionHeader + (b - kFunctionRow * static_cast<float>(rows)) / 2.f + kFunctionRow / 2.f +
         kFunctionRow * static_cast<float>(i);
}

// Treats the output as a single centred row, which comes to the middle of the body: 40 for a
// height of 76.
float function_output_port_y(float height) noexcept {
  const float b = height - (kFunctionHeader + kFunctionFooter);
  return kFunctionHeader + (b - kFunctionRow) / 2.f + kFunctionRow / 2.f;
}

Float2 function_moved_position(Float2 pos, std::array<float, 2> offset, bool snap) noexcept {
  // The clamp is applied to the sum, so an offset that overflows it to infinity yields 0 rather
  // than the limit.
  Float2 p{safe_coordinate(pos[0] + offset[0]), safe_coordinate(pos[1] + offset[1])};
  if (snap) p = Float2{snap_coordinate(p[0]), snap_coordinate(p[1])};
  return p;
}

// A cached label wins over the graph path; without one, "a/b/blend" shows "blend" and a path with
// no slash is shown whole. The result can view the node's own strings and lasts no longer than
// they do.
std::string_view function_node_title(const FunctionNode& node) noexcept {
  if (node.instance) {
    if (!node.instance->cached_label.empty()) return node.instance->cached_label;
    const std::string_view g = node.instance->graph;
    const std::size_t slash = g.rfind('/');
    return slash == std::string_view::npos ? g : g.substr(slash + 1);
  }
  if (const FunctionOperation* op = find_function_operation(node.op)) return op->label;
  return node.op;
}

// An engaged but empty `missing` list counts as well. An operation name that is not found does not
// make a node missing by this test.
bool function_node_missing(const FunctionNode& node) {
  return node.missing.has_value() || (node.instance && node.resolved_source.failure() != nullptr);
}

Color32 function_header_color(const FunctionNode& node) {
  // Tested before the instance case, so an instance that failed to resolve shows the missing
  // colour rather than the instance one.
  if (function_node_missing(node)) return kMissingHeader;
  if (node.instance) return node_color("graph_instance");
  const FunctionOperation* op = find_function_operation(node.op);
  return category_color(op != nullptr ? op->category : std::string_view());
}

GraphCamera fit_function_camera(std::optional<Rect> b, Vec2 size) noexcept {
  if (!b || !std::isfinite(b->min.x) || !std::isfinite(b->min.y) || !std::isfinite(b->max.x) ||
      !std::isfinite(b->max.y) || b->max.x < b->min.x || b->max.y < b->min.y)
    return GraphCamera{{-60.f, -60.f}, 0.8f};
  // The margin also keeps the divisions below valid: even bounds of zero size become 80 × 80.
  const Rect g = b->expand(40.f);
  // For bounds (0, 0) to (100, 58) in an 800 × 600 canvas, the grown size is 180 × 138 and the
  // ratios are about 4.4 and 4.3, so zoom is capped at 1.5.
  const float zoom = std::clamp(std::min(size.x / g.width(), size.y / g.height()), 0.1f, 1.5f);
  const Vec2 c = g.center();
  // Pan is the graph point at the canvas's top-left corner, so half the canvas, converted to graph
  // units, is taken off the centre. The same example gives 50 - 400 / 1.5 ≈ -216.7 and 29 - 300 /
  // 1.5 = -171.
  return GraphCamera{{c.x - size.x / 2.f / zoom, c.y - size.y / 2.f / zoom}, zoom};
}

bool draw_function_graph(OlvenicApp& app, FunctionEditorState& st, tk::Ui& ui, FunctionCanvasFrame& out) {
  tk::Context& ctx = ui.ctx();
  AppShell& shell = app.shell;
  DrawScratch& s = draw_scratch();
  out.clear();

  // 1. The canvas.
  const Rect avail = ui.available_rect();
  // The minimum can make the canvas larger than the space left; painting is clipped to the visible
  // part further down.
  const Rect rect = Rect::from_min_size(avail.min, {std::max(avail.width(), 200.f), std::max(avail.height(), 200.f)});
  out.response = ui.interact(rect, ui.make_id("function-canvas"), tk::Sense::click_and_drag());
  ui.advance_past(rect);
  out.rect = rect;
  app.graph_canvas.canvas_rect = rect;

  // 2. The graph.
  const FunctionGraph* fg = resolve_function_target(st, shell);
  // The area is already allocated and the canvas rectangle published, so the panel keeps its
  // layout even with no graph to show.
  if (fg == nullptr) return false;
  const FunctionGraph& g = *fg;
  const PackageState& pkg = app.session.package;
  const bool thumbnails = app.ui_state.prefs.thumbnails;
  const bool snap = app.ui_state.prefs.snap_to_grid;

  // 3. Node rectangles, displaced by a node move.
  s.selection_sorted.assign(st.selection.begin(), st.selection.end());
  std::sort(s.selection_sorted.begin(), s.selection_sorted.end());
  const auto* move = std::get_if<function_interaction::MoveNodes>(&st.interaction);
  s.placed.clear();
  s.by_id.clear();
  for (std::size_t k = 0; k < g.nodes.size(); ++k) {
    const FunctionNode& n = g.nodes[k];
    PlacedNode p;
    p.node = &n;
    p.rows = function_input_row_count(n);
    p.dot = n.op == "passthrough";
    p.base_rect = function_node_rect(n, n.pos, thumbnails, p.rows);
    p.rect = p.base_rect;
    // The anchor moves even if it is not in the selection. Size stays the same, as only the
    // position passed in differs from the base rectangle.
    if (move != nullptr && (n.id == move->anchor || sorted_holds(s.selection_sorted, n.id)))
      p.rect = function_node_rect(n, function_moved_position(n.pos, move->offset, snap), thumbnails, p.rows);
    s.placed.push_back(p);
    // k is also the node's index in `placed`, because each node adds exactly one entry there.
    // Skipping a node in this loop would break lookups by id.
    s.by_id.emplace_back(n.id, k);
  }
  // By id, then document order (a plain sort of the pairs: no buffer).
  std::sort(s.by_id.begin(), s.by_id.end());

  // 4. Selections that name what is gone.
  std::erase_if(st.selection, [&](std::uint32_t id) { return placed_by_id(s, id) == nullptr; });
  std::erase_if(st.selected_links, [&](const WireRef& w) {
    // The wider wire id is range-checked before the cast, which would otherwise truncate it and
    // could match an unrelated node.
    const PlacedNode* p = w.node <= 0xFFFFFFFFull ? placed_by_id(s, static_cast<std::uint32_t>(w.node)) : nullptr;
    if (p == nullptr) return true;
    const std::optional<std::size_t> i = slot_index(w.port);
    // A selected wire survives only while its input exists and is still connected, so
    // disconnecting an input also drops its wire from the selection.
    return !i || *i >= p->node->inputs.size() || !p->node->inputs[*i].has_value();
  });
  // The most recently added id becomes the current node. An empty selection leaves the previous
  // current node in place.
  if (!st.selection.empty()) st.current_node = st.selection.back();
  s.selection_sorted.assign(st.selection.begin(), st.selection.end());
  std::sort(s.selection_sorted.begin(), s.selection_sorted.end());

  // 5. Background.
  const ThemeColors theme = theme_colors(ctx);
  const Color32 accent = theme.colors[slot::accent];
  set_accessible_label(ctx, out.response, AccessRole::Canvas, "Function Graph");
  const tk::Painter painter = ui.painter().with_clip_rect(rect.intersect(ui.clip_rect()));
  painter.rect_filled(rect, tk::CornerRadius::same(4.f), kCanvasFill);

  // 6-7. Fitting.
  const bool fit_request = app.ui_state.transient.frame_whole_graph;
  // The framing key frames the selection when actions are open and something is selected,
  // otherwise the whole graph. With actions closed it does nothing, unless the view was never
  // fitted or a whole-graph request is pending. Without the key, those same two conditions trigger
  // a full fit.
  if (canvas_frame_key_pressed(ui, rect)) {
    const bool open = action_gate(shell, ctx) == 255;
    if (!(st.view_fitted && !open && !fit_request)) fit_view(st, g, s, open && !st.selection.empty(), rect.size());
  } else if (!st.view_fitted || fit_request) {
    fit_view(st, g, s, false, rect.size());
  }

  // 8. The camera of this frame.
  CanvasTransform t{rect.min, st.camera.pan, st.camera.zoom};
  canvas_zoom_at_pointer(t, ui, rect);
  st.camera.pan = t.pan;
  st.camera.zoom = t.zoom;
  out.transform = t;
  const float zoom = t.zoom;

  // 9. Frames, then the grid.
  AnnotationDrawState annotations{rect, std::nullopt, &app.graph_canvas.drag, snap, theme.colors[slot::text],
                                  theme.colors[slot::text_muted], theme.colors[slot::text_strong], accent};
  const std::optional<FunctionGraphTarget> target = function_editor_target(st);
  // The selected annotation is highlighted only if it belongs to the function being edited; the
  // package's selection may refer to another canvas.
  if (const auto* c = std::get_if<FunctionCanvas>(&pkg.annotation_canvas); c != nullptr && target && c->target == *target)
    annotations.selected = pkg.selected_annotation;
  const bool has_annotations =
      !g.annotations.frames.empty() || !g.annotations.comments.empty() || !g.annotations.pins.empty();
  // Painting order sets the stacking: frames lie beneath the grid, then come wires, nodes,
  // comments and pins.
  if (has_annotations) draw_canvas_frames(annotations, ui, g.annotations.frames, t, out.frames);
  draw_canvas_grid(painter, t, rect);

  // Ports in screen points.
  const auto input_pos = [&](const PlacedNode& p, const Rect& sr, std::size_t i) -> Vec2 {
    if (p.dot) return {sr.min.x, sr.center().y};
    return {sr.min.x, sr.min.y + function_input_port_y(p.rect.height(), p.rows, i) * zoom};
  };
  const auto output_pos = [&](const PlacedNode& p, const Rect& sr) -> Vec2 {
    if (p.dot) return {sr.max.x, sr.center().y};
    return {sr.max.x, sr.min.y + function_output_port_y(p.rect.height()) * zoom};
  };

  // 10. Wires.
  for (const PlacedNode& p : s.placed) {
    const FunctionNode& n = *p.node;
    const Rect sr = t.to_screen(p.rect);
    for (std::size_t i = 0; i < n.inputs.size(); ++i) {
      if (!n.inputs[i]) continue;
      const PlacedNode* src = placed_by_id(s, *n.inputs[i]);
      // An input naming a node that is not in the graph draws nothing and leaves no hit entry.
      if (src == nullptr) continue;
      const Vec2 p0 = output_pos(*src, t.to_screen(src->rect));
      const Vec2 p3 = input_pos(p, sr, i);
      // Horizontal reach of the control points: 100 for ends 200 points apart, but never below 30,
      // so close or vertically stacked ends still leave their ports sideways.
      const float d = std::max(std::fabs(p3.x - p0.x) / 2.f, 30.f);
      const std::array<Vec2, 4> curve{p0, Vec2{p0.x + d, p0.y}, Vec2{p3.x - d, p3.y}, p3};
      char digits[24];
      const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, i);
      // to_chars writes no terminator, so the length comes from `end`. The decimal text is
      // compared directly with the port text of the selected wires.
      const std::string_view slot(digits, static_cast<std::size_t>(end - digits));
      const bool selected = std::any_of(st.selected_links.begin(), st.selected_links.end(),
                                        [&](const WireRef& w) { return w.node == n.id && w.port == slot; });
      painter.cubic_bezier(curve, selected ? tk::Stroke{3.f, accent} : tk::Stroke{2.f, kWireColor});
      FunctionWireHit& hit = out.wires.emplace_back();
      hit.node = n.id;
      hit.input.assign(slot);
      hit.points = curve;
    }
  }

  // 11. Nodes.
  const Color32 strong = theme.colors[slot::text_strong];
  const Color32 weak = theme.colors[slot::text_muted];
  const tk::Modifiers mods = ctx.input().modifiers();
  const auto& ptr = ctx.input().pointer();
  // Any of these modifiers makes a press edit the selection using the modifiers instead of
  // selecting with none.
  const bool ctrl_like = mods.ctrl || mods.shift || mods.command;
  const tk::Id node_space = ui.id().with("fn-node");
  // The drawn size is bounded at both ends: 4.5 points at zoom 1, 2.5 at zoom 0.1 and 6.75 at zoom
  // 1.5. The hit radius is set separately below.
  const float port_radius = std::clamp(4.5f * zoom, 2.5f, 7.f);
  for (const PlacedNode& p : s.placed) {
    const FunctionNode& n = *p.node;
    const Rect sr = t.to_screen(p.rect);
    out.node_rects.push_back({n.id, sr});
    const std::string_view title = function_node_title(n);
    const bool hovered = pointer_near_rect(ui, sr);
    const bool selected = sorted_holds(s.selection_sorted, n.id);
    const bool is_output = g.output && *g.output == n.id;
    const bool missing = function_node_missing(n);
    // The body in screen points, between header and footer; it holds the output fill, the icon or
    // text, and the value editor.
    const Rect band{{sr.min.x, sr.min.y + kFunctionHeader * zoom}, {sr.max.x, sr.max.y - kFunctionFooter * zoom}};

    if (p.dot) {
      painter.circle(sr.center(), sr.width() / 2.f, kDotFill, tk::Stroke{1.5f, selected ? accent : kDotStroke});
    } else {
      draw_node_box(painter, sr, title, function_header_color(n), zoom);
      if (is_output) painter.rect_filled(band, tk::CornerRadius{}, kFunctionOutputBand);
      painter.rect_stroke(sr, tk::CornerRadius::same(node_corner_radius(zoom)),
                          selected ? tk::Stroke{2.f, accent} : tk::Stroke{1.f, kNodeOutline});
      // The body shows one thing: the missing text, else the icon, else the value editor added
      // further down. A missing node gets no editor even if it has a value.
      if (missing)
        painter.text(band.center(), tk::Align2::center_center(), tr("MISSING"),
                     tk::FontId{15.f * zoom, tk::FontFamily::Proportional}, Color32::white());
      else if (!n.value)
        painter.text(band.center(), tk::Align2::center_center(), "\uE1BC",
                     tk::FontId{30.f * zoom, tk::FontFamily::Proportional}, is_output ? kOutputIcon : weak);
    }

    // Ports.
    for (std::size_t i = 0; i < p.rows; ++i) {
      const Vec2 pos = input_pos(p, sr, i);
      const std::string_view label = function_port_label(function_input_row(n, i));
      painter.circle(pos, port_radius, kPortFill, tk::Stroke{1.f, kPortStroke});
      if (hovered) draw_canvas_label(painter, tk::Align2::right_center(), label, strong, pos.x - 10.f, pos.y, zoom);
      char digits[24];
      const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, i);
      FunctionPortHit& hit = out.ports.emplace_back();
      hit.port.assign(digits, end);
      hit.label.assign(label);
      hit.node = n.id;
      hit.pos = pos;
      hit.output = false;
      FunctionPortTarget& pt = out.port_targets.emplace_back();
      pt.output = false;
      pt.input = i;
      pt.label.assign(label);
      pt.pos = pos;
      pt.node = n.id;
      // At zoom 1 a Dot's two sides are 14 points apart, so radii of 9 would overlap; 3.5 leaves
      // the middle half free for grabbing the Dot itself.
      pt.radius = p.dot ? std::max(3.5f * zoom, 2.f) : 9.f;
    }
    {
      const Vec2 pos = output_pos(p, sr);
      painter.circle(pos, port_radius, kPortFill, tk::Stroke{1.f, kPortStroke});
      if (hovered) draw_canvas_label(painter, tk::Align2::left_center(), "Output", strong, pos.x + 10.f, pos.y, zoom);
      FunctionPortHit& hit = out.ports.emplace_back();
      hit.port.assign("output");
      hit.label.assign("output");
      hit.node = n.id;
      hit.pos = pos;
      hit.output = true;
      FunctionPortTarget& pt = out.port_targets.emplace_back();
      pt.output = true;
      pt.input = 0;
      pt.label.assign("Output");
      pt.pos = pos;
      pt.node = n.id;
      pt.radius = p.dot ? std::max(3.5f * zoom, 2.f) : 9.f;
    }

    // Interaction.
    const tk::Response r = ui.interact(sr, node_space.with(static_cast<std::uint64_t>(n.id)), tk::Sense::click_and_drag());
    set_accessible_label(ctx, r, AccessRole::Button, title);

    // Inline value editor.
    if (!p.dot && !missing && n.value) {
      const Rect area = band.shrink(6.f * zoom).intersect(rect);
      // Scrolling the node out of view or zooming far out can leave no room; the editor is then
      // skipped for this frame.
      if (area.is_positive()) {
        tk::Ui child = ui.child_in(area, tk::Layout::top_down());
        child.set_clip_rect(area.intersect(ui.clip_rect()));
        child.push_id(static_cast<std::uint64_t>(n.id));
        // The editor works on a copy because the graph is read-only here. A change is reported
        // through value_edits, and the node keeps its old value for this frame.
        Value edited = *n.value;
        if (vector_value_editor(child, edited)) out.value_edits.push_back({n.id, std::move(edited)});
      }
    }

    // Presses and clicks; Space or Enter on the node with the keyboard
    // selects it as a secondary click does.
    const bool press = ptr.button_pressed(tk::PointerButton::Primary) && r.hovered && !mods.alt;
    const bool secondary = r.secondary_clicked();
    const bool by_key = r.fake_primary_click;
    if (press || secondary || by_key) {
      const bool was_selected = sorted_holds(s.selection_sorted, n.id);
      if (press && ctrl_like) {
        update_id_selection<std::uint32_t>(st.selection, n.id, mods);
      } else {
        update_id_selection<std::uint32_t>(st.selection, n.id, tk::Modifiers{});
        // A plain press drops the wire selection, but a secondary click or key on an already
        // selected node keeps it. A press with a modifier leaves the wires alone.
        if (press || !was_selected) st.selected_links.clear();
      }
      // The drag test just below and the nodes still to be drawn read the sorted copy. This node's
      // outline was painted before the change, so it follows in the next frame.
      s.selection_sorted.assign(st.selection.begin(), st.selection.end());
      std::sort(s.selection_sorted.begin(), s.selection_sorted.end());
      if (pkg.selected_annotation) out.annotation_click = true;
    }
    // A move starts only when neither the editor nor the annotations have another drag under way.
    // It begins with a zero offset and displaces nodes from the next frame's layout on.
    if (r.drag_started && ptr.button_down(tk::PointerButton::Primary) && !mods.alt &&
        sorted_holds(s.selection_sorted, n.id) && std::holds_alternative<function_interaction::Idle>(st.interaction) &&
        std::holds_alternative<drag::None>(app.graph_canvas.drag))
      st.interaction = function_interaction::MoveNodes{n.id, {0.f, 0.f}};
    tk::paint_focus_ring(painter, r, tk::CornerRadius::same(node_corner_radius(zoom)), strong);
    out.node_responses.push_back({n.id, r});
  }
  // Repeated because clicks in the loop above may have changed the selection since the pruning
  // step.
  if (!st.selection.empty()) st.current_node = st.selection.back();

  // 12. Comments and pins.
  if (has_annotations) {
    draw_canvas_comments(annotations, ui, g.annotations.comments, t, out.comments);
    draw_canvas_pins(annotations, ui, g.annotations.pins, t, out.pins);
  }
  // The keyboard on the canvas itself (Tab comes to it before its nodes).
  tk::paint_focus_ring(painter, out.response, tk::CornerRadius{}, strong);
  return true;
}

}  // namespace olv::gui
