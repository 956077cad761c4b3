#include <gtest/gtest.h>

#include <vector>

#include "gui/widgets/expose_form_grid.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace expose_form_grid_test {

namespace tk = vrell::tk;

// Rows of its own: a label cell `label_width` wide and a 100-point editor,
// each 20 high; the editor cells' rectangles of the frame.
struct GridHost {
  tk::testing::Harness h{{800.f, 600.f}};
  std::vector<tk::Rect> editors;
  void frame(std::vector<float> label_widths) {
    h.step([&](tk::Context& ctx) {
      editors.clear();
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("dialog"), tk::Rect::from_min_size({10.f, 20.f}, {700.f, 500.f}));
      expose_parameter_form_grid(ui, [&](tk::Ui& grid) {
        for (float w : label_widths) {
          grid.allocate_space({w, 20.f});
          editors.push_back(grid.allocate_space({100.f, 20.f}));
          grid.end_row();
        }
      });
    });
  }
};

TEST(ExposeFormGrid, SixteenByTenAndTheLabelColumnKeepsItsWidth) {
  GridHost g;
  g.frame({80.f, 60.f, 40.f});
  g.frame({80.f, 60.f, 40.f});
  ASSERT_EQ(g.editors.size(), 3u);
  EXPECT_FLOAT_EQ(g.editors[0].min.x, 10.f + 80.f + 16.f);
  EXPECT_FLOAT_EQ(g.editors[2].min.x, g.editors[0].min.x);
  EXPECT_FLOAT_EQ(g.editors[1].min.y - g.editors[0].min.y, 30.f);
  // The widest label goes: in that frame the editors stay where they were.
  g.frame({40.f, 60.f, 40.f});
  EXPECT_FLOAT_EQ(g.editors[0].min.x, 10.f + 80.f + 16.f);
}

}  // namespace expose_form_grid_test
}  // namespace olv::gui
