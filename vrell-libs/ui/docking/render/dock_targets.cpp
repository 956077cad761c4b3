/*
 * Turns a pointer position during or after a drag into a drop target or a queued DockOp. A
 * released source goes from queue_drop_on_release to drop_dragged_source, which tries column
 * places first, then tab bars, outer edges and windows, and at last lets the source float.
 * Searches over ctx.regions run from the last entry to the first, so a later region covers an
 * earlier one. Candidates are tried on the layout being drawn through checked_result, which
 * returns a new layout and leaves the drawn one alone; accepted operations end up in ctx.ops or go
 * through request_op.
 */
#include "vrell-libs/ui/docking/render/dock_targets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_drops.hpp"

namespace vrell {

namespace dock_targets_detail {

bool finite_point(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool listed(std::span<const Panel> panels, Panel p) {
  return std::find(panels.begin(), panels.end(), p) != panels.end();
}

// Tells whether a region shows a dragged panel, which is how the searches recognise the source's
// own window.
bool region_holds_any(const DropRegion& r, std::span<const Panel> panels) {
  return std::any_of(r.tabs.begin(), r.tabs.end(), [&](const TabSlot& t) { return listed(panels, t.panel); });
}

bool in_any(const std::vector<ScreenRect>& rects, Point p) {
  return std::any_of(rects.begin(), rects.end(), [&](const ScreenRect& r) { return usable(r) && contains(r, p); });
}

// The result of an operation on a copy of the layout being drawn: the copy
// validates, the rules allow it, and its trial succeeds.
std::optional<Layout> checked_result(const DockRenderCtx& ctx, const DockOp& op) {
  const Layout& drawn = ctx.drawn_layout();
  // Without a viewer, or with a drawn layout that doesn't validate, every operation is refused,
  // whatever it is.
  if (ctx.viewer == nullptr || drawn.validate() != kDockOk) return std::nullopt;
  if (!dock_op_allowed(ctx, drawn, op)) return std::nullopt;
  return dock_op_trial(ctx, drawn, op);
}

// A refused operation gives false here, not true: "can't be done" must stay distinct from "changes
// nothing", since check_drop_target lets no-op targets through untested.
bool leaves_layout_as_is(const DockRenderCtx& ctx, const DockOp& op) {
  const std::optional<Layout> r = checked_result(ctx, op);
  return r && layouts_equivalent(*r, ctx.drawn_layout());
}

bool is_floating_place(const DockRenderCtx& ctx, Panel p) {
  const auto it = ctx.panel_places.find(p);
  return it != ctx.panel_places.end() && it->second.kind == PanelAddress::Kind::FloatingNode;
}

// A SplitSized placement doesn't count, so settle_split passes it on unchanged. window_drop_target
// has to test for that kind separately.
bool edge_split(const Placement& pl) {
  return (pl.kind == Placement::Kind::Split && pl.zone != Zone::Center);
}

const DockNode* node_of_rect(const Layout& l, const NodeRect& nr) {
  // An unset `tree` means the docked root. A tree index past the end or a layout without a root
  // gives null, which callers skip.
  if (nr.tree) return *nr.tree < l.floating.size() ? node_at(l.floating[*nr.tree].root, nr.path) : nullptr;
  return l.root ? node_at(*l.root, nr.path) : nullptr;
}

// The first tab group or stack of the laid-out trees that holds the panel.
std::optional<ScreenRect> leaf_rect_holding(const Layout& l, const std::vector<NodeRect>& rects, Panel p) {
  for (const NodeRect& nr : rects) {
    const DockNode* n = node_of_rect(l, nr);
    if (n == nullptr) continue;
    if (const TabsNode* t = n->as_tabs()) {
      if (listed(t->panels, p)) return nr.rect;
    } else if (const StackNode* s = n->as_stack()) {
      if (std::any_of(s->entries.begin(), s->entries.end(), [&](const StackEntry& e) { return e.panel == p; }))
        return nr.rect;
    }
  }
  return std::nullopt;
}

using MoveBuilder = std::function<DockOp(const Placement&)>;

// An edge split resized so that it fits: the dragged side (led by `lead`)
// gets its present extent, or its minimum plus 1, and an ancestor split of
// the zone's axis gives up the room. None when no such split can.
std::optional<Placement> sized_split_for(const DockRenderCtx& ctx, Panel lead, Panel reference, Zone zone,
                                         const MoveBuilder& move) {
  // Tries the plain split on a copy, finds the reference panel in the result and measures the
  // splits above it. From that it derives two sizes: the ratio of the new split, and the new
  // divider of an enclosing split that grows by the missing room. The reference panel is meant to
  // keep its extent.
  if (ctx.viewer == nullptr || zone == Zone::Center) return std::nullopt;
  const bool horiz = zone_axis(zone) == SplitAxis::Horizontal;
  auto ext = [&](const ScreenRect& r) { return horiz ? r.width() : r.height(); };
  const Layout& drawn = ctx.drawn_layout();
  const std::vector<NodeRect> now = layout_node_rects(ctx, drawn);
  const std::optional<ScreenRect> ref_rect = leaf_rect_holding(drawn, now, reference);
  if (!ref_rect) return std::nullopt;
  // `e0` is the reference's extent in the drawn layout, before the trial split has shrunk it.
  const float e0 = ext(*ref_rect);
  const std::optional<Layout> res = checked_result(ctx, move(Placement::split(zone)));
  if (!res) return std::nullopt;
  const auto a = res->find_panel(reference);
  // An empty path means no split lies above the reference, so there is nothing to resize.
  if (!a || a->kind == PanelAddress::Kind::RootGroup || a->path.empty()) return std::nullopt;
  const DockNode* cur = nullptr;
  ScreenRect area;
  if (a->kind == PanelAddress::Kind::FloatingNode) {
    if (a->tree >= res->floating.size()) return std::nullopt;
    cur = &res->floating[a->tree].root;
    area = floating_tree_rect(res->floating[a->tree]);
  } else {
    if (!res->root) return std::nullopt;
    cur = &*res->root;
    area = ctx.dock_rect;
  }
  std::vector<const SplitNode*> splits;
  std::vector<const DockNode*> ancestors;
  std::vector<ScreenRect> rects;
  // Walks from the root to the reference, where step 0 is the first child. The three vectors stay
  // in step: entry i holds the split at depth i, its node, and the rectangle it divides, so they
  // are filled before `area` is narrowed.
  for (std::uint8_t step : a->path) {
    const SplitNode* s = cur->as_split();
    if (s == nullptr) return std::nullopt;
    splits.push_back(s);
    ancestors.push_back(cur);
    rects.push_back(area);
    auto halves = split_layout(ctx, *s, area);
    if (!halves) return std::nullopt;
    area = step == 0 ? halves->first : halves->second;
    cur = step == 0 ? &*s->first : &*s->second;
  }
  // The last split on the path is the direct parent of the reference, the one the drop has made.
  // `l_extent` is all the space it has at present.
  const std::size_t new_depth = a->path.size() - 1;
  const SplitNode& made = *splits[new_depth];
  const float l_extent = ext(rects[new_depth]);
  const SplitAxis axis = zone_axis(zone);
  // The enclosing split above the new one that gives up the room.
  const std::optional<std::size_t> outer_depth = nearest_split_on_side(a->path, ancestors, new_depth, zone, axis);
  if (!outer_depth) return std::nullopt;
  const SplitNode& outer = *splits[*outer_depth];
  // A split that has the dock node directly on one side is not resized.
  if (outer.first->as_dock() != nullptr || outer.second->as_dock() != nullptr) return std::nullopt;
  const auto outer_halves = split_layout(ctx, outer, rects[*outer_depth]);
  if (!outer_halves) return std::nullopt;
  // Step 0 means the reference lies on the first side of the outer split, so the second side gives
  // up the room, and the other way round.
  const bool reference_first = a->path[*outer_depth] == 0;
  const DockNode& giving = reference_first ? *outer.second : *outer.first;
  const ScreenRect& giving_rect = reference_first ? outer_halves->second : outer_halves->first;
  const float room = layout_tree_rects(ctx, giving, giving_rect, !horiz);
  // Largest extent for the dragged side that still leaves 1 point of `room` unused. With room 200,
  // l_extent 300, e0 300 and a splitter of 4 it is 200 - 1 + 300 - 300 - 4 = 195.
  const float upper = room - 1.0f + l_extent - e0 - ctx.style.splitter_width;
  const DockNode& dragged_side = zone_on_first(zone) ? *made.first : *made.second;
  const SizeLimits limits = node_size_limits(dragged_side, ctx.style, *ctx.viewer);
  const float lower = (horiz ? limits.min_w : limits.min_h) + 1.0f;
  if (lower > upper) return std::nullopt;
  // The dragged panel's present extent.
  std::optional<float> present;
  if (const std::optional<PanelAddress> place = panel_entry(ctx, lead)) {
    const PanelAddress& pa = *place;
    // For docked panels the stored size is used: the column's width for a left or right zone, the
    // group's height for top or bottom. A floating panel is measured from its laid-out rectangle.
    // If none is found, the lower bound applies.
    if (pa.kind == PanelAddress::Kind::RootGroup) {
      if (horiz) {
        if (const Column* c = drawn.column_at(pa.path, pa.column)) present = c->width;
      } else if (const Group* g = drawn.group_at(pa.path, pa.column, pa.group)) {
        present = g->height;
      }
    } else if (pa.kind == PanelAddress::Kind::FloatingNode) {
      if (auto r = leaf_rect_holding(drawn, now, lead)) present = ext(*r);
    }
  }
  // The present extent is kept only if it lies within the bounds. With bounds 81 and 195, a panel
  // of 150 stays at 150, while one of 250 drops to 81 and not to 195.
  const float d = present && *present >= lower && *present <= upper ? *present : lower;
  // How much the new split has to grow to hold the reference, the splitter and the dragged side.
  // With the numbers above and d = 150 that is 4 + 300 + 150 - 300 = 154, so a divider at 300 goes
  // to 454 if the reference is on the first side, or to 146 if it is on the second.
  const float moved_by = ctx.style.splitter_width + e0 + d - l_extent;
  const float first = ext(outer_halves->first), second = ext(outer_halves->second);
  const float divider = reference_first ? first + moved_by : first - moved_by;
  const std::optional<SplitSize> outer_size = split_size_from_divider(outer.size.kind, divider, first + second);
  if (!outer_size) return std::nullopt;
  const float sum = e0 + d;
  // The ratio is the first side's share without the splitter. For d = 150 and e0 = 300 it is
  // 150/450, about 0.33, when the dragged side comes first, otherwise about 0.67.
  const float share = zone_on_first(zone) ? d : e0;
  if (!std::isfinite(sum) || !(sum > 0) || !std::isfinite(share)) return std::nullopt;
  const float ratio = std::clamp(share / sum, 0.0f, 1.0f);
  const Placement sized = Placement::split_sized(zone, SplitSize::ratio(ratio), *outer_size);
  // The sizes come from measurements of the trial layout, so the finished operation is tested once
  // more before it is offered.
  if (!dock_op_feasible(ctx, move(sized))) return std::nullopt;
  return sized;
}

// The zone choice over one window with its edge zones switched off: only a
// placement as a tab remains.
std::optional<DropTarget> tab_in_window(const DockRenderCtx& ctx, const DropRegion& window, Panel lead, Point p) {
  if (!usable(window.rect) || !contains(window.rect, p)) return std::nullopt;
  // Works on a copy, because the region in ctx must keep its edge zones for later searches.
  DropRegion tabs_only = window;
  tabs_only.accepts_split = false;
  const DropZoneSettings s = drop_zone_settings(ctx.style);
  return drop_target_at(std::span<const DropRegion>(&tabs_only, 1), lead, s, s.edge_mask, p);
}

// An edge split that fits as it is, resized, or the tab of the window under
// the pointer.
std::optional<DropTarget> settle_split(const DockRenderCtx& ctx, DropTarget t, Panel lead, const DropRegion* window,
                                       Point p, const MoveBuilder& move) {
  // Tries the cheapest answer first and changes the target only when it must. With no window to
  // fall back on, an edge split that doesn't fit gives no target at all.
  if (!edge_split(t.location)) return t;
  if (dock_op_feasible(ctx, move(t.location))) return t;
  if (auto sized = sized_split_for(ctx, lead, t.target_panel, t.location.zone, move)) {
    t.location = *sized;
    return t;
  }
  if (window == nullptr) return std::nullopt;
  return tab_in_window(ctx, *window, lead, p);
}

const DropRegion* topmost_window_at(const DockRenderCtx& ctx, Point p) {
  // Counts down from size() and tests before decrementing, so an empty list is handled without the
  // unsigned index wrapping.
  for (std::size_t i = ctx.regions.size(); i-- > 0;)
    if (usable(ctx.regions[i].rect) && contains(ctx.regions[i].rect, p)) return &ctx.regions[i];
  return nullptr;
}

std::optional<Panel> panel_of_byte(std::uint8_t b) {
  // The range is checked before the cast, so a byte that names no panel never becomes a Panel
  // value.
  if (b >= kPanelCount) return std::nullopt;
  return static_cast<Panel>(b);
}

std::optional<Placement> column_placement(const ColumnDropTarget& t) {
  // Kind 1 ignores `after` and always places behind. Kind 3, a new column at a side, is dealt with
  // by the callers beforehand and would give no placement here.
  switch (t.kind) {
    case 0: return Placement::column(t.after != 0);
    case 1: return Placement::group(true);
    case 2: return Placement::group(t.after != 0);
    default: return std::nullopt;
  }
}

float distance_to(const ScreenRect& r, Point p) {
  // A reversed or NaN rectangle is infinitely far away, so it fails the closeness test in
  // column_zone_at. Inside a valid rectangle the distance is 0; from 0..10 in both directions to
  // the point (13, 14) it is 5.
  if (!(r.min_x <= r.max_x) || !(r.min_y <= r.max_y)) return INFINITY;
  const float dx = std::fmax(std::fmax(r.min_x - p.x, p.x - r.max_x), 0.0f);
  const float dy = std::fmax(std::fmax(r.min_y - p.y, p.y - r.max_y), 0.0f);
  return std::sqrt(dx * dx + dy * dy);
}

// Translates the trial into an answer: refused gives an empty result, so the caller may look for
// another target, while no change gives Own, which tells drop_dragged_source to stop.
ColumnDropResult answer_checked(const DockRenderCtx& ctx, const ColumnDropZone& zone, DockOp op) {
  switch (check_column_op(ctx, op)) {
    case ColumnOpCheck::Refused: return {};
    case ColumnOpCheck::NoChange: return {ColumnDropResult::Kind::Own, zone, std::nullopt};
    case ColumnOpCheck::Allowed: break;
  }
  return {ColumnDropResult::Kind::Op, zone, std::move(op)};
}

DockOpKind source_op_kind(std::uint8_t kind) {
  // 0 is a window and 1 a group; any other value is treated as a column.
  return kind == 0 ? DockOpKind::MoveWindow : kind == 1 ? DockOpKind::MoveGroup : DockOpKind::MoveColumn;
}

}  // namespace dock_targets_detail

// ---------------------------------------------------------------------------
// Drop targets

DockOp source_move_op(std::uint8_t source_kind, Panel source_panel, const DropTarget& target) {
  return DockOp::move_to(dock_targets_detail::source_op_kind(source_kind), source_panel,
                         DockDestination::place(target.location, target.target_panel));
}

bool source_skips_own_places(const DockRenderCtx& ctx, const DragSource& source) {
  // A window never targets itself, and neither does a group that fills its floating window;
  // otherwise the search would stop at the source's own region. A column, or a group that shares
  // its tree with others, may be dropped on its own places.
  if (source.kind == 0) return true;
  if (source.kind != 1) return false;
  const auto it = ctx.panel_places.find(source.panel);
  return it != ctx.panel_places.end() && it->second.kind == PanelAddress::Kind::FloatingNode && it->second.path.empty();
}

std::vector<NodeRect> layout_node_rects(const DockRenderCtx& ctx, const Layout& layout) {
  return laid_out_node_rects(ctx, layout);
}

std::optional<DropTarget> tab_drop_target(const DockRenderCtx& ctx, std::span<const Panel> dragged, bool skip_own,
                                          Point pointer) {
  using namespace dock_targets_detail;
  if (dragged.empty() || !finite_point(pointer)) return std::nullopt;
  for (std::size_t i = ctx.regions.size(); i-- > 0;) {
    const DropRegion& r = ctx.regions[i];
    // The first region under the pointer that isn't skipped decides. If the pointer is off its tab
    // bar the search ends, so a tab bar hidden behind another window is never hit.
    if (!usable(r.rect) || !contains(r.rect, pointer)) continue;
    if (skip_own && region_holds_any(r, dragged)) continue;
    if (!r.tab_bar) return std::nullopt;
    // The bar is cut to the region, so a bar that reaches beyond its window can't be hit outside
    // it.
    const ScreenRect bar{std::fmax(r.rect.min_x, r.tab_bar->min_x), std::fmax(r.rect.min_y, r.tab_bar->min_y),
                         std::fmin(r.rect.max_x, r.tab_bar->max_x), std::fmin(r.rect.max_y, r.tab_bar->max_y)};
    if (!usable(bar) || !contains(bar, pointer)) return std::nullopt;
    const DropZoneSettings s = drop_zone_settings(ctx.style);
    return drop_target_at(std::span<const DropRegion>(&r, 1), dragged.front(), s, s.edge_mask, pointer);
  }
  return std::nullopt;
}

std::optional<DropTarget> edge_drop_target(const DockRenderCtx& ctx, std::span<const Panel> dragged, bool skip_own,
                                           Point pointer) {
  const std::optional<DropCandidate> c = drop_candidate_at(ctx, dragged, skip_own, pointer);
  if (!c) return std::nullopt;
  // `no_op` starts as false; drop_preview_rect and resolve_drop_target each settle it afterwards.
  return DropTarget{std::nullopt, Placement::edge(c->zone), c->preview, false, c->anchor};
}

std::optional<DropTarget> fitted_panel_split(const DockRenderCtx& ctx, const DropTarget& target, Panel dragged,
                                             const DropRegion* window, Point pointer) {
  // The operation is tried against the panel the target names at the start, with only the
  // placement varying.
  const Panel reference = target.target_panel;
  const dock_targets_detail::MoveBuilder beside = [&](const Placement& pl) {
    return DockOp::move_panel(dragged, pl, reference);
  };
  return dock_targets_detail::settle_split(ctx, target, dragged, window, pointer, beside);
}

std::optional<DropTarget> drop_preview_rect(const DockRenderCtx& ctx, Panel dragged, Point pointer) {
  using namespace dock_targets_detail;
  if (!finite_point(pointer)) return std::nullopt;
  const std::array<Panel, 1> lead{dragged};
  auto finish = [&](DropTarget t) {
    mark_drop_no_op(t, ctx, dragged);
    return std::optional<DropTarget>(t);
  };
  // Tab bars win over the outer edges, and those win over the zones inside a region. Own places
  // aren't skipped for a panel, so hovering its own bar gives a target, which `finish` then tests
  // for being a no-op.
  if (auto t = tab_drop_target(ctx, lead, false, pointer)) return finish(*t);
  if (auto t = edge_drop_target(ctx, lead, false, pointer)) return finish(*t);
  const DropZoneSettings s = drop_zone_settings(ctx.style);
  auto z = drop_target_at(ctx.regions, dragged, s, s.edge_mask, pointer);
  if (!z) return std::nullopt;
  auto settled = fitted_panel_split(ctx, *z, dragged, topmost_window_at(ctx, pointer), pointer);
  if (!settled) return std::nullopt;
  return finish(*settled);
}

std::optional<DropTarget> window_drop_target(const DockRenderCtx& ctx, const DragSource& source,
                                             const DropRegion& window, Point pointer) {
  using namespace dock_targets_detail;
  if (!finite_point(pointer)) return std::nullopt;
  // Over a window that holds carried panels the whole window is reported as a no-op tab target,
  // without looking at zones.
  if (region_holds_any(window, source.carried))
    return DropTarget{std::nullopt, Placement::tab(), window.rect, true, source.panel};
  const DropZoneSettings s = drop_zone_settings(ctx.style);
  auto z = drop_target_at(std::span<const DropRegion>(&window, 1), source.panel, s, s.edge_mask, pointer);
  if (!z) return std::nullopt;
  const Panel reference = z->target_panel;
  const MoveBuilder move = [&](const Placement& pl) {
    return DockOp::move_to(source_op_kind(source.kind), source.panel, DockDestination::place(pl, reference));
  };
  auto t = settle_split(ctx, *z, source.panel, &window, pointer, move);
  if (!t) return std::nullopt;
  mark_source_drop_no_op(*t, ctx, source.kind, source.panel);
  // A floating window docks beside or joins docked panels only while the
  // render entry allows it.
  if (source.kind == 0 && !is_floating_place(ctx, t->target_panel)) {
    const Placement& pl = t->location;
    // A resized edge split has kind SplitSized by now, so both forms count as docking beside; a
    // split with zone Center means joining as a tab. queue_drop_on_release switches both
    // permissions on for the time of a docking drop.
    bool needs_dock = pl.kind == Placement::Kind::SplitSized || edge_split(pl);
    bool needs_tab = pl.kind == Placement::Kind::Split && pl.zone == Zone::Center;
    if ((needs_dock && !ctx.window_dock_enabled) || (needs_tab && !ctx.window_tab_enabled)) return std::nullopt;
  }
  return check_drop_target(ctx, source.kind, source.panel, *t);
}

std::optional<DropTarget> resolve_drop_target(const DockRenderCtx& ctx, const DragSource& source, Point pointer) {
  using namespace dock_targets_detail;
  if (!finite_point(pointer) || source.carried.empty()) return std::nullopt;
  const bool skip_own = source_skips_own_places(ctx, source);
  // Tab bars and outer edges are tried before windows. Only these two need the no-op test below,
  // as window_drop_target does its own.
  std::optional<DropTarget> t = tab_drop_target(ctx, source.carried, skip_own, pointer);
  if (!t) t = edge_drop_target(ctx, source.carried, skip_own, pointer);
  if (!t) {
    const DropRegion* w = floating_window_at(ctx, source, pointer);
    if (w == nullptr) return std::nullopt;
    return window_drop_target(ctx, source, *w, pointer);
  }
  if (!t->no_op) t->no_op = leaves_layout_as_is(ctx, source_move_op(source.kind, source.panel, *t));
  return check_drop_target(ctx, source.kind, source.panel, *t);
}

// ---------------------------------------------------------------------------
// Placing a released source

std::optional<DropTarget> check_drop_target(const DockRenderCtx& ctx, std::uint8_t source_kind, Panel source_panel,
                                            const DropTarget& target) {
  // A no-op target passes without a trial, because drop_dragged_source never queues an operation
  // for it.
  if (target.no_op) return target;
  if (!dock_targets_detail::checked_result(ctx, source_move_op(source_kind, source_panel, target))) return std::nullopt;
  return target;
}

const DropRegion* floating_window_at(const DockRenderCtx& ctx, const DragSource& source, Point pointer) {
  using namespace dock_targets_detail;
  if (!finite_point(pointer)) return nullptr;
  const bool exclude = source_skips_own_places(ctx, source);
  // The topmost region under the pointer wins, but a source that skips its own places looks
  // through its own window to the one behind.
  for (std::size_t i = ctx.regions.size(); i-- > 0;) {
    const DropRegion& w = ctx.regions[i];
    if (!usable(w.rect) || !contains(w.rect, pointer)) continue;
    if (exclude && region_holds_any(w, source.carried)) continue;
    return &w;
  }
  return nullptr;
}

void drop_dragged_source(DockRenderCtx& ctx, const DragSource& source, bool floating_only, Point pointer) {
  using namespace dock_targets_detail;
  if (!finite_point(pointer) || source.carried.empty()) return;
  // Releases less than 2 points from the grab count as no drag: from (100, 100), a release at
  // (101, 101) is about 1.4 away and ignored, one at (102, 100) goes on. The negated comparison
  // also stops a NaN distance.
  if (!(std::hypot(pointer.x - source.grab_point.x, pointer.y - source.grab_point.y) >= 2.0f)) return;
  if (!floating_only) {
    ColumnDropResult column = source_column_drop(ctx, source, pointer);
    if (column.kind == ColumnDropResult::Kind::Op) {
      ctx.ops.push_back(std::move(*column.op));
      return;
    }
    // Released on the place it already has: stop here, or the source would go on to the other
    // targets and might end up floating.
    if (column.kind == ColumnDropResult::Kind::Own) return;
  }
  const bool source_floats = is_floating_place(ctx, source.panel);
  if (!floating_only) {
    // An accepted target ends the drop. A no-op target ends it too, unless the source floats and
    // is over its own panels; then it falls through and gets a new floating position.
    if (auto t = resolve_drop_target(ctx, source, pointer)) {
      if (!t->no_op) {
        ctx.ops.push_back(source_move_op(source.kind, source.panel, *t));
        return;
      }
      // A group over its own floating window floats out of it.
      if (!source_floats || !listed(source.carried, t->target_panel)) return;
    }
    // This setting applies only to drops that found no target. A forced float, or a release
    // outside the screen rectangle, skips the test.
    if (!ctx.style.float_on_empty_drop) return;
  }
  ctx.float_point = std::pair{source.panel, pointer};
  const ScreenRect r = floating_drag_rect(ctx, source, pointer.x, pointer.y);
  const DockOp op = DockOp::move_to(source_op_kind(source.kind), source.panel,
                                    DockDestination::float_at(Rect{r.min_x, r.min_y, r.width(), r.height()}));
  request_op(ctx, op, source.panel);
}

void queue_drop_on_release(DockRenderCtx& ctx, const DragSource& source, bool force_float, Point pointer,
                           bool docking_requested) {
  using namespace dock_targets_detail;
  // A release over a blocked rectangle is dropped altogether, even when floating is forced.
  if (!finite_point(pointer) || in_any(ctx.blocked_rects, pointer)) return;
  if (force_float) {
    drop_dragged_source(ctx, source, true, pointer);
    return;
  }
  // A window moved by its title strip followed the pointer already.
  if (source.kind == 0 && !docking_requested && !ctx.style.dock_on_release) return;
  // An unusable screen rectangle counts as inside, so the normal target search still runs.
  const bool outside = usable(ctx.screen_rect) && !contains(ctx.screen_rect, pointer);
  if (source.kind != 0) {
    drop_dragged_source(ctx, source, outside, pointer);
    return;
  }
  // A window that is to dock may go beside and into docked groups.
  const bool dock_was = ctx.window_dock_enabled, tab_was = ctx.window_tab_enabled;
  // The flags live in the shared context and are restored right after the drop, so later target
  // checks see the render entry's own settings.
  ctx.window_dock_enabled = ctx.window_tab_enabled = true;
  drop_dragged_source(ctx, source, outside, pointer);
  ctx.window_dock_enabled = dock_was;
  ctx.window_tab_enabled = tab_was;
}

std::optional<std::pair<DragSource, Point>> native_window_over_dock(const DockRenderCtx& ctx, const WindowDrag& drag,
                                                                    const NativeDragReport& report) {
  const Layout& layout = ctx.drawn_layout();
  const auto tree = std::find_if(layout.floating.begin(), layout.floating.end(),
                                 [&](const FloatingTree& t) { return t.id == drag.tree; });
  // Gives nothing when the dragged tree is no longer in the drawn layout, or when the main
  // window's position is unknown and screen points can't be converted.
  if (tree == layout.floating.end() || !ctx.main_window_rect) return std::nullopt;
  if (!(report.from_tab_drag || ctx.style.dock_floating_windows())) return std::nullopt;
  std::vector<Panel> panels = dock_tree_panels(tree->root);
  if (panels.empty()) return std::nullopt;
  // The pointer on the screen: the window's corner plus where it was held.
  const Point pointer{drag.target.x + drag.grab.x, drag.target.y + drag.grab.y};
  // Only the first `windows_in_front` rectangles can cover the dock. If the pointer is over one of
  // them, other than the dragged window, the drag isn't over the dock.
  for (std::size_t i = 0; i < ctx.windows_in_front && i < ctx.native_window_rects.size(); ++i) {
    const auto& [id, r] = ctx.native_window_rects[i];
    if (id != drag.tree && contains(r, pointer)) return std::nullopt;
  }
  const ScreenRect& main = *ctx.main_window_rect;
  if (!contains(main, pointer)) return std::nullopt;
  // Changes from screen to main-window coordinates, the space ctx.dock_rect is compared in. With
  // the main window at (100, 50), the screen point (400, 300) becomes (300, 250).
  const Point local{pointer.x - main.min_x, pointer.y - main.min_y};
  if (!contains(ctx.dock_rect, local)) return std::nullopt;
  DragSource source;
  source.kind = 0;
  // Read before the next line moves the vector away.
  source.panel = panels.front();
  source.carried = std::move(panels);
  // Put in the same local space as the returned pointer, since drop_dragged_source measures the
  // distance between the two.
  source.start = {drag.start.x + drag.grab.x - main.min_x, drag.start.y + drag.grab.y - main.min_y};
  source.grab_point = source.start;
  source.source_rect = floating_tree_rect(*tree);
  return std::pair{std::move(source), local};
}

// ---------------------------------------------------------------------------
// Column drops

bool pointer_on_tab_strip(const DockRenderCtx& ctx, std::span<const Panel> excluded, Point pointer) {
  using namespace dock_targets_detail;
  // With fixed drop zones the answer is always false, so tab strips then don't narrow the choice
  // in column_zone_at.
  if (ctx.style.fixed_drop_zones || ctx.regions.empty() || !finite_point(pointer)) return false;
  for (std::size_t i = ctx.regions.size(); i-- > 0;) {
    const DropRegion& w = ctx.regions[i];
    if (!usable(w.rect) || !contains(w.rect, pointer)) continue;
    if (!w.tabs.empty() && region_holds_any(w, excluded)) continue;
    if (!w.tab_bar) return false;
    const ScreenRect strip{std::fmax(w.rect.min_x, w.tab_bar->min_x), std::fmax(w.rect.min_y, w.tab_bar->min_y),
                           std::fmin(w.rect.max_x, w.tab_bar->max_x), std::fmin(w.rect.max_y, w.tab_bar->max_y)};
    return usable(strip) && contains(strip, pointer);
  }
  return false;
}

std::optional<ColumnDropZone> column_zone_at(const DockRenderCtx& ctx, std::span<const Panel> excluded,
                                             Point pointer) {
  using namespace dock_targets_detail;
  const DockStyle& st = ctx.style;
  // A copy, because the area's own edges are added and distant zones removed below. Zones that
  // contain the pointer are tried first, group slots only after them.
  std::vector<ColumnDropZone> candidates = ctx.drop_zones;
  const ScreenRect& area = ctx.dock_rect;
  if (st.edge_zones_off && usable(area)) {
    const float reach = st.column_drop_band, mw = st.marker_width();
    const Side left_side = st.mirrored() ? Side::End : Side::Start;
    const Side right_side = left_side == Side::Start ? Side::End : Side::Start;
    for (int edge = 0; edge < 2; ++edge) {
      const Side side = edge == 0 ? left_side : right_side;
      // A side that already has a dock path in the drawn layout gets no extra edge zone.
      if (ctx.drawn_layout().find_dock_path(side)) continue;
      const float x = edge == 0 ? area.min_x : area.max_x;
      const float inward = edge == 0 ? reach : -reach;
      // The marker lies on the same side of the edge as the band. With an area of 0..800, a reach
      // of 20 and a marker 4 wide, the left band is 0..20 with its marker at 0..4, and the right
      // band 780..800 with 796..800. A negative reach puts both outside the area.
      const float centre = (edge == 0) == (reach >= 0) ? x + mw * 0.5f : x - mw * 0.5f;
      ColumnDropZone z;
      z.hit = {std::fmin(x, x + inward), area.min_y, std::fmax(x, x + inward), area.max_y};
      z.marker = {centre - mw * 0.5f, area.min_y, centre + mw * 0.5f, area.max_y};
      // Kind 3 asks for a new column, and the panel byte then carries the side. The callers read
      // it back and take 0 as Side::Start.
      z.target = {3, static_cast<std::uint8_t>(side), 0};
      z.area_edge = true;
      candidates.push_back(z);
    }
  }
  const bool on_strip = pointer_on_tab_strip(ctx, excluded, pointer);
  // On a tab strip a column zone counts only within 4 points of its marker, so the rest of the
  // strip stays free for tab drops.
  if (on_strip)
    std::erase_if(candidates, [&](const ColumnDropZone& z) { return !(distance_to(z.marker, pointer) <= 4.0f); });
  if (finite_point(pointer)) {
    const ColumnDropZone* best = nullptr;
    // The lowest target kind wins, and among equals the earlier zone. The area edges have kind 3
    // and so give way to the other kinds.
    for (const ColumnDropZone& z : candidates)
      if (usable(z.hit) && contains(z.hit, pointer) && (best == nullptr || z.target.kind < best->target.kind))
        best = &z;
    if (best != nullptr) return *best;
  }
  if (on_strip) return std::nullopt;
  // The first slot under the pointer decides: when it yields no zone, or the centre, no later slot
  // is asked.
  for (const GroupSlotZone& slot : ctx.group_slot_zones) {
    if (!usable(slot.body) || !contains(slot.body, pointer)) continue;
    const std::optional<Zone> zone =
        st.fixed_drop_zones ? edge_zone_by_margin(slot.body, 0.0f, 40.0f, pointer)
                            : edge_zone_relative(slot.body, slot.accepts_tabs, {true, true, true, true}, 0.0f,
                                                 st.edge_zone_fraction, pointer);
    if (!zone) return std::nullopt;
    const SlotAlternative* alt = nullptr;
    switch (*zone) {
      case Zone::Left: alt = &slot.left; break;
      case Zone::Right: alt = &slot.right; break;
      case Zone::Top: alt = &slot.above; break;
      case Zone::Bottom: alt = &slot.below; break;
      case Zone::Center: return std::nullopt;
    }
    // Kinds above 3 are ones the callers have no placement for, so such a side of the slot offers
    // nothing.
    if (alt->target.kind > 3) return std::nullopt;
    return ColumnDropZone{slot.body, alt->marker, alt->target, false};
  }
  return std::nullopt;
}

ColumnOpCheck check_column_op(const DockRenderCtx& ctx, const DockOp& op) {
  const std::optional<Layout> r = dock_targets_detail::checked_result(ctx, op);
  if (!r) return ColumnOpCheck::Refused;
  return layouts_equivalent(*r, ctx.drawn_layout()) ? ColumnOpCheck::NoChange : ColumnOpCheck::Allowed;
}

ColumnDropResult panel_column_drop(const DockRenderCtx& ctx, Panel dragged, Point pointer) {
  using namespace dock_targets_detail;
  if (!finite_point(pointer) || in_any(ctx.blocked_rects, pointer)) return {};
  if (ctx.flyout_rect && contains(*ctx.flyout_rect, pointer)) return {};
  // Tab bars are left to the tab search, so a pointer on one never gives a column drop.
  for (const TabBarRecord& bar : ctx.tab_bar_rects)
    if (contains(bar.rect, pointer)) return {};
  const std::optional<ColumnDropZone> z = column_zone_at(ctx, {}, pointer);
  if (!z) return {};
  const Layout& drawn = ctx.drawn_layout();
  if (z->target.kind == 3) {
    const DockDestination side = DockDestination::new_column(z->target.panel == 0 ? Side::Start : Side::End);
    bool alone = false;
    // A panel that makes up its whole docked group is moved as a group, any other panel is moved
    // out by itself. A floating panel is never treated as alone.
    if (const auto place = ctx.panel_places.find(dragged);
        place != ctx.panel_places.end() && place->second.kind == PanelAddress::Kind::RootGroup) {
      const PanelAddress& a = place->second;
      const Group* g = drawn.group_at(a.path, a.column, a.group);
      alone = g != nullptr && g->panels.size() == 1 && g->panels.front() == dragged;
    }
    return answer_checked(ctx, *z, DockOp::move_to(alone ? DockOpKind::MoveGroup : DockOpKind::MovePanelTo, dragged, side));
  }
  const std::optional<Placement> placement = column_placement(z->target);
  const std::optional<Panel> c = panel_of_byte(z->target.panel);
  if (!placement || !c) return {};
  if (*c == dragged) {
    // Dropping a panel next to itself means something only if others share the column (kind 0) or
    // the group. If it is there alone, the place is already its own and no trial is needed.
    const auto with = drawn.scope_panels(dragged, z->target.kind == 0 ? DetachScope::Column : DetachScope::Group);
    if (!with) return {};
    if (std::all_of(with->begin(), with->end(), [&](Panel q) { return q == dragged; }))
      return {ColumnDropResult::Kind::Own, *z, std::nullopt};
  }
  return answer_checked(ctx, *z, DockOp::move_panel(dragged, *placement, *c));
}

ColumnDropResult source_column_drop(const DockRenderCtx& ctx, const DragSource& source, Point pointer) {
  using namespace dock_targets_detail;
  if (!finite_point(pointer) || in_any(ctx.blocked_rects, pointer)) return {};
  if (ctx.flyout_rect && contains(*ctx.flyout_rect, pointer)) return {};
  const bool skip_own = source_skips_own_places(ctx, source);
  for (const TabBarRecord& bar : ctx.tab_bar_rects) {
    if (!contains(bar.rect, pointer)) continue;
    // A bar that holds the source is passed over when own places are skipped, and the loop goes on
    // because another bar may lie beneath it. Any other bar under the pointer ends the column
    // search.
    const bool passed_over = skip_own && !bar.panels.empty() && listed(bar.panels, source.panel);
    if (!passed_over) return {};
  }
  const std::span<const Panel> excluded =
      skip_own ? std::span<const Panel>(source.carried) : std::span<const Panel>();
  const std::optional<ColumnDropZone> z = column_zone_at(ctx, excluded, pointer);
  if (!z) return {};
  const DockOpKind kind = source_op_kind(source.kind);
  if (z->target.kind == 3)
    return answer_checked(
        ctx, *z, DockOp::move_to(kind, source.panel, DockDestination::new_column(z->target.panel == 0 ? Side::Start : Side::End)));
  const std::optional<Placement> placement = column_placement(z->target);
  const std::optional<Panel> c = panel_of_byte(z->target.panel);
  if (!placement || !c) return {};
  // The reference may itself be part of the drag. If everything in its column or group is carried
  // along, the source is already there. Dragging group A, B next to its column while that column
  // also holds C is a real move, so it goes on to the trial.
  if (listed(source.carried, *c)) {
    const auto with = ctx.drawn_layout().scope_panels(*c, z->target.kind == 0 ? DetachScope::Column : DetachScope::Group);
    if (!with) return {};
    if (std::all_of(with->begin(), with->end(), [&](Panel q) { return listed(source.carried, q); }))
      return {ColumnDropResult::Kind::Own, *z, std::nullopt};
  }
  return answer_checked(ctx, *z, DockOp::move_to(kind, source.panel, DockDestination::place(*placement, *c)));
}

}  // namespace vrell
