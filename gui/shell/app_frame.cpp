// The shell's frame steps on the application object.
#include "gui/shell/app_frame.hpp"

#include "gui/function/function_menus.hpp"
#include "gui/graph/graph_actions.hpp"
#include "gui/graph/graph_panel.hpp"
#include "gui/shell/package_views.hpp"
#include "gui/function/function_actions.hpp"
#include "gui/graph/graph_navigation.hpp"
#include "gui/function/function_canvas.hpp"
#include "gui/pattern/fxmap_canvas.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "gui/docking/app_docking.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/explorer/explorer_panel.hpp"
#include "gui/graph/graph_canvas.hpp"
#include "gui/library/library_install.hpp"
#include "gui/olvenic_app/autosave.hpp"
#include "gui/graph/canvas_input.hpp"
#include "gui/graph/wire_actions.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/app_bars.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/guarded.hpp"
#include "gui/shell/shortcuts.hpp"
#include "gui/shell/title_bar_row.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/shell/updates.hpp"
#include "gui/style/theme.hpp"
#include "gui/view3d/view3d_panel.hpp"
#include "gui/windows/dialog_windows.hpp"
#include "vrell-libs/toolkit/shell_sdl/frame.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace {

// Heights in points of the three fixed strips. draw_bars places the strips with them and
// draw_dock_area gives the panels what is left: in a window 800 points high the panels run from 54
// (24 + 30) to 778 (800 - 22).
constexpr float kMenuBarHeight = 24.f;
constexpr float kToolbarHeight = 30.f;
constexpr float kStatusBarHeight = 22.f;
constexpr float kGripEdge = 5.f;
constexpr float kGripCorner = 12.f;

// Goes through the frame's button records, not the state of the buttons at its end, so a press
// already released within the same frame still counts.
bool frame_has_press(const tk::Context& ctx) {
  for (const tk::PointerButtonRecord& r : ctx.input().pointer().button_events())
    if (r.pressed) return true;
  return false;
}

// Finds the end of a click that began and ended within one frame, which shell_draw's gesture flag
// never saw open.
bool frame_has_release(const tk::Context& ctx) {
  for (const tk::PointerButtonRecord& r : ctx.input().pointer().button_events())
    if (!r.pressed) return true;
  return false;
}

void draw_bars(OlvenicApp& app, tk::Context& ctx, tk::Frame& frame) {
  const tk::Rect screen = ctx.screen_rect();
  const tk::LayerId layer = tk::LayerId::background();
  tk::Ui menu(ctx, layer, tk::Id::of("menu-bar-panel"),
              tk::Rect{screen.min, {screen.max.x, screen.min.y + kMenuBarHeight}}, tk::Layout::left_to_right());
  menu_bar_row(menu, app.shell, frame, app.window_buttons);
  draw_main_toolbar(app, ctx,
                    tk::Rect{{screen.min.x + 6.f, screen.min.y + kMenuBarHeight},
                             {screen.max.x - 6.f, screen.min.y + kMenuBarHeight + kToolbarHeight}});
  draw_status_bar(app, ctx,
                  tk::Rect{{screen.min.x + 8.f, screen.max.y - kStatusBarHeight}, {screen.max.x - 8.f, screen.max.y}});
}

// The dock workspace is moved out of `ui_state` for the drawing and moved back afterwards. In
// between, `ui_state.dock` holds a usable workspace only while `draw_panel` has swapped it in.
void draw_dock_area(OlvenicApp& app, tk::Context& ctx, tk::Frame& frame) {
  const tk::Rect screen = ctx.screen_rect();
  // The record of the last frame, its texts made again in the room they had.
  DockAppState& state = app.dock_area;
  state.dock = std::move(app.ui_state.dock);
  state.action_gate = action_gate(app.shell, ctx);
  // A null frame stands for native panel windows being switched off, see shell_start.
  state.frame = app.shell_frame.native_windows ? &frame : nullptr;
  state.properties_title.clear();
  properties_tab_title(state.properties_title, app.shell, app.editor_selections);
  state.mesh_name = mesh_display_name(app.session);
  state.view2d_title.clear();
  view2d_tab_title(state.view2d_title, app);
  state.tr = [](std::string_view english) { return tr(english); };
  state.active_graph = 0;
  if (app.session.package_open) {
    const auto& graphs = app.session.package.document.graphs;
    // Resizing keeps the strings already there, so the assignments below can reuse their memory
    // from frame to frame.
    state.graph_names.resize(graphs.size());
    for (std::size_t i = 0; i < graphs.size(); ++i) {
      // Enough of each name for a title (append_subject_title marks the cut).
      std::string& name = state.graph_names[i];
      name.assign(title_subject(graphs[i].name));
      if (graphs[i].name.size() > kTitleSubjectBytes) name.append("\u2026");
    }
    state.active_graph = app.session.package.active_graph;
  } else {
    state.graph_names.clear();
  }
  const tk::Rect area{{screen.min.x, screen.min.y + kMenuBarHeight + kToolbarHeight},
                      {screen.max.x, screen.max.y - kStatusBarHeight}};
  tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("dock-area"), area, tk::Layout::top_down(), area);
  // The record outlives this call and keeps the callback with its reference to the application.
  // That holds because the application owns the record; other locals of this function must not be
  // captured by reference.
  state.draw_panel = [&app](DockAppState& dock, tk::Ui& body, vrell::Panel panel) {
    // A panel may show another one (`show_panel` on the application's
    // state): it sees the live workspace while it draws.
    std::swap(app.ui_state.dock, dock.dock);
    if (panel == vrell::Panel::Graph)
      graph_panel(app, body);
    else if (panel == vrell::Panel::View3d)
      view3d_panel(app, body);
    else if (panel == vrell::Panel::View2d)
      view2d_panel(app, body);
    else
      panel_body(panel, app.shell, body, app.panel_bodies);
    // Must run on every way out of the callback. Without it the live workspace would stay in
    // `ui_state`, where the move after `show_dock_area` overwrites it with the emptied one.
    std::swap(app.ui_state.dock, dock.dock);
  };
  show_dock_area(state, ui);
  app.ui_state.dock = std::move(state.dock);
  // Keys and dropped files that native panel windows passed on are queued for the next frame;
  // raw_input_hook adds the keys to the main window's input. Both lists are cleared below because
  // the record is kept, and their moved-from entries would be queued again.
  for (tk::Event& e : state.forwarded_keys) app.native_keys.push_back(std::move(e));
  for (std::string& path : state.dropped_paths) app.native_drops.push_back({std::move(path)});
  state.forwarded_keys.clear();
  state.dropped_paths.clear();
}

// One toast's text as it shows in the overlay: one label in the colour of
// the toast's kind, wrapped within `width` points.
std::shared_ptr<const tk::Galley> toast_text_row(tk::Context& ctx, std::string_view text, tk::Color32 color,
                                                 float width) {
  return ctx.layout(text, tk::FontId{}, color, width);
}

// Oldest first, bottom-aligned at 16 points left and 36 up from the
// window's bottom-right corner, 4 points apart.
void draw_toasts(OlvenicApp& app, tk::Context& ctx) {
  const std::vector<Toast>& toasts = app.messages.toasts;
  if (toasts.empty()) return;
  // Expired toasts are removed by the frame update, so frames must keep coming while one is shown,
  // even without input.
  ctx.request_repaint_after(kToastRepaintSeconds);
  constexpr float kWidth = 380.f, kMarginX = 10.f, kMarginY = 6.f, kGap = 4.f;
  const ThemeColors colors = theme_colors(ctx);
  const tk::LayerId layer{tk::Order::Foreground, tk::Id::of("toasts")};
  const tk::Painter painter(ctx, layer);
  // Two passes: the stack is aligned at its bottom, so the heights of all the toasts are needed
  // before the first one can be placed.
  std::vector<std::shared_ptr<const tk::Galley>> galleys;
  float total = 0.f;
  for (const Toast& t : toasts) {
    galleys.push_back(toast_text_row(ctx, t.text, colors.colors[slot::text_strong], kWidth - 2 * kMarginX));
    total += galleys.back()->size.y + 2 * kMarginY;
  }
  // There is one gap fewer than there are toasts; the count cannot wrap below zero, as an empty
  // list has returned above.
  total += kGap * static_cast<float>(toasts.size() - 1);
  const tk::Rect screen = ctx.screen_rect();
  const float right = screen.max.x - 16.f;
  // With the window's bottom at 800 and two texts 18 points high, each box is 30 high and the
  // total is 64. The boxes then span 700 to 730 and 734 to 764, ending 36 points above the bottom.
  float y = screen.max.y - 36.f - total;
  for (std::size_t i = 0; i < toasts.size(); ++i) {
    const float h = galleys[i]->size.y + 2 * kMarginY;
    const tk::Rect box{{right - kWidth, y}, {right, y + h}};
    painter.rect_filled(box, tk::CornerRadius::same(8.f), colors.colors[slot::surface]);
    painter.rect_stroke(box, tk::CornerRadius::same(8.f),
                        tk::Stroke{1.f, colors.colors[toasts[i].error ? slot::error : slot::accent]});
    painter.galley(box.min + tk::Vec2{kMarginX, kMarginY}, galleys[i]);
    y += h + kGap;
  }
}

// One zone at the window's border where a drag resizes the window; `key` tells its widget id and
// layer from those of the other zones.
struct Grip {
  tk::Rect rect;
  tk::CursorIcon cursor;
  tk::ResizeDirection direction;
  const char* key;
};

void draw_resize_grips(OlvenicApp& app, tk::Context& ctx, tk::Frame& frame) {
  const tk::ViewportInfo& info = frame.info();
  // Grips exist only while the application draws its own title bar, and not while the window fills
  // the screen.
  if (!app.window_buttons || info.maximized || info.fullscreen) return;
  const tk::Rect r = ctx.screen_rect();
  const float c = kGripCorner, e = kGripEdge;
  using D = tk::ResizeDirection;
  using C = tk::CursorIcon;
  // Corners last: later zones lie on top, and the corners over the edges.
  const Grip grips[] = {
      {{r.min, {r.max.x, r.min.y + e}}, C::ResizeVertical, D::North, "n"},
      {{{r.min.x, r.max.y - e}, r.max}, C::ResizeVertical, D::South, "s"},
      {{{r.max.x - e, r.min.y}, r.max}, C::ResizeHorizontal, D::East, "e"},
      {{r.min, {r.min.x + e, r.max.y}}, C::ResizeHorizontal, D::West, "w"},
      {{r.min, r.min + tk::Vec2{c, c}}, C::ResizeNorthWest, D::NorthWest, "nw"},
      {{{r.max.x - c, r.min.y}, {r.max.x, r.min.y + c}}, C::ResizeNorthEast, D::NorthEast, "ne"},
      {{{r.min.x, r.max.y - c}, {r.min.x + c, r.max.y}}, C::ResizeSouthWest, D::SouthWest, "sw"},
      {{r.max - tk::Vec2{c, c}, r.max}, C::ResizeSouthEast, D::SouthEast, "se"},
  };
  for (const Grip& g : grips) {
    // A layer per zone: a layer covers the union of its widgets, and one
    // layer for all eight would cover the whole window and take every
    // press from the panels below.
    const tk::Id id = tk::Id::of("resize-grip").with(g.key);
    const tk::Response resp = ctx.interact(g.rect, id, tk::Sense::drags(), tk::LayerId{tk::Order::Foreground, id});
    if (resp.hovered || resp.dragged) ctx.set_cursor(g.cursor);
    // Sent once, in the frame the drag starts, not for every frame it lasts.
    if (resp.drag_started) frame.send(tk::vc::BeginResize{g.direction});
  }
}

}  // namespace

// Only builds the path and creates nothing. USERPROFILE goes before HOME, and a variable that is
// set but empty counts as missing. With only HOME=/home/user, "autosave" gives
// /home/user/Documents/Olvenic/autosave.
std::filesystem::path documents_folder(std::string_view sub) {
  std::filesystem::path base;
  if (const char* p = std::getenv("USERPROFILE"); p != nullptr && *p != '\0') base = p;
  else if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') base = h;
  else base = ".";  // relative on purpose: nothing is checked here
  return base / "Documents" / "Olvenic" / std::string(sub);
}

// Runs after the constructor, which closed the Home window, and before `create` looks for left
// autosaves, which may open Home whatever the preference says. Called later, this assignment would
// undo that.
void shell_start(OlvenicApp& app) {
  app.ui_state.windows.home = app.ui_state.prefs.show_home;
  // Scenarios written for floating panels inside the main window keep them there.
  if (const char* v = std::getenv("OLVENIC_NATIVE_WINDOWS"); v != nullptr && std::string_view(v) == "0")
    app.shell_frame.native_windows = false;
}

// Called from the constructor, before any frame. The hooks keep a reference to `app`, so the
// object must stay at its address for as long as they can be called.
void shell_build(OlvenicApp& app) {
  // Minutes to seconds on the frame clock: 5 minutes put the first deadline at 300.
  app.autosave.next_autosave_at = static_cast<double>(app.ui_state.prefs.autosave_minutes) * 60.0;
  app.shell.hooks.close_window = [&app](AppShell&) { app.shell_frame.close_requested = true; };
  // The node last selected names a node of the package it was selected in;
  // in the package shown next the same id may be another node.
  app.shell.hooks.shown_package_replaced = [&app](AppShell&) { app.editor_selections.last_selected_node.reset(); };
  app.shell.push_error_toast = [&app](AppShell&, std::string text) {
    push_toast(app.messages, app.session, std::move(text), true);
  };
  // Through the application's runner, which the test harness records.
  app.shell.run_engine = [&app](Session&, std::string_view id, const Json& args) {
    // `false` runs the command inside the open undo group, not as a step of its own. The session
    // passed in is ignored: the runner uses the application's.
    return app.run_engine_command(id, args, false);
  };
  sync_prefs_to_session(app.shell);
  install_function_menus(app);
  install_file_hooks(app);
  install_explorer_panel(app);
  install_guard_hooks(app);
  install_updater_hooks(app);
  install_library_panel(app);
  install_wire_action_hooks(app);
  install_graph_actions(app);
  install_graph_canvas_input(app);
  install_graph_navigation(app);
  install_fxmap_editor(app);
  install_function_canvas(app);
  install_function_editor_input(app);
}

// Runs before the frame's control requests, file dialog answers and drops, so what those change
// does not join the gesture that a new press has just ended.
void shell_update_input(OlvenicApp& app, tk::Context& ctx) {
  // 4. Interface scale, never under a held button.
  const float wanted = app.ui_state.prefs.ui_scale;
  // Values are held within 0.5 to 3: 0.2 becomes 0.5. NaN is tested apart because std::clamp would
  // hand it back unchanged.
  const float scale = std::isnan(wanted) ? 1.0f : std::clamp(wanted, 0.5f, 3.0f);
  // The difference is checked every frame, so a scale chosen while a button is down is applied in
  // the first frame after its release. The tolerance keeps rounding from setting the factor again
  // and again.
  if (std::fabs(ctx.zoom_factor() - scale) > 0.001f && !ctx.input().pointer().any_down()) ctx.set_zoom_factor(scale);
  // 5. A new press never merges into the previous step.
  if (frame_has_press(ctx)) app.session.finish_edit_gesture();
}

// The order matters. Package changes made earlier in the frame update reach the views first, and
// stale references are dropped before a shortcut can run an action on them.
void shell_update(OlvenicApp& app, tk::Context& ctx, tk::Frame&) {
  sync_prefs_to_session(app.shell);  // 10
  sync_package_view(app, app.shown_documents);
  take_stored_graph_camera(app);
  update_background_cook(app, ctx);  // 11
  // Set here in the first frame because it needs the context's repaint handle, which shell_build
  // does not have.
  if (!app.autosave.wake)
    app.autosave.wake = [repaint = ctx.repaint_handle()]() mutable { repaint.request_repaint(); };
  (void)autosave_timer(app, app.frame_time);  // 12
  update_step(app, ctx);  // 13
  drop_stale_references(app.shell);  // 14
  dispatch_shortcut(app.shell, ctx);  // 15
  // Text a shortcut has just copied goes out at once; shell_draw repeats this for text set while
  // drawing. Moving the text out leaves the optional engaged, so without the reset the next check
  // would copy again.
  if (app.shell.pending_clipboard_text) {  // 16
    ctx.copy_text(std::move(*app.shell.pending_clipboard_text));
    app.shell.pending_clipboard_text.reset();
  }
}

// Appends to `out` without clearing it. A modified package "Wood" gives "*Wood - Olvenic"; one
// without a name gives plain "Olvenic", with no star even when modified.
void append_main_window_title(std::string& out, bool package_open, std::string_view package_name, bool modified) {
  if (!package_open || package_name.empty()) {
    out.append("Olvenic");
    return;
  }
  if (modified) out += '*';
  // Only the beginning of a long name is looked at, never all of it.
  if (package_name.size() > kMaxTitleNameBytes) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so that no character is split. If the
    // limit falls on the second byte of a two-byte character, the cut moves back by one and the
    // whole character is left out. The index is in range because the name is longer than the
    // limit.
    std::size_t cut = kMaxTitleNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(package_name[cut]) & 0xC0) == 0x80) --cut;
    out.append(package_name.substr(0, cut)).append("\u2026");
  } else {
    out.append(package_name);
  }
  out.append(" - Olvenic");
}

void update_window_title(OlvenicApp& app, tk::Frame& frame) {
  const Session& s = app.session;
  // Made in a buffer kept across frames: a frame whose title is unchanged
  // allocates nothing.
  std::string& title = app.shell_frame.title_scratch;
  title.clear();
  append_main_window_title(title, s.package_open, s.package.document.name, s.package.modified);
  if (title == app.shell_frame.window_title) return;
  // Copied, not moved: `title` is the scratch buffer itself and is still read by the next line.
  app.shell_frame.window_title = title;
  frame.send(tk::vc::Title{title});
}

void shell_draw(OlvenicApp& app, tk::Context& ctx, tk::Frame& frame) {
  // Taken before anything is drawn, since widgets may take or give up the focus while they draw.
  app.graph_canvas.keyboard_focus_at_frame_start = !ctx.focused().is_null();
  update_window_title(app, frame);
  draw_bars(app, ctx, frame);
  // Cleared right before the panels draw, so it holds only if set again in this frame; the bars
  // above still find the last frame's value.
  app.shell.explorer_keyboard = false;
  draw_dock_area(app, ctx, frame);
  draw_dialog_windows(app, ctx);  // the unsaved-changes prompt among them
  update_thumbnail_caches(app.thumbnails, ctx);
  draw_resize_grips(app, ctx, frame);
  // Every press-drag-release gesture is one undo step.
  const bool held = ctx.input().pointer().any_down() || !ctx.dragged_id().is_null();
  // Checked after all the drawing, so edits that widgets make in the frame of the release still
  // belong to the gesture's undo step.
  if (held) {
    app.shell_frame.pointer_gesture_open = true;
  } else {
    // The flag covers a gesture seen in an earlier frame; the release records cover a click that
    // fits within one frame.
    if (app.shell_frame.pointer_gesture_open || frame_has_release(ctx)) app.session.finish_edit_gesture();
    app.shell_frame.pointer_gesture_open = false;
  }
  if (app.shell.pending_clipboard_text) {
    ctx.copy_text(std::move(*app.shell.pending_clipboard_text));
    app.shell.pending_clipboard_text.reset();
  }
  // Last, so that messages pushed during this frame's drawing already show in it.
  draw_toasts(app, ctx);
}

}  // namespace olv::gui
