/*
 * Implements the docking tree and the layout built from it: searching, addressing, comparing and
 * validating. A layout holds an optional root tree and a list of floating trees, whose inner nodes
 * are splits and whose leaves are tabs, stacks or dock areas. A NodePath names a node by its steps
 * from the root, 0 for the first child and 1 for the second, and stays meaningful only while the
 * tree keeps its shape. The walks use explicit stacks and stop at a node limit, so they end even
 * on a tree that has not been validated. Validation reports the first broken rule as a DockResult.
 */
#include "vrell-libs/ui/docking/tree.hpp"

#include <algorithm>
#include <cmath>

namespace vrell {

namespace {
// Indexed by the numeric value of Panel, so the order here must follow the enum.
constexpr std::string_view kTreePanelNames[kPanelCount] = {"Graph",  "Explorer",   "Library", "View3d",
                                                       "View2d", "Properties", "Console", "History"};
// Indexed by the numeric error code, 0 to 8; a new error needs its text at the matching position
// and the bound in dock_error_text raised.
constexpr std::string_view kErrorTexts[9] = {
    "docking layout exceeds its size or depth limit",
    "panel occurs in more than one docking location",
    "source panel is not present in the docking layout",
    "docking destination is no longer present",
    "active docking tab is out of bounds",
    "docking geometry is not finite and bounded",
    "docking destination does not support this placement",
    "this panel does not allow the requested docking operation",
    "docking data was saved by a newer version",
};
}  // namespace

std::string_view panel_name(Panel p) noexcept {
  auto i = static_cast<std::size_t>(p);
  // The range check matters because an enum value cast from a number can lie outside the table.
  return i < kPanelCount ? kTreePanelNames[i] : std::string_view("?");
}

SplitAxis zone_axis(Zone z) noexcept {
  // Center has no axis of its own and falls in with Left and Right as Horizontal.
  return z == Zone::Top || z == Zone::Bottom ? SplitAxis::Vertical : SplitAxis::Horizontal;
}
bool zone_on_first(Zone z) noexcept { return z == Zone::Left || z == Zone::Top; }

std::string dock_error_text(DockResult c) {
  if (c < 9) return std::string(kErrorTexts[c]);
  return "docking error " + std::to_string(c);
}
std::string dock_error_text(DockError e) { return dock_error_text(code(e)); }

bool is_pinned(const PanelRules& r, bool lock) noexcept {
  // A panel that accepts tabs is not pinned under any lock. Otherwise it is pinned when it can be
  // neither moved nor closed, or when the lock is on.
  return !r.accepts_tabs && ((!r.movable && !r.closable) || lock);
}

bool SplitNode::operator==(const SplitNode& o) const {
  return axis == o.axis && size == o.size && first == o.first && second == o.second;
}

// ---------------------------------------------------------------------------
// Value rules

bool valid_rect(const Rect& r) noexcept {
  // The position may be negative, as for a window left of the origin, but width and height must be
  // above zero. The isfinite test rejects NaN and infinity.
  auto coord = [](float v) { return std::isfinite(v) && std::fabs(v) <= kMaxExtent; };
  return coord(r.x) && coord(r.y) && coord(r.w) && r.w > 0 && std::isfinite(r.h) && r.h > 0 && r.h <= kMaxExtent;
}
bool non_negative_size(float v) noexcept { return std::isfinite(v) && v >= 0 && v <= kMaxExtent; }
bool positive_size(float v) noexcept { return std::isfinite(v) && v > 0 && v <= kMaxExtent; }
bool acceptable_split_size(const SplitSize& s) noexcept {
  if (!std::isfinite(s.value) || s.value < 0) return false;
  // The limit depends on the kind: 1.5 is refused as a ratio but accepted as an absolute size.
  // Zero passes for both.
  return s.value <= (s.kind == SplitKind::Ratio ? 1.0f : kMaxExtent);
}
bool valid_monitor(const Monitor& m) noexcept {
  return valid_rect(m.rect) && std::isfinite(m.scale) && m.scale > 0;
}
bool valid_monitor_size(const std::array<float, 2>& s) noexcept {
  return std::isfinite(s[0]) && std::fabs(s[0]) <= kMaxExtent && s[0] > 0 && s[1] > 0 && std::isfinite(s[1]) &&
         s[1] <= kMaxExtent;
}

// ---------------------------------------------------------------------------
// Walks over one tree

std::vector<std::pair<const DockNode*, NodePath>> tree_leaves(const DockNode& root) {
  std::vector<std::pair<const DockNode*, NodePath>> out;
  std::vector<std::pair<const DockNode*, NodePath>> stack;
  stack.emplace_back(&root, NodePath{});
  std::size_t taken = 0;
  // Splits count towards the limit as well as leaves. Past it the remaining leaves are left out
  // without a signal, so the result is complete only for trees within the limit.
  while (!stack.empty() && taken < kMaxTreeNodes) {
    auto [node, path] = std::move(stack.back());
    stack.pop_back();
    ++taken;
    if (const SplitNode* s = node->as_split()) {
      // The path is copied before the 0 is appended, since both children extend the parent's path.
      NodePath second = path;
      second.push_back(1);
      path.push_back(0);
      // The second child is pushed first so that the first child is popped next, which yields the
      // leaves in tree order.
      stack.emplace_back(&*s->second, std::move(second));
      stack.emplace_back(&*s->first, std::move(path));
    } else {
      out.emplace_back(node, std::move(path));
    }
  }
  return out;
}

namespace {
// Appends a leaf's panels in order; false once the cap is reached.
bool leaf_panels(const DockNode& leaf, std::vector<Panel>& out, std::size_t cap) {
  auto add = [&](Panel p) {
    // The cap is compared with the whole output, so it is shared by successive leaves that append
    // to one list.
    if (out.size() >= cap) return false;
    out.push_back(p);
    return true;
  };
  if (const TabsNode* t = leaf.as_tabs()) {
    for (Panel p : t->panels)
      if (!add(p)) return false;
  } else if (const StackNode* s = leaf.as_stack()) {
    for (const StackEntry& e : s->entries)
      if (!add(e.panel)) return false;
  } else if (const DockAreaNode* d = leaf.as_dock()) {
    for (const Column& c : d->columns)
      for (const Group& g : c.groups)
        for (Panel p : g.panels)
          if (!add(p)) return false;
  }
  return true;
}
}  // namespace

std::vector<Panel> dock_tree_panels(const DockNode& root) {
  std::vector<Panel> out;
  for (const auto& [leaf, path] : tree_leaves(root))
    if (!leaf_panels(*leaf, out, kMaxPanels)) break;
  return out;
}

std::optional<Panel> tree_lead_panel(const DockNode& root) {
  // The first leaf of tree_leaves: down the first children, each split
  // taken counting towards the walk's node limit.
  const DockNode* node = &root;
  for (std::size_t taken = 1; node->as_split() != nullptr; ++taken) {
    if (taken >= kMaxTreeNodes) return std::nullopt;
    node = &*node->as_split()->first;
  }
  if (const TabsNode* t = node->as_tabs()) {
    // Tabs answer with the active panel, whereas first_panel answers with the first one listed. A
    // dock area has no lead panel and gives an empty result.
    if (t->active < t->panels.size()) return t->panels[t->active];
    return std::nullopt;
  }
  if (const StackNode* s = node->as_stack()) {
    if (s->entries.empty()) return std::nullopt;
    return s->entries.front().panel;
  }
  return std::nullopt;
}

const DockNode* node_at(const DockNode& root, const NodePath& path) {
  const DockNode* n = &root;
  for (std::uint8_t step : path) {
    const SplitNode* s = n->as_split();
    // A path that goes on below a leaf is stale or foreign and yields null; an empty path yields
    // the root itself.
    if (s == nullptr) return nullptr;
    n = step == 0 ? &*s->first : &*s->second;
  }
  return n;
}
DockNode* node_at(DockNode& root, const NodePath& path) {
  // Casting const away is sound because the root was passed in as non-const.
  return const_cast<DockNode*>(node_at(static_cast<const DockNode&>(root), path));
}

void DockNode::collect_panels(std::vector<Panel>& out) const {
  if (const SplitNode* s = as_split()) {
    s->first->collect_panels(out);
    s->second->collect_panels(out);
    return;
  }
  // The largest size_t serves as the cap, so nothing is cut off here, unlike in dock_tree_panels.
  leaf_panels(*this, out, static_cast<std::size_t>(-1));
}

std::optional<Panel> DockNode::first_panel() const {
  if (const SplitNode* s = as_split()) {
    // The second child is asked when the first holds no panel at all, as with a dock area without
    // columns.
    if (auto p = s->first->first_panel()) return p;
    return s->second->first_panel();
  }
  if (const TabsNode* t = as_tabs()) {
    if (t->panels.empty()) return std::nullopt;
    return t->panels.front();
  }
  if (const StackNode* st = as_stack()) {
    if (st->entries.empty()) return std::nullopt;
    return st->entries.front().panel;
  }
  for (const Column& c : as_dock()->columns)
    for (const Group& g : c.groups)
      if (!g.panels.empty()) return g.panels.front();
  return std::nullopt;
}

StackEntry* DockNode::find_stack_entry(Panel p) {
  if (SplitNode* s = as_split()) {
    if (StackEntry* e = s->first->find_stack_entry(p)) return e;
    return s->second->find_stack_entry(p);
  }
  if (StackNode* st = as_stack()) {
    for (StackEntry& e : st->entries)
      if (e.panel == p) return &e;
  }
  return nullptr;
}

// Describes where a panel sits in terms of its neighbours, so the place can be named without a
// path. The innermost list is asked first; a panel alone in its leaf has no anchor there, and the
// enclosing splits supply one on the way back up.
std::optional<Location> DockNode::place_of_panel(Panel p) const {
  auto list_place = [&](const std::vector<Panel>& list) -> std::optional<Location> {
    auto it = std::find(list.begin(), list.end(), p);
    if (it == list.end()) return std::nullopt;
    Location loc;
    auto next = it + 1;
    // The place is given as before the next tab, or at the end. In A, B, C, panel B yields before
    // C with anchor A, and C yields the end with anchor A.
    loc.placement = Placement::tab(next != list.end() ? std::optional<Panel>(*next) : std::nullopt);
    for (Panel q : list) {
      if (q != p) {
        loc.anchor = q;
        break;
      }
    }
    return loc;
  };
  if (const TabsNode* t = as_tabs()) return list_place(t->panels);
  if (const StackNode* st = as_stack()) {
    std::vector<Panel> list;
    const StackEntry* mine = nullptr;
    for (const StackEntry& e : st->entries) {
      list.push_back(e.panel);
      if (mine == nullptr && e.panel == p) mine = &e;
    }
    auto loc = list_place(list);
    // Whenever the list search succeeds, mine is set, because both looked for the same panel in
    // the same entries.
    if (loc) loc->stack = std::pair{mine->open, mine->height};
    return loc;
  }
  if (const SplitNode* s = as_split()) {
    bool in_first = true;
    auto loc = s->first->place_of_panel(p);
    if (!loc) {
      in_first = false;
      loc = s->second->place_of_panel(p);
    }
    // An anchor found deeper is closer and is kept. Without one, this split describes the place,
    // unless its other side is empty too, in which case the next split up gets its turn.
    if (!loc || loc->anchor) return loc;
    std::vector<Panel> other;
    (in_first ? *s->second : *s->first).collect_panels(other);
    if (other.empty()) return loc;
    // Names the side of the split the panel is on: the first child of a horizontal split is Left,
    // the second child of a vertical one is Bottom.
    Zone z = s->axis == SplitAxis::Horizontal ? (in_first ? Zone::Left : Zone::Right)
                                              : (in_first ? Zone::Top : Zone::Bottom);
    loc->placement = Placement::split(z);
    loc->size = s->size;
    loc->anchor = other.front();
    loc->sibling = std::move(other);
    return loc;
  }
  return std::nullopt;
}

// Reduces a tree to its arrangement so that two trees can be compared without their sizes. Nested
// splits along one axis look alike on screen however they are grouped, so (A|B)|C and A|(B|C) both
// become A|(B|C) with every ratio at 0.5.
DockNode DockNode::canonical() const {
  if (const SplitNode* s = as_split()) {
    // Operands of the longest same-axis chain, in tree order.
    std::vector<const DockNode*> operands;
    std::vector<const DockNode*> stack{this};
    while (!stack.empty()) {
      const DockNode* n = stack.back();
      stack.pop_back();
      const SplitNode* ns = n->as_split();
      if (ns != nullptr && ns->axis == s->axis) {
        stack.push_back(&*ns->second);
        stack.push_back(&*ns->first);
      } else {
        operands.push_back(n);
      }
    }
    // Rebuilds the chain from the back, each operand going in front of what is already joined. The
    // node itself is a split on this axis, so there are at least two operands and back() is valid.
    DockNode acc = operands.back()->canonical();
    for (std::size_t i = operands.size() - 1; i-- > 0;)
      acc = DockNode::split(s->axis, SplitSize::ratio(0.5f), operands[i]->canonical(), std::move(acc));
    return acc;
  }
  if (const StackNode* st = as_stack()) {
    StackNode out = *st;
    // Heights go, but the order of the entries and their open flags stay, so opening an entry
    // still counts as a change.
    for (StackEntry& e : out.entries) e.height.reset();
    return DockNode(std::move(out));
  }
  if (const DockAreaNode* d = as_dock()) {
    DockAreaNode out = *d;
    for (Column& c : out.columns) {
      // A width of 0 fails validation, so a canonical tree with columns serves for comparison and
      // must not be used as a live layout.
      c.width = 0;
      c.iconic_width.reset();
      for (Group& g : c.groups) g.height.reset();
    }
    return DockNode(std::move(out));
  }
  // Tabs are returned unchanged, active index included.
  return *this;
}

std::optional<std::size_t> nearest_split_on_side(const NodePath& path, const std::vector<const DockNode*>& ancestors,
                                                 std::size_t depth_limit, Zone zone, SplitAxis axis) {
  // A node in the second child has its split on the left or top, so step 1 is the wanted side for
  // Left and Top, and step 0 for the others.
  const std::uint8_t near = zone == Zone::Left || zone == Zone::Top ? 1 : 0;
  for (int pass = 0; pass < 2; ++pass) {
    // Goes from the deepest step outwards, and the first pass accepts only splits on the wanted
    // side. With path 1, 0, zone Left and both splits horizontal, the result is 0: the deeper
    // split borders the node on its right and would be taken only in the second pass.
    for (std::size_t j = path.size(); j-- > 0;) {
      if (j >= depth_limit || j >= ancestors.size()) continue;
      if ((path[j] == near) != (pass == 0)) continue;
      const SplitNode* s = ancestors[j] != nullptr ? ancestors[j]->as_split() : nullptr;
      if (s != nullptr && s->axis == axis) return j;
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Walks over a layout

namespace {
// Calls visit(leaf, path) for each leaf under `root` in tree_leaves' order
// (first children first, at most kMaxTreeNodes nodes taken), keeping one
// path for the walk rather than one per node; false once visit returned
// false.
template <class Visit>
bool walk_leaves(const DockNode& root, Visit&& visit) {
  struct Entry {
    const DockNode* node;
    std::size_t depth;
    std::uint8_t step;  // the last step of its path
  };
  std::vector<Entry> stack{{&root, 0, 0}};
  NodePath path;
  std::size_t taken = 0;
  while (!stack.empty() && taken < kMaxTreeNodes) {
    const Entry e = stack.back();
    stack.pop_back();
    ++taken;
    // Every node taken since the parent lies below it, so the path up to
    // the parent is still in place.
    path.resize(e.depth);
    // Replaces the step left by the sibling visited earlier. For (A|B)|C the visits see 0 0, then
    // 0 1, then 1, all in the same buffer.
    if (e.depth > 0) path[e.depth - 1] = e.step;
    if (const SplitNode* s = e.node->as_split()) {
      stack.push_back({&*s->second, e.depth + 1, 1});
      stack.push_back({&*s->first, e.depth + 1, 0});
    } else if (!visit(*e.node, path)) {
      return false;
    }
  }
  // True also when the node limit ended the walk, so it does not prove that each leaf was seen.
  return true;
}

// Where find_panel places a panel, with the path borrowed from the walk.
struct PlaceInWalk {
  PanelAddress::Kind kind;
  std::size_t tree;
  const NodePath& path;
  std::size_t column, group;
  PanelAddress address() const { return PanelAddress{kind, tree, path, column, group}; }
};

// Calls visit(panel, place) for each panel of a leaf as find_panel finds
// it there; false once visit returned false. Floating trees answer tab and
// stack leaves only.
template <class Visit>
bool leaf_places(const DockNode& leaf, const NodePath& path, std::optional<std::size_t> floating_tree,
                 Visit&& visit) {
  // Panels of one tabs or stack node all get this same address, with column and group at 0;
  // panels_share_node relies on that equality.
  const PlaceInWalk node_place{floating_tree ? PanelAddress::Kind::FloatingNode : PanelAddress::Kind::RootNode,
                               floating_tree.value_or(0), path, 0, 0};
  if (const TabsNode* tn = leaf.as_tabs()) {
    for (Panel p : tn->panels)
      if (!visit(p, node_place)) return false;
  } else if (const StackNode* st = leaf.as_stack()) {
    for (const StackEntry& e : st->entries)
      if (!visit(e.panel, node_place)) return false;
  } else if (const DockAreaNode* d = leaf.as_dock(); d != nullptr && !floating_tree) {
    for (std::size_t c = 0; c < d->columns.size(); ++c)
      for (std::size_t g = 0; g < d->columns[c].groups.size(); ++g)
        for (Panel p : d->columns[c].groups[g].panels)
          if (!visit(p, PlaceInWalk{PanelAddress::Kind::RootGroup, 0, path, c, g})) return false;
  }
  return true;
}

// Walks the floating trees, then the root tree, as find_panel searches.
template <class Visit>
void walk_panel_places(const Layout& l, Visit&& visit) {
  // Floating trees come first, so if a panel occurred twice in a layout not yet validated, the
  // floating one would be found.
  for (std::size_t t = 0; t < l.floating.size(); ++t) {
    const bool more = walk_leaves(l.floating[t].root, [&](const DockNode& leaf, const NodePath& path) {
      return leaf_places(leaf, path, t, visit);
    });
    if (!more) return;
  }
  if (l.root) walk_leaves(*l.root, [&](const DockNode& leaf, const NodePath& path) {
    return leaf_places(leaf, path, std::nullopt, visit);
  });
}
}  // namespace

std::optional<PanelAddress> Layout::find_panel(Panel p) const {
  std::optional<PanelAddress> found;
  walk_panel_places(*this, [&](Panel q, const PlaceInWalk& place) {
    if (q != p) return true;
    found = place.address();
    // Returning false ends the walk at the first match.
    return false;
  });
  return found;
}

void Layout::for_each_panel_address(const std::function<void(Panel, const PanelAddress&)>& visit) const {
  walk_panel_places(*this, [&](Panel p, const PlaceInWalk& place) {
    visit(p, place.address());
    return true;
  });
}

// Lists the root tree before the floating trees, the reverse of the order in which find_panel
// searches. The cap of kMaxPanels applies to the whole list, and reaching it ends the listing
// early.
std::vector<Panel> Layout::panels() const {
  std::vector<Panel> out;
  auto add = [&](const DockNode& leaf, const NodePath&) { return leaf_panels(leaf, out, kMaxPanels); };
  if (root && !walk_leaves(*root, add)) return out;
  for (const FloatingTree& t : floating)
    if (!walk_leaves(t.root, add)) return out;
  return out;
}

bool Layout::contains_panel(Panel p) const {
  auto ps = panels();
  return std::find(ps.begin(), ps.end(), p) != ps.end();
}

const Column* Layout::column_at(const NodePath& path, std::size_t column) const {
  if (!root) return nullptr;
  const DockNode* n = node_at(*root, path);
  // The path has to end at a dock area of the root tree; a path to another kind of node, or one
  // that no longer fits, gives null.
  const DockAreaNode* d = n != nullptr ? n->as_dock() : nullptr;
  if (d == nullptr || column >= d->columns.size()) return nullptr;
  return &d->columns[column];
}
Column* Layout::column_at(const NodePath& path, std::size_t column) {
  return const_cast<Column*>(static_cast<const Layout*>(this)->column_at(path, column));
}
const Group* Layout::group_at(const NodePath& path, std::size_t column, std::size_t group) const {
  const Column* c = column_at(path, column);
  if (c == nullptr || group >= c->groups.size()) return nullptr;
  return &c->groups[group];
}
Group* Layout::group_at(const NodePath& path, std::size_t column, std::size_t group) {
  return const_cast<Group*>(static_cast<const Layout*>(this)->group_at(path, column, group));
}

namespace {
const DockNode* address_node(const Layout& l, const PanelAddress& a) {
  // The two root kinds share the lookup below. For a RootGroup address the result is the dock
  // area, not the group, since column and group are not part of the path.
  if (a.kind == PanelAddress::Kind::FloatingNode) {
    if (a.tree >= l.floating.size()) return nullptr;
    return node_at(l.floating[a.tree].root, a.path);
  }
  if (!l.root) return nullptr;
  return node_at(*l.root, a.path);
}
}  // namespace

std::optional<std::size_t> Layout::index_in_node(const PanelAddress& a, Panel p) const {
  auto index_of = [&](const std::vector<Panel>& list) -> std::optional<std::size_t> {
    auto it = std::find(list.begin(), list.end(), p);
    if (it == list.end()) return std::nullopt;
    return static_cast<std::size_t>(it - list.begin());
  };
  // Group addresses are handled apart because their path stops at the dock area and the panels sit
  // two levels further down.
  if (a.kind == PanelAddress::Kind::RootGroup) {
    const Group* g = group_at(a.path, a.column, a.group);
    if (g == nullptr) return std::nullopt;
    return index_of(g->panels);
  }
  const DockNode* n = address_node(*this, a);
  if (n == nullptr) return std::nullopt;
  if (const TabsNode* t = n->as_tabs()) return index_of(t->panels);
  if (const StackNode* st = n->as_stack()) {
    for (std::size_t i = 0; i < st->entries.size(); ++i)
      if (st->entries[i].panel == p) return i;
  }
  return std::nullopt;
}

// Collects the panels that would leave together with p. A scope that does not exist where the
// panel sits gives UnsupportedPlacement, and a panel that cannot be found gives SourceMissing.
DockExpected<std::vector<Panel>> Layout::scope_panels(Panel p, DetachScope scope) const {
  auto a = find_panel(p);
  if (!a) return DockError::SourceMissing;
  switch (scope) {
    case DetachScope::Group: {
      if (a->kind == PanelAddress::Kind::RootGroup) {
        const Group* g = group_at(a->path, a->column, a->group);
        if (g == nullptr) return DockError::SourceMissing;
        return g->panels;
      }
      const DockNode* n = address_node(*this, *a);
      if (n == nullptr) return DockError::SourceMissing;
      if (const TabsNode* t = n->as_tabs()) return t->panels;
      // Stack entries are separate panels one above the other, so the group of an entry is that
      // entry alone.
      if (n->as_stack() != nullptr) return std::vector<Panel>{p};
      return DockError::SourceMissing;
    }
    case DetachScope::Column: {
      if (a->kind != PanelAddress::Kind::RootGroup) return DockError::UnsupportedPlacement;
      const Column* c = column_at(a->path, a->column);
      if (c == nullptr) return DockError::SourceMissing;
      std::vector<Panel> out;
      for (const Group& g : c->groups) out.insert(out.end(), g.panels.begin(), g.panels.end());
      return out;
    }
    case DetachScope::Window: {
      if (a->kind != PanelAddress::Kind::FloatingNode) return DockError::UnsupportedPlacement;
      if (a->tree >= floating.size()) return DockError::SourceMissing;
      return dock_tree_panels(floating[a->tree].root);
    }
  }
  return DockError::SourceMissing;
}

std::optional<NodePath> Layout::find_dock_path(Side side) const {
  if (!root) return std::nullopt;
  // The leaf list belongs to this call, so its path can be moved out. The first dock area on the
  // wanted side is taken; validation permits no second one.
  for (auto& [node, path] : tree_leaves(*root))
    if (const DockAreaNode* d = node->as_dock(); d != nullptr && d->side == side) return std::move(path);
  return std::nullopt;
}

// Descends from the root towards the part that holds the main area and stops where going further
// would leave the requested edge or become ambiguous. With a dock beside Explorer above Graph, and
// Graph as main area, Bottom gives 1, 1, while Left gives 1, so that the drop spans both panels.
NodePath Layout::main_area_path(Zone zone, const PanelPredicate& main_area) const {
  NodePath out;
  if (!root) return out;
  auto holds = [&](const DockNode& n) {
    std::vector<Panel> ps;
    n.collect_panels(ps);
    return std::any_of(ps.begin(), ps.end(), [&](Panel p) { return main_area(p); });
  };
  const DockNode* cur = &*root;
  while (const SplitNode* s = cur->as_split()) {
    if (out.size() >= 65) break;
    const bool a = holds(*s->first);
    const bool b = holds(*s->second);
    int step = -1;
    // A vertical split is entered only for Top or Bottom, and only if the main area lies wholly on
    // that side; otherwise the split as a whole is the destination.
    if (s->axis == SplitAxis::Vertical) {
      if (zone == Zone::Top && a && !b) step = 0;
      else if (zone == Zone::Bottom && b && !a) step = 1;
    } else {
      // Dock areas are stepped past before the main area is considered, so the path keeps to the
      // side next to them. If both sides hold main panels, or neither does, the descent ends.
      if (s->first->as_dock() != nullptr) step = 1;
      else if (s->second->as_dock() != nullptr) step = 0;
      else if (a && !b) step = 0;
      else if (b && !a) step = 1;
    }
    if (step < 0) break;
    out.push_back(static_cast<std::uint8_t>(step));
    cur = step == 0 ? &*s->first : &*s->second;
  }
  return out;
}

std::optional<Panel> Layout::pick_panel(const std::vector<Panel>& excluded, bool prefer_pinned,
                                        const PanelPredicate& pinned) const {
  std::vector<Panel> candidates;
  for (Panel p : panels()) {
    if (std::find(excluded.begin(), excluded.end(), p) != excluded.end()) continue;
    auto a = find_panel(p);
    // Panels in floating trees are passed over, so the choice falls in the root tree or stays
    // empty.
    if (a && a->kind != PanelAddress::Kind::FloatingNode) candidates.push_back(p);
  }
  if (candidates.empty()) return std::nullopt;
  for (Panel p : candidates)
    if (pinned(p) == prefer_pinned) return p;
  // The preference is a wish, not a condition: with no match, the first candidate is still
  // returned.
  return candidates.front();
}

bool Layout::panels_share_node(Panel a, Panel b) const {
  auto x = find_panel(a);
  auto y = find_panel(b);
  // Two absent panels do not count as sharing a node, since both addresses must exist first.
  return x && y && *x == *y;
}

DockNode canonical_dock_tree(const DockNode& node) { return node.canonical(); }

Layout Layout::canonical() const {
  Layout out;
  if (root) out.root = canonical_dock_tree(*root);
  out.floating.reserve(floating.size());
  for (const FloatingTree& t : floating) {
    // Only the id, the tree and the minimized flag are carried over. Rectangles and monitor data
    // keep their defaults, so moving or resizing a floating window leaves the layouts equivalent.
    FloatingTree c;
    c.id = t.id;
    c.root = canonical_dock_tree(t.root);
    c.minimized = t.minimized;
    out.floating.push_back(std::move(c));
  }
  return out;
}

bool layouts_equivalent(const Layout& a, const Layout& b) { return a.canonical() == b.canonical(); }

// ---------------------------------------------------------------------------
// Validation

namespace {
// Holds the counts and the panels met so far across the trees of one layout, so a new one is
// needed for each layout checked. A panel docked in the root and also floating is caught as a
// duplicate.
struct Validator {
  std::array<bool, kPanelCount> seen{};
  std::size_t seen_count = 0;
  std::size_t nodes = 0;
  bool dock_side_seen[2] = {false, false};

  DockResult panel(Panel p) {
    if (seen_count >= kMaxPanels) return code(DockError::LimitExceeded);
    auto i = static_cast<std::size_t>(p);
    // The range test has to precede the array access, because the value may come from a bad cast.
    if (i >= kPanelCount) return code(DockError::InvalidGeometry);
    if (seen[i]) return code(DockError::DuplicatePanel);
    seen[i] = true;
    ++seen_count;
    return kDockOk;
  }

  DockResult tree(const DockNode& root, bool is_root_tree) {
    struct Item {
      const DockNode* node;
      std::size_t depth;
      // These flags say whether the node still touches the outer left or right edge of the root
      // tree, the places where a Start or End dock area may stand. Floating trees begin with both
      // false.
      bool left, right;
    };
    std::vector<Item> stack{{&root, 1, is_root_tree, is_root_tree}};
    while (!stack.empty()) {
      Item it = stack.back();
      stack.pop_back();
      if (it.depth > kMaxDepth) return code(DockError::LimitExceeded);
      if (++nodes > kMaxTreeNodes) return code(DockError::LimitExceeded);
      const DockNode& n = *it.node;
      if (const TabsNode* t = n.as_tabs()) {
        if (t->panels.empty()) return code(DockError::InvalidGeometry);
        if (t->panels.size() > kMaxPanels) return code(DockError::LimitExceeded);
        // With the empty case refused above, this check guarantees that panels[active] exists in a
        // validated node.
        if (t->active >= t->panels.size()) return code(DockError::ActiveOutOfBounds);
        for (Panel p : t->panels)
          if (auto r = panel(p); r != kDockOk) return r;
      } else if (const StackNode* st = n.as_stack()) {
        if (st->entries.empty()) return code(DockError::InvalidGeometry);
        if (st->entries.size() > kMaxPanels) return code(DockError::LimitExceeded);
        for (const StackEntry& e : st->entries) {
          if (e.height && !non_negative_size(*e.height)) return code(DockError::InvalidGeometry);
          if (auto r = panel(e.panel); r != kDockOk) return r;
        }
      } else if (const SplitNode* s = n.as_split()) {
        if (!acceptable_split_size(s->size)) return code(DockError::InvalidGeometry);
        const bool h = s->axis == SplitAxis::Horizontal;
        // Only a horizontal split passes an edge on, the left one to its first child and the right
        // one to its second. Start dock | (tabs | End dock) passes, while a dock area below a
        // vertical split is refused.
        stack.push_back({&*s->second, it.depth + 1, false, h && it.right});
        stack.push_back({&*s->first, it.depth + 1, h && it.left, false});
      } else if (const DockAreaNode* d = n.as_dock()) {
        if (!is_root_tree) return code(DockError::UnsupportedPlacement);
        const bool ok_place = d->side == Side::Start ? it.left : it.right;
        if (!ok_place) return code(DockError::UnsupportedPlacement);
        auto side = static_cast<std::size_t>(d->side);
        // Each side may have one dock area in the layout; the flag is set only after this test.
        if (dock_side_seen[side]) return code(DockError::UnsupportedPlacement);
        if (d->columns.size() > kMaxPanels) return code(DockError::LimitExceeded);
        dock_side_seen[side] = true;
        for (const Column& c : d->columns) {
          if (!positive_size(c.width)) return code(DockError::InvalidGeometry);
          if (c.iconic_width && !positive_size(*c.iconic_width)) return code(DockError::InvalidGeometry);
          if (c.groups.empty()) return code(DockError::InvalidGeometry);
          // Columns and groups draw on the same node budget as tree nodes: a column with 3 groups
          // adds 4.
          nodes += c.groups.size() + 1;
          if (nodes > kMaxTreeNodes) return code(DockError::LimitExceeded);
          for (const Group& g : c.groups) {
            if (g.panels.empty()) return code(DockError::InvalidGeometry);
            // A group height may be 0, whereas column, iconic and flyout widths must be above 0.
            if (g.height && !non_negative_size(*g.height)) return code(DockError::InvalidGeometry);
            if (g.flyout_width && !positive_size(*g.flyout_width)) return code(DockError::InvalidGeometry);
            if (g.panels.size() > kMaxPanels) return code(DockError::LimitExceeded);
            if (g.active >= g.panels.size()) return code(DockError::ActiveOutOfBounds);
            for (Panel p : g.panels)
              if (auto r = panel(p); r != kDockOk) return r;
          }
        }
      }
    }
    return kDockOk;
  }
};
}  // namespace

DockResult Layout::validate() const {
  if (floating.size() > kMaxFloatingTrees) return code(DockError::LimitExceeded);
  // One validator serves the root and the floating trees, so the limits and the ban on duplicates
  // hold for the layout as a whole.
  Validator v;
  if (root) {
    if (auto r = v.tree(*root, true); r != kDockOk) return r;
  }
  for (const FloatingTree& t : floating) {
    if (!valid_rect(t.rect)) return code(DockError::InvalidGeometry);
    if (t.native && !valid_rect(*t.native)) return code(DockError::InvalidGeometry);
    if (t.monitor && !valid_monitor(*t.monitor)) return code(DockError::InvalidGeometry);
    if (t.monitor_size && !valid_monitor_size(*t.monitor_size)) return code(DockError::InvalidGeometry);
    if (auto r = v.tree(t.root, false); r != kDockOk) return r;
  }
  return kDockOk;
}

DockResult Workspace::validate() const {
  // Checked before the contents, so data from a newer version is reported as such and not as
  // broken geometry.
  if (version > 2) return code(DockError::NewerVersion);
  if (auto r = layout.validate(); r != kDockOk) return r;
  if (saved) {
    // The saved part is checked by itself and its panels are not entered in seen below, so a panel
    // may appear both there and in the current layout.
    if (auto r = saved->validate(); r != kDockOk) return r;
  }
  if (hidden.size() > kMaxPanels) return code(DockError::LimitExceeded);
  std::array<bool, kPanelCount> seen{};
  auto present = layout.panels();
  // The modulo changes nothing for these panels, because validation above has refused values
  // beyond the panel count.
  for (Panel p : present) seen[static_cast<std::size_t>(p) % kPanelCount] = true;
  for (const HiddenPanel& h : hidden) {
    auto i = static_cast<std::size_t>(h.panel) % kPanelCount;
    // A hidden panel may be neither present in the layout nor listed twice; marking it as seen
    // after the test catches the second listing.
    if (seen[i]) return code(DockError::DuplicatePanel);
    seen[i] = true;
  }
  return kDockOk;
}

}  // namespace vrell
