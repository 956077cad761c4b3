#include "vrell-libs/ui/docking/render.hpp"

#include <algorithm>
#include <cmath>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"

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
  auto rects = panel_rects(ctx, ctx.drawn_layout());
  auto it = rects.find(p);
  if (it == rects.end()) return std::nullopt;
  return it->second.first;
}

bool dock_op_feasible(const DockRenderCtx& ctx, const DockOp& op) {
  if (!op_permitted(op, [&](Panel p) { return ctx.panel_rules(p); }, ctx.drawn_layout())) return false;
  if (!detach_for_op(ctx.drawn_layout(), op.kind, op.panel)) return false;
  Layout copy = ctx.drawn_layout();
  const RuleSource rules = ctx.rule_source();
  if (apply_op(copy, op, [&](Panel p) { return rules.main_area(p); }) != kDockOk) return false;
  if (copy.validate() != kDockOk) return false;
  auto before = panel_rects(ctx, ctx.drawn_layout());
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

}  // namespace

tk::Id content_fit_key(std::uint64_t dock_id) { return tk::Id::from_raw(dock_id).with("content-fit"); }

void script_dock_gestures(std::vector<ScriptedGesture> gestures, std::optional<DockError> error) {
  g_script = Script{std::move(gestures), error};
}

const DockRenderOptions& last_dock_render_options() { return g_last_options; }

DockRenderResult dock_render(const DockRenderOptions& options, tk::Ui& ui, const Layout& layout,
                             const DockStyle& style, TabViewer& viewer) {
  g_last_options = options;
  Script script = std::move(g_script);
  g_script = Script{};
  DockRenderResult out;
  if (!style.is_valid()) {
    out.error = DockError::GeometryInvalid;
    return out;
  }
  tk::Context& tkc = ui.ctx();
  DockRenderCtx ctx;
  ctx.toolkit = &tkc;
  ctx.id = options.id;
  ctx.viewer = &viewer;
  ctx.locked = options.locked || options.lock;
  ctx.actions_blocked = options.lock;
  ctx.style = style;
  ctx.layout_view = &layout;
  ctx.dock_rect = to_screen(ui.max_rect());
  ctx.screen_rect = to_screen(tkc.screen_rect());
  if (options.clip)
    ctx.screen_rect = {std::fmax(ctx.screen_rect.min_x, options.clip->min_x),
                       std::fmax(ctx.screen_rect.min_y, options.clip->min_y),
                       std::fmin(ctx.screen_rect.max_x, options.clip->max_x),
                       std::fmin(ctx.screen_rect.max_y, options.clip->max_y)};
  for (Panel p : layout.panels())
    if (auto a = layout.find_panel(p)) ctx.panel_places.emplace(p, *a);
  // The content heights live across frames in the toolkit's memory; the
  // context borrows them for the frame.
  auto& kept_fits = tkc.data().get_or_insert_with<std::map<Panel, ContentFit>>(
      content_fit_key(options.id), [] { return std::map<Panel, ContentFit>{}; });
  std::swap(ctx.content_heights, kept_fits);
  if (layout.root) {
    NodePath path;
    if (options.filter.mode == 0) {
      draw_dock_node(ctx, ui, *layout.root, ctx.dock_rect, path, *layout.root, ctx.dock_rect);
    } else if (auto shown = filter_dock_tree(*layout.root, {}, {}, options.filter, viewer, ctx.root_path_map)) {
      // Panels the filter leaves out are not drawn; the path map turns the
      // drawn tree's paths back into the layout's.
      draw_dock_node(ctx, ui, *shown, ctx.dock_rect, path, *shown, ctx.dock_rect);
    }
  }
  std::swap(ctx.content_heights, kept_fits);
  out.ops = std::move(ctx.ops);
  if (script.error) out.error = script.error;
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
