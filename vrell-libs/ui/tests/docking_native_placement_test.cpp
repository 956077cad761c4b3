/*
 * Checks where a stored native window rectangle ends up: the rectangle, the monitors known now and
 * what is known of the main window go in, and the rectangle to open comes out. The first test runs
 * whole placements from a case table, while the other two call the choice of a monitor and the
 * fitting onto it directly. No window or frame is involved, so each case stands alone and their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "vrell-libs/ui/docking/render/native_placement.hpp"

namespace vrell {
namespace docking_native_placement_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Monitor mon(std::optional<std::string> name, Rect r) { return Monitor{std::move(name), r, 1.0f}; }
const Monitor kFullHd = mon("DP-1", {0, 0, 1920, 1080});

// One call of place_native_window_rect and its result. An empty optional or an empty monitor list
// stands for something the caller does not know, and `what` is printed when the case fails.
struct PlaceCase {
  const char* what;
  Rect stored;
  std::optional<Monitor> remembered;
  std::vector<Monitor> monitors;
  std::optional<ScreenRect> main_window;
  std::optional<std::array<float, 2>> main_monitor_size;
  Rect expected;
};

TEST(NativePlacement, PlacesStoredRectanglesOnTheCurrentMonitors) {
  // The overlap cases pin the edge: x -360 plus width 400 leaves 40 points on the monitor and 1080
  // - 1071 leaves 9, which is enough. With 39 or 8.9 the window moves to x 0, y 1080 - 300 = 780.
  // On the monitor that grew, only the place scales: 960 of 1920 is half, so x becomes half of
  // 3840 and the size stays. Without monitors, a main window at x 2000 lies in the cell from 1920
  // to 3840, so x 100 is raised to 1920.
  const std::vector<PlaceCase> cases = {
      {"NaN width and infinite x fall back, the rest is kept", {kInf, 50, kNaN, 200}, {}, {}, {}, {}, {0, 50, 420, 200}},
      {"too wide is limited before any monitor test", {10, 10, 20000, 300}, {}, {}, {}, {}, {10, 10, 16384, 300}},
      {"too small grows to 160 x 100", {10, 10, 100, 50}, {}, {kFullHd}, {}, {}, {10, 10, 160, 100}},
      {"overlap 40 across and 9 down stays", {-360, 1071, 400, 300}, {}, {kFullHd}, {}, {}, {-360, 1071, 400, 300}},
      {"overlap 39 across moves onto the monitor", {-361, 1071, 400, 300}, {}, {kFullHd}, {}, {}, {0, 780, 400, 300}},
      {"overlap 8.9 down moves onto the monitor", {-360, 1071.1f, 400, 300}, {}, {kFullHd}, {}, {}, {0, 780, 400, 300}},
      {"a monitor renamed bigger keeps the relative place", {960, 540, 400, 300}, kFullHd,
       {mon("DP-1", {0, 0, 3840, 2160})}, {}, {}, {1920, 1080, 400, 300}},
      {"an unchanged remembered monitor leaves a reachable window", {100, 100, 400, 300}, kFullHd, {kFullHd}, {}, {},
       {100, 100, 400, 300}},
      {"a remembered monitor without name matches by exact rectangle", {50, 60, 400, 300},
       mon(std::nullopt, {1920, 0, 1920, 1080}), {kFullHd, mon("HDMI-1", {1920, 0, 1920, 1080})}, {}, {},
       {50, 60, 400, 300}},
      {"unplugged: the same offset on the main window's monitor", {2020, 100, 400, 300},
       mon("HDMI-1", {1920, 0, 1920, 1080}), {kFullHd}, ScreenRect{100, 100, 900, 700}, {}, {100, 100, 400, 300}},
      {"a zero-height monitor is never chosen: empty-list rules", {5000, 5000, 400, 300}, {},
       {mon("X", {0, 0, 1920, 0})}, {}, {}, {5000, 5000, 400, 300}},
      {"a monitor beyond 100,000 is never chosen", {5000, 5000, 400, 300}, {},
       {mon("X", {200000, 0, 1920, 1080})}, {}, {}, {5000, 5000, 400, 300}},
      {"no monitor: the cell of the main window's monitor size", {100, 100, 400, 300}, {}, {},
       ScreenRect{2000, 0, 3000, 600}, std::array<float, 2>{1920, 1080}, {1920, 100, 400, 300}},
      {"no monitor and no monitor size: only the limits", {100, 100, 100, 50}, {}, {}, ScreenRect{2000, 0, 3000, 600},
       {}, {100, 100, 160, 100}},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(place_native_window_rect(c.stored, c.remembered, c.monitors, c.main_window, c.main_monitor_size),
              c.expected)
        << c.what;
  }
}

TEST(NativePlacement, MonitorForRectTiesGoToTheFirstListed) {
  const Monitor left = mon("L", {-2000, 0, 1000, 1000}), right = mon("R", {1000, 0, 1000, 1000});
  const Rect between{-200, 350, 400, 300};  // centre (0, 500): 1000 from both
  EXPECT_EQ(monitor_for_rect(std::vector{left, right}, between)->name, "L");
  // The same rectangle with the list turned round gives the other monitor, so the order of the
  // list decides a tie and not the position.
  EXPECT_EQ(monitor_for_rect(std::vector{right, left}, between)->name, "R");
  // Off every monitor: fitted into the one that won the tie.
  EXPECT_EQ(clamp_native_window_rect(between, std::vector{left, right}), (Rect{-1400, 350, 400, 300}));
  // A centre on a shared border belongs to the first that holds it.
  EXPECT_EQ(monitor_for_rect(std::vector{kFullHd, mon("B", {1920, 0, 1920, 1080})}, {1720, 0, 400, 300})->name,
            "DP-1");
  // A monitor of zero height does not count even when the rectangle overlaps its span, so the
  // answer is empty and must not be dereferenced.
  EXPECT_FALSE(monitor_for_rect(std::vector{mon("Z", {0, 0, 1920, 0})}, {0, 0, 400, 300}));
}

TEST(NativePlacement, ClampLeavesReachableWindowsAndFitsLostOnes) {
  const std::vector<Monitor> one{kFullHd};
  EXPECT_EQ(clamp_native_window_rect({-360, 1071, 400, 300}, one), (Rect{-360, 1071, 400, 300}));
  // A window larger than its monitor shrinks to it.
  EXPECT_EQ(clamp_native_window_rect({5000, 3000, 4000, 2000}, one), (Rect{0, 0, 1920, 1080}));
  // Without usable monitors only the limits apply.
  EXPECT_EQ(clamp_native_window_rect({5000, kNaN, 100, 50}, {}), (Rect{5000, 0, 160, 100}));
  // Positions are held within 100,000 either way, while sizes are held between 160 x 100 and
  // 16384; the negative height therefore becomes 100.
  EXPECT_EQ(limit_native_window_rect({-1e9f, 1e9f, 1e9f, -5}), (Rect{-100000, 100000, 16384, 100}));
}

}  // namespace docking_native_placement_test
}  // namespace vrell
