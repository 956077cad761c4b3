/*
 * Checks how the resize zones along a window's border are cut into rectangles and that dragging in
 * one of them starts a resize. The first tests call the geometry functions directly through small
 * wrappers that return fresh vectors, and compare exact rectangles and their order. The last one
 * drives whole frames through a rig, feeding pointer moves and presses in and reading back the
 * sent resize commands and the cursor icon. The rig keeps its harness and frame across drags, so
 * sent commands must be cleared before a new drag is counted.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/testing/test_frame.hpp"
#include "vrell-libs/ui/docking/render/native_edges.hpp"

namespace vrell {
namespace docking_native_edges_test {
using D = tk::ResizeDirection;

std::vector<NativeEdgePiece> pieces_of(const ScreenRect& area, std::span<const ScreenRect> excluded) {
  // The dummy piece shows that the callee discards old contents: if it only appended, the counts
  // below would be one too high.
  std::vector<NativeEdgePiece> out{{{1, 2, 3, 4}, D::North}};  // cleared first
  native_edge_pieces_into(area, excluded, out);
  return out;
}
std::vector<ScreenRect> minus(const ScreenRect& a, const ScreenRect& b) {
  std::vector<ScreenRect> out;
  subtract_rect(a, b, out);
  return out;
}

std::vector<D> directions(const std::vector<NativeEdgePiece>& pieces) {
  std::vector<D> out;
  for (const NativeEdgePiece& p : pieces) out.push_back(p.direction);
  return out;
}

TEST(NativeEdges, TwelvePiecesAbove32Points) {
  struct Case {
    ScreenRect area;
    std::size_t pieces;
  };
  // At 32 points the side zones between the corners are empty.
  const std::vector<Case> cases = {
      {{0, 0, 33, 33}, 12}, {{0, 0, 32, 100}, 10}, {{0, 0, 100, 32}, 10}, {{0, 0, 32, 32}, 8}, {{0, 0, 20, 20}, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(pieces_of(c.area, {}).size(), c.pieces) << c.area.max_x;
  const auto all = pieces_of({10, 20, 43, 53}, {});
  // Corners come first, two strips per corner, then the four sides; the fixed indexes used below
  // depend on this order.
  EXPECT_EQ(directions(all), (std::vector<D>{D::NorthWest, D::NorthWest, D::NorthEast, D::NorthEast, D::SouthWest,
                                             D::SouthWest, D::SouthEast, D::SouthEast, D::North, D::South, D::West,
                                             D::East}));
  EXPECT_EQ(all[0].rect, (ScreenRect{10, 20, 26, 26}));
  EXPECT_EQ(all[1].rect, (ScreenRect{10, 20, 16, 36}));
  // The north zone runs between the corners, from 10 + 16 = 26 to 43 - 16 = 27, so one point of
  // width remains.
  EXPECT_EQ(all[8].rect, (ScreenRect{26, 20, 27, 26}));
  EXPECT_EQ(all[11].rect, (ScreenRect{37, 36, 43, 37}));
}

TEST(NativeEdges, CloseButtonCutsTheNorthEastCornerAndTheNorthZone) {
  const ScreenRect area{0, 0, 300, 200};
  const ScreenRect close{275, 0, 293, 18};  // [x1 - 25, x1 - 7] x [y0, y0 + 18]
  const auto pieces = pieces_of(area, std::vector{close});
  // The count stays 12 because both zones the button touches keep exactly one remainder: the
  // corner strip 284..300 shrinks to 293..300, and the north zone 16..284 to 16..275.
  ASSERT_EQ(pieces.size(), 12u);
  EXPECT_EQ(pieces[2], (NativeEdgePiece{{293, 0, 300, 6}, D::NorthEast}));   // right of the button
  EXPECT_EQ(pieces[3], (NativeEdgePiece{{294, 0, 300, 16}, D::NorthEast}));  // untouched
  EXPECT_EQ(pieces[8], (NativeEdgePiece{{16, 0, 275, 6}, D::North}));        // left of the button
  for (const NativeEdgePiece& p : pieces) {
    // Strict comparisons, so a piece that merely shares an edge with the button, as at x = 275 or
    // 293, does not count as overlapping.
    const bool overlaps = p.rect.min_x < close.max_x && close.min_x < p.rect.max_x && p.rect.min_y < close.max_y &&
                          close.min_y < p.rect.max_y;
    EXPECT_FALSE(overlaps);
  }
}

TEST(NativeEdges, SubtractRectStripsInOrder) {
  const ScreenRect a{0, 0, 10, 10};
  // Top and bottom strips take the full width, left and right only the rows 3..6 between them, so
  // no strips overlap: 30 + 40 + 9 + 12 = 91, which is 100 minus the 9 cut out.
  EXPECT_EQ(minus(a, {3, 3, 6, 6}), (std::vector<ScreenRect>{{0, 0, 10, 3}, {0, 6, 10, 10}, {0, 3, 3, 6},
                                                                     {6, 3, 10, 6}}));
  EXPECT_EQ(minus(a, {10, 0, 20, 10}), std::vector<ScreenRect>{a});  // touching only
  EXPECT_TRUE(minus(a, {-1, -1, 11, 11}).empty());
}

struct EdgeRig {
  tk::testing::Harness h{{400, 300}};
  tk::testing::TestFrame frame{{400, 300}};
  ScreenRect area{0, 0, 400, 300};
  tk::CursorIcon cursor = tk::CursorIcon::Default;
  void step() {
    const tk::FullOutput& out = tk::testing::run_frame(h, frame, [&](tk::Context& c, tk::Frame& f) {
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("root"), {{0, 0}, {400, 300}});
      show_native_window_edges(ui, f, tk::Id::of("native-edges"), area, std::vector{ScreenRect{375, 0, 393, 18}});
    });
    cursor = out.platform.cursor;
  }
  // Presses at `at` and drags 30 points away; the resize commands sent.
  std::vector<tk::vc::BeginResize> drag_from(tk::Vec2 at) {
    // Without this, commands from earlier drags on the same rig would be counted again.
    frame.clear_sent();
    h.move(at);
    step();
    h.press(at);
    step();
    h.move({at.x + 30, at.y + 30});
    step();
    h.release({at.x + 30, at.y + 30});
    step();
    return frame.sent_of<tk::vc::BeginResize>();
  }
};

TEST(NativeEdges, DragsStartTheWindowSystemResize) {
  EdgeRig rig;
  struct Case {
    tk::Vec2 at;
    std::optional<D> direction;
  };
  const std::vector<Case> cases = {
      {{3, 100}, D::West},       // the 6-point band at the left edge below the top 16 points
      {{10, 3}, D::NorthWest},   // top-left 16 x 6
      {{3, 12}, D::NorthWest},   // top-left 6 x 16
      {{397, 296}, D::SouthEast},
      {{200, 3}, D::North},
      {{384, 3}, std::nullopt},  // on the close button
      {{200, 150}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto sent = rig.drag_from(c.at);
    if (c.direction) {
      // Must be an ASSERT, since the next line reads sent[0].
      ASSERT_EQ(sent.size(), 1u) << c.at.x << "," << c.at.y;
      EXPECT_EQ(sent[0].direction, *c.direction) << c.at.x << "," << c.at.y;
    } else {
      EXPECT_TRUE(sent.empty()) << c.at.x << "," << c.at.y;
    }
  }
  // No button is held here, so hovering alone has to set the icon, and leaving the edge has to
  // restore the default.
  rig.h.move({3, 100});
  rig.step();
  EXPECT_EQ(rig.cursor, tk::CursorIcon::ResizeWest);
  rig.h.move({200, 150});
  rig.step();
  EXPECT_EQ(rig.cursor, tk::CursorIcon::Default);
}

}  // namespace docking_native_edges_test
}  // namespace vrell
