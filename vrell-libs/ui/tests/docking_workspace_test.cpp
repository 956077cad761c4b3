/*
 * Exercises how panels are hidden, shown again and locked in a docking workspace, through
 * apply_workspace_op and set_panel_shown. Each test builds a small Workspace, changes it step by
 * step and compares the layout tree and the hidden list with what is expected. The hidden list
 * links the two functions: an entry holds a panel and the place it is to return to, whichever of
 * them removed it. Steps that later lines build on use ASSERT, so that a failure ends the test
 * there.
 */
#include <gtest/gtest.h>

#include "vrell-libs/ui/docking/model.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"

namespace vrell {
namespace docking_workspace_test {
using namespace test;
using P = Panel;

// The graph is alone in one group and three panels share the other. Tests rely on the tab order:
// Explorer is 0, Library 1 and Properties 2.
Workspace sample_workspace() {
  Workspace ws;
  ws.layout = root_only(hsplit(tabs({P::Graph}), tabs({P::Explorer, P::Library, P::Properties}), 0.7f));
  return ws;
}

TEST(DockWorkspace, CloseGroupThenShowRebuildsIt) {
  Workspace ws = sample_workspace();
  const Layout before = ws.layout;
  auto closed = apply_workspace_op(ws, DockOp::simple(DockOpKind::CloseGroup, P::Library), RuleSource::locked_app(false));
  ASSERT_TRUE(closed);
  // Naming Library closes its whole group, and the result lists the panels in tab order, not with
  // the named one first.
  EXPECT_EQ(*closed, (std::vector<Panel>{P::Explorer, P::Library, P::Properties}));
  ASSERT_EQ(ws.hidden.size(), 3u);
  EXPECT_EQ(ws.hidden[0].panel, P::Explorer);
  EXPECT_EQ(ws.hidden[2].panel, P::Properties);
  for (Panel p : {P::Explorer, P::Library, P::Properties}) ASSERT_EQ(set_panel_shown(ws, p, true), kDockOk);
  EXPECT_TRUE(ws.hidden.empty());
  // The group is back with its order; the last one shown is the visible tab.
  Layout expected = before;
  // Each shown panel becomes the active tab, so after Explorer, Library and Properties the active
  // index is 2, which `before` doesn't have.
  expected.root->as_split()->second->as_tabs()->active = 2;
  EXPECT_TRUE(layouts_equivalent(ws.layout, expected));
}

TEST(DockWorkspace, HiddenEntriesStayUnique) {
  Workspace ws = sample_workspace();
  ASSERT_EQ(set_panel_shown(ws, P::Library, false), kDockOk);
  ASSERT_EQ(set_panel_shown(ws, P::Library, true), kDockOk);
  ASSERT_EQ(set_panel_shown(ws, P::Library, false), kDockOk);
  // Hide, show, hide must leave one entry: showing removes the first before the second hide adds
  // its own.
  ASSERT_EQ(ws.hidden.size(), 1u);
  EXPECT_EQ(ws.hidden.back().panel, P::Library);
  // Hiding what is already hidden changes nothing, also when locked.
  ws.locked = true;
  // The copy is taken after the lock is set, so the comparison covers the lock flag as well as
  // layout and hidden list.
  const Workspace keep = ws;
  EXPECT_EQ(set_panel_shown(ws, P::Library, false), kDockOk);
  EXPECT_EQ(ws, keep);
  // PlacePanel of a hidden panel drops its hidden entry.
  ws.locked = false;
  ASSERT_TRUE(apply_workspace_op(ws, DockOp::place_panel(P::Library, Placement::tab(), P::Explorer), RuleSource::open(false)));
  EXPECT_TRUE(ws.hidden.empty());
}

TEST(DockWorkspace, LockRefusesMovesNotSetters) {
  Workspace ws = sample_workspace();
  ws.layout.floating.push_back(window(tabs({P::Console})));
  ws.locked = true;
  const RuleSource rules = RuleSource::locked_app(true);
  const DockOp refused[] = {DockOp::simple(DockOpKind::ClosePanel, P::Library),
                            DockOp::float_panel(P::Library, {0, 0, 100, 100}),
                            DockOp::move_panel(P::Library, Placement::split(Zone::Bottom), P::Graph)};
  // A refused operation must leave the whole workspace as it was, so each one is compared with a
  // copy taken just before it.
  for (const DockOp& op : refused) {
    const Workspace keep = ws;
    auto r = apply_workspace_op(ws, op, rules);
    ASSERT_FALSE(r) << dock_op_name(op.kind);
    EXPECT_EQ(r.error(), DockError::PanelRefuses);
    EXPECT_EQ(ws, keep);
  }
  // Window rectangles and split sizes don't move a panel to another place, so they go through
  // under the same lock and rules.
  DockOp native = DockOp::simple(DockOpKind::SetNativeRect, P::Console);
  native.native = Rect{5, 5, 400, 300};
  ASSERT_TRUE(apply_workspace_op(ws, native, rules));
  EXPECT_EQ(ws.layout.floating[0].native, (Rect{5, 5, 400, 300}));
  ASSERT_TRUE(apply_workspace_op(ws, DockOp::set_split_size({}, SplitSize::ratio(0.6f)), rules));
  // Hiding is refused under the lock; showing a hidden panel is not.
  EXPECT_EQ(set_panel_shown(ws, P::Library, false), code(DockError::PanelRefuses));
  // The entry is written by hand because the lock, as just checked, refuses to hide a panel.
  ws.hidden.push_back(HiddenPanel{P::History, Location{Rect{900, 170, 420, 320}, std::nullopt, Placement::tab(), {}, {}, {}, {}}});
  EXPECT_EQ(set_panel_shown(ws, P::History, true), kDockOk);
}

TEST(DockWorkspace, GraphRulesOfTheAppSources) {
  Workspace ws;
  ws.layout = root_only(hsplit(tabs({P::Graph, P::Explorer}), tabs({P::Library})));
  // Explorer shares its group with the graph, so closing the others would close the graph, which
  // refuses. The same operation on the graph closes only Explorer and succeeds.
  auto r = apply_workspace_op(ws, DockOp::simple(DockOpKind::CloseOthers, P::Explorer), RuleSource::app());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), DockError::PanelRefuses);
  EXPECT_TRUE(apply_workspace_op(ws, DockOp::simple(DockOpKind::CloseOthers, P::Graph), RuleSource::app()));
  // Under OpenRules the graph is a panel like any other.
  Workspace open = sample_workspace();
  EXPECT_TRUE(apply_workspace_op(open, DockOp::float_panel(P::Graph, {0, 0, 300, 300}), RuleSource::open(false)));
  // The graph refuses to be hidden.
  Workspace app = sample_workspace();
  EXPECT_EQ(set_panel_shown(app, P::Graph, false), code(DockError::PanelRefuses));
}

TEST(DockWorkspace, ShownStates) {
  Workspace ws;
  ws.layout = root_only(hsplit(tabs({P::Graph}), dock(Side::End, {{{P::Explorer, P::Library}}})));
  ws.layout.floating.push_back(window(tabs({P::Console})));
  // Shown means visible, not merely present: Explorer and Library share a group, and only the
  // active tab counts.
  EXPECT_TRUE(is_panel_shown(ws, P::Explorer));
  EXPECT_FALSE(is_panel_shown(ws, P::Library));
  ASSERT_EQ(set_panel_shown(ws, P::Library, true), kDockOk);
  EXPECT_TRUE(is_panel_shown(ws, P::Library));
  // A minimized window hides its panels from is_panel_shown although they stay in the layout;
  // showing one of them has to restore the window.
  ws.layout.floating[0].minimized = true;
  EXPECT_FALSE(is_panel_shown(ws, P::Console));
  ASSERT_EQ(set_panel_shown(ws, P::Console, true), kDockOk);
  EXPECT_TRUE(is_panel_shown(ws, P::Console));
  // An iconic column stays iconic: the panel is activated, not shown.
  ws.layout.root->as_split()->second->as_dock()->columns[0].iconic = true;
  ASSERT_EQ(set_panel_shown(ws, P::Explorer, true), kDockOk);
  EXPECT_FALSE(is_panel_shown(ws, P::Explorer));

  // A hidden panel whose place is gone joins the first visible End-dock group.
  Workspace fallback;
  fallback.layout = root_only(hsplit(tabs({P::Graph}), dock(Side::End, {{{P::Explorer}}})));
  Location lost;
  // View3d is nowhere in this layout, so the split to its left can't be made and the fallback has
  // to be used. History is appended after Explorer.
  lost.anchor = P::View3d;
  lost.placement = Placement::split(Zone::Left);
  fallback.hidden.push_back(HiddenPanel{P::History, lost});
  ASSERT_EQ(set_panel_shown(fallback, P::History, true), kDockOk);
  EXPECT_EQ(fallback.layout.root->as_split()->second->as_dock()->columns[0].groups[0].panels,
            (std::vector<Panel>{P::Explorer, P::History}));
  EXPECT_TRUE(fallback.hidden.empty());

  Workspace newer = sample_workspace();
  // A workspace of a newer version is refused for changes too, not only by validate().
  newer.version = 3;
  EXPECT_EQ(set_panel_shown(newer, P::Library, false), code(DockError::NewerVersion));
}

TEST(DockWorkspace, HiddenAnchorChain) {
  // Console was beside History, which was hidden too: showing Console uses
  // History's place and re-anchors History beside Console.
  Workspace ws;
  ws.layout = root_only(tabs({P::Graph}));
  Location history_place;
  history_place.anchor = P::Graph;
  history_place.placement = Placement::split(Zone::Right);
  Location console_place;
  console_place.anchor = P::History;
  console_place.placement = Placement::split(Zone::Bottom);
  // The anchors form a chain: Console hangs on History, and History on the graph, the only one of
  // the three in the layout.
  ws.hidden = {HiddenPanel{P::History, history_place}, HiddenPanel{P::Console, console_place}};
  ASSERT_EQ(set_panel_shown(ws, P::Console, true), kDockOk);
  EXPECT_EQ(*ws.layout.root, hsplit(tabs({P::Graph}), tabs({P::Console})));
  ASSERT_EQ(ws.hidden.size(), 1u);
  EXPECT_EQ(ws.hidden[0].location.anchor, P::Console);
  // The side is mirrored when the anchor is turned round: Console was at the Bottom of History, so
  // History is now at the Top of Console.
  EXPECT_EQ(ws.hidden[0].location.placement, Placement::split(Zone::Top));
  ASSERT_EQ(set_panel_shown(ws, P::History, true), kDockOk);
  // Console took the place to the right of the graph, and History then splits that place, so both
  // end where the chain had them.
  EXPECT_EQ(*ws.layout.root, hsplit(tabs({P::Graph}), vsplit(tabs({P::History}), tabs({P::Console}))));
}

TEST(DockWorkspace, ValidationOrderAndHiddenRewrites) {
  // A newer version is reported before anything else is looked at.
  Workspace ws;
  ws.version = 3;
  // Console appears twice, so this layout is wrong in itself; getting NewerVersion shows that the
  // version is checked first.
  ws.layout = root_only(hsplit(tabs({P::Console}), tabs({P::Console})));
  EXPECT_EQ(ws.validate(), static_cast<DockResult>(DockError::NewerVersion));
  Workspace many;
  many.layout = root_only(tabs({P::Graph}));
  // All the entries name the same panel, yet the limit is what gets reported, so the count is
  // checked before duplicates are.
  many.hidden.assign(4097, HiddenPanel{P::Console, Location{}});
  EXPECT_EQ(many.validate(), static_cast<DockResult>(DockError::LimitExceeded));

  // Hide Console (left of History), then History, then show Console:
  // History is to come back to the right of Console.
  Workspace w;
  w.layout = root_only(vsplit(tabs({P::Graph}), hsplit(tabs({P::Console}), tabs({P::History}))));
  ASSERT_EQ(set_panel_shown(w, P::Console, false), kDockOk);
  ASSERT_EQ(set_panel_shown(w, P::History, false), kDockOk);
  ASSERT_EQ(set_panel_shown(w, P::Console, true), kDockOk);
  ASSERT_EQ(w.hidden.size(), 1u);
  EXPECT_EQ(w.hidden[0].panel, P::History);
  EXPECT_EQ(w.hidden[0].location.anchor, P::Console);
  // Console was hidden from the Left of History, so the mirrored side for History is Right.
  // Without this rewrite History would have no way to know its old side.
  EXPECT_EQ(w.hidden[0].location.placement, Placement::split(Zone::Right));
  ASSERT_EQ(set_panel_shown(w, P::History, true), kDockOk);
  EXPECT_EQ(*w.layout.root, vsplit(tabs({P::Graph}), hsplit(tabs({P::Console}), tabs({P::History}))));
}

}  // namespace docking_workspace_test
}  // namespace vrell
