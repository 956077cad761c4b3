// The application's toolbar and status bar strips.
#include "gui/shell/app_bars.hpp"

#include <algorithm>

#include "gui/shell/app.hpp"
#include "gui/shell/bars.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/style/theme.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace {
// Between the end of a cut status line and the statistics.
constexpr float kStatusStatsGap = 16.f;
}  // namespace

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
    // The statistics first: the status line gets the room they leave.
    const tk::Rect all = row.available_rect();
    tk::Ui right = row.child_in(all, tk::Layout::right_to_left());
    engine_stats_line(right, stats, app.stats_line, muted);
    const float room = right.min_rect().min.x - all.min.x - kStatusStatsGap;
    status_bar_left(row, app.cooking, app.messages.status, muted, room);
    row.advance_past(right.min_rect());
  });
  // The line is cleared at its time even when nothing else moves.
  const MessageBoard& board = app.messages;
  if (!board.status.empty()) ctx.request_repaint_after(std::max(0.0, board.status_expires_at - board.now));
}

}  // namespace olv::gui
