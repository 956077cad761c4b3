/*
 * Turns a pointer position into the place where a drag would land, and a finished drag into the
 * operation that carries it out. Geometry comes first: drop_target_at picks the region under the
 * pointer and derives a tab position, a split or a centre drop from it. The candidate is then
 * tried on copies of the drawn layout, which shows whether the move is permitted and whether it
 * would change anything. The zone markers run that same path at the middle of each zone, so a
 * marker is shown where a drop would be accepted. For another viewport, that viewport's regions
 * are swapped into the context while the target is looked up.
 */
#include "vrell-libs/ui/docking/targets.hpp"

#include <algorithm>
#include <cmath>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_targets.hpp"

namespace vrell {

DropZoneSettings drop_zone_settings(const DockStyle& style) {
  DropZoneSettings s;
  s.relative = !style.fixed_drop_zones;
  // The threshold has two meanings: a fraction of the region when relative, a fixed distance of 40
  // otherwise. Readers must check relative before using it.
  s.threshold = s.relative ? style.edge_zone_fraction : 40.0f;
  s.edge_thickness = style.edge_strip_width;
  // Fixed zones offer all four edges whatever the style's edge switches say; edge_zones_off and
  // edge_zones count in relative mode alone.
  if (!s.relative) s.edge_mask = {true, true, true, true};
  else if (style.edge_zones_off) s.edge_mask = {false, false, false, false};
  else s.edge_mask = style.edge_zones;
  return s;
}

void insert_panel_ref(std::vector<Panel>& list, std::size_t index, Panel p) {
  // An index past the end appends instead of forming an iterator outside the list: index 9 in a
  // list of 3 inserts at 3.
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), p);
}

namespace {
// The region's tab bar band within its rect, when usable.
std::optional<ScreenRect> tab_band(const DropRegion& r) {
  if (!r.tab_bar) return std::nullopt;
  // Intersects the bar with the region, so a bar that sticks out cannot claim pointer positions
  // outside it. Bars that do not overlap the region give an inverted rect, which the next test is
  // there to drop.
  ScreenRect b{std::fmax(r.rect.min_x, r.tab_bar->min_x), std::fmax(r.rect.min_y, r.tab_bar->min_y),
               std::fmin(r.rect.max_x, r.tab_bar->max_x), std::fmin(r.rect.max_y, r.tab_bar->max_y)};
  if (!usable(b)) return std::nullopt;
  return b;
}
float header_height(const DropRegion& r) {
  auto b = tab_band(r);
  // Measured from the top of the region, not of the band, so a gap above the bar counts as header.
  // With the region at y 10 and the band ending at y 34, the header is 24.
  return b ? b->max_y - r.rect.min_y : 0.0f;
}
bool has_tab(const DropRegion& r, Panel p) {
  return std::any_of(r.tabs.begin(), r.tabs.end(), [&](const TabSlot& t) { return t.panel == p; });
}
bool pointer_ok(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The operation checked on copies: validate, rule gate, detach, apply, validate.
std::optional<Layout> trial(const DockRenderCtx& ctx, const DockOp& op) {
  Layout copy = ctx.drawn_layout();
  if (copy.validate() != kDockOk) return std::nullopt;
  if (!op_permitted(op, [&](Panel p) { return ctx.panel_rules(p); }, copy)) return std::nullopt;
  if (!detach_for_op(copy, op.kind, op.panel)) return std::nullopt;
  // The operation is applied to the layout with the source already detached, so its target has to
  // be found in what is left after the removal.
  Layout second = copy;
  const RuleSource rules = ctx.rule_source();
  if (apply_op(second, op, [&](Panel p) { return rules.main_area(p); }) != kDockOk) return std::nullopt;
  if (second.validate() != kDockOk) return std::nullopt;
  return second;
}

bool matches(const Placement& p, Zone zone) {
  // A centre drop reaches this test in two forms, as a tab placement or as a split with
  // Zone::Center, and both match the Center marker.
  switch (p.kind) {
    case Placement::Kind::Tab: return zone == Zone::Center;
    case Placement::Kind::Split:
    case Placement::Kind::SplitSized: return p.zone == zone;
    default: return false;
  }
}

const DropRegion* region_under(std::span<const DropRegion> regions, Point p) {
  // Searched from the back, so where regions overlap the one listed last wins.
  for (std::size_t i = regions.size(); i-- > 0;)
    if (usable(regions[i].rect) && contains(regions[i].rect, p)) return &regions[i];
  return nullptr;
}

}  // namespace

// Decides in order: the tab band gives an insertion position, then the edge zones give a split,
// then the rest of the region gives a centre drop. An empty result means nothing can be dropped
// here, while no_op marks a valid place that changes nothing.
std::optional<DropTarget> drop_target_at(std::span<const DropRegion> regions, Panel dragged,
                                         const DropZoneSettings& settings, const std::array<bool, 4>& edge_mask,
                                         Point pointer) {
  if (!pointer_ok(pointer) || regions.empty() || regions.size() > 4096) return std::nullopt;
  const DropRegion* rp = region_under(regions, pointer);
  if (rp == nullptr) return std::nullopt;
  const DropRegion& r = *rp;
  if (r.tabs.size() > 4096) return std::nullopt;
  Panel target = r.panel;
  // A move needs a neighbour other than the dragged panel. With tabs A, B and A dragged, the
  // target becomes B; if A is alone it stays the target, and the split and centre branches below
  // refuse it.
  if (target == dragged) {
    for (const TabSlot& t : r.tabs)
      if (t.panel != dragged) {
        target = t.panel;
        break;
      }
  }
  const auto band = tab_band(r);
  const float header = band ? band->max_y - r.rect.min_y : 0.0f;
  if (band && contains(*band, pointer)) {
    if (!r.accepts_tabs) return std::nullopt;
    std::optional<Panel> before;
    float edge = 0;
    for (std::size_t i = 0; i < r.tabs.size(); ++i) {
      const TabSlot& t = r.tabs[i];
      if (!usable(t.rect)) continue;
      const float mid = (t.rect.min_x + t.rect.max_x) * 0.5f;
      // The first tab whose midpoint lies beyond the pointer takes the drop before it. With tabs
      // at 0..100 and 100..200, x = 120 passes the midpoint 50 but not 150, so the drop goes
      // before the second tab with the marker edge at 100. Reversed tabs mirror the comparison.
      if (r.tabs_reversed ? pointer.x > mid : pointer.x < mid) {
        before = t.panel;
        std::size_t first = 0;
        while (r.tabs[first].panel != t.panel) ++first;
        for (std::size_t k = first; k < r.tabs.size(); ++k)
          if (usable(r.tabs[k].rect)) {
            edge = r.tabs_reversed ? r.tabs[k].rect.max_x : r.tabs[k].rect.min_x;
            break;
          }
        break;
      }
    }
    if (!before) {
      bool any = false;
      for (const TabSlot& t : r.tabs) {
        if (!usable(t.rect)) continue;
        // The first usable tab seeds the edge; folding into the initial 0 would let that 0 win
        // whenever the tabs lie on one side of it.
        if (!any) edge = r.tabs_reversed ? t.rect.min_x : t.rect.max_x;
        else edge = r.tabs_reversed ? std::fmin(edge, t.rect.min_x) : std::fmax(edge, t.rect.max_x);
        any = true;
      }
      edge = any ? std::clamp(edge, band->min_x, band->max_x) : (r.tabs_reversed ? band->max_x : band->min_x);
    }
    const float n = std::fmin(2.0f, band->width());
    // Centres the marker on the edge, then pushes it back inside the band. In a band 0..200, an
    // edge at 100 gives 99..101 and an edge at 200 gives 198..200. The inner fmax keeps the upper
    // clamp bound from falling below the lower one through rounding.
    const float lo = std::clamp(edge - n * 0.5f, band->min_x, std::fmax(band->min_x, band->max_x - n));
    ScreenRect marker{lo, band->min_y, std::fmin(lo + n, band->max_x), band->max_y};
    bool no_op = false;
    // This case must come before the reordering below, which removes the dragged panel and could
    // no longer find it as the insertion point.
    if (before && *before == dragged) {
      no_op = true;
    } else if (has_tab(r, dragged)) {
      std::vector<Panel> old;
      for (const TabSlot& t : r.tabs) old.push_back(t.panel);
      // Replays the reorder on a copy and compares. With A, B, C and A dragged, dropping before B
      // gives A, B, C again, a no-op, while dropping before C gives B, A, C.
      std::vector<Panel> order = old;
      order.erase(std::find(order.begin(), order.end(), dragged));
      auto at = before ? std::find(order.begin(), order.end(), *before) : order.end();
      insert_panel_ref(order, static_cast<std::size_t>(at - order.begin()), dragged);
      no_op = order == old;
    }
    return DropTarget{marker, Placement::tab(before), r.rect, no_op, target};
  }
  if (r.accepts_split) {
    auto zone = settings.relative
                    ? edge_zone_relative(r.rect, r.accepts_tabs, edge_mask, header, settings.threshold, pointer)
                    : edge_zone_by_margin(r.rect, header, 40.0f, pointer);
    if (!zone) return std::nullopt;
    // An edge whose switch is off offers the centre (the zone finder keeps
    // all four edges for a region that takes tabs).
    if (settings.relative && *zone != Zone::Center && !edge_mask[static_cast<std::size_t>(*zone) - 1])
      zone = Zone::Center;
    if (*zone != Zone::Center) {
      if (target == dragged) return std::nullopt;
      auto preview = settings.relative ? edge_strip_rect(r.rect, *zone, settings.edge_thickness)
                                       : zone_half_rect(r.rect, *zone);
      if (!preview) return std::nullopt;
      return DropTarget{std::nullopt, Placement::split(*zone), *preview, false, target};
    }
  }
  if (!r.accepts_tabs) return std::nullopt;
  // The dragged panel already lives in this region, so a centre drop would leave it where it is;
  // the target is still returned so that a preview can be drawn.
  if (has_tab(r, dragged)) return DropTarget{std::nullopt, Placement::tab(dragged), r.rect, true, target};
  if (target == dragged) return std::nullopt;
  return DropTarget{std::nullopt, Placement::split(Zone::Center), r.rect, false, target};
}

void mark_drop_no_op(DropTarget& target, const DockRenderCtx& ctx, Panel dragged) {
  if (target.no_op) return;
  auto res = trial(ctx, DockOp::move_panel(dragged, target.location, target.target_panel));
  // The comparison uses canonical forms, so a move that alters nothing but split ratios still
  // counts as a no-op. A move the trial rejects leaves no_op false, so callers that need a
  // permitted move must run the trial themselves.
  target.no_op = res && layouts_equivalent(*res, ctx.drawn_layout());
}

void mark_source_drop_no_op(DropTarget& target, const DockRenderCtx& ctx, std::uint8_t source_kind, Panel dragged) {
  if (target.no_op) return;
  auto res = trial(ctx, source_move_op(source_kind, dragged, target));
  target.no_op = res && layouts_equivalent(*res, ctx.drawn_layout());
}

bool drop_preview_rect_overlay(const OverlayEnv& env, Zone zone, Point point) {
  const DockRenderCtx& ctx = *env.ctx;
  const DropZoneSettings s = drop_zone_settings(ctx.style);
  auto t = drop_target_at(std::span<const DropRegion>(env.region, 1), env.dragged, s, s.edge_mask, point);
  if (!t) return false;
  t = fitted_panel_split(ctx, *t, env.dragged, env.region, point);
  if (!t) return false;
  mark_drop_no_op(*t, ctx, env.dragged);
  const bool centre = t->location.kind == Placement::Kind::Tab ||
                      (t->location.kind == Placement::Kind::Split && t->location.zone == Zone::Center);
  // Dropping a panel on the centre of the region that already holds it is not offered as a live
  // zone.
  if (centre && env.region_has_dragged) return false;
  if (!trial(ctx, DockOp::move_panel(env.dragged, t->location, t->target_panel))) return false;
  // The zone must match as well, because the point may resolve to another zone than the one asked
  // about, for instance when an edge is switched off and falls back to the centre.
  return !t->no_op && matches(t->location, zone);
}

namespace {
template <class Live>
std::vector<LiveZone> markers(const DropRegion& region, Live&& live) {
  std::vector<LiveZone> out;
  const float header = header_height(region);
  for (Zone z : {Zone::Left, Zone::Right, Zone::Top, Zone::Bottom, Zone::Center}) {
    auto corners = edge_zone_rects(region.rect, z, header, 40.0f);
    if (!corners) continue;
    Point c{0, 0};
    for (const Point& p : *corners) {
      // Averages the four corners, a quarter each, to get the point at which the zone is tested.
      c.x += p.x * 0.25f;
      c.y += p.y * 0.25f;
    }
    if (live(z, c)) out.push_back({z, *corners});
  }
  return out;
}
}  // namespace

std::vector<LiveZone> live_zone_markers(const OverlayEnv& env) {
  return markers(*env.region, [&](Zone z, Point c) { return drop_preview_rect_overlay(env, z, c); });
}

std::vector<LiveZone> live_zone_markers_for_source(const DockRenderCtx& ctx, const DragSource& source,
                                                   const DropRegion& region) {
  return markers(region, [&](Zone z, Point c) {
    auto t = source_drop_preview(ctx, source, region, c);
    return t && !t->no_op && matches(t->location, z);
  });
}

// drop_preview_rect and resolve_drop_target live with the render code's
// drop targets (render/dock_targets.cpp).

std::optional<DropTarget> source_drop_preview(const DockRenderCtx& ctx, const DragSource& source,
                                              const DropRegion& region, Point pointer) {
  // A region that holds one of the carried panels is part of the drag itself, so the answer is a
  // no-op over the whole region, without looking at the pointer.
  for (Panel c : source.carried)
    if (has_tab(region, c)) return DropTarget{std::nullopt, Placement::tab(), region.rect, true, region.panel};
  const DropZoneSettings s = drop_zone_settings(ctx.style);
  auto t = drop_target_at(std::span<const DropRegion>(&region, 1), source.panel, s, s.edge_mask, pointer);
  if (!t) return std::nullopt;
  mark_source_drop_no_op(*t, ctx, source.kind, source.panel);
  return t;
}

namespace {
// `find` resolves the target among the viewport's regions; `to_op` turns a
// kept target into the move it asks for.
template <class Find, class ToOp>
ViewportDrop in_viewport(DockRenderCtx& ctx, std::uint64_t viewport, Point start, Point pointer, Find&& find,
                         ToOp&& to_op) {
  auto it = ctx.viewports.find(viewport);
  if (it == ctx.viewports.end()) return {};
  // The lookups read their regions from the context, so the viewport's list has to stand there
  // while find runs. The second swap restores both lists before the result is judged.
  std::swap(ctx.regions, it->second.regions);
  const std::optional<DropTarget> target = find();
  std::swap(ctx.regions, it->second.regions);
  ViewportDrop out{true, std::nullopt};
  if (!target || target->no_op) return out;
  // Movement under 2 units counts as a click: a shift of (1, 1) is about 1.41 and yields no
  // operation, a shift of (2, 0) does. The viewport is still reported as found.
  if (std::hypot(pointer.x - start.x, pointer.y - start.y) < 2.0f) return out;
  out.op.emplace(to_op(*target));
  return out;
}
}  // namespace

ViewportDrop drop_op_in_viewport(DockRenderCtx& ctx, std::uint64_t viewport, const DragSource& source, Point pointer) {
  return in_viewport(
      ctx, viewport, source.start, pointer, [&] { return resolve_drop_target(ctx, source, pointer); },
      [&](const DropTarget& t) { return source_move_op(source.kind, source.panel, t); });
}

ViewportDrop panel_drop_op_in_viewport(DockRenderCtx& ctx, std::uint64_t viewport, Panel dragged, Point drag_start,
                                       Point pointer) {
  return in_viewport(
      ctx, viewport, drag_start, pointer, [&] { return drop_preview_rect(ctx, dragged, pointer); },
      [&](const DropTarget& t) { return DockOp::move_panel(dragged, t.location, t.target_panel); });
}

}  // namespace vrell
