#include "vrell-libs/ui/docking/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace vrell {

namespace {
constexpr float kCap = 1000000.0f;
float cap(float v) { return std::fmin(v, kCap); }
}  // namespace

bool usable(const ScreenRect& r) noexcept {
  if (!std::isfinite(r.min_x) || !std::isfinite(r.min_y) || !std::isfinite(r.max_x) || !std::isfinite(r.max_y))
    return false;
  const float w = r.max_x - r.min_x, h = r.max_y - r.min_y;
  return w > 0 && h > 0 && w <= kCap && h <= kCap;
}
bool contains(const ScreenRect& r, Point p) noexcept {
  return r.min_x <= p.x && p.x <= r.max_x && r.min_y <= p.y && p.y <= r.max_y;
}

namespace {
// c' = trunc(c * f + 0.5), limited to 0..255.
std::uint8_t scale_channel(std::uint8_t c, float f) {
  const float v = std::trunc(static_cast<float>(c) * f + 0.5f);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}
Color32 scale_color(Color32 c, float f) {
  return {scale_channel(c.r, f), scale_channel(c.g, f), scale_channel(c.b, f), scale_channel(c.a, f)};
}
bool bounded_size(float v) { return std::isfinite(v) && v >= 0 && v <= 4096.0f; }
}  // namespace

DockStyle DockStyle::from_visuals(const tk::Visuals& v) {
  DockStyle s;
  const Color32 text = v.override_text_color ? *v.override_text_color : v.widgets.noninteractive.fg_stroke.color;
  s.text_color = text;
  s.weak_text_color = v.weak_text_color ? *v.weak_text_color : scale_color(text, v.weak_text_factor);
  s.panel_fill = v.panel_fill;
  s.dim_fill = scale_color(v.panel_fill, 0.6f);
  s.tab_bar_fill = v.extreme_bg_color;
  s.active_fill = v.widgets.active.bg_fill;
  s.accent_color = v.selection.stroke.color;
  s.window_fill = v.window_fill;
  s.separator_stroke = v.widgets.noninteractive.bg_stroke;
  s.window_stroke = v.window_stroke;
  s.column_border = v.widgets.noninteractive.bg_stroke;
  s.bar_fill = v.widgets.inactive.weak_bg_fill;
  return s;
}

bool DockStyle::is_valid() const {
  const float sizes[] = {font.size, separator_stroke.width, window_stroke.width, column_border.width, tab_bar_height, splitter_width,
                         min_panel_size, min_drag_room, min_tab_width, drag_bar_height, edge_zone_band,
                         edge_zone_fraction, edge_strip_width, column_bar_height, group_drop_band, column_edge_band,
                         column_drop_band, icon_size, iconic_width_min, iconic_width_max, iconic_label_width};
  for (float v : sizes)
    if (!bounded_size(v)) return false;
  if (column_gap && !bounded_size(*column_gap)) return false;
  if (!(font.size > 0) || !(tab_bar_height > 0) || !(edge_strip_width > 0)) return false;
  if (!(edge_zone_fraction <= 0.5f)) return false;
  return iconic_width_min <= iconic_width_max;
}

float dock_columns_width(const std::vector<Column>& columns, const DockStyle& style) {
  float total = 0;
  for (const Column& c : columns) {
    if (c.iconic)
      total += std::clamp(c.iconic_width.value_or(style.iconic_width_min), style.iconic_width_min,
                          style.iconic_width_max);
    else
      total += c.width;
  }
  return total;
}

SizeLimits node_size_limits(const DockNode& node, const DockStyle& style, TabViewer& viewer) {
  const float ext = style.min_panel_size;
  if (const TabsNode* t = node.as_tabs()) {
    if (t->panels.empty()) return {0, style.tab_bar_height, kCap, kCap};
    SizeLimits out{0, 0, 0, 0};
    for (Panel p : t->panels) {
      SizeLimits l = viewer.tab_size_limits(p);
      out.min_w = std::fmax(out.min_w, l.min_w);
      out.min_h = std::fmax(out.min_h, l.min_h);
      out.max_w = std::fmax(out.max_w, l.max_w);
      out.max_h = std::fmax(out.max_h, l.max_h);
    }
    out.min_w = std::fmax(out.min_w, ext);
    out.min_h = std::fmax(out.min_h, ext);
    out.max_w = std::fmax(out.max_w, out.min_w);
    out.max_h = std::fmax(out.max_h, out.min_h);
    bool bare = false;
    if (t->panels.size() == 1) {
      PanelRules r = viewer.tab_rules(t->panels[0]);
      bare = !r.movable && !r.closable && !r.accepts_tabs;
    }
    if (!bare) {
      out.min_h = cap(out.min_h + style.tab_bar_height);
      out.max_h = cap(out.max_h + style.tab_bar_height);
    }
    return out;
  }
  if (const StackNode* st = node.as_stack()) {
    if (st->entries.empty()) return {0, 0, kCap, kCap};
    SizeLimits out{0, 0, 0, kCap};
    for (const StackEntry& e : st->entries) {
      SizeLimits l = viewer.tab_size_limits(e.panel);
      out.min_w = std::fmax(out.min_w, l.min_w);
      out.max_w = std::fmax(out.max_w, l.max_w);
      out.min_h += style.tab_bar_height + (e.open ? std::fmax(l.min_h, ext) : 0.0f);
    }
    out.min_w = cap(std::fmax(out.min_w, ext));
    out.min_h = cap(out.min_h);
    out.max_w = cap(std::fmax(out.max_w, out.min_w));
    return out;
  }
  if (const DockAreaNode* d = node.as_dock()) {
    const float total = dock_columns_width(d->columns, style);
    return {std::clamp(total, ext, kCap), ext, kCap, kCap};
  }
  const SplitNode& s = *node.as_split();
  SizeLimits a = node_size_limits(*s.first, style, viewer);
  SizeLimits b = node_size_limits(*s.second, style, viewer);
  SizeLimits out;
  if (s.axis == SplitAxis::Horizontal) {
    float gap = style.splitter_width;
    if ((s.first->as_dock() != nullptr || s.second->as_dock() != nullptr) && style.column_gap)
      gap = *style.column_gap;
    out = {a.min_w + b.min_w + gap, std::fmax(a.min_h, b.min_h), a.max_w + b.max_w + gap, std::fmin(a.max_h, b.max_h)};
  } else {
    const float gap = style.splitter_width;
    out = {std::fmax(a.min_w, b.min_w), a.min_h + b.min_h + gap, std::fmin(a.max_w, b.max_w), a.max_h + b.max_h + gap};
  }
  out.max_w = std::fmax(out.max_w, out.min_w);
  out.max_h = std::fmax(out.max_h, out.min_h);
  return {cap(out.min_w), cap(out.min_h), cap(out.max_w), cap(out.max_h)};
}

DockColumnSplit dock_column_split_layout(Side side, const std::vector<Column>& columns, const DockNode& other,
                                         const ScreenRect& area, const DockStyle& style, TabViewer& viewer) {
  const float gap = style.column_gap.value_or(style.splitter_width);
  const float avail = std::fmax(area.max_x - area.min_x, 0.0f);
  const float room = avail - gap - node_size_limits(other, style, viewer).min_w;
  const float limit = std::fmin(avail, std::fmax(0.0f, room));
  const float width = std::clamp(dock_columns_width(columns, style), 0.0f, limit);
  DockColumnSplit out;
  out.max_dock_width = limit;
  const bool left = (side == Side::Start) != style.right_to_left;
  const float max_x = std::fmax(area.max_x, area.min_x);
  if (left) {
    out.dock = {area.min_x, area.min_y, area.min_x + width, area.max_y};
    out.other = {std::fmin(area.min_x + width + gap, max_x), area.min_y, max_x, area.max_y};
  } else {
    out.dock = {max_x - width, area.min_y, max_x, area.max_y};
    out.other = {area.min_x, area.min_y, std::fmax(max_x - width - gap, area.min_x), area.max_y};
  }
  return out;
}

namespace {
bool usable_header(float h) { return std::isfinite(h) && h >= 0; }
}  // namespace

std::optional<Zone> edge_zone_relative(const ScreenRect& rect, bool accepts_tabs, const std::array<bool, 4>& edge_mask,
                                       float header_height, float threshold, Point p) {
  if (!usable(rect) || !std::isfinite(p.x) || !std::isfinite(p.y) || !contains(rect, p) || !usable_header(header_height))
    return std::nullopt;
  const float top = rect.min_y + std::fmin(header_height, rect.height());
  if (p.y < top) return Zone::Center;
  const float ch = rect.max_y - top;
  if (threshold <= 0 || !(ch > 0 && ch <= kCap)) return Zone::Center;
  const float w = rect.width();
  const std::array<float, 4> d = {(p.x - rect.min_x) / w, (rect.max_x - p.x) / w, (p.y - top) / ch,
                                  (rect.max_y - p.y) / ch};
  const std::array<Zone, 4> zones = {Zone::Left, Zone::Right, Zone::Top, Zone::Bottom};
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!accepts_tabs && !edge_mask[i]) continue;
    if (!best || d[i] < d[*best]) best = i;
  }
  if (!best) return std::nullopt;
  if (!accepts_tabs) return zones[*best];
  return d[*best] <= std::fmin(threshold, 0.5f) ? zones[*best] : Zone::Center;
}

std::optional<Zone> edge_zone_by_margin(const ScreenRect& rect, float header_height, float margin, Point p) {
  if (!usable(rect) || !std::isfinite(p.x) || !std::isfinite(p.y) || !contains(rect, p) || !usable_header(header_height))
    return std::nullopt;
  const float top = rect.min_y + std::fmin(header_height, rect.height());
  if (p.y < top) return Zone::Center;
  const float ch = rect.max_y - top;
  const float m = std::fmin(std::fmax(margin, 0.0f), 0.25f * std::fmin(rect.width(), ch));
  if (!(m > 0)) return Zone::Center;
  const std::array<float, 4> d = {p.x - rect.min_x, rect.max_x - p.x, p.y - top, rect.max_y - p.y};
  const std::array<Zone, 4> zones = {Zone::Left, Zone::Right, Zone::Top, Zone::Bottom};
  std::size_t best = 0;
  for (std::size_t i = 1; i < 4; ++i)
    if (d[i] / m < d[best] / m) best = i;
  return d[best] / m <= 1.0f ? zones[best] : Zone::Center;
}

std::optional<ScreenRect> edge_strip_rect(const ScreenRect& r, Zone zone, float thickness) {
  if (!usable(r) || zone == Zone::Center) return std::nullopt;
  const float tw = std::fmin(std::fmax(thickness, 1.0f), r.width());
  const float th = std::fmin(std::fmax(thickness, 1.0f), r.height());
  switch (zone) {
    case Zone::Left: return ScreenRect{r.min_x, r.min_y, r.min_x + tw, r.max_y};
    case Zone::Right: return ScreenRect{r.max_x - tw, r.min_y, r.max_x, r.max_y};
    case Zone::Top: return ScreenRect{r.min_x, r.min_y, r.max_x, r.min_y + th};
    default: return ScreenRect{r.min_x, r.max_y - th, r.max_x, r.max_y};
  }
}

std::optional<ScreenRect> zone_half_rect(const ScreenRect& r, Zone zone) {
  if (!usable(r)) return std::nullopt;
  const float mx = (r.min_x + r.max_x) * 0.5f, my = (r.min_y + r.max_y) * 0.5f;
  switch (zone) {
    case Zone::Left: return ScreenRect{r.min_x, r.min_y, mx, r.max_y};
    case Zone::Right: return ScreenRect{mx, r.min_y, r.max_x, r.max_y};
    case Zone::Top: return ScreenRect{r.min_x, r.min_y, r.max_x, my};
    case Zone::Bottom: return ScreenRect{r.min_x, my, r.max_x, r.max_y};
    default: return r;
  }
}

std::optional<std::array<Point, 4>> edge_zone_rects(const ScreenRect& r, Zone zone, float header_height, float limit) {
  if (!usable(r) || !usable_header(header_height)) return std::nullopt;
  const float top = r.min_y + std::fmin(header_height, r.height());
  const float ch = r.max_y - top;
  if (!(ch > 0 && ch <= kCap)) return std::nullopt;
  const float t = std::fmin(std::fmax(limit, 0.0f), 0.25f * std::fmin(r.width(), ch));
  switch (zone) {
    case Zone::Left:
      if (!(t > 0)) return std::nullopt;
      return std::array<Point, 4>{{{r.min_x, top}, {r.min_x + t, top + t}, {r.min_x + t, r.max_y - t}, {r.min_x, r.max_y}}};
    case Zone::Right:
      if (!(t > 0)) return std::nullopt;
      return std::array<Point, 4>{{{r.max_x, top}, {r.max_x - t, top + t}, {r.max_x - t, r.max_y - t}, {r.max_x, r.max_y}}};
    case Zone::Top:
      if (!(t > 0)) return std::nullopt;
      return std::array<Point, 4>{{{r.min_x, top}, {r.max_x, top}, {r.max_x - t, top + t}, {r.min_x + t, top + t}}};
    case Zone::Bottom:
      if (!(t > 0)) return std::nullopt;
      return std::array<Point, 4>{{{r.min_x, r.max_y}, {r.max_x, r.max_y}, {r.max_x - t, r.max_y - t}, {r.min_x + t, r.max_y - t}}};
    case Zone::Center:
      return std::array<Point, 4>{{{r.min_x + t, top + t}, {r.max_x - t, top + t}, {r.max_x - t, r.max_y - t}, {r.min_x + t, r.max_y - t}}};
  }
  return std::nullopt;
}

std::optional<SplitSize> split_size_from_divider(SplitKind kind, float divider, float total) {
  if (!std::isfinite(divider) || !std::isfinite(total) || !(total > 0)) return std::nullopt;
  const float d = std::clamp(divider, 0.0f, total);
  switch (kind) {
    case SplitKind::Ratio: return SplitSize{kind, std::clamp(d / total, 0.0f, 1.0f)};
    case SplitKind::FixedFirst: return SplitSize{kind, d};
    case SplitKind::FixedSecond: return SplitSize{kind, total - d};
  }
  return std::nullopt;
}

tk::Id panel_drag_key(std::uint64_t dock_id) { return tk::Id::from_raw(dock_id).with("panel-drag"); }
tk::Id dock_widget_ids_key(std::uint64_t dock_id) { return tk::Id::from_raw(dock_id).with("widget-ids"); }

bool begin_panel_drag(tk::Context& ctx, std::uint64_t dock_id, Panel panel, const ScreenRect& group) {
  const std::optional<tk::Vec2> press = ctx.input().pointer().press_origin();
  if (!press || !std::isfinite(press->x) || !std::isfinite(press->y) || !usable(group)) return false;
  PanelDrag d;
  d.source = group;
  d.press = {press->x, press->y};
  d.grab = {std::clamp(press->x - group.min_x, 0.0f, group.width()),
            std::clamp(press->y - group.min_y, 0.0f, group.height())};
  d.panel = panel;
  ctx.data().insert(panel_drag_key(dock_id), d);
  return true;
}

std::size_t IdSet::slot_of(std::uint64_t id, std::size_t mask) {
  // Toolkit ids are hashes already; the multiply spreads any that are not.
  return static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ull) >> 17) & mask;
}

bool IdSet::insert(std::uint64_t id) {
  if (id == 0) {
    const bool added = !zero_;
    zero_ = true;
    size_ += added ? 1 : 0;
    return added;
  }
  // At most half full: grow, placing the ids held again.
  if ((size_ + 1) * 2 > slots_.size()) {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t held : old) {
      if (held == 0) continue;
      std::size_t i = slot_of(held, mask);
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = held;
    }
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = slot_of(id, mask);; i = (i + 1) & mask) {
    if (slots_[i] == id) return false;
    if (slots_[i] == 0) {
      slots_[i] = id;
      ++size_;
      return true;
    }
  }
}

bool IdSet::contains(std::uint64_t id) const {
  if (id == 0) return zero_;
  if (slots_.empty()) return false;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = slot_of(id, mask);; i = (i + 1) & mask) {
    if (slots_[i] == id) return true;
    if (slots_[i] == 0) return false;
  }
}

void IdSet::clear() {
  std::fill(slots_.begin(), slots_.end(), 0);
  size_ = 0;
  zero_ = false;
}

void DockWidgetIds::add(std::uint64_t id) {
  if (list.size() >= kMaxDockWidgetIds || set.contains(id)) return;
  list.push_back(id);
  set.insert(id);
}

void forget_dock_widget_state(tk::Context& ctx, std::uint64_t dock_id) {
  ctx.data().remove<PanelDrag>(panel_drag_key(dock_id));
  if (auto ids = ctx.data().take<DockWidgetIds>(dock_widget_ids_key(dock_id))) {
    const tk::Id dragged = ctx.dragged_id();
    if (!dragged.is_null() && ids->set.contains(dragged.value())) ctx.stop_dragging();
  }
}

}  // namespace vrell
