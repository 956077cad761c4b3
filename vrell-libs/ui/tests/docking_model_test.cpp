/*
 * Exercises the docking layout model and its process-wide helpers by building small trees and
 * comparing results with exact values. Layouts come from fixture builders such as root_only,
 * hsplit and tabs, then go through validation, read-only walks, tree edits, whole operations and
 * remembered places. The later groups rest on the earlier ones: operations are checked through
 * find_panel, and the round trip of places through validate, try_apply_op and layouts_equivalent.
 * Layouts are local to a test, so tests share no tree; only the window id counter runs on across
 * them, which is why ids are compared with each other and not with fixed numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "vrell-libs/toolkit/testing/test_frame.hpp"
#include "vrell-libs/ui/docking/model.hpp"
#include "vrell-libs/ui/docking/process.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"

namespace vrell {
namespace docking_model_test {
using namespace test;
using P = Panel;

// ---------------------------------------------------------------------------
// Validation

TEST(DockValidate, LimitsAndRules) {
  Layout many;
  for (int i = 0; i < 4096; ++i) many.floating.push_back(window(tabs({P::Console}), 1));
  // 4096 trees are counted before anything else, but the duplicate
  // panels then fail; one more tree fails on the count alone.
  EXPECT_EQ(many.validate(), code(DockError::DuplicatePanel));
  many.floating.push_back(window(tabs({P::Console}), 2));
  EXPECT_EQ(many.validate(), code(DockError::LimitExceeded));

  struct Case {
    const char* what;
    Layout layout;
    DockResult want;
  };
  Layout ratio_ok = root_only(hsplit(tabs({P::Graph}), tabs({P::Console}), 1.0f));
  // The literal rounds to the first float above 1, so together with the 1.0 row it pins the upper
  // bound as inclusive with no tolerance.
  Layout ratio_bad = root_only(hsplit(tabs({P::Graph}), tabs({P::Console}), 1.0000001f));
  // Negative zero compares equal to 0, so it lies inside the range; a check of the sign bit would
  // wrongly turn this layout away.
  Layout neg_zero = root_only(hsplit(tabs({P::Graph}), tabs({P::Console}), -0.0f));
  Layout start_second = root_only(hsplit(tabs({P::Graph}), dock(Side::Start, {{{P::Console}}})));
  Layout start_first = root_only(hsplit(dock(Side::Start, {{{P::Console}}}), tabs({P::Graph})));
  Layout under_vertical = root_only(vsplit(dock(Side::Start, {{{P::Console}}}), tabs({P::Graph})));
  // Two panels allow the active indices 0 and 1, so 2 is the first value out of range.
  Layout active_oob = root_only(tabs({P::Graph, P::Console}, 2));
  Layout empty_tabs = root_only(tabs({}));
  Layout dup = root_only(tabs({P::Graph}));
  dup.floating.push_back(window(tabs({P::Graph})));
  Layout dock_floating;
  dock_floating.floating.push_back(window(dock(Side::Start, {{{P::Console}}})));
  Layout zero_width;
  zero_width.floating.push_back(window(tabs({P::Console}), 7, {0, 0, 0, 10}));
  Layout scale_zero;
  scale_zero.floating.push_back(window(tabs({P::Console})));
  scale_zero.floating[0].monitor = Monitor{std::nullopt, {0, 0, 100, 100}, 0.0f};
  // Copied only after the monitor has been set, because the next line writes through that optional
  // and needs it to hold a value.
  Layout scale_big = scale_zero;
  scale_big.floating[0].monitor->scale = 1e9f;
  Layout flyout_zero = root_only(hsplit(dock(Side::Start, {{{P::Console}}}), tabs({P::Graph})));
  // Copied before the flyout width is set to 0. Copied later, it would carry that bad width as
  // well and fail for the wrong reason, while a height of 0 alone is accepted.
  Layout height_zero = flyout_zero;
  flyout_zero.root->as_split()->first->as_dock()->columns[0].groups[0].flyout_width = 0.0f;
  height_zero.root->as_split()->first->as_dock()->columns[0].groups[0].height = 0.0f;
  // Floats hold whole numbers exactly up to 2^24, so 1000000 and 1000001 stay distinct and the
  // limit is tested one unit apart.
  Layout stack_big = root_only(DockNode(StackNode{{StackEntry{P::Console, true, 1000000.0f}}}));
  Layout stack_too_big = root_only(DockNode(StackNode{{StackEntry{P::Console, true, 1000001.0f}}}));
  Layout two_end = root_only(hsplit(tabs({P::Graph}), hsplit(tabs({P::Library}), dock(Side::End, {{{P::Console}}}))));
  // Replaces the Library tabs, leaving a split with an End dock on both sides. History and Console
  // differ, so the layout cannot fail as a duplicate before the second End dock is refused.
  two_end.root->as_split()->second->as_split()->first = Box<DockNode>(dock(Side::End, {{{P::History}}}));

  const Case cases[] = {
      {"empty", Layout{}, kDockOk},
      {"ratio 1.0", ratio_ok, kDockOk},
      {"ratio above 1", ratio_bad, code(DockError::InvalidGeometry)},
      {"ratio -0.0", neg_zero, kDockOk},
      {"Start dock second", start_second, code(DockError::UnsupportedPlacement)},
      {"Start dock first", start_first, kDockOk},
      {"dock under a vertical split", under_vertical, code(DockError::UnsupportedPlacement)},
      {"active out of range", active_oob, code(DockError::ActiveOutOfBounds)},
      {"empty tab list", empty_tabs, code(DockError::InvalidGeometry)},
      {"panel in root and window", dup, code(DockError::DuplicatePanel)},
      {"dock in a window", dock_floating, code(DockError::UnsupportedPlacement)},
      {"window of width 0", zero_width, code(DockError::InvalidGeometry)},
      {"monitor scale 0", scale_zero, code(DockError::InvalidGeometry)},
      {"monitor scale 1e9", scale_big, kDockOk},
      {"flyout width 0", flyout_zero, code(DockError::InvalidGeometry)},
      {"group height 0", height_zero, kDockOk},
      {"stack height 1e6", stack_big, kDockOk},
      {"stack height above 1e6", stack_too_big, code(DockError::InvalidGeometry)},
      {"two End docks", two_end, code(DockError::UnsupportedPlacement)},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed text
  // tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(c.layout.validate(), c.want) << c.what;
}

TEST(DockValidate, DepthLimitIsExact) {
  auto with_leaf_at = [](std::size_t depth) {
    // depth - 1 splits above the deepest leaf; each split's other side is a
    // distinct tab list while panels last, then a stack of a panel seen
    // nowhere else would repeat, so the chain only goes down one side.
    DockNode n = tabs({P::Graph});
    // Starting at 1 makes the argument the level of the deepest leaf, with the root as level 1.
    // Depth 1 returns the lone Graph tabs, depth 2 wraps them in one split, and depth 65 wraps
    // them in 64, which puts Graph one level past the limit.
    for (std::size_t i = 1; i < depth; ++i) {
      SplitNode s;
      s.axis = SplitAxis::Horizontal;
      s.first = Box<DockNode>(std::move(n));
      s.second = Box<DockNode>(tabs({P::Console}));
      n = DockNode(std::move(s));
    }
    return n;
  };
  // Repeated Console panels fail as duplicates unless depth fails first;
  // the depth check runs when a node is taken, and the deepest leaf is
  // taken first (first children before second).
  EXPECT_EQ(root_only(with_leaf_at(65)).validate(), code(DockError::LimitExceeded));
  // At 64 the deepest leaf is still allowed, so the walk goes on and meets a second Console. This
  // different error is the proof that the depth check let the tree through. Depth 2 has a single
  // Console and is therefore valid.
  EXPECT_EQ(root_only(with_leaf_at(64)).validate(), code(DockError::DuplicatePanel));
  EXPECT_EQ(root_only(with_leaf_at(2)).validate(), kDockOk);
}

TEST(DockValidate, ErrorTextsAndWorkspace) {
  EXPECT_EQ(dock_error_text(DockError::DestinationMissing), "docking destination is no longer present");
  EXPECT_EQ(dock_error_text(DockError::PanelRefuses), "this panel does not allow the requested docking operation");
  EXPECT_EQ(dock_error_text(DockError::NewerVersion), "docking data was saved by a newer version");

  Workspace ws;
  ws.layout = sample_layout();
  EXPECT_EQ(ws.validate(), kDockOk);
  ws.version = 3;
  EXPECT_EQ(ws.validate(), code(DockError::NewerVersion));
  // Back to an accepted version, so that the failures below can only come from the hidden list.
  // Library is also in the layout, and a panel may not be hidden and shown at once.
  ws.version = 2;
  ws.hidden.push_back(HiddenPanel{P::Library, {}});
  EXPECT_EQ(ws.validate(), code(DockError::DuplicatePanel));
  // Console is not in the sample layout, so this failure comes from the repeat within the hidden
  // list itself.
  ws.hidden = {HiddenPanel{P::Console, {}}, HiddenPanel{P::Console, {}}};
  EXPECT_EQ(ws.validate(), code(DockError::DuplicatePanel));
}

// ---------------------------------------------------------------------------
// Walks

TEST(DockWalks, FindScopeAndPlaces) {
  Layout l = sample_layout();
  l.floating.push_back(window(tabs({P::Console, P::History})));
  auto a = l.find_panel(P::Library);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, PanelAddress::Kind::RootNode);
  EXPECT_EQ(a->path, (NodePath{1}));
  // panels() lists the root tree first, first children before second, and floating windows after
  // it. for_each_panel_address goes the other way round and starts with the floating trees, so the
  // two orders must not be mixed up.
  EXPECT_EQ(l.panels(), (std::vector<Panel>{P::Graph, P::Properties, P::Explorer, P::Library, P::Console, P::History}));
  // A scope has to exist where the panel sits. History is in a floating tab list, so it has a
  // window but no dock column; Graph is in the root tree, so it has no window. A panel found
  // nowhere gives SourceMissing instead.
  EXPECT_EQ(*l.scope_panels(P::History, DetachScope::Window), (std::vector<Panel>{P::Console, P::History}));
  EXPECT_EQ(l.scope_panels(P::History, DetachScope::Column).error(), DockError::UnsupportedPlacement);
  EXPECT_EQ(l.scope_panels(P::Graph, DetachScope::Window).error(), DockError::UnsupportedPlacement);
  EXPECT_EQ(l.scope_panels(P::View3d, DetachScope::Group).error(), DockError::SourceMissing);

  // A panel in both trees (invalid) is reported in the floating tree.
  Layout twice = root_only(tabs({P::Console}));
  twice.floating.push_back(window(tabs({P::Console})));
  EXPECT_EQ(twice.find_panel(P::Console)->kind, PanelAddress::Kind::FloatingNode);

  // Places: the only tab of a split's first side remembers the other side.
  DockNode n = hsplit(tabs({P::Graph}), tabs({P::Explorer, P::Library}), 0.3f);
  auto place = n.place_of_panel(P::Graph);
  ASSERT_TRUE(place);
  // Graph was the first side of a horizontal split, so its place reads as left of the other side
  // with the old ratio of 0.3. The anchor is the first panel of that other side, and the sibling
  // list records the panels the split has to wrap again.
  EXPECT_EQ(place->placement, Placement::split(Zone::Left));
  EXPECT_EQ(place->size, SplitSize::ratio(0.3f));
  EXPECT_EQ(place->anchor, P::Explorer);
  EXPECT_EQ(place->sibling, (std::vector<Panel>{P::Explorer, P::Library}));
  // Within a tab list the place names the tab that followed: Library goes before Console. Console
  // was last and has no follower, so its placement carries no panel and means the end of the list.
  DockNode abc = tabs({P::Explorer, P::Library, P::Console});
  EXPECT_EQ(abc.place_of_panel(P::Library)->placement, Placement::tab(P::Console));
  EXPECT_EQ(abc.place_of_panel(P::Library)->anchor, P::Explorer);
  EXPECT_EQ(abc.place_of_panel(P::Console)->placement, Placement::tab());
}

TEST(DockWalks, PanelAddressesOfEveryKindInOneWalk) {
  // A dock area of two columns beside splits three deep, a stack at the
  // bottom, and two floating windows (tabs, and a stack under a split).
  using K = PanelAddress::Kind;
  Layout l = root_only(hsplit(dock(Side::Start, {{{P::Explorer}, {P::Library}}, {{P::History}}}),
                              vsplit(hsplit(tabs({P::Graph}), vsplit(tabs({P::View2d}), tabs({P::View3d}))),
                                     DockNode(StackNode{{StackEntry{P::Properties, true, std::nullopt}}}))));
  l.floating.push_back(window(tabs({P::Console}), 7));
  ASSERT_EQ(l.validate(), kDockOk);
  // An address holds the kind, the window index, the path of child choices (0 first, 1 second),
  // then column and group. View3d at {1, 0, 1, 1} is the root's second side, its first, then
  // second and second again. Library is column 0, group 1 of the dock at {0}; History opens column
  // 1.
  const std::vector<std::pair<Panel, PanelAddress>> want{
      {P::Explorer, {K::RootGroup, 0, {0}, 0, 0}},     {P::Library, {K::RootGroup, 0, {0}, 0, 1}},
      {P::History, {K::RootGroup, 0, {0}, 1, 0}},      {P::Graph, {K::RootNode, 0, {1, 0, 0}, 0, 0}},
      {P::View2d, {K::RootNode, 0, {1, 0, 1, 0}, 0, 0}}, {P::View3d, {K::RootNode, 0, {1, 0, 1, 1}, 0, 0}},
      {P::Properties, {K::RootNode, 0, {1, 1}, 0, 0}}, {P::Console, {K::FloatingNode, 0, {}, 0, 0}}};
  for (const auto& [p, a] : want) EXPECT_EQ(l.find_panel(p), a) << panel_name(p);
  std::vector<std::pair<Panel, PanelAddress>> walked;
  l.for_each_panel_address([&](Panel p, const PanelAddress& a) { walked.emplace_back(p, a); });
  // Floating trees first, as find_panel looks.
  ASSERT_EQ(walked.size(), want.size());
  EXPECT_EQ(walked.front(), want.back());
  // Console is last in `want` but first in the walk, so it is cut from the end of one range and
  // skipped at the start of the other. The seven root panels must then match in order.
  EXPECT_TRUE(std::equal(want.begin(), want.end() - 1, walked.begin() + 1));

  // The second of two floating windows, its stack on the far side of a split.
  l.floating.push_back(window(vsplit(tabs({}), DockNode(StackNode{{StackEntry{P::Console, true, std::nullopt}}})), 8));
  // Console was also in the first window, so that window is emptied to leave a single match. An
  // empty tab list does not pass validate, yet the walk still has to step over it and count the
  // window, giving index 1.
  l.floating.front().root = tabs({});
  EXPECT_EQ(l.find_panel(P::Console), (PanelAddress{K::FloatingNode, 1, {1}, 0, 0}));
  EXPECT_FALSE(Layout{}.find_panel(P::Graph));
}

TEST(DockWalks, MainAreaAndEquivalence) {
  Layout l = root_only(hsplit(dock(Side::Start, {{{P::Console}}}), tabs({P::Graph})));
  // The dock at {0} is not part of the main area, so Graph's leaf at {1} is the answer whichever
  // side is asked for.
  for (Zone z : {Zone::Left, Zone::Right, Zone::Top, Zone::Bottom})
    EXPECT_EQ(l.main_area_path(z, never_true()), (NodePath{1}));
  EXPECT_TRUE(Layout{}.main_area_path(Zone::Left, never_true()).empty());

  Layout a = sample_layout();
  Layout b = a;
  // A different split ratio does not break equivalence, but a different visible tab does. The
  // changed ratio stays in place for the second comparison, so only the active index can cause
  // that result.
  b.root->as_split()->size = SplitSize::ratio(0.2f);
  EXPECT_TRUE(layouts_equivalent(a, b));
  b.root->as_split()->second->as_tabs()->active = 1;
  EXPECT_FALSE(layouts_equivalent(a, b));
  // Nesting of a same-axis chain does not matter.
  Layout left = root_only(hsplit(hsplit(tabs({P::Graph}), tabs({P::Console})), tabs({P::Library})));
  Layout right = root_only(hsplit(tabs({P::Graph}), hsplit(tabs({P::Console}), tabs({P::Library}))));
  EXPECT_TRUE(layouts_equivalent(left, right));
}

TEST(DockWalks, PickAndNearestSplit) {
  Layout l = sample_layout();
  l.floating.push_back(window(tabs({P::Console})));
  const PanelPredicate pinned = [](Panel p) { return p == P::Graph; };
  EXPECT_EQ(l.pick_panel({}, true, pinned), P::Graph);
  // Graph comes first in the tree but is pinned, and Properties is listed as skipped, so the
  // choice falls on Explorer. Once the three unpinned root panels are skipped, the pinned Graph is
  // taken after all; Console, in a floating window, is not picked.
  EXPECT_EQ(l.pick_panel({P::Properties}, false, pinned), P::Explorer);
  EXPECT_EQ(l.pick_panel({P::Properties, P::Explorer, P::Library}, false, pinned), P::Graph);
  EXPECT_FALSE(Layout{}.pick_panel({}, false, pinned));
  // Properties sits at [0, 1]: the split above it bounds its Top side; its
  // Right side is bounded by the root split on the other side.
  std::vector<const DockNode*> ancestors{&*l.root, &*l.root->as_split()->first};
  EXPECT_EQ(nearest_split_on_side({0, 1}, ancestors, 64, Zone::Top, SplitAxis::Vertical), 1u);
  EXPECT_EQ(nearest_split_on_side({0, 1}, ancestors, 64, Zone::Right, SplitAxis::Horizontal), 0u);
  EXPECT_FALSE(nearest_split_on_side({}, {}, 64, Zone::Left, SplitAxis::Horizontal));
}

TEST(DockWalks, TheLeadPanelIsTheFirstLeafsVisibleOne) {
  DockNode t = tabs({P::Console, P::History});
  t.as_tabs()->active = 1;
  EXPECT_EQ(tree_lead_panel(vsplit(hsplit(t, tabs({P::Graph})), tabs({P::Library}))), P::History);
  // Index 2 is past the end of two panels. The first leaf then gives no lead panel, and the search
  // does not move on to Graph.
  t.as_tabs()->active = 2;
  EXPECT_FALSE(tree_lead_panel(hsplit(t, tabs({P::Graph}))));
  StackNode st;
  // The first stack entry leads even though its flag is false and the next entry's is true.
  st.entries.push_back(StackEntry{P::Explorer, false, std::nullopt});
  st.entries.push_back(StackEntry{P::Library, true, std::nullopt});
  EXPECT_EQ(tree_lead_panel(DockNode(st)), P::Explorer);
  EXPECT_FALSE(tree_lead_panel(DockNode(DockAreaNode{Side::Start, {}})));
}

TEST(DockWalks, WalksStayBounded) {
  // 10,000 nodes: the walks stop at 8192 and never recurse.
  DockNode n = tabs({P::Graph});
  // Each pass adds a split and a Console leaf, so 5000 passes give 10,001 nodes nested along the
  // second side. The repeated Console and the depth both make the layout invalid, and the test
  // does not pin which error is reported.
  for (int i = 0; i < 5000; ++i) n = vsplit(tabs({P::Console}), std::move(n));
  Layout l = root_only(std::move(n));
  EXPECT_LE(tree_leaves(*l.root).size(), 8192u);
  EXPECT_NE(l.validate(), kDockOk);
  EXPECT_LE(l.panels().size(), 4096u);
  auto release = std::move(l.root);  // a deep chain is freed like any tree
  static_cast<void>(release);
}

// ---------------------------------------------------------------------------
// Tree edits

TEST(DockEdits, RemovalNormalises) {
  struct Case {
    std::vector<Panel> panels;
    std::uint64_t active;
    Panel removed;
    std::vector<Panel> left;
    std::uint64_t active_after;
  };
  // The active index stays as it is and is only lowered when it would pass the end. Removing
  // Library at index 1 of three shows Console, which slides into its place; removing it from a
  // list of two leaves only index 0.
  const Case cases[] = {
      {{P::Explorer, P::Library, P::Console}, 1, P::Library, {P::Explorer, P::Console}, 1},
      {{P::Explorer, P::Library, P::Console}, 1, P::Console, {P::Explorer, P::Library}, 1},
      {{P::Explorer, P::Library}, 1, P::Library, {P::Explorer}, 0},
  };
  for (const Case& c : cases) {
    auto [rest, entry] = remove_panel(tabs(c.panels, c.active), c.removed);
    ASSERT_TRUE(rest && entry);
    EXPECT_EQ(rest->as_tabs()->panels, c.left);
    EXPECT_EQ(rest->as_tabs()->active, c.active_after);
  }
  // A split that loses one side is replaced by the other, so no split with an empty side remains.
  // Taking the last panel leaves no tree at all, and a dock that runs empty vanishes together with
  // its split.
  auto [collapsed, e] = remove_panel(hsplit(tabs({P::Graph}), tabs({P::Console})), P::Graph);
  EXPECT_EQ(*collapsed, tabs({P::Console}));
  auto [gone, e2] = remove_panel(tabs({P::Graph}), P::Graph);
  EXPECT_FALSE(gone);
  auto [docked, e3] = remove_panel(hsplit(dock(Side::Start, {{{P::Console}}}), tabs({P::Graph})), P::Console);
  EXPECT_EQ(*docked, tabs({P::Graph}));
}

TEST(DockEdits, GroupsToChainAndSplice) {
  std::vector<Group> groups{{{P::Explorer}, 0, false, 100.0f, std::nullopt},
                            {{P::Library}, 0, false, std::nullopt, std::nullopt},
                            {{P::Console}, 0, false, 300.0f, std::nullopt}};
  auto chain = groups_to_split_chain(groups);
  ASSERT_TRUE(chain);
  // The group without a height counts as 200, the mean of 100 and 300, so the total is 600 and the
  // first share is 100/600. The rest nests in the second side, where the share is 200/(200 + 300)
  // = 0.4.
  EXPECT_FLOAT_EQ(chain->as_split()->size.value, 100.0f / 600.0f);
  EXPECT_FLOAT_EQ(chain->as_split()->second->as_split()->size.value, 0.4f);
  for (Group& g : groups) g.height.reset();
  chain = groups_to_split_chain(groups);
  // With no heights given the groups share equally: 1/3 for the first, then 1/2 of what is left.
  EXPECT_FLOAT_EQ(chain->as_split()->size.value, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(chain->as_split()->second->as_split()->size.value, 0.5f);

  DockNode t = tabs({P::Explorer, P::Library});
  // History, the tab to insert before, is not in this list. The call still succeeds, puts Console
  // at the end and makes it the active tab, index 2.
  EXPECT_TRUE(insert_beside_panel(t, StackEntry{P::Console, true, std::nullopt}, P::Explorer, Placement::Kind::Tab,
                                  P::History));
  EXPECT_EQ(t, tabs({P::Explorer, P::Library, P::Console}, 2));
}

TEST(DockEdits, TakeOutAndAttach) {
  // A window taken out whole and floated again keeps its identity.
  Layout l = root_only(tabs({P::Graph}));
  l.floating.push_back(window(vsplit(tabs({P::Console}), tabs({P::History})), 99));
  l.floating[0].native = Rect{10, 10, 300, 200};
  l.floating[0].minimized = true;
  // Taken after the native rect and the minimized flag are set, so the final comparison covers
  // them as well as the tree.
  const FloatingTree before = l.floating[0];
  auto part = take_out(l, P::History, DetachScope::Window);
  ASSERT_TRUE(part);
  EXPECT_TRUE(l.floating.empty());
  EXPECT_EQ(attach(l, std::move(*part), DockDestination::float_at(), never_true()), kDockOk);
  EXPECT_EQ(l.floating[0], before);

  // New column at Start beside a tab group: a fixed split, dock first.
  Layout c = root_only(tabs({P::Graph}));
  DetachedPart p;
  p.groups.push_back(Group{{P::Console}, 0, false, std::nullopt, std::nullopt});
  EXPECT_EQ(attach(c, p, DockDestination::new_column(Side::Start), never_true()), kDockOk);
  // The part brings no width, so the column gets 240. FixedFirst measures the first side, which is
  // where a Start dock has to sit.
  EXPECT_EQ(c.root->as_split()->size, (SplitSize{SplitKind::FixedFirst, 240.0f}));
  EXPECT_TRUE(c.root->as_split()->first->as_dock());
  // A new panel rules out a duplicate, so the refusal comes from the Start side already having a
  // dock area.
  p.groups[0].panels = {P::History};
  EXPECT_EQ(attach(c, p, DockDestination::new_column(Side::Start), never_true()), code(DockError::UnsupportedPlacement));

  // Float without rect or width; edge placement; empty group.
  Layout f = root_only(tabs({P::Graph}));
  DetachedPart q;
  q.groups.push_back(Group{{P::Console}, 0, false, std::nullopt, std::nullopt});
  EXPECT_EQ(attach(f, q, DockDestination::float_at(), never_true()), kDockOk);
  EXPECT_EQ(f.floating.back().rect, (Rect{48, 48, 260, 320}));
  q.groups[0].panels = {P::History};
  EXPECT_EQ(attach(f, q, DockDestination::place(Placement::edge(Zone::Bottom), P::Graph), never_true()), kDockOk);
  EXPECT_EQ(f.root->as_split()->axis, SplitAxis::Vertical);
  // The ratio is the first side's share. A bottom edge puts the new node second, so the old root
  // keeps 0.75 of the height and the new tabs get 0.25.
  EXPECT_EQ(f.root->as_split()->size, SplitSize::ratio(0.75f));
  EXPECT_EQ(*f.root->as_split()->first, tabs({P::Graph}));
  q.groups[0].panels.clear();
  EXPECT_EQ(attach(f, q, DockDestination::float_at(), never_true()), code(DockError::SourceMissing));
}

// ---------------------------------------------------------------------------
// Operations

TEST(DockOps, MoveAndFloat) {
  Layout l = sample_layout();
  EXPECT_EQ(try_apply_op(l, DockOp::move_panel(P::Library, Placement::tab(), P::Library)).error(),
            DockError::UnsupportedPlacement);
  EXPECT_EQ(try_apply_op(l, DockOp::move_panel(P::Library, Placement::tab(), P::Console)).error(),
            DockError::DestinationMissing);
  // `before` the moved panel: no change in its own group, 6 elsewhere.
  Layout same = l;
  EXPECT_TRUE(try_apply_op(same, DockOp::move_panel(P::Library, Placement::tab(P::Library), P::Explorer)));
  EXPECT_EQ(same, l);
  EXPECT_EQ(try_apply_op(same, DockOp::move_panel(P::Library, Placement::tab(P::Library), P::Graph)).error(),
            DockError::UnsupportedPlacement);

  ASSERT_TRUE(try_apply_op(l, DockOp::move_panel(P::Library, Placement::split(Zone::Bottom), P::Properties)));
  // Properties was the leaf at {0, 1}. A split takes that spot, with Properties at {0, 1, 0} and
  // Library below it at {0, 1, 1}. Explorer stays behind at {1}, so the root split does not
  // collapse and the paths hold.
  EXPECT_EQ(*l.find_panel(P::Library), (PanelAddress{PanelAddress::Kind::RootNode, 0, {0, 1, 1}, 0, 0}));

  // Floating the only panel of a window keeps the window's id.
  const std::uint64_t before = next_floating_tree_id();
  ASSERT_TRUE(try_apply_op(l, DockOp::float_panel(P::Library, {10, 10, 300, 200})));
  const std::uint64_t id = l.floating.back().id;
  EXPECT_GT(id, before);
  ASSERT_TRUE(try_apply_op(l, DockOp::float_panel(P::Library, {20, 20, 300, 200})));
  EXPECT_EQ(l.floating.size(), 1u);
  EXPECT_EQ(l.floating.back().id, id);
  // Covers zero width, negative height, NaN and a coordinate past 1,000,000. NaN fails every
  // ordered comparison, so a plain test for "too small or too large" would let it through. The
  // copy made before each try shows that a refused operation leaves the layout unchanged.
  for (Rect bad : {Rect{0, 0, 0, 10}, Rect{0, 0, 10, -1}, Rect{NAN, 0, 10, 10}, Rect{1000001, 0, 10, 10}}) {
    const Layout keep = l;
    EXPECT_EQ(try_apply_op(l, DockOp::float_panel(P::Explorer, bad)).error(), DockError::InvalidGeometry);
    EXPECT_EQ(l, keep);
  }
}

TEST(DockOps, SettersAndScopes) {
  Layout l = sample_layout();
  // Parentheses make a path of 64 zeros; braces would make the two steps 64 and 0. Such a path
  // points to level 65, so it is refused for its length and not as a destination that was not
  // found.
  EXPECT_EQ(try_apply_op(l, DockOp::set_split_size(NodePath(64, 0), SplitSize::ratio(0.5f))).error(),
            DockError::LimitExceeded);
  EXPECT_EQ(try_apply_op(l, DockOp::set_split_size({}, SplitSize::ratio(1.5f))).error(), DockError::InvalidGeometry);
  EXPECT_TRUE(try_apply_op(l, DockOp::set_split_size({}, SplitSize::ratio(-0.0f))));
  EXPECT_TRUE(try_apply_op(l, DockOp::set_split_size({}, {SplitKind::FixedFirst, 1000000.0f})));
  // {1} is a tab list and not a split, so there is no split size to set there.
  EXPECT_EQ(try_apply_op(l, DockOp::set_split_size({1}, SplitSize::ratio(0.5f))).error(), DockError::DestinationMissing);

  DockOp minimize = DockOp::simple(DockOpKind::SetMinimized, P::Graph);
  minimize.flag = true;
  EXPECT_EQ(try_apply_op(l, minimize).error(), DockError::UnsupportedPlacement);
  EXPECT_EQ(try_apply_op(l, DockOp::simple(DockOpKind::CloseWindow, P::Graph)).error(),
            DockError::UnsupportedPlacement);
  // Graph is alone in its tab group. Closing the others then succeeds with an empty list, which
  // callers must tell apart from an error; on success the list holds the closed panels.
  auto others = try_apply_op(l, DockOp::simple(DockOpKind::CloseOthers, P::Graph));
  ASSERT_TRUE(others);
  EXPECT_TRUE(others->empty());
  auto closed = try_apply_op(l, DockOp::simple(DockOpKind::CloseGroup, P::Library));
  ASSERT_TRUE(closed);
  EXPECT_EQ(*closed, (std::vector<Panel>{P::Explorer, P::Library}));

  // SetNativeRect without a rect forgets the monitor too.
  Layout w = root_only(tabs({P::Graph}));
  w.floating.push_back(window(tabs({P::Console})));
  w.floating[0].native = Rect{0, 0, 10, 10};
  w.floating[0].monitor = Monitor{std::string("A"), {0, 0, 100, 100}, 1.0f};
  w.floating[0].monitor_size = std::array<float, 2>{100, 100};
  ASSERT_TRUE(try_apply_op(w, DockOp::simple(DockOpKind::SetNativeRect, P::Console)));
  EXPECT_FALSE(w.floating[0].native || w.floating[0].monitor || w.floating[0].monitor_size);
}

TEST(DockOps, ShowPanelHosts) {
  Layout empty;
  ASSERT_TRUE(try_apply_op(empty, DockOp::show_panel(P::Console)));
  EXPECT_EQ(*empty.root, tabs({P::Console}));

  // With an End dock: the panel joins its first visible group.
  Layout d = root_only(hsplit(tabs({P::Graph}), dock(Side::End, {{{P::Explorer}}})));
  ASSERT_TRUE(try_apply_op(d, DockOp::show_panel(P::Console)));
  EXPECT_EQ(d.root->as_split()->second->as_dock()->columns[0].groups[0].panels,
            (std::vector<Panel>{P::Explorer, P::Console}));
  // Without a dock: a new area at the right of the main area.
  Layout t = root_only(tabs({P::Graph}));
  ASSERT_TRUE(try_apply_op(t, DockOp::show_panel(P::Console)));
  EXPECT_EQ(*t.root, hsplit(tabs({P::Graph}), tabs({P::Console}), 0.75f));
  // A dock without columns holds no panel: nowhere to go.
  Layout bare = root_only(DockNode(DockAreaNode{Side::End, {}}));
  EXPECT_EQ(try_apply_op(bare, DockOp::show_panel(P::Console)).error(), DockError::DestinationMissing);
}

TEST(DockOps, RuleGateUnderLock) {
  Layout l = sample_layout();
  l.floating.push_back(window(tabs({P::Console})));
  const PanelRules open;
  // Both functions capture `open` by reference, so it must outlive them. Running each operation
  // under both rule sets shows that the lock causes the refusal, not the operation or the layout.
  RulesFn locked = [&](Panel) { return open.locked(); };
  RulesFn free = [&](Panel) { return open; };
  const DockOp refused[] = {
      DockOp::float_panel(P::Library, {0, 0, 100, 100}),
      DockOp::simple(DockOpKind::ClosePanel, P::Library),
      DockOp::move_panel(P::Library, Placement::split(Zone::Left), P::Graph),
      DockOp::move_to(DockOpKind::MoveGroup, P::Library, DockDestination::float_at()),
      DockOp::move_to(DockOpKind::MovePanelTo, P::Library, DockDestination::new_column(Side::End)),
  };
  for (const DockOp& op : refused) {
    EXPECT_FALSE(op_permitted(op, locked, l)) << dock_op_name(op.kind);
    EXPECT_TRUE(op_permitted(op, free, l)) << dock_op_name(op.kind);
  }
  DockOp height = DockOp::simple(DockOpKind::SetStackEntryHeight, P::Library);
  const DockOp allowed[] = {DockOp::show_panel(P::History, P::Library),
                            DockOp::set_split_size({}, SplitSize::ratio(0.3f)), height};
  for (const DockOp& op : allowed) EXPECT_TRUE(op_permitted(op, locked, l)) << dock_op_name(op.kind);
  // Moving next to a floating anchor needs the moved panel floatable.
  RulesFn no_float = [&](Panel p) {
    PanelRules r;
    r.floatable = p != P::Library;
    return r;
  };
  // Neither operation is a float by kind. The gate has to look up the anchor in the layout:
  // Console is in a window, so joining it would float Library, while Graph is in the root tree.
  EXPECT_FALSE(op_permitted(DockOp::move_panel(P::Library, Placement::tab(), P::Console), no_float, l));
  EXPECT_TRUE(op_permitted(DockOp::move_panel(P::Library, Placement::tab(), P::Graph), no_float, l));
}

// ---------------------------------------------------------------------------
// Remembered places

TEST(DockPlaces, LocationRoundTrips) {
  // Each panel of a varied layout goes back where it was.
  Layout l = root_only(hsplit(hsplit(dock(Side::Start, {{{P::Explorer}, {P::Library}}}),
                                     vsplit(tabs({P::Graph}), tabs({P::View3d, P::View2d}), 0.6f), 0.2f),
                              DockNode(StackNode{{StackEntry{P::Properties, true, 200.0f},
                                                  StackEntry{P::History, false, std::nullopt}}})));
  l.floating.push_back(window(tabs({P::Console})));
  ASSERT_EQ(l.validate(), kDockOk);
  for (Panel p : l.panels()) {
    auto loc = location_of(l, p);
    ASSERT_TRUE(loc) << panel_name(p);
    // A fresh copy for each panel, so a place is always tested against the full layout with just
    // that one panel gone.
    Layout without = l;
    ASSERT_TRUE(remove_panel(without, p));
    ASSERT_EQ(insert_at_location(without, p, *loc), kDockOk) << panel_name(p);
    // A panel put back into a tab list becomes its visible tab.
    Layout shown = l;
    ASSERT_TRUE(try_apply_op(shown, DockOp::simple(DockOpKind::ActivatePanel, p)));
    // A window opened again gets a new id.
    for (std::size_t t = 0; t < without.floating.size() && t < l.floating.size(); ++t)
      without.floating[t].id = l.floating[t].id;
    // Either match will do. Of View3d and View2d only one can be the visible tab in `l`, so
    // putting back the other can match only `shown`. Equivalence ignores split ratios, so this
    // checks structure, order and visible tabs, not that 0.6 came back.
    EXPECT_TRUE(layouts_equivalent(without, l) || layouts_equivalent(without, shown)) << panel_name(p);
  }
}

TEST(DockPlaces, Refusals) {
  Layout l = sample_layout();
  EXPECT_EQ(insert_at_location(l, P::Graph, Location{}), code(DockError::DuplicatePanel));
  EXPECT_EQ(insert_at_location(l, P::Console, Location{}), code(DockError::DestinationMissing));
  Location repeated;
  repeated.anchor = P::Graph;
  repeated.placement = Placement::split(Zone::Left);
  // The sibling list must name distinct panels and include the anchor. The first list repeats
  // Graph, and the later {Properties} lacks it; both are refused alike.
  repeated.sibling = {P::Graph, P::Graph};
  EXPECT_EQ(insert_at_location(l, P::Console, repeated), code(DockError::UnsupportedPlacement));
  repeated.sibling = {P::Properties};
  EXPECT_EQ(insert_at_location(l, P::Console, repeated), code(DockError::UnsupportedPlacement));
  // One entry over the limit of 4096. The list is also full of repeats, so LimitExceeded shows
  // that the length is checked before the contents.
  repeated.sibling.assign(4097, P::Graph);
  EXPECT_EQ(insert_at_location(l, P::Console, repeated), code(DockError::LimitExceeded));

  // A dock group alone in its column's second group remembers the first.
  Layout d = root_only(hsplit(dock(Side::Start, {{{P::Explorer}, {P::Library}}}), tabs({P::Graph})));
  auto loc = location_of(d, P::Library);
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc->placement, Placement::group(true));
  EXPECT_EQ(loc->anchor, P::Explorer);

  // A floating place whose window is gone opens a new window at the rect.
  Location floating;
  floating.floating = Rect{900, 120, 420, 320};
  floating.anchor = P::History;
  Layout g = root_only(tabs({P::Graph}));
  ASSERT_EQ(insert_at_location(g, P::Console, floating), kDockOk);
  EXPECT_EQ(g.floating.back().rect, (Rect{900, 120, 420, 320}));
  // While the anchor's window exists, the panel joins it.
  Layout h = root_only(tabs({P::Graph}));
  h.floating.push_back(window(tabs({P::History})));
  ASSERT_EQ(insert_at_location(h, P::Console, floating), kDockOk);
  EXPECT_EQ(h.floating.size(), 1u);
  EXPECT_EQ(h.floating[0].root, tabs({P::History, P::Console}, 1));
}

// ---------------------------------------------------------------------------
// Process-wide values

// The logic hook runs after the application's update and leaves the root
// window's close request to the application: nothing is sent, nothing kept.
TEST(DockProcess, TheLogicHookLeavesACloseRequestPending) {
  tk::testing::Harness h({400, 300});
  tk::testing::TestFrame frame({400, 300});
  frame.info_mut().close_requested = true;
  const tk::Id key = tk::Id::of("app-memory");
  for (int i = 0; i < 2; ++i)
    tk::testing::run_frame(h, frame, [&](tk::Context& ctx, tk::Frame& f) {
      // Inserted in the first frame only, so the second frame proves that the value outlives a
      // hook call made while the close request is pending.
      if (i == 0) ctx.data().insert(key, 7);
      dock_logic_hook(ctx);
      EXPECT_TRUE(f.info().close_requested);
      ASSERT_NE(ctx.data().get<int>(key), nullptr);
      EXPECT_EQ(*ctx.data().get<int>(key), 7);
    });
  EXPECT_TRUE(frame.sent().empty());
  EXPECT_TRUE(frame.sent_of<tk::vc::CancelClose>().empty());
}

TEST(DockProcess, IdsEnvironmentAndSorts) {
  const std::uint64_t a = next_floating_tree_id();
  const std::uint64_t b = next_floating_tree_id();
  // Holds only while nothing else draws an id between the two calls, since the counter is shared
  // by the whole process.
  EXPECT_EQ(b, a + 1);
  EXPECT_LT(a, std::uint64_t{1} << 63);
  // The values are passed in, so the test does not depend on the real environment. An empty first
  // value counts as not set, which lets the third one decide.
  EXPECT_EQ(display_server_from("", nullptr, ":0"), DisplayServer::X11);
  EXPECT_EQ(display_server_from(nullptr, "3", nullptr), DisplayServer::Wayland);
  EXPECT_EQ(display_server_from(nullptr, nullptr, nullptr), DisplayServer::Unknown);
  EXPECT_TRUE(dock_debug_close_from("1"));
  for (const char* off : {"true", "", "01", "1 ", "\xff"}) EXPECT_FALSE(dock_debug_close_from(off)) << off;

  std::vector<std::size_t> idx{2, 9, 4, 6};
  // Distances from 5 are 3, 4, 1 and 1, so 4 and 6 come first and keep their input order on the
  // tie. The indices are unsigned, so 4 - 5 would wrap to a huge number and must not be used as a
  // distance.
  sort_by_anchor_distance(idx, {5});
  EXPECT_EQ(idx, (std::vector<std::size_t>{4, 6, 2, 9}));
  std::vector<std::size_t> keep{2, 9, 4, 6};
  sort_by_anchor_distance(keep, {});
  EXPECT_EQ(keep, (std::vector<std::size_t>{2, 9, 4, 6}));
  std::vector<float> sizes{1.0f, -0.0f, INFINITY, 0.0f};
  sort_sizes_descending(sizes);
  EXPECT_EQ(sizes[0], INFINITY);
  // == cannot tell the two zeros apart, so the sign bit is read. The input has -0.0 before 0.0,
  // and the sort must swap them; a plain > would see a tie.
  EXPECT_FALSE(std::signbit(sizes[2]));
  EXPECT_TRUE(std::signbit(sizes[3]));

}

}  // namespace docking_model_test
}  // namespace vrell
