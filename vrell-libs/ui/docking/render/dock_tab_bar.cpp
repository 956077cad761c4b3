// Tab bars, stacked panels and panel bodies.
#include <algorithm>
#include <array>
#include <cmath>

#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"

namespace vrell {

namespace dock_tab_bar {

// NaN and infinite widths become 0 and the rest are bounded, so the sums built from them stay
// finite.
float sanitise(float w) { return std::isfinite(w) ? std::clamp(w, 0.0f, kMaxExtent) : 0.0f; }

// Residual of wheel steps over a bar.
struct WheelResidual {
  // The part of a step not yet used, between -1 and 1, kept for the next wheel event.
  float value = 0;
};

// Any button counts. The test uses the pointer's current position, not the position stored with
// the press.
bool press_in(const tk::Context& ctx, const tk::Rect& r) {
  const auto pos = ctx.input().pointer().hover_pos();
  if (!pos || !r.contains(*pos)) return false;
  for (const tk::PointerButtonRecord& b : ctx.input().pointer().button_events())
    if (b.pressed) return true;
  return false;
}

}  // namespace dock_tab_bar

// Finds one common cap by bisection and cuts only the tabs wider than it. Widths 100, 60 and 40
// with 150 available and a minimum of 30 give a cap of about 55, so the result is 55, 55 and 40.
// Pairs come back in the order of `chosen`.
std::vector<std::pair<std::uint64_t, float>> shrink_tabs_to_fit(std::span<const float> widths, std::size_t count,
                                                                std::span<const std::uint64_t> chosen,
                                                                float available, float min_tab) {
  auto w_of = [&](std::uint64_t i) {
    // An index beyond the list counts as a tab of width 0 instead of reading out of bounds.
    return i < std::min<std::size_t>(count, widths.size()) ? dock_tab_bar::sanitise(widths[i]) : 0.0f;
  };
  float high = min_tab;
  for (std::uint64_t i : chosen) high = std::fmax(high, w_of(i));
  float cap = high;
  float sum = 0;
  for (std::uint64_t i : chosen) sum += std::fmin(w_of(i), high);
  if (sum > available) {
    // `low` moves up only to caps that were seen to fit, so ending on it errs towards narrower
    // tabs. If even `min_tab` does not fit, `low` stays there and the running remainder below does
    // the cutting.
    float low = min_tab;
    for (int round = 0; round < 32; ++round) {
      const float mid = low + (high - low) * 0.5f;
      float s = 0;
      for (std::uint64_t i : chosen) s += std::fmin(w_of(i), std::fmax(std::fmin(w_of(i), min_tab), mid));
      if (s <= available) low = mid;
      else high = mid;
    }
    cap = low;
  }
  std::vector<std::pair<std::uint64_t, float>> out;
  out.reserve(chosen.size());
  float left = std::fmax(available, 0.0f);
  for (std::uint64_t i : chosen) {
    // Each tab is also limited to what the earlier ones left over, so the total stays within the
    // available width; late tabs may end up with 0.
    const float w = std::fmin(std::fmin(w_of(i), std::fmax(std::fmin(w_of(i), min_tab), cap)), left);
    out.emplace_back(i, w);
    left = std::fmax(left - w, 0.0f);
  }
  return out;
}

// Tries in turn: every tab at its wished width, a lone tab on the whole width, all tabs shrunk,
// and last some tabs hidden behind an overflow button. Four tabs of 100 with a minimum of 50, 150
// available, an overflow of 20 and tab 3 active leave 130 of room: tabs 0 and 3 stay at about 65
// each, 1 and 2 are hidden.
TabFit fit_tabs(std::span<const float> widths, std::size_t count, std::size_t active, float available, float min_tab,
                float overflow, TabFit reuse) {
  // Takes over the caller's lists to reuse their storage; everything in them is reset before use.
  TabFit fit = std::move(reuse);
  fit.visible.clear();
  fit.hidden.clear();
  fit.overflow_width = 0;
  fit.trailing_width = 0;
  const std::size_t n = std::min(count, widths.size());
  if (n == 0) return fit;
  // Sanitised widths; a bar of up to 64 tabs needs no list of its own.
  constexpr std::size_t kSmall = 64;
  std::array<float, kSmall> small{};
  std::array<std::uint64_t, kSmall> small_idx{};
  std::vector<float> big;
  std::vector<std::uint64_t> big_idx;
  if (n > kSmall) {
    big.resize(n);
    big_idx.reserve(n);
  }
  const std::span<float> w = n > kSmall ? std::span<float>(big) : std::span<float>(small.data(), n);
  float total = 0;
  for (std::size_t i = 0; i < n; ++i) total += (w[i] = dock_tab_bar::sanitise(widths[i]));
  if (total <= available) {
    fit.visible.reserve(n);
    for (std::size_t i = 0; i < n; ++i) fit.visible.emplace_back(i, w[i]);
    return fit;
  }
  // A single tab takes the available width however small it is, since an overflow button could
  // offer no other tab.
  if (n == 1) {
    fit.visible.emplace_back(0, available);
    return fit;
  }
  float floor = 0;
  // The least room the tabs need together. A tab narrower than `min_tab` counts with its own width
  // and is not widened.
  for (float x : w) floor += std::fmin(x, min_tab);
  std::size_t chosen_n = 0;
  auto choose = [&](std::uint64_t i) {
    if (n > kSmall) big_idx.push_back(i);
    else small_idx[chosen_n] = i;
    ++chosen_n;
  };
  // Must be called again after further choices, since the span covers only the indices chosen so
  // far and a growing vector may move its storage.
  auto chosen = [&] {
    return n > kSmall ? std::span<const std::uint64_t>(big_idx)
                      : std::span<const std::uint64_t>(small_idx.data(), chosen_n);
  };
  if (floor <= available) {
    for (std::size_t i = 0; i < n; ++i) choose(i);
    fit.visible = shrink_tabs_to_fit(w, n, chosen(), available, min_tab);
    return fit;
  }
  fit.overflow_width = std::fmin(std::clamp(overflow, 0.0f, kMaxExtent), available);
  const float room = available - fit.overflow_width;
  // An active index past the end is taken as the last tab.
  const std::size_t act = std::min(active, n - 1);
  // The active tab's room is set aside before the others are tried, so it stays visible even when
  // it alone exceeds the room.
  float used = std::fmin(w[act], min_tab);
  for (std::size_t i = 0; i < n; ++i) {
    if (i == act) {
      choose(i);
      continue;
    }
    const float need = std::fmin(w[i], min_tab);
    // A tab that does not fit does not end the search: a narrower one further on may still be
    // shown. Both lists keep ascending indices.
    if (used + need <= room) {
      used += need;
      choose(i);
    } else {
      fit.hidden.push_back(i);
    }
  }
  fit.visible = shrink_tabs_to_fit(w, n, chosen(), room, min_tab);
  return fit;
}

// First treats the trailing area as one more tab at index n, so that it shrinks by the same rule
// as the tabs. If that hides anything, the tabs are fitted again without it. `active` must be
// below n, or the added entry would be taken for the active tab.
TabFit fit_tab_strip(std::span<const float> widths, std::size_t count, std::size_t active, float available,
                     float trailing, float min_tab, TabFit reuse) {
  // Written as a negation so that a NaN width also takes the path without a trailing area.
  if (!(trailing > 0)) return fit_tabs(widths, count, active, available, min_tab, kOverflowWidth, std::move(reuse));
  const std::size_t n = std::min(count, widths.size());
  std::vector<float> with(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(n));
  with.push_back(trailing);
  TabFit fit = fit_tabs(with, n + 1, active, available, min_tab, kOverflowWidth);
  // With nothing hidden the added entry is the last visible one, so its width can be taken off the
  // back.
  if (fit.hidden.empty()) {
    if (!fit.visible.empty() && fit.visible.back().first == n) {
      fit.trailing_width = fit.visible.back().second;
      fit.visible.pop_back();
    }
    return fit;
  }
  // The second fit holds back at most `min_tab` for the trailing area, which then gets what the
  // tabs and the overflow button leave, up to its wished width.
  fit = fit_tabs(widths, n, active, std::fmax(0.0f, available - std::fmin(trailing, min_tab)), min_tab, kOverflowWidth);
  float sum = fit.overflow_width;
  for (const auto& v : fit.visible) sum += v.second;
  fit.trailing_width = std::fmax(0.0f, std::fmin(trailing, available - sum));
  return fit;
}

// Returns true only when the viewer's override drew the bar; an invalid `active` and a normal
// drawing both give false. Places tabs, overflow button, trailing area and drag handle from left
// to right with the header at the far end, and mirrors each rectangle for right-to-left. Changes
// to the layout are queued in `ctx.ops`, so the panels and the active tab stay the same throughout
// the call.
bool draw_tab_bar(DockRenderCtx& ctx, tk::Ui& ui, std::span<const Panel> panels, std::uint64_t active, bool collapsed_in,
                  const ScreenRect& rect, const TabGroupHost& host) {
  using namespace dock_tab_bar;
  tk::Context& tkc = ui.ctx();
  const DockStyle& st = ctx.style;
  TabViewer& viewer = *ctx.viewer;
  if (active >= panels.size()) return false;
  const bool in_floating = host.kind == 2;
  const Panel act = panels[active];
  const bool viewer_collapsed = viewer.group_collapsed(panels);
  // Sizes are held back only while the viewer itself reports the group as collapsed;
  // `collapsed_in` does not stop them.
  if (!viewer_collapsed) {
    const auto group_size = group_floating_size(ctx, panels, rect.width(), rect.height());
    for (Panel p : panels) {
      const auto fs = floating_panel_size(ctx, p, rect.width(), rect.height());
      ctx.floating_sizes.push_back({p, fs[0], fs[1]});
      ctx.group_sizes.push_back({p, group_size[0], group_size[1]});
    }
  }
  // Comes after the sizes, so an overridden group still records them, but it gets no drop region
  // and no bar record from here.
  if (viewer.tab_bar_override(ui, panels, act, rect, in_floating)) return true;
  const bool collapsed = collapsed_in || viewer_collapsed;
  const PanelRules act_rules = viewer.tab_rules(act);
  const bool accepts_tabs = act_rules.accepts_tabs;
  const bool accepts_split = host.kind == 1 ? false : act_rules.accepts_split;
  DropRegion target;
  target.tabs = take_spare(ctx.spare_tab_lists);
  target.rect = rect;
  target.accepts_split = accepts_split;
  target.accepts_tabs = accepts_tabs;
  target.tabs_reversed = st.right_to_left;
  target.panel = act;
  // A lone panel that can neither move, close nor take tabs has no bar.
  if (panels.size() == 1 && !act_rules.movable && !act_rules.closable && !act_rules.accepts_tabs) {
    if (!collapsed) draw_panel_body(ctx, ui, act, rect);
    // No tab is drawn, so the slot has an empty rectangle; the region is still recorded for the
    // whole area.
    target.tabs.push_back({act, empty_screen_rect()});
    ctx.regions.push_back(std::move(target));
    return false;
  }
  bool movable = true;
  if (ctx.locked) {
    (void)ctx.panel_rules(panels.front());
    movable = false;
  } else {
    // One panel that may not move makes the whole group immovable.
    for (Panel p : panels) movable = movable && viewer.tab_rules(p).movable;
  }
  const ScreenRect bar{rect.min_x, rect.min_y, rect.max_x, std::fmin(rect.min_y + st.tab_bar_height, rect.max_y)};
  ui.painter().rect_filled(to_tk(bar), tk::CornerRadius{}, st.tab_bar_fill);
  const float left = rect.min_x, right = rect.max_x;
  // Reflects about the middle of the group. In a group from 100 to 500, a tab at 100 to 180 lands
  // at 420 to 500.
  auto mirror = [&](ScreenRect r) {
    if (!st.right_to_left) return r;
    return ScreenRect{left + right - r.max_x, r.min_y, left + right - r.min_x, r.max_y};
  };
  const float bar_w = bar.width();
  float w = viewer.header_width(panels, act, in_floating);
  // A broken width from the viewer becomes 0, and the header can take at most the whole bar.
  w = std::isfinite(w) ? std::clamp(w, 0.0f, bar_w) : 0.0f;
  if (w > 0) {
    const ScreenRect hr = mirror({bar.max_x - w, bar.min_y, bar.max_x, bar.max_y});
    tk::Ui child = ui.child_in(to_tk(hr), tk::Layout::left_to_right());
    child.push_id(dock_widget_id(ctx, "header", act).value());
    child.set_clip_rect(ui.clip_rect().intersect(to_tk(hr)));
    viewer.header_ui(child, panels, act, in_floating);
    // A press on the header controls also makes this group's panel the activated one.
    if (press_in(tkc, to_tk(hr))) ctx.activated_panel = act;
  }
  const float a = bar_w - w;
  // Keeps `min_drag_room` free of tabs so that the bar can still be grabbed: with 300 left and a
  // drag room of 40, tabs get 260. A bar narrower than the drag room gets no tab area.
  const float tab_area = std::fmax(0.0f, a - std::clamp(a, 0.0f, st.min_drag_room));
  // The tabs' widths and rectangles, on the stack for a bar of up to 16.
  constexpr std::size_t kSmallBar = 16;
  std::array<float, kSmallBar> desired_here;
  std::vector<float> desired_long;
  if (panels.size() > kSmallBar) desired_long.resize(panels.size());
  // The span points into one of the two stores above, so neither may be resized while it is in
  // use.
  const std::span<float> desired =
      panels.size() > kSmallBar ? std::span<float>(desired_long) : std::span<float>(desired_here.data(), panels.size());
  for (std::size_t i = 0; i < panels.size(); ++i) {
    const WidgetText& label = tab_label(ctx, ui, panels[i], viewer.tab_title(panels[i]), st.text_color);
    desired[i] = tkc.layout(label.text, label.font.value_or(st.font))->size.x + 24.0f;
  }
  float t = viewer.trailing_width(panels, act, in_floating);
  // The viewer's wish is cut to the tab area before the fit divides that area between it and the
  // tabs.
  t = std::isfinite(t) ? std::clamp(t, 0.0f, tab_area) : 0.0f;
  // The fit takes over the lists of the last bar's fit, kept in the
  // toolkit's memory, and leaves its own there when the bar is drawn.
  const tk::Id fit_key = tk::Id::from_raw(ctx.id).with("tab-fit");
  TabFit* last_fit = tkc.data().get<TabFit>(fit_key);
  TabFit fit = fit_tab_strip(desired, panels.size(), active, tab_area, t, st.min_tab_width,
                             last_fit != nullptr ? std::move(*last_fit) : TabFit{});
  TabGroupContext gctx{panels, act, rect, host, collapsed};
  std::array<ScreenRect, kSmallBar> tab_rects_here;
  std::vector<ScreenRect> tab_rects_long;
  if (panels.size() > kSmallBar) tab_rects_long.resize(panels.size());
  const std::span<ScreenRect> tab_rects = panels.size() > kSmallBar
                                              ? std::span<ScreenRect>(tab_rects_long)
                                              : std::span<ScreenRect>(tab_rects_here.data(), panels.size());
  // Tabs that end up hidden keep this empty rectangle, and the drop region below still lists their
  // panels.
  std::ranges::fill(tab_rects, empty_screen_rect());
  float x = bar.min_x;
  for (const auto& [i, tw] : fit.visible) {
    const ScreenRect tr = mirror({x, bar.min_y, x + tw, bar.max_y});
    draw_bar_tab(ctx, ui, panels[i], tr, i == active, rect, &gctx);
    tab_rects[i] = tr;
    // `x` stays in unmirrored coordinates; only the finished rectangles are mirrored. It ends
    // where the next element starts.
    x += tw;
  }
  if (!fit.hidden.empty() && fit.overflow_width > 0) {
    const ScreenRect orc = mirror({x, bar.min_y, x + fit.overflow_width, bar.max_y});
    const tk::Id oid = dock_widget_id(ctx, "overflow", act);
    remember_dock_widget_id(ctx, tkc, oid.value());
    const tk::Response r = ui.interact(to_tk(orc), oid, tk::Sense::clicks());
    tkc.describe_widget(r, tk::AccessRole::Button, st.panels_label);
    ui.painter().text(to_tk(orc).center(), tk::Align2::center_center(), "\xE2\x80\xA6", st.font, st.text_color);
    const tk::Id popup = oid.with("popup");
    if (r.primary_clicked()) tkc.toggle_popup(popup);
    if (tkc.is_popup_open(popup)) {
      // `end_menu` belongs only to a menu that `begin_menu` really opened, hence both sit under
      // the same condition.
      if (auto area = tk::menu_detail::begin_menu(tkc, popup, to_tk(orc).left_bottom(), 0.0f, true, st.panels_label)) {
        tk::ScrollArea scroll;
        scroll.id_salt = "overflow-list";
        scroll.name = "Hidden tabs";
        scroll.max_height = 360.0f;
        scroll.show(area->content, [&](tk::Ui& list) {
          list.set_min_width(64.0f);
          // `fit.hidden` holds indices into `panels`, which is why the full list is passed along
          // with it.
          tab_overflow_menu_body(ctx, list, panels, panels.size(), fit.hidden);
        });
        tk::menu_detail::end_menu(tkc, *area);
      }
    }
    x += fit.overflow_width;
  }
  std::optional<tk::Rect> trailing_rect;
  if (fit.trailing_width > 0) {
    const ScreenRect trc = mirror({x, bar.min_y, x + fit.trailing_width, bar.max_y});
    trailing_rect = to_tk(trc);
    tk::Ui child = ui.child_in(*trailing_rect, tk::Layout::left_to_right());
    child.push_id(dock_widget_id(ctx, "extra-tabs", act).value());
    child.set_clip_rect(ui.clip_rect().intersect(*trailing_rect));
    viewer.trailing_ui(child, panels, act, in_floating);
    if (press_in(tkc, *trailing_rect)) ctx.activated_panel = act;
    x += fit.trailing_width;
  }
  const float end = bar.max_x - w;
  // The smaller of `x` and `end` keeps the rectangle from turning inside out when rounding carries
  // `x` past the header's edge.
  const ScreenRect drag_bar = mirror({std::fmin(x, end), bar.min_y, end, bar.max_y});
  const bool made = tab_bar_drag_handle(ctx, ui, "drag-bar", drag_bar, gctx, movable, true);
  const ScreenRect border = mirror({bar.min_x, bar.min_y, end, std::fmin(bar.min_y + 4.0f, bar.max_y)});
  // The strip runs along the top 4 units of the bar, over the tabs as well. It needs the first
  // handle's result, so the two calls cannot be swapped.
  tab_bar_drag_handle(ctx, ui, "drag-border", border, gctx, movable, !made);
  if (st.wheel_switches_tabs) {
    // Keyed by the first panel and not the active one, so the residual survives the tab switches
    // that the wheel itself causes.
    const tk::Id wid = dock_widget_id(ctx, "tab-wheel", panels.front());
    const tk::Rect over = to_tk(mirror({bar.min_x, bar.min_y, end, bar.max_y}));
    const auto pos = tkc.input().pointer().hover_pos();
    // The wheel over the trailing area or the header is left alone; `over` already stops at the
    // header.
    if (pos && over.contains(*pos) && !(trailing_rect && trailing_rect->contains(*pos))) {
      float sum = 0;
      for (const tk::Event& e : tkc.input().events())
        if (const auto* wh = std::get_if<tk::ev::MouseWheel>(&e)) {
          // Wheel events with Ctrl or Command held do not switch tabs.
          if (wh->modifiers.ctrl || wh->modifiers.command || wh->modifiers.mac_cmd) continue;
          // 40 points make one step; other units count as steps directly.
          sum += wh->unit == tk::WheelUnit::Point ? wh->delta.y / 40.0f : wh->delta.y;
        }
      if (sum != 0 && std::isfinite(sum)) {
        const WheelResidual* old = tkc.data().get<WheelResidual>(wid);
        const float total = sum + (old != nullptr ? old->value : 0.0f);
        // Only whole steps act. A scroll of 60 points is 1.5 steps: one tab now, with 0.5 kept,
        // and a further 20 points complete the next step.
        const float steps = std::trunc(total);
        tkc.data().insert(wid, WheelResidual{total - steps});
        // A positive sum moves towards the first tab. The clamp stops at either end without
        // wrapping round.
        const double next = std::clamp(static_cast<double>(active) - static_cast<double>(steps), 0.0,
                                       static_cast<double>(panels.size() - 1));
        const std::size_t ni = static_cast<std::size_t>(next);
        if (ni != active) {
          ctx.ops.push_back(DockOp::simple(DockOpKind::ActivatePanel, panels[ni]));
          ctx.activated_panel = panels[ni];
        }
      }
    } else {
      // Once the pointer leaves, a started step is dropped so that it cannot add to a later
      // scroll.
      tkc.data().remove<WheelResidual>(wid);
    }
  }
  target.tabs.reserve(panels.size());
  // One slot per panel in panel order, hidden ones included, so positions in this list match those
  // in `panels`.
  for (std::size_t i = 0; i < panels.size(); ++i) target.tabs.push_back({panels[i], tab_rects[i]});
  target.tab_bar = bar;
  ctx.regions.push_back(std::move(target));
  TabBarRecord drawn{take_spare(ctx.spare_panel_lists), bar};
  drawn.panels.assign(panels.begin(), panels.end());
  ctx.tab_bar_rects.push_back(std::move(drawn));
  // Looked up again: the panel's body may empty the toolkit's memory.
  tkc.data().get_or_insert_with<TabFit>(fit_key, [] { return TabFit{}; }) = std::move(fit);
  // The body starts at the bar's lower edge; a collapsed group shows the bar alone.
  if (!collapsed) draw_panel_body(ctx, ui, act, {rect.min_x, bar.max_y, rect.max_x, rect.max_y});
  if (st.separator_stroke.width > 0)
    ui.painter().rect_stroke(to_tk(rect), tk::CornerRadius{}, st.separator_stroke, tk::StrokeKind::Inside);
  return false;
}

// ---------------------------------------------------------------------------
// Stacks and bodies

std::pair<float, float> stack_drag_limits(std::span<const StackRow> rows, std::size_t k) {
  // For the border below row k, gives the lowest and highest allowed movement. The lower value is
  // at most 0 and the upper at least 0, as clamping between them requires.
  if (k >= rows.size()) return {0, 0};
  float above = 0, below = 0;
  // Row k itself counts among the rows that can give up height when the border moves up.
  for (std::size_t i = 0; i <= k; ++i) above += std::fmax(rows[i].height - rows[i].min, 0.0f);
  for (std::size_t i = k + 1; i < rows.size(); ++i) below += std::fmax(rows[i].height - rows[i].min, 0.0f);
  // Only the two rows touching the border grow, so their maxima limit the movement as much as the
  // room the others can give.
  const float grow_above = std::fmax(rows[k].max - rows[k].height, 0.0f);
  const float grow_below = k + 1 < rows.size() ? std::fmax(rows[k + 1].max - rows[k + 1].height, 0.0f) : 0.0f;
  // Heights 100, 80, 60 with minima of 20 and maxima 200, 90, 200 give -10 to 100 for k = 0:
  // upwards row 1 can grow by just 10, downwards the rows below can spare 60 + 40.
  return {-std::fmin(above, grow_below), std::fmin(below, grow_above)};
}

// Moves the border below row k by `delta` within its limits and keeps the total height. With the
// same three rows, a delta of 70 gives 170, 20 and 50: row 1 yields 60 down to its minimum, row 2
// the other 10. For the last row both limits are 0, so nothing moves.
std::vector<float> stack_heights(std::span<const StackRow> rows, std::size_t k, float delta) {
  std::vector<float> h;
  for (const StackRow& r : rows) h.push_back(r.height);
  if (k >= rows.size()) return h;
  const auto [lo, hi] = stack_drag_limits(rows, k);
  // A NaN or infinite delta counts as no movement.
  const float e = std::isfinite(delta) ? std::clamp(delta, lo, hi) : 0.0f;
  if (e > 0) {
    float need = e, taken = 0;
    for (std::size_t i = k + 1; i < rows.size() && need > 0; ++i) {
      const float t = std::fmin(need, std::fmax(h[i] - rows[i].min, 0.0f));
      h[i] -= t;
      need -= t;
      taken += t;
    }
    h[k] += taken;
  } else if (e < 0) {
    float need = -e, taken = 0;
    // Counts from k down to 0; testing before the decrement keeps the unsigned index from
    // wrapping. The nearest rows give first here too.
    for (std::size_t i = k + 1; i-- > 0 && need > 0;) {
      const float t = std::fmin(need, std::fmax(h[i] - rows[i].min, 0.0f));
      h[i] -= t;
      need -= t;
      taken += t;
    }
    if (k + 1 < rows.size()) h[k + 1] += taken;
  }
  return h;
}

// Draws the background and the viewer's content, then records whether the content fits and whether
// the pointer hovers or presses the body.
void draw_panel_body(DockRenderCtx& ctx, tk::Ui& ui, Panel panel, const ScreenRect& rect) {
  // An unusable rectangle also skips the viewer's callback and leaves the last recorded fit as it
  // was.
  if (!usable(rect)) return;
  tk::Context& tkc = ui.ctx();
  const tk::Rect r = to_tk(rect);
  ui.painter().rect_filled(r, tk::CornerRadius{}, ctx.style.panel_fill);
  const tk::Rect clip = ui.clip_rect().intersect(r);
  tk::Ui body = ui.child_in(r, tk::Layout::top_down());
  body.push_id(dock_widget_id(ctx, "body", panel).value());
  body.set_clip_rect(clip);
  ctx.viewer->tab_content(body, panel);
  // Can be read only after the content has been drawn, since that is what makes the body's
  // rectangle grow.
  float used = body.min_rect().height();
  if (!std::isfinite(used) || used < 0) used = 0;
  ContentFit& fit = ctx.content_heights[panel];
  // An earlier yes is kept while the height recorded last reaches the limit, so the old entry must
  // be read before it is overwritten. In a body 200 high, content growing from 150 to 250 turns
  // the answer to no, but a body shrinking from 300 to 200 around content of 250 keeps its yes.
  const bool fits = rect.height() - 1 > used || (fit.fits && fit.height >= rect.height() - 1);
  fit = {fits, used};
  const auto pos = tkc.input().pointer().hover_pos();
  // Uses the clipped rectangle, so parts of the body that are cut off do not react.
  if (pos && clip.contains(*pos)) {
    for (const tk::PointerButtonRecord& b : tkc.input().pointer().button_events())
      if (b.pressed) {
        ctx.activated_panel = panel;
        if (const auto origin = tkc.input().pointer().press_origin())
          tkc.data().insert(tk::Id::from_raw(ctx.id).with("body-press").with(tkc.viewport().value),
                            Point{origin->x, origin->y});
        break;
      }
    ctx.hovered_panel = panel;
  }
}

// Draws each entry's header and, when open, its body, and records a drop region for each. The
// splitters come in a second pass, because their limits need the heights of all open rows.
void draw_stack(DockRenderCtx& ctx, tk::Ui& ui, const StackNode& stack, const ScreenRect& R) {
  tk::Context& tkc = ui.ctx();
  const DockStyle& st = ctx.style;
  const std::size_t n = stack.entries.size();
  const float h = R.height();
  // A stack too short for its headers gives them everything: three headers of 24 in a height of 60
  // take 20 each, and no room is left for bodies.
  const float headers = std::fmin(static_cast<float>(n) * st.tab_bar_height, h);
  const float B = std::fmax(h - headers, 0.0f);
  double W = 0;
  // Heights work as weights, not as pixels. The floor of 1 makes `W` positive as soon as one entry
  // is open.
  auto weight = [&](const StackEntry& e) { return std::fmax(e.height.value_or(st.min_panel_size), 1.0f); };
  for (const StackEntry& e : stack.entries)
    if (e.open) W += weight(e);
  // Counting at least one entry avoids a division by zero for an empty stack.
  const float H = std::fmin(st.tab_bar_height, h / static_cast<float>(std::max<std::size_t>(n, 1)));
  std::vector<StackRow> rows;
  std::vector<Panel> row_panels;
  std::vector<ScreenRect> bands;
  float y = R.min_y;
  for (const StackEntry& e : stack.entries) {
    // Open bodies share `B` by weight: 100 and 300 in a room of 200 give 50 and 150.
    const float body = W > 0 && e.open ? static_cast<float>(weight(e) * B / W) : 0.0f;
    // Cutting at the stack's edge keeps rounding from pushing the last entry outside.
    const float bottom = std::fmin(y + H + body, R.max_y);
    const float header_bottom = std::fmin(y + H, bottom);
    const ScreenRect header{R.min_x, y, R.max_x, header_bottom};
    const ScreenRect entry{R.min_x, y, R.max_x, bottom};
    draw_bar_tab(ctx, ui, e.panel, header, e.open, entry, nullptr);
    const float strip = std::fmin(18.0f, header.width());
    const ScreenRect btn = st.right_to_left ? ScreenRect{header.min_x, header.min_y, header.min_x + strip, header.max_y}
                                            : ScreenRect{header.max_x - strip, header.min_y, header.max_x, header.max_y};
    const tk::Id cid = dock_widget_id(ctx, "collapse", e.panel);
    remember_dock_widget_id(ctx, tkc, cid.value());
    const tk::Response cr = ui.interact(to_tk(btn).intersect(ui.clip_rect()), cid, tk::Sense::clicks());
    tkc.describe_widget(cr, tk::AccessRole::Button, ctx.viewer->tab_title(e.panel));
    tkc.access_node(cid).selected = e.open;
    if (usable(btn))
      ui.painter().text(to_tk(btn).center(), tk::Align2::center_center(), e.open ? "\xE2\x88\x92" : "+", st.font,
                        st.text_color);
    if (cr.primary_clicked()) {
      DockOp op = DockOp::simple(DockOpKind::SetStackEntryOpen, e.panel);
      // The new state is only queued; this frame goes on drawing with the old `e.open`.
      op.flag = !e.open;
      ctx.ops.push_back(op);
    }
    if (e.open) draw_panel_body(ctx, ui, e.panel, {R.min_x, header_bottom, R.max_x, bottom});
    const PanelRules rules = ctx.viewer->tab_rules(e.panel);
    std::vector<TabSlot> tabs = take_spare(ctx.spare_tab_lists);
    tabs.push_back({e.panel, header});
    // A closed entry's region is just its header, since its body has no height.
    ctx.regions.push_back(DropRegion{std::move(tabs), entry, header, rules.accepts_split, rules.accepts_tabs,
                                     st.right_to_left, e.panel});
    if (e.open) {
      const SizeLimits lim = ctx.viewer->tab_size_limits(e.panel);
      const float mn = std::fmax(lim.min_h, st.min_panel_size);
      // `rows`, `row_panels` and `bands` share one index over the open entries. Raising the
      // maximum to at least the minimum keeps a row's range valid.
      rows.push_back({W > 0 ? static_cast<float>(weight(e) * B / W) : 0.0f, mn, std::fmax(lim.max_h, mn)});
      row_panels.push_back(e.panel);
      // With no room for bodies no band is added, which also rules out splitters below.
      if (B > 0)
        bands.push_back({R.min_x, std::fmax(bottom - 1.0f, R.min_y), R.max_x, std::fmin(bottom + 1.0f, R.max_y)});
    }
    y = bottom;
  }
  // The last open row has no splitter. Two open rows with closed headers between them still form a
  // pair.
  for (std::size_t k = 0; k + 1 < bands.size(); ++k) {
    const auto [lo, hi] = stack_drag_limits(rows, k);
    SplitterSpec spec;
    spec.rect = bands[k];
    spec.label = st.resize_panels_label;
    // Turns the relative limits into absolute heights of row k, as the splitter's range.
    spec.value = SplitterValue{rows[k].height, rows[k].height + lo, rows[k].height + hi};
    spec.id = dock_widget_id(ctx, "stack-resize", row_panels[k]);
    spec.hover_color = spec.drag_color = spec.focus_color = st.accent_color;
    spec.margin = 3;
    spec.step = 8;
    spec.axis = SplitAxis::Vertical;
    remember_dock_widget_id(ctx, tkc, spec.id.value());
    const SplitterOutput out = dock_splitter(ui, spec);
    if (out.delta != 0 && W > 0 && B > 0) {
      const std::vector<float> nh = stack_heights(rows, k, out.delta);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows that did not change need no operation, because their weights still hold.
        if (nh[i] == rows[i].height) continue;
        DockOp op = DockOp::simple(DockOpKind::SetStackEntryHeight, row_panels[i]);
        // Reverses the sharing by weight: with `W` 400 and `B` 200, a row dragged from 50 to 80
        // gets weight 160. The lower bound matches the floor applied when weights are read.
        op.value = static_cast<float>(std::clamp(static_cast<double>(nh[i]) * W / B, 1.0, 1000000.0));
        ctx.ops.push_back(op);
      }
    }
  }
}

}  // namespace vrell
