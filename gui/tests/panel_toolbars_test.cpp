// The toolbar rows along the top of the panels: in the smallest window every
// control of a row stays inside its panel (the row wraps), and in the
// default window each row is still one line.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace panel_toolbars_test {

namespace tk = vrell::tk;
using testing::AppHarness;

struct ToolbarRow {
  std::string_view tab;  // the panel's tab title
  tk::AccessRole role;   // the role of the row's controls
  std::vector<std::string_view> controls;
};

const std::array<ToolbarRow, 4> kRows{{
    {"Explorer",
     tk::AccessRole::Button,
     {"New graph...", "Open package...", "Save package", "Export outputs...", "Import bitmap..."}},
    {"Library", tk::AccessRole::Button, {"Filter", "Add to Favorites", "Reload library", "Icons", "List"}},
    {"Rounded cube - 3D View",
     tk::AccessRole::MenuItem,
     {"Material", "Scene", "Camera", "Environment", "Display", "Renderer"}},
    {"2D View",
     tk::AccessRole::Button,
     {"RGBA", "R", "G", "B", "A", "Tile 3x3", "Histogram", "Fit", "1:1", "Save image..."}},
}};

const tk::AccessNode* find_node(const std::vector<tk::AccessNode>& nodes, tk::AccessRole role, std::string_view label) {
  for (const tk::AccessNode& n : nodes)
    if (n.role == role && n.label == label) return &n;
  return nullptr;
}

// The panel's left and right edges: its tab starts at the left one, and the
// header's drag strip after the tabs ends at the right one.
std::optional<std::array<float, 2>> panel_edges(const std::vector<tk::AccessNode>& nodes, std::string_view tab) {
  const tk::AccessNode* t = find_node(nodes, tk::AccessRole::Tab, tab);
  if (t == nullptr) return std::nullopt;
  for (const tk::AccessNode& n : nodes)
    if (n.label == "Move tab group" && n.rect.min.x == t->rect.max.x && n.rect.min.y == t->rect.min.y)
      return std::array<float, 2>{t->rect.min.x, n.rect.max.x};
  return std::nullopt;
}

AppHarness window_of(tk::Vec2 size) {
  UiState state;
  state.windows.home = false;
  return AppHarness{Session{PackageDocument("p"), std::make_shared<SbsLibrary>()}, state, size};
}

// Calls check(edges of the row's panel, the panel's tab, the control) for
// every control of every row, in a window of `size` after a few frames.
template <class Check>
void each_control(tk::Vec2 size, Check check) {
  AppHarness h = window_of(size);
  h.run(4);
  const std::vector<tk::AccessNode>& nodes = h.toolkit().access().nodes;
  for (const ToolbarRow& row : kRows) {
    SCOPED_TRACE(row.tab);
    const std::optional<std::array<float, 2>> edges = panel_edges(nodes, row.tab);
    ASSERT_TRUE(edges.has_value());
    const tk::AccessNode* tab = find_node(nodes, tk::AccessRole::Tab, row.tab);
    std::optional<float> centre;
    for (std::string_view label : row.controls) {
      SCOPED_TRACE(label);
      const tk::AccessNode* n = find_node(nodes, row.role, label);
      ASSERT_NE(n, nullptr);
      if (!centre) centre = n->rect.center().y;
      check(*edges, *tab, *n, *centre);
    }
  }
}

TEST(PanelToolbars, EveryControlInsideItsPanelInTheSmallestWindow) {
  each_control({960.f, 640.f}, [](std::array<float, 2> edges, const tk::AccessNode& tab, const tk::AccessNode& n,
                                  float) {
    EXPECT_GE(n.rect.min.x, edges[0]);
    EXPECT_LE(n.rect.max.x, edges[1]);
    EXPECT_GE(n.rect.min.y, tab.rect.max.y);
    EXPECT_LE(n.rect.max.y, 640.f);
  });
}

// The row's first control gives the centre line every other one lies on.
TEST(PanelToolbars, EachRowIsOneLineInTheDefaultWindow) {
  each_control({1600.f, 960.f}, [](std::array<float, 2> edges, const tk::AccessNode&, const tk::AccessNode& n,
                                   float centre) {
    EXPECT_LE(n.rect.max.x, edges[1]);
    EXPECT_FLOAT_EQ(n.rect.center().y, centre);
  });
}

}  // namespace panel_toolbars_test
}  // namespace olv::gui
