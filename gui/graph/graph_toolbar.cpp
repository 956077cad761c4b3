/*
 * Draws the graph panel's toolbar row and turns its clicks into document commands, a UI action or
 * a flag in the UI state. The command arguments come from functions that read nothing but their
 * parameters, which graph_toolbar fills from the GraphToolbarData snapshot. Node rectangles arrive
 * in screen space and go back to graph units through the snapshot's camera and canvas rectangle,
 * so all three have to come from the same editor and frame.
 */
#include "gui/graph/graph_toolbar.hpp"

#include <cmath>
#include <limits>

#include "engine/session.hpp"
#include "gui/graph/toolbar_navigation.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace graph_toolbar_detail {

constexpr float kToolbarButton = 22.f;

// JSON has no notation for infinity or NaN, so such a value becomes null here instead of reaching
// the writer.
Json finite_or_null(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

Json point_json(float x, float y) {
  JsonArray a;
  a.push_back(finite_or_null(x));
  a.push_back(finite_or_null(y));
  return Json(std::move(a));
}

// The graph point of screen point `s` under `camera` on `canvas_rect`.
tk::Vec2 graph_point(const GraphCamera& camera, tk::Rect canvas_rect, tk::Vec2 s) {
  const float zoom = camera.zoom;
  // With pan -40, zoom 2 and a canvas whose left edge is at 100, screen x 300 gives -40 + 200 / 2
  // = 60.
  return {camera.pan[0] + (s.x - canvas_rect.min.x) / zoom, camera.pan[1] + (s.y - canvas_rect.min.y) / zoom};
}

}  // namespace graph_toolbar_detail

bool toolbar_icon_button(tk::Ui& ui, std::string_view glyph, std::string_view tooltip) {
  // The tooltip is translated here, so callers pass the English text.
  return gui::icon_button(ui, glyph, tr(tooltip), graph_toolbar_detail::kToolbarButton, false).primary_clicked();
}

Json graph_align_arguments(const GraphToolbarData& data, std::string_view mode) {
  JsonArray ids;
  for (std::uint64_t id : data.selection) ids.push_back(Json(id));
  JsonObject args;
  args.insert_or_assign("graph", Json(static_cast<std::uint64_t>(data.graph)));
  args.insert_or_assign("ids", Json(std::move(ids)));
  args.insert_or_assign("mode", Json(std::string(mode)));
  // A mode flag counts only together with its target. If the target is absent, neither key is
  // added and the arguments look the same as those for the node graph.
  if (data.pattern_mode && data.pattern_owner) {
    args.insert_or_assign("pattern", Json(static_cast<std::uint64_t>(*data.pattern_owner)));
  } else if (data.function_mode && data.function_target) {
    args.insert_or_assign("function", function_graph_target_to_json_value(*data.function_target));
  }
  return Json(std::move(args));
}

Json selection_frame_arguments(std::span<const tk::Rect> screen_rects, const GraphCamera& camera, tk::Rect canvas_rect) {
  using namespace graph_toolbar_detail;
  // The box starts inside out, so the first rectangle replaces both corners. With no rectangles
  // the corners stay infinite and the finite test below returns the empty object.
  constexpr float inf = std::numeric_limits<float>::infinity();
  tk::Vec2 lo{inf, inf};
  tk::Vec2 hi{-inf, -inf};
  for (const tk::Rect& r : screen_rects) {
    // The running value has to be the first argument: std::min and std::max return it when the
    // comparison with a NaN fails, so a NaN coordinate leaves the box unchanged.
    lo = {std::min(lo.x, r.min.x), std::min(lo.y, r.min.y)};
    hi = {std::max(hi.x, r.max.x), std::max(hi.y, r.max.y)};
  }
  const tk::Vec2 a = graph_point(camera, canvas_rect, lo);
  const tk::Vec2 b = graph_point(camera, canvas_rect, hi);
  const float w = b.x - a.x;
  const float h = b.y - a.y;
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(w) || !std::isfinite(h)) return Json(JsonObject{});
  JsonArray rect;
  // The sizes carry the margins of both sides: 48 is 24 + 24 and 68 is 44 + 24. A box at (100,
  // 200) of 128 by 100 becomes {76, 156, 176, 168}, whose bottom edge 324 lies 24 below the box.
  for (float v : {a.x - 24.f, a.y - 44.f, w + 48.f, h + 68.f}) rect.push_back(Json(static_cast<double>(v)));
  JsonObject args;
  args.insert_or_assign("rect", Json(std::move(rect)));
  return Json(std::move(args));
}

Json navigation_pin_arguments(const GraphCamera& camera, tk::Rect canvas_rect) {
  using namespace graph_toolbar_detail;
  const tk::Vec2 size = canvas_rect.size();
  JsonObject args;
  // Half the canvas size is already relative to its corner, so the canvas origin drops out. Pan
  // -40, width 800 and zoom 2 give x = -40 + 400 / 2 = 160.
  args.insert_or_assign("at", point_json(camera.pan[0] + size.x * 0.5f / camera.zoom,
                                         camera.pan[1] + size.y * 0.5f / camera.zoom));
  return Json(std::move(args));
}

void graph_toolbar(OlvenicApp& app, tk::Ui& ui, const GraphToolbarData& data) {
  AppShell& shell = app.shell;
  // A narrow panel wraps the row rather than drawing past its edge.
  ui.horizontal_wrapped([&](tk::Ui& row) {
    // This raises a flag and leaves the camera alone; the one in `data` is a read-only copy.
    if (toolbar_icon_button(row, kFrameAllGlyph, "Frame all (F)")) app.ui_state.transient.frame_whole_graph = true;
    const bool can_align = data.selection.size() > 1;
    // Alignment needs at least two nodes. The click test repeats `can_align`, so no command runs
    // below that even if a disabled button were to report a click.
    row.add_enabled(can_align, [&](tk::Ui& group) {
      for (const AlignButton& b : kAlignButtons)
        if (toolbar_icon_button(group, b.glyph, b.tooltip) && can_align)
          run_document_command(shell, "graph.align", graph_align_arguments(data, b.mode));
    });
    tk::separator(row);
    // Calls the widget directly because toolbar_icon_button passes a fixed false as the last
    // argument, while this button has to show whether snapping is on.
    if (gui::icon_button(row, kSnapGlyph, tr("Snap to grid"), 22.f, app.ui_state.prefs.snap_to_grid).primary_clicked())
      run_ui_action(shell, row.ctx(), "ui.graph.snapToGrid");
    tk::separator(row);
    // With no selected rectangles the command still runs, with empty arguments.
    if (toolbar_icon_button(row, kAddFrameGlyph, "Add frame around the selection"))
      run_document_command(shell, "graph.frame.add",
                           selection_frame_arguments(data.selected_rects, data.camera, data.canvas_rect));
    // Unlike the frame and the pin, the comment is sent without any position.
    if (toolbar_icon_button(row, kAddCommentGlyph, "Add comment"))
      run_document_command(shell, "graph.comment.add", Json(JsonObject{}));
    if (toolbar_icon_button(row, kAddPinGlyph, "Add navigation pin"))
      run_document_command(shell, "graph.pin.add", navigation_pin_arguments(data.camera, data.canvas_rect));
    graph_toolbar_navigation(shell, row, data.pattern_mode, data.function_mode);
  });
}

}  // namespace olv::gui
