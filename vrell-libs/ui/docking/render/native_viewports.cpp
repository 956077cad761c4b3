// Native dock windows per frame: which floating trees get an OS window of
// their own, each window's keeping in step with the layout, the windows'
// activity and stacking, and the clean-up of windows that are gone.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_services.hpp"
#include "vrell-libs/ui/docking/render/dock_targets.hpp"
#include "vrell-libs/ui/docking/render/dock_windows.hpp"
#include "vrell-libs/ui/docking/render/body_drag.hpp"
#include "vrell-libs/ui/docking/render/native_input.hpp"
#include "vrell-libs/ui/docking/render/native_placement.hpp"
#include "vrell-libs/ui/docking/render/native_window.hpp"

namespace vrell {

namespace native_viewports {

// The per-window facts the driver keeps between frames beside the record.
struct WindowFacts {
  // How far the inner corner lies from the outer one, as last reported; subtracted from an inner
  // position to get the outer position to ask for.
  Point offset;
  bool focused = false;
  bool focus_known = false;
  std::optional<ScreenRect> inner;
};

// Tells a short loss of focus from a real switch to another application. last_active is the time
// of the last focused frame; the latch is set after 0.25 seconds without focus and cleared by the
// next focused frame. was_focused starts as true, so a first frame without focus counts as a loss.
struct ActivityRecord {
  std::optional<double> last_active;
  bool inactive_latch = false;
  bool was_focused = true;
};

// The main window or a native window (by its tree id), in a stacking
// order of the application's windows.
struct StackingEntry {
  // The main window is written as {true, 0} throughout, because entries are compared by both
  // fields.
  bool main = false;
  std::uint64_t tree = 0;
  bool operator==(const StackingEntry&) const = default;
};
// The application's windows, front to back; one main entry once native
// windows were shown.
struct StackingList {
  std::vector<StackingEntry> entries;
};
// Windows to bring to the front again, one per frame, in this order.
struct RaiseQueue {
  std::vector<StackingEntry> entries;
};
struct HostFocus {
  bool focused = false;
};

// Erasing first keeps an entry from being listed twice. The entry is taken by value, so one read
// from the list itself survives the erase.
void move_to_front(std::vector<StackingEntry>& list, StackingEntry e) {
  std::erase(list, e);
  list.insert(list.begin(), e);
}

struct ShownRecords {
  std::vector<std::uint64_t> ids;
};

// Ids of the trees whose stored rectangle was already placed. They outlast the window records, so
// a window shown again in the same run is not placed a second time.
struct PlacedTrees {
  std::vector<std::uint64_t> ids;
};

tk::Id facts_key(std::uint64_t dock_id, tk::ViewportId viewport) {
  return tk::Id::from_raw(dock_id).with("native-window-facts").with(viewport.value);
}

// Half a point of rounding counts as equal: 100 and 100.5 match, 100 and 100.6 do not. The negated
// form makes a NaN count as different.
bool differs(const Rect& a, const Rect& b) {
  return !(std::fabs(a.x - b.x) <= 0.5f) || !(std::fabs(a.y - b.y) <= 0.5f) || !(std::fabs(a.w - b.w) <= 0.5f) ||
         !(std::fabs(a.h - b.h) <= 0.5f);
}

bool same_monitor(const Monitor& a, const Monitor& b) {
  return a.scale == b.scale && a.name == b.name && a.rect == b.rect;
}

bool wants_normal_level(DockRenderCtx& ctx, const std::vector<Panel>& panels) {
  return std::any_of(panels.begin(), panels.end(), [&](Panel p) { return ctx.viewer->native_window_flag(p); });
}

// The main window's inner corner on the desktop: added to go from area to desktop coordinates,
// subtracted to go back. The callers use 0, 0 when there is none.
std::optional<tk::Vec2> host_origin(const DockRenderCtx& ctx) {
  if (ctx.frame == nullptr) return std::nullopt;
  const auto& inner = ctx.frame->info().inner_rect;
  if (!inner || !std::isfinite(inner->min.x) || !std::isfinite(inner->min.y)) return std::nullopt;
  return inner->min;
}

}  // namespace native_viewports

tk::Id native_window_record_key(std::uint64_t dock_id, tk::ViewportId viewport) {
  return tk::Id::from_raw(dock_id).with("native-window-record").with(viewport.value);
}

// Sends commands for what the layout changed, shows the window, then reads back where it really
// is. The layout itself is not touched: differences are queued in ctx.ops, with the window named
// by its first panel. Returns the record key's value, or 0 when nothing was shown, which lets the
// caller drop the record.
std::uint64_t show_native_window(DockRenderCtx& ctx, tk::Context& tkc, const NativeWindowEntry& entry, bool active) {
  using namespace native_viewports;
  const FloatingTree& tree = *entry.tree;
  // 1. Panels.
  // Kept between calls so that a steady frame allocates nothing here.
  thread_local std::vector<Panel> panels;
  // The list is read again after the content was drawn, so nothing run by the window's callback
  // may call this function on the same thread.
  panels.clear();
  tree.root.collect_panels(panels);
  if (panels.empty() || ctx.frame == nullptr) return 0;
  const Panel first = panels.front();
  const bool normal_level = wants_normal_level(ctx, panels);
  tk::Frame& host = *ctx.frame;
  // 2-3. The record and what is known of the window.
  auto& data = tkc.data();
  const tk::Id key = native_window_record_key(ctx.id, entry.viewport);
  const NativeWindowRecord* kept = data.get<NativeWindowRecord>(key);
  // Also true for a window that was away for a frame, since its record was removed then.
  const bool is_new = kept == nullptr;
  NativeWindowRecord rec = is_new ? NativeWindowRecord{} : *kept;
  WindowFacts& facts = data.get_or_insert_with<WindowFacts>(facts_key(ctx.id, entry.viewport), [] { return WindowFacts{}; });
  Point offset = facts.offset;
  const double now = tkc.input().time();
  const bool minimized = tree.minimized;
  // A minimized window keeps its strip, and the tab bar too when the root is a tab group; with
  // another root the strip alone remains.
  const float collapsed = kNativeStripHeight + (tree.root.as_tabs() != nullptr ? ctx.style.tab_bar_height : 0.0f);
  const WindowDrag* wd = data.get<WindowDrag>(window_drag_key(ctx.id));
  // While the window is dragged, the drag decides its position, so the steps that compare layout
  // and window stand back.
  const bool moving = wd != nullptr && wd->tree == tree.id;
  const auto send = [&](tk::ViewportCommand c) { host.send_to(entry.viewport, std::move(c)); };
  // Gives the OS half a second to carry out a request. Asked at 10.0, a window still reported at
  // its old place at 10.3 is not taken for a user's move; from 10.5 on, the reported rectangle
  // wins.
  const auto start_applying = [&] {
    rec.deadline = now + 0.5;
    rec.state = NativeWindowRecord::State::Applying;
    rec.corrected = false;
  };
  Rect expected;
  if (!is_new) {
    // 4. The layout moved the window (undo, a restored workspace).
    expected = rec.seen_rect;
    // Step 13 writes seen_rect to the layout, so a stored rectangle that differs from it was
    // changed by something else.
    if (!moving && tree.native && differs(*tree.native, rec.seen_rect)) {
      const Rect r = clamp_native_window_rect(*tree.native, ctx.monitors);
      // A minimized window is asked for the collapsed height while expected keeps the full one, so
      // that restoring finds it again.
      send(tk::vc::InnerSize{{r.w, minimized ? collapsed : r.h}});
      send(tk::vc::OuterPosition{{r.x - offset.x, r.y - offset.y}});
      expected = r;
      start_applying();
    }
  } else {
    // 5. First show: a stored rectangle is placed on today's monitors once
    // per run.
    PlacedTrees& placed = data.get_or_insert_with<PlacedTrees>(tk::Id::from_raw(ctx.id).with("native-placed"),
                                                               [] { return PlacedTrees{}; });
    // A tree without a stored native rectangle was just converted from area coordinates by the
    // caller, so it is limited without being placed.
    const bool first_placement =
        tree.native && std::find(placed.ids.begin(), placed.ids.end(), tree.id) == placed.ids.end();
    std::optional<ScreenRect> host_rect;
    if (const auto& in = host.info().inner_rect) host_rect = to_screen(*in);
    std::optional<std::array<float, 2>> host_monitor;
    for (const tk::MonitorInfo& m : host.monitors())
      if (!host.info().monitor.empty() && m.name == host.info().monitor)
        host_monitor = std::array<float, 2>{m.rect.width(), m.rect.height()};
    expected = first_placement
                   ? place_native_window_rect(entry.rect, tree.monitor, ctx.monitors, host_rect, host_monitor)
                   : limit_native_window_rect(entry.rect);
    if (first_placement) placed.ids.push_back(tree.id);
    rec.builder_rect = expected;
    start_applying();
  }
  // 6. Size limits follow the minimized state.
  if ((is_new && minimized) || (!is_new && rec.minimized_applied != minimized) ||
      (!is_new && minimized && rec.collapsed_height_applied != collapsed)) {
    // Equal minimum and maximum heights fix the collapsed height and leave the width free;
    // infinity lifts the limit on restoring. The limits go before the size, which the old ones
    // could otherwise hold back. A new window that is not minimized skips this, as the builder
    // already carries its limits.
    send(tk::vc::MinInnerSize{{160.0f, minimized ? collapsed : 100.0f}});
    send(tk::vc::MaxInnerSize{minimized ? tk::Vec2{1000000.0f, collapsed} : tk::Vec2{INFINITY, INFINITY}});
    send(tk::vc::InnerSize{{expected.w, minimized ? collapsed : expected.h}});
    send(tk::vc::OuterPosition{{expected.x - offset.x, expected.y - offset.y}});
    start_applying();
    rec.collapsed_height_applied = collapsed;
    rec.minimized_applied = minimized;
  }
  // 7. Window settings.
  tk::ViewportBuilder builder;
  builder.title = ctx.viewer->native_window_title(tree.root, tree_lead_panel(tree.root));
  // The rectangle of the first show is repeated every frame; later moves and sizes go out as
  // commands.
  builder.position = tk::Vec2{rec.builder_rect.x, rec.builder_rect.y};
  builder.inner_size = tk::Vec2{rec.builder_rect.w, rec.builder_rect.h};
  builder.min_inner_size = tk::Vec2{160.0f, 100.0f};
  builder.decorations = false;
  builder.taskbar = false;
  // One of the three conditions is enough for the normal level. With the application inactive, the
  // windows thus stop covering those of other applications.
  builder.level = normal_level || ctx.blocked() || !active ? tk::WindowLevel::Normal : tk::WindowLevel::AlwaysOnTop;
  // 8. Brought to the front for a requested panel.
  if (ctx.raise_panel && std::find(panels.begin(), panels.end(), *ctx.raise_panel) != panels.end() &&
      (active || normal_level) && !ctx.blocked())
    send(tk::vc::Focus{});
  // 9. The window and its content.
  NativeWindowReport report;
  const std::size_t t0 = ctx.regions.size(), c0 = ctx.drop_zones.size(), d0 = ctx.drawn_trees.size();
  const tk::Id content_id = tk::Id::from_raw(ctx.id).with("native-content").with(entry.viewport.value);
  bool focused_now = false, focus_known = false;
  // The content's state behind one pointer, which the callback holds
  // without an allocation of its own.
  struct Content {
    // These refer to locals of this call, so the callback must not be kept or run after
    // show_viewport_immediate returns.
    DockRenderCtx& ctx;
    const NativeWindowEntry& entry;
    const tk::Id& id;
    std::size_t t0, c0, d0;
    NativeWindowReport& report;
    WindowFacts& facts;
    bool& focused_now;
    bool& focus_known;
  } content{ctx, entry, content_id, t0, c0, d0, report, facts, focused_now, focus_known};
  const bool shown = host.show_viewport_immediate(entry.viewport, builder, [s = &content](tk::Context& c, tk::Frame& window) {
    tk::Ui ui(c, tk::LayerId::background(), s->id, c.screen_rect());
    s->report = show_native_panel_window(
        NativeWindowRequest{s->ctx, *s->entry.tree, s->entry.viewport, &window, s->t0, s->c0, s->d0}, ui,
        NativeWindowClass::Own);
    s->focused_now = window.info().focused;
    s->focus_known = true;
    if (const auto& in = window.info().inner_rect) s->facts.inner = to_screen(*in);
  });
  if (!shown) {
    // No OS windows here: the same content in a window of the main one.
    const tk::Vec2 origin = host_origin(ctx).value_or(tk::Vec2{0, 0});
    const ScreenRect r{rec.builder_rect.x - origin.x, rec.builder_rect.y - origin.y,
                       rec.builder_rect.x - origin.x + rec.builder_rect.w,
                       rec.builder_rect.y - origin.y + rec.builder_rect.h};
    const tk::LayerId layer = tk::LayerId::middle(content_id);
    tkc.set_layer_area(layer, to_tk(r));
    tk::Ui ui(tkc, layer, content_id, to_tk(r));
    (void)show_native_panel_window(NativeWindowRequest{ctx, tree, entry.viewport, nullptr, t0, c0, d0}, ui,
                                   NativeWindowClass::Embedded);
  }
  facts.focused = focused_now;
  facts.focus_known = focus_known;
  if (report.has_lists) {
    // Renewed before step 11, whose correction needs this frame's offset. The report is kept for
    // resolve_native_window_drop, which looks for a target in the window under the pointer.
    offset = report.frame_offset;
    facts.offset = offset;
    ctx.native_reports.push_back(report);
  }
  // 10. The window move placed the window.
  if (ctx.moved_window_position) {
    expected.x = ctx.moved_window_position->x;
    expected.y = ctx.moved_window_position->y;
    // Cleared once taken, or the next window shown would be moved there as well.
    ctx.moved_window_position.reset();
    start_applying();
  }
  // 11. What the OS window says about its rectangle.
  wd = data.get<WindowDrag>(window_drag_key(ctx.id));
  const bool moving_after = wd != nullptr && wd->tree == tree.id;
  if (report.window_rect && !moving_after) {
    Rect seen = *report.window_rect;
    // A minimized window reports its collapsed height; taking it would overwrite the full height
    // in the layout.
    if (rec.minimized_applied) seen.h = expected.h;
    if (!differs(seen, expected)) {
      rec.state = NativeWindowRecord::State::Idle;
      // The expected rectangle is kept rather than the seen one, so rounding within half a point
      // does not creep into the layout.
      rec.seen_rect = expected;
    } else if (rec.state == NativeWindowRecord::State::Applying && now < rec.deadline) {
      rec.seen_rect = expected;
      // The requested position was taken for the outer corner, so the window sits off by just the
      // offset. Expected 500 with offset 8 and seen 508: the request is repeated as 492. This
      // happens once per request, so that a system which ignores it is not asked again every
      // frame.
      if (!rec.corrected && std::hypot(offset.x, offset.y) > 0.5f &&
          std::hypot(seen.x - offset.x - expected.x, seen.y - offset.y - expected.y) <= 0.5f) {
        send(tk::vc::OuterPosition{{expected.x - offset.x, expected.y - offset.y}});
        rec.corrected = true;
      }
    } else {
      // The time ran out or nothing was asked: the window was moved from outside, and its real
      // rectangle is accepted.
      rec.state = NativeWindowRecord::State::Idle;
      rec.seen_rect = seen;
    }
  } else {
    rec.seen_rect = expected;
  }
  // Written in place once it exists (no new allocation a frame).
  if (NativeWindowRecord* stored = data.get<NativeWindowRecord>(key)) {
    *stored = rec;
  } else {
    data.insert(key, rec);
  }
  // 12. The OS close button.
  if (report.close_requested) {
    // One panel that may not be closed keeps the whole window open, and the OS request is then
    // cancelled instead of queued for the layout.
    const bool closable = !ctx.locked && std::all_of(panels.begin(), panels.end(),
                                                     [&](Panel p) { return ctx.panel_rules(p).closable; });
    if (ctx.blocked() || !closable) {
      send(tk::vc::CancelClose{});
    } else {
      ctx.ops.push_back(DockOp::simple(DockOpKind::CloseWindow, first));
    }
  }
  // 13. The layout follows the OS window.
  if (!moving_after) {
    // Once the layout holds seen_rect this stops sending; a tree without a native rectangle gets
    // its first one here.
    if (!tree.native || differs(*tree.native, rec.seen_rect)) {
      DockOp op = DockOp::simple(DockOpKind::SetNativeRect, first);
      op.native = rec.seen_rect;
      ctx.ops.push_back(op);
    }
    const bool movable = !ctx.locked && std::all_of(panels.begin(), panels.end(),
                                                    [&](Panel p) { return ctx.panel_rules(p).movable; });
    if (movable) {
      const tk::Vec2 origin = host_origin(ctx).value_or(tk::Vec2{0, 0});
      // The floating rectangle is relative to the main window, so it changes when that window
      // moves too: a window at 700 goes from 500 to 450 when the origin moves from 200 to 250.
      const Rect in_area{rec.seen_rect.x - origin.x, rec.seen_rect.y - origin.y, rec.seen_rect.w, rec.seen_rect.h};
      // Sent only when it changes, so that a still window costs nothing.
      if (!(in_area == tree.rect)) {
        DockOp op = DockOp::simple(DockOpKind::SetFloatingRect, first);
        op.rect = in_area;
        ctx.ops.push_back(op);
      }
    }
  }
  // 14. The monitor the window is on now.
  if (const std::optional<Monitor> m = monitor_for_rect(ctx.monitors, rec.seen_rect)) {
    // A leftover monitor_size also triggers the operation, as the monitor itself is known now. The
    // branch below does the reverse: without a usable monitor, the reported size is recorded.
    if (!tree.monitor || !same_monitor(*tree.monitor, *m) || tree.monitor_size) {
      DockOp op = DockOp::simple(DockOpKind::SetMonitor, first);
      op.monitor = *m;
      ctx.ops.push_back(op);
    }
  } else if (report.monitor_size && std::isfinite((*report.monitor_size)[0]) &&
             std::isfinite((*report.monitor_size)[1]) && (*report.monitor_size)[0] > 0 &&
             (*report.monitor_size)[1] > 0 && (tree.monitor || tree.monitor_size != report.monitor_size)) {
    DockOp op = DockOp::simple(DockOpKind::SetMonitor, first);
    op.monitor_size = report.monitor_size;
    ctx.ops.push_back(op);
  }
  return key.value();
}

bool native_window_has_focus(tk::Context& tkc, std::uint64_t dock_id) {
  using namespace native_viewports;
  const tk::Id base = tk::Id::from_raw(dock_id);
  const auto* pairs = tkc.data().get<std::vector<std::pair<std::uint64_t, std::uint64_t>>>(base.with("native-pairs"));
  if (pairs == nullptr) return false;
  for (const auto& [tree, viewport] : *pairs)
    if (const WindowFacts* f = tkc.data().get<WindowFacts>(facts_key(dock_id, tk::ViewportId{viewport})))
      if (f->focus_known && f->focused) return true;
  return false;
}

// X11 is accepted at once, and so is an unknown server without a positive native scale. Otherwise
// OS windows count as unavailable until the main window has reported an outer rectangle, which
// shows that positions are known.
bool native_windows_unavailable(DockRenderCtx& ctx, tk::Context& tkc, DisplayServer kind) {
  if (kind == DisplayServer::X11) return false;
  if (kind == DisplayServer::Unknown && (ctx.frame == nullptr || !(ctx.frame->info().native_pixels_per_point > 0)))
    return false;
  // Latched, so that a later frame without an outer rectangle does not pull the windows back into
  // the area.
  const tk::Id latch = tk::Id::from_raw(ctx.id).with("vrell-ui-dock-window-positions");
  if (const bool* known = tkc.data().get<bool>(latch); known != nullptr && *known) return false;
  if (ctx.frame != nullptr && ctx.frame->info().outer_rect) {
    tkc.data().insert(latch, true);
    return false;
  }
  return true;
}

// Runs one frame: decides on OS windows, splits the floating trees, updates focus and stacking,
// publishes the rectangles for input, then shows the windows. Since they are shown last, the
// window focus and inner rectangles used before that are those of an earlier frame. Returns the
// indexes of the trees to draw inside the main area.
std::vector<std::size_t> show_native_viewports(DockRenderCtx& ctx, tk::Context& tkc) {
  using namespace native_viewports;
  const Layout& layout = ctx.drawn_layout();
  auto& data = tkc.data();
  const tk::Id base = tk::Id::from_raw(ctx.id);
  std::vector<std::size_t> in_area;
  // 1. Whether OS windows are used at all.
  bool on = ctx.frame != nullptr && ctx.native_mode != 0;
  // Mode 0 is off and mode 2 first asks whether OS windows can be used; other values use them
  // without asking.
  if (on && ctx.native_mode == 2) on = !native_windows_unavailable(ctx, tkc, display_server_kind());
  ctx.native_windows_on = on;
  ctx.native_shown.assign(layout.floating.size(), false);
  // 2-3. The host and whether the application is active.
  bool active = true;
  bool reactivated = false;
  const double now = tkc.input().time();
  if (on) {
    bool focused = tkc.input().focused();
    ActivityRecord& act = data.get_or_insert_with<ActivityRecord>(base.with("native-activity"),
                                                                  [] { return ActivityRecord{}; });
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>* pairs =
        data.get<std::vector<std::pair<std::uint64_t, std::uint64_t>>>(base.with("native-pairs"));
    // Focus in a native window counts for the whole application, so going there from the main
    // window is not a loss.
    if (!focused && pairs != nullptr)
      for (const auto& [tree, viewport] : *pairs)
        if (const WindowFacts* f = data.get<WindowFacts>(facts_key(ctx.id, tk::ViewportId{viewport})))
          focused = focused || (f->focus_known && f->focused);
    ctx.app_focus_lost = act.was_focused && !focused;
    act.was_focused = focused;
    const bool latch_before = act.inactive_latch;
    if (focused) {
      act.last_active = now;
      act.inactive_latch = false;
    } else {
      // Focus lost at 10.0 still counts as active at 10.1, and a repaint is asked for in 0.15
      // seconds so that the change happens without input. This bridges the gap while focus passes
      // between windows. An application that was never focused has no last time and stays active.
      const double t = act.last_active.value_or(now);
      active = now - t < 0.25;
      if (active) tkc.request_repaint_after(std::fmax(t - now + 0.25, 0.0));
      act.inactive_latch = latch_before || now - t >= 0.25;
      // Raises still waiting are dropped, or they would go out while another application is in
      // front.
      data.remove<RaiseQueue>(base.with("native-raise"));
    }
    reactivated = focused && latch_before;
  }
  // 4. The split.
  const tk::Vec2 origin = host_origin(ctx).value_or(tk::Vec2{0, 0});
  std::vector<NativeWindowEntry> entries;
  for (std::size_t i = 0; i < layout.floating.size(); ++i) {
    const FloatingTree& t = layout.floating[i];
    const std::vector<Panel> panels = dock_tree_panels(t.root);
    // The viewer's own rules: a lock or a closed action gate must not pull
    // windows back into the area.
    const bool native = on && std::all_of(panels.begin(), panels.end(), [&](Panel p) {
                          return ctx.viewer->allow_native_window(p) && ctx.viewer->tab_rules(p).floatable;
                        });
    if (!native) {
      in_area.push_back(i);
      continue;
    }
    NativeWindowEntry e;
    // Points into the layout, which must stay unchanged until the windows are shown.
    e.tree = &t;
    // Area to desktop: x 100 with the origin at 200 becomes 300. A stored native rectangle is
    // already in desktop coordinates and taken as it is.
    e.rect = t.native ? *t.native : limit_native_window_rect({t.rect.x + origin.x, t.rect.y + origin.y, t.rect.w, t.rect.h});
    // Trees that share an id still need viewports of their own: the second mixes 1 into its id,
    // the third 2.
    std::uint64_t same = 0;
    for (const NativeWindowEntry& earlier : entries) same += earlier.tree->id == t.id ? 1 : 0;
    tk::Id vid = base.with("native-viewport").with(t.id);
    if (same > 0) vid = vid.with(same);
    e.viewport = tk::ViewportId{vid.value() == 0 ? 1 : vid.value()};
    entries.push_back(e);
    ctx.native_shown[i] = true;
  }
  if (on) {
    // A dock drag that Escape in another window cancelled ends now (a window
    // move ends by its own report); the flag and the drag report go with
    // the last drag.
    {
      const bool dock_drag = data.get<PanelDrag>(panel_drag_key(ctx.id)) != nullptr ||
                             data.get<DockDrag>(dock_drag_key(ctx.id)) != nullptr;
      const bool moving = data.get<WindowDrag>(window_drag_key(ctx.id)) != nullptr;
      if (const bool* cancel = data.get<bool>(dock_cancel_flag_key(ctx.id)); cancel != nullptr && *cancel && dock_drag)
        clear_dock_memory(tkc, ctx.id);
      if (!dock_drag && !moving) {
        data.remove<bool>(dock_cancel_flag_key(ctx.id));
        data.remove<NativeDragReport>(native_drag_report_key(ctx.id));
      }
    }
    // 5. Escape in the main area; a move of a window that is gone ends.
    cancel_foreign_drag_on_escape(ctx, tkc, false, 0);
    if (const WindowDrag* wd = data.get<WindowDrag>(window_drag_key(ctx.id));
        wd != nullptr &&
        std::none_of(entries.begin(), entries.end(), [&](const NativeWindowEntry& e) { return e.tree->id == wd->tree; }))
      data.remove<WindowDrag>(window_drag_key(ctx.id));
    // 6. The stacking order: the main window comes to the front when it
    // gets the focus or a press, a native window when it reports the focus.
    StackingList& stack = data.get_or_insert_with<StackingList>(base.with("native-stacking"),
                                                                [] { return StackingList{}; });
    std::erase_if(stack.entries, [&](const StackingEntry& e) {
      return !e.main && std::none_of(entries.begin(), entries.end(),
                                     [&](const NativeWindowEntry& n) { return n.tree->id == e.tree; });
    });
    {
      HostFocus& host = data.get_or_insert_with<HostFocus>(base.with("native-host-focus"), [] { return HostFocus{}; });
      const bool focused_now = tkc.input().focused();
      const bool pressed = tkc.input().pointer().any_pressed();
      // A focused main window comes forward on a press or when it has just gained the focus, an
      // unfocused one on a press. Otherwise the order stays, but the main entry must exist, as
      // windows_in_front is counted against it.
      const bool raise_main = focused_now ? (pressed || !host.focused) : pressed;
      host.focused = focused_now;
      const StackingEntry main{true, 0};
      if (raise_main) {
        move_to_front(stack.entries, main);
      } else if (std::find(stack.entries.begin(), stack.entries.end(), main) == stack.entries.end()) {
        stack.entries.push_back(main);
      }
    }
    struct Collected {
      std::uint64_t tree;
      ScreenRect rect;
      bool normal;
    };
    std::vector<Collected> collected;
    for (const NativeWindowEntry& e : entries) {
      const WindowFacts* f = data.get<WindowFacts>(facts_key(ctx.id, e.viewport));
      const StackingEntry me{false, e.tree->id};
      const bool listed = std::find(stack.entries.begin(), stack.entries.end(), me) != stack.entries.end();
      // A window not listed yet opens in front. Of several new ones in a frame, the last ends up
      // first.
      if ((f != nullptr && f->focus_known && f->focused) || !listed) move_to_front(stack.entries, me);
      std::optional<ScreenRect> r;
      if (f != nullptr && f->inner) {
        const Rect held = limit_native_window_rect({f->inner->min_x, f->inner->min_y, f->inner->width(), f->inner->height()});
        r = ScreenRect{held.x, held.y, held.x + held.w, held.y + held.h};
      } else {
        // Not known to the window system yet: where it is asked to open.
        r = ScreenRect{e.rect.x, e.rect.y, e.rect.x + e.rect.w, e.rect.y + e.rect.h};
      }
      // The rectangle taken from the layout was not limited above, so it may still hold non-finite
      // values.
      if (r && std::isfinite(r->min_x) && std::isfinite(r->min_y) && std::isfinite(r->max_x) &&
          std::isfinite(r->max_y))
        collected.push_back({e.tree->id, *r, wants_normal_level(ctx, dock_tree_panels(e.tree->root))});
    }
    // 7. Back from another application: the main window and the windows
    // that keep the normal level are raised again, back to front.
    if (reactivated) {
      // Going to the front of the list makes the main window the last one raised.
      if (ctx.blocked()) move_to_front(stack.entries, StackingEntry{true, 0});
      RaiseQueue q;
      bool any_native = false;
      // Walked from the back because the last window raised ends up in front: the order A, main, B
      // with A and B at the normal level gives the queue B, main, A. Always-on-top windows are
      // left out.
      for (auto it = stack.entries.rbegin(); it != stack.entries.rend(); ++it) {
        const bool keep = it->main || std::any_of(collected.begin(), collected.end(), [&](const Collected& c) {
                            return c.tree == it->tree && c.normal;
                          });
        if (!keep) continue;
        q.entries.push_back(*it);
        any_native = any_native || !it->main;
      }
      if (ctx.blocked() || any_native) data.insert(base.with("native-raise"), std::move(q));
    }
    // 8. Window rectangles for input routing: always-on-top windows first,
    // then by stacking position.
    const auto position = [&](std::uint64_t tree) {
      const auto it = std::find(stack.entries.begin(), stack.entries.end(), StackingEntry{false, tree});
      return static_cast<std::size_t>(it - stack.entries.begin());
    };
    std::stable_sort(collected.begin(), collected.end(), [&](const Collected& a, const Collected& b) {
      if (a.normal != b.normal) return !a.normal;
      return position(a.tree) < position(b.tree);
    });
    const std::size_t main_at = static_cast<std::size_t>(
        std::find(stack.entries.begin(), stack.entries.end(), StackingEntry{true, 0}) - stack.entries.begin());
    ctx.native_window_rects.clear();
    ctx.windows_in_front = 0;
    // The sort puts the counted windows at the start of the list: with T always on top, A before
    // and B behind the main window, the list is T, A, B and the count 2. hit_test_windows takes
    // both.
    for (const Collected& c : collected) {
      ctx.native_window_rects.emplace_back(c.tree, c.rect);
      if (!c.normal || position(c.tree) < main_at) ++ctx.windows_in_front;
    }
    ctx.main_window_rect.reset();
    if (const tk::ViewportInfo& host = ctx.frame->info(); host.inner_rect && host.outer_rect) {
      const ScreenRect r = to_screen(*host.inner_rect);
      if (std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) && std::isfinite(r.max_y))
        ctx.main_window_rect = r;
    }
    // 9. One window of the raise queue a frame: its level goes to always on
    // top and back, which brings it to the front.
    if (RaiseQueue* q = data.get<RaiseQueue>(base.with("native-raise")); q != nullptr && !q->entries.empty()) {
      const StackingEntry first = q->entries.front();
      q->entries.erase(q->entries.begin());
      const auto raise = [&](tk::ViewportId v) {
        ctx.frame->send_to(v, tk::vc::Level{tk::WindowLevel::AlwaysOnTop});
        ctx.frame->send_to(v, tk::vc::Level{tk::WindowLevel::Normal});
      };
      if (first.main) {
        raise(ctx.frame->viewport());
      } else {
        // The window may have closed or changed its level since the queue was built; its entry is
        // then used up without a raise.
        for (const NativeWindowEntry& e : entries)
          if (e.tree->id == first.tree &&
              std::any_of(collected.begin(), collected.end(),
                          [&](const Collected& c) { return c.tree == first.tree && c.normal; })) {
            raise(e.viewport);
            break;
          }
      }
      if (q->entries.empty()) {
        data.remove<RaiseQueue>(base.with("native-raise"));
      } else {
        tkc.request_repaint();
      }
    }
    // 10. The drag report of a dock drag in the main area.
    std::optional<Panel> dragged;
    if (const PanelDrag* pd = data.get<PanelDrag>(panel_drag_key(ctx.id))) {
      dragged = pd->panel;
    } else if (const DockDrag* dd = data.get<DockDrag>(dock_drag_key(ctx.id))) {
      dragged = dd->first;
    }
    if (dragged && std::none_of(entries.begin(), entries.end(), [&](const NativeWindowEntry& e) {
          const std::vector<Panel> ps = dock_tree_panels(e.tree->root);
          return std::find(ps.begin(), ps.end(), *dragged) != ps.end();
        })) {
      std::optional<Point> pos;
      if (ctx.main_window_rect) pos = Point{ctx.main_window_rect->min_x, ctx.main_window_rect->min_y};
      (void)publish_drag_report(ctx, tkc, std::nullopt, pos, nullptr);
    }
    // 11. The window pairs.
    ctx.native_window_viewports.clear();
    for (const NativeWindowEntry& e : entries) ctx.native_window_viewports.emplace_back(e.tree->id, e.viewport.value);
    // Stored for the next frame's focus test and for native_window_has_focus, which read the pairs
    // from the context's data.
    data.insert(base.with("native-pairs"), ctx.native_window_viewports);
  }
  // 11. The body drag across windows follows the windows.
  {
    if (on) note_native_viewport_info(tkc, ctx.frame->info());
    NativeDockInputRef input = native_dock_input_state(tkc);
    // Decided under the lock but acted on after it is released, so that the functions called can
    // take the lock themselves.
    bool end = false;
    {
      std::lock_guard lock(input->mutex);
      if (auto it = input->state.body_drags.find(ctx.id); it != input->state.body_drags.end()) {
        it->second.set_snapshot(take_routing_snapshot(ctx));
        // A drag that began in a native window ends with that window; with OS windows off, any
        // body drag of this dock ends.
        end = !on || (it->second.origin == 1 &&
                      std::none_of(ctx.native_window_viewports.begin(), ctx.native_window_viewports.end(),
                                   [&](const auto& p) { return p.first == it->second.origin_window; }));
      }
    }
    if (end) end_native_body_drag(tkc, ctx.id, true);
    if (on) update_native_body_drag(ctx, tkc, 0, 0);
  }
  // 12. The windows.
  ShownRecords shown;
  for (const NativeWindowEntry& e : entries)
    if (const std::uint64_t id = show_native_window(ctx, tkc, e, active); id != 0) shown.ids.push_back(id);
  // 13. Records of windows gone since the last frame. The list is kept in
  // place, refilled in the room it had.
  ShownRecords& last = data.get_or_insert_with<ShownRecords>(base.with("native-shown"), [] { return ShownRecords{}; });
  // With OS windows off the shown list is empty, so the listed records are all removed and turning
  // them on again counts as a first show.
  for (std::uint64_t id : last.ids)
    if (std::find(shown.ids.begin(), shown.ids.end(), id) == shown.ids.end())
      data.remove<NativeWindowRecord>(tk::Id::from_raw(id));
  last.ids.assign(shown.ids.begin(), shown.ids.end());
  return in_area;
}

// Turns the window move in ctx.native_drop into a docking operation for what lies under the
// pointer. It must run after the windows were shown, since it uses the rectangles and reports they
// left in ctx.
void resolve_native_window_drop(DockRenderCtx& ctx) {
  if (!ctx.native_drop) return;
  const auto& [drag, report] = *ctx.native_drop;
  const Layout& layout = ctx.drawn_layout();
  const auto tree = std::find_if(layout.floating.begin(), layout.floating.end(),
                                 [&](const FloatingTree& t) { return t.id == drag.tree; });
  if (tree == layout.floating.end()) return;
  const std::vector<Panel> panels = dock_tree_panels(tree->root);
  // A window moved by its tab can dock regardless of the style; otherwise dock_floating_windows
  // must allow it.
  if (panels.empty() || !(report.from_tab_drag || ctx.style.dock_floating_windows())) return;
  // The window under the pointer, the moving one aside.
  if (!ctx.main_window_rect) return;
  // The window's target corner plus the grab point inside it: 300 and 25 put the pointer at 325.
  const Point pointer{drag.target.x + drag.grab.x, drag.target.y + drag.grab.y};
  const std::optional<WindowHit> hit =
      hit_test_windows(ctx.native_window_rects, ctx.windows_in_front, ctx.main_window_rect, drag.tree, pointer);
  if (!hit) return;
  DragSource source = native_window_source(*tree, panels);
  // Set for the lookups below and reset at the end; the early returns all come before this point.
  ctx.window_dock_enabled = true;
  ctx.window_tab_enabled = report.from_tab_drag;
  if (hit->main) {
    // Over the main window's dock area: the reading its overlay shows.
    if (const auto over = native_window_over_dock(ctx, drag, report))
      queue_drop_on_release(ctx, over->first, report.undock_modifier, over->second, report.from_tab_drag);
  } else if (!report.undock_modifier) {
    // Over another native window: its drop target, from what it drew.
    const auto other = std::find_if(ctx.native_reports.begin(), ctx.native_reports.end(),
                                    [&](const NativeWindowReport& r) { return r.tree == hit->window; });
    if (other != ctx.native_reports.end()) {
      std::optional<DropTarget> target;
      {
        // The swap is confined to this block: the target is looked up in what the other window
        // drew.
        const WindowRecordsSwap swapped(ctx, *other);
        target = resolve_drop_target(ctx, source, hit->pos);
      }
      if (target && !target->no_op) ctx.ops.push_back(source_move_op(source.kind, source.panel, *target));
    }
  }
  ctx.window_dock_enabled = ctx.window_tab_enabled = false;
}

}  // namespace vrell
