/*
 * Finds where a drag may dock along the sides of the root tree, and tests operations by applying
 * them to a copy of the drawn layout. drop_candidate_at picks the nearest side from the frame's
 * node queries, settles on an anchor with edge_anchor_acceptable and leaves the last word on rules
 * and sizes to dock_op_feasible. queue_drag_result goes through the same rule gate and trial, but
 * does not measure boxes. It is the one function here that changes the context, through ctx.ops
 * and ctx.acted_panel. The node queries and ctx.drawn_layout() have to describe the same tree,
 * because the anchor check compares panels from both.
 */
#include "vrell-libs/ui/docking/render/dock_drops.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_services.hpp"

namespace vrell {

namespace dock_drops_detail {

// The predicate holds its own copy of the rule source and no reference to ctx.
PanelPredicate fixed_test(const DockRenderCtx& ctx) {
  const RuleSource rules = ctx.rule_source();
  return [rules](Panel p) { return rules.main_area(p); };
}

// An empty span shares no panel with any list, so the answer is then false.
bool holds_any(const std::vector<Panel>& list, std::span<const Panel> panels) {
  return std::any_of(panels.begin(), panels.end(),
                     [&](Panel p) { return std::find(list.begin(), list.end(), p) != list.end(); });
}

bool in_span(std::span<const Panel> panels, Panel p) { return std::find(panels.begin(), panels.end(), p) != panels.end(); }

// The model's anchor choice among the root panels that are not dragged.
std::optional<Panel> pick_anchor_panel(const DockRenderCtx& ctx, const Layout& l, bool prefer_fixed,
                                       std::span<const Panel> dragged) {
  return l.pick_panel(std::vector<Panel>(dragged.begin(), dragged.end()), prefer_fixed,
                      [&](Panel p) { return panel_is_fixed(ctx, p); });
}

// The span must not be empty, since front() is read either way; drop_candidate_at and
// edge_anchor_acceptable both return early on an empty drag. Several panels travel as one group,
// addressed by the first of them.
DockOp edge_op(std::span<const Panel> dragged, Zone zone, Panel anchor) {
  if (dragged.size() == 1) return DockOp::move_panel(dragged.front(), Placement::edge(zone), anchor);
  return DockOp::move_to(DockOpKind::MoveGroup, dragged.front(), DockDestination::place(Placement::edge(zone), anchor));
}

// Walks the regions from the last to the first, and the first hit decides. A tab bar of an earlier
// region that lies under a later one therefore does not count, even when the later region has no
// tab bar at that point.
bool over_accepting_tab_bar(const DockRenderCtx& ctx, Point p) {
  for (auto it = ctx.regions.rbegin(); it != ctx.regions.rend(); ++it) {
    if (!contains(it->rect, p)) continue;
    return it->tab_bar && contains(*it->tab_bar, p) && it->accepts_tabs;
  }
  return false;
}

// Zero inside the rectangle, otherwise the straight distance to its nearest point. For a rectangle
// from (0, 0) to (10, 10) and the point (13, 14), dx is 3 and dy is 4, which gives 5.
float distance_to_rect(const ScreenRect& r, Point p) {
  const float dx = std::fmax(std::fmax(r.min_x - p.x, p.x - r.max_x), 0.0f);
  const float dy = std::fmax(std::fmax(r.min_y - p.y, p.y - r.max_y), 0.0f);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace dock_drops_detail

bool panel_is_fixed(const DockRenderCtx& ctx, Panel p) { return panel_pinned(ctx.panel_rules(p)); }

bool dock_op_allowed(const DockRenderCtx& ctx, const Layout& layout, const DockOp& op) {
  return op_permitted(op, [&](Panel p) { return ctx.panel_rules(p); }, layout);
}

std::optional<Layout> dock_op_trial(const DockRenderCtx& ctx, const Layout& layout, const DockOp& op) {
  if (!detach_for_op(layout, op.kind, op.panel)) return std::nullopt;
  Layout copy = layout;
  if (apply_op(copy, op, dock_drops_detail::fixed_test(ctx)) != kDockOk) return std::nullopt;
  // An operation that reports success must still leave a valid layout. On either failure the
  // half-edited copy is dropped, and the caller's layout stays as it was.
  if (copy.validate() != kDockOk) return std::nullopt;
  return copy;
}

bool dock_op_feasible(const DockRenderCtx& ctx, const DockOp& given) {
  using namespace dock_drops_detail;
  const Layout& drawn = ctx.drawn_layout();
  if (ctx.viewer == nullptr || drawn.validate() != kDockOk) return false;
  // Showing a panel the layout lacks is checked as the placement it becomes.
  auto resolved = resolve_unplaced_show(
      drawn, given, [&](Panel p) { return ctx.panel_rules(p).accepts_tabs; }, fixed_test(ctx));
  if (!resolved) return false;
  const DockOp& op = *resolved;
  if (!dock_op_allowed(ctx, drawn, op)) return false;
  const std::optional<Layout> result = dock_op_trial(ctx, drawn, op);
  if (!result) return false;

  // Every panel's box as drawn now, by the first panel of its group.
  std::unordered_map<std::uint8_t, std::array<float, 2>> before;
  // emplace keeps the first entry for a key. A group whose first panel changes through the
  // operation finds no entry below and is measured like a new box.
  for (const auto& [root, area] : visible_tree_rects(ctx, drawn))
    for (const LeafPanelRect& b : panel_rects_of_tree(*root, area, ctx))
      before.emplace(static_cast<std::uint8_t>(b.first), std::array<float, 2>{b.rect.width(), b.rect.height()});
  for (const auto& [root, area] : visible_tree_rects(ctx, *result))
    for (const LeafPanelRect& b : panel_rects_of_tree(*root, area, ctx)) {
      const float w = b.rect.width(), h = b.rect.height();
      // Half a point of shrinking is put down to rounding: a box that goes from 200 to 199.6 wide
      // still counts as not shrunk. Boxes that were already too small therefore do not block an
      // unrelated operation.
      if (auto it = before.find(static_cast<std::uint8_t>(b.first));
          it != before.end() && w >= it->second[0] - 0.5f && h >= it->second[1] - 0.5f)
        continue;  // a box that does not shrink never fails an operation
      const float slack_w = w - b.min_w, slack_h = h - b.min_h;
      // When one slack is not a number, the other decides alone. When both are, least is not a
      // number either and the box goes on to the divider tests, whose negated comparisons also
      // hold for such values.
      const float least = std::isnan(slack_w) ? slack_h : std::isnan(slack_h) ? slack_w : std::fmin(slack_w, slack_h);
      // A box clearly below its minimum fails here. With a minimum width of 100, a width of 95
      // leaves a slack of -5 and is refused, while 100.4 leaves 0.4, passes this line and then
      // depends on the dividers around it.
      if (!(least > -0.01f) && !std::isnan(least)) return false;
      // A box with less than a point to spare still fits when the dividers
      // on its edges can move a point each way.
      if (!(slack_w >= 1.0f) && !dividers_movable_around(ctx, *root, area, b.rect, SplitAxis::Horizontal)) return false;
      if (!(slack_h >= 1.0f) && !dividers_movable_around(ctx, *root, area, b.rect, SplitAxis::Vertical)) return false;
    }
  return true;
}

bool edge_anchor_acceptable(const DockRenderCtx& ctx, Zone zone, std::span<const Panel> dragged,
                            const NodeRectQuery& query, Panel anchor) {
  using namespace dock_drops_detail;
  if (dragged.empty()) return false;
  const Layout& drawn = ctx.drawn_layout();
  const DockOp op = edge_op(dragged, zone, anchor);
  // What cannot be tried is left to the feasibility check to refuse.
  if (drawn.validate() != kDockOk || !check_op_rules(ctx, drawn, op)) return true;
  const std::optional<Layout> result = dock_op_trial(ctx, drawn, op);
  if (!result) return true;
  auto at = result->find_panel(dragged.front());
  // An empty path means the dragged group is the whole root, so nothing lies beside it that could
  // have been wrapped.
  if (!at || at->kind != PanelAddress::Kind::RootNode || at->path.empty() || !result->root) return false;
  NodePath sibling = at->path;
  // The other child of the same split is what the docking wrapped. A lead panel at path {0, 1} has
  // its sibling at {0, 0}.
  sibling.back() = sibling.back() == 0 ? 1 : 0;
  const DockNode* n = &*result->root;
  for (std::uint8_t step : sibling) {
    const SplitNode* s = n->as_split();
    if (s == nullptr) return false;
    n = step == 0 ? &*s->first : &*s->second;
  }
  std::vector<Panel> wrapped = dock_tree_panels(*n);
  // Dragged panels are taken out of both lists, since the query may still count them at their old
  // place.
  std::erase_if(wrapped, [&](Panel p) { return in_span(dragged, p); });
  std::vector<Panel> queried = query.panels;
  std::erase_if(queried, [&](Panel p) { return in_span(dragged, p); });
  // Equal sizes plus the containment test below make the two lists the same set, whatever their
  // order; this relies on no panel appearing twice.
  if (wrapped.size() != queried.size()) return false;
  return std::all_of(wrapped.begin(), wrapped.end(),
                     [&](Panel p) { return std::find(queried.begin(), queried.end(), p) != queried.end(); });
}

std::optional<DropCandidate> drop_candidate_at(const DockRenderCtx& ctx, std::span<const Panel> dragged,
                                               bool skip_own_window, Point p) {
  using namespace dock_drops_detail;
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
  // A floating window under the pointer answers by its own zones.
  for (const DrawnTree& t : ctx.drawn_trees) {
    // A window being dragged lies under the pointer itself, so without this skip it would rule out
    // every edge docking.
    if (skip_own_window && holds_any(t.panels, dragged)) continue;
    if (contains(t.content, p)) return std::nullopt;
  }
  if (!ctx.node_rect_queries || dragged.empty()) return std::nullopt;
  const DockStyle& style = ctx.style;
  const bool fixed_zones = style.fixed_drop_zones;
  // Top, bottom, left, right; left and right only with zones everywhere.
  const std::array<bool, 4> allowed = {fixed_zones || style.edge_zones[2], fixed_zones || style.edge_zones[3],
                                       fixed_zones, fixed_zones};
  const std::array<Zone, 4> zones = {Zone::Top, Zone::Bottom, Zone::Left, Zone::Right};
  std::optional<std::size_t> best;
  float best_distance = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const NodeRectQuery& q = (*ctx.node_rect_queries)[i];
    if (!allowed[i] || !q.rect || !contains(*q.rect, p)) continue;
    const ScreenRect& r = *q.rect;
    // Each side has its own queried rectangle, so the distance to side i is taken from that
    // rectangle and only d[i] is used.
    const std::array<float, 4> d = {p.y - r.min_y, r.max_y - p.y, p.x - r.min_x, r.max_x - p.x};
    // The strict comparison lets the earlier side win a tie: 5 points from both top and left gives
    // Top.
    if (!best || d[i] < best_distance) {
      best = i;
      best_distance = d[i];
    }
  }
  if (!best) return std::nullopt;
  const NodeRectQuery& query = (*ctx.node_rect_queries)[*best];
  const ScreenRect& r = *query.rect;
  float band = fixed_zones ? 8.0f : style.edge_zone_band;
  // The band never exceeds a quarter of the node, so opposite bands cannot meet in a small one. A
  // node of 100 by 24 cuts a band of 8 down to 6.
  band = std::fmin(band, r.width() / 4);
  band = std::fmin(band, r.height() / 4);
  if (best_distance > band) return std::nullopt;
  const Zone zone = zones[*best];
  const std::optional<ScreenRect> strip = edge_strip_rect(r, zone, style.edge_strip_width);
  // Over a tab bar that takes tabs, the edge gives way unless the pointer is within 4 points of
  // the strip, which leaves the bar free for dropping a tab. Fixed zones do not yield.
  if (!fixed_zones && over_accepting_tab_bar(ctx, p) && (!strip || distance_to_rect(*strip, p) > 4.0f))
    return std::nullopt;

  const Layout& drawn = ctx.drawn_layout();
  std::optional<Panel> anchor = pick_anchor_panel(ctx, drawn, query.prefer_fixed, dragged);
  if (!anchor) return std::nullopt;
  if (!edge_anchor_acceptable(ctx, zone, dragged, query, *anchor)) {
    // The first anchor would wrap a different node than the queried one, so the choice is repeated
    // without the preference for fixed panels. Only a different panel that is not fixed gets this
    // second chance.
    const std::optional<Panel> second = pick_anchor_panel(ctx, drawn, false, dragged);
    if (!second || *second == *anchor || panel_is_fixed(ctx, *second)) return std::nullopt;
    if (!edge_anchor_acceptable(ctx, zone, dragged, query, *second)) return std::nullopt;
    anchor = second;
  }

  ScreenRect preview;
  if (fixed_zones) {
    // Fixed zones preview a quarter of the node: for 400 by 200, Left covers 100 points of width
    // and Top 50 of height.
    const float qw = r.width() / 4, qh = r.height() / 4;
    switch (zone) {
      case Zone::Left: preview = {r.min_x, r.min_y, r.min_x + qw, r.max_y}; break;
      case Zone::Right: preview = {r.max_x - qw, r.min_y, r.max_x, r.max_y}; break;
      case Zone::Top: preview = {r.min_x, r.min_y, r.max_x, r.min_y + qh}; break;
      default: preview = {r.min_x, r.max_y - qh, r.max_x, r.max_y}; break;
    }
  } else {
    if (!strip) return std::nullopt;
    preview = *strip;
  }
  DockOp op = edge_op(dragged, zone, *anchor);
  if (!dock_op_feasible(ctx, op)) return std::nullopt;
  return DropCandidate{zone, preview, *anchor, std::move(op)};
}

void queue_drag_result(DockRenderCtx& ctx, std::optional<DockOp> op, Panel panel) {
  using namespace dock_drops_detail;
  if (!op) return;
  const Layout& drawn = ctx.drawn_layout();
  if (drawn.validate() != kDockOk) return;
  // The resolved form serves the checks alone and lives apart from op, so op can still be moved
  // into the queue unchanged.
  auto tried = resolve_unplaced_show(
      drawn, *op, [&](Panel p) { return ctx.panel_rules(p).accepts_tabs; }, fixed_test(ctx));
  if (!tried) return;
  if (!check_op_rules(ctx, drawn, *tried)) return;
  if (!dock_op_trial(ctx, drawn, *tried)) return;
  // Reached only after every check has passed; a refused operation leaves both the queue and the
  // acted panel untouched.
  ctx.ops.push_back(std::move(*op));
  ctx.acted_panel = panel;
}

}  // namespace vrell
