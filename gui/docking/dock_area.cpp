// The per-frame dock area.
#include "gui/docking/app_docking.hpp"
#include "vrell-libs/ui/docking/model.hpp"
#include "vrell-libs/ui/docking/render.hpp"

namespace olv::gui {

using namespace vrell;

void show_dock_area(DockAppState& app, DockUi& ui, DockToolkitMemory& memory, const ToolkitLook& look) {
  DockStyle style = dock_style_from_theme(look);
  style.tab_font = FontId{FontId::Family::Proportional, {}, 10.5f};
  style.tab_bar_height = 30.0f;
  style.separator_width = 6.0f;
  style.min_panel_extent = 60.0f;
  style.drop_edges_need_tabs = false;
  style.stroke_width = 1.0f;
  style.stroke_color = app.theme_stroke;
  style.text_color = app.theme_text;
  style.handle_color = app.theme_colors[0];
  for (std::size_t i = 0; i < style.colors.size(); ++i) style.colors[i] = app.theme_colors[i + 1];
  style.extra = 0;
  style.flags[0] = false;

  // The renderer draws a copy: panels may change the workspace while drawing.
  const Layout drawn = app.dock.workspace.layout;
  DockRenderOptions options;
  options.lock = app.action_gate != 255;
  options.id = kDockAreaId;
  // The current monitors, so that native windows left off-screen come back.
  options.monitors = app.monitors;
  options.focus = app.dock.focus_request;
  app.dock.focus_request.reset();

  AppTabViewer viewer(app);
  DockRenderResult result = dock_render(options, ui, drawn, style, viewer);
  if (result.error) dock_log("docking: " + dock_error_text(*result.error));

  if (!(app.dock.workspace.layout == drawn)) {
    forget_dock_widget_state(memory, kDockAreaId);
    return;
  }
  for (DockOp& op : result.ops) {
    Workspace clone = app.dock.workspace;
    auto applied = apply_workspace_op(clone, std::move(op), RuleSource::locked_app(clone.locked));
    if (!applied) {
      dock_log("a panel move was not applied: " + dock_error_text(applied.error()));
      continue;
    }
    if (check_graph_rules(clone)) {
      dock_log("a panel move would break the graph's rules");
      continue;
    }
    app.dock.workspace = std::move(clone);
  }
}

}  // namespace olv::gui
