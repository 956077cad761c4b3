// The per-frame dock area.
#include "gui/docking/app_docking.hpp"
#include "gui/style/theme.hpp"
#include "vrell-libs/ui/docking/model.hpp"
#include "vrell-libs/ui/docking/render.hpp"

namespace olv::gui {

using namespace vrell;

DockStyle app_dock_style(tk::Context& ctx) {
  DockStyle style = DockStyle::from_visuals(ctx.style().visuals);
  const ThemeColors theme = theme_colors(ctx);
  style.font.size = 10.5f;
  style.tab_bar_height = 30.0f;
  style.splitter_width = 6.0f;
  style.min_panel_size = 60.0f;
  style.separator_stroke = Stroke{0.0f, Color32::transparent()};
  style.column_border = Stroke{0.0f, Color32::transparent()};
  style.window_stroke = Stroke{1.0f, theme.colors[slot::border]};
  style.panel_fill = style.tab_bar_fill = style.window_fill = theme.colors[slot::background];
  style.active_fill = style.bar_fill = theme.colors[slot::surface];
  style.text_color = theme.colors[slot::text];
  style.weak_text_color = theme.colors[slot::text_muted];
  style.accent_color = theme.colors[slot::accent];
  style.edge_zones_off = false;
  style.dock_on_release = false;
  return style;
}

namespace {
// The layout the dock area last drew, kept across frames.
struct DrawnLayout {
  Layout layout;
};

tk::Id drawn_layout_key() { return tk::Id::from_raw(kDockAreaId).with("drawn-layout"); }

// The dock style drawn with, kept with the visuals and the palette it was
// made from, and made again only when either changed (its labels are
// strings, which a style made every frame would allocate every frame).
struct KeptDockStyle {
  tk::Visuals visuals;
  ThemeColors theme;
  DockStyle style;
};

tk::Id dock_style_key() { return tk::Id::from_raw(kDockAreaId).with("dock-style"); }

const DockStyle& kept_dock_style(tk::Context& ctx) {
  const ThemeColors theme = theme_colors(ctx);
  KeptDockStyle& kept = ctx.data().get_or_insert_with<KeptDockStyle>(
      dock_style_key(), [&] { return KeptDockStyle{ctx.style().visuals, theme, app_dock_style(ctx)}; });
  if (!(kept.visuals == ctx.style().visuals) || !(kept.theme == theme))
    kept = KeptDockStyle{ctx.style().visuals, theme, app_dock_style(ctx)};
  return kept.style;
}
}  // namespace

void show_dock_area(DockAppState& app, tk::Ui& ui) {
  tk::Context& ctx = ui.ctx();
  const DockStyle& style = kept_dock_style(ctx);
  // The renderer draws a copy (panels may change the workspace while
  // drawing); it is renewed only when the layout changed.
  DrawnLayout& kept = ctx.data().get_or_insert_with<DrawnLayout>(drawn_layout_key(), [] { return DrawnLayout{}; });
  if (!(kept.layout == app.dock.workspace.layout)) kept.layout = app.dock.workspace.layout;
  const Layout& drawn = kept.layout;
  DockRenderOptions options;
  options.lock = app.action_gate != 255;
  options.locked = app.dock.workspace.locked;
  options.id = kDockAreaId;
  // The current monitors, so that native windows left off-screen come back
  // and a tab torn off opens on the monitor under the pointer.
  if (app.frame != nullptr) {
    std::vector<vrell::Monitor> now;
    for (const tk::MonitorInfo& m : app.frame->monitors())
      now.push_back({m.name.empty() ? std::nullopt : std::optional<std::string>(m.name),
                     vrell::Rect{m.rect.min.x, m.rect.min.y, m.rect.width(), m.rect.height()}, m.scale});
    if (!(now == app.monitors)) app.monitors = std::move(now);
  }
  options.monitors = app.monitors;
  options.frame = app.frame;
  options.focus = app.dock.focus_request;
  app.dock.focus_request.reset();

  AppTabViewer viewer(app);
  DockRenderResult result = dock_render(options, ui, drawn, style, viewer);
  if (result.error) dock_log("docking: " + dock_error_text(*result.error));
  for (vrell::tk::Event& e : result.forwarded_events) app.forwarded_keys.push_back(std::move(e));
  for (vrell::NativeFileDrop& d : result.native_file_drops)
    for (std::string& path : d.dropped) app.dropped_paths.push_back(std::move(path));

  if (!(app.dock.workspace.layout == drawn)) {
    forget_dock_widget_state(ctx, kDockAreaId);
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
