// The 2D and 3D views on a package made by `olvenic-cli new pbr`, opened by
// the program: once the background cook is done, an output shown in the 2D
// view is screenshotted at its own size, all grey in its alpha channel; the
// 3D view reports a render time; a drag across it orbits and a double
// click puts the camera back.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"
#include "core/child_process.hpp"
#include "core/file_descriptor.hpp"

namespace views_scenario_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#if defined(OLVENIC_PATH) && defined(OLVENIC_CLI_PATH)

// Runs a program to its end or to the deadline: its output (at most
// olv::kChildOutputCap bytes) and, when it exited normally, its exit code.
olv::ChildRun run_child(const std::vector<std::string>& argv, std::chrono::steady_clock::time_point deadline) {
  olv::ChildRun run;
  auto child = olv::spawn_reading_stdout(argv);
  if (!child) return run;
  run.started = true;
  {
    const olv::Fd out(child->stdout_fd);
    run.output_end = olv::read_fd_capped(child->stdout_fd, olv::kChildOutputCap, run.output, deadline);
  }
  std::optional<int> status;
  if (run.output_end == olv::ReadEnd::Complete) status = olv::wait_child_until(child->pid, deadline);
  if (!status) status = olv::kill_and_reap(child->pid);
  if (*status >= 0 && WIFEXITED(*status)) run.exit_code = WEXITSTATUS(*status);
  return run;
}

Json point(double x, double y) { return Json(JsonArray{Json(x), Json(y)}); }

TEST(OlvenicViews, APackageFromTheCommandLineInBothViews) {
  SKIP_WITHOUT_WINDOW();
  TempDir tmp("olvenic-e2e-views");
  const std::string package = (tmp.path() / "pbr.sbs").string();
  const olv::ChildRun made =
      run_child({OLVENIC_CLI_PATH, "new", "pbr", package, "--size", "128"},
                     std::chrono::steady_clock::now() + std::chrono::seconds(60));
  ASSERT_EQ(made.exit_code, std::optional<int>(0)) << made.output;

  AppOptions options;
  options.args = {package, "--control", "0"};
  auto app = launch(options);
  ASSERT_NE(app, nullptr);
  // The pointer rests away from both views.
  app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", point(1590.0, 5.0)}})});
  const Json settled = app->inspect_settled();
  ASSERT_NE(settled.get("cooking"), nullptr);
  ASSERT_EQ(*settled.get("cooking"), Json(false));

  // 2D: an output node at its own size, then its alpha as opaque grey.
  const std::optional<std::uint64_t> output = first_output_id(olv::json_text(app->ok("session.inspect")));
  ASSERT_TRUE(output);
  app->ok("command.run", json_object({{"id", Json("view.2d")}, {"params", json_object({{"node", Json(*output)}})}}));
  app->settle();
  app->settle();
  const Capture shown = keep(view_screenshot(*app, "2d"), "output");
  EXPECT_EQ(shown.width, 128u);
  EXPECT_EQ(shown.height, 128u);
  app->ok("command.run", parse_or_null(R"({"id":"view.2d","params":{"channel":"a"}})"));
  app->settle();
  app->settle();
  const Capture alpha = keep(view_screenshot(*app, "2d"), "alpha");
  ASSERT_EQ(alpha.width, 128u);
  bool grey = !alpha.rgba.empty();
  for (std::size_t i = 0; i + 3 < alpha.rgba.size() && grey; i += 4)
    grey = alpha.rgba[i] == alpha.rgba[i + 1] && alpha.rgba[i] == alpha.rgba[i + 2] && alpha.rgba[i + 3] == 255;
  EXPECT_TRUE(grey);

  // 3D: a render time within 10 s.
  bool timed = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!timed && std::chrono::steady_clock::now() < until) {
    const Json report = app->inspect();
    const Json* ms = report.get("render3dMs");
    timed = ms != nullptr && ms->is_number();
    if (!timed) app->settle();
  }
  EXPECT_TRUE(timed);

  // A drag of 100 points across the view turns the camera by -40 degrees,
  // a double click puts it back.
  app->input(JsonArray{json_object({{"type", Json("drag")}, {"from", point(400.0, 740.0)}, {"to", point(500.0, 740.0)},
                                    {"steps", Json(8u)}})});
  app->settle();
  EXPECT_NEAR(view3d_number(*app, "yaw"), 355.0, 0.01);
  app->input(JsonArray{json_object({{"type", Json("doubleClick")}, {"pos", point(450.0, 740.0)}})});
  app->settle();
  EXPECT_NEAR(view3d_number(*app, "yaw"), 35.0, 1e-6);
}

#endif

}  // namespace views_scenario_test
