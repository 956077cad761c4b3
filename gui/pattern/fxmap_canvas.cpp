/*
 * Draws the FX-map pattern editor and handles its input, once per frame. `fxmap_canvas` moves the
 * editor state out of the application, paints the pattern while recording the screen shapes of
 * nodes, ports, links and annotations, tests the pointer against those records, and puts the state
 * back if the editor is still open. The pattern is only read here: changes go out as pattern edits
 * or document commands. The helpers before it fix the geometry and slot names that drawing and hit
 * tests share, and `install_fxmap_editor` lets the shell's actions work on the same state between
 * frames.
 */
#include "gui/pattern/fxmap_canvas.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/session.hpp"
#include "gui/canvas/canvas_drawing.hpp"
#include "gui/canvas/subgraph_annotation_input.hpp"
#include "gui/canvas/wire_selection.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "gui/graph/wires.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/library/library_entry_widget.hpp"
#include "gui/pattern/fxmap_actions.hpp"
#include "gui/pattern/fxmap_menu.hpp"
#include "gui/property/edit_target.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/selection.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/drag_drop.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;
using tk::Color32;
using tk::Rect;
using tk::Vec2;

namespace fxmap_canvas_detail {

constexpr Color32 kBackground = Color32::rgb(38, 40, 44);
constexpr Color32 kDotColor = Color32::rgb(180, 180, 180);
constexpr Color32 kOutline = Color32::rgb(30, 30, 30);
constexpr Color32 kPortColor = Color32::rgb(165, 157, 215);
constexpr Color32 kIconColor = Color32::rgb(35, 35, 35);
constexpr Color32 kRootColor = Color32::rgb(255, 215, 0);
// Height above a frame's rectangle, in pattern units, that `fit_camera` counts in so that the
// title comes into view with the frame.
constexpr float kFrameTitleBand = 32.f;
constexpr float kGrid = 32.f;
// A node's header height in pattern units (a Dot has none).
constexpr float kHeaderUnits = 18.f;

// There is no default case, so a compiler can warn when a kind is added without a colour. The
// canvas paints a Passthrough as a circle and does not ask here for it.
Color32 body_color(PatternNodeKind kind) {
  switch (kind) {
    case PatternNodeKind::Paramset: return Color32::rgb(230, 157, 31);
    case PatternNodeKind::Markov2: return Color32::rgb(75, 153, 109);
    case PatternNodeKind::Addnode: return Color32::rgb(79, 131, 185);
    case PatternNodeKind::Passthrough: return kDotColor;
  }
  return kDotColor;
}

// The icons are private-use code points, so they show only with a font that carries them. A
// Passthrough has none.
std::string_view kind_icon(PatternNodeKind kind) {
  switch (kind) {
    case PatternNodeKind::Paramset: return "\uE296";
    case PatternNodeKind::Markov2: return "\uE278";
    case PatternNodeKind::Addnode: return "\uE094";
    case PatternNodeKind::Passthrough: return "";
  }
  return "";
}

// Rounds to the nearest multiple of 32, halves away from zero: 47 gives 32, 48 gives 64 and -48
// gives -64.
float snap_to_grid(float v) { return std::round(v / kGrid) * kGrid; }

// A drawn node's widget, with its header's height in points.
struct PatternNodeWidget {
  std::uint32_t id = 0;
  // Zero for a Passthrough. A menu opened from the keyboard is placed below this height.
  float header = 0.f;
  tk::Response response;
};

// Per-frame scratch, kept for its storage: node rectangles by id (pattern
// ids lie in 1..4096), the sorted selection and the node widgets.
struct Scratch {
  // Indexed by the node id itself. An entry counts only where `has_rect` is true; otherwise it
  // still holds the rectangle of some earlier frame.
  std::vector<Rect> rect_by_id;
  std::vector<bool> has_rect;
  // A sorted copy, because the selection itself keeps the order in which nodes were selected and
  // its last entry becomes the focus.
  std::vector<std::uint32_t> selection_sorted;
  std::vector<FrameHitArea> frames;
  std::vector<AnnotationHitTarget> comments;
  std::vector<AnnotationHitTarget> pins;
  std::vector<PatternNodeWidget> node_widgets;
};

// One set of buffers serves every call, so the canvas must be drawn on one thread and not from
// within itself.
Scratch& scratch() {
  static Scratch s;
  return s;
}

// A binary search: `selection_sorted` must have been refilled and sorted this frame before the
// first call.
bool is_selected(const Scratch& s, std::uint32_t id) {
  return std::binary_search(s.selection_sorted.begin(), s.selection_sorted.end(), id);
}

// The node's position on screen this frame, pattern units: safe, then
// moved by the gesture (snapped position) or by a frame move (snapped
// offset).
std::array<float, 2> displayed_position(const PatternNode& n, const PatternDrag& gesture, const CanvasDrag& canvas,
                                        bool selected, bool snap) {
  std::array<float, 2> p{safe_pattern_coordinate(n.position[0]), safe_pattern_coordinate(n.position[1])};
  // The snap applies to the resulting position: a node at 10 moved by 30 comes to 40 and shows at
  // 32. Each node therefore lands on the grid by itself.
  if (const auto* m = std::get_if<pattern_drag::MoveNodes>(&gesture); m != nullptr && selected) {
    for (int k = 0; k < 2; ++k) {
      p[k] = safe_pattern_coordinate(p[k] + m->offset[k]);
      if (snap) p[k] = snap_to_grid(p[k]);
    }
  }
  // Here the offset is snapped, not the position: a node at 10 with an offset of 30 moves by 32 to
  // 42, so the frame's contents keep their distances. Resizing a frame leaves its nodes where they
  // are.
  if (const auto* f = std::get_if<drag::FrameDrag>(&canvas); f != nullptr && !f->resize) {
    const auto& ids = f->contents.node_ids;
    if (std::find(ids.begin(), ids.end(), NodeId{n.id}) != ids.end()) {
      for (int k = 0; k < 2; ++k) {
        float d = safe_pattern_coordinate(f->offset[k]);
        if (snap) d = snap_to_grid(d);
        p[k] += d;
      }
    }
  }
  return p;
}

Rect screen_rect_of(const CanvasTransform& t, const Rect& g) { return t.to_screen(g); }

// The middle of the top edge, where links from a parent arrive.
Vec2 input_port_pos(const Rect& r) { return {(r.min.x + r.max.x) / 2.f, r.min.y}; }
// Spreads the slots evenly along the bottom edge: four slots on a width of 100 lie at 12.5, 37.5,
// 62.5 and 87.5. The lower bound of 1 keeps a count of zero from dividing by zero.
Vec2 slot_port_pos(const Rect& r, std::size_t i, std::size_t n) {
  return {r.min.x + (static_cast<float>(i) + 0.5f) * r.width() / static_cast<float>(std::max<std::size_t>(n, 1)),
          r.max.y};
}

// The node's ports in drawing order: its input, then each child slot.
void record_pattern_ports(std::vector<PortLayout>& ports, const PatternNode& n, const Rect& r) {
  const std::size_t slots = n.children.size();
  // The side is 0 for the input and 1 for a slot, which `slot_of` and the dragged link rely on.
  // Because the input is recorded first, `port_at` prefers it to a slot of the same node at equal
  // distance.
  ports.push_back({"input", "Input", n.id, input_port_pos(r), 0, PortKind::Any});
  for (std::size_t i = 0; i < slots; ++i)
    ports.push_back({std::string(pattern_slot_name(n.kind, i)), std::string(pattern_slot_label(n.kind, i)), n.id,
                     slot_port_pos(r, i, slots), 1, PortKind::Any});
}

// The link curve from a slot port (bottom) to an input port (top).
std::array<Vec2, 4> link_curve(Vec2 p0, Vec2 p3) {
  // The handles reach half the vertical distance, but at least 30 points: 100 for ends 200 apart,
  // 30 for ends 20 apart. So the link leaves downward and arrives from above even when the child
  // lies level with its parent or higher.
  const float h = std::max(std::fabs(p3.y - p0.y) / 2.f, 30.f);
  return {p0, Vec2{p0.x, p0.y + h}, Vec2{p3.x, p3.y - h}, p3};
}

// A coordinate that is not finite becomes null, since JSON has no number for it.
Json point_json(float x, float y) {
  JsonArray a;
  a.push_back(std::isfinite(x) ? Json(static_cast<double>(x)) : Json());
  a.push_back(std::isfinite(y) ? Json(static_cast<double>(y)) : Json());
  return Json(std::move(a));
}

// The node with id `id` in the pattern, or null.
const PatternNode* find_pattern_node(const PatternGraph& g, std::uint32_t id) {
  // A linear scan. The result points into the pattern, so it must not be kept across an edit.
  for (const PatternNode& n : g.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

// A selected link survives while its parent exists and the named slot,
// within the kind's count, holds a child.
bool link_exists(const PatternGraph& g, const WireRef& link) {
  // The link holds a wider id than the pattern does. One above 32 bits is refused, as the cast
  // would wrap it onto some other node's id.
  const PatternNode* n = link.node <= 0xFFFFFFFFull ? find_pattern_node(g, static_cast<std::uint32_t>(link.node)) : nullptr;
  if (n == nullptr) return false;
  const std::optional<std::size_t> slot = pattern_port_slot(link.port);
  // The last test also covers the index in the return below: a node may hold fewer children than
  // its kind has slots.
  if (!slot || *slot >= pattern_kind_slots(n->kind) || *slot >= n->children.size()) return false;
  // Parsing is looser than naming, so the name is compared back: "output01" parses as slot 1 but
  // is not "output1", and plain "output" parses as 0 but belongs to a Passthrough.
  if (pattern_slot_name(n->kind, *slot) != link.port) return false;
  return n->children[*slot].has_value();
}

// The recorded port nearest to `p` within `r` points; the first on ties.
const PortLayout* port_at(std::span<const PortLayout> ports, Vec2 p, float r) {
  const PortLayout* best = nullptr;
  float best_d = 0.f;
  for (const PortLayout& port : ports) {
    const float d = std::hypot(port.pos.x - p.x, port.pos.y - p.y);
    // Written as a negated comparison so that a NaN distance is passed over as well.
    if (!(d <= r)) continue;
    if (best == nullptr || d < best_d) {
      best = &port;
      best_d = d;
    }
  }
  return best;
}

// The slot a recorded port stands for; none for an input port.
std::optional<std::size_t> slot_of(const PortLayout& p) {
  // The side decides, not the name: an input port has no slot, and callers tell the two ends of a
  // link apart by that.
  if (p.side != 1) return std::nullopt;
  return pattern_port_slot(p.port);
}

void close_editor(OlvenicApp& app) {
  // The target goes first, so that `refresh_edit_target` already finds a shell without an open
  // FX-map editor.
  app.shell.fx_map_editor_target.reset();
  app.pattern_editor.reset();
  refresh_edit_target(app.shell);
  app.shell.active_editor = ActiveEditor::NodeGraph;
}

// Fits what is shown, a gesture's offset included, not the stored positions. With nothing to fit
// the box stays empty and `fit_pattern_camera` gives its fixed view.
void fit_camera(PatternEditorState& st, const PatternGraph& g, const Scratch& s, const CanvasDrag& canvas, bool snap,
                bool selected_only, Vec2 size) {
  std::optional<Rect> box;
  const auto grow = [&](const Rect& r) { box = box ? box->union_with(r) : r; };
  for (const PatternNode& n : g.nodes) {
    const bool selected = is_selected(s, n.id);
    if (selected_only && !selected) continue;
    grow(pattern_node_rect(n.kind, displayed_position(n, st.drag, canvas, selected, snap)));
  }
  // Frames count only when the whole graph is fitted; comments and pins do not widen the box.
  if (!selected_only)
    for (const Frame& f : g.annotations.frames)
      grow(Rect{{f.rect[0], f.rect[1] - kFrameTitleBand}, {f.rect[0] + f.rect[2], f.rect[1] + f.rect[3]}});
  const PatternCamera cam = fit_pattern_camera(box, size);
  st.pan = cam.pan;
  st.zoom = cam.zoom;
  // Stops the canvas from fitting again in the next frame, which would undo the user's own pan and
  // zoom.
  st.camera_ready = true;
}

// The modifiers under which a press on empty canvas keeps the node selection.
bool ctrl_like(const tk::Modifiers& m) { return m.ctrl || m.shift || m.command; }

// A node's menu is about the selection: a node outside it becomes the
// selection as its menu opens.
void select_for_menu(PatternEditorState& st, std::uint32_t id) {
  // A node already selected changes nothing, so its menu acts on the whole selection.
  if (std::find(st.selection.begin(), st.selection.end(), id) != st.selection.end()) return;
  // Empty modifiers make this count as a plain press, whatever keys are held at the moment.
  update_id_selection<std::uint32_t>(st.selection, id, tk::Modifiers{});
  st.selected_links.clear();
}

}  // namespace fxmap_canvas_detail

using namespace fxmap_canvas_detail;

float safe_pattern_coordinate(float v) noexcept {
  // Tested before the clamp, because comparisons with NaN are false and clamping would not bring
  // it into range.
  if (!std::isfinite(v)) return 0.f;
  return std::clamp(v, -kPatternPositionLimit, kPatternPositionLimit);
}

Rect pattern_node_rect(PatternNodeKind kind, std::array<float, 2> pos) noexcept {
  // A Passthrough's position is the centre of its dot; that of the other kinds is their top left
  // corner.
  if (kind == PatternNodeKind::Passthrough) {
    const float h = kPatternDotSize / 2.f;
    return {{pos[0] - h, pos[1] - h}, {pos[0] + h, pos[1] + h}};
  }
  return {{pos[0], pos[1]}, {pos[0] + kPatternNodeSize, pos[1] + kPatternNodeSize}};
}

std::string_view pattern_slot_name(PatternNodeKind kind, std::size_t slot) noexcept {
  // A slot the kind does not have gets an empty name, which `link_exists` never reaches because it
  // tests the count first.
  if (slot >= pattern_kind_slots(kind)) return "";
  // The single slot carries no digit; `pattern_port_slot` reads this name back as slot 0.
  if (kind == PatternNodeKind::Passthrough) return "output";
  static constexpr std::string_view kNames[] = {"output0", "output1", "output2", "output3"};
  return slot < 4 ? kNames[slot] : "";
}

std::string_view pattern_slot_label(PatternNodeKind kind, std::size_t slot) noexcept {
  static constexpr std::string_view kQuadrant[] = {"Top left", "Top right", "Bottom left", "Bottom right"};
  static constexpr std::string_view kSwitch[] = {"False", "True"};
  static constexpr std::string_view kIterate[] = {"Once", "Repeat"};
  // This test guards the table lookups below, so each table needs a label for every slot of its
  // kind. The order is that of the node's children: a Paramset's child 0 is "Top left".
  if (slot >= pattern_kind_slots(kind)) return "Child";
  switch (kind) {
    case PatternNodeKind::Paramset: return kQuadrant[slot];
    case PatternNodeKind::Markov2: return kSwitch[slot];
    case PatternNodeKind::Addnode: return kIterate[slot];
    case PatternNodeKind::Passthrough: return "Output";
  }
  return "Child";
}

// The reverse of `pattern_slot_name`: "output3" gives 3, while "input" and "output1x" give
// nothing. The number is not checked against a kind, so a caller that indexes with it must do
// that.
std::optional<std::size_t> pattern_port_slot(std::string_view name) noexcept {
  constexpr std::string_view kPrefix = "output";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = name.substr(kPrefix.size());
  if (rest.empty()) return 0;
  std::size_t n = 0;
  for (char c : rest) {
    // The size is tested before the multiplication, so `n` never exceeds 10,000,009 and a long run
    // of digits cannot overflow.
    if (c < '0' || c > '9' || n > 1'000'000) return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

PatternCamera fit_pattern_camera(std::optional<Rect> box, Vec2 size) noexcept {
  // Without a usable box (none, not finite, or turned inside out) a fixed view is returned: the
  // pattern's origin lies 60 × 0.8 = 48 points in from the canvas's corner.
  if (!box || !std::isfinite(box->min.x) || !std::isfinite(box->min.y) || !std::isfinite(box->max.x) ||
      !std::isfinite(box->max.y) || box->max.x < box->min.x || box->max.y < box->min.y)
    return {{-60.f, -60.f}, 0.8f};
  // The margin of 40 on each side also keeps width and height at 80 or more, so a box without
  // extent does not divide by zero.
  const Rect b{{box->min.x - 40.f, box->min.y - 40.f}, {box->max.x + 40.f, box->max.y + 40.f}};
  // The smaller ratio fits both directions. A box of 320 × 160 grows to 400 × 240; on a canvas of
  // 800 × 600 the ratios are 2 and 2.5, so 2 is taken and limited to 1.5. A box too large even for
  // 0.1 is centred and runs over the edges.
  const float zoom = std::clamp(std::min(size.x / b.width(), size.y / b.height()), 0.1f, 1.5f);
  const Vec2 c = b.center();
  // Places the box's centre at the canvas's centre. Half the canvas is divided by the zoom because
  // the pan is in pattern units.
  return {{c.x - size.x / 2.f / zoom, c.y - size.y / 2.f / zoom}, zoom};
}

// Everything but the node and the graph keeps its default, so nothing is carried over from an
// editor opened before.
PatternEditorState opened_pattern_editor(NodeId node, std::size_t graph) {
  PatternEditorState st;
  st.node = node;
  st.graph = graph;
  return st;
}

// The order of the steps matters: drawing fills the records of nodes, ports and links that the hit
// tests read later in the same frame, and the edits come after the last read of the pattern.
void fxmap_canvas(OlvenicApp& app, tk::Ui& ui) {
  tk::Context& ctx = ui.ctx();
  AppShell& shell = app.shell;
  GraphCanvasState& gc = app.graph_canvas;
  Scratch& s = scratch();

  // 1. The state: the shell's target says whether the editor is open.
  if (!shell.fx_map_editor_target) {
    // Dropping the state means that an editor opened again starts from its opening state, not from
    // the old selection and camera.
    app.pattern_editor.reset();
    return;
  }
  // A copy, because a command run later in the frame may reset the shell's target.
  const FxMapEditorTarget target = *shell.fx_map_editor_target;
  // Node ids belong to one pattern, so another node or graph must not inherit the selection.
  if (!app.pattern_editor || app.pattern_editor->node != target.node || app.pattern_editor->graph != target.graph)
    app.pattern_editor = opened_pattern_editor(target.node, target.graph);
  // The state is a local until step 20. Meanwhile the application holds none, and whatever needs
  // it, such as the context menu, is handed `st`.
  PatternEditorState st = std::move(*app.pattern_editor);
  app.pattern_editor.reset();

  // 2. Ids that are gone leave the selection.
  if (const PatternGraph* g = fxmap_pattern_value(st.node, st.graph, shell))
    std::erase_if(st.selection, [&](std::uint32_t id) { return find_pattern_node(*g, id) == nullptr; });

  // 3. The canvas.
  const Rect avail = ui.available_rect();
  // At least 100 × 100 points, so the fit has a positive size to work with in a squeezed panel.
  const Rect rect = Rect::from_min_size(avail.min, {std::max(avail.width(), 100.f), std::max(avail.height(), 100.f)});
  const tk::Response canvas = ui.interact(rect, ui.make_id("fxmap-canvas"), tk::Sense::click_and_drag());
  ui.advance_past(rect);
  set_accessible_label(ctx, canvas, AccessRole::Canvas, "FX-Map graph");
  gc.canvas_rect = rect;

  // 4. A pattern that no longer resolves closes the editor.
  const PatternGraph* pg = fxmap_pattern_value(st.node, st.graph, shell);
  // The node may have been removed since the last frame, by an undo for instance. `st` is not put
  // back, so the selection and camera go with it.
  if (pg == nullptr) {
    close_editor(app);
    return;
  }
  // Read only until the pins are drawn. The input steps after that run edits and commands that may
  // change the pattern behind this reference, so they work from the recorded rectangles and ports.
  const PatternGraph& g = *pg;

  // 5. Background.
  const tk::Painter painter = ui.painter().with_clip_rect(rect);
  painter.rect_filled(rect, tk::CornerRadius{}, kBackground);
  const ThemeColors theme = theme_colors(ctx);
  const Color32 accent = theme.colors[slot::accent];
  const bool snap = app.ui_state.prefs.snap_to_grid;
  // Frame drags live in the graph canvas's state, apart from the pattern gestures in `st.drag`;
  // displayed positions depend on both.
  const CanvasDrag& canvas_drag = gc.drag;
  // Must come before the fit and the node rectangles, which both ask `is_selected`.
  s.selection_sorted.assign(st.selection.begin(), st.selection.end());
  std::sort(s.selection_sorted.begin(), s.selection_sorted.end());

  // 6. Camera fit.
  const bool actions_allowed = action_gate(shell, ctx) == 255;
  // The key frames the selected nodes, or everything when none is selected. Otherwise the whole
  // graph is fitted when no fit has been made yet or one was asked for.
  if (canvas_frame_key_pressed(ui, rect) && actions_allowed)
    fit_camera(st, g, s, canvas_drag, snap, !st.selection.empty(), rect.size());
  else if (!st.camera_ready || app.ui_state.transient.frame_whole_graph)
    fit_camera(st, g, s, canvas_drag, snap, false, rect.size());

  // 7. Wheel zoom about the pointer.
  CanvasTransform t{rect.min, st.pan, st.zoom};
  // The transform is built after the fit and changed here in place, so pan and zoom are copied
  // back; everything drawn below uses the zoomed values.
  canvas_zoom_at_pointer(t, ui, rect);
  st.pan = t.pan;
  st.zoom = t.zoom;
  const float zoom = t.zoom;

  // 8. Grid and frames.
  draw_canvas_grid(painter, t, rect);
  const PackageState& pkg = app.session.package;
  AnnotationDrawState annotations{rect, std::nullopt, &gc.drag, snap, theme.colors[slot::text],
                                  theme.colors[slot::text_muted], theme.colors[slot::text_strong], accent};
  // The package has one selected annotation for all canvases. It is highlighted only when it
  // belongs to this node's pattern.
  if (const auto* owner = std::get_if<PatternCanvas>(&pkg.annotation_canvas); owner != nullptr && owner->owner == st.node)
    annotations.selected = pkg.selected_annotation;
  // Drawn before links and nodes so that frames lie beneath them. The call also fills `s.frames`
  // for the hit tests.
  draw_canvas_frames(annotations, ui, g.annotations.frames, t, s.frames);

  // 9. Node rectangles.
  if (s.rect_by_id.size() < kPatternNodeLimit + 1) {
    // One more than the limit, so that the highest id is itself a valid index.
    s.rect_by_id.resize(kPatternNodeLimit + 1);
    s.has_rect.resize(kPatternNodeLimit + 1);
  }
  // Clearing the flags is enough to void last frame's rectangles.
  std::fill(s.has_rect.begin(), s.has_rect.end(), false);
  gc.node_rects.clear();
  for (const PatternNode& n : g.nodes) {
    // A node with an id beyond the table gets no rectangle, and so is not drawn, linked or hit.
    if (n.id > kPatternNodeLimit) continue;
    const std::array<float, 2> p = displayed_position(n, st.drag, canvas_drag, is_selected(s, n.id), snap);
    s.rect_by_id[n.id] = screen_rect_of(t, pattern_node_rect(n.kind, p));
    s.has_rect[n.id] = true;
  }
  // Null for an empty slot, an id beyond the table and a child the pattern does not hold; the
  // loops below skip all three alike.
  const auto rect_of = [&](std::optional<std::uint32_t> id) -> const Rect* {
    if (!id || *id > kPatternNodeLimit || !s.has_rect[*id]) return nullptr;
    return &s.rect_by_id[*id];
  };

  // What can show: nodes, ports and links wholly outside are recorded for
  // the hit tests but neither painted nor given widgets.
  const Rect visible = painter.clip_rect();

  // 10. Links.
  std::erase_if(st.selected_links, [&](const WireRef& l) { return !link_exists(g, l); });
  // Rebuilt each frame, as `select_wire_at_pointer` tests the pointer against these shapes.
  gc.wire_shapes.clear();
  for (const PatternNode& n : g.nodes) {
    const Rect* r = rect_of(n.id);
    if (r == nullptr) continue;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      const Rect* c = rect_of(n.children[i]);
      if (c == nullptr) continue;
      const std::array<Vec2, 4> curve = link_curve(slot_port_pos(*r, i, n.children.size()), input_port_pos(*c));
      const std::string_view name = pattern_slot_name(n.kind, i);
      const bool selected = std::any_of(st.selected_links.begin(), st.selected_links.end(), [&](const WireRef& w) {
        return w.node == n.id && w.port == name;
      });
      // A curve that cannot reach the visible area is recorded, not painted.
      gc.wire_shapes.push_back(make_wire_shape(n.id, std::string(name), curve));
      // The margin of 3 points leaves room for the stroke, so a link whose line just reaches the
      // edge is still painted.
      if (gc.wire_shapes.back().bounds.expand(3.f).intersects(visible))
        painter.cubic_bezier(curve, selected ? tk::Stroke{3.f, accent} : tk::Stroke{2.f, kPortColor});
    }
  }

  // 11. Nodes.
  gc.ports.clear();
  gc.layout_key.reset();  // the node-graph canvas rebuilds its port list
  s.node_widgets.clear();
  // Font sizes follow the zoom, so text keeps its proportion to the node. At a zoom of 0.2 the
  // title font is 2.2 points and titles are left out.
  const tk::FontId title_font{11.f * zoom, tk::FontFamily::Proportional};
  const tk::FontId icon_font{48.f * zoom, tk::FontFamily::Proportional};
  std::array<std::shared_ptr<const tk::Galley>, kPatternNodeKindCount> titles, icons;
  // Far out (a large pattern framed whole) titles under 3 points, which no
  // one can read, are left out.
  const bool legible_titles = title_font.size >= 3.f;
  const tk::Id node_space = ui.id().with("node");
  const std::optional<Vec2> pointer = ctx.input().pointer().hover_pos();
  const float radius = 2.f;
  for (const PatternNode& n : g.nodes) {
    const Rect* rp = rect_of(n.id);
    if (rp == nullptr) continue;
    const Rect r = *rp;
    // Recorded in painting order, off-screen nodes included: the hit test walks this list
    // backwards, and the marquee takes nodes outside the view from it.
    gc.node_rects.push_back({n.id, r});
    // Off screen (with its ports, radius 5 x zoom above and below it, and
    // its outline) a node only records its ports.
    const bool shown = r.expand2({3.f, 3.f + 5.f * zoom}).intersects(visible);
    if (!shown) {
      record_pattern_ports(gc.ports, n, r);
      continue;
    }
    const tk::Stroke outline{2.f, is_selected(s, n.id) ? accent : kOutline};
    if (n.kind == PatternNodeKind::Passthrough) {
      // The dot is painted with its own radius, while hits and ports use the rectangle made from
      // `kPatternDotSize`; a change of size concerns both.
      painter.circle(r.center(), 6.f * zoom, kDotColor, outline);
    } else {
      const Color32 body = body_color(n.kind);
      // The body with its outline, which lies outside it (so nothing drawn
      // inside covers it).
      painter.rect(r, tk::CornerRadius::same(radius), body, outline, tk::StrokeKind::Outside);
      const Rect header{r.min, {r.max.x, r.min.y + kHeaderUnits * zoom}};
      painter.rect_filled(header, tk::CornerRadius::same(radius), body.gamma_multiply(0.75f));
      // Each kind's title and icon are laid out once a frame (white, painted
      // tinted, as the painter's own text is).
      const std::size_t k = static_cast<std::size_t>(n.kind);
      if (!titles[k]) {
        titles[k] = painter.layout(tr(pattern_kind_label(n.kind)), title_font, Color32::white());
        icons[k] = painter.layout(kind_icon(n.kind), icon_font, Color32::white());
      }
      const tk::Align2 centred = tk::Align2::center_center();
      if (legible_titles)
        painter.galley(centred.anchor_size(header.center(), titles[k]->size).min, titles[k], Color32::white());
      // The icon sits 8 units below the centre because the header takes the top 18 units of the
      // body.
      painter.galley(centred.anchor_size({r.center().x, r.center().y + 8.f * zoom}, icons[k]->size).min, icons[k],
                     kIconColor);
    }
    if (g.root && *g.root == n.id)
      painter.text({r.max.x - 4.f * zoom, r.min.y + 4.f * zoom}, tk::Align2::right_top(), "\uE46A", title_font,
                   kRootColor);
    // The id comes from the node's own id, not its place in the list, so the widget keeps its
    // keyboard focus when other nodes are added or removed.
    const tk::Response w = ui.interact(r, node_space.with(n.id), tk::Sense::clicks());
    set_accessible_label(ctx, w, AccessRole::Button, pattern_kind_label(n.kind));
    tk::paint_focus_ring(painter, w, tk::CornerRadius::same(radius), theme.colors[slot::text_strong]);
    s.node_widgets.push_back({n.id, n.kind == PatternNodeKind::Passthrough ? 0.f : kHeaderUnits * zoom, w});
    // Ports: the input first, then each child slot.
    const std::size_t slots = n.children.size();
    // Index 0 is the input and index i the child slot i - 1, so a node with four slots takes five
    // rounds.
    for (std::size_t i = 0; i <= slots; ++i) {
      const bool input = i == 0;
      const Vec2 pos = input ? input_port_pos(r) : slot_port_pos(r, i - 1, slots);
      painter.circle(pos, 5.f * zoom, kPortColor, tk::Stroke{1.5f, kOutline});
      const Rect area = Rect::from_center_size(pos, {16.f, 16.f});
      // A widget is made only for a port under the pointer, which spares one per port. The area is
      // 16 points wide at any zoom, so the second test keeps a port at the edge from answering
      // outside the canvas.
      if (pointer && rect_holds(area, *pointer) && rect_holds(rect, *pointer)) {
        const tk::Response hover = ui.interact(area, node_space.with(n.id).with(i), tk::Sense::hover());
        tk::on_hover_text(ui, hover, tr("Drag to connect; Alt-click to disconnect"));
      }
    }
    // The same call as for nodes off screen, so every node with a rectangle has its ports recorded
    // and links can end there.
    record_pattern_ports(gc.ports, n, r);
  }

  // 12-13. Comments and pins; the records of this frame.
  draw_canvas_comments(annotations, ui, g.annotations.comments, t, s.comments);
  draw_canvas_pins(annotations, ui, g.annotations.pins, t, s.pins);
  // The keyboard on the canvas itself (Tab comes to it before its nodes).
  tk::paint_focus_ring(painter, canvas, tk::CornerRadius{}, theme.colors[slot::text_strong]);
  // Copies id and rectangle out of the scratch buffers into the canvas state, replacing last
  // frame's lists.
  const auto to_rects = [](const auto& hits, std::vector<NodeRect>& out) {
    out.resize(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) out[i] = {hits[i].id, hits[i].rect};
  };
  to_rects(s.frames, gc.frame_rects);
  to_rects(s.comments, gc.comment_rects);
  to_rects(s.pins, gc.pin_rects);
  // The request to frame everything holds for one frame; left set, it would refit the camera in
  // every frame.
  app.ui_state.transient.frame_whole_graph = false;
  {
    // The same records once more in the cache's own types. They are built as copies and moved in,
    // so the lists in `gc` stay usable for the hit tests below.
    std::vector<SubgraphCanvasCache::NodeRect> nodes(gc.node_rects.size());
    for (std::size_t i = 0; i < gc.node_rects.size(); ++i) nodes[i] = {gc.node_rects[i].id, gc.node_rects[i].rect};
    std::vector<SubgraphCanvasCache::PortAnchor> ports(gc.ports.size());
    for (std::size_t i = 0; i < gc.ports.size(); ++i) {
      const PortLayout& p = gc.ports[i];
      ports[i] = {p.port, p.label, p.node, p.pos, p.side == 1};
    }
    std::vector<SubgraphCanvasCache::WireCurve> wires(gc.wire_shapes.size());
    for (std::size_t i = 0; i < gc.wire_shapes.size(); ++i)
      wires[i] = {gc.wire_shapes[i].to_port, gc.wire_shapes[i].points};
    SubgraphCanvasCache::store(std::move(nodes), std::move(ports), std::move(wires), app.subgraph_canvas, rect);
  }

  // 14. The pointer over an annotation.
  bool over_annotation = false;
  if (pointer) {
    // Over an annotation no marquee, node or link gesture starts; the press is left to
    // `subgraph_annotation_input` in step 18a.
    over_annotation = find_frame_hit(s.frames, pointer->x, pointer->y) != nullptr;
    for (const NodeRect& c : gc.comment_rects) over_annotation = over_annotation || rect_holds(c.rect, *pointer);
    for (const NodeRect& p : gc.pin_rects) over_annotation = over_annotation || rect_holds(p.rect, *pointer);
  }

  const tk::Modifiers mods = ctx.input().modifiers();
  const auto& ptr = ctx.input().pointer();
  const bool primary_press = ptr.button_pressed(tk::PointerButton::Primary);
  const bool hovered = pointer && rect_holds(rect, *pointer) && pointer_over_canvas(ui, rect);
  const std::optional<Vec2> at = ptr.interact_pos();
  // The pointer in pattern units, after this frame's zoom. Empty when there is no pointer
  // position, which the steps below test before they use it.
  std::optional<Vec2> graph_at;
  if (at) graph_at.emplace(t.to_graph(*at));

  // 15. Cancel.
  if (canvas_cancel_requested(ctx)) {
    // The gesture ends without an edit. A move was only an offset added for display, so the nodes
    // return to where they were. The rest of the input is skipped in this frame.
    st.drag = pattern_drag::Idle{};
  } else {
    // Space or Enter on the node with the keyboard selects it alone, as a
    // press on it does.
    for (const PatternNodeWidget& w : s.node_widgets)
      if (w.response.fake_primary_click) {
        st.selection.assign(1, w.id);
        st.selected_links.clear();
      }
    // 16. Hit tests.
    const PortLayout* port = at ? port_at(gc.ports, *at, std::clamp(6.f * zoom, 1.5f, 8.f)) : nullptr;
    // Searched from the last painted node back, so the topmost of overlapping nodes is hit. A port
    // can be hit together with its node, and the gestures then go by the port.
    const NodeRect* node = nullptr;
    if (at)
      for (auto it = gc.node_rects.rbegin(); it != gc.node_rects.rend(); ++it)
        if (rect_holds(it->rect, *at)) {
          node = &*it;
          break;
        }
    // Set when the press selected a link. It must not start a marquee as well, whose first step
    // would drop that link selection again.
    bool link_consumed = false;
    if (port == nullptr && node == nullptr && std::holds_alternative<pattern_drag::Idle>(st.drag) && !over_annotation &&
        !mods.alt)
      link_consumed = select_wire_at_pointer(st.selected_links, st.selection, ctx, hovered, gc.wire_shapes);

    // 17. Gestures. Pan first, unless it is an Alt-click on a port.
    if (std::holds_alternative<pattern_drag::Idle>(st.drag) && canvas_pan_drag_started(ui, rect) &&
        !(port != nullptr && mods.alt && primary_press)) {
      // The button is kept with the gesture, because only the release of the same button ends the
      // pan.
      st.drag = pattern_drag::Pan{ptr.button_pressed(tk::PointerButton::Middle) ? tk::PointerButton::Middle
                                                                               : tk::PointerButton::Primary};
    } else if (std::holds_alternative<pattern_drag::Idle>(st.drag) && !over_annotation &&
               std::holds_alternative<drag::None>(gc.drag) && !link_consumed && hovered && primary_press) {
      // A press on the canvas lets go of the annotation. While one stays selected, step 18a
      // empties the node and link selection in each idle frame.
      if (app.session.package.selected_annotation)
        run_document_command(shell, "graph.annotation.select", Json(JsonObject{}));
      // A null link stands for a press that hit none; the modifiers are passed on to decide about
      // the links selected so far.
      update_link_selection(st.selected_links, nullptr, mods);
      if (port == nullptr && node == nullptr) {
        if (!ctrl_like(mods)) st.selection.clear();
        st.drag = pattern_drag::Marquee{*at};
      } else if (port == nullptr) {
        const auto id = static_cast<std::uint32_t>(node->id);
        update_id_selection<std::uint32_t>(st.selection, id, mods);
        // A press with modifiers can take the node out of the selection. In that case no move
        // starts.
        if (std::find(st.selection.begin(), st.selection.end(), id) != st.selection.end())
          st.drag = pattern_drag::MoveNodes{{graph_at->x, graph_at->y}, {0.f, 0.f}};
      } else if (mods.alt) {
        // For a slot port the edit carries the slot's index, for an input port none, which tells
        // the edit which end was clicked.
        PatternEdit::Disconnect d{static_cast<std::uint32_t>(port->node), slot_of(*port)};
        run_pattern_edit(st, shell, PatternEdit{d}, false);
      } else if (const std::optional<std::size_t> slot = slot_of(*port)) {
        // A link can be pulled from either end. The kind of gesture records which end is fixed, so
        // that the release can put parent and child in the right order.
        st.drag = pattern_drag::ConnectFromSlot{static_cast<std::uint32_t>(port->node), *slot};
      } else {
        st.drag = pattern_drag::ConnectFromInput{static_cast<std::uint32_t>(port->node)};
      }
    }

    // While held.
    if (auto* pan = std::get_if<pattern_drag::Pan>(&st.drag)) {
      (void)pan;
      // Divided by the zoom to get pattern units and subtracted so that the content follows the
      // pointer: at a zoom of 0.5, 10 points to the right lower the pan by 20.
      st.pan[0] -= ptr.held_delta().x / zoom;
      st.pan[1] -= ptr.held_delta().y / zoom;
    } else if (auto* m = std::get_if<pattern_drag::MoveNodes>(&st.drag); m && graph_at) {
      // Measured from the press each time, not added up, so rounding does not build up. The node
      // rectangles of this frame are already drawn, so the new offset shows in the next one.
      m->offset = {graph_at->x - m->start[0], graph_at->y - m->start[1]};
    } else if (const auto* q = std::get_if<pattern_drag::Marquee>(&st.drag); q && at) {
      // The marquee is kept in screen points, like the node rectangles it is compared with on
      // release.
      painter.rect(Rect::from_two_points(q->start, *at), tk::CornerRadius{}, accent.gamma_multiply(0.12f),
                   tk::Stroke{1.f, accent}, tk::StrokeKind::Inside);
    }

    // Release of the gesture's button.
    const tk::PointerButton button = std::holds_alternative<pattern_drag::Pan>(st.drag)
                                         ? std::get<pattern_drag::Pan>(st.drag).button
                                         : tk::PointerButton::Primary;
    if (!std::holds_alternative<pattern_drag::Idle>(st.drag) && ptr.button_released(button)) {
      // The gesture is taken out and set to idle before any edit runs, so the edit does not see a
      // drag still going on.
      const PatternDrag ended = std::exchange(st.drag, pattern_drag::Idle{});
      if (const auto* m = std::get_if<pattern_drag::MoveNodes>(&ended)) {
        // An offset of half a unit or less counts as a click and makes no edit: (0.3, 0.4) has
        // length 0.5 and moves nothing.
        if (std::sqrt(m->offset[0] * m->offset[0] + m->offset[1] * m->offset[1]) > 0.5f)
          run_pattern_edit(st, shell, PatternEdit{PatternEdit::Move{st.selection, {m->offset[0], m->offset[1]}, snap}},
                           false);
      } else if (const auto* f = std::get_if<pattern_drag::ConnectFromSlot>(&ended)) {
        // Pulled from a slot, the link must end on an input port. A release on another slot or on
        // empty canvas changes nothing.
        if (port != nullptr && !slot_of(*port))
          run_pattern_edit(st, shell,
                           PatternEdit{PatternEdit::Connect{f->node, f->slot, static_cast<std::uint32_t>(port->node)}},
                           false);
      } else if (const auto* c = std::get_if<pattern_drag::ConnectFromInput>(&ended)) {
        // The mirrored case: the port released on is the parent's slot, and the node the drag
        // began at is the child.
        if (port != nullptr)
          if (const std::optional<std::size_t> slot = slot_of(*port))
            run_pattern_edit(st, shell,
                             PatternEdit{PatternEdit::Connect{static_cast<std::uint32_t>(port->node), *slot, c->node}},
                             false);
      } else if (const auto* q = std::get_if<pattern_drag::Marquee>(&ended); q && at) {
        // Built from all recorded nodes, so those outside the view are offered to the marquee too.
        std::vector<MarqueeItem<std::uint32_t>> items;
        items.reserve(gc.node_rects.size());
        for (const NodeRect& r : gc.node_rects)
          items.push_back({static_cast<std::uint32_t>(r.id), {r.rect.min.x, r.rect.min.y, r.rect.max.x, r.rect.max.y}});
        marquee_select<std::uint32_t>(st.selection, items, mods, q->start, *at);
      }
    }

    // 18. Library drops.
    if (std::optional<LibraryEntryPayload> dropped = tk::drag_release_payload<LibraryEntryPayload>(ctx, canvas);
        dropped && graph_at) {
      // The drop point is sent unsnapped together with the snap setting, so placing on the grid is
      // left to the command.
      JsonObject args;
      args.insert_or_assign("entry", Json(dropped->id));
      args.insert_or_assign("at", point_json(graph_at->x, graph_at->y));
      args.insert_or_assign("snapToGrid", Json(snap));
      // Without a reply the selection stays as it was; with one, what was added replaces it.
      if (const std::optional<Json> reply = run_document_command(shell, "library.add", Json(std::move(args)))) {
        st.selection.clear();
        // When an annotation is selected after the command, the reply's id is not taken for a
        // pattern node.
        if (!app.session.package.selected_annotation) {
          const Json* result = reply->get("result");
          const Json* id = result != nullptr ? result->get("id") : nullptr;
          const std::optional<std::uint64_t> n = id != nullptr ? id->as_u64() : std::nullopt;
          // An id beyond 32 bits cannot be a pattern node's, and is dropped rather than cut short.
          if (n && *n <= 0xFFFFFFFFull) st.selection.push_back(static_cast<std::uint32_t>(*n));
        }
        st.selected_links.clear();
      }
    }

    // The context menus: a secondary click opens the menu of the node or
    // the canvas it lands on, at the pointer (they are drawn below); Space
    // over the canvas opens the canvas's menu there, and so does the Menu
    // key while no widget has the keyboard.
    const bool secondary = hovered && ptr.button_clicked(tk::PointerButton::Secondary);
    // Not while a popup is open, which may want the key itself.
    const bool space = hovered && !ctx.any_popup_open() && actions_allowed && ctx.input().key_pressed(tk::Key::Space);
    const std::optional<tk::ContextMenuPlace> key = canvas_menu_key_place(ui, rect);
    if ((secondary || space || key) && at && graph_at) {
      // Kept in pattern units: `run_fxmap_action` later sends it as "at", so a paste still refers
      // to this point after the view has moved.
      st.menu_position = {graph_at->x, graph_at->y};
      if (secondary && node != nullptr && port == nullptr) select_for_menu(st, static_cast<std::uint32_t>(node->id));
      if (space) tk::open_context_menu(ctx, canvas, tk::ContextMenuPlace{*at});
      if (key) tk::open_context_menu(ctx, canvas, *key);
    }
  }
  // The context menus, drawn also in a frame that cancels the gesture
  // (their Escape closes them). From the keyboard a node's menu opens
  // below its header, the canvas's at the first selected node shown, else
  // at the pointer over the canvas, else at its centre; what the menu adds
  // goes there, and a node's menu makes a node outside the selection the
  // selection.
  {
    // The part of the canvas really in view, so that a menu opened from the keyboard is not placed
    // where it is cut off.
    const Rect shown = rect.intersect(ui.clip_rect());
    const PatternNodeWidget* selected = nullptr;
    if (canvas.has_focus)
      if (const NodeRect* r = first_selected_on_canvas<std::uint32_t>(st.selection, gc.node_rects, shown))
        for (const PatternNodeWidget& w : s.node_widgets)
          if (w.id == r->id) selected = &w;
    const tk::ContextMenuPlace canvas_place =
        keyboard_menu_place(ui, shown, selected != nullptr ? &selected->response.rect : nullptr,
                            selected != nullptr ? selected->header : 0.f);
    // Sets the position for the way the menu was really opened, keyboard included, through this
    // frame's transform.
    const auto menu_at = [&](Vec2 p) {
      const Vec2 graph = t.to_graph(p);
      st.menu_position = {graph.x, graph.y};
    };
    const auto items = [&](tk::Ui& menu) { fxmap_context_menu(app, st, menu); };
    // The pattern may change under an open menu: only the widgets are read.
    for (const PatternNodeWidget& w : s.node_widgets) {
      // A place is given only to the node with the keyboard focus, so the Menu key has one node to
      // open at.
      std::optional<tk::ContextMenuPlace> place;
      if (w.response.has_focus) place = keyboard_menu_place(ui, shown, &w.response.rect, w.header);
      context_menu_at_place(
          ui, w.response, place,
          [&](Vec2 p) {
            menu_at(p);
            select_for_menu(st, w.id);
          },
          items);
    }
    context_menu_at_place(ui, canvas, canvas_place, menu_at, items);
  }

  // 18a. Annotations, while no gesture goes on.
  if (std::holds_alternative<pattern_drag::Idle>(st.drag)) {
    // Runs only while idle, so that one press does not drag a frame and nodes at the same time.
    subgraph_annotation_input(app, ui, s.frames, s.comments, s.pins, zoom);
    // An annotation is not selected together with nodes or links, which leaves no doubt about what
    // Delete removes.
    if (app.session.package.selected_annotation) {
      st.selection.clear();
      st.selected_links.clear();
    }
  }

  // 19. The dragged link, above the canvas.
  if (at) {
    const tk::Painter top = painter.with_layer(tk::LayerId{tk::Order::Foreground, ui.make_id("fxmap-link")});
    if (const auto* f = std::get_if<pattern_drag::ConnectFromSlot>(&st.drag)) {
      // The fixed end is looked up among this frame's ports, so the link starts where the node is
      // shown now. If that port is gone, nothing is drawn.
      for (const PortLayout& p : gc.ports)
        if (p.node == f->node && p.side == 1 && pattern_port_slot(p.port) == f->slot && !p.port.empty()) {
          top.cubic_bezier(link_curve(p.pos, *at), tk::Stroke{2.f, kPortColor});
          break;
        }
    } else if (const auto* c = std::get_if<pattern_drag::ConnectFromInput>(&st.drag)) {
      for (const PortLayout& p : gc.ports)
        if (p.node == c->node && p.side == 0) {
          // The pointer takes the slot's place as first point, so the curve still enters the input
          // from above.
          top.cubic_bezier(link_curve(*at, p.pos), tk::Stroke{2.f, kPortColor});
          break;
        }
    }
  }

  // 20. The state goes back.
  if (!st.selection.empty()) st.focus = st.selection.back();
  // The Properties panel names the newest selected (or the focused) node.
  app.editor_selections.pattern_nodes.assign(st.selection.begin(), st.selection.end());
  // The focus is not cleared with the selection, so the node selected last stays named here after
  // a click on empty canvas.
  app.editor_selections.pattern_single = st.focus;
  // A command in this frame may have closed the editor, and then the state ends here. This must
  // stay the last step, as `st` is moved from.
  if (app.shell.fx_map_editor_target) app.pattern_editor = std::move(st);
}

// The hooks hold a reference to `app`, so it must outlive them. Meant to be called once: a second
// call would wrap the `graph_action` hook again.
void install_fxmap_editor(OlvenicApp& app) {
  AppShell& shell = app.shell;
  shell.hooks.graph_action = [&app, before = std::move(shell.hooks.graph_action)](AppShell& s, std::string_view id) {
    // The hook installed before runs first, so a target it sets is already there for the test
    // below.
    const bool taken = before ? before(s, id) : false;
    // Editing a node always begins with the opening state, even when the same node was open
    // already.
    if (id == "graph.node.edit" && s.fx_map_editor_target)
      app.pattern_editor = opened_pattern_editor(s.fx_map_editor_target->node, s.fx_map_editor_target->graph);
    // Setting up the editor does not count as taking the action; the answer stays that of the
    // earlier hook.
    return taken;
  };
  // Only asks and changes nothing. It uses the same gate as `fx_map_action` below, so what is
  // offered matches what runs.
  shell.hooks.fx_map_filter = [&app](const AppShell&, std::string_view id) {
    switch (fxmap_action_gate(app, id)) {
      case 0: return EditorAnswer::Swallow;
      case 1: return EditorAnswer::Take;
      default: return EditorAnswer::Pass;
    }
  };
  shell.hooks.fx_map_action = [&app](AppShell& s, std::string_view id) {
    switch (fxmap_action_gate(app, id)) {
      case 0: return EditorAnswer::Swallow;
      case 1: break;
      default: return EditorAnswer::Pass;
    }
    if (!s.fx_map_editor_target) return EditorAnswer::Swallow;
    // The action can come before the canvas has drawn, when no state exists for this node yet.
    if (!app.pattern_editor || app.pattern_editor->node != s.fx_map_editor_target->node)
      app.pattern_editor = opened_pattern_editor(s.fx_map_editor_target->node, s.fx_map_editor_target->graph);
    // Moved out as in `fxmap_canvas`, so a command that closes the editor does not destroy the
    // state while `run_fxmap_action` still uses it.
    PatternEditorState st = std::move(*app.pattern_editor);
    app.pattern_editor.reset();
    run_fxmap_action(s, st, id);
    // Put back only while the editor is open, so that a closed one leaves no state behind.
    if (s.fx_map_editor_target) app.pattern_editor = std::move(st);
    return EditorAnswer::Take;
  };
}

}  // namespace olv::gui
