/*
 * Computes the camera that fits a graph into its canvas, and draws and hit-tests small canvas
 * items. frame_graph_view lays the nodes out afresh, collects their boxes and stores what
 * framed_camera makes of them in the ui state. framed_camera works on plain rectangles and touches
 * no state.
 */
#include "gui/graph/view_framing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/session.hpp"
#include "gui/graph/canvas_state.hpp"
#include "gui/graph/node_layout.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

using vrell::tk::Rect;
using vrell::tk::Vec2;

GraphCamera framed_camera(std::span<const Rect> boxes, Vec2 view) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // An inside-out box: the first rectangle replaces all four sides. With no rectangles it stays
  // infinite and the default camera below is returned.
  Rect b{{inf, inf}, {-inf, -inf}};
  for (const Rect& r : boxes) {
    b.min.x = std::min(b.min.x, r.min.x), b.min.y = std::min(b.min.y, r.min.y);
    b.max.x = std::max(b.max.x, r.max.x), b.max.y = std::max(b.max.y, r.max.y);
  }
  const bool finite =
      std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.max.x) && std::isfinite(b.max.y);
  // Only the width is tested here; a height of zero is harmless because the padding keeps the
  // divisor at 80.
  if (!finite || !(b.max.x > b.min.x)) return GraphCamera{{-60.f, -60.f}, 0.8f};
  const float w = b.max.x - b.min.x, h = b.max.y - b.min.y;
  // Bounds of 720 × 400 in a view of 800 × 600 give min(800 / 800, 600 / 480) = 1.
  const float zoom = std::clamp(std::min(view.x / (w + 80.f), view.y / (h + 80.f)), 0.1f, 1.5f);
  const Vec2 centre{(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f};
  // The pan is the graph point at the view's top left, so half the view is converted to graph
  // units. In the example above, with bounds from (0, 0), it is (-40, -100).
  return GraphCamera{{centre.x - view.x / 2.f / zoom, centre.y - view.y / 2.f / zoom}, zoom};
}

void frame_graph_view(AppShell& app, Rect canvas, bool selection_only) {
  const PackageState& pkg = app.session.package;
  if (pkg.active_graph >= pkg.document.graphs.size()) return;
  const Graph& g = pkg.document.graphs[pkg.active_graph];
  const GraphIndex index = g.nodes_by_id();
  // Laid out without a drag in progress, so the boxes are the nodes' resting places.
  const std::vector<NodeLayout> layouts = layout_graph_nodes(g, pkg.document, index, {}, CanvasDrag{},
                                                             app.ui.prefs.thumbnails, false);
  std::vector<Rect> boxes;
  boxes.reserve(layouts.size() + g.frames.size());
  for (const NodeLayout& l : layouts) {
    // If no selected node has a layout, the list stays empty and the camera goes to its default.
    if (selection_only && std::find(pkg.selection.begin(), pkg.selection.end(), l.id) == pkg.selection.end()) continue;
    boxes.push_back(l.rect);
  }
  if (!selection_only)
    for (const Frame& f : g.frames)
      boxes.push_back({{f.rect[0], f.rect[1] - 32.f}, {f.rect[0] + f.rect[2], f.rect[1] + f.rect[3]}});
  app.ui.graph_camera = framed_camera(boxes, canvas.size());
}

vrell::tk::Color32 canvas_label_plate(vrell::tk::Color32 text) {
  // Premultiplied bytes: the colour's brightness is its channels against its alpha.
  const int sum = int{text.r} + int{text.g} + int{text.b};
  // Light means an average channel of at least half the alpha. White at alpha 128 has a sum of
  // 384, and 768 >= 384 still counts as light.
  return sum * 2 >= 3 * int{text.a} ? vrell::tk::Color32::black_alpha(160) : vrell::tk::Color32::white_alpha(200);
}

void draw_canvas_label(const vrell::tk::Painter& painter, vrell::tk::Align2 align, std::string_view text,
                       vrell::tk::Color32 color, float x, float y, float zoom) {
  // Zoom 1 gives 10.5 points; zoom 0.5 would give 5.25 and is held at 6.
  const float size = std::clamp(zoom * 10.5f, 6.f, 14.f);
  const auto galley = painter.layout(text, vrell::tk::FontId{size, vrell::tk::FontFamily::Proportional}, color);
  const float w = galley->size.x, h = galley->size.y;
  const float x0 = align.x == vrell::tk::Align::Min ? x : align.x == vrell::tk::Align::Center ? x - w / 2.f : x - w;
  const float y0 = y - h / 2.f;
  // The plate needs the measured text size and must be painted before the text to lie under it.
  painter.rect_filled({{x0 - 2.f, y0 - 2.f}, {x0 + w + 2.f, y0 + h + 2.f}}, vrell::tk::CornerRadius::same(2.f),
                      canvas_label_plate(color));
  painter.galley({x0, y0}, galley);
}

bool pointer_near_rect(const vrell::tk::Ui& ui, Rect rect) {
  const std::optional<Vec2> p = ui.ctx().input().pointer().hover_pos();
  if (!p) return false;
  const Rect grown{{rect.min.x - 8.f, rect.min.y - 8.f}, {rect.max.x + 8.f, rect.max.y + 8.f}};
  if (!rect_holds(grown.intersect(ui.clip_rect()), *p)) return false;
  const std::optional<vrell::tk::LayerId> top = ui.ctx().layer_id_at(*p);
  // Something on a higher layer, such as an open menu, keeps the rectangle from reacting beneath
  // it.
  return top && *top == ui.layer_id();
}

}  // namespace olv::gui
