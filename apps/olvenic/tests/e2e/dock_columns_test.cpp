// A dock column in a real window: the root tree splits a left-hand column
// (one group, Explorer and Library, 260 wide) from Graph over the views; the
// column's collapse button turns it into icons, its first icon opens and
// closes the flyout, and once expanded again its width handle is dragged.
#include <cmath>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace dock_columns_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

Json dock_state(App& app) {
  Json report = app.inspect();
  const Json* state = report.get("state");
  const Json* dock = state != nullptr ? state->get("dock") : nullptr;
  return dock != nullptr ? *dock : Json();
}

// The first column of the root's first child, when that is a `Dock` node.
const Json* first_column(const Json& dock) {
  const Json* layout = dock.get("layout");
  const Json* root = layout != nullptr ? layout->get("root") : nullptr;
  const Json* split = root != nullptr ? root->get("Split") : nullptr;
  const Json* first = split != nullptr ? split->get("first") : nullptr;
  const Json* node = first != nullptr ? first->get("Dock") : nullptr;
  const Json* columns = node != nullptr ? node->get("columns") : nullptr;
  const JsonArray* list = columns != nullptr ? columns->if_array() : nullptr;
  return list != nullptr && !list->empty() ? &(*list)[0] : nullptr;
}

bool column_iconic(const Json& dock) {
  const Json* c = first_column(dock);
  const Json* iconic = c != nullptr ? c->get("iconic") : nullptr;
  return iconic != nullptr && *iconic == Json(true);
}

double column_width(const Json& dock) {
  const Json* c = first_column(dock);
  const Json* w = c != nullptr ? c->get("width") : nullptr;
  return w != nullptr ? w->as_f64().value_or(-1) : -1;
}

Json move_to(double x, double y) {
  return json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(x), Json(y)})}});
}

// Share of the pixels of `r` whose colour differs by more than `by` (in a
// channel) from `rgb`.
double share_unlike(const Capture& c, PixelRect r, std::array<int, 3> rgb, int by = 16) {
  std::size_t n = 0, all = 0;
  for (std::uint32_t y = r.y; y < r.y + r.height && y < c.height; ++y)
    for (std::uint32_t x = r.x; x < r.x + r.width && x < c.width; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * c.width + x) * 4;
      ++all;
      for (int k = 0; k < 3; ++k)
        if (std::abs(int(c.rgba[i + k]) - rgb[k]) > by) {
          ++n;
          break;
        }
    }
  return all == 0 ? 0 : static_cast<double>(n) / static_cast<double>(all);
}

// Share of the pixels of `r` that differ by more than `by` (in a channel)
// between two captures of one size.
double share_changed(const Capture& a, const Capture& b, PixelRect r, int by = 3) {
  std::size_t n = 0, all = 0;
  for (std::uint32_t y = r.y; y < r.y + r.height && y < a.height && y < b.height; ++y)
    for (std::uint32_t x = r.x; x < r.x + r.width && x < a.width && x < b.width; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 4;
      const std::size_t j = (static_cast<std::size_t>(y) * b.width + x) * 4;
      ++all;
      for (int k = 0; k < 3; ++k)
        if (std::abs(int(a.rgba[i + k]) - int(b.rgba[j + k])) > by) {
          ++n;
          break;
        }
    }
  return all == 0 ? 0 : static_cast<double>(n) / static_cast<double>(all);
}

std::array<int, 3> pixel(const Capture& c, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (static_cast<std::size_t>(y) * c.width + x) * 4;
  return {c.rgba[i], c.rgba[i + 1], c.rgba[i + 2]};
}

TEST(OlvenicDockColumns, CollapseFlyoutExpandAndWidthDrag) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  // "ui.set" merges objects member by member, so the layout is given in
  // its array form (root, floating), which replaces the default one whole.
  // Properties is hidden at a floating place, as Console is by default.
  Json dock = dock_state(*app);
  const Json* hidden = dock.get("hidden");
  ASSERT_TRUE(hidden != nullptr && hidden->if_array() != nullptr && !hidden->if_array()->empty())
      << olv::json_text(dock);
  JsonArray hide = *hidden->if_array();
  // Each entry is (panel, place).
  Json properties = hide[0];
  ASSERT_TRUE(properties.if_array() != nullptr && properties.if_array()->size() == 2) << olv::json_text(*hidden);
  (*properties.if_array())[0] = Json("Properties");
  hide.push_back(properties);
  const Json root = parse_or_null(
      R"({"Split":{"axis":"Horizontal","size":{"Ratio":0.2},)"
      R"("first":{"Dock":{"side":"Start","columns":[{"groups":[{"panels":["Explorer","Library"],"active":0}],"width":260}]}},)"
      R"("second":{"Split":{"axis":"Vertical","size":{"Ratio":0.52},"first":{"Tabs":{"panels":["Graph"],"active":0}},)"
      R"("second":{"Split":{"axis":"Horizontal","size":{"Ratio":0.5},)"
      R"("first":{"Tabs":{"panels":["View3d"],"active":0}},"second":{"Tabs":{"panels":["View2d"],"active":0}}}}}}}})");
  ASSERT_TRUE(root.is_object());
  app->ok("ui.set", json_object({{"dock", json_object({{"layout", Json(JsonArray{root, Json(JsonArray{})})},
                                                       {"hidden", Json(hide)}})}}));
  app->input(JsonArray{move_to(1590, 5)});
  app->settle();
  dock = dock_state(*app);
  ASSERT_NE(first_column(dock), nullptr) << olv::json_text(dock);
  EXPECT_FALSE(column_iconic(dock));
  EXPECT_EQ(column_width(dock), 260);

  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions options;
  options.region = PixelRect{0, 54, 1600, 884};
  options.tolerance = 6;
  options.allowed_off = 0.002;
  Capture start = keep(app->screenshot(), "column");
  ASSERT_EQ(start.width, 1600u);
  EXPECT_TRUE(goldens.match("dock_column_start", start, options).matched);
  // The 14-point bar across the column's top, one colour from its grip's
  // start to the column's inner edge, the group's tab bar below it.
  const auto bar = pixel(start, 150, 60);
  EXPECT_LT(share_unlike(start, PixelRect{20, 56, 230, 10}, bar, 3), 0.02);
  EXPECT_GT(share_unlike(start, PixelRect{20, 69, 230, 24}, bar, 3), 0.2);

  // The collapse button at the bar's outer end.
  app->input(JsonArray{click_at(9, 61)});
  app->settle();
  dock = dock_state(*app);
  EXPECT_TRUE(column_iconic(dock)) << olv::json_text(dock);
  app->input(JsonArray{move_to(1590, 5)});
  app->settle();
  const Capture iconic = keep(app->screenshot(), "iconic");

  // The first icon opens the flyout beside the strip with Explorer's body.
  app->input(JsonArray{click_at(18, 83)});
  app->input(JsonArray{move_to(1590, 5)});
  app->settle();
  // The flyout takes the height of the body it showed last; its first
  // frames measure the body anew and the flyout shrinks to it: frames are
  // drawn until two in a row show the column alike.
  Capture flyout = app->screenshot();
  for (int frames = 0; frames < 10; ++frames) {
    app->settle();
    Capture next = app->screenshot();
    const bool same = share_changed(flyout, next, PixelRect{0, 54, 320, 830}, 0) == 0.0;
    flyout = std::move(next);
    if (same) break;
  }
  keep(flyout, "flyout");
  EXPECT_TRUE(goldens.match("dock_column_flyout", flyout, options).matched);
  app->input(JsonArray{click_at(18, 83)});
  app->input(JsonArray{move_to(1590, 5)});
  app->settle();
  Capture closed = keep(app->screenshot(), "flyout_closed");
  // The flyout's active tab, Explorer, stood beside the strip (its body,
  // the graph's row, over the Graph's canvas, below the Graph panel's
  // toolbar rows); closed, the canvas shows there again as before the
  // flyout opened.
  const PixelRect beside{90, 110, 100, 12};
  EXPECT_GT(share_changed(flyout, iconic, beside), 0.5);
  EXPECT_LT(share_changed(closed, iconic, beside), 0.01);

  // Expanded again, the width handle on the column's inner edge.
  app->input(JsonArray{click_at(9, 61)});
  app->settle();
  dock = dock_state(*app);
  EXPECT_FALSE(column_iconic(dock));
  app->input(JsonArray{json_object({{"type", Json("drag")},
                                    {"from", Json(JsonArray{Json(260.0), Json(400.0)})},
                                    {"to", Json(JsonArray{Json(300.0), Json(400.0)})},
                                    {"steps", Json(10u)}})});
  app->settle();
  dock = dock_state(*app);
  EXPECT_NEAR(column_width(dock), 300, 6) << olv::json_text(dock);
  keep(app->screenshot(), "widened");
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}
#endif

}  // namespace dock_columns_test
