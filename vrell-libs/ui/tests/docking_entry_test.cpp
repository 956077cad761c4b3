/*
 * Drives the docking render entry frame by frame with simulated pointer input and checks the
 * errors, operations and panel events it returns. A rig owns the layout and passes it to
 * dock_render in each frame; the returned operations are not applied, so the layout changes only
 * where a test assigns it. Drags and the active panel carry over between frames, which is why the
 * order of pointer calls and frames matters. The last test calls edge_paths directly, without a
 * rig.
 */
#include <gtest/gtest.h>

#include <functional>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"
#include "vrell-libs/ui/tests/docking_viewer.hpp"

namespace vrell {
namespace docking_entry_test {
using namespace test;
using P = Panel;

using EntryViewer = AppLikeViewer;

constexpr std::uint64_t kDock = 0x5151;

// The harness has to outlive the frames, since drags and the active panel are remembered from one
// to the next. result holds the latest frame alone, so read it before the next frame().
struct EntryRig {
  EntryViewer viewer;
  tk::testing::Harness h{{1000, 700}};
  Layout layout = sample_layout();
  DockStyle style = DockStyle::from_visuals(tk::Visuals::dark());
  DockRenderOptions options;
  tk::Rect area{{0, 0}, {1000, 700}};
  DockRenderResult result;

  EntryRig() { options.id = kDock; }
  void frame() {
    h.step([&](tk::Context& c) {
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), area);
      result = dock_render(options, ui, layout, style, viewer);
    });
  }
  // Finds the tab's rectangle by rebuilding its widget id from the dock id, "tab" and the panel's
  // value plus one. The tab must have been drawn, so call frame() first; a missing tab fails the
  // check and gives a default point.
  tk::Vec2 tab_centre(Panel p) {
    auto r = h.ctx().widget_rect(tk::Id::from_raw(kDock).with("tab").with(static_cast<std::uint64_t>(p) + 1));
    EXPECT_TRUE(r.has_value());
    return r ? r->center() : tk::Vec2{};
  }
};

TEST(DockEntry, InvalidLayoutOrAreaDrawsNothing) {
  EntryRig rig;
  rig.layout.root = hsplit(tabs({P::Console}), tabs({P::Console}));  // a duplicate panel
  rig.frame();
  ASSERT_TRUE(rig.result.error);
  EXPECT_EQ(*rig.result.error, DockError::DuplicatePanel);
  EXPECT_TRUE(rig.result.ops.empty());
  EXPECT_TRUE(rig.h.output().shapes.empty());

  // One width is empty and the other too large; both must end in an error with no operations.
  for (float w : {0.0f, 1000001.0f}) {
    EntryRig r2;
    r2.area = tk::Rect{{0, 0}, {w, 500}};
    r2.frame();
    ASSERT_TRUE(r2.result.error) << w;
    EXPECT_EQ(static_cast<int>(*r2.result.error), 5) << w;
    EXPECT_TRUE(r2.result.ops.empty());
  }
}

TEST(DockEntry, IdleFrameAndTabDragReplay) {
  EntryRig rig;
  rig.frame();
  rig.frame();
  EXPECT_FALSE(rig.result.error);
  EXPECT_TRUE(rig.result.ops.empty());

  // Drag the Library tab; mid-drag a command takes it out of its group
  // (its tab is still drawn, elsewhere).
  const tk::Vec2 at = rig.tab_centre(P::Library);
  rig.h.move(at);
  rig.frame();
  rig.h.press(at);
  rig.frame();
  rig.h.move({at.x + 40, at.y + 60});
  rig.frame();
  rig.h.move({at.x + 80, at.y + 120});
  rig.frame();
  ASSERT_FALSE(rig.h.ctx().dragged_id().is_null());
  rig.layout = root_only(
      hsplit(vsplit(tabs({P::Graph}), tabs({P::Properties})), vsplit(tabs({P::Explorer}), tabs({P::Library})), 0.7f));
  rig.h.move({at.x + 90, at.y + 130});
  rig.frame();
  EXPECT_TRUE(rig.h.ctx().dragged_id().is_null());
}

TEST(DockEntry, InvalidLayoutEndsADrag) {
  EntryRig rig;
  rig.frame();
  const tk::Vec2 at = rig.tab_centre(P::Explorer);
  rig.h.press(at);
  rig.frame();
  rig.h.move({at.x + 50, at.y + 80});
  rig.frame();
  rig.h.move({at.x + 90, at.y + 120});
  rig.frame();
  ASSERT_FALSE(rig.h.ctx().dragged_id().is_null());
  const Layout good = rig.layout;
  // A single frame with the invalid layout is enough: the valid one is back in the next frame with
  // the button still down, and the drag must not resume.
  rig.layout.root = hsplit(tabs({P::Console}), tabs({P::Console}));
  rig.frame();
  rig.layout = good;
  rig.h.move({at.x + 95, at.y + 125});
  rig.frame();
  EXPECT_TRUE(rig.h.ctx().dragged_id().is_null());
}

TEST(DockEntry, ActivePanelEvents) {
  EntryRig rig;
  rig.frame();
  EXPECT_TRUE(rig.result.panel_events.empty());
  const tk::Vec2 at = rig.tab_centre(P::Library);
  rig.h.press(at).release(at);
  rig.frame();
  EXPECT_EQ(rig.result.panel_events, (std::vector<DockPanelEvent>{{2, static_cast<std::uint8_t>(P::Library)}}));
  // An event is reported once, in the frame of the change; an unchanged active panel gives none.
  rig.frame();
  EXPECT_TRUE(rig.result.panel_events.empty());
  // The active panel leaves the layout: the active panel becomes none.
  rig.layout = root_only(hsplit(vsplit(tabs({P::Graph}), tabs({P::Properties})), tabs({P::Explorer}), 0.7f));
  rig.frame();
  EXPECT_EQ(rig.result.panel_events, (std::vector<DockPanelEvent>{{2, kNoPanel}}));
}

TEST(DockEntry, EdgePathsSkipPinnedPanels) {
  const auto pinned = [](Panel p) { return p == P::Graph; };
  // Graph | (Explorer over Library): the left side reaches only Graph.
  Layout l = root_only(hsplit(tabs({P::Graph}), vsplit(tabs({P::Explorer}), tabs({P::Library}))));
  auto e = edge_paths(l, pinned);
  EXPECT_EQ(e[0], (NodePath{1}));     // top: the split's right child
  EXPECT_EQ(e[1], (NodePath{1}));     // bottom
  EXPECT_EQ(e[2], std::nullopt);      // left: Graph alone
  EXPECT_EQ(e[3], (NodePath{1}));     // right
  l = root_only(tabs({P::Console}));
  e = edge_paths(l, pinned);
  // A lone tab group has no split to descend, so each side gets the empty path, which is the root
  // itself.
  for (const auto& p : e) EXPECT_EQ(p, NodePath{});
}

}  // namespace docking_entry_test
}  // namespace vrell
