// The materials of the library folder opened in the running program: each
// package opens, cooks and shows itself in the 3D view; the
// captures are kept for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

TEST(OlvenicLibraryMaterials, EachMaterialOpensCooksAndShowsInTheThreeDView) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  const std::filesystem::path folder = std::filesystem::path(OLVENIC_PATH).parent_path() / "assets" / "sbs" / "materials";
  std::vector<std::filesystem::path> packages;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".sbs") packages.push_back(entry.path());
  std::sort(packages.begin(), packages.end());
  ASSERT_GE(packages.size(), 8u);

  std::vector<Look> looks;
  for (const std::filesystem::path& package : packages) {
    SCOPED_TRACE(package.filename().string());
    const Json opened = app->ok("command.run", json_object({{"id", Json("file.open")},
                                                             {"params", json_object({{"path", Json(package.string())}})}}));
    ASSERT_FALSE(opened.is_null());
    wait_until_shown(*app);
    const Capture view = view_screenshot(*app, "3d");
    keep(view, package.stem().string() + "_3d");
    keep(app->screenshot(), package.stem().string() + "_window");
    const Look seen = look(view);
    EXPECT_GT(seen.spread, 20) << "the 3D view shows no detail";
    for (const Look& before : looks)
      EXPECT_GT(std::fabs(seen.r - before.r) + std::fabs(seen.g - before.g) + std::fabs(seen.b - before.b) +
                    std::abs(seen.spread - before.spread),
                1.0)
          << "the 3D view looks as it did for an earlier material";
    looks.push_back(seen);
  }
}
#endif

}  // namespace library_materials_test
