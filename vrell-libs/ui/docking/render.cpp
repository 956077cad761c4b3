#include "vrell-libs/ui/docking/render.hpp"

#include <algorithm>
#include <cmath>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_iconic.hpp"
#include "vrell-libs/ui/docking/render/dock_overlays.hpp"
#include "vrell-libs/ui/docking/render/dock_windows.hpp"
#include "vrell-libs/ui/docking/render/native_window.hpp"

namespace vrell {

PanelRules DockRenderCtx::panel_rules(Panel p) const {
  PanelRules r = viewer != nullptr ? viewer->tab_rules(p) : PanelRules{};
  return locked ? r.locked() : r;
}

RuleSource DockRenderCtx::rule_source() const {
  TabViewer* v = viewer;
  return RuleSource::viewer_rules([v](Panel p) { return v != nullptr ? v->tab_rules(p) : PanelRules{}; }, locked);
}

ScreenRect floating_tree_rect(const FloatingTree& t) {
  return {t.rect.x, t.rect.y, t.rect.x + t.rect.w, t.rect.y + t.rect.h};
}

namespace {
void walk_rects(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& area, std::optional<std::size_t> tree,
                std::vector<NodeRect>& out) {
  std::vector<std::tuple<const DockNode*, NodePath, ScreenRect>> stack{{&root, NodePath{}, area}};
  std::size_t taken = 0;
  while (!stack.empty() && taken < kMaxTreeNodes) {
    auto [n, path, r] = std::move(stack.back());
    stack.pop_back();
    ++taken;
    out.push_back({tree, path, r});
    if (const SplitNode* s = n->as_split()) {
      auto rs = split_layout(ctx, *s, r);
      if (!rs) continue;
      NodePath second = path;
      second.push_back(1);
      path.push_back(0);
      stack.emplace_back(&*s->second, std::move(second), rs->second);
      stack.emplace_back(&*s->first, std::move(path), rs->first);
    }
  }
}

}  // namespace

std::vector<NodeRect> laid_out_node_rects(const DockRenderCtx& ctx, const Layout& l) {
  std::vector<NodeRect> out;
  // The visible trees come in the layout's order: the root first, then the
  // floating trees, whose indices the cursor follows.
  std::size_t next = 0;
  for (const auto& [root, area] : visible_tree_rects(ctx, l)) {
    std::optional<std::size_t> tree;
    if (!l.root || root != &*l.root) {
      while (next < l.floating.size() && &l.floating[next].root != root) ++next;
      if (next == l.floating.size()) break;
      tree = next++;
    }
    walk_rects(ctx, *root, area, tree, out);
  }
  return out;
}

float layout_tree_rects(const DockRenderCtx& ctx, const DockNode& node, const ScreenRect& area, bool vertical) {
  const float extent = vertical ? area.height() : area.width();
  if (const SplitNode* s = node.as_split()) {
    auto rs = split_layout(ctx, *s, area);
    if (!rs) return 0;
    if (s->axis == SplitAxis::Horizontal && (s->first->as_dock() != nullptr || s->second->as_dock() != nullptr)) {
      if (s->first->as_dock() != nullptr) return layout_tree_rects(ctx, *s->second, rs->second, vertical);
      return layout_tree_rects(ctx, *s->first, rs->first, vertical);
    }
    const float a = layout_tree_rects(ctx, *s->first, rs->first, vertical);
    const float b = layout_tree_rects(ctx, *s->second, rs->second, vertical);
    const bool along = (s->axis == SplitAxis::Vertical) == vertical;
    return along ? a + b : std::fmin(a, b);
  }
  if (ctx.viewer == nullptr) return 0;
  const SizeLimits lim = node_size_limits(node, ctx.style, *ctx.viewer);
  return std::fmax(extent - (vertical ? lim.min_h : lim.min_w), 0.0f);
}

std::optional<PanelAddress> panel_entry(const DockRenderCtx& ctx, Panel p) {
  const auto it = ctx.panel_places.find(p);
  if (it == ctx.panel_places.end()) return std::nullopt;
  return it->second;
}

namespace dock_detail {
thread_local ScriptedFrame scripted_frame;
}  // namespace dock_detail

tk::Id content_fit_key(std::uint64_t dock_id) { return tk::Id::from_raw(dock_id).with("content-fit"); }



bool panel_pinned(const PanelRules& r) { return !r.movable && !r.closable && !r.accepts_tabs; }

namespace {
// Whether a panel under `n` is pinned, asked of its panels in order until
// one is.
bool holds_pinned_panel(const DockNode& n, const std::function<bool(Panel)>& pinned) {
  if (const SplitNode* s = n.as_split()) return holds_pinned_panel(*s->first, pinned) || holds_pinned_panel(*s->second, pinned);
  if (const TabsNode* t = n.as_tabs()) return std::any_of(t->panels.begin(), t->panels.end(), pinned);
  if (const StackNode* st = n.as_stack())
    return std::any_of(st->entries.begin(), st->entries.end(), [&](const StackEntry& e) { return pinned(e.panel); });
  if (const DockAreaNode* d = n.as_dock())
    for (const Column& c : d->columns)
      for (const Group& g : c.groups)
        if (std::any_of(g.panels.begin(), g.panels.end(), pinned)) return true;
  return false;
}

std::optional<NodePath> edge_path_of(const DockNode& root, int side, const std::function<bool(Panel)>& pinned) {
  const SplitAxis across = side < 2 ? SplitAxis::Vertical : SplitAxis::Horizontal;
  const bool near_side = side == 0 || side == 2;  // top or left: the first child
  const DockNode* n = &root;
  NodePath path;
  for (std::size_t depth = 0; depth <= kMaxDepth; ++depth) {
    if (!holds_pinned_panel(*n, pinned)) return path;
    const SplitNode* s = n->as_split();
    if (s == nullptr || depth == kMaxDepth) return std::nullopt;
    std::uint8_t step = 0;
    if (s->axis == across) {
      step = near_side ? 0 : 1;
    } else {
      // Both children touch the side: the one without pinned panels.
      step = holds_pinned_panel(*s->first, pinned) && !holds_pinned_panel(*s->second, pinned) ? 1 : 0;
    }
    path.push_back(step);
    n = step == 0 ? &*s->first : &*s->second;
  }
  return std::nullopt;
}

tk::Id entry_key(std::uint64_t dock_id, std::string_view salt) {
  return tk::Id::from_raw(dock_id).with("dock-entry").with(salt);
}
struct BlockedFlag {
  bool on = false;
};
struct BlockedSince {
  double time = 0;
};
struct ReplayRecord {
  Layout layout;
  std::vector<DockOp> ops;
};
struct TabDragStart {
  Panel panel = Panel::Graph;
  std::optional<PanelAddress> place;
  bool requested = false;
};
struct MarkedPanel {
  std::optional<Panel> panel;
};
struct WidgetRectRecord {
  std::uint64_t id = 0;
  ScreenRect rect;
};
struct DrawnLayoutRecord {
  Layout layout;
  std::vector<WidgetRectRecord> rects;
};
// What a frame's context borrows from the toolkit's memory and gives back
// at its end, so that a steady frame rebuilds none of it: the panels'
// places, found again only when the layout differs from the one they were
// found in, and the lists of the dock's widget ids, emptied every frame
// with their room kept.
struct FrameTables {
  // A layout that validated, and the places of its panels.
  std::optional<Layout> places_of;
  std::map<Panel, PanelAddress> places;
  // The edge paths and node queries of that layout, with which of its
  // panels (in the order of `places`) were pinned when they were found.
  std::vector<bool> pinned_of, pinned_now;
  bool edges_made = false;
  std::array<std::optional<NodePath>, 4> edge_paths;
  std::optional<std::array<NodeRectQuery, 4>> node_rect_queries;
  std::vector<std::uint64_t> widget_ids;
  IdSet widget_id_set;
  // The lists the drawing fills, lent to each frame empty, and the path
  // it walks the tree with.
  std::vector<PanelSize> floating_sizes, group_sizes;
  std::vector<SplitterEntry> splitter_registry;
  std::vector<TabBarRecord> tab_bar_rects;
  std::vector<DropRegion> regions;
  std::vector<std::vector<TabSlot>> spare_tab_lists;
  std::vector<std::vector<Panel>> spare_panel_lists;
  std::vector<NodePath> spare_paths;
  WidgetText label;
  NodePath path;
  // The style of the last frame: assigned over its texts' storage and
  // moved into the frame's context, so that a frame copies no label.
  DockStyle style;
};

// Empties `records`, keeping the room of each one's `list` in `spare`, which
// holds no more lists than there were records.
template <class Record, class List>
void keep_lists(std::vector<Record>& records, List Record::*list, std::vector<List>& spare) {
  for (Record& r : records) {
    if (spare.size() >= records.size()) break;
    (r.*list).clear();
    spare.push_back(std::move(r.*list));
  }
  records.clear();
}
}  // namespace

std::array<std::optional<NodePath>, 4> edge_paths(const Layout& layout, const std::function<bool(Panel)>& pinned) {
  std::array<std::optional<NodePath>, 4> out;
  if (!layout.root) return out;
  for (int side = 0; side < 4; ++side) out[side] = edge_path_of(*layout.root, side, pinned);
  return out;
}

void clear_dock_memory(tk::Context& toolkit, std::uint64_t dock_id) {
  forget_dock_widget_state(toolkit, dock_id);
  auto& data = toolkit.data();
  data.remove<DockDrag>(dock_drag_key(dock_id));
  data.remove<ReplayRecord>(entry_key(dock_id, "replay"));
  data.remove<TabDragStart>(entry_key(dock_id, "tab-drag-start"));
  close_iconic_flyout(toolkit, dock_id);
}

DockRenderResult dock_render(const DockRenderOptions& options, tk::Ui& ui, const Layout& layout,
                             const DockStyle& style, TabViewer& viewer) {
  dock_detail::ScriptedFrame script = std::move(dock_detail::scripted_frame);
  dock_detail::scripted_frame = {};
  DockRenderResult out;
  tk::Context& tkc = ui.ctx();
  auto& data = tkc.data();
  const std::uint64_t dock_id = options.id;
  // 1-3. The area, the layout and the style (a layout that validated in an
  // earlier frame is not validated again).
  const ScreenRect area = to_screen(ui.max_rect());
  auto& tables =
      data.get_or_insert_with<FrameTables>(entry_key(dock_id, "frame-tables"), [] { return FrameTables{}; });
  const bool known_layout = tables.places_of && *tables.places_of == layout;
  if (const DockResult code = known_layout ? kDockOk : layout.validate(); code != kDockOk) {
    clear_dock_memory(tkc, dock_id);
    out.error = static_cast<DockError>(code);
    return out;
  }
  if (!style.is_valid() || !usable(area)) {
    clear_dock_memory(tkc, dock_id);
    out.error = DockError::GeometryInvalid;
    return out;
  }
  // 4. A blocked period clears the interaction state once at its start.
  {
    const bool was_blocked = data.get<BlockedFlag>(entry_key(dock_id, "blocked")) != nullptr &&
                             data.get<BlockedFlag>(entry_key(dock_id, "blocked"))->on;
    const double now = tkc.input().time();
    if (options.lock && !was_blocked) {
      clear_dock_memory(tkc, dock_id);
      data.insert(entry_key(dock_id, "blocked-since"), BlockedSince{now});
    }
    if (const BlockedSince* since = data.get<BlockedSince>(entry_key(dock_id, "blocked-since"))) {
      const double passed = now - since->time;
      if (passed < 0.2) {
        tkc.request_repaint_after(0.2 - passed);
      } else {
        data.remove<BlockedSince>(entry_key(dock_id, "blocked-since"));
        // Keys typed on must reach the main window, not a native one.
        if (options.frame != nullptr && native_window_has_focus(tkc, dock_id)) options.frame->send(tk::vc::Focus{});
      }
    }
    data.insert(entry_key(dock_id, "blocked"), BlockedFlag{options.lock});
  }
  // 5. Replay check: the layout must be the one drawn last interactive
  // frame, with or without that frame's operations applied.
  if (auto replay = data.take<ReplayRecord>(entry_key(dock_id, "replay"))) {
    if (!layouts_equivalent(layout, replay->layout)) {
      Layout applied = replay->layout;
      for (const DockOp& op : replay->ops) {
        Layout trial = applied;
        if (try_apply_op(trial, op)) applied = std::move(trial);
      }
      if (!layouts_equivalent(layout, applied)) clear_dock_memory(tkc, dock_id);
    }
  }
  // 6. A tab drag whose panel moved away by an outside change stops.
  if (const TabDragStart* start = data.get<TabDragStart>(entry_key(dock_id, "tab-drag-start"))) {
    const tk::Id tab = tk::Id::from_raw(dock_id).with("tab").with(static_cast<std::uint64_t>(start->panel) + 1);
    const std::optional<PanelAddress> now = layout.find_panel(start->panel);
    if (tkc.dragged_id() == tab && now != start->place && (!now || !start->requested)) tkc.stop_dragging();
  }
  // 7-8. Frame tables and context.
  tables.style = style;
  DockRenderCtx ctx(std::move(tables.style));
  ctx.toolkit = &tkc;
  ctx.id = dock_id;
  ctx.viewer = &viewer;
  ctx.locked = options.locked || options.lock;
  ctx.actions_blocked = options.lock;
  ctx.blocked_rects = options.blocked_rects;
  ctx.layout_view = &layout;
  ctx.dock_rect = area;
  ctx.raise_panel = options.focus;
  ctx.frame = options.frame;
  ctx.native_mode = options.mode;
  ctx.monitors = options.monitors;
  ctx.flyout_auto_close = options.flyout_auto_close;
  ctx.screen_rect = to_screen(tkc.screen_rect());
  if (options.clip) {
    auto lo = [](float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::fmax(a, b); };
    auto hi = [](float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::fmin(a, b); };
    ctx.screen_rect = {lo(ctx.screen_rect.min_x, options.clip->min_x), lo(ctx.screen_rect.min_y, options.clip->min_y),
                       hi(ctx.screen_rect.max_x, options.clip->max_x), hi(ctx.screen_rect.max_y, options.clip->max_y)};
  }
  if (!known_layout) {
    tables.places.clear();
    layout.for_each_panel_address([&](Panel p, const PanelAddress& a) { tables.places.emplace(p, a); });
    tables.places_of = layout;
    tables.edges_made = false;
  }
  tables.pinned_now.clear();
  for (const auto& [p, place] : tables.places) tables.pinned_now.push_back(panel_pinned(viewer.tab_rules(p)));
  if (!tables.edges_made || tables.pinned_now != tables.pinned_of) {
    tables.edge_paths = edge_paths(layout, [&](Panel p) { return panel_pinned(viewer.tab_rules(p)); });
    // Edge docking asks for the drawn rectangles of the nodes along the main
    // tree's top, bottom, left and right sides; a side without such a node
    // keeps an empty query, which no drawn node answers.
    tables.node_rect_queries.reset();
    if (layout.root) {
      std::array<NodeRectQuery, 4> queries;
      bool any = false;
      for (std::size_t side = 0; side < 4; ++side) {
        if (!tables.edge_paths[side]) continue;
        const DockNode* node = node_at(*layout.root, *tables.edge_paths[side]);
        if (node == nullptr) continue;
        queries[side].path = *tables.edge_paths[side];
        node->collect_panels(queries[side].panels);
        any = any || !queries[side].panels.empty();
      }
      if (any) tables.node_rect_queries = std::move(queries);
    }
    std::swap(tables.pinned_of, tables.pinned_now);
    tables.edges_made = true;
  }
  // Borrowed like the places: the drawing fills in the queries' rectangles,
  // which start empty every frame.
  if (tables.node_rect_queries)
    for (NodeRectQuery& q : *tables.node_rect_queries) q.rect.reset();
  std::swap(ctx.edge_paths, tables.edge_paths);
  std::swap(ctx.node_rect_queries, tables.node_rect_queries);
  tables.widget_ids.clear();
  tables.widget_id_set.clear();
  std::swap(ctx.panel_places, tables.places);
  std::swap(ctx.widget_ids, tables.widget_ids);
  std::swap(ctx.widget_id_set, tables.widget_id_set);
  tables.floating_sizes.clear();
  tables.group_sizes.clear();
  keep_lists(tables.splitter_registry, &SplitterEntry::path, tables.spare_paths);
  keep_lists(tables.tab_bar_rects, &TabBarRecord::panels, tables.spare_panel_lists);
  keep_lists(tables.regions, &DropRegion::tabs, tables.spare_tab_lists);
  std::swap(ctx.spare_paths, tables.spare_paths);
  std::swap(ctx.spare_panel_lists, tables.spare_panel_lists);
  std::swap(ctx.spare_tab_lists, tables.spare_tab_lists);
  std::swap(ctx.label, tables.label);
  std::swap(ctx.floating_sizes, tables.floating_sizes);
  std::swap(ctx.group_sizes, tables.group_sizes);
  std::swap(ctx.splitter_registry, tables.splitter_registry);
  std::swap(ctx.tab_bar_rects, tables.tab_bar_rects);
  std::swap(ctx.regions, tables.regions);
  // The content heights live across frames in the toolkit's memory; the
  // context borrows them for the frame, without panels that are gone.
  auto& kept_fits = data.get_or_insert_with<std::map<Panel, ContentFit>>(
      content_fit_key(dock_id), [] { return std::map<Panel, ContentFit>{}; });
  std::erase_if(kept_fits, [&](const auto& e) { return !ctx.panel_places.contains(e.first); });
  std::swap(ctx.content_heights, kept_fits);
  // 9. Drawing.
  NodePath path = std::move(tables.path);
  path.clear();
  if (layout.root) {
    if (options.filter.mode == 0) {
      draw_dock_node(ctx, ui, *layout.root, ctx.dock_rect, path, *layout.root, ctx.dock_rect);
    } else if (auto shown = filter_dock_tree(*layout.root, {}, {}, options.filter, viewer, ctx.root_path_map)) {
      // Panels the filter leaves out are not drawn; the path map turns the
      // drawn tree's paths back into the layout's.
      draw_dock_node(ctx, ui, *shown, ctx.dock_rect, path, *shown, ctx.dock_rect);
    }
  }
  draw_iconic_flyout(ctx, ui);
  if (usable(ctx.screen_rect)) {
    // Trees in OS windows of their own first; the rest inside the area.
    (void)show_native_viewports(ctx, tkc);
    draw_floating_windows(ctx, ui);
    // A native window moved by its body onto the dock.
    resolve_native_window_drop(ctx);
  }
  // 9d-9e, 10. Drags: overlays while held, at most one operation on release.
  advance_dock_drags(ctx, ui);
  std::swap(ctx.content_heights, kept_fits);
  for (const auto& [kind, panel] : ctx.panel_events) out.panel_events.push_back({kind, panel});
  // 11. The active panel.
  {
    auto& marked = data.get_or_insert_with<MarkedPanel>(entry_key(dock_id, "marked-panel"), [] { return MarkedPanel{}; });
    if (ctx.activated_panel) marked.panel = ctx.activated_panel;
    if (marked.panel && !ctx.panel_places.contains(*marked.panel)) marked.panel.reset();
    auto& active = data.get_or_insert_with<MarkedPanel>(entry_key(dock_id, "active-panel"), [] { return MarkedPanel{}; });
    if (active.panel != marked.panel) {
      active.panel = marked.panel;
      out.panel_events.push_back({2, marked.panel ? static_cast<std::uint8_t>(*marked.panel) : kNoPanel});
    }
  }
  // 12. The layout as drawn, with the rectangles of the dock's widgets.
  {
    auto& slot = data.get_or_insert_with<DrawnLayoutRecord>(entry_key(dock_id, "drawn-layout"),
                                                            [] { return DrawnLayoutRecord{}; });
    if (!(slot.layout == layout)) slot.layout = layout;
    slot.rects.clear();  // refilled in the room it had
    for (std::uint64_t wid : ctx.widget_ids) {
      auto r = tkc.widget_rect(tk::Id::from_raw(wid));
      if (r && r->width() > 0 && r->height() > 0) slot.rects.push_back({wid, to_screen(*r)});
    }
  }
  // 13. The tab being dragged, with its place.
  {
    const tk::Id dragged = tkc.dragged_id();
    std::optional<Panel> tab_dragged;
    if (!dragged.is_null())
      for (const auto& [p, place] : ctx.panel_places)
        if (dragged == tk::Id::from_raw(dock_id).with("tab").with(static_cast<std::uint64_t>(p) + 1)) tab_dragged = p;
    if (tab_dragged) {
      data.insert(entry_key(dock_id, "tab-drag-start"),
                  TabDragStart{*tab_dragged, ctx.panel_places.at(*tab_dragged), !ctx.ops.empty()});
    } else if (dragged.is_null()) {
      data.remove<TabDragStart>(entry_key(dock_id, "tab-drag-start"));
    }
  }
  // Scripted gestures join what the user did.
  if (script.error) out.error = script.error;
  const RuleSource rules = ctx.rule_source();
  for (ScriptedGesture& g : script.gestures) {
    if (!g.from_drop) {
      Layout trial = layout;
      if (!apply_gated(trial, g.op, rules)) continue;
    }
    ctx.ops.push_back(std::move(g.op));
  }
  // 14. An interactive frame leaves a replay record for the next one.
  {
    const tk::Id dragged = tkc.dragged_id();
    const bool dock_widget_dragged = !dragged.is_null() && ctx.widget_id_set.contains(dragged.value());
    if (dock_widget_dragged || data.get<PanelDrag>(panel_drag_key(dock_id)) != nullptr ||
        data.get<DockDrag>(dock_drag_key(dock_id)) != nullptr)
      data.insert(entry_key(dock_id, "replay"), ReplayRecord{layout, ctx.ops});
  }
  // The borrowed tables go back (looked up again: a panel may have emptied
  // the toolkit's memory while drawing).
  {
    auto& back =
        data.get_or_insert_with<FrameTables>(entry_key(dock_id, "frame-tables"), [] { return FrameTables{}; });
    std::swap(ctx.panel_places, back.places);
    std::swap(ctx.widget_ids, back.widget_ids);
    std::swap(ctx.widget_id_set, back.widget_id_set);
    std::swap(ctx.edge_paths, back.edge_paths);
    std::swap(ctx.node_rect_queries, back.node_rect_queries);
    std::swap(ctx.floating_sizes, back.floating_sizes);
    std::swap(ctx.group_sizes, back.group_sizes);
    std::swap(ctx.splitter_registry, back.splitter_registry);
    std::swap(ctx.tab_bar_rects, back.tab_bar_rects);
    std::swap(ctx.regions, back.regions);
    std::swap(ctx.spare_paths, back.spare_paths);
    std::swap(ctx.spare_panel_lists, back.spare_panel_lists);
    std::swap(ctx.spare_tab_lists, back.spare_tab_lists);
    std::swap(ctx.label, back.label);
    back.path = std::move(path);
    back.style = std::move(ctx.style);
    if (&back != &tables) back.places_of.reset();
  }
  // 16. The result.
  out.ops = std::move(ctx.ops);
  out.acted_panel = ctx.acted_panel;
  out.float_point = ctx.float_point;
  out.overlay_panel = ctx.overlay_panel;
  out.forwarded_events = std::move(ctx.forwarded_events);
  out.forwarded_modifiers = ctx.forwarded_modifiers;
  out.native_file_drops = std::move(ctx.native_file_drops);
  return out;
}

}  // namespace vrell
