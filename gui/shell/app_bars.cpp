// The application's toolbar and status bar strips.
#include "gui/shell/app_bars.hpp"

#include "gui/shell/app.hpp"
#include "gui/shell/bars.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/style/theme.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

void draw_main_toolbar(OlvenicApp& app, tk::Context& ctx, tk::Rect strip) {
  tk::Ui bar(ctx, tk::LayerId::background(), tk::Id::of("main-toolbar"), strip, tk::Layout::left_to_right());
  const ToolbarContext toolbar{action_gate(app.shell, ctx), app.shell, ctx};
  const tk::Color32 accent = theme_colors(ctx).colors[slot::accent];
  bar.row_centered(strip.height(), [&](tk::Ui& row) {
    main_toolbar_left(row, toolbar, action_enabled(app.shell, "edit.undo"), action_enabled(app.shell, "edit.redo"));
    row.right_to_left([&](tk::Ui& right) { toolbar_product_label(right, accent); });
  });
}

void draw_status_bar(OlvenicApp& app, tk::Context& ctx, tk::Rect strip) {
  tk::Ui bar(ctx, tk::LayerId::background(), tk::Id::of("status-bar-panel"), strip, tk::Layout::left_to_right());
  const tk::Color32 muted = theme_colors(ctx).colors[slot::text_muted];
  const EngineStats stats{app.session.preview_size, app.last_cook_ms, app.session.cook_cache.get()};
  bar.row_centered(strip.height(), [&](tk::Ui& row) {
    status_bar_left(row, app.cooking, app.messages.status, muted);
    row.right_to_left([&](tk::Ui& right) { engine_stats_line(right, stats, app.stats_line, muted); });
  });
}

}  // namespace olv::gui
