#include "vrell-libs/ui/docking/render.hpp"

#include <algorithm>
#include <cmath>

#include "vrell-libs/ui/docking/geometry.hpp"

namespace vrell {

PanelRules DockRenderCtx::panel_rules(Panel p) const {
  PanelRules r = viewer != nullptr ? viewer->tab_rules(p) : PanelRules{};
  return lock ? r.locked() : r;
}

RuleSource DockRenderCtx::rule_source() const {
  TabViewer* v = viewer;
  return RuleSource::viewer_rules([v](Panel p) { return v != nullptr ? v->tab_rules(p) : PanelRules{}; }, lock);
}

ScreenRect floating_tree_rect(const FloatingTree& t) {
  return {t.rect.x, t.rect.y, t.rect.x + t.rect.w, t.rect.y + t.rect.h};
}

std::optional<std::pair<ScreenRect, ScreenRect>> split_layout(const DockRenderCtx& ctx, const SplitNode& s,
                                                              const ScreenRect& area) {
  if (!(area.width() >= 0) || !(area.height() >= 0)) return std::nullopt;
  if (s.axis == SplitAxis::Horizontal && ctx.viewer != nullptr) {
    const DockAreaNode* d1 = s.first->as_dock();
    const DockAreaNode* d2 = s.second->as_dock();
    if (d1 != nullptr || d2 != nullptr) {
      const DockAreaNode& d = d1 != nullptr ? *d1 : *d2;
      const DockNode& other = d1 != nullptr ? *s.second : *s.first;
      DockColumnSplit sp = dock_column_split_layout(d.side, d.columns, other, area, ctx.style, *ctx.viewer);
      if (d1 != nullptr) return std::pair{sp.dock, sp.other};
      return std::pair{sp.other, sp.dock};
    }
  }
  const bool h = s.axis == SplitAxis::Horizontal;
  const float extent = std::fmax((h ? area.width() : area.height()) - ctx.style.separator_width, 0.0f);
  float first = 0;
  switch (s.size.kind) {
    case SplitKind::Ratio: first = extent * s.size.value; break;
    case SplitKind::FixedFirst: first = s.size.value; break;
    case SplitKind::FixedSecond: first = extent - s.size.value; break;
  }
  first = std::clamp(std::isfinite(first) ? first : 0.0f, 0.0f, extent);
  if (h)
    return std::pair{ScreenRect{area.min_x, area.min_y, area.min_x + first, area.max_y},
                     ScreenRect{area.min_x + first + ctx.style.separator_width, area.min_y, area.max_x, area.max_y}};
  return std::pair{ScreenRect{area.min_x, area.min_y, area.max_x, area.min_y + first},
                   ScreenRect{area.min_x, area.min_y + first + ctx.style.separator_width, area.max_x, area.max_y}};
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

const DockNode* node_of(const Layout& l, const NodeRect& nr) {
  if (nr.tree) return *nr.tree < l.floating.size() ? node_at(l.floating[*nr.tree].root, nr.path) : nullptr;
  return l.root ? node_at(*l.root, nr.path) : nullptr;
}

// The rectangle of each panel's tab group or stack, with that node's limits.
std::map<Panel, std::pair<ScreenRect, SizeLimits>> panel_rects(const DockRenderCtx& ctx, const Layout& l) {
  std::map<Panel, std::pair<ScreenRect, SizeLimits>> out;
  for (const NodeRect& nr : laid_out_node_rects(ctx, l)) {
    const DockNode* n = node_of(l, nr);
    if (n == nullptr || n->as_split() != nullptr || n->as_dock() != nullptr) continue;
    std::vector<Panel> ps;
    n->collect_panels(ps);
    SizeLimits lim = ctx.viewer != nullptr ? node_size_limits(*n, ctx.style, *ctx.viewer) : SizeLimits{};
    for (Panel p : ps) out.emplace(p, std::pair{nr.rect, lim});
  }
  return out;
}
}  // namespace

std::vector<NodeRect> laid_out_node_rects(const DockRenderCtx& ctx, const Layout& l) {
  std::vector<NodeRect> out;
  if (l.root) walk_rects(ctx, *l.root, ctx.dock_rect, std::nullopt, out);
  for (std::size_t t = 0; t < l.floating.size(); ++t)
    if (!l.floating[t].minimized) walk_rects(ctx, l.floating[t].root, floating_tree_rect(l.floating[t]), t, out);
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

std::optional<ScreenRect> panel_entry(const DockRenderCtx& ctx, Panel p) {
  auto rects = panel_rects(ctx, ctx.layout);
  auto it = rects.find(p);
  if (it == rects.end()) return std::nullopt;
  return it->second.first;
}

bool dock_op_feasible(const DockRenderCtx& ctx, const DockOp& op) {
  if (!op_permitted(op, [&](Panel p) { return ctx.panel_rules(p); }, ctx.layout)) return false;
  if (!detach_for_op(ctx.layout, op.kind, op.panel)) return false;
  Layout copy = ctx.layout;
  const RuleSource rules = ctx.rule_source();
  if (apply_op(copy, op, [&](Panel p) { return rules.main_area(p); }) != kDockOk) return false;
  if (copy.validate() != kDockOk) return false;
  auto before = panel_rects(ctx, ctx.layout);
  auto after = panel_rects(ctx, copy);
  for (const auto& [p, now] : after) {
    auto was = before.find(p);
    if (was == before.end()) continue;
    const ScreenRect& r = now.first;
    const ScreenRect& o = was->second.first;
    const bool smaller = r.width() < o.width() || r.height() < o.height();
    if (!smaller) continue;
    if (r.width() + 0.01f < now.second.min_w || r.height() + 0.01f < now.second.min_h) return false;
  }
  return true;
}

namespace {
struct Script {
  std::vector<ScriptedGesture> gestures;
  std::optional<DockError> error;
};
thread_local Script g_script;
thread_local DockRenderOptions g_last_options;

void draw_visible(DockRenderCtx& ctx, const DockNode& root, const ScreenRect& area, DockUi& ui) {
  std::vector<NodeRect> rects;
  walk_rects(ctx, root, area, std::nullopt, rects);
  for (const NodeRect& nr : rects) {
    const DockNode* n = node_at(root, nr.path);
    if (n == nullptr) continue;
    auto draw = [&](Panel p) {
      DockUi body{nr.rect, {}};
      ctx.viewer->tab_content(body, p);
      ui.drawn.insert(ui.drawn.end(), body.drawn.begin(), body.drawn.end());
    };
    if (const TabsNode* t = n->as_tabs()) {
      if (t->active < t->panels.size()) draw(t->panels[t->active]);
    } else if (const StackNode* st = n->as_stack()) {
      for (const StackEntry& e : st->entries)
        if (e.open) draw(e.panel);
    } else if (const DockAreaNode* d = n->as_dock()) {
      for (const Column& c : d->columns) {
        if (c.iconic) continue;
        for (const Group& g : c.groups)
          if (!g.minimized && g.active < g.panels.size()) draw(g.panels[g.active]);
      }
    }
  }
}
}  // namespace

void script_dock_gestures(std::vector<ScriptedGesture> gestures, std::optional<DockError> error) {
  g_script = Script{std::move(gestures), error};
}

const DockRenderOptions& last_dock_render_options() { return g_last_options; }

DockRenderResult dock_render(const DockRenderOptions& options, DockUi& ui, const Layout& layout, const DockStyle& style,
                             TabViewer& viewer) {
  g_last_options = options;
  Script script = std::move(g_script);
  g_script = Script{};
  DockRenderCtx ctx;
  ctx.viewer = &viewer;
  ctx.lock = options.lock;
  ctx.style = style;
  ctx.layout = layout;
  ctx.dock_rect = ui.rect;
  if (layout.root) {
    SplitPathMap map;
    if (auto shown = filter_dock_tree(*layout.root, {}, {}, options.filter, viewer, map))
      draw_visible(ctx, *shown, ui.rect, ui);
  }
  for (const FloatingTree& t : layout.floating) {
    if (t.minimized) continue;
    SplitPathMap map;
    if (auto shown = filter_dock_tree(t.root, {}, {}, options.filter, viewer, map))
      draw_visible(ctx, *shown, floating_tree_rect(t), ui);
  }
  DockRenderResult out;
  out.error = script.error;
  const RuleSource rules = ctx.rule_source();
  for (ScriptedGesture& g : script.gestures) {
    if (!g.from_drop) {
      Layout trial = layout;
      if (!apply_gated(trial, g.op, rules)) continue;
    }
    out.ops.push_back(std::move(g.op));
  }
  return out;
}

}  // namespace vrell
