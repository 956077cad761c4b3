// Tree edits and moving taken-out parts.
#include <algorithm>
#include <cmath>

#include "vrell-libs/ui/docking/model.hpp"
#include "vrell-libs/ui/docking/process.hpp"

namespace vrell {

// Replaces the node at `path` with an even split holding the old node and `node`. Afterwards
// `path` names the new split, and the old content lies one step deeper: at step 1 when the zone is
// on the first side, else at step 0. Paths into that content taken earlier are stale. An unknown
// path returns false and leaves the tree as it was.
bool split_at_path(DockNode& root, const NodePath& path, DockNode node, Zone zone) {
  DockNode* n = node_at(root, path);
  if (n == nullptr) return false;
  // The old node has to leave its slot first: the split that overwrites the slot contains it as a
  // child.
  DockNode old = std::move(*n);
  const bool first = zone_on_first(zone);
  *n = DockNode::split(zone_axis(zone), SplitSize::ratio(0.5f), first ? std::move(node) : std::move(old),
                       first ? std::move(old) : std::move(node));
  return true;
}

// Works like `split_at_path`, but also gives an enclosing split of the same axis the size `outer`,
// so that both dividers around the new node are set. It needs such an ancestor and returns false
// without one.
bool split_sized(DockNode& root, const NodePath& path, DockNode node, Zone zone, SplitSize size, SplitSize outer) {
  const SplitAxis axis = zone_axis(zone);
  // The enclosing split: its step goes away from the zone's side first.
  const std::uint8_t away = zone_on_first(zone) ? 1 : 0;
  // `nodes[j]` is the split at which step `path[j]` is taken, so the target itself is not in the
  // list. The walk also proves that the whole path exists before anything is edited.
  std::vector<DockNode*> nodes;
  DockNode* cur = &root;
  for (std::uint8_t step : path) {
    nodes.push_back(cur);
    SplitNode* s = cur->as_split();
    if (s == nullptr) return false;
    cur = step == 0 ? &*s->first : &*s->second;
  }
  SplitNode* enclosing = nullptr;
  // Each pass climbs from the target to the root and takes the nearest split of the axis. Pass 0
  // accepts ancestors whose step equals `away`, pass 1 the others. With a zone on the first side
  // and path {1}, pass 0 takes the root: the new node lands between the root's first child and the
  // target, so the root's divider is the new node's outer border.
  for (int pass = 0; pass < 2 && enclosing == nullptr; ++pass) {
    for (std::size_t j = path.size(); j-- > 0;) {
      SplitNode* s = nodes[j]->as_split();
      if (s == nullptr || s->axis != axis) continue;
      if ((path[j] == away) != (pass == 0)) continue;
      enclosing = s;
      break;
    }
  }
  if (enclosing == nullptr) return false;
  // Splits with a dock as a direct child are refused, so `outer` does not overwrite a dock's size.
  // The test stands before the first edit, so a refusal changes nothing.
  if (zone == Zone::Center || enclosing->first->as_dock() != nullptr || enclosing->second->as_dock() != nullptr)
    return false;
  // `enclosing` is a strict ancestor of the target. Writing it before the split means the pointer
  // is not needed once the tree has been edited.
  enclosing->size = outer;
  if (!split_at_path(root, path, std::move(node), zone)) return false;
  // `path` now leads to the split just made, whose even ratio is replaced here.
  node_at(root, path)->as_split()->size = size;
  return true;
}

// Searches the first child before the second and stops at the first success, so the entry goes in
// at most once. Leaves other than tabs and stacks answer false, docks included.
bool insert_beside_panel(DockNode& root, const StackEntry& entry, Panel anchor, Placement::Kind kind,
                         std::optional<Panel> before) {
  if (SplitNode* s = root.as_split()) {
    return insert_beside_panel(*s->first, entry, anchor, kind, before) ||
           insert_beside_panel(*s->second, entry, anchor, kind, before);
  }
  // Gives the insert index, or nothing when the anchor is not in this list. For a tab that is the
  // index of `before`, or the end when `before` is not given or not in the list. Other kinds go
  // right behind the anchor: in [A, B, C] with anchor A the index is 1.
  auto position = [&](const std::vector<Panel>& list) -> std::optional<std::size_t> {
    auto a = std::find(list.begin(), list.end(), anchor);
    if (a == list.end()) return std::nullopt;
    if (kind == Placement::Kind::Tab) {
      if (before) {
        auto b = std::find(list.begin(), list.end(), *before);
        if (b != list.end()) return static_cast<std::size_t>(b - list.begin());
      }
      return list.size();
    }
    return static_cast<std::size_t>(a - list.begin()) + 1;
  };
  if (TabsNode* t = root.as_tabs()) {
    auto pos = position(t->panels);
    if (!pos) return false;
    // A tab list stores bare panels, so the entry's open flag and height are dropped here; a stack
    // takes the entry whole.
    t->panels.insert(t->panels.begin() + static_cast<std::ptrdiff_t>(*pos), entry.panel);
    // The inserted panel becomes the active tab.
    t->active = *pos;
    return true;
  }
  if (StackNode* st = root.as_stack()) {
    std::vector<Panel> list;
    for (const StackEntry& e : st->entries) list.push_back(e.panel);
    auto pos = position(list);
    if (!pos) return false;
    st->entries.insert(st->entries.begin() + static_cast<std::ptrdiff_t>(*pos), entry);
    return true;
  }
  return false;
}

namespace {
// Removes the first occurrence, with the active index rule of tab lists.
bool remove_from_list(std::vector<Panel>& list, std::uint64_t& active, Panel p) {
  auto it = std::find(list.begin(), list.end(), p);
  if (it == list.end()) return false;
  const auto idx = static_cast<std::uint64_t>(it - list.begin());
  // Tested before the erase, while `active` and the size still belong to the same list. It is true
  // when a valid active tab other than `p` has to stay selected.
  const bool follows = active < list.size() && active != idx;
  list.erase(it);
  if (follows) {
    // In [A, B, C] with C active (2), removing A gives 1, which is still C. Removing C itself
    // takes the other branch: min(2, 1) = 1 selects B.
    if (active > idx) --active;
  } else if (!list.empty()) {
    active = std::min<std::uint64_t>(idx, list.size() - 1);
  } else {
    active = 0;
  }
  return true;
}
}  // namespace

// Consumes the tree and returns what is left of it, with an entry describing the removed panel. An
// empty first value means that nothing remains and the caller has to drop the node. Leaves that
// are empty vanish even if `p` was not in them. Only a stack knows an open flag and a height; for
// tabs and docks the entry is open and has no height.
std::pair<std::optional<DockNode>, std::optional<StackEntry>> remove_panel(DockNode node, Panel p) {
  if (TabsNode* t = node.as_tabs()) {
    std::optional<StackEntry> removed;
    if (remove_from_list(t->panels, t->active, p)) removed = StackEntry{p, true, std::nullopt};
    if (t->panels.empty()) return {std::nullopt, removed};
    return {std::move(node), removed};
  }
  if (StackNode* st = node.as_stack()) {
    std::optional<StackEntry> removed;
    auto it = std::find_if(st->entries.begin(), st->entries.end(), [&](const StackEntry& e) { return e.panel == p; });
    if (it != st->entries.end()) {
      removed = *it;
      st->entries.erase(it);
    }
    if (st->entries.empty()) return {std::nullopt, removed};
    return {std::move(node), removed};
  }
  if (DockAreaNode* d = node.as_dock()) {
    std::optional<StackEntry> removed;
    for (Column& c : d->columns) {
      for (Group& g : c.groups)
        if (remove_from_list(g.panels, g.active, p)) removed = StackEntry{p, true, std::nullopt};
      // Emptied groups go before emptied columns, since a column counts as empty only once its
      // groups are gone.
      std::erase_if(c.groups, [](const Group& g) { return g.panels.empty(); });
    }
    std::erase_if(d->columns, [](const Column& c) { return c.groups.empty(); });
    if (d->columns.empty()) return {std::nullopt, removed};
    return {std::move(node), removed};
  }
  // The other three node kinds have returned above, so this must be a split.
  SplitNode& s = *node.as_split();
  // Both children are moved out and both are searched, even when the first already held the panel.
  // Each one is put back, promoted or dropped below.
  auto [first, r1] = remove_panel(std::move(*s.first), p);
  auto [second, r2] = remove_panel(std::move(*s.second), p);
  std::optional<StackEntry> removed = r1 ? r1 : r2;
  // With both sides left the same split is returned, so its axis and size survive the edit.
  if (first && second) {
    *s.first = std::move(*first);
    *s.second = std::move(*second);
    return {std::move(node), removed};
  }
  // A single surviving child takes the place of the split, so paths through it become one step
  // shorter.
  if (first) return {std::move(first), removed};
  if (second) return {std::move(second), removed};
  return {std::nullopt, removed};
}

// Visits the whole tree and turns each tab node that holds `p` alone into a stack with one open
// entry. Tab nodes with further panels stay as they are.
void single_tab_to_stack(DockNode& root, Panel p) {
  if (SplitNode* s = root.as_split()) {
    single_tab_to_stack(*s->first, p);
    single_tab_to_stack(*s->second, p);
    return;
  }
  if (TabsNode* t = root.as_tabs(); t != nullptr && t->panels.size() == 1 && t->panels[0] == p)
    root = DockNode(StackNode{{StackEntry{p, true, std::nullopt}}});
}

// Finds the outermost split that has `p` alone in a tab node as a direct child, looking at a split
// before its children. The size goes to the split whichever side `p` is on, so a fixed or ratio
// size must be chosen for the right side by the caller. A root without a split gives false.
bool set_single_split_size(DockNode& root, Panel p, SplitSize size) {
  SplitNode* s = root.as_split();
  if (s == nullptr) return false;
  auto alone = [&](const DockNode& n) {
    const TabsNode* t = n.as_tabs();
    return t != nullptr && t->panels.size() == 1 && t->panels[0] == p;
  };
  if (alone(*s->first) || alone(*s->second)) {
    s->size = size;
    return true;
  }
  return set_single_split_size(*s->first, p, size) || set_single_split_size(*s->second, p, size);
}

// Looks for the outermost subtree whose panels are exactly `set`, in any order, and puts `p`
// beside it as a new tab node. Equal counts plus inclusion mean equal sets as long as no panel is
// listed twice.
bool split_matching_set(DockNode& node, Panel p, const std::vector<Panel>& set, Zone zone, SplitSize size) {
  std::vector<Panel> mine;
  node.collect_panels(mine);
  const bool match = mine.size() == set.size() && std::all_of(mine.begin(), mine.end(), [&](Panel q) {
                       return std::find(set.begin(), set.end(), q) != set.end();
                     });
  if (match) {
    DockNode old = std::move(node);
    DockNode fresh = DockNode::tabs({p}, 0);
    const bool first = zone_on_first(zone);
    node = DockNode::split(zone_axis(zone), size, first ? std::move(fresh) : std::move(old),
                           first ? std::move(old) : std::move(fresh));
    return true;
  }
  if (SplitNode* s = node.as_split())
    return split_matching_set(*s->first, p, set, zone, size) || split_matching_set(*s->second, p, set, zone, size);
  return false;
}

// Brings `p` into view where it is: as the active tab of its node, or by opening its stack entry.
// The search ends at the first place found.
bool reveal_panel(DockNode& root, Panel p) {
  if (SplitNode* s = root.as_split()) return reveal_panel(*s->first, p) || reveal_panel(*s->second, p);
  if (TabsNode* t = root.as_tabs()) {
    auto it = std::find(t->panels.begin(), t->panels.end(), p);
    if (it == t->panels.end()) return false;
    t->active = static_cast<std::uint64_t>(it - t->panels.begin());
    return true;
  }
  if (StackEntry* e = root.find_stack_entry(p)) {
    e->open = true;
    return true;
  }
  return false;
}

// Builds nested vertical splits from the last group upwards, each with one group first and all
// lower ones second. Heights 100, 200, 100 give 200/300 = 0.67 for the inner split and 100/400 =
// 0.25 for the outer one, so the groups get 25%, 50% and 25%. One group gives a plain tab node, no
// groups give nothing.
std::optional<DockNode> groups_to_split_chain(std::vector<Group> groups) {
  if (groups.empty()) return std::nullopt;
  auto usable = [](const Group& g) { return g.height && std::isfinite(*g.height) && *g.height > 0; };
  double sum_h = 0;
  std::size_t n_h = 0;
  for (const Group& g : groups)
    if (usable(g)) {
      sum_h += *g.height;
      ++n_h;
    }
  // Groups without a usable height count as the mean of the usable ones. If there are none, each
  // weighs 1 and all get equal shares. Weights are thus above zero, and so is the divisor
  // `running`.
  const double fallback = n_h > 0 ? sum_h / static_cast<double>(n_h) : 1.0;
  auto weight = [&](const Group& g) { return usable(g) ? static_cast<double>(*g.height) : fallback; };
  DockNode acc = DockNode::tabs(std::move(groups.back().panels), groups.back().active);
  double running = weight(groups.back());
  // Starts at the last but one group and ends at index 0; a single group skips the loop.
  for (std::size_t i = groups.size() - 1; i-- > 0;) {
    const double w = weight(groups[i]);
    running += w;
    const float r = static_cast<float>(std::clamp(w / running, 0.0, 1.0));
    acc = DockNode::split(SplitAxis::Vertical, SplitSize::ratio(r),
                          DockNode::tabs(std::move(groups[i].panels), groups[i].active), std::move(acc));
  }
  return acc;
}

// Joins all groups into one tab list. The first group's panels lead the list, so its active index
// holds for the result too; the active tabs of later groups are lost.
std::pair<std::vector<Panel>, std::uint64_t> flatten_groups(const std::vector<Group>& groups) {
  std::vector<Panel> panels;
  for (const Group& g : groups) panels.insert(panels.end(), g.panels.begin(), g.panels.end());
  std::uint64_t active = 0;
  if (!groups.empty() && !groups.front().panels.empty())
    active = std::min<std::uint64_t>(groups.front().active, groups.front().panels.size() - 1);
  return {std::move(panels), active};
}

// Inserts the moved panels as one block and selects the one that was active among them. Two panels
// with `moved_active` 1 put at position 1 make index 2 active. A position past the end means the
// end.
void splice_panels(std::vector<Panel>& list, std::uint64_t& active, std::size_t position,
                   const std::vector<Panel>& panels, std::uint64_t moved_active) {
  position = std::min(position, list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), panels.begin(), panels.end());
  if (panels.empty()) active = position;
  else active = position + std::min<std::uint64_t>(moved_active, panels.size() - 1);
}

// ---------------------------------------------------------------------------
// Layout edits

std::optional<DockNode> remove_node_at(Layout& l, bool in_floating, std::size_t tree, const NodePath& path) {
  // `tree` counts for floating windows alone and is ignored for the docked tree.
  DockNode* root = nullptr;
  if (in_floating) {
    if (tree >= l.floating.size()) return std::nullopt;
    root = &l.floating[tree].root;
  } else {
    if (!l.root) return std::nullopt;
    root = &*l.root;
  }
  // An empty path takes the whole tree. For a floating window its entry goes too, which shifts the
  // indexes of the windows behind it.
  if (path.empty()) {
    if (in_floating) {
      DockNode out = std::move(l.floating[tree].root);
      l.floating.erase(l.floating.begin() + static_cast<std::ptrdiff_t>(tree));
      return out;
    }
    std::optional<DockNode> out = std::move(l.root);
    // Moving out of an optional leaves it engaged with a moved-from node, so it has to be reset
    // for the layout to count as having no root.
    l.root.reset();
    return out;
  }
  NodePath parent_path(path.begin(), path.end() - 1);
  DockNode* parent = node_at(*root, parent_path);
  if (parent == nullptr || parent->as_split() == nullptr) return std::nullopt;
  SplitNode* s = parent->as_split();
  // Both children go to locals before the parent is overwritten, because that assignment destroys
  // the split that owns them. The sibling then stands where the split was.
  DockNode taken = std::move(path.back() == 0 ? *s->first : *s->second);
  DockNode other = std::move(path.back() == 0 ? *s->second : *s->first);
  *parent = std::move(other);
  return taken;
}

// Adds the part's panels to an existing group, tab node or stack; without a position they go at
// the end. It reads `part.groups` and not `part.root`, so a window with several splits arrives as
// one flat list. Splits and docks cannot take panels directly and give `DestinationMissing`.
DockResult insert_panels_at(Layout& l, const PanelAddress& a, std::optional<std::size_t> position,
                            const DetachedPart& part) {
  auto [panels, active] = flatten_groups(part.groups);
  if (a.kind == PanelAddress::Kind::RootGroup) {
    Group* g = l.group_at(a.path, a.column, a.group);
    if (g == nullptr) return code(DockError::DestinationMissing);
    splice_panels(g->panels, g->active, position.value_or(g->panels.size()), panels, active);
    return kDockOk;
  }
  DockNode* n = nullptr;
  if (a.kind == PanelAddress::Kind::FloatingNode) {
    if (a.tree < l.floating.size()) n = node_at(l.floating[a.tree].root, a.path);
  } else if (l.root) {
    n = node_at(*l.root, a.path);
  }
  if (n == nullptr) return code(DockError::DestinationMissing);
  if (TabsNode* t = n->as_tabs()) {
    splice_panels(t->panels, t->active, position.value_or(t->panels.size()), panels, active);
    return kDockOk;
  }
  if (StackNode* st = n->as_stack()) {
    std::size_t at = position && *position <= st->entries.size() ? *position : st->entries.size();
    for (Panel p : panels) {
      st->entries.insert(st->entries.begin() + static_cast<std::ptrdiff_t>(at), StackEntry{p, true, std::nullopt});
      // Stepping on after each insert keeps the panels in their order.
      ++at;
    }
    return kDockOk;
  }
  return code(DockError::DestinationMissing);
}

namespace {
// Removes the dock at path when it lost its last column.
void drop_empty_dock(Layout& l, const NodePath& path) {
  // Run after a column was erased. Removing the dock promotes its sibling, or clears the root if
  // the dock was the whole tree, so the caller's path must not be used afterwards.
  const DockNode* n = l.root ? node_at(*l.root, path) : nullptr;
  if (n != nullptr && n->as_dock() != nullptr && n->as_dock()->columns.empty()) remove_node_at(l, false, 0, path);
}
}  // namespace

// Cuts the part around `p` out of the layout and returns it in the form `attach` takes. The scope
// decides how much goes: the docked column, the whole floating window, or the group that holds
// `p`. Column and window scope refuse a panel that lives in the other kind of place.
DockExpected<DetachedPart> take_out(Layout& l, Panel p, DetachScope scope) {
  auto a = l.find_panel(p);
  if (!a) return DockError::SourceMissing;
  DetachedPart part;
  if (scope == DetachScope::Column) {
    if (a->kind != PanelAddress::Kind::RootGroup) return DockError::UnsupportedPlacement;
    DockNode* n = node_at(*l.root, a->path);
    DockAreaNode* d = n != nullptr ? n->as_dock() : nullptr;
    if (d == nullptr || a->column >= d->columns.size()) return DockError::SourceMissing;
    // The column is moved out first, since dropping the emptied dock would destroy it.
    Column c = std::move(d->columns[a->column]);
    d->columns.erase(d->columns.begin() + static_cast<std::ptrdiff_t>(a->column));
    drop_empty_dock(l, a->path);
    part.groups = std::move(c.groups);
    part.width = c.width;
    part.iconic_width = c.iconic_width;
    part.iconic = c.iconic;
    return part;
  }
  if (scope == DetachScope::Window) {
    if (a->kind != PanelAddress::Kind::FloatingNode) return DockError::UnsupportedPlacement;
    if (a->tree >= l.floating.size()) return DockError::SourceMissing;
    FloatingTree t = std::move(l.floating[a->tree]);
    l.floating.erase(l.floating.begin() + static_cast<std::ptrdiff_t>(a->tree));
    // The groups are copies, because the tree itself travels along in `part.root`. The leaves
    // point into `t.root`, so it may be moved only after this loop.
    for (const auto& [leaf, path] : tree_leaves(t.root)) {
      if (const TabsNode* tn = leaf->as_tabs()) {
        part.groups.push_back(Group{tn->panels, tn->active, false, std::nullopt, std::nullopt});
      } else if (const StackNode* st = leaf->as_stack()) {
        Group g;
        for (const StackEntry& e : st->entries) g.panels.push_back(e.panel);
        part.groups.push_back(std::move(g));
      } else if (const DockAreaNode* d = leaf->as_dock()) {
        for (const Column& c : d->columns) part.groups.insert(part.groups.end(), c.groups.begin(), c.groups.end());
      }
    }
    // Identity and geometry go with the part, so that floating it again can restore the same
    // window.
    part.id = t.id;
    part.rect = t.rect;
    part.native = t.native;
    part.minimized = t.minimized;
    part.width = t.rect.w;
    part.root = std::move(t.root);
    return part;
  }
  // Group scope.
  if (a->kind == PanelAddress::Kind::RootGroup) {
    DockNode* n = node_at(*l.root, a->path);
    DockAreaNode* d = n != nullptr ? n->as_dock() : nullptr;
    if (d == nullptr || a->column >= d->columns.size() || a->group >= d->columns[a->column].groups.size())
      return DockError::SourceMissing;
    Column& c = d->columns[a->column];
    // The width is read now because the column may be erased below, which ends the life of `c`.
    part.width = c.width;
    part.groups.push_back(std::move(c.groups[a->group]));
    c.groups.erase(c.groups.begin() + static_cast<std::ptrdiff_t>(a->group));
    if (c.groups.empty()) d->columns.erase(d->columns.begin() + static_cast<std::ptrdiff_t>(a->column));
    drop_empty_dock(l, a->path);
    return part;
  }
  const bool floating = a->kind == PanelAddress::Kind::FloatingNode;
  DockNode* root = floating ? (a->tree < l.floating.size() ? &l.floating[a->tree].root : nullptr)
                            : (l.root ? &*l.root : nullptr);
  DockNode* n = root != nullptr ? node_at(*root, a->path) : nullptr;
  if (n == nullptr) return DockError::SourceMissing;
  std::optional<FloatingTree> window;  // the floating tree, when taken whole
  if (floating) {
    part.width = l.floating[a->tree].rect.w;
    // Copied before the removal, which erases the window's entry. It applies when the leaf is the
    // window's whole tree; a leaf from a split leaves its window, with its identity, behind.
    if (a->path.empty()) window = l.floating[a->tree];
  }
  // From a stack of two or more just the entry of `p` leaves, with its height and its open flag
  // inverted for the group. A stack of one is taken as a whole node below, so that no empty stack
  // stays in the tree. Tab nodes also go whole, with all their tabs.
  if (StackNode* st = n->as_stack(); st != nullptr && st->entries.size() >= 2) {
    auto it = std::find_if(st->entries.begin(), st->entries.end(), [&](const StackEntry& e) { return e.panel == p; });
    if (it == st->entries.end()) return DockError::SourceMissing;
    part.groups.push_back(Group{{p}, 0, !it->open, it->height, std::nullopt});
    st->entries.erase(it);
    return part;
  }
  auto taken = remove_node_at(l, floating, a->tree, a->path);
  if (!taken) return DockError::SourceMissing;
  if (const TabsNode* tn = taken->as_tabs()) {
    part.groups.push_back(Group{tn->panels, tn->active, false, std::nullopt, std::nullopt});
  } else if (const StackNode* st = taken->as_stack(); st != nullptr && st->entries.size() == 1) {
    const StackEntry& e = st->entries.front();
    part.groups.push_back(Group{{e.panel}, 0, !e.open, e.height, std::nullopt});
  } else {
    return DockError::SourceMissing;
  }
  if (window) {
    part.id = window->id;
    part.rect = window->rect;
    part.native = window->native;
    part.minimized = window->minimized;
  }
  return part;
}

// Puts a part into the layout as a floating window, a new column or beside an anchor panel. Parts
// without groups or with an empty group are refused up front.
DockResult attach(Layout& l, DetachedPart part, const DockDestination& dest, const PanelPredicate& main_area) {
  if (part.groups.empty() ||
      std::any_of(part.groups.begin(), part.groups.end(), [](const Group& g) { return g.panels.empty(); }))
    return code(DockError::SourceMissing);
  switch (dest.kind) {
    case DockDestination::Kind::Float: {
      // The destination's rectangle wins over the part's own. With neither, the window opens at
      // (48, 48), 320 high and as wide as the part was, or 260.
      Rect r = dest.rect ? *dest.rect : part.rect ? *part.rect : Rect{48, 48, part.width.value_or(260.0f), 320};
      auto coord = [](float v) { return std::isfinite(v) && std::fabs(v) <= kMaxExtent; };
      if (!coord(r.x) || !coord(r.y) || !positive_size(r.w) || !positive_size(r.h))
        return code(DockError::InvalidGeometry);
      // A part that kept its tree floats with its splits intact; otherwise its groups are stacked
      // by height.
      std::optional<DockNode> root = part.root ? std::move(part.root) : groups_to_split_chain(std::move(part.groups));
      if (!root) return code(DockError::SourceMissing);
      FloatingTree t;
      t.id = part.id ? *part.id : next_floating_tree_id();
      t.root = std::move(*root);
      t.rect = r;
      if (!dest.rect) t.native = part.native;
      t.minimized = part.minimized;
      l.floating.push_back(std::move(t));
      return kDockOk;
    }
    case DockDestination::Kind::NewColumn: {
      Column col{std::move(part.groups), part.width.value_or(240.0f), part.iconic, part.iconic_width};
      auto dock_path = l.find_dock_path(dest.side);
      if (!dock_path) {
        // Read before the column is moved into the dock, since the split around the dock needs it
        // as its fixed size.
        const float w = col.width;
        DockNode dock(DockAreaNode{dest.side, {std::move(col)}});
        if (!l.root) {
          l.root = std::move(dock);
        } else if (dest.side == Side::Start) {
          l.root = DockNode::split(SplitAxis::Horizontal, {SplitKind::FixedFirst, w}, std::move(dock), std::move(*l.root));
        } else {
          l.root = DockNode::split(SplitAxis::Horizontal, {SplitKind::FixedSecond, w}, std::move(*l.root), std::move(dock));
        }
        return kDockOk;
      }
      DockNode* n = node_at(*l.root, *dock_path);
      DockAreaNode* d = n != nullptr ? n->as_dock() : nullptr;
      if (d == nullptr) return code(DockError::DestinationMissing);
      // An existing dock on that side is filled only while it has no columns; beside existing ones
      // a column is placed by an anchor.
      if (!d->columns.empty()) return code(DockError::UnsupportedPlacement);
      d->columns.push_back(std::move(col));
      return kDockOk;
    }
    case DockDestination::Kind::Place: break;
  }
  const Placement& pl = dest.placement;
  // The anchor must still be in the layout: a panel that was taken out with the part is not found
  // here.
  auto a = l.find_panel(dest.anchor);
  if (!a) return code(DockError::DestinationMissing);
  const bool in_float = a->kind == PanelAddress::Kind::FloatingNode;
  auto tree_root = [&]() -> DockNode* {
    if (in_float) return a->tree < l.floating.size() ? &l.floating[a->tree].root : nullptr;
    return l.root ? &*l.root : nullptr;
  };
  // Moves the content out of `part`, so it may run once per call. Without a tree the groups become
  // one tab node, not a chain of splits as when floating.
  auto new_node = [&]() {
    if (part.root) return std::move(*part.root);
    auto [panels, active] = flatten_groups(part.groups);
    return DockNode::tabs(std::move(panels), active);
  };
  switch (pl.kind) {
    case Placement::Kind::Tab: {
      std::optional<std::size_t> pos;
      if (pl.before) {
        // A named `before` that is not in the anchor's node is an error here, not a request for
        // the end.
        pos = l.index_in_node(*a, *pl.before);
        if (!pos) return code(DockError::DestinationMissing);
      }
      return insert_panels_at(l, *a, pos, part);
    }
    case Placement::Kind::Split:
    case Placement::Kind::SplitSized: {
      // The centre of a plain split means joining the anchor's list right behind it. This comes
      // before the docked group test, so it works in docks too; a sized split at the centre is
      // refused by `split_sized`.
      if (pl.kind == Placement::Kind::Split && pl.zone == Zone::Center) {
        auto idx = l.index_in_node(*a, dest.anchor);
        return insert_panels_at(l, *a, idx ? std::optional<std::size_t>(*idx + 1) : std::nullopt, part);
      }
      // The path of a docked group ends at its dock, so a split there would wrap the whole dock
      // and not the group.
      if (a->kind == PanelAddress::Kind::RootGroup) return code(DockError::UnsupportedPlacement);
      DockNode* root = tree_root();
      if (root == nullptr) return code(DockError::DestinationMissing);
      if (pl.kind == Placement::Kind::Split)
        return split_at_path(*root, a->path, new_node(), pl.zone) ? kDockOk : code(DockError::DestinationMissing);
      return split_sized(*root, a->path, new_node(), pl.zone, pl.size, pl.outer) ? kDockOk
                                                                                 : code(DockError::UnsupportedPlacement);
    }
    case Placement::Kind::Group: {
      // Floating trees have no columns, so above or below becomes a vertical neighbour by a plain
      // split. `pl.height` is not used on this way. The nested call cannot come back here, as its
      // kind is `Split`.
      if (in_float)
        return attach(l, std::move(part), DockDestination::place(Placement::split(pl.below ? Zone::Bottom : Zone::Top), dest.anchor),
                      main_area);
      if (pl.height && !non_negative_size(*pl.height)) return code(DockError::InvalidGeometry);
      if (pl.height)
        for (Group& g : part.groups) g.height = pl.height;
      if (a->kind != PanelAddress::Kind::RootGroup) return code(DockError::UnsupportedPlacement);
      Column* c = l.column_at(a->path, a->column);
      if (c == nullptr) return code(DockError::DestinationMissing);
      // Below group 1 gives index 2, above it gives 1. The part's groups go in there in order and
      // stay separate.
      std::size_t at = std::min(a->group + (pl.below ? 1 : 0), c->groups.size());
      c->groups.insert(c->groups.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(part.groups.begin()),
                       std::make_move_iterator(part.groups.end()));
      return kDockOk;
    }
    case Placement::Kind::Column: {
      if (a->kind != PanelAddress::Kind::RootGroup) return code(DockError::UnsupportedPlacement);
      DockNode* n = l.root ? node_at(*l.root, a->path) : nullptr;
      DockAreaNode* d = n != nullptr ? n->as_dock() : nullptr;
      if (d == nullptr) return code(DockError::DestinationMissing);
      // The part's own width comes first, then the anchor column's. It is read before the insert,
      // which can move the columns.
      float width = part.width ? *part.width : a->column < d->columns.size() ? d->columns[a->column].width : 240.0f;
      std::size_t at = std::min(a->column + (pl.after ? 1 : 0), d->columns.size());
      d->columns.insert(d->columns.begin() + static_cast<std::ptrdiff_t>(at),
                        Column{std::move(part.groups), width, part.iconic, part.iconic_width});
      return kDockOk;
    }
    case Placement::Kind::Edge: {
      if (pl.zone == Zone::Center) return code(DockError::UnsupportedPlacement);
      // The caller's main area counts only if the anchor belongs to it; otherwise the path is
      // looked up with a predicate that matches no panel.
      PanelPredicate pred = main_area && main_area(dest.anchor) ? main_area : never_true();
      // The anchor may be in a floating window while nothing is docked, so finding it does not
      // prove that there is a root.
      if (!l.root) return code(DockError::DestinationMissing);
      NodePath path = l.main_area_path(pl.zone, pred);
      DockNode* n = node_at(*l.root, path);
      if (n == nullptr) return code(DockError::DestinationMissing);
      if (n->as_dock() != nullptr) return code(DockError::UnsupportedPlacement);
      auto [panels, active] = flatten_groups(part.groups);
      DockNode fresh = DockNode::tabs(std::move(panels), active);
      DockNode old = std::move(*n);
      // The ratio is the first child's share, so 0.25 and 0.75 both leave the new node a quarter.
      if (zone_on_first(pl.zone))
        *n = DockNode::split(zone_axis(pl.zone), SplitSize::ratio(0.25f), std::move(fresh), std::move(old));
      else
        *n = DockNode::split(zone_axis(pl.zone), SplitSize::ratio(0.75f), std::move(old), std::move(fresh));
      return kDockOk;
    }
  }
  return code(DockError::UnsupportedPlacement);
}

}  // namespace vrell
