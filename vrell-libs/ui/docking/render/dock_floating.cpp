/*
 * Works out the rectangles of floating windows and draws the trees inside them. A stored rectangle
 * is first brought within the tree's size limits plus the header and then fitted into the float
 * bounds; the tree gets what remains below the header. Rectangles for torn-off tabs and dragged OS
 * windows come from the pointer and the grab offset, with the main window's origin converting
 * between desktop and dock coordinates. draw_floating_tree also fills ctx.drawn_trees, which
 * drop_candidate_at reads, so the windows have to be drawn before a drop is looked up.
 */
#include <algorithm>
#include <cmath>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_windows.hpp"
#include "vrell-libs/ui/docking/render/native_placement.hpp"

namespace vrell {

// Shrinks first and shifts afterwards. In bounds from 0 to 100, a rectangle 30 wide at 90 moves to
// 70, and one 150 wide becomes 100 wide at 0. Unusable bounds leave the rectangle as it is.
ScreenRect fit_rect_into(const ScreenRect& r, const ScreenRect& b) {
  if (!usable(b)) return r;
  // fmin and fmax take the other operand when one is not a number.
  const float w = std::fmin(std::fmax(r.width(), 1.0f), b.width());
  const float h = std::fmin(std::fmax(r.height(), 1.0f), b.height());
  // The width no longer exceeds the bounds here, so b.max_x - w cannot fall below b.min_x.
  const float x = std::fmin(std::fmax(r.min_x, b.min_x), b.max_x - w);
  const float y = std::fmin(std::fmax(r.min_y, b.min_y), b.max_y - h);
  return {x, y, x + w, y + h};
}

bool floating_rect_valid(const Rect& r) {
  for (float v : {r.x, r.y, r.w, r.h})
    if (!std::isfinite(v) || std::fabs(v) > kMaxExtent) return false;
  return r.w > 0 && r.h > 0;
}

namespace {
std::vector<Panel> floating_panels_of(const FloatingTree& tree) {
  std::vector<Panel> ps;
  tree.root.collect_panels(ps);
  return ps;
}
}  // namespace

// Drawing and geometry both take the header from here, so they agree on where the content starts.
// A movable window gets 4 points more, 24 for a bar of 20; a height of zero means no header and
// gets no extra.
float floating_header_height(const DockRenderCtx& ctx, const FloatingTree& tree) {
  const float h = ctx.style.drag_bar_height;
  if (!(h > 0)) return h;
  const std::vector<Panel> ps = floating_panels_of(tree);
  bool draggable = true;
  if (!ps.empty()) {
    if (ctx.locked) {
      (void)ctx.panel_rules(ps.front());
      draggable = false;
    } else {
      draggable = std::all_of(ps.begin(), ps.end(), [&](Panel p) { return ctx.panel_rules(p).movable; });
    }
  }
  return draggable ? h + 4 : h;
}

ScreenRect floating_outer_rect(const DockRenderCtx& ctx, const FloatingTree& tree) {
  const float hh = floating_header_height(ctx, tree);
  SizeLimits lim = ctx.viewer != nullptr ? node_size_limits(tree.root, ctx.style, *ctx.viewer) : SizeLimits{};
  if (tree.minimized) {
    // Equal limits force the height: one tab bar when the root is a tab group, otherwise nothing
    // but the header.
    lim.min_h = lim.max_h = tree.root.as_tabs() != nullptr ? ctx.style.tab_bar_height : 0.0f;
  }
  lim.min_h += hh;
  lim.max_h += hh;
  const float min_w = std::fmin(lim.min_w, kMaxExtent), min_h = std::fmin(lim.min_h, kMaxExtent);
  // The maximum is raised to the minimum where the two conflict, because std::clamp requires
  // ordered bounds.
  const float max_w = std::fmin(std::fmax(lim.max_w, min_w), kMaxExtent);
  const float max_h = std::fmin(std::fmax(lim.max_h, min_h), kMaxExtent);
  const float w = std::clamp(tree.rect.w, min_w, max_w);
  const float h = std::clamp(tree.rect.h, min_h, max_h);
  const ScreenRect r{tree.rect.x, tree.rect.y, tree.rect.x + w, tree.rect.y + h};
  return fit_rect_into(r, ctx.float_bounds());
}

ScreenRect floating_tree_rect(const DockRenderCtx& ctx, const FloatingTree& tree) {
  const ScreenRect r = floating_outer_rect(ctx, tree);
  const float hh = floating_header_height(ctx, tree);
  return {r.min_x, std::fmin(r.min_y + hh, r.max_y), r.max_x, r.max_y};
}

ScreenRect torn_off_window_rect(const DockRenderCtx& ctx, const PanelDrag& drag, Point pointer) {
  const auto size = floating_panel_size(ctx, drag.panel, drag.source.width(), drag.source.height());
  // Keeps the pointer on the new window when it is smaller than the source: a grab at 400 on a
  // window now 300 wide becomes 300.
  const float gx = std::clamp(drag.grab.x, 0.0f, std::fmax(size[0], 0.0f));
  const float gy = std::clamp(drag.grab.y, 0.0f, std::fmax(ctx.style.tab_bar_height, 0.0f));
  const float x = pointer.x - gx, y = pointer.y - gy;
  const ScreenRect r{x, y, x + size[0], y + size[1]};
  // A tab torn off into an OS window of its own opens where it was let
  // go, on the monitor under the pointer: the main window's edge is no
  // limit there.
  if (ctx.native_windows_on && ctx.main_window_rect) {
    // Monitors are in desktop coordinates, the pointer in the main window's. With that window at x
    // 200, a pointer at -50 is at 150 on the desktop; the chosen monitor is shifted back by the
    // same 200 below.
    const float ox = ctx.main_window_rect->min_x, oy = ctx.main_window_rect->min_y;
    const float px = pointer.x + ox, py = pointer.y + oy;
    std::optional<Monitor> under;
    for (const Monitor& m : ctx.monitors)
      if (usable_monitor_rect(m.rect) && px >= m.rect.x && py >= m.rect.y && px < m.rect.x + m.rect.w &&
          py < m.rect.y + m.rect.h) {
        under = m;
        break;
      }
    // With the pointer on no usable monitor, the window's own rectangle picks one; failing that,
    // it stays unfitted.
    if (!under) under = monitor_for_rect(ctx.monitors, Rect{x + ox, y + oy, size[0], size[1]});
    if (!under) return r;
    const Rect& m = under->rect;
    return fit_rect_into(r, {m.x - ox, m.y - oy, m.x + m.w - ox, m.y + m.h - oy});
  }
  return fit_rect_into(r, ctx.float_bounds());
}

ScreenRect dragged_window_rect(const DockRenderCtx& ctx, const WindowPointer& pointer, std::array<float, 2> size,
                               Point grab) {
  if (pointer.window_pos && pointer.pointer_pos && ctx.main_window_rect) {
    // Window position plus pointer position is the pointer on the desktop: 500 + 40, less a grab
    // of 10 and a main window at 200, gives 330.
    const float x = pointer.window_pos->x + pointer.pointer_pos->x - grab.x - ctx.main_window_rect->min_x;
    const float y = pointer.window_pos->y + pointer.pointer_pos->y - grab.y - ctx.main_window_rect->min_y;
    return {x, y, x + size[0], y + size[1]};
  }
  const ScreenRect& b = ctx.float_bounds();
  return fit_rect_into({b.min_x, b.min_y, b.min_x + size[0], b.min_y + size[1]}, b);
}

void draw_floating_tree(DockRenderCtx& ctx, tk::Ui& ui, const FloatingTree& tree, const ScreenRect& content,
                        const ScreenRect& outer) {
  const std::vector<Panel> ps = floating_panels_of(tree);
  if (ps.empty()) return;
  if (tree.minimized) {
    if (const TabsNode* t = tree.root.as_tabs()) {
      draw_tab_bar(ctx, ui, t->panels, t->active, true, content, TabGroupHost{2, outer});
    }
  } else {
    // Both values hold only while this tree is drawn and are put back afterwards, so later drawing
    // is not attributed to this window.
    const std::optional<Panel> saved_key = ctx.tree_key;
    const ScreenRect saved_window = ctx.tree_window;
    ctx.tree_key = ps.front();
    ctx.tree_window = outer;
    NodePath path;
    draw_dock_node(ctx, ui, tree.root, content, path, tree.root, content);
    ctx.tree_key = saved_key;
    ctx.tree_window = saved_window;
  }
  // Minimized windows are recorded too, even when no tab bar was drawn for them.
  ctx.drawn_trees.push_back({floating_panels_of(tree), content, outer});
}

}  // namespace vrell
