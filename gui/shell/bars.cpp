// The shell's toolbar, status bar and small menu rows.
#include "gui/shell/bars.hpp"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <limits>

#include "core/version.hpp"
#include "engine/session.hpp"
#include "eval/cook_cache.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace {

// Draws the shell's bars and small menu rows from state the caller passes in, and turns clicks
// into action ids, hooks or document commands, so little is changed here directly. Toolbar clicks
// pass the action gate before they reach run_ui_action, while the 3D view's mesh list goes through
// run_document_command. The engine statistics line keeps its text and thread count in a
// StatsLineState that the caller must hold from frame to frame, since the count comes from system
// calls and a file read.
constexpr float kBarTextSize = 11.f;
constexpr float kToolbarGlyphSize = 24.f;
constexpr float kHeaderGlyphSize = 22.f;
constexpr float kToolbarGap = 6.f;

// One label at `size` points in `color`, published as a Label under its
// whole text. Wider than `max_width`, it shows as one row cut with "…".
tk::Response bar_label(tk::Ui& ui, std::string_view text, float size, tk::Color32 color,
                       float max_width = std::numeric_limits<float>::infinity()) {
  const tk::FontId font{size, tk::FontFamily::Proportional};
  std::shared_ptr<const tk::Galley> galley;
  if (!std::isfinite(max_width)) {
    // Without a width limit the text is laid out as it is, so its line breaks stay.
    galley = ui.ctx().layout(text, font, color);
  } else if (text.find('\n') == std::string_view::npos) {
    // The room left in a bar can come out negative, so the width is held at 0 or more.
    galley = ui.ctx().layout(text, font, color, std::max(max_width, 0.f), true);
  } else {
    std::string one_row(text);
    // A line break would start a second row, so a copy with spaces is laid out; the id and the
    // published label still use the original text.
    std::replace(one_row.begin(), one_row.end(), '\n', ' ');
    galley = ui.ctx().layout(one_row, font, color, std::max(max_width, 0.f), true);
  }
  // The id is built from the text, so a label whose text changes gets a new id.
  tk::Response r = ui.allocate_response_with_id(galley->size, ui.auto_id("label", text), tk::Sense::hover());
  ui.painter().galley(r.rect.min, galley);
  ui.ctx().describe_widget(r, AccessRole::Label, text);
  return r;
}

// Whole mebibytes, rounded down.
std::uint64_t whole_mebibytes(std::uint64_t bytes) { return bytes / 1048576; }

// The CPUs of the affinity mask; 0 when unknown.
std::uint32_t affinity_threads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 asks for the calling thread. The call also fails when the kernel's mask is larger than
  // cpu_set_t, which then counts as unknown.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

// The cgroup v2 CPU quota in whole CPUs, rounded up; 0 when unlimited or unknown.
std::uint32_t quota_threads() {
  std::ifstream in("/sys/fs/cgroup/cpu.max");
  std::string quota;
  double period = 0.0;
  // The file holds the quota and the period, as in "150000 100000", which is 1.5 CPUs and gives 2.
  // A missing file fails the extraction and ends here too.
  if (!(in >> quota >> period) || quota == "max" || !(period > 0.0)) return 0;
  double q = 0.0;
  try {
    // The quota was read as text because it may be the word "max"; other text that is no number
    // makes stod throw.
    q = std::stod(quota);
  } catch (...) {
    return 0;
  }
  if (!(q > 0.0)) return 0;
  const double cpus = std::ceil(q / period);
  // The range check comes before the cast, because converting a double that does not fit the
  // integer is undefined.
  return cpus >= 1.0 && cpus < 1e6 ? static_cast<std::uint32_t>(cpus) : 0;
}

}  // namespace

// ---- status bar and main toolbar

void status_bar_left(tk::Ui& ui, bool cooking, std::string_view status_line, tk::Color32 muted, float max_width) {
  // A running computation takes precedence over the status line, which is hidden until it ends;
  // the width limit applies to the status line alone.
  if (cooking) {
    tk::spinner(ui, 12.f);
    bar_label(ui, tr("Computing..."), kBarTextSize, muted);
  } else if (!status_line.empty()) {
    bar_label(ui, status_line, kBarTextSize, muted, max_width);
  }
}

tk::Response main_toolbar_button_body(tk::Ui& ui, bool enabled, std::string_view glyph, std::string_view hover_text) {
  return ui.add_enabled(enabled,
                        [&](tk::Ui& u) { return gui::icon_button(u, glyph, hover_text, kToolbarGlyphSize, false); });
}

tk::Response favorite_button_body(tk::Ui& ui, bool enabled, std::string_view hover_text, bool selected) {
  return ui.add_enabled(enabled, [&](tk::Ui& u) {
    return gui::icon_button(u, "\uE46A", hover_text, kHeaderGlyphSize, selected);
  });
}

void toolbar_action_button(const ToolbarContext& toolbar, tk::Ui& ui, std::string_view icon, std::string_view label,
                           std::string_view action, bool enabled) {
  // The gate is asked again on each draw, so a button greys out as soon as the gate refuses its
  // action.
  const bool usable = enabled && action_gate_allows(toolbar.gate, action);
  const tk::Response r = main_toolbar_button_body(ui, usable, icon, label);
  if (r.primary_clicked()) run_ui_action(toolbar.app, toolbar.ctx, action);
}

void main_toolbar_left(tk::Ui& ui, const ToolbarContext& toolbar, bool undo_enabled, bool redo_enabled) {
  // Passing true leaves the decision to the gate; undo and redo also depend on the history state
  // the caller worked out.
  toolbar_action_button(toolbar, ui, "\uE236", tr("New graph... (Ctrl+N)"), "ui.newGraph", true);
  toolbar_action_button(toolbar, ui, "\uE256", tr("Open package... (Ctrl+O)"), "file.open", true);
  toolbar_action_button(toolbar, ui, "\uE248", tr("Save (Ctrl+S)"), "file.save", true);
  ui.add_space(kToolbarGap);
  toolbar_action_button(toolbar, ui, "\uE08A", tr("Undo (Ctrl+Z)"), "edit.undo", undo_enabled);
  toolbar_action_button(toolbar, ui, "\uE08C", tr("Redo (Ctrl+Y)"), "edit.redo", redo_enabled);
  ui.add_space(kToolbarGap);
  toolbar_action_button(toolbar, ui, "\uEAF0", tr("Export outputs... (Ctrl+Shift+E)"), "ui.export", true);
}

void toolbar_product_label(tk::Ui& ui, tk::Color32 accent) { tk::label(ui, "Olvenic", tk::TextStyle::strong(), accent); }

// ---- Explorer header

void explorer_header_row(AppShell& app, tk::Context& ctx, tk::Ui& ui) {
  if (gui::icon_button(ui, "\uE236", tr("New graph..."), kHeaderGlyphSize, false).primary_clicked())
    run_ui_action(app, ctx, "ui.newGraph");
  if (gui::icon_button(ui, "\uE256", tr("Open package..."), kHeaderGlyphSize, false).primary_clicked())
    run_ui_action(app, ctx, "file.open");
  const bool active = app.session.package_open;
  ui.add_enabled(true, [&](tk::Ui& row) { explorer_package_buttons(app, ctx, row, active); });
}

void explorer_package_buttons(AppShell& app, tk::Context& ctx, tk::Ui& ui, bool package_active) {
  ui.add_enabled(package_active, [&](tk::Ui& row) {
    if (gui::icon_button(row, "\uE248", tr("Save package"), kHeaderGlyphSize, false).primary_clicked())
      run_ui_action(app, ctx, "file.save");
    if (gui::icon_button(row, "\uEAF0", tr("Export outputs..."), kHeaderGlyphSize, false).primary_clicked()) {
      // Exactly what "ui.export" does: the dialog on its outputs page.
      app.ui.export_tab = ExportTab::FromGraph;
      app.ui.windows.export_window = true;
    }
    // The hook is tested after the button is drawn, so without a hook the button still shows and a
    // click does nothing.
    if (gui::icon_button(row, "\uE2CA", tr("Import bitmap..."), kHeaderGlyphSize, false).primary_clicked() &&
        app.hooks.file_action)
      (void)app.hooks.file_action(app, "file.importBitmap");
  });
}

// ---- 3D view

void scene_mesh_list(AppShell& app, tk::Ui& ui) {
  // This is a reference into the session, so once a click has changed the scene, the rows further
  // down compare with the new one.
  const std::string& scene = app.session.package.view_3d.scene;
  for (const PreviewMeshChoice& mesh : PREVIEW_MESHES) {
    const bool selected = scene == mesh.id;
    // The id comes from the mesh and not from its translated label, so it stays the same when the
    // language changes.
    tk::Response r = ui.with_id(mesh.id, [&](tk::Ui& u) { return tk::selectable_label(u, selected, tr(mesh.label)); });
    if (r.primary_clicked()) {
      JsonObject args;
      args.insert_or_assign("scene", Json(std::string(mesh.id)));
      (void)run_document_command(app, "view.3d", Json(std::move(args)));
    }
  }
}

void view3d_menu_bar(tk::Ui& ui, const std::function<void(tk::Ui&)>& contents) {
  const tk::Vec2 min{ui.available_width(), ui.style().spacing.interact_size.y};
  tk::menu_bar(ui, [&](tk::Ui& row) {
    // Taken before the menus are laid out, while the available area still starts at the bar's top
    // left corner.
    const tk::Rect top = tk::Rect::from_min_size(row.available_rect().min, min);
    // A narrow view wraps the menus rather than cutting off the last ones.
    if (contents) row.horizontal_wrapped(contents);
    // Reserves the full width and one row of height, even when there are no contents.
    row.advance_past(top);
  });
}

void view3d_menu_bar_buttons(AppShell& app, tk::Ui& ui, const View3dMenuBodies& bodies) {
  // The index is cast to View3dMenu and also picks the body, so titles, enum values and bodies
  // must keep the same order.
  for (std::size_t i = 0; i < kView3dMenuTitles.size(); ++i) {
    // Keyed by the English title: an open menu stays open when the
    // language changes.
    ui.with_id(kView3dMenuTitles[i], [&](tk::Ui& u) {
      tk::menu_button(u, tr(kView3dMenuTitles[i]),
                      [&](tk::Ui& menu) { view3d_menu_body(static_cast<View3dMenu>(i), app, menu, bodies); });
    });
  }
}

void view3d_menu_body(View3dMenu menu, AppShell& app, tk::Ui& ui, const View3dMenuBodies& bodies) {
  const auto& body = bodies[static_cast<std::size_t>(menu)];
  // A menu without a body opens empty.
  if (body) body(app, ui);
}

// ---- engine statistics

std::string engine_stats_text(std::uint32_t threads, float last_cook_ms, std::optional<std::uint32_t> preview_limit,
                              std::uint64_t cache_bytes, std::string_view version) {
  const std::string preview =
      preview_limit ? std::to_string(*preview_limit) + " px" : std::string(tr("full size"));
  char ms[64];
  // Rounds to whole milliseconds, so 12.6 shows as 13. The buffer holds even the largest float,
  // which has 39 digits.
  std::snprintf(ms, sizeof ms, "%.0f", static_cast<double>(last_cook_ms));
  std::string out;
  out.reserve(128);
  out.append(tr("Engine")).append(": CPU (").append(std::to_string(threads)).append(" ").append(tr("threads"));
  out.append(")  |  ").append(tr("Last compute")).append(": ").append(ms).append(" ms");
  out.append("  |  ").append(tr("Preview")).append(": ").append(preview);
  out.append("  |  ").append(tr("Cache")).append(": ").append(std::to_string(whole_mebibytes(cache_bytes))).append(" MB");
  out.append("  |  ").append(tr("Version")).append(" ").append(version);
  return out;
}

std::uint32_t available_threads() {
  std::uint32_t n = affinity_threads();
  const std::uint32_t quota = quota_threads();
  // The smaller known count wins: 8 CPUs in the mask with a quota of 2 give 2. A 0 on either side
  // means unknown and is passed over, and with both unknown the result is 1.
  if (quota > 0 && (n == 0 || quota < n)) n = quota;
  return n > 0 ? n : 1;
}

void engine_stats_line(tk::Ui& ui, const EngineStats& stats, StatsLineState& state, tk::Color32 muted) {
  const std::uint64_t bytes = stats.cache ? stats.cache->total_size() : 0;
  const double now = ui.ctx().input().time();
  // A negative time means the count was never read. After that it is read at most once a second,
  // and also when the clock has gone backwards, which would otherwise hold the old count until the
  // time caught up.
  if (state.threads_checked_at < 0.0 || now - state.threads_checked_at >= 1.0 || now < state.threads_checked_at) {
    state.threads = state.read_threads ? state.read_threads() : available_threads();
    if (state.threads == 0) state.threads = 1;
    state.threads_checked_at = now;
  }
  // The text is made again only when something it shows changed.
  const float ms = stats.last_cook_ms;
  std::uint32_t ms_bits = 0;
  static_assert(sizeof ms_bits == sizeof ms);
  // The bits are compared instead of the float, because a NaN never equals itself and would have
  // the text rebuilt in each frame.
  std::memcpy(&ms_bits, &ms, sizeof ms);
  // The values are kept as coarse as the text shows them: a cache growing from 10.2 to 10.9 MiB
  // changes nothing. 1 << 40 stands for no preview limit, as no 32-bit limit can reach it.
  const std::array<std::uint64_t, 5> made_of{
      state.threads, ms_bits, stats.preview_limit ? *stats.preview_limit : (1ull << 40), whole_mebibytes(bytes),
      static_cast<std::uint64_t>(arabic_active())};
  // The empty check makes the first call build the text even if the stored values happen to match.
  if (made_of != state.made_of || state.text.empty()) {
    state.text = engine_stats_text(state.threads, ms, stats.preview_limit, bytes, olvenic_version);
    state.made_of = made_of;
  }
  bar_label(ui, state.text, kBarTextSize, muted);
}

}  // namespace olv::gui
