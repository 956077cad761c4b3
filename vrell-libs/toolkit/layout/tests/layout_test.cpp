#include <gtest/gtest.h>

#include <vector>

#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace vrell::tk {
namespace layout_test {

using testing::Harness;

const Rect kArea = Rect::from_min_size({10.f, 20.f}, {250.f, 400.f});

// Places boxes of the given sizes in a region of `layout` over kArea.
std::vector<Rect> place(Layout layout, const std::vector<Vec2>& sizes) {
  Harness h;
  std::vector<Rect> out;
  h.step([&](Context& ctx) {
    Ui ui(ctx, LayerId::background(), Id::of("t"), kArea, layout);
    for (Vec2 s : sizes) out.push_back(ui.allocate_space(s));
  });
  return out;
}

TEST(Layout, DirectionsPlaceWidgetsFromTheirStartEdge) {
  const Vec2 sp = Style{}.spacing.item_spacing;
  const std::vector<Vec2> sizes{{40.f, 24.f}, {30.f, 24.f}};

  const auto down = place(Layout::top_down(), sizes);
  EXPECT_EQ(down[0], Rect::from_min_size(kArea.min, sizes[0]));
  EXPECT_EQ(down[1].min, (Vec2{kArea.min.x, kArea.min.y + 24.f + sp.y}));

  const auto ltr = place(Layout::left_to_right(), sizes);
  EXPECT_EQ(ltr[0].min, kArea.min);
  EXPECT_EQ(ltr[1].min.x, kArea.min.x + 40.f + sp.x);

  // Right to left: the first widget sits at the right edge, the next one
  // to its left.
  const auto rtl = place(Layout::right_to_left(), sizes);
  EXPECT_EQ(rtl[0].max.x, kArea.max.x);
  EXPECT_EQ(rtl[0].min.x, kArea.max.x - 40.f);
  EXPECT_EQ(rtl[1].max.x, rtl[0].min.x - sp.x);

  const auto centred = place(Layout::top_down(Align::Center), sizes);
  EXPECT_EQ(centred[0].center().x, kArea.center().x);
}

TEST(Layout, RowsCentreWidgetsVertically) {
  // A row is at least the interactive height; smaller widgets are centred.
  const float row_h = Style{}.spacing.interact_size.y;
  const auto r = place(Layout::left_to_right(), {{20.f, 10.f}, {20.f, row_h}});
  EXPECT_EQ(r[0].min.y, kArea.min.y + (row_h - 10.f) * 0.5f);
  EXPECT_EQ(r[1].min.y, kArea.min.y);
  const auto top = place(Layout::left_to_right(Align::Min), {{20.f, 10.f}});
  EXPECT_EQ(top[0].min.y, kArea.min.y);
}

TEST(Layout, WrappingRowsBreakAtTheAvailableWidth) {
  const Vec2 sp = Style{}.spacing.item_spacing;
  const float row_h = Style{}.spacing.interact_size.y;
  // 100 + 6 + 100 fits into 250; the third box does not.
  const auto r = place(Layout::left_to_right().with_main_wrap(true), {{100.f, 24.f}, {100.f, 24.f}, {100.f, 24.f}, {100.f, 24.f}});
  EXPECT_EQ(r[1].min.y, kArea.min.y);
  EXPECT_EQ(r[2].min, (Vec2{kArea.min.x, kArea.min.y + row_h + sp.y}));
  EXPECT_EQ(r[3].min.x, kArea.min.x + 100.f + sp.x);
  // A box wider than the row still goes on a row of its own.
  const auto wide = place(Layout::left_to_right().with_main_wrap(true), {{300.f, 24.f}, {10.f, 24.f}});
  EXPECT_EQ(wide[0].min.x, kArea.min.x);
  EXPECT_EQ(wide[1].min.x, kArea.min.x);
  EXPECT_GT(wide[1].min.y, wide[0].min.y);
  // Right-to-left rows wrap too, starting again at the right edge.
  const auto rtl = place(Layout::right_to_left().with_main_wrap(true), {{100.f, 24.f}, {100.f, 24.f}, {100.f, 24.f}});
  EXPECT_EQ(rtl[2].max.x, kArea.max.x);
  EXPECT_GT(rtl[2].min.y, rtl[0].min.y);
}

TEST(Layout, AvailableWidthAndChildRegions) {
  Harness h;
  h.step([&](Context& ctx) {
    Ui ui(ctx, LayerId::background(), Id::of("t"), kArea);
    EXPECT_EQ(ui.available_width(), kArea.width());
    Rect first, right;
    ui.horizontal([&](Ui& row) {
      first = row.allocate_space({50.f, 10.f});
      EXPECT_EQ(row.available_width(), kArea.width() - 50.f - row.style().spacing.item_spacing.x);
      // A right-to-left region inside a row takes the rest of the row from
      // its right end.
      row.right_to_left([&](Ui& r) { right = r.allocate_space({30.f, 10.f}); });
    });
    EXPECT_EQ(right.max.x, kArea.max.x);
    EXPECT_EQ(first.center().y, right.center().y);
    // The row took its height in the parent.
    const Rect next = ui.allocate_space({10.f, 10.f});
    EXPECT_EQ(next.min.y, kArea.min.y + ui.style().spacing.interact_size.y + ui.style().spacing.item_spacing.y);
    Rect indented;
    ui.indent([&](Ui& in) { indented = in.allocate_space({10.f, 10.f}); });
    EXPECT_EQ(indented.min.x, kArea.min.x + ui.style().spacing.indent);
  });
}

TEST(Layout, GridAlignsColumnsWithItsSpacing) {
  Harness h;
  std::vector<Rect> cells;
  auto frame = [&](Context& ctx) {
    cells.clear();
    Ui ui(ctx, LayerId::background(), Id::of("t"), kArea);
    Grid("g").spacing({16.f, 10.f}).show(ui, [&](Ui& g) {
      cells.push_back(g.allocate_space({40.f, 20.f}));
      cells.push_back(g.allocate_space({30.f, 24.f}));
      g.end_row();
      cells.push_back(g.allocate_space({70.f, 20.f}));
      cells.push_back(g.allocate_space({30.f, 20.f}));
      g.end_row();
    });
    cells.push_back(ui.allocate_space({5.f, 5.f}));
  };
  h.step(frame);
  h.step(frame);  // column widths known from the first frame
  EXPECT_EQ(cells[0].min.x, kArea.min.x);
  EXPECT_EQ(cells[1].min.x, kArea.min.x + 70.f + 16.f);
  EXPECT_EQ(cells[3].min.x, cells[1].min.x);
  EXPECT_EQ(cells[0].center().y, cells[1].center().y);  // centred in the row
  EXPECT_EQ(cells[2].min.y, kArea.min.y + 24.f + 10.f);
  // The widget after the grid sits below it.
  EXPECT_EQ(cells[4].min.y, kArea.min.y + 24.f + 10.f + 20.f + 10.f + Style{}.spacing.item_spacing.y - 10.f);
}

// A cell that fills what is left of its row: the first row's label is
// narrow, so in the first frame the second column starts further left and
// its filling cell is wider than it can be once the wider label of the
// next row has moved the column right. From then on every filling cell
// ends at the region's right edge, not past it by the difference.
TEST(Layout, AGridCellFillingItsColumnEndsAtTheRegionsEdge) {
  Harness h;
  std::vector<Rect> fills;
  auto frame = [&](Context& ctx) {
    fills.clear();
    Ui ui(ctx, LayerId::background(), Id::of("t"), kArea);
    Grid("g").spacing({16.f, 10.f}).num_columns(2).show(ui, [&](Ui& g) {
      for (const float label : {40.f, 70.f}) {
        g.allocate_space({label, 20.f});
        fills.push_back(g.allocate_space({g.available_width(), 20.f}));
        g.end_row();
      }
    });
  };
  for (int i = 0; i < 3; ++i) h.step(frame);
  ASSERT_EQ(fills.size(), 2u);
  for (const Rect& r : fills) {
    EXPECT_EQ(r.min.x, kArea.min.x + 70.f + 16.f);
    EXPECT_EQ(r.max.x, kArea.max.x);
  }
}

}  // namespace layout_test
}  // namespace vrell::tk
