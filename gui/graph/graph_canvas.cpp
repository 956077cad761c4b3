/*
 * Draws the node graph for one frame and records where everything landed, so that input, overlays
 * and inspection work from the geometry on screen. The document-dependent layout is cached under a
 * key; camera, selection and the current gesture are applied to it anew on each drawing. Wires are
 * painted first, then nodes, comments, pins and ports, while hover results collect in the frame
 * record. The input step runs after that record is complete and may change the gesture and the
 * document, so the gesture overlays, the search popup and the status lines come after it.
 */
#include "gui/graph/graph_canvas.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/json.hpp"
#include "gui/canvas/canvas_drawing.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "gui/graph/node_layout.hpp"
#include "gui/graph/node_title.hpp"
#include "gui/graph/view_framing.hpp"
#include "gui/graph/wires.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/shell/app.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;
using tk::Color32;
using tk::Rect;
using tk::Vec2;

namespace graph_canvas_detail {

constexpr std::string_view kNotCookedGlyph = "\xEE\x8A\xB8";  // U+E2B8
constexpr std::string_view kOutputGlyph = "\xEE\x90\xAA";     // U+E42A
constexpr std::string_view kStatusGlyph = "\xEE\x93\xA0";     // U+E4E0

Color32 port_color(PortKind kind) {
  switch (kind) {
    case PortKind::Grayscale: return Color32::rgb(200, 200, 200);
    case PortKind::Color: return Color32::rgb(232, 169, 60);
    case PortKind::Any: return Color32::rgb(140, 180, 224);
    case PortKind::TypedValue: return Color32::rgb(139, 198, 116);
  }
  return Color32::rgb(140, 180, 224);
}

// `Inherit` shows the same text as `U16`, so the footer does not tell the two apart.
std::string_view depth_text(OutputFormat f) {
  switch (f) {
    case OutputFormat::Inherit: return "16";
    case OutputFormat::U8: return "8";
    case OutputFormat::U16: return "16";
    case OutputFormat::F16: return "16F";
    case OutputFormat::F32: return "32F";
  }
  return "16";
}

// The text a value output shows in the node's body.
std::string value_text(const Value& v) {
  if (v.kind() == ValueKind::Float) {
    // Without a precision, `to_chars` writes the shortest text that reads back as the same number,
    // so 0.5 shows as "0.5". It adds no terminator, which is why the string ends at `r.ptr`; 32
    // bytes hold the longest such text.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, *v.as_float());
    return std::string(buf, r.ptr);
  }
  // Other kinds go through their JSON form, of which the "v" member alone is shown. A value
  // without that member gives an empty text.
  const Json j = value_to_json_value(v);
  const Json* payload = j.get("v");
  return payload == nullptr ? std::string() : json_text(*payload);
}

// `value_text` of `v`, kept in `kept` until the value changes.
const std::string& kept_value_text(GraphCanvasState::ValueText& kept, const Value& v) {
  // The text depends on the value alone, so an entry that now serves another node is still right
  // when the values are equal, and is remade when they differ.
  if (!kept.value || !(*kept.value == v)) {
    kept.text = value_text(v);
    kept.value = v;
  }
  return kept.text;
}

// `sorted` must be in ascending order, as the binary search relies on it; the canvas passes its
// sorted copy of the selection.
bool contains_id(const std::vector<NodeId>& sorted, NodeId id) {
  return std::binary_search(sorted.begin(), sorted.end(), id);
}

// Rebuilds what depends on the document only: unmoved layouts, titles,
// header colours, the port list's names and the wire ends.
void rebuild_layout(GraphCanvasState& gc, const Graph& g, const PackageDocument& doc, bool thumbnails) {
  // The per-node lists filled here share the index of the node in `g.nodes`, and the drawing reads
  // them by that index.
  const GraphIndex index = g.nodes_by_id();
  base_node_layouts(g, doc, index, thumbnails, gc.base_layouts);
  gc.layouts = gc.base_layouts;
  gc.titles.resize(g.nodes.size());
  gc.value_texts.resize(g.nodes.size());
  gc.header_colors.resize(g.nodes.size());
  // The extra last entry lets the ports of node k be read as the range from `port_starts[k]` up to
  // `port_starts[k + 1]`. Two nodes with three and two ports give 0, 3, 5.
  gc.port_starts.resize(g.nodes.size() + 1);
  gc.ports.clear();
  for (std::size_t k = 0; k < g.nodes.size(); ++k) {
    gc.titles[k] = node_title(g.nodes[k]);
    gc.header_colors[k] = node_color(g.nodes[k].def);
    gc.port_starts[k] = gc.ports.size();
    const NodeLayout& l = gc.base_layouts[k];
    // Inputs go in before outputs, with empty positions. The drawing walks the list in this same
    // order to fill in the screen positions, so the two loops must stay in step.
    for (const NodePortLayout& p : l.inputs) gc.ports.push_back({p.id, p.label, l.id, {}, 0, p.kind});
    for (const NodePortLayout& p : l.outputs) gc.ports.push_back({p.id, p.label, l.id, {}, 1, p.kind});
  }
  gc.port_starts[g.nodes.size()] = gc.ports.size();
  gc.wire_ends_detached = WireRef{~NodeId{0}, "\x01"};  // forces the ends to be found again
}

// Null means the last cook left no record for the node. The pointer leads into the session's cook
// result and must not be kept beyond a change to it.
const NodeResult* cook_record(const Session& s, NodeId id) {
  const auto it = s.cook_result.nodes.find(id);
  return it == s.cook_result.nodes.end() ? nullptr : &it->second;
}

}  // namespace graph_canvas_detail

using namespace graph_canvas_detail;

// Sizes follow the zoom within limits, so text and ports stay visible far out and do not swell
// close up. Title, small text, port radius and wire width are 10.5, 9, 4.5 and 2 at zoom 1, their
// lower limits 6, 5.5, 2.5 and 1 at zoom 0.25, and their upper limits 16, 13, 7 and 3 at zoom 2.
CanvasSizes canvas_sizes(float zoom) {
  return {std::clamp(10.5f * zoom, 6.f, 16.f), std::clamp(9.f * zoom, 5.5f, 13.f), node_corner_radius(zoom),
          std::clamp(4.5f * zoom, 2.5f, 7.f), std::clamp(2.f * zoom, 1.f, 3.f)};
}

// A colour image of 2048 by 1024 in `F16` gives "2048x1024 - C16F". With a preview size set, the
// word for preview takes the place of channels and depth.
std::string image_footer_text(std::uint32_t width, std::uint32_t height, bool color, OutputFormat format,
                              bool preview_size_set) {
  std::string footer = std::to_string(width) + "x" + std::to_string(height);
  if (preview_size_set) {
    footer += ' ';
    footer += tr("Preview");
  } else {
    footer += color ? " - C" : " - L";
    footer += depth_text(format);
  }
  return footer;
}

namespace graph_canvas_detail {
// Whether a footer text of this size fits the node: within its width and
// about the height of its footer band (14 units).
bool footer_fits(Vec2 text, Rect node, float zoom) {
  // At zoom 1 a node 96 points wide takes a text up to 92 points wide and 16 high; at zoom 0.25
  // the height limit falls to 5.5 points.
  return text.x <= node.width() - 4.f && text.y <= 14.f * zoom + 2.f;
}
}  // namespace graph_canvas_detail

void draw_graph_canvas(OlvenicApp& app, tk::Ui& ui) {
  tk::Context& ctx = ui.ctx();
  GraphCanvasState& gc = app.graph_canvas;
  Session& session = app.session;
  PackageState& pkg = session.package;
  const ThemeColors theme = theme_colors(ctx);
  const Color32 text_color = theme.colors[slot::text];
  const Color32 weak = theme.colors[slot::text_muted];
  const Color32 strong = theme.colors[slot::text_strong];
  const Color32 accent = theme.colors[slot::accent];
  const Color32 error = theme.colors[slot::error];
  const Color32 warning = theme.colors[slot::warning];

  // 1. The canvas area.
  const Rect rect = ui.available_rect();
  // Empties the lists but keeps their storage. The hovered port and wire are reset here too, so a
  // frame that finds none does not report the previous ones.
  gc.frame.clear();
  GraphCanvasFrame& frame = gc.frame;
  frame.response = ui.interact(rect, ui.make_id("graph-canvas"), tk::Sense::click_and_drag());
  ui.advance_past(rect);
  set_accessible_label(ctx, frame.response, AccessRole::Canvas, "Node graph");
  const tk::Painter painter = ui.painter().with_clip_rect(rect);
  gc.canvas_rect = rect;
  frame.rect = rect;

  // 2. Re-framing, before anything is painted.
  if (app.ui_state.transient.frame_whole_graph || !gc.framed_graph || *gc.framed_graph != pkg.active_graph ||
      gc.framed_document != pkg.document_id) {
    app.ui_state.transient.frame_whole_graph = false;
    gc.framed_graph = pkg.active_graph;
    gc.framed_document = pkg.document_id;
    // A selected wire is named by node id and port without its graph, so the selection is not
    // carried over to another graph.
    gc.selected_wires.clear();
    // Must come before the camera is read below, or this frame would be drawn with the old view.
    frame_graph_view(app.shell, rect, false);
  }

  // 3-5. Background, camera, grid.
  painter.rect_filled(rect, tk::CornerRadius{}, Color32::rgb(43, 45, 49));
  GraphCamera& camera = app.ui_state.graph_camera;
  CanvasTransform& t = frame.transform;
  t = CanvasTransform{rect.min, camera.pan, camera.zoom};
  // Zooming changes the transform, so pan and zoom are copied back to the camera for the next
  // frame. The origin is not kept: it is taken from the canvas rectangle each time.
  canvas_zoom_at_pointer(t, ui, rect);
  camera.pan = t.pan;
  camera.zoom = t.zoom;
  draw_canvas_grid(painter, t, rect);

  // 6-7. The pointer; nothing more without a graph.
  const std::optional<Vec2> pointer = ctx.input().pointer().hover_pos();
  // The hovered wire and port are what a press of this frame lands on.
  const std::optional<Vec2> picked = canvas_press_point(ctx);
  if (pkg.active_graph >= pkg.document.graphs.size()) return;
  const Graph& g = pkg.document.graphs[pkg.active_graph];
  const bool thumbnails = app.ui_state.prefs.thumbnails;
  const bool snap = app.ui_state.prefs.snap_to_grid;

  // 8. Layout and the node and port records.
  const GraphCanvasState::LayoutKey key{pkg.document_id, pkg.revision,         pkg.active_graph, &g,
                                        g.nodes.size(),  g.connections.size(), thumbnails};
  // An empty key differs from a filled one, so the first drawing builds the layout. Pan, zoom,
  // selection and gesture are left out of the key because they are applied below without a
  // rebuild.
  if (gc.layout_key != key) {
    rebuild_layout(gc, g, pkg.document, thumbnails);
    gc.layout_key = key;
  }
  // A sorted copy serves the lookups; the selection itself keeps its order, since its last entry
  // is used below as the last selected node.
  gc.selection_sorted.assign(pkg.selection.begin(), pkg.selection.end());
  std::sort(gc.selection_sorted.begin(), gc.selection_sorted.end());
  // The gesture is applied to the unmoved layouts, not to last frame's moved ones, so its offset
  // does not add up from frame to frame.
  displace_node_layouts(gc.base_layouts, g, gc.selection_sorted, gc.drag, snap, gc.layouts);
  gc.node_rects.resize(gc.layouts.size());
  for (std::size_t k = 0; k < gc.layouts.size(); ++k) {
    const NodeLayout& l = gc.layouts[k];
    gc.node_rects[k] = {l.id, t.to_screen(l.rect)};
    // Points at the node's first port and steps through inputs, then outputs, as `rebuild_layout`
    // stored them. The moved layout must therefore have as many ports as the unmoved one.
    PortLayout* port = gc.ports.data() + gc.port_starts[k];
    for (const NodePortLayout& p : l.inputs) (port++)->pos = t.to_screen(p.pos);
    for (const NodePortLayout& p : l.outputs) (port++)->pos = t.to_screen(p.pos);
  }

  // 9. Frames.
  AnnotationDrawState annotations{rect,   std::nullopt, &gc.drag, snap, text_color, weak,
                                  strong, accent};
  // The selected annotation may belong to another canvas; then nothing here is drawn as selected.
  if (std::holds_alternative<GraphCanvas>(pkg.annotation_canvas)) annotations.selected = pkg.selected_annotation;
  draw_canvas_frames(annotations, ui, g.frames, t, frame.frames);
  gc.frame_rects.resize(frame.frames.size());
  for (std::size_t i = 0; i < frame.frames.size(); ++i) gc.frame_rects[i] = {frame.frames[i].id, frame.frames[i].rect};

  // 10. Wires.
  const auto* pulled = std::get_if<drag::WireFromOutput>(&gc.drag);
  const std::optional<WireRef> detached = pulled != nullptr ? pulled->detached : std::nullopt;
  // The wire ends are reused while the pulled-off wire is the same as last time. Pulling a wire
  // off or letting it go changes `detached` and has them found again once, as does the marker that
  // `rebuild_layout` leaves.
  build_wire_shapes(g.connections, gc.layouts, t, gc.drag, gc.wire_ends_detached == detached, gc.wire_ends,
                    gc.wire_shapes);
  gc.wire_ends_detached = detached;
  frame.hovered_wire = pick_wire(gc.wire_shapes, gc.drag, picked, rect, gc.node_rects, gc.ports);
  const CanvasSizes sizes = canvas_sizes(t.zoom);
  const float wire_width = sizes.wire;
  for (std::size_t i = 0; i < gc.wire_shapes.size(); ++i) {
    const WireShape& w = gc.wire_shapes[i];
    // The shape's index matches `wire_ends`, not the connection list, so the connection is looked
    // up through the ends record.
    const Connection& c = g.connections[gc.wire_ends[i].connection];
    auto is = [&](const WireRef& r) { return r.node == w.to && r.port == w.to_port; };
    tk::Stroke stroke{wire_width, Color32::rgb(180, 180, 180)};
    // The first match decides: a selected wire, then the hovered one, then a wire touching a
    // selected node. A wire that is both selected and hovered is drawn as selected.
    if (std::any_of(gc.selected_wires.begin(), gc.selected_wires.end(), is)) stroke = {wire_width + 1.f, accent};
    else if (frame.hovered_wire && is(*frame.hovered_wire)) stroke = {wire_width + 1.f, Color32::white()};
    else if (contains_id(gc.selection_sorted, c.from) || contains_id(gc.selection_sorted, c.to))
      stroke = {wire_width, accent};
    painter.cubic_bezier(w.points, stroke);
  }

  // 11-12. Nodes.
  const tk::FontId title_font{sizes.title, tk::FontFamily::Proportional};
  const tk::FontId small_font{sizes.small, tk::FontFamily::Proportional};
  const float radius = sizes.radius;
  // Cleared pictures are hidden without touching the preference, so the nodes keep the layout they
  // have with thumbnails on.
  const bool show_pictures = thumbnails && !gc.thumbnails_cleared;
  gc.dot_rects.clear();
  // Widget ids are made from node ids rather than list positions, so a node keeps its interaction
  // state when others are added or removed before it.
  const tk::Id node_space = ui.id().with("node");
  for (std::size_t k = 0; k < gc.layouts.size(); ++k) {
    const Node& node = g.nodes[k];
    const Rect sr = gc.node_rects[k].rect;
    // A node outside the canvas gets no widget this frame, though its rectangle and ports stay in
    // the records.
    if (!sr.intersects(rect)) continue;
    const bool selected = contains_id(gc.selection_sorted, node.id);
    const NodeResult* record = cook_record(session, node.id);
    const std::optional<std::string>* err = record != nullptr && record->error ? &record->error : nullptr;
    const bool dot = node.def == "dot";
    // A dot is drawn at its own size but takes the pointer over at least 16 by 16 points: drawn 6
    // points across, it can be hit up to 8 points from its centre along either axis. The larger
    // rectangle is also kept to hold back port hovering there.
    Rect wr = sr;
    if (dot) {
      const Vec2 c = sr.center();
      const float hw = std::max(sr.width(), 16.f) / 2.f, hh = std::max(sr.height(), 16.f) / 2.f;
      wr = {{c.x - hw, c.y - hh}, {c.x + hw, c.y + hh}};
      gc.dot_rects.push_back(wr);
    }
    tk::Response response = ui.interact(wr, node_space.with(node.id), tk::Sense::click_and_drag());
    set_accessible_label(ctx, response, AccessRole::Button, gc.titles[k]);
    if (dot) {
      painter.circle(sr.center(), sr.width() / 2.f, Color32::rgb(80, 80, 80),
                     tk::Stroke{1.5f, selected ? accent : Color32::rgb(180, 180, 180)});
      tk::paint_focus_ring(painter, response, tk::CornerRadius::same(radius), strong);
      frame.node_widgets.push_back({node.id, response});
      continue;
    }
    draw_node_box(painter, sr, gc.titles[k], gc.header_colors[k], t.zoom);
    // The body lies between a title band of 18 units and a footer band of 14. A node 100 points
    // high at zoom 1 has a body of 68.
    const Rect body{{sr.min.x, sr.min.y + 18.f * t.zoom}, {sr.max.x, sr.max.y - 14.f * t.zoom}};
    const NodeOutput* first = nullptr;
    // The first output stands for the whole node; further outputs are not shown in the body.
    if (record != nullptr && record->outputs && !record->outputs->empty()) first = &record->outputs->front();
    const Image* image = first != nullptr ? std::get_if<Image>(first) : nullptr;
    // No record shows the not-cooked glyph, an image its picture and a value its text. A record
    // without outputs leaves the body empty.
    if (record == nullptr) {
      painter.text(body.center(), tk::Align2::center_center(), kNotCookedGlyph, small_font, kNodeBodyWeakText);
    } else if (image != nullptr) {
      if (show_pictures) {
        // The picture is a square that fits the smaller of body height and node width, less 6
        // units: 68 by 96 points at zoom 1 gives a side of 62.
        const float side = std::min(body.height(), sr.width()) - 6.f * t.zoom;
        const tk::TextureId tex = node_thumbnail(app.thumbnails, ctx, {record->key, 0}, *image);
        painter.image(tex, Rect::from_center_size(body.center(), {side, side}), Rect{{0, 0}, {1, 1}},
                      node.disabled ? Color32::rgb(90, 90, 90) : Color32::white());
      }
    } else if (first != nullptr) {
      if (gc.value_texts.size() <= k) gc.value_texts.resize(k + 1);
      const std::string& text = kept_value_text(gc.value_texts[k], std::get<Value>(*first));
      // The wrapping width is held at zero or more, since a node zoomed far out can be narrower
      // than the 8 points taken off.
      const auto galley = ctx.layout(text, title_font, kNodeBodyText, std::max(sr.width() - 8.f, 0.f), true);
      painter.galley(body.center() - galley->size * 0.5f, galley);
    }
    if (image != nullptr) {
      // `record` cannot be null here, because the image was found in its outputs.
      const std::string_view depth = depth_text(record->settings.format);
      const std::string footer = image_footer_text(image->width(), image->height(), image->channels() == 4,
                                                   record->settings.format, session.preview_size.has_value());
      // Far zoomed out the smallest font is larger than the footer's band
      // and the text wider than the node: it would run over the neighbours,
      // so it is left out until it fits.
      const auto galley = ctx.layout(footer, small_font, kNodeBodyWeakText);
      if (graph_canvas_detail::footer_fits(galley->size, sr, t.zoom))
        painter.galley(Vec2{sr.center().x, (sr.max.y - 14.f * t.zoom + sr.max.y) / 2.f} - galley->size * 0.5f, galley);
      if (session.preview_size && response.hovered) {
        // Graph sizes are exponents of two, held between 4 and 13: 11 gives 2048, 0 gives 16 and
        // 14 gives 8192.
        const auto side = [](std::int32_t e) { return 1u << std::clamp(e, 4, 13); };
        std::string tip = std::to_string(image->width()) + " x " + std::to_string(image->height()) + " (";
        tip += depth;
        tip += "bpc)\n";
        tip += tr("Parent size");
        tip += ": " + std::to_string(side(g.size[0])) + " x " + std::to_string(side(g.size[1])) + "\n";
        tip += tr("Preview limit");
        tip += ": " + std::to_string(*session.preview_size) + " px\n";
        tip += tr("Change Preview size while editing in Edit > Preferences. Exports use each node's configured output "
                  "size.");
        response = tk::on_hover_text(ui, response, tip);
      }
    }
    if (node.def == "output")
      painter.text({sr.max.x - 4.f, sr.min.y + 9.f * t.zoom}, tk::Align2::right_center(), kOutputGlyph, small_font,
                   Color32::white());
    tk::Stroke outline{1.f, Color32::rgb(16, 16, 16)};
    // A failed cook takes precedence over selection, and selection over hovering, so a selected
    // node that failed keeps the error outline.
    if (err != nullptr) outline = {2.f, Color32::rgb(255, 48, 208)};
    else if (selected) outline = {2.f, accent};
    else if (response.hovered) outline = {1.f, Color32::rgb(144, 144, 144)};
    painter.rect_stroke(sr, tk::CornerRadius::same(radius), outline, tk::StrokeKind::Outside);
    if (node.disabled) painter.line_segment(sr.min, sr.max, tk::Stroke{1.5f, error});
    if (err != nullptr) response = tk::on_hover_text(ui, response, **err);
    tk::paint_focus_ring(painter, response, tk::CornerRadius::same(radius), strong);
    // Stored last because the hover texts above may replace the response; input receives the final
    // one, in drawing order.
    frame.node_widgets.push_back({node.id, response});
  }
  // The keyboard on the canvas itself (Tab comes to it before its nodes).
  tk::paint_focus_ring(painter, frame.response, tk::CornerRadius{}, strong);

  // 13. Comments and pins.
  std::vector<AnnotationHitTarget>& hits = gc.annotation_hits;
  draw_canvas_comments(annotations, ui, g.comments, t, hits);
  // Comments and pins share one scratch list, so the comment rectangles must be copied out before
  // the pins are drawn into it.
  gc.comment_rects.resize(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) gc.comment_rects[i] = {hits[i].id, hits[i].rect};
  draw_canvas_pins(annotations, ui, g.pins, t, hits);
  gc.pin_rects.resize(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) gc.pin_rects[i] = {hits[i].id, hits[i].rect};
  frame.comments.assign(gc.comment_rects.begin(), gc.comment_rects.end());
  frame.pins.assign(gc.pin_rects.begin(), gc.pin_rects.end());

  // 14. The hovered port.
  if (picked && std::none_of(gc.dot_rects.begin(), gc.dot_rects.end(),
                             [&](const Rect& r) { return rect_holds(r, *picked); })) {
    // Reached when the press point is not on a dot, so that a dot can be pressed although its
    // ports lie close by. Distances are compared squared: at zoom 1 the reach is 9 points, so a
    // port 6 across and 6 down counts (72 against 81) and one 7 and 7 away does not (98). Ties go
    // to the earlier port.
    std::optional<float> best;
    const float reach = port_hover_radius(t.zoom);
    for (const PortLayout& p : gc.ports) {
      const float dx = p.pos.x - picked->x, dy = p.pos.y - picked->y;
      const float d = dx * dx + dy * dy;
      if (!(d <= reach * reach) || (best && !(d < *best))) continue;
      best = d;
      frame.hovered_port = p;
    }
  }

  // 15. Port circles.
  const float port_radius = sizes.port;
  const PortLayout* hp = frame.hovered_port ? &*frame.hovered_port : nullptr;
  for (const PortLayout& p : gc.ports) {
    if (!rect_holds(rect, p.pos)) continue;
    // Node, side and name are compared together, because an input and an output of one node may
    // share a name.
    const bool hovered = hp != nullptr && hp->node == p.node && hp->side == p.side && hp->port == p.port;
    painter.circle(p.pos, hovered ? port_radius * 1.4f : port_radius, port_color(p.kind),
                   tk::Stroke{1.f, Color32::rgb(24, 24, 24)});
  }

  // 16. The port labels of the last-drawn node near the pointer.
  if (pointer) {
    // Runs backwards because later nodes are painted over earlier ones; the first node that passes
    // both tests is the topmost, and the loop ends there.
    for (std::size_t k = gc.node_rects.size(); k-- > 0;) {
      const Rect& r = gc.node_rects[k].rect;
      const Rect grown{{r.min.x - 8.f, r.min.y - 8.f}, {r.max.x + 8.f, r.max.y + 8.f}};
      if (!rect_holds(grown, *pointer) || !pointer_near_rect(ui, r)) continue;
      for (std::size_t i = gc.port_starts[k]; i < gc.port_starts[k + 1]; ++i) {
        const PortLayout& p = gc.ports[i];
        if (!rect_holds(rect, p.pos)) continue;
        if (p.side == 0)
          draw_canvas_label(painter, tk::Align2::right_center(), p.label, strong, p.pos.x - 10.f, p.pos.y, t.zoom);
        else
          draw_canvas_label(painter, tk::Align2::left_center(), p.label, strong, p.pos.x + 10.f, p.pos.y, t.zoom);
      }
      break;
    }
  }

  // 17. No wire under a comment; the hand over a wire.
  if (pointer && std::any_of(gc.comment_rects.begin(), gc.comment_rects.end(),
                             [&](const NodeRect& r) { return rect_holds(r.rect, *pointer); }))
    frame.hovered_wire.reset();
  if (frame.hovered_wire) ctx.set_cursor(tk::CursorIcon::PointingHand);

  // 18. Input.
  if (!pkg.selection.empty()) app.editor_selections.last_selected_node = pkg.selection.back();
  // Input can run commands that change the document, so the steps below read the canvas state and
  // the session again and do not use `g`.
  if (gc.input) gc.input(app, ui, frame);
  if (!pkg.selection.empty()) app.editor_selections.last_selected_node = pkg.selection.back();

  // 19. Overlays of the gesture in progress.
  if (const auto* m = std::get_if<drag::Marquee>(&gc.drag); m && pointer) {
    const Rect r = Rect::from_two_points(m->start, *pointer);
    painter.rect(r, tk::CornerRadius{}, accent.gamma_multiply(0.12f), tk::Stroke{1.f, accent}, tk::StrokeKind::Inside);
  } else if (const auto* from = std::get_if<drag::WireFromOutput>(&gc.drag); from && pointer) {
    // The start is looked up by name among this frame's ports. If the port is gone, no wire is
    // drawn.
    for (const PortLayout& p : gc.ports)
      if (p.side == 1 && p.node == from->node && p.port == from->port) {
        painter.cubic_bezier(wire_curve(p.pos, *pointer), tk::Stroke{2.f, accent});
        break;
      }
  } else if (const auto* to = std::get_if<drag::WireFromInput>(&gc.drag); to && pointer) {
    // The pointer comes first here: curves run from output to input, and the loose end stands for
    // the output.
    for (const PortLayout& p : gc.ports)
      if (p.side == 0 && p.node == to->node && p.port == to->port) {
        painter.cubic_bezier(wire_curve(*pointer, p.pos), tk::Stroke{2.f, accent});
        break;
      }
  }

  // 20. The node search popup.
  if (gc.search_popup) gc.search_popup(app, ui, t);

  // 21. Status lines.
  const NodeCookErrors problems = session.node_cook_errors();
  // Lines stack upwards from the bottom right corner. The missing-node line takes the bottom place
  // when no node failed; otherwise it sits 2 points above the failure line, so a line whose top is
  // at 580 puts the next one's bottom at 578.
  Vec2 anchor{rect.max.x - 8.f, rect.max.y - 8.f};
  const tk::FontId status_font{11.f, tk::FontFamily::Proportional};
  const tk::Align2 bottom_right{tk::Align::Max, tk::Align::Max};
  if (!problems.errors.empty()) {
    const std::string line = tr_args("{glyph} {count} node(s) failed",
                                     {TrArg("glyph", kStatusGlyph), TrArg("count", problems.errors.size())});
    const Rect r = painter.text(anchor, bottom_right, line, status_font, error);
    anchor.y = r.min.y - 2.f;
  }
  if (problems.missing_nodes > 0) {
    const std::string line = tr_args("{glyph} {count} missing node(s), see the Console",
                                     {TrArg("glyph", kStatusGlyph), TrArg("count", problems.missing_nodes)});
    painter.text(anchor, bottom_right, line, status_font, warning);
  }
}

// Copies the records as the last drawing left them, in screen points, so the result does not
// depend on the canvas state afterwards. Nodes and ports outside the visible area are included,
// and the numeric port side becomes true for an output.
CanvasRecords graph_canvas_records(const GraphCanvasState& canvas) {
  CanvasRecords out;
  out.graph_view = canvas.canvas_rect;
  auto items = [](const std::vector<NodeRect>& rects, std::vector<CanvasItemRecord>& to) {
    to.reserve(rects.size());
    for (const NodeRect& r : rects) to.push_back({r.id, r.rect});
  };
  items(canvas.node_rects, out.nodes);
  items(canvas.frame_rects, out.frames);
  items(canvas.comment_rects, out.comments);
  items(canvas.pin_rects, out.pins);
  out.ports.reserve(canvas.ports.size());
  for (const PortLayout& p : canvas.ports) out.ports.push_back({p.node, p.port, p.label, p.side == 1, p.pos});
  return out;
}

}  // namespace olv::gui
