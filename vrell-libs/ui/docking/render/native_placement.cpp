/*
 * Turns a wanted window rectangle into one that can be shown. Its components are made finite and
 * held to fixed limits, then its top strip is measured against the usable monitors, and a strip
 * out of reach has the rectangle shrunk and moved into a monitor chosen by its centre. Stored
 * rectangles are first carried from the monitor they were on to its present counterpart, or to a
 * fallback. The limits are applied after fitting too, so a window sticks out of a monitor smaller
 * than the minimum size.
 */
#include "vrell-libs/ui/docking/render/native_placement.hpp"

#include <algorithm>
#include <cmath>

namespace vrell {

namespace native_place {

// The lower bound first, then the upper one (a NaN never reaches here).
float hold(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

bool usable_monitor(const Monitor& m) { return usable_monitor_rect(m.rect); }

// x' = max(min(x, lo + extent - size), lo) on one axis.
float keep_inside(float pos, float lo, float extent, float size) { return std::max(std::min(pos, lo + extent - size), lo); }

}  // namespace native_place

bool usable_monitor_rect(const Rect& r) noexcept {
  const float v[4] = {r.x, r.y, r.w, r.h};
  // Finiteness is tested first because comparisons with NaN are false, so the range tests alone
  // would let a NaN position through.
  for (float c : v)
    if (!std::isfinite(c) || c < -kNativePositionLimit || c > kNativePositionLimit) return false;
  return r.w > 0 && r.h > 0;
}

Rect limit_native_window_rect(const Rect& r) noexcept {
  using native_place::hold;
  Rect o = r;
  // Replaced before hold, which passes a NaN on unchanged. An infinite width thus becomes 420, not
  // the 16384 that hold would give it.
  if (!std::isfinite(o.x)) o.x = 0;
  if (!std::isfinite(o.y)) o.y = 0;
  if (!std::isfinite(o.w)) o.w = kNativeFallbackWidth;
  if (!std::isfinite(o.h)) o.h = kNativeFallbackHeight;
  o.x = hold(o.x, -kNativePositionLimit, kNativePositionLimit);
  o.y = hold(o.y, -kNativePositionLimit, kNativePositionLimit);
  o.w = hold(o.w, kNativeMinWidth, kNativeMaxSide);
  o.h = hold(o.h, kNativeMinHeight, kNativeMaxSide);
  return o;
}

bool native_rect_reachable(const Rect& r, std::span<const Monitor> monitors) noexcept {
  for (const Monitor& m : monitors) {
    if (!native_place::usable_monitor(m)) continue;
    const Rect& k = m.rect;
    // The overlap is the smaller far edge less the larger near edge, negative when the two are
    // apart. At x 1900 on a monitor from 0 to 1920 that leaves 20 points, too few; at y -9 the
    // strip just passes with 9.
    const float across = std::min(r.x + r.w, k.x + k.w) - std::max(r.x, k.x);
    const float down = std::min(r.y + kNativeTitleStrip, k.y + k.h) - std::max(r.y, k.y);
    if (across >= std::min(r.w, 40.0f) && down >= 9.0f) return true;
  }
  return false;
}

Rect fit_native_rect(const Rect& r, const Rect& m) noexcept {
  // Shrunk first, so that the far bound in keep_inside is never below the near one. With width 420
  // on a monitor from 0 to 1920, x 1900 becomes 1500.
  const float w = std::min(r.w, m.w), h = std::min(r.h, m.h);
  const Rect o{native_place::keep_inside(r.x, m.x, m.w, w), native_place::keep_inside(r.y, m.y, m.h, h), w, h};
  return limit_native_window_rect(o);
}

std::optional<Monitor> monitor_for_rect(std::span<const Monitor> monitors, const Rect& r) {
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  for (const Monitor& m : monitors) {
    if (!native_place::usable_monitor(m)) continue;
    const Rect& k = m.rect;
    if (k.x <= cx && cx <= k.x + k.w && k.y <= cy && cy <= k.y + k.h) return m;
  }
  // No monitor holds the centre, so squared distances to the monitors' nearest points are
  // compared. A centre at 2000 is 80 from a monitor ending at 1920.
  const Monitor* best = nullptr;
  float best_d = 0;
  for (const Monitor& m : monitors) {
    if (!native_place::usable_monitor(m)) continue;
    const Rect& k = m.rect;
    const float dx = cx < k.x ? k.x - cx : (cx > k.x + k.w ? cx - (k.x + k.w) : 0.0f);
    const float dy = cy < k.y ? k.y - cy : (cy > k.y + k.h ? cy - (k.y + k.h) : 0.0f);
    const float d = dx * dx + dy * dy;
    if (best == nullptr || d < best_d) best = &m, best_d = d;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

Rect clamp_native_window_rect(const Rect& rect, std::span<const Monitor> monitors) {
  const Rect r = limit_native_window_rect(rect);
  const bool any = std::any_of(monitors.begin(), monitors.end(), native_place::usable_monitor);
  if (!any || native_rect_reachable(r, monitors)) return r;
  if (auto m = monitor_for_rect(monitors, r)) return fit_native_rect(r, m->rect);
  return r;
}

Rect place_native_window_rect(const Rect& rect, const std::optional<Monitor>& remembered,
                              std::span<const Monitor> monitors, const std::optional<ScreenRect>& main_window,
                              const std::optional<std::array<float, 2>>& main_monitor_size) {
  using native_place::keep_inside;
  using native_place::usable_monitor;
  const Rect r = limit_native_window_rect(rect);
  // 1. The monitor of the main window, else the first usable one.
  const bool main_finite = main_window && std::isfinite(main_window->min_x) && std::isfinite(main_window->min_y) &&
                           std::isfinite(main_window->max_x) && std::isfinite(main_window->max_y);
  const Monitor* first = nullptr;
  for (const Monitor& m : monitors)
    if (usable_monitor(m)) {
      first = &m;
      break;
    }
  std::optional<Monitor> fb;
  if (main_finite) {
    const Rect main{main_window->min_x, main_window->min_y, std::max(main_window->width(), 1.0f),
                    std::max(main_window->height(), 1.0f)};
    fb = monitor_for_rect(monitors, main);
  }
  if (!fb && first != nullptr) fb = *first;
  // 2. No usable monitor: the cell of the main window's monitor size.
  if (first == nullptr) {
    if (main_finite && main_monitor_size && std::isfinite((*main_monitor_size)[0]) &&
        std::isfinite((*main_monitor_size)[1]) && (*main_monitor_size)[0] >= 1 && (*main_monitor_size)[1] >= 1) {
      const float sw = (*main_monitor_size)[0], sh = (*main_monitor_size)[1];
      const float w = std::max(main_window->width(), 1.0f), h = std::max(main_window->height(), 1.0f);
      const float cx = main_window->min_x + w / 2, cy = main_window->min_y + h / 2;
      // The desktop is taken as a grid of equal cells from 0, 0. With a width of 1920, a centre at
      // 2500 gives the cell at 1920, and floor puts one at -100 in the cell at -1920.
      return fit_native_rect(r, Rect{std::floor(cx / sw) * sw, std::floor(cy / sh) * sh, sw, sh});
    }
    return r;
  }
  // 3. Nothing remembered.
  if (!remembered) {
    if (native_rect_reachable(r, monitors)) return r;
    return fb ? fit_native_rect(r, fb->rect) : r;
  }
  // 4. The remembered monitor among the current ones.
  const Monitor& rm = *remembered;
  const Monitor* found = nullptr;
  // The name goes first because it still matches after the monitor was moved or resized.
  if (rm.name)
    for (const Monitor& m : monitors)
      if (usable_monitor(m) && m.name && *m.name == *rm.name) {
        found = &m;
        break;
      }
  if (found == nullptr)
    for (const Monitor& m : monitors)
      if (usable_monitor(m) && m.rect.x == rm.rect.x && m.rect.y == rm.rect.y && m.rect.w == rm.rect.w &&
          m.rect.h == rm.rect.h) {
        found = &m;
        break;
      }
  const bool rm_usable = usable_monitor_rect(rm.rect);
  if (found != nullptr) {
    const Rect& m = found->rect;
    // 5. Unchanged.
    if (m.x == rm.rect.x && m.y == rm.rect.y && m.w == rm.rect.w && m.h == rm.rect.h)
      return native_rect_reachable(r, monitors) ? r : fit_native_rect(r, m);
    // 6. Moved or resized: keep the relative place.
    const float sx = rm_usable ? m.w / rm.rect.w : 1.0f, sy = rm_usable ? m.h / rm.rect.h : 1.0f;
    const float w = std::min(r.w, m.w), h = std::min(r.h, m.h);
    // The offset is scaled but the size is not: 960 on a 1920 wide monitor becomes 1280 on one
    // 2560 wide.
    float x = keep_inside((r.x - rm.rect.x) * sx + m.x, m.x, m.w, w);
    float y = keep_inside((r.y - rm.rect.y) * sy + m.y, m.y, m.h, h);
    if (!std::isfinite(x)) x = 0;
    if (!std::isfinite(y)) y = 0;
    return limit_native_window_rect({x, y, w, h});
  }
  // 7. Unplugged: the same offset on the fallback monitor.
  if (!fb) return r;
  const Rect& f = fb->rect;
  // Not scaled here: a window 100 right of its old monitor's edge goes 100 right of the fallback's
  // edge. An unusable remembered rectangle gives the fallback's top-left corner.
  const float ox = rm_usable ? r.x - rm.rect.x : 0.0f, oy = rm_usable ? r.y - rm.rect.y : 0.0f;
  const float w = std::min(r.w, f.w), h = std::min(r.h, f.h);
  return limit_native_window_rect({keep_inside(f.x + ox, f.x, f.w, w), keep_inside(f.y + oy, f.y, f.h, h), w, h});
}

}  // namespace vrell
