// The materials of the library folder opened in the running program: each
// package opens, cooks and shows itself in the 3D view, as bright and of
// the colour it should be; the captures are kept for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace library_materials_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// Waits until nothing cooks and the 3D view shows its final picture.
void wait_until_shown(App& app) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    app.settle();
    const Json report = app.inspect();
    const Json* cooking = report.get("cooking");
    const Json* settled = report.get("render3dSettled");
    if (cooking != nullptr && !cooking->as_bool().value_or(false) && settled != nullptr &&
        settled->as_bool().value_or(false))
      return;
  }
  ADD_FAILURE() << "the 3D view did not settle";
}

// The mean colour of the middle of a capture (where the shape is), and the
// spread of its green channel.
struct Look {
  double r = 0, g = 0, b = 0;
  int spread = 0;
  double brightness() const { return (r + g + b) / 3; }
};
Look look(const Capture& shot) {
  Look out;
  if (shot.width < 8 || shot.height < 8) return out;
  int lo = 255, hi = 0;
  std::size_t n = 0;
  for (std::uint32_t y = shot.height * 3 / 8; y < shot.height * 5 / 8; ++y)
    for (std::uint32_t x = shot.width * 3 / 8; x < shot.width * 5 / 8; ++x) {
      const std::uint8_t* p = &shot.rgba[(std::size_t{y} * shot.width + x) * 4];
      out.r += p[0];
      out.g += p[1];
      out.b += p[2];
      lo = std::min<int>(lo, p[1]);
      hi = std::max<int>(hi, p[1]);
      ++n;
    }
  out.r /= double(n);
  out.g /= double(n);
  out.b /= double(n);
  out.spread = hi - lo;
  return out;
}

// What each material looks like in the 3D view: the bounds of its mean
// brightness (0..255) and the order of its colour channels (a warm
// material's red above its green above its blue, say).
struct Expected {
  const char* stem;
  double darkest, brightest;
  // "warm" r > g > b, "reddish" r > b, "blue" b > r, "green" g > b and g > r * 0.8, "grey" no channel far off.
  const char* colour;
};
constexpr Expected kMaterials[] = {
    {"brick_wall", 90, 170, "warm"},        {"lava_rock", 25, 90, "warm"},
    {"mossy_ground", 35, 100, "green"},     {"painted_metal_plates", 65, 140, "blue"},
    {"polished_marble", 165, 240, "grey"},  {"rusty_metal", 65, 150, "reddish"},
    {"stone_tiles", 90, 190, "grey"},       {"wicker_weave", 80, 170, "warm"},
    {"wood_planks", 55, 130, "warm"},       {"woven_fabric", 35, 95, "blue"},
};

void expect_colour(const Look& seen, const std::string& colour) {
  const double by = 3;
  if (colour == "warm") {
    EXPECT_GT(seen.r, seen.g + by);
    EXPECT_GT(seen.g, seen.b + by);
  } else if (colour == "reddish") {
    EXPECT_GT(seen.r, seen.b + 2 * by);
  } else if (colour == "blue") {
    EXPECT_GT(seen.b, seen.r + by);
  } else if (colour == "green") {
    EXPECT_GT(seen.g, seen.b + by);
    EXPECT_GT(seen.g, seen.r * 0.8);
  } else {
    EXPECT_LT(std::max({seen.r, seen.g, seen.b}) - std::min({seen.r, seen.g, seen.b}), 30.0);
  }
}

TEST(OlvenicLibraryMaterials, EachMaterialOpensCooksAndShowsItselfInTheThreeDView) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  // A 256 px preview: the ten cooks stay cheap, under the sanitizers too.
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.preview.256"})"));
  const std::filesystem::path folder = std::filesystem::path(OLVENIC_PATH).parent_path() / "assets" / "sbs" / "materials";
  std::vector<std::string> stems;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".sbs") stems.push_back(entry.path().stem().string());
  std::sort(stems.begin(), stems.end());
  std::vector<std::string> expected;
  for (const Expected& m : kMaterials) expected.push_back(m.stem);
  ASSERT_EQ(stems, expected) << "a material without its row of the table, or a row without its material";

  std::vector<std::pair<std::string, Look>> looks;
  for (const Expected& m : kMaterials) {
    SCOPED_TRACE(m.stem);
    const std::filesystem::path package = folder / (std::string(m.stem) + ".sbs");
    const Json opened = app->ok("command.run", json_object({{"id", Json("file.open")},
                                                             {"params", json_object({{"path", Json(package.string())}})}}));
    ASSERT_FALSE(opened.is_null());
    wait_until_shown(*app);
    const Capture view = view_screenshot(*app, "3d");
    keep(view, std::string(m.stem) + "_3d");
    const Look seen = look(view);
    std::printf("olvenic_e2e: %s in 3D: mean %.0f %.0f %.0f, spread %d\n", m.stem, seen.r, seen.g, seen.b, seen.spread);
    EXPECT_GT(seen.spread, 20) << "the 3D view shows no detail";
    EXPECT_GE(seen.brightness(), m.darkest);
    EXPECT_LE(seen.brightness(), m.brightest);
    expect_colour(seen, m.colour);
    for (const auto& [other, before] : looks)
      EXPECT_GT(std::fabs(seen.r - before.r) + std::fabs(seen.g - before.g) + std::fabs(seen.b - before.b) +
                    std::abs(seen.spread - before.spread),
                6.0)
          << "the 3D view looks as it did for " << other;
    looks.emplace_back(m.stem, seen);
    // The documents are closed as they are done with: ten open at once would
    // keep ten sets of cooked maps.
    app->ok("command.run", json_object({{"id", Json("package.closeAll")}, {"params", json_object({})}}));
  }
}
#endif

}  // namespace library_materials_test
