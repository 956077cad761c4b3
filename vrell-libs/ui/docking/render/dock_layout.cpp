// Split layout, divider drags, the node walk and floating sizes.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "vrell-libs/ui/docking/render/dock_columns.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"

namespace vrell {

namespace dock_layout {

// Only the corners are tested. Two huge finite corners can still give an infinite width, so
// split_child_extent also tests width() and height().
bool finite4(const ScreenRect& r) {
  return std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) && std::isfinite(r.max_y);
}
float extent(const ScreenRect& r, SplitAxis a) { return a == SplitAxis::Horizontal ? r.width() : r.height(); }
float min_of(const SizeLimits& l, SplitAxis a) { return a == SplitAxis::Horizontal ? l.min_w : l.min_h; }
float max_of(const SizeLimits& l, SplitAxis a) { return a == SplitAxis::Horizontal ? l.max_w : l.max_h; }
// Dereferences ctx.viewer, so a caller needs a non-null viewer; constrained_split returns before
// reaching this when there is none.
SizeLimits limits(const DockRenderCtx& ctx, const DockNode& n) { return node_size_limits(n, ctx.style, *ctx.viewer); }
bool has_dock_child(const SplitNode& s) { return s.first->as_dock() != nullptr || s.second->as_dock() != nullptr; }

// The two children's rectangles of any split (dock-column splits included).
std::optional<std::pair<ScreenRect, ScreenRect>> child_rects(const DockRenderCtx& ctx, const SplitNode& s,
                                                             const ScreenRect& r) {
  // A dock child decides the split only along the horizontal axis; under a vertical split it is
  // laid out like any other node. If both children are docks, the first counts as the dock and the
  // second as its sibling.
  if (s.axis == SplitAxis::Horizontal && has_dock_child(s)) {
    const DockAreaNode* d1 = s.first->as_dock();
    const DockAreaNode& d = d1 != nullptr ? *d1 : *s.second->as_dock();
    const DockNode& other = d1 != nullptr ? *s.second : *s.first;
    const DockColumnSplit sp = dock_column_split_layout(d.side, d.columns, other, r, ctx.style, *ctx.viewer);
    // The pair is put back into tree order, first child then second, whichever of them is the
    // dock, so callers can match it with path steps 0 and 1.
    return d1 != nullptr ? std::pair{sp.dock, sp.other} : std::pair{sp.other, sp.dock};
  }
  auto rs = constrained_split(ctx, s, r);
  if (!rs) return std::nullopt;
  return std::pair{rs->first, rs->second};
}

}  // namespace dock_layout

// The corners are inverted infinities, so growing this rectangle with min and max yields exactly
// the first rectangle added, with no special case for the start.
ScreenRect empty_screen_rect() {
  constexpr float inf = std::numeric_limits<float>::infinity();
  return {inf, inf, -inf, -inf};
}

// The panel number is mixed in plus one, so panel 0 contributes 1 rather than 0. Without a panel
// the id depends on the context and the literal alone.
tk::Id dock_widget_id(const DockRenderCtx& ctx, std::string_view literal, std::optional<Panel> panel) {
  const tk::Id base = tk::Id::from_raw(ctx.id).with(literal);
  return panel ? base.with(static_cast<std::uint64_t>(*panel) + 1) : base;
}

void remember_dock_widget_id(DockRenderCtx& ctx, tk::Context& toolkit, std::uint64_t id) {
  // The size test comes first, so a full list leaves the set untouched as well. An id already in
  // the set is not listed twice. The record kept in the toolkit's data below receives the id in
  // either case.
  if (ctx.widget_ids.size() < kMaxDockWidgetIds && ctx.widget_id_set.insert(id)) ctx.widget_ids.push_back(id);
  toolkit.data().get_or_insert_with<DockWidgetIds>(dock_widget_ids_key(ctx.id), [] { return DockWidgetIds{}; }).add(id);
}

// Translates a path in the tree as drawn to the path in the model, using the floating tree's map
// when tree_key is set and the root map otherwise. Paths without an entry mean the same in both.
// The result refers either into a map or to the argument itself, so don't pass a temporary and
// keep the reference.
const NodePath& DockRenderCtx::model_path(const NodePath& drawn) const {
  const SplitPathMap* map = &root_path_map;
  if (tree_key) {
    auto it = floating_path_maps.find(*tree_key);
    if (it == floating_path_maps.end()) return drawn;
    map = &it->second;
  }
  auto it = map->find(drawn);
  return it != map->end() ? it->second : drawn;
}

// Tries the operation on a copy of the drawn layout and queues it only if the layout is valid
// before and after and the rules let it through. The drawn layout itself is not changed here, and
// acted_panel changes only on success.
bool request_op(DockRenderCtx& ctx, DockOp op, Panel panel) {
  if (ctx.drawn_layout().validate() != kDockOk) return false;
  Layout copy = ctx.drawn_layout();
  if (!apply_gated(copy, op, ctx.rule_source())) return false;
  if (copy.validate() != kDockOk) return false;
  ctx.ops.push_back(std::move(op));
  ctx.acted_panel = panel;
  return true;
}

// ---------------------------------------------------------------------------
// Split layout

std::optional<SplitRects> split_child_extent(const ScreenRect& r, SplitAxis axis, SplitSize size, float gap,
                                             float common_min) {
  // Bad input gives nullopt instead of rectangles with NaN in them. A zero-sized rectangle is
  // accepted. Example: a width of 200 with a gap of 4 leaves 196; a ratio of 0.25 gives the first
  // child 49, the gap runs from 49 to 53 and the second child takes the other 147.
  if (!dock_layout::finite4(r) || r.max_x < r.min_x || r.max_y < r.min_y || !std::isfinite(r.width()) ||
      !std::isfinite(r.height()) || !std::isfinite(gap) || gap < 0 || !std::isfinite(common_min) || common_min < 0 ||
      !std::isfinite(size.value))
    return std::nullopt;
  const bool h = axis == SplitAxis::Horizontal;
  const float L = h ? r.width() : r.height();
  // A gap wider than the rectangle is cut to its length, which keeps the available extent from
  // going negative.
  const float g = std::fmin(gap, L);
  const float available = L - g;
  double first = 0;
  switch (size.kind) {
    case SplitKind::Ratio: first = static_cast<double>(size.value) * available; break;
    case SplitKind::FixedFirst: first = size.value; break;
    case SplitKind::FixedSecond: first = static_cast<double>(available) - size.value; break;
  }
  // The minimum is capped at half the available extent, so the lower clamp bound can't pass the
  // upper one. With 100 available and a common minimum of 80, both children get 50.
  const double m = std::fmin(static_cast<double>(common_min), available / 2.0);
  first = std::clamp(first, m, static_cast<double>(available) - m);
  const float fe = static_cast<float>(first);
  SplitRects out;
  out.first_extent = fe;
  out.available = available;
  if (h) {
    // Float rounding could push the sums past the far edge; the minimum keeps both gap edges
    // inside the rectangle. The second child starts where the gap ends and runs to the edge, so no
    // strip is left over.
    const float e1 = std::fmin(r.min_x + fe, r.max_x);
    const float s2 = std::fmin(e1 + g, r.max_x);
    out.first = {r.min_x, r.min_y, e1, r.max_y};
    out.gap = {e1, r.min_y, s2, r.max_y};
    out.second = {s2, r.min_y, r.max_x, r.max_y};
  } else {
    const float e1 = std::fmin(r.min_y + fe, r.max_y);
    const float s2 = std::fmin(e1 + g, r.max_y);
    out.first = {r.min_x, r.min_y, r.max_x, e1};
    out.gap = {r.min_x, e1, r.max_x, s2};
    out.second = {r.min_x, s2, r.max_x, r.max_y};
  }
  return out;
}

// Lays out the stored size first, then moves the divider to respect both children's size limits.
// Without a viewer there are no limits to ask for, and the stored size stands.
std::optional<SplitRects> constrained_split(const DockRenderCtx& ctx, const SplitNode& s, const ScreenRect& r) {
  using namespace dock_layout;
  auto p1 = split_child_extent(r, s.axis, s.size, ctx.style.splitter_width, 0);
  if (!p1 || ctx.viewer == nullptr) return p1;
  const float A = p1->available;
  const SizeLimits l1 = limits(ctx, *s.first), l2 = limits(ctx, *s.second);
  const float min1 = min_of(l1, s.axis), max1 = max_of(l1, s.axis), min2 = min_of(l2, s.axis),
              max2 = max_of(l2, s.axis);
  // Minimums that don't fit together shrink in proportion. With 100 available and minimums of 90
  // and 60 the scale is 2/3, so the bounds below both come to 60 and the children get 60 and 40.
  const float scale = min1 + min2 > A ? A / std::fmax(min1 + min2, 1.0f) : 1.0f;
  const float lo1 = std::fmin(min1 * scale, A);
  const float hi1 = std::fmin(std::fmax(A - min2 * scale, lo1), A);
  // The second child's maximum becomes a lower bound for the first: whatever the second may not
  // take, the first must.
  const float lo2 = std::fmax(lo1, A - max2);
  const float hi2 = std::fmin(hi1, max1);
  // Maximums count only if they can both be met. With 100 available, minimums of 10 and maximums
  // of 30 and 40, the first child would need at least 60 but at most 30, so the range falls back
  // to 10 to 90.
  const float lo = hi2 >= lo2 ? lo2 : lo1, hi = hi2 >= lo2 ? hi2 : hi1;
  const float fe = std::clamp(p1->first_extent, lo, std::fmax(lo, hi));
  // The second pass only builds rectangles from the corrected extent. The node keeps its own size
  // and kind.
  return split_child_extent(r, s.axis, SplitSize{SplitKind::FixedFirst, fe}, ctx.style.splitter_width, 0);
}

std::optional<std::pair<ScreenRect, ScreenRect>> split_layout(const DockRenderCtx& ctx, const SplitNode& s,
                                                              const ScreenRect& area) {
  return dock_layout::child_rects(ctx, s, area);
}

// Tells how far a node can shrink and grow along an axis when one edge moves: side 0 is the near
// edge (left or top), side 1 the far edge. Its sums and minimums mirror how resize_subtree_at_edge
// hands out a change, so the two must be altered together.
NodeRoom node_resize_room(const DockRenderCtx& ctx, const DockNode& node, const ScreenRect& rect, SplitAxis a,
                          int side) {
  using namespace dock_layout;
  const SplitNode* s = node.as_split();
  std::optional<std::pair<ScreenRect, ScreenRect>> rs;
  if (s != nullptr) rs = child_rects(ctx, *s, rect);
  // A leaf answers from its own limits, and so does a split that can't be laid out. Both figures
  // stop at zero for a node already outside its limits.
  if (s == nullptr || !rs) {
    const SizeLimits l = limits(ctx, node);
    const float e = extent(rect, a);
    return {std::fmax(e - min_of(l, a), 0.0f), std::fmax(max_of(l, a) - e, 0.0f)};
  }
  // The dock's columns take no part in the resize; the whole answer comes from the sibling.
  if (has_dock_child(*s)) {
    if (s->second->as_dock() == nullptr) return node_resize_room(ctx, *s->second, rs->second, a, side);
    return node_resize_room(ctx, *s->first, rs->first, a, side);
  }
  const NodeRoom f = node_resize_room(ctx, *s->first, rs->first, a, side);
  const NodeRoom g = node_resize_room(ctx, *s->second, rs->second, a, side);
  // Shrinking passes on from the child at the moving edge to the one behind it, so the rooms add
  // up, while growth goes only to the child at the edge. With shrink and grow of 30 and 50 in the
  // first child and 20 and 5 in the second, side 1 gives 50 and 5.
  if (s->axis == a) return {f.shrink + g.shrink, side == 0 ? f.grow : g.grow};
  // Children stacked across the axis change together, so the tighter one decides.
  return {std::fmin(f.shrink, g.shrink), std::fmin(f.grow, g.grow)};
}

// Walks the tree with an explicit stack and a cap on visited nodes. The returned pointers refer
// into the given tree, so it must outlive the result.
std::vector<LeafRect> leaf_rects(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& rect) {
  std::vector<LeafRect> out;
  std::vector<std::pair<const DockNode*, ScreenRect>> stack{{&root, rect}};
  std::size_t visited = 0;
  while (!stack.empty() && visited++ < kMaxTreeNodes) {
    auto [n, r] = stack.back();
    stack.pop_back();
    if (const SplitNode* s = n->as_split())
      if (auto rs = dock_layout::child_rects(ctx, *s, r)) {
        // The second child is pushed before the first so that the first is popped next, which
        // gives the leaves in tree order.
        stack.emplace_back(&*s->second, rs->second);
        stack.emplace_back(&*s->first, rs->first);
        continue;
      }
    // A split that can't be laid out also ends here and is reported with its whole rectangle, as
    // if it were a leaf.
    out.push_back({n, r, dock_layout::limits(ctx, *n)});
  }
  return out;
}

// Fills out[i] with the node and rectangle at depth i, from the root to the end of the path, so
// the span needs one entry more than the path has steps. On false, entries may already have been
// written and should not be used.
bool path_chain_into(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& rect, const NodePath& path,
                     std::span<std::pair<const DockNode*, ScreenRect>> out) {
  if (out.size() != path.size() + 1) return false;
  out[0] = {&root, rect};
  for (std::size_t i = 0; i < path.size(); ++i) {
    const SplitNode* s = out[i].first->as_split();
    if (s == nullptr) return false;
    auto rs = dock_layout::child_rects(ctx, *s, out[i].second);
    if (!rs) return false;
    if (path[i] == 0) out[i + 1] = {&*s->first, rs->first};
    else out[i + 1] = {&*s->second, rs->second};
  }
  return true;
}

// The allocating form of path_chain_into. The result is nullopt when the path leads below a leaf
// or a split on the way can't be laid out.
std::optional<NodeChain> path_chain(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& rect,
                                    const NodePath& path) {
  NodeChain chain(path.size() + 1);
  if (!path_chain_into(ctx, root, rect, path, chain)) return std::nullopt;
  return chain;
}

namespace dock_layout {
// Calls `f` with each split above the end of `chain` along `axis`, from the
// nearest up, as far as the splits keep that axis and hold no dock.
template <class F>
void for_each_same_axis_ancestor(const DockRenderCtx& ctx, std::span<const std::pair<const DockNode*, ScreenRect>> chain,
                                 const NodePath& path, SplitAxis axis, F&& f) {
  if (chain.size() != path.size() + 1) return;
  // The end of the chain is left out: a path of three steps visits depths 2, 1 and 0. The walk
  // stops at the first split that doesn't qualify instead of skipping it, because space can't be
  // handed on along this axis past it.
  for (std::size_t d = path.size(); d-- > 0;) {
    const SplitNode* s = chain[d].first->as_split();
    if (s == nullptr || s->axis != axis || has_dock_child(*s)) break;
    auto rs = constrained_split(ctx, *s, chain[d].second);
    if (!rs) break;
    f(AncestorSplit{&*s->first, rs->first, &*s->second, rs->second, d, path[d]});
  }
}
}  // namespace dock_layout

std::vector<AncestorSplit> same_axis_ancestors(const DockRenderCtx& ctx,
                                               std::span<const std::pair<const DockNode*, ScreenRect>> chain,
                                               const NodePath& path, SplitAxis axis) {
  std::vector<AncestorSplit> out;
  dock_layout::for_each_same_axis_ancestor(ctx, chain, path, axis, [&](const AncestorSplit& an) { out.push_back(an); });
  return out;
}

// Returns how far the divider at this path may move, as a negative and a positive offset. A pair
// of zeros means it can't move or the path leads to no usable split.
std::pair<float, float> divider_drag_limits(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& rect,
                                            const NodePath& path) {
  // Asked for every split every frame: a chain of a tree up to 16 deep is
  // made on the stack.
  constexpr std::size_t kShallow = 16;
  std::array<std::pair<const DockNode*, ScreenRect>, kShallow + 1> shallow;
  NodeChain deep;
  if (path.size() > kShallow) deep.resize(path.size() + 1);
  const std::span<std::pair<const DockNode*, ScreenRect>> chain =
      path.size() > kShallow ? std::span(deep) : std::span(shallow.data(), path.size() + 1);
  if (!path_chain_into(ctx, root, rect, path, chain)) return {0, 0};
  const SplitNode* s = chain.back().first->as_split();
  if (s == nullptr) return {0, 0};
  auto rs = constrained_split(ctx, *s, chain.back().second);
  if (!rs) return {0, 0};
  // The divider is the far edge of the first child and the near edge of the second, hence sides 1
  // and 0.
  NodeRoom a = node_resize_room(ctx, *s->first, rs->first, s->axis, 1);
  NodeRoom b = node_resize_room(ctx, *s->second, rs->second, s->axis, 0);
  dock_layout::for_each_same_axis_ancestor(ctx, chain, path, s->axis, [&](const AncestorSplit& an) {
    // Side 1 means the path runs through the ancestor's second child, so the ancestor's first
    // child lies before the divider and can give way when it moves back. On side 0 the second
    // child gives way to a forward move.
    if (an.side == 1) a.shrink += node_resize_room(ctx, *an.first, an.first_rect, s->axis, 1).shrink;
    else b.shrink += node_resize_room(ctx, *an.second, an.second_rect, s->axis, 0).shrink;
  });
  // One side must grow by what the other gives up, so the smaller room wins in each direction.
  // Shrink 70 and grow 100 before the divider, with shrink 25 and grow 60 after it, give -60 to
  // 25.
  return {-std::fmin(a.shrink, b.grow), std::fmin(a.grow, b.shrink)};
}

// Tells whether the dividers touching the rectangle's edges along the axis can each move at least
// one unit both ways. With no such divider the answer is true.
bool dividers_movable_around(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& root_rect,
                             const ScreenRect& r, SplitAxis a) {
  const float cx = (r.min_x + r.max_x) * 0.5f, cy = (r.min_y + r.max_y) * 0.5f;
  auto inside = [&](const ScreenRect& q) { return q.min_x <= cx && cx <= q.max_x && q.min_y <= cy && cy <= q.max_y; };
  auto far_edge = [&](const ScreenRect& q) { return a == SplitAxis::Horizontal ? q.max_x : q.max_y; };
  auto near_edge = [&](const ScreenRect& q) { return a == SplitAxis::Horizontal ? q.min_x : q.min_y; };
  std::vector<std::tuple<const DockNode*, ScreenRect, NodePath>> stack{{&root, root_rect, {}}};
  std::size_t visited = 0;
  while (!stack.empty() && visited++ < kMaxTreeNodes) {
    auto [n, q, path] = std::move(stack.back());
    stack.pop_back();
    const SplitNode* s = n->as_split();
    if (s == nullptr) continue;
    auto rs = dock_layout::child_rects(ctx, *s, q);
    if (!rs) continue;
    if (s->axis == a) {
      // A divider borders the rectangle if the child holding its centre ends, or begins, on the
      // same edge within half a unit. The centre test rules out a child elsewhere in the tree that
      // merely shares that edge position.
      const bool hit = (inside(rs->first) && std::fabs(far_edge(rs->first) - far_edge(r)) <= 0.5f) ||
                       (inside(rs->second) && std::fabs(near_edge(rs->second) - near_edge(r)) <= 0.5f);
      if (hit) {
        const auto [lo, hi] = divider_drag_limits(ctx, root, root_rect, path);
        // Written as a negated condition so that a NaN limit also counts as not movable.
        if (!(lo <= -1 && hi >= 1)) return false;
      }
    }
    // Splits along the other axis are not tested themselves but are still descended, since
    // matching dividers may lie below them.
    NodePath p1 = path, p2 = path;
    p1.push_back(0);
    p2.push_back(1);
    stack.emplace_back(&*s->second, rs->second, std::move(p2));
    stack.emplace_back(&*s->first, rs->first, std::move(p1));
  }
  return true;
}

// ---------------------------------------------------------------------------
// Divider drags

namespace dock_drags {

// Turns new extents into a stored size of the split's existing kind. Figures that are not finite,
// or a total that isn't positive, add no change.
void split_size_from_drag(const NodePath& path, SplitKind kind, std::vector<SplitSizeChange>& out, float first,
                          float total) {
  if (!std::isfinite(first) || !std::isfinite(total) || !(total > 0)) return;
  if (auto s = split_size_from_divider(kind, first, total)) out.push_back({path, *s});
}

// Collects new sizes for the splits below a node whose edge on the given side moves, with delta
// positive for growth. The path must name the node on entry; it is extended during the recursion
// and restored before each return.
void resize_subtree_at_edge(const DockRenderCtx& ctx, const DockNode& n, const ScreenRect& r, SplitAxis a, int side,
                            NodePath& path, std::vector<SplitSizeChange>& out, float delta, int depth = 0) {
  const SplitNode* s = n.as_split();
  if (s == nullptr || depth > static_cast<int>(kMaxDepth)) return;
  auto rs = dock_layout::child_rects(ctx, *s, r);
  if (!rs) return;
  // No size is recorded for a split holding a dock; the change goes straight to the sibling.
  if (dock_layout::has_dock_child(*s)) {
    const bool first_dock = s->first->as_dock() != nullptr;
    path.push_back(first_dock ? 1 : 0);
    resize_subtree_at_edge(ctx, first_dock ? *s->second : *s->first, first_dock ? rs->second : rs->first, a, side,
                           path, out, delta, depth + 1);
    path.pop_back();
    return;
  }
  if (s->axis == a) {
    const DockNode& adj = side == 1 ? *s->second : *s->first;
    const ScreenRect adj_r = side == 1 ? rs->second : rs->first;
    float e = delta;
    // A shrink falls first on the child at the moving edge, up to its room, and the rest on the
    // child behind it. For side 1 with a delta of -50 and room for 30, the second child loses 30
    // and the first 20. Growth goes entirely to the child at the edge.
    if (delta < 0) e = std::fmax(delta, -node_resize_room(ctx, adj, adj_r, a, side).shrink);
    const float rest = delta - e;
    const float f_ext = dock_layout::extent(rs->first, a), s_ext = dock_layout::extent(rs->second, a);
    const float nf = side == 1 ? f_ext + rest : f_ext + e;
    const float ns = side == 1 ? s_ext + e : s_ext + rest;
    // Recorded before the path is extended, because it must still name this split.
    split_size_from_drag(path, s->size.kind, out, nf, nf + ns);
    path.push_back(static_cast<std::uint8_t>(side));
    resize_subtree_at_edge(ctx, adj, adj_r, a, side, path, out, e, depth + 1);
    path.pop_back();
    if (rest != 0) {
      path.push_back(static_cast<std::uint8_t>(1 - side));
      resize_subtree_at_edge(ctx, side == 1 ? *s->first : *s->second, side == 1 ? rs->first : rs->second, a, side,
                             path, out, rest, depth + 1);
      path.pop_back();
    }
    return;
  }
  // Both children span the full extent along the axis, so each one takes the whole delta.
  path.push_back(0);
  resize_subtree_at_edge(ctx, *s->first, rs->first, a, side, path, out, delta, depth + 1);
  path.back() = 1;
  resize_subtree_at_edge(ctx, *s->second, rs->second, a, side, path, out, delta, depth + 1);
  path.pop_back();
}

}  // namespace dock_drags

// Turns a divider movement into size operations for every split it affects: the dragged one, those
// inside its children and, when the shrinking child runs out of room, the ancestors. Nothing is
// applied here. A path that fails or a movement of zero gives an empty list.
std::vector<DockOp> divider_drag_ops(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& rect,
                                     const NodePath& path, float delta) {
  using namespace dock_drags;
  std::vector<DockOp> ops;
  auto chain = path_chain(ctx, root, rect, path);
  if (!chain) return ops;
  const SplitNode* s = chain->back().first->as_split();
  if (s == nullptr) return ops;
  auto rs = constrained_split(ctx, *s, chain->back().second);
  if (!rs) return ops;
  const auto [lo, hi] = divider_drag_limits(ctx, root, rect, path);
  // A movement that isn't finite becomes zero, and anything beyond the limits is cut, so the room
  // used below exists across the children and ancestors together.
  const float d = std::isfinite(delta) ? std::clamp(delta, lo, hi) : 0.0f;
  if (!(rs->available > 0) || d == 0 || !std::isfinite(d)) return ops;
  const SplitAxis a = s->axis;
  float first_delta, second_delta, taken;
  // The growing child takes the full movement, while the shrinking one gives only what it has. If
  // the second child can give 30 of a movement of 50, extents of 100 and 80 become 150 and 50, and
  // the split as a whole must grow by 20.
  if (d > 0) {
    taken = std::fmin(d, node_resize_room(ctx, *s->second, rs->second, a, 0).shrink);
    first_delta = d;
    second_delta = -taken;
  } else {
    taken = std::fmin(-d, node_resize_room(ctx, *s->first, rs->first, a, 1).shrink);
    first_delta = -taken;
    second_delta = -d;
  }
  std::vector<SplitSizeChange> changes;
  const float fe = rs->first_extent + first_delta;
  // The total is the sum of the new extents, not the old available extent, since the ancestors
  // below may enlarge this split.
  split_size_from_drag(path, s->size.kind, changes, fe, fe + dock_layout::extent(rs->second, a) + second_delta);
  NodePath p = path;
  p.push_back(0);
  resize_subtree_at_edge(ctx, *s->first, rs->first, a, 1, p, changes, first_delta);
  p.back() = 1;
  resize_subtree_at_edge(ctx, *s->second, rs->second, a, 0, p, changes, second_delta);
  // What the shrinking child couldn't give is now asked of the ancestors, nearest first, until
  // none is left.
  float remaining = std::fabs(d) - taken;
  for (const AncestorSplit& an : same_axis_ancestors(ctx, *chain, path, a)) {
    if (!(remaining > 0)) break;
    NodePath ap(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(an.depth));
    float F = dock_layout::extent(an.first_rect, a), S2 = dock_layout::extent(an.second_rect, a);
    // The sibling lies on the wrong side of the movement and can't give way, so this ancestor
    // itself grows by the remainder and passes it on unchanged.
    if (d > 0 && an.side == 1) {
      S2 += remaining;
    } else if (d > 0) {
      // The sibling gives what it can. With 20 remaining and room for 15, the first child gains
      // 20, the second loses 15, and 5 is left for the next ancestor.
      const float t = std::fmin(remaining, node_resize_room(ctx, *an.second, an.second_rect, a, 0).shrink);
      ap.push_back(1);
      resize_subtree_at_edge(ctx, *an.second, an.second_rect, a, 0, ap, changes, -t);
      ap.pop_back();
      F += remaining;
      S2 -= t;
      remaining -= t;
    } else if (an.side == 0) {
      F += remaining;
    } else {
      const float t = std::fmin(remaining, node_resize_room(ctx, *an.first, an.first_rect, a, 1).shrink);
      ap.push_back(0);
      resize_subtree_at_edge(ctx, *an.first, an.first_rect, a, 1, ap, changes, -t);
      ap.pop_back();
      F -= t;
      S2 += remaining;
      remaining -= t;
    }
    // Recorded even for an ancestor that only passes the remainder on: its child changed size, so
    // its stored size must follow.
    const DockNode* node = (*chain)[an.depth].first;
    if (const SplitNode* as = node->as_split()) split_size_from_drag(ap, as->size.kind, changes, F, F + S2);
  }
  for (SplitSizeChange& c : changes) {
    // Changes carry paths of the drawn tree, while operations address the model, hence the
    // translation. Within a floating tree the operation also needs the tree's key to say which
    // tree is meant.
    DockOp op = DockOp::set_split_size(ctx.model_path(c.path), c.size);
    if (ctx.tree_key) {
      op.kind = DockOpKind::SetFloatingSplitSize;
      op.panel = *ctx.tree_key;
    }
    ops.push_back(std::move(op));
  }
  return ops;
}

// ---------------------------------------------------------------------------
// Node walk

void draw_dock_node(DockRenderCtx& ctx, tk::Ui& ui, const DockNode& node, const ScreenRect& rect, NodePath& path,
                    const DockNode& root, const ScreenRect& root_rect) {
  // Draws one node and recurses through splits. The path names the current node, is shared by the
  // whole recursion and must be back to its entry value on return. The depth test ends the
  // recursion in a tree that is too deep.
  if (!usable(rect) || path.size() > kMaxDepth) return;
  // Rectangle queries are answered for the root tree only, by comparing drawn paths.
  if (!ctx.tree_key && ctx.node_rect_queries)
    for (NodeRectQuery& q : *ctx.node_rect_queries)
      if (!q.panels.empty() && q.path == path) q.rect = rect;
  if (const TabsNode* t = node.as_tabs()) {
    TabGroupHost host;
    if (ctx.tree_key) host = {2, ctx.tree_window};
    draw_tab_bar(ctx, ui, t->panels, t->active, false, rect, host);
    return;
  }
  if (const StackNode* st = node.as_stack()) {
    draw_stack(ctx, ui, *st, rect);
    return;
  }
  if (const DockAreaNode* d = node.as_dock()) {
    dock_column_area(ctx, ui, d->side, d->columns, rect, rect.width());
    return;
  }
  const SplitNode& s = *node.as_split();
  tk::Context& tkc = ui.ctx();
  if (s.axis == SplitAxis::Horizontal && dock_layout::has_dock_child(s)) {
    // The columns take their own width; the sibling is drawn first, and no
    // divider is drawn between them.
    const bool first_dock = s.first->as_dock() != nullptr;
    const DockAreaNode& d = first_dock ? *s.first->as_dock() : *s.second->as_dock();
    const DockNode& other = first_dock ? *s.second : *s.first;
    const DockColumnSplit sp = dock_column_split_layout(d.side, d.columns, other, rect, ctx.style, *ctx.viewer);
    path.push_back(first_dock ? 1 : 0);
    draw_dock_node(ctx, ui, other, sp.other, path, root, root_rect);
    path.back() = first_dock ? 0 : 1;
    // An unusable rectangle normally skips the dock, but a dock without columns is still passed
    // on.
    if (usable(sp.dock) || d.columns.empty()) dock_column_area(ctx, ui, d.side, d.columns, sp.dock, sp.max_dock_width);
    path.pop_back();
    return;
  }
  auto rs = constrained_split(ctx, s, rect);
  if (!rs) return;
  // Taken before the children are drawn, while the path still names this split.
  const auto [lower, upper] = divider_drag_limits(ctx, root, root_rect, path);
  // Entries added to the registry from this index on come from descendants, which is how the
  // junction loop finds them.
  const std::size_t registered = ctx.splitter_registry.size();
  path.push_back(0);
  draw_dock_node(ctx, ui, *s.first, rs->first, path, root, root_rect);
  path.back() = 1;
  draw_dock_node(ctx, ui, *s.second, rs->second, path, root, root_rect);
  path.pop_back();
  ctx.viewer->after_split(ui, rs->gap);
  // Returning here also leaves this divider out of the registry, so outer splits make no junction
  // with it.
  if (s.axis == SplitAxis::Horizontal && ctx.tree_key && ctx.viewer->skip_separator_while_dragging(*ctx.tree_key))
    return;
  const NodePath& model = ctx.model_path(path);
  // The root tree uses 0 and floating trees their key plus one, so a tree with key 0 doesn't share
  // ids with the root. The steps come from the model path, so the id follows the split's place in
  // the model rather than in the drawn tree.
  tk::Id id = tk::Id::from_raw(ctx.id).with("split").with(ctx.tree_key ? static_cast<std::uint64_t>(*ctx.tree_key) + 1
                                                                       : 0);
  for (std::uint8_t step : model) id = id.with(static_cast<std::uint64_t>(step) + 1);
  const auto colours =
      ctx.viewer->resize_handle_colors({ctx.style.accent_color, ctx.style.accent_color, ctx.style.accent_color});
  SplitterSpec spec;
  spec.rect = rs->gap;
  spec.label = ctx.style.resize_panels_label;
  // The limits are offsets and become absolute extents here: an extent of 200 with limits of -60
  // and 25 gives a range of 140 to 225.
  spec.value = SplitterValue{rs->first_extent, rs->first_extent + lower, rs->first_extent + upper};
  spec.id = id;
  spec.hover_color = colours[0];
  spec.drag_color = colours[1];
  spec.focus_color = colours[2];
  spec.margin = 3;
  spec.step = 8;
  spec.axis = s.axis;
  remember_dock_widget_id(ctx, tkc, id.value());
  const SplitterOutput out = dock_splitter(ui, spec);
  // The operations are only queued, so the rest of this pass still uses the old layout.
  if (out.delta != 0)
    for (DockOp& op : divider_drag_ops(ctx, root, root_rect, path, out.delta)) ctx.ops.push_back(std::move(op));
  // Junctions where a descendant's perpendicular divider ends on this one.
  const tk::Rect gap = to_tk(rs->gap);
  for (std::size_t i = registered; i < ctx.splitter_registry.size(); ++i) {
    const SplitterEntry& e = ctx.splitter_registry[i];
    // Only dividers across this one can form a junction. Their gap is widened by one unit so that
    // ends which merely touch, or miss by a rounding error, still count.
    if (e.axis == s.axis || !to_tk(e.gap).expand(1.0f).intersects(gap)) continue;
    const tk::Vec2 c = s.axis == SplitAxis::Horizontal
                           ? tk::Vec2{gap.center().x, (e.gap.min_y + e.gap.max_y) * 0.5f}
                           : tk::Vec2{(e.gap.min_x + e.gap.max_x) * 0.5f, gap.center().y};
    // The grab square is at least 12 units wide and grows with the splitter: a width of 6 gives
    // 18. It is cut to this node's rectangle.
    const float side = std::fmax(3.0f * ctx.style.splitter_width, 12.0f);
    const tk::Rect jr = tk::Rect::from_center_size(c, {side, side}).intersect(to_tk(rect));
    if (e.path.size() < path.size()) continue;
    const DockNode* other = &node;
    // Follows the rest of the descendant's path from this node and drops the entry unless it leads
    // to a split.
    for (std::size_t k = path.size(); k < e.path.size() && other != nullptr; ++k) {
      const SplitNode* os = other->as_split();
      other = os == nullptr ? nullptr : (e.path[k] == 0 ? &*os->first : &*os->second);
    }
    if (other == nullptr || other->as_split() == nullptr) continue;
    tk::Id jid = id.with("junction");
    for (std::uint8_t step : ctx.model_path(e.path)) jid = jid.with(static_cast<std::uint64_t>(step) + 1);
    remember_dock_widget_id(ctx, tkc, jid.value());
    const tk::Response jr_resp = ui.interact(jr, jid, tk::Sense{false, true, false});
    if (jr_resp.hovered || jr_resp.dragged) tkc.set_cursor(tk::CursorIcon::Move);
    const tk::Vec2 m = jr_resp.dragged ? jr_resp.drag_delta : tk::Vec2{};
    // Each divider takes the part of the movement along its own axis, so one drag at a junction
    // moves both. Both lists are worked out from the same layout, before either is applied.
    if ((m.x != 0 || m.y != 0) && std::isfinite(m.x) && std::isfinite(m.y)) {
      for (DockOp& op : divider_drag_ops(ctx, root, root_rect, path, s.axis == SplitAxis::Horizontal ? m.x : m.y))
        ctx.ops.push_back(std::move(op));
      for (DockOp& op : divider_drag_ops(ctx, root, root_rect, e.path, e.axis == SplitAxis::Horizontal ? m.x : m.y))
        ctx.ops.push_back(std::move(op));
    }
  }
  // Registered after the children, so that an enclosing split finds this divider among its
  // descendants. Once the cap is reached, a divider still works but forms no junctions with outer
  // ones. The spare path lets its buffer be reused.
  if (ctx.splitter_registry.size() <= 8191) {
    NodePath drawn = take_spare(ctx.spare_paths);
    drawn.assign(path.begin(), path.end());
    ctx.splitter_registry.push_back({std::move(drawn), rs->gap, s.axis});
  }
}

// ---------------------------------------------------------------------------
// Floating sizes

std::array<float, 2> floating_panel_size(const DockRenderCtx& ctx, Panel panel, float w, float h) {
  const float chrome = ctx.style.tab_bar_height + ctx.style.floating_frame_size();
  const auto it = ctx.content_heights.find(panel);
  // A usable preferred size wins outright and skips the limits further down. Its height is cut to
  // content that fits, but not below 120: a preferred 400 with chrome of 30 and content of 150
  // gives 180.
  if (auto pref = ctx.viewer->tab_floating_size(panel);
      pref && std::isfinite((*pref)[0]) && std::isfinite((*pref)[1]) && (*pref)[0] > 0 && (*pref)[1] > 0) {
    float height = (*pref)[1];
    if (it != ctx.content_heights.end() && it->second.fits)
      height = std::fmin(height, std::fmax(chrome + it->second.height, 120.0f));
    return {(*pref)[0], height};
  }
  // A panel shown as an icon has no size of its own on screen: it starts
  // from its column's width.
  if (const auto iconic = std::find_if(ctx.iconic_panels.begin(), ctx.iconic_panels.end(),
                                       [&](const auto& e) { return e.first == panel; });
      iconic != ctx.iconic_panels.end()) {
    w = iconic->second;
    h = 320.0f;
  }
  const auto place = ctx.panel_places.find(panel);
  // A panel that isn't floating yet gets a height from its content, between 120 and 320, instead
  // of its column's full height. One that already floats keeps the height it was given.
  if (place != ctx.panel_places.end() && place->second.kind != PanelAddress::Kind::FloatingNode) {
    if (it != ctx.content_heights.end())
      h = it->second.fits ? std::clamp(chrome + it->second.height, 120.0f, 320.0f) : 320.0f;
    else
      h = std::fmin(h, 320.0f);
  }
  const SizeLimits l = ctx.viewer->tab_size_limits(panel);
  // A NaN bound means no limit. The maximum is applied last and wins over a larger minimum, a case
  // std::clamp doesn't allow: a minimum of 200 with a maximum of 150 gives 150.
  auto limit = [](float v, float lo, float hi) {
    if (!std::isnan(lo)) v = std::fmax(v, lo);
    if (!std::isnan(hi)) v = std::fmin(v, hi);
    return v;
  };
  const float tb = ctx.style.tab_bar_height;
  // The tab bar's height is added to both height limits, as the result includes the bar.
  return {limit(w, l.min_w, l.max_w), limit(h, l.min_h + tb, l.max_h + tb)};
}

// Works out a height for a group about to float; the width is returned as given. The first panel's
// place stands for the whole group: if it is unknown or already floating, the size stays
// unchanged.
std::array<float, 2> group_floating_size(const DockRenderCtx& ctx, std::span<const Panel> panels, float w, float h) {
  if (panels.empty()) return {w, h};
  const auto place = ctx.panel_places.find(panels.front());
  if (place == ctx.panel_places.end() || place->second.kind == PanelAddress::Kind::FloatingNode) return {w, h};
  std::optional<float> H;
  for (Panel p : panels)
    if (auto s = ctx.viewer->tab_floating_size(p);
        s && std::isfinite((*s)[0]) && std::isfinite((*s)[1]) && (*s)[0] > 0 && (*s)[1] > 0)
      H = H ? std::fmax(*H, (*s)[1]) : (*s)[1];
  const float chrome = ctx.style.tab_bar_height + ctx.style.floating_frame_size();
  // The group's node and whether its active panel's content fit last time.
  auto fitted = [&](const std::vector<Panel>& node_panels, std::uint64_t active) -> std::optional<float> {
    // The measured content height is used only if the node holds the same panels as the group, in
    // whatever order. If just some of its tabs are carried, that measurement doesn't apply.
    if (node_panels.size() != panels.size() || active >= node_panels.size()) return std::nullopt;
    for (Panel p : panels)
      if (std::find(node_panels.begin(), node_panels.end(), p) == node_panels.end()) return std::nullopt;
    auto it = ctx.content_heights.find(node_panels[active]);
    if (it == ctx.content_heights.end() || !it->second.fits) return std::nullopt;
    return std::fmax(chrome + it->second.height, 120.0f);
  };
  const PanelAddress& a = place->second;
  // A group in the root columns is held to 320 when no panel prefers a height, and fitted content
  // can lower that further. Other docked groups keep their height unless a panel prefers one.
  if (a.kind == PanelAddress::Kind::RootGroup) {
    const float base = H.value_or(320.0f);
    if (const Group* g = ctx.drawn_layout().group_at(a.path, a.column, a.group))
      if (auto f = fitted(g->panels, g->active)) return {w, std::fmin(base, *f)};
    return {w, H ? *H : std::fmin(h, 320.0f)};
  }
  if (!H) return {w, h};
  if (ctx.drawn_layout().root)
    if (const DockNode* n = node_at(*ctx.drawn_layout().root, a.path))
      if (const TabsNode* t = n->as_tabs())
        if (auto f = fitted(t->panels, t->active)) return {w, std::fmin(*H, *f)};
  return {w, *H};
}

ScreenRect floating_drag_rect(const DockRenderCtx& ctx, const DragSource& src, float x, float y) {
  const ScreenRect& s = src.source_rect;
  std::array<float, 2> size{s.width(), s.height()};
  // Kind 0 keeps the source's size; other kinds take the group's floating size.
  if (src.kind != 0) size = group_floating_size(ctx, src.carried, size[0], size[1]);
  // The grab offset lies within the new size (an empty range keeps 0).
  auto offset = [](float v, float extent) { return std::fmin(std::fmax(v, 0.0f), std::fmax(extent, 0.0f)); };
  // The offset is limited to the new size so the pointer stays on the rectangle. A grab 150 below
  // the top of a tall source becomes 120 if the new height is 120.
  const float ox = offset(src.grab_point.x - s.min_x, size[0]);
  const float oy = offset(src.grab_point.y - s.min_y, size[1]);
  ScreenRect r{x - ox, y - oy, x - ox + size[0], y - oy + size[1]};
  const ScreenRect& b = ctx.screen_rect;
  if (usable(b)) {
    // The size is cut to the screen first, so the far bound below can't fall before the near one.
    // On a screen from 0 to 1000, a width of 300 starting at 900 is moved to 700. Without a usable
    // screen rectangle the result isn't confined.
    const float w = std::fmin(std::fmax(size[0], 1.0f), b.width());
    const float h = std::fmin(std::fmax(size[1], 1.0f), b.height());
    r.min_x = std::fmin(std::fmax(r.min_x, b.min_x), b.max_x - w);
    r.min_y = std::fmin(std::fmax(r.min_y, b.min_y), b.max_y - h);
    r.max_x = r.min_x + w;
    r.max_y = r.min_y + h;
  }
  return r;
}

// Lists the root tree first, unless it holds no panels, then the floating trees that aren't
// minimized, in layout order. The pointers refer into the layout, which must outlive the list and
// not be restructured meanwhile.
std::vector<std::pair<const DockNode*, ScreenRect>> visible_tree_rects(const DockRenderCtx& ctx, const Layout& layout) {
  std::vector<std::pair<const DockNode*, ScreenRect>> out;
  out.reserve(4);
  if (layout.root && !dock_tree_panels(*layout.root).empty()) out.emplace_back(&*layout.root, ctx.dock_rect);
  for (const FloatingTree& t : layout.floating)
    if (!t.minimized) out.emplace_back(&t.root, floating_tree_rect(t));
  return out;
}

}  // namespace vrell
