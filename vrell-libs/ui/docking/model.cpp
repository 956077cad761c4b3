// Docking operations, their rule gate and remembered panel places.
#include <algorithm>

#include "vrell-libs/ui/docking/model.hpp"
#include "vrell-libs/ui/docking/process.hpp"

namespace vrell {

// Stands in where no panel should count as main area. try_apply_op and insert_at_location pass it
// down to apply_op and attach.
PanelPredicate never_true() {
  return [](Panel) { return false; };
}

// Takes root by value and moves it into the tree, so the caller gives up its node. Each call draws
// a new id; a caller that wants to keep an old id must overwrite it afterwards, as FloatPanel
// does.
FloatingTree new_floating_tree(DockNode root, Rect rect) {
  FloatingTree t;
  t.id = next_floating_tree_id();
  t.root = std::move(root);
  t.rect = rect;
  return t;
}

namespace {
// The index of the first floating tree holding the panel.
std::optional<std::size_t> floating_tree_of(const Layout& l, Panel p) {
  for (std::size_t t = 0; t < l.floating.size(); ++t) {
    auto ps = dock_tree_panels(l.floating[t].root);
    if (std::find(ps.begin(), ps.end(), p) != ps.end()) return t;
  }
  return std::nullopt;
}

bool floats(const Layout& l, Panel p) { return floating_tree_of(l, p).has_value(); }

// Searches the root tree first, then the floating trees in order. The pointer refers to an entry
// inside the layout, so use it before anything adds, moves or removes a node. Null means that no
// tree gave an entry for the panel.
StackEntry* stack_entry_of(Layout& l, Panel p) {
  if (l.root) {
    if (StackEntry* e = l.root->find_stack_entry(p)) return e;
  }
  for (FloatingTree& t : l.floating)
    if (StackEntry* e = t.root.find_stack_entry(p)) return e;
  return nullptr;
}

// Path length and size are checked before the tree is touched, so a bad size is reported as
// InvalidGeometry even when root is null. A path of 63 steps passes and one of 64 is refused. The
// path must end on a split node; a node of another kind counts as a missing destination.
DockResult set_split_at(DockNode* root, const DockOp& op) {
  if (op.path.size() > 63) return code(DockError::LimitExceeded);
  if (!acceptable_split_size(op.size)) return code(DockError::InvalidGeometry);
  if (root == nullptr) return code(DockError::DestinationMissing);
  DockNode* n = node_at(*root, op.path);
  if (n == nullptr || n->as_split() == nullptr) return code(DockError::DestinationMissing);
  n->as_split()->size = op.size;
  return kDockOk;
}

// MoveGroup, CloseGroup and CloseOthers all land in the default and work on the panel's group.
DetachScope scope_of(DockOpKind k) {
  switch (k) {
    case DockOpKind::MoveColumn: return DetachScope::Column;
    case DockOpKind::MoveWindow:
    case DockOpKind::CloseWindow: return DetachScope::Window;
    default: return DetachScope::Group;
  }
}
}  // namespace

// Looks in the root tree first and tries the floating trees only if nothing was removed there. The
// returned entry carries the panel's stack state, which insert_relative can put back at the new
// place.
DockExpected<StackEntry> remove_panel(Layout& l, Panel p) {
  if (l.root) {
    // The tree-level overload consumes the node and hands back what is left, so the root is moved
    // out, cleared and then refilled. If nothing is left, l.root stays empty.
    DockNode root = std::move(*l.root);
    l.root.reset();
    auto [rest, removed] = remove_panel(std::move(root), p);
    l.root = std::move(rest);
    if (removed) return *removed;
  }
  if (auto t = floating_tree_of(l, p)) {
    auto [rest, removed] = remove_panel(std::move(l.floating[*t].root), p);
    // A window that loses its last panel is erased, which shifts the later windows down by one. An
    // index into l.floating taken before this call may therefore point at another window
    // afterwards.
    if (rest) l.floating[*t].root = std::move(*rest);
    else l.floating.erase(l.floating.begin() + static_cast<std::ptrdiff_t>(*t));
    if (removed) return *removed;
  }
  return DockError::SourceMissing;
}

// Expects the entry's panel to be out of the layout already; the callers remove it or check for it
// first. Anchors in a root group, and Group, Column and Edge placements, go through attach as a
// one-panel part. Other cases edit the node tree that holds the anchor.
DockResult insert_relative(Layout& l, const StackEntry& entry, Panel anchor, const Placement& placement,
                           const PanelPredicate& main_area) {
  auto a = l.find_panel(anchor);
  if (!a) return code(DockError::DestinationMissing);
  if (a->kind == PanelAddress::Kind::RootGroup || placement.kind == Placement::Kind::Group ||
      placement.kind == Placement::Kind::Column || placement.kind == Placement::Kind::Edge) {
    // The part is built from the panel id alone, so the entry's open flag and height are not
    // carried along this route.
    DetachedPart part;
    part.groups.push_back(Group{{entry.panel}, 0, false, std::nullopt, std::nullopt});
    return attach(l, std::move(part), DockDestination::place(placement, anchor), main_area);
  }
  // Picks the tree that a->path belongs to: the path is relative to either one floating window's
  // root or the main root, and is meaningless in the other.
  DockNode* root = a->kind == PanelAddress::Kind::FloatingNode
                       ? (a->tree < l.floating.size() ? &l.floating[a->tree].root : nullptr)
                       : (l.root ? &*l.root : nullptr);
  if (root == nullptr) return code(DockError::DestinationMissing);
  switch (placement.kind) {
    case Placement::Kind::Tab:
      return insert_beside_panel(*root, entry, anchor, Placement::Kind::Tab, placement.before)
                 ? kDockOk
                 : code(DockError::DestinationMissing);
    case Placement::Kind::Split:
      // A split onto the center has no side to divide, so it goes beside the anchor in its own
      // node, as a tab does, but with no position given.
      if (placement.zone == Zone::Center)
        return insert_beside_panel(*root, entry, anchor, Placement::Kind::Split, std::nullopt)
                   ? kDockOk
                   : code(DockError::DestinationMissing);
      return split_at_path(*root, a->path, DockNode::tabs({entry.panel}), placement.zone)
                 ? kDockOk
                 : code(DockError::DestinationMissing);
    // A failure here is reported as UnsupportedPlacement rather than DestinationMissing, because
    // the anchor was already found above.
    case Placement::Kind::SplitSized:
      return split_sized(*root, a->path, DockNode::tabs({entry.panel}), placement.zone, placement.size, placement.outer)
                 ? kDockOk
                 : code(DockError::UnsupportedPlacement);
    default: return code(DockError::UnsupportedPlacement);
  }
}

// Only panels in a root group have a column; a panel found elsewhere gives UnsupportedPlacement
// and an absent one SourceMissing. The pointer refers into the layout and must not be kept across
// a structural change.
DockExpected<Column*> column_of_panel(Layout& l, Panel p) {
  auto a = l.find_panel(p);
  if (!a) return DockError::SourceMissing;
  if (a->kind != PanelAddress::Kind::RootGroup) return DockError::UnsupportedPlacement;
  Column* c = l.column_at(a->path, a->column);
  if (c == nullptr) return DockError::SourceMissing;
  return c;
}

// Edits the layout in place and does not roll back. A move, for example, removes the panel first
// and can still fail on insertion, leaving it gone. Run it on a copy and keep the copy only on
// success, as try_apply_op and insert_at_location do.
DockResult apply_op(Layout& l, const DockOp& op, const PanelPredicate& main_area) {
  const Panel p = op.panel;
  switch (op.kind) {
    case DockOpKind::MovePanel: {
      // The anchor must outlive the removal below, so a panel cannot be its own anchor, and a
      // missing anchor is caught while the layout is still unchanged.
      if (p == op.anchor) return code(DockError::UnsupportedPlacement);
      if (!l.find_panel(op.anchor)) return code(DockError::DestinationMissing);
      if (op.placement.kind == Placement::Kind::Tab && op.placement.before) {
        const Panel b = *op.placement.before;
        // Asking to sit before itself would name a panel that is gone after the removal. When the
        // panel already shares the anchor's node this is accepted as a move that changes nothing.
        if (b == p) return l.panels_share_node(p, op.anchor) ? kDockOk : code(DockError::UnsupportedPlacement);
        if (!l.panels_share_node(b, op.anchor)) return code(DockError::DestinationMissing);
      }
      auto entry = remove_panel(l, p);
      if (!entry) return code(entry.error());
      return insert_relative(l, *entry, op.anchor, op.placement, main_area);
    }
    case DockOpKind::FloatPanel: {
      if (!valid_rect(op.rect)) return code(DockError::InvalidGeometry);
      // Remembers the window id when the panel is alone in its floating tree, since remove_panel
      // will erase that tree. If window 7 holds just this panel, the new window is 7 again; if it
      // holds two, window 7 stays with the other panel and the new one gets a fresh id.
      std::optional<std::uint64_t> keep;
      if (auto t = floating_tree_of(l, p); t && dock_tree_panels(l.floating[*t].root).size() == 1)
        keep = l.floating[*t].id;
      auto entry = remove_panel(l, p);
      if (!entry) return code(entry.error());
      // Only the id can carry over. The window's other fields start at their defaults, and it goes
      // to the end of l.floating.
      FloatingTree t = new_floating_tree(DockNode::tabs({p}), op.rect);
      if (keep) t.id = *keep;
      l.floating.push_back(std::move(t));
      return kDockOk;
    }
    case DockOpKind::ClosePanel: {
      auto entry = remove_panel(l, p);
      return entry ? kDockOk : code(entry.error());
    }
    case DockOpKind::ActivatePanel: {
      auto a = l.find_panel(p);
      if (!a) return code(DockError::SourceMissing);
      if (a->kind == PanelAddress::Kind::RootGroup) {
        Group* g = l.group_at(a->path, a->column, a->group);
        if (g == nullptr) return code(DockError::SourceMissing);
        auto it = std::find(g->panels.begin(), g->panels.end(), p);
        if (it == g->panels.end()) return code(DockError::SourceMissing);
        // The active tab is stored as an index: with panels {4, 9, 2}, activating 2 stores 2 and
        // activating 4 stores 0. Code that reorders the group has to keep this index in step.
        g->active = static_cast<std::uint64_t>(it - g->panels.begin());
        g->minimized = false;
        return kDockOk;
      }
      // The window is opened first, since revealing a panel inside its tree does not touch the
      // window's own minimized flag.
      if (auto t = floating_tree_of(l, p)) l.floating[*t].minimized = false;
      if (l.root && reveal_panel(*l.root, p)) return kDockOk;
      for (FloatingTree& t : l.floating)
        if (reveal_panel(t.root, p)) return kDockOk;
      return code(DockError::SourceMissing);
    }
    case DockOpKind::ShowPanel: {
      // Showing a panel that is already placed just activates it, so it never appears twice.
      if (l.find_panel(p)) return apply_op(l, DockOp::simple(DockOpKind::ActivatePanel, p), main_area);
      if (!op.beside) {
        // With no neighbour named, the panel can only become the root of an empty layout. When a
        // root exists, resolve_unplaced_show has to turn the request into a placement before it
        // gets here.
        if (l.root) return code(DockError::DestinationMissing);
        l.root = DockNode::tabs({p});
        return kDockOk;
      }
      return insert_relative(l, StackEntry{p, true, std::nullopt}, *op.beside, Placement::tab(), main_area);
    }
    case DockOpKind::PlacePanel: {
      // Placing a panel that is already in the layout becomes a move, which brings in the removal
      // and the self-anchor checks of MovePanel.
      if (l.find_panel(p)) {
        DockOp m = op;
        m.kind = DockOpKind::MovePanel;
        return apply_op(l, m, main_area);
      }
      // The panel named in before must sit in the anchor's node, otherwise it gives no tab
      // position there.
      if (op.placement.kind == Placement::Kind::Tab && op.placement.before &&
          !l.panels_share_node(*op.placement.before, op.anchor))
        return code(DockError::DestinationMissing);
      return insert_relative(l, StackEntry{p, true, std::nullopt}, op.anchor, op.placement, main_area);
    }
    case DockOpKind::SetFloatingRect: {
      if (!valid_rect(op.rect)) return code(DockError::InvalidGeometry);
      auto t = floating_tree_of(l, p);
      if (!t) return code(DockError::SourceMissing);
      l.floating[*t].rect = op.rect;
      return kDockOk;
    }
    case DockOpKind::SetSplitSize: return set_split_at(l.root ? &*l.root : nullptr, op);
    case DockOpKind::SetFloatingSplitSize: {
      // set_split_at repeats these two checks; making them here first lets a bad path or size be
      // reported ahead of a missing window.
      if (op.path.size() > 63) return code(DockError::LimitExceeded);
      if (!acceptable_split_size(op.size)) return code(DockError::InvalidGeometry);
      auto t = floating_tree_of(l, p);
      if (!t) return code(DockError::SourceMissing);
      return set_split_at(&l.floating[*t].root, op);
    }
    case DockOpKind::SetStackEntryOpen: {
      StackEntry* e = stack_entry_of(l, p);
      if (e == nullptr) return code(DockError::SourceMissing);
      e->open = op.flag;
      return kDockOk;
    }
    case DockOpKind::SetStackEntryHeight: {
      // An empty value is allowed and clears the stored height; zero is judged by
      // non_negative_size, not treated as empty.
      if (op.value && !non_negative_size(*op.value)) return code(DockError::InvalidGeometry);
      StackEntry* e = stack_entry_of(l, p);
      if (e == nullptr) return code(DockError::SourceMissing);
      e->height = op.value;
      return kDockOk;
    }
    case DockOpKind::MoveGroup:
    case DockOpKind::MoveColumn:
    case DockOpKind::MoveWindow: {
      const DetachScope scope = scope_of(op.kind);
      // If the anchor belongs to the part being moved, taking the part out would remove the anchor
      // too. Such a move is accepted and changes nothing.
      if (op.destination.kind == DockDestination::Kind::Place) {
        auto listed = l.scope_panels(p, scope);
        if (!listed) return code(listed.error());
        if (std::find(listed->begin(), listed->end(), op.destination.anchor) != listed->end()) return kDockOk;
      }
      auto part = take_out(l, p, scope);
      if (!part) return code(part.error());
      return attach(l, std::move(*part), op.destination, main_area);
    }
    case DockOpKind::CloseGroup:
    case DockOpKind::CloseWindow: {
      // The detached part is simply dropped, which is what closes its panels. Their ids can be had
      // from detach_for_op, but only before this runs.
      auto part = take_out(l, p, scope_of(op.kind));
      return part ? kDockOk : code(part.error());
    }
    case DockOpKind::CloseOthers: {
      auto listed = l.scope_panels(p, DetachScope::Group);
      if (!listed) return code(listed.error());
      // The list was gathered before the first removal, and each panel is looked up afresh, so
      // addresses that shift as panels go do no harm.
      for (Panel q : *listed) {
        if (q == p) continue;
        auto e = remove_panel(l, q);
        if (!e) return code(DockError::SourceMissing);
      }
      return kDockOk;
    }
    // What gets minimized depends on where the panel lives: its group in a root dock, the whole
    // window when it floats, or its stack entry in the root tree.
    case DockOpKind::SetMinimized: {
      auto a = l.find_panel(p);
      if (!a) return code(DockError::SourceMissing);
      if (a->kind == PanelAddress::Kind::RootGroup) {
        Group* g = l.group_at(a->path, a->column, a->group);
        if (g == nullptr) return code(DockError::SourceMissing);
        g->minimized = op.flag;
        return kDockOk;
      }
      if (a->kind == PanelAddress::Kind::FloatingNode) {
        if (a->tree >= l.floating.size()) return code(DockError::SourceMissing);
        l.floating[a->tree].minimized = op.flag;
        return kDockOk;
      }
      // A stack entry has an open flag instead of a minimized one, so the value is inverted:
      // minimizing (true) sets open to false.
      StackEntry* e = l.root ? l.root->find_stack_entry(p) : nullptr;
      if (e == nullptr) return code(DockError::UnsupportedPlacement);
      e->open = !op.flag;
      return kDockOk;
    }
    case DockOpKind::SetColumnIconic: {
      auto c = column_of_panel(l, p);
      if (!c) return code(c.error());
      (*c)->iconic = op.flag;
      return kDockOk;
    }
    case DockOpKind::SetColumnWidth: {
      if (!positive_size(op.width)) return code(DockError::InvalidGeometry);
      auto c = column_of_panel(l, p);
      if (!c) return code(c.error());
      (*c)->width = op.width;
      return kDockOk;
    }
    case DockOpKind::SetPanelHeight: {
      if (op.value && !non_negative_size(*op.value)) return code(DockError::InvalidGeometry);
      auto a = l.find_panel(p);
      if (!a) return code(DockError::SourceMissing);
      if (a->kind == PanelAddress::Kind::RootGroup) {
        // In a root group the height belongs to the group, so it applies to all the tabs in it.
        // Elsewhere it goes to the panel's own stack entry.
        if (Group* g = l.group_at(a->path, a->column, a->group)) {
          g->height = op.value;
          return kDockOk;
        }
      }
      if (StackEntry* e = stack_entry_of(l, p)) {
        e->height = op.value;
        return kDockOk;
      }
      return code(DockError::UnsupportedPlacement);
    }
    case DockOpKind::SetGroupFlyoutWidth: {
      if (op.value && !positive_size(*op.value)) return code(DockError::InvalidGeometry);
      auto a = l.find_panel(p);
      if (!a) return code(DockError::SourceMissing);
      // Flyout width exists only on groups, so a panel outside a root group is refused rather than
      // ignored.
      Group* g = a->kind == PanelAddress::Kind::RootGroup ? l.group_at(a->path, a->column, a->group) : nullptr;
      if (g == nullptr) return code(DockError::UnsupportedPlacement);
      g->flyout_width = op.value;
      return kDockOk;
    }
    case DockOpKind::SetColumnIconicWidth: {
      if (op.value && !positive_size(*op.value)) return code(DockError::InvalidGeometry);
      auto c = column_of_panel(l, p);
      if (!c) return code(c.error());
      (*c)->iconic_width = op.value;
      return kDockOk;
    }
    case DockOpKind::SetNativeRect: {
      if (op.native && !valid_rect(*op.native)) return code(DockError::InvalidGeometry);
      auto t = floating_tree_of(l, p);
      if (!t) return code(DockError::UnsupportedPlacement);
      FloatingTree& tree = l.floating[*t];
      tree.native = op.native;
      // Removing the native rect also clears the monitor data, so neither value outlasts it.
      if (!op.native) {
        tree.monitor.reset();
        tree.monitor_size.reset();
      }
      return kDockOk;
    }
    case DockOpKind::SetMonitor: {
      if (op.monitor && !valid_monitor(*op.monitor)) return code(DockError::InvalidGeometry);
      if (op.monitor_size && !valid_monitor_size(*op.monitor_size)) return code(DockError::InvalidGeometry);
      auto t = floating_tree_of(l, p);
      if (!t) return code(DockError::UnsupportedPlacement);
      // Both fields are overwritten together, so leaving one empty in the op clears it rather than
      // keeping the old value.
      l.floating[*t].monitor = op.monitor;
      l.floating[*t].monitor_size = op.monitor_size;
      return kDockOk;
    }
    case DockOpKind::MovePanelTo: {
      // Placing beside an anchor is handed to MovePanel, which has the anchor checks. Other
      // destinations have no anchor to lose, so the panel can be removed and attached directly.
      if (op.destination.kind == DockDestination::Kind::Place)
        return apply_op(l, DockOp::move_panel(p, op.destination.placement, op.destination.anchor), main_area);
      auto entry = remove_panel(l, p);
      if (!entry) return code(entry.error());
      DetachedPart part;
      part.groups.push_back(Group{{p}, 0, false, std::nullopt, std::nullopt});
      return attach(l, std::move(part), op.destination, main_area);
    }
  }
  return code(DockError::UnsupportedPlacement);
}

// Lists the panels that a closing op will take away. It reads the groups and windows as they
// stand, so it must run before the op is applied. Kinds that close nothing give an empty list, and
// ClosePanel returns its panel without checking that it exists.
DockExpected<std::vector<Panel>> detach_for_op(const Layout& l, DockOpKind kind, Panel p) {
  switch (kind) {
    case DockOpKind::ClosePanel: return std::vector<Panel>{p};
    case DockOpKind::CloseGroup: return l.scope_panels(p, DetachScope::Group);
    case DockOpKind::CloseWindow: return l.scope_panels(p, DetachScope::Window);
    case DockOpKind::CloseOthers: {
      auto s = l.scope_panels(p, DetachScope::Group);
      if (!s) return s;
      // CloseOthers keeps the panel it was called on.
      std::erase(*s, p);
      return s;
    }
    default: return std::vector<Panel>{};
  }
}

// Turns a show request with no neighbour into a concrete placement. The op comes back unchanged if
// it is not a show, already names a neighbour, has no root to join, or concerns a panel already
// placed.
DockExpected<DockOp> resolve_unplaced_show(const Layout& l, DockOp op, const PanelPredicate& accepts_tabs,
                                           const PanelPredicate& main_area) {
  if (op.kind != DockOpKind::ShowPanel || op.beside || !l.root || l.contains_panel(op.panel)) return op;
  // Floating panels are left out, so the new panel never lands in a floating window. The addresses
  // stay usable because the layout is const here.
  std::vector<std::pair<Panel, PanelAddress>> candidates;
  for (Panel q : l.panels()) {
    auto a = l.find_panel(q);
    if (a && a->kind != PanelAddress::Kind::FloatingNode) candidates.emplace_back(q, *a);
  }
  if (candidates.empty()) return DockError::DestinationMissing;
  // A host must be a visible tab target: in a root dock, in a column that is not iconic, in a
  // group that is not minimized, and willing to accept tabs.
  auto dock_host = [&](const std::pair<Panel, PanelAddress>& c, bool need_end) {
    if (c.second.kind != PanelAddress::Kind::RootGroup) return false;
    const DockNode* n = node_at(*l.root, c.second.path);
    const DockAreaNode* d = n != nullptr ? n->as_dock() : nullptr;
    if (d == nullptr || c.second.column >= d->columns.size()) return false;
    const Column& col = d->columns[c.second.column];
    if (col.iconic || c.second.group >= col.groups.size() || col.groups[c.second.group].minimized) return false;
    if (!accepts_tabs(c.first)) return false;
    return !need_end || d->side == Side::End;
  };
  // The first pass takes only docks on the End side and the second takes either side. A host on
  // the other side is therefore chosen only when no End dock qualifies, even if it comes earlier
  // in the list.
  for (bool need_end : {true, false}) {
    for (const auto& c : candidates)
      if (dock_host(c, need_end)) return DockOp::place_panel(op.panel, Placement::tab(), c.first);
  }
  // With no dock to join, the panel goes to the right edge, anchored on the first candidate
  // outside the main area. If all candidates are main area, the first one serves.
  Panel host = candidates.front().first;
  for (const auto& c : candidates)
    if (!main_area(c.first)) {
      host = c.first;
      break;
    }
  return DockOp::place_panel(op.panel, Placement::edge(Zone::Right), host);
}

// Applies one op as a transaction and returns the panels it closed. The work is done on a copy
// that replaces the layout only after it validates, so on an error the caller's layout is
// unchanged. The rules are not consulted here; gate_op does that separately.
DockExpected<std::vector<Panel>> try_apply_op(Layout& l, DockOp op) {
  if (auto r = l.validate(); r != kDockOk) return static_cast<DockError>(r);
  auto resolved = resolve_unplaced_show(l, std::move(op), [](Panel) { return true; }, never_true());
  if (!resolved) return resolved.error();
  op = std::move(*resolved);
  switch (op.kind) {
    case DockOpKind::MoveGroup:
    case DockOpKind::MoveColumn:
    case DockOpKind::MoveWindow:
    case DockOpKind::CloseGroup:
    case DockOpKind::CloseOthers:
    case DockOpKind::CloseWindow: {
      // Reports a panel with no valid scope before the layout is copied.
      auto s = l.scope_panels(op.panel, scope_of(op.kind));
      if (!s) return s.error();
      break;
    }
    case DockOpKind::SetNativeRect:
      // Only setting a native rect needs the panel's window scope; clearing one skips this check.
      if (op.native) {
        auto s = l.scope_panels(op.panel, DetachScope::Window);
        if (!s) return s.error();
      }
      break;
    default: break;
  }
  // Taken from the original layout, since after apply_op the closed panels could no longer be
  // listed.
  auto closing = detach_for_op(l, op.kind, op.panel);
  if (!closing) return closing;
  Layout copy = l;
  if (auto r = apply_op(copy, op, never_true()); r != kDockOk) return static_cast<DockError>(r);
  if (auto r = copy.validate(); r != kDockOk) return static_cast<DockError>(r);
  l = std::move(copy);
  return closing;
}

// Judges a placement by the anchor's rules alone; the moved panels are checked in gate_op. Group
// placement is refused in just one case: the anchor floats and does not accept splits. In a dock
// the same anchor passes.
bool op_allowed_by_rules(Placement::Kind kind, Zone zone, const PanelRules& anchor, bool anchor_floats) {
  switch (kind) {
    case Placement::Kind::Tab: return anchor.accepts_tabs;
    case Placement::Kind::Split: return zone == Zone::Center ? anchor.accepts_tabs : anchor.accepts_split;
    case Placement::Kind::SplitSized: return anchor.accepts_split;
    case Placement::Kind::Group: return anchor.accepts_split || !anchor_floats;
    case Placement::Kind::Column:
    case Placement::Kind::Edge: return true;
  }
  return true;
}

// Checks an op against the panel rules without changing the layout. The result is kDockOk,
// PanelRefuses, or the error from looking up the op's scope. It does not prove that the op will
// succeed; a missing anchor, for instance, is left to apply_op.
DockResult gate_op(const DockOp& op, const RulesFn& rules, const Layout& l) {
  const Panel p = op.panel;
  const DockResult refuse = code(DockError::PanelRefuses);
  auto placement_ok = [&](const Placement& pl, Panel anchor, const std::vector<Panel>& moved) {
    const bool af = floats(l, anchor);
    if (!op_allowed_by_rules(pl.kind, pl.zone, rules(anchor), af)) return false;
    // Landing beside a floating anchor makes the moved panels float as well, so each one must be
    // floatable.
    if (af)
      for (Panel m : moved)
        if (!rules(m).floatable) return false;
    return true;
  };
  switch (op.kind) {
    case DockOpKind::MovePanel:
    case DockOpKind::PlacePanel: {
      const bool present = l.contains_panel(p);
      // Placing a panel that is not in the layout yet is not a move, so movable is checked only if
      // it is already present.
      if ((op.kind == DockOpKind::MovePanel || present) && !rules(p).movable) return refuse;
      return placement_ok(op.placement, op.anchor, {p}) ? kDockOk : refuse;
    }
    case DockOpKind::FloatPanel: return rules(p).movable && rules(p).floatable ? kDockOk : refuse;
    case DockOpKind::ClosePanel: return rules(p).closable ? kDockOk : refuse;
    case DockOpKind::ShowPanel: return !op.beside || rules(*op.beside).accepts_tabs ? kDockOk : refuse;
    case DockOpKind::SetFloatingRect: {
      if (!rules(p).movable) return refuse;
      // The rect belongs to the whole window, so one immovable panel in it blocks the change. A
      // panel that does not float passes here and gets SourceMissing from apply_op.
      if (auto t = floating_tree_of(l, p))
        for (Panel q : dock_tree_panels(l.floating[*t].root))
          if (!rules(q).movable) return refuse;
      return kDockOk;
    }
    case DockOpKind::MoveGroup:
    case DockOpKind::MoveColumn:
    case DockOpKind::MoveWindow: {
      auto moved = l.scope_panels(p, scope_of(op.kind));
      if (!moved) return code(moved.error());
      for (Panel m : *moved)
        if (!rules(m).movable) return refuse;
      const DockDestination& d = op.destination;
      if (d.kind == DockDestination::Kind::Place) {
        // apply_op treats this case as a move that changes nothing, so the placement rules do not
        // come into it.
        if (std::find(moved->begin(), moved->end(), d.anchor) != moved->end()) return kDockOk;
        return placement_ok(d.placement, d.anchor, *moved) ? kDockOk : refuse;
      }
      if (d.kind == DockDestination::Kind::Float)
        for (Panel m : *moved)
          if (!rules(m).floatable) return refuse;
      return kDockOk;
    }
    case DockOpKind::CloseGroup:
    case DockOpKind::CloseWindow:
    case DockOpKind::CloseOthers: {
      auto out = l.scope_panels(p, op.kind == DockOpKind::CloseWindow ? DetachScope::Window : DetachScope::Group);
      if (!out) return code(out.error());
      for (Panel q : *out) {
        // The kept panel may be unclosable without blocking the closing of the others.
        if (op.kind == DockOpKind::CloseOthers && q == p) continue;
        if (!rules(q).closable) return refuse;
      }
      return kDockOk;
    }
    case DockOpKind::SetNativeRect: {
      if (!op.native) return kDockOk;
      auto win = l.scope_panels(p, DetachScope::Window);
      if (!win) return code(win.error());
      for (Panel q : *win)
        if (!rules(q).floatable) return refuse;
      return kDockOk;
    }
    case DockOpKind::MovePanelTo: {
      if (!rules(p).movable) return refuse;
      const DockDestination& d = op.destination;
      if (d.kind == DockDestination::Kind::Float) return rules(p).floatable ? kDockOk : refuse;
      if (d.kind == DockDestination::Kind::Place) return placement_ok(d.placement, d.anchor, {p}) ? kDockOk : refuse;
      return kDockOk;
    }
    default: return kDockOk;
  }
}

// A scope lookup error also counts as not permitted; call gate_op directly when the reason
// matters.
bool op_permitted(const DockOp& op, const RulesFn& rules, const Layout& l) { return gate_op(op, rules, l) == kDockOk; }

// ---------------------------------------------------------------------------
// Remembered places

DetachedPart panel_unit(Panel p, const std::optional<GroupLocation>& group) {
  DetachedPart part;
  Group g{{p}, 0, false, std::nullopt, std::nullopt};
  // Without a remembered group the panel comes back as a plain, open group. With one, its size and
  // minimized state return, and the column's width and iconic state travel on the part for when a
  // new column is made.
  if (group) {
    g.height = group->height;
    g.flyout_width = group->flyout_width;
    g.minimized = group->minimized;
    if (group->column) {
      part.width = group->column->width;
      part.iconic = group->column->iconic;
      part.iconic_width = group->column->iconic_width;
    }
  }
  part.groups.push_back(std::move(g));
  return part;
}

// Describes a panel's place relative to a neighbour so that insert_at_location can rebuild it
// later. Call it while the panel is still in the layout. Validation comes first because the code
// below indexes trees, columns and groups straight from the address.
DockExpected<Location> location_of(const Layout& l, Panel p) {
  if (auto r = l.validate(); r != kDockOk) return static_cast<DockError>(r);
  auto a = l.find_panel(p);
  if (!a) return DockError::SourceMissing;
  if (a->kind == PanelAddress::Kind::RootNode) {
    auto loc = l.root->place_of_panel(p);
    if (!loc) return DockError::SourceMissing;
    return *loc;
  }
  if (a->kind == PanelAddress::Kind::FloatingNode) {
    auto loc = l.floating[a->tree].root.place_of_panel(p);
    if (!loc) return DockError::SourceMissing;
    // The window's rect is kept so that the window can be made again if it is gone by the time the
    // panel returns.
    loc->floating = l.floating[a->tree].rect;
    return *loc;
  }
  const DockAreaNode& d = *node_at(*l.root, a->path)->as_dock();
  const Column& col = d.columns[a->column];
  const Group& g = col.groups[a->group];
  Location loc;
  loc.group = GroupLocation{g.minimized, g.height, g.flyout_width,
                            ColumnLocation{d.side, col.width, col.iconic, col.iconic_width}};
  // The anchor is the first other tab and before is the tab that follows. With panels {4, 9, 2},
  // panel 9 gives anchor 4 and before 2, while panel 2 gives anchor 4 and no before, so it returns
  // at the end.
  auto it = std::find(g.panels.begin(), g.panels.end(), p);
  auto other = std::find_if(g.panels.begin(), g.panels.end(), [&](Panel q) { return q != p; });
  if (other != g.panels.end()) {
    loc.anchor = *other;
    loc.placement = Placement::tab(it + 1 != g.panels.end() ? std::optional<Panel>(*(it + 1)) : std::nullopt);
    return loc;
  }
  auto first_of = [](const Group& grp) { return grp.panels.empty() ? std::nullopt : std::optional<Panel>(grp.panels[0]); };
  // Alone in its group, the panel is anchored to the next group, or failing that to the previous
  // one. The flag is false when the neighbour follows the panel and true when it precedes it; the
  // column cases below work the same way.
  if (a->group + 1 < col.groups.size()) {
    if (auto f = first_of(col.groups[a->group + 1])) {
      loc.anchor = f;
      loc.placement = Placement::group(false);
      return loc;
    }
  }
  if (a->group > 0) {
    if (auto f = first_of(col.groups[a->group - 1])) {
      loc.anchor = f;
      loc.placement = Placement::group(true);
      return loc;
    }
  }
  // If the panel's group is the only one, its column goes with it, so the place is described by a
  // neighbouring column instead.
  if (col.groups.size() == 1) {
    if (a->column + 1 < d.columns.size() && !d.columns[a->column + 1].groups.empty()) {
      if (auto f = first_of(d.columns[a->column + 1].groups[0])) {
        loc.anchor = f;
        loc.placement = Placement::column(false);
        return loc;
      }
    }
    if (a->column > 0 && !d.columns[a->column - 1].groups.empty()) {
      if (auto f = first_of(d.columns[a->column - 1].groups[0])) {
        loc.anchor = f;
        loc.placement = Placement::column(true);
        return loc;
      }
    }
  }
  // No neighbour is left to name, so the anchor stays empty. The side stored in loc.group lets
  // insert_at_location find or create the dock again.
  loc.placement = Placement::tab();
  return loc;
}

// Puts an absent panel back at a remembered place. The steps run in order and the first that
// applies sets placed: own floating window, group or column beside the anchor, no anchor, then
// split or tab beside the anchor. All work is on a copy, so on failure the caller's layout is
// unchanged.
DockResult insert_at_location(Layout& layout, Panel p, const Location& loc) {
  if (auto r = layout.validate(); r != kDockOk) return r;
  if (layout.contains_panel(p)) return code(DockError::DuplicatePanel);
  if ((loc.size && !acceptable_split_size(*loc.size)) ||
      (loc.stack && loc.stack->second && !non_negative_size(*loc.stack->second)) ||
      (loc.floating && !valid_rect(*loc.floating)))
    return code(DockError::InvalidGeometry);
  if (loc.group) {
    const GroupLocation& g = *loc.group;
    if ((g.height && !non_negative_size(*g.height)) || (g.flyout_width && !positive_size(*g.flyout_width)))
      return code(DockError::InvalidGeometry);
    if (g.column && (!positive_size(g.column->width) ||
                     (g.column->iconic_width && !positive_size(*g.column->iconic_width))))
      return code(DockError::InvalidGeometry);
  }
  Layout l = layout;
  const PanelPredicate none = never_true();
  // False both when there is no anchor and when the anchor is docked or gone. In those cases a
  // remembered rect gives the panel a window of its own; if the anchor does float, the panel joins
  // it instead.
  const bool anchor_floats = loc.anchor && floats(l, *loc.anchor);
  const auto kind = loc.placement.kind;
  bool placed = false;
  if (!anchor_floats && loc.floating) {
    if (auto r = attach(l, panel_unit(p, loc.group), DockDestination::float_at(*loc.floating), none);
        r != kDockOk)
      return r;
    placed = true;
  }
  if (!placed && loc.anchor && (kind == Placement::Kind::Group || kind == Placement::Kind::Column)) {
    if (!l.find_panel(*loc.anchor)) return code(DockError::DestinationMissing);
    if (auto r = attach(l, panel_unit(p, loc.group), DockDestination::place(loc.placement, *loc.anchor), none);
        r != kDockOk)
      return r;
    placed = true;
  }
  if (!placed && !loc.anchor) {
    // With neither an anchor nor a column, the place only makes sense as the root of an empty
    // layout.
    if (!loc.group || !loc.group->column) {
      if (l.root) return code(DockError::DestinationMissing);
      l.root = DockNode::tabs({p});
    } else {
      const Side side = loc.group->column->side;
      DetachedPart part = panel_unit(p, loc.group);
      if (auto path = l.find_dock_path(side)) {
        DockNode* n = node_at(*l.root, *path);
        DockAreaNode* d = n != nullptr ? n->as_dock() : nullptr;
        if (d == nullptr) return code(DockError::DestinationMissing);
        // The column goes in at index 0, so the dock's existing columns each move up by one.
        d->columns.insert(d->columns.begin(), Column{std::move(part.groups), part.width.value_or(240.0f), part.iconic,
                                                     part.iconic_width});
      } else if (auto r = attach(l, std::move(part), DockDestination::new_column(side), none); r != kDockOk) {
        return r;
      }
    }
    placed = true;
  }
  if (!placed) {
    // The anchor is set here, because the branch above either placed the panel or returned when
    // there was none.
    const Panel anchor = *loc.anchor;
    if (!l.find_panel(anchor)) return code(DockError::DestinationMissing);
    bool matched = false;
    // The panel was once split off from a whole set of panels, so a node holding that set is tried
    // before the single anchor.
    if (kind == Placement::Kind::Split && loc.placement.zone != Zone::Center && !loc.sibling.empty()) {
      if (loc.sibling.size() > kMaxPanels) return code(DockError::LimitExceeded);
      // Sorting a copy puts duplicates side by side: {5, 3, 5} becomes {3, 5, 5} and is refused.
      // The set must also contain the anchor.
      std::vector<Panel> sorted = loc.sibling;
      std::sort(sorted.begin(), sorted.end());
      if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() ||
          std::find(sorted.begin(), sorted.end(), anchor) == sorted.end())
        return code(DockError::UnsupportedPlacement);
      const SplitSize size = loc.size.value_or(SplitSize::ratio(0.5f));
      matched = l.root && split_matching_set(*l.root, p, loc.sibling, loc.placement.zone, size);
      // The floating trees are tried only until one matches, so the panel is inserted once at
      // most.
      for (std::size_t t = 0; !matched && t < l.floating.size(); ++t)
        matched = split_matching_set(l.floating[t].root, p, loc.sibling, loc.placement.zone, size);
    }
    if (!matched) {
      Placement pl = loc.placement;
      // The remembered next tab may have moved elsewhere since. Dropping it keeps the anchor
      // usable, where apply_op would otherwise answer DestinationMissing.
      if (pl.kind == Placement::Kind::Tab && pl.before && !l.panels_share_node(*pl.before, anchor)) pl.before.reset();
      if (auto r = apply_op(l, DockOp::place_panel(p, pl, anchor), none); r != kDockOk) return r;
      // The placement itself carries no remembered size, so it is set once the panel is in.
      // Failing to find a split to resize is not an error.
      if (loc.size) {
        bool done = l.root && set_single_split_size(*l.root, p, *loc.size);
        for (std::size_t t = 0; !done && t < l.floating.size(); ++t)
          done = set_single_split_size(l.floating[t].root, p, *loc.size);
      }
    }
  }
  if (loc.stack) {
    // The conversion has to come before the lookup, so that stack_entry_of sees the converted
    // trees and the saved open flag and height can be written.
    if (l.root) single_tab_to_stack(*l.root, p);
    for (FloatingTree& t : l.floating) single_tab_to_stack(t.root, p);
    if (StackEntry* e = stack_entry_of(l, p)) {
      e->open = loc.stack->first;
      e->height = loc.stack->second;
    }
  }
  // Checked again before the commit, so a result that breaks the layout's rules never reaches the
  // caller.
  if (auto r = l.validate(); r != kDockOk) return r;
  layout = std::move(l);
  return kDockOk;
}

namespace {
// Center has no opposite side and maps to itself.
Zone mirror(Zone z) {
  switch (z) {
    case Zone::Left: return Zone::Right;
    case Zone::Right: return Zone::Left;
    case Zone::Top: return Zone::Bottom;
    case Zone::Bottom: return Zone::Top;
    default: return z;
  }
}
// Gives the same relation seen from the other panel: if A is split to the left of B, then B is to
// the right of A. The before tab is dropped, and below and after are flipped only for the kind
// that uses them and are false otherwise.
Placement opposite(const Placement& p) {
  Placement o = p;
  o.zone = mirror(p.zone);
  o.below = !p.below;
  o.after = !p.after;
  o.before.reset();
  if (p.kind != Placement::Kind::Group) o.below = false;
  if (p.kind != Placement::Kind::Column) o.after = false;
  return o;
}
}  // namespace

// Restores a hidden panel even when its anchor is hidden too, by following the anchors through the
// hidden list and borrowing a place from one of them. The panel's own entry stays in hidden, so
// the caller has to remove it after success.
DockResult restore_hidden_panel(std::vector<HiddenPanel>& hidden, Layout& l, Panel p) {
  auto entry_of = [&](Panel q) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < hidden.size(); ++i)
      if (hidden[i].panel == q) return i;
    return std::nullopt;
  };
  auto own = entry_of(p);
  if (!own) return code(DockError::DestinationMissing);
  std::vector<std::size_t> chain{*own};
  std::vector<Panel> members{p};
  while (true) {
    const auto& anchor = hidden[chain.back()].location.anchor;
    // Stops at a panel already in the chain, so two hidden panels anchored on each other do not
    // loop forever.
    if (!anchor || std::find(members.begin(), members.end(), *anchor) != members.end()) break;
    auto next = entry_of(*anchor);
    if (!next) break;
    chain.push_back(*next);
    members.push_back(*anchor);
  }
  // Tries the far end of the chain first, the entry whose anchor is not hidden. If 1 is anchored
  // on 2, and 2 on a visible 3, the chain is {1, 2}: panel 1 is first tried at 2's place beside 3,
  // then at its own.
  for (std::size_t k = chain.size(); k-- > 0;) {
    Location loc = hidden[chain[k]].location;
    // Only the position is borrowed; the panel keeps its own group size and state if it had any.
    if (hidden[*own].location.group) loc.group = hidden[*own].location.group;
    DockResult r = insert_at_location(l, p, loc);
    // Only a missing destination leads to the next entry; other errors end the search. A failed
    // try leaves l as it was, so the next one starts clean.
    if (r == code(DockError::DestinationMissing)) continue;
    if (r != kDockOk) return r;
    if (k > 0) {
      // The panel now holds a place borrowed from another entry, so the links up to that entry are
      // turned round. The old locations are copied first because each pass overwrites the one the
      // next pass reads.
      std::vector<Location> before;
      for (std::size_t i = 0; i <= k; ++i) before.push_back(hidden[chain[i]].location);
      for (std::size_t i = 1; i <= k; ++i) {
        Location& target = hidden[chain[i]].location;
        const Location& prev = before[i - 1];
        target.floating = prev.floating;
        // With 1 formerly to the left of 2, entry 2 is now anchored on 1 and placed to its right,
        // so it can come back beside the panel that took its place.
        target.anchor = members[i - 1];
        target.placement = opposite(prev.placement);
        target.size = prev.size;
        // The sibling set described the old anchor's surroundings and may not contain the new
        // anchor, which insert_at_location would refuse.
        target.sibling.clear();
      }
    }
    return kDockOk;
  }
  // Reached when each place in the chain lacked its destination; neither the layout nor the hidden
  // list has changed.
  return code(DockError::DestinationMissing);
}

}  // namespace vrell
