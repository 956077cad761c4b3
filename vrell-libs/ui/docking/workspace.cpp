// Rule-gated operations on layouts and workspaces, and panel visibility.
#include <algorithm>

#include "vrell-libs/ui/docking/model.hpp"

namespace vrell {

// The kind picks the base rules: Open and a Viewer without a callback use the defaults, and in the
// two App kinds just Graph departs from them. The lock is applied on top of that.
PanelRules RuleSource::rules(Panel p) const {
  PanelRules r;
  switch (kind) {
    case Kind::App:
    case Kind::LockedApp:
      if (p == Panel::Graph) r = PanelRules{false, false, false, false, true};
      break;
    case Kind::Open: break;
    case Kind::Viewer: r = viewer ? viewer(p) : PanelRules{}; break;
  }
  // Kind App ignores the lock, even when it is set; set_panel_shown depends on this to bring a
  // panel back in a locked workspace.
  if (kind != Kind::App && lock) r = r.locked();
  return r;
}

bool RuleSource::main_area(Panel p) const {
  switch (kind) {
    case Kind::App:
    case Kind::LockedApp: return p == Panel::Graph;
    case Kind::Open: return false;
    case Kind::Viewer: {
      // Takes the viewer's rules before any locking, because is_pinned receives the lock as its
      // own argument.
      PanelRules r = viewer ? viewer(p) : PanelRules{};
      return is_pinned(r, lock);
    }
  }
  return false;
}

DockExpected<std::vector<Panel>> apply_gated(Layout& l, DockOp op, const RuleSource& rules) {
  if (auto r = l.validate(); r != kDockOk) return static_cast<DockError>(r);
  const PanelPredicate main_area = [&](Panel p) { return rules.main_area(p); };
  // Resolving comes before gating so that the rules judge the concrete placement an unplaced show
  // turns into, not the bare request.
  auto resolved = resolve_unplaced_show(
      l, std::move(op), [&](Panel p) { return rules.rules(p).accepts_tabs; }, main_area);
  if (!resolved) return resolved.error();
  op = std::move(*resolved);
  if (auto g = gate_op(op, [&](Panel p) { return rules.rules(p); }, l); g != kDockOk)
    return static_cast<DockError>(g);
  auto closing = detach_for_op(l, op.kind, op.panel);
  if (!closing) return closing;
  // The operation runs on a copy that must also validate afterwards, so a half-applied or invalid
  // result never replaces the layout.
  Layout copy = l;
  if (auto r = apply_op(copy, op, main_area); r != kDockOk) return static_cast<DockError>(r);
  if (auto r = copy.validate(); r != kDockOk) return static_cast<DockError>(r);
  l = std::move(copy);
  return closing;
}

std::vector<HiddenPanel> remember_places(const Layout& l, const std::vector<Panel>& panels) {
  std::vector<HiddenPanel> out;
  if (panels.size() == 1) {
    if (auto loc = location_of(l, panels[0])) out.push_back(HiddenPanel{panels[0], *loc});
    return out;
  }
  Layout copy = l;
  // Walks backwards, removing each panel once its place is noted, so each place refers to a layout
  // without the later panels. For {A, B}, B is recorded beside A, then A without B; putting back A
  // and then B retraces those states. The final reverse restores the input order.
  for (std::size_t i = panels.size(); i-- > 0;) {
    if (auto loc = location_of(copy, panels[i])) out.push_back(HiddenPanel{panels[i], *loc});
    static_cast<void>(remove_panel(copy, panels[i]));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// Without an operation this just drops stale hidden entries and validates. All work happens on a
// copy, so an error return leaves the workspace unchanged.
DockExpected<std::vector<Panel>> apply_workspace_op(Workspace& w, std::optional<DockOp> op, const RuleSource& rules) {
  if (auto r = w.validate(); r != kDockOk) return static_cast<DockError>(r);
  Workspace copy = w;
  std::vector<Panel> closing;
  if (op) {
    auto c = detach_for_op(copy.layout, op->kind, op->panel);
    if (!c) return c;
    closing = std::move(*c);
    // Places must be read before the operation runs, since a closed panel has no location
    // afterwards.
    auto remembered = remember_places(copy.layout, closing);
    // A workspace lock never refuses setting a native window's rectangle.
    const RuleSource used = op->kind == DockOpKind::SetNativeRect ? rules.without_lock() : rules;
    auto applied = apply_gated(copy.layout, std::move(*op), used);
    if (!applied) return applied.error();
    for (HiddenPanel& h : remembered) {
      // Keeps one hidden entry per panel: the older place is replaced by the newest, at the back.
      std::erase_if(copy.hidden, [&](const HiddenPanel& e) { return e.panel == h.panel; });
      copy.hidden.push_back(std::move(h));
    }
  }
  // Taken after the operation, so a panel that is still in the layout loses its hidden entry and
  // is not reported as closed.
  auto present = copy.layout.panels();
  auto in_layout = [&](Panel p) { return std::find(present.begin(), present.end(), p) != present.end(); };
  std::erase_if(copy.hidden, [&](const HiddenPanel& e) { return in_layout(e.panel); });
  std::vector<Panel> result;
  for (Panel p : closing)
    if (!in_layout(p) && std::find(result.begin(), result.end(), p) == result.end()) result.push_back(p);
  if (auto r = copy.validate(); r != kDockOk) return static_cast<DockError>(r);
  w = std::move(copy);
  return result;
}

bool is_panel_shown(const Workspace& w, Panel p) {
  const Layout& l = w.layout;
  auto a = l.find_panel(p);
  if (!a) return false;
  auto shown_in = [&](const DockNode& root) {
    const DockNode* n = node_at(root, a->path);
    if (n == nullptr) return false;
    // The bounds check makes an out-of-range active index mean that no tab is shown.
    if (const TabsNode* t = n->as_tabs()) return t->active < t->panels.size() && t->panels[t->active] == p;
    if (const StackNode* st = n->as_stack())
      return std::any_of(st->entries.begin(), st->entries.end(),
                         [&](const StackEntry& e) { return e.panel == p && e.open; });
    return false;
  };
  switch (a->kind) {
    case PanelAddress::Kind::RootGroup: {
      if (!l.root) return false;
      const DockNode* n = node_at(*l.root, a->path);
      const DockAreaNode* d = n != nullptr ? n->as_dock() : nullptr;
      // In an iconic column even the active panel of a group counts as not shown.
      if (d == nullptr || a->column >= d->columns.size() || d->columns[a->column].iconic) return false;
      const Column& c = d->columns[a->column];
      if (a->group >= c.groups.size() || c.groups[a->group].minimized) return false;
      const Group& g = c.groups[a->group];
      return g.active < g.panels.size() && g.panels[g.active] == p;
    }
    case PanelAddress::Kind::RootNode: return l.root && shown_in(*l.root);
    case PanelAddress::Kind::FloatingNode:
      return a->tree < l.floating.size() && !l.floating[a->tree].minimized && shown_in(l.floating[a->tree].root);
  }
  return false;
}

DockResult set_panel_shown(Workspace& w, Panel p, bool show) {
  if (auto r = w.validate(); r != kDockOk) return r;
  const bool present = w.layout.contains_panel(p);
  if (!show) {
    // Hiding a panel that is already absent succeeds without touching the workspace.
    if (!present) return kDockOk;
    auto r = apply_workspace_op(w, DockOp::simple(DockOpKind::ClosePanel, p), RuleSource::locked_app(w.locked));
    return r ? kDockOk : code(r.error());
  }
  if (present) {
    auto r = apply_workspace_op(w, DockOp::simple(DockOpKind::ActivatePanel, p), RuleSource::open(w.locked));
    return r ? kDockOk : code(r.error());
  }
  Layout copy = w.layout;
  if (restore_hidden_panel(w.hidden, copy, p) != kDockOk) {
    // A failed restore may have altered the copy, so the fallback placement starts again from the
    // stored layout.
    copy = w.layout;
    auto r = apply_gated(copy, DockOp::show_panel(p), RuleSource::app());
    if (!r) return code(r.error());
  }
  auto act = try_apply_op(copy, DockOp::simple(DockOpKind::ActivatePanel, p));
  if (!act) return code(act.error());
  // The layout and the hidden list change only once placing and activating have both succeeded.
  w.layout = std::move(copy);
  std::erase_if(w.hidden, [&](const HiddenPanel& e) { return e.panel == p; });
  return kDockOk;
}

}  // namespace vrell
