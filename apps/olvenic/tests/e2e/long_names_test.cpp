// Names far longer than any window: a package whose graph identifier has
// 4,000,000 characters opens in a real window, and the GUI spends on it no
// more than on what it can show; a package identifier of 17,000,000
// characters reaches the X server only as far as a title bar shows it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"
#include "core/sanitizers.hpp"

namespace long_names_e2e_test {

using namespace olv::e2e;
using olv::Json;
namespace fs = std::filesystem;

#ifdef OLVENIC_PATH

// A line of /proc/{pid}/status in kB ("VmHWM", "VmRSS"), -1 when missing.
long status_kb(pid_t pid, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
      return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  return -1;
}

TEST(OlvenicLongNames, AFourMillionCharacterGraphNameOpensInLittleMemoryAndFastFrames) {
  SKIP_WITHOUT_WINDOW();
  TempDir dir("long-names-e2e");
  const fs::path file = dir.path() / "long.sbs";
  const std::string name(4'000'000, 'n');
  {
    std::ofstream out(file);
    out << R"(<?xml version="1.0" encoding="UTF-8"?><package><identifier v="long"/><content><graph><identifier v=")"
        << name << R"("/><attributes><label v=")" << name << R"("/></attributes></graph></content></package>)";
  }
  AppOptions options;
  options.args.push_back(file.string());
  auto app = launch_with_home(options);
  ASSERT_NE(app, nullptr);
  // Opened (every report naming the graph is larger than a control reply may be).
  app->settle();
  ASSERT_EQ(app->process().err().find("could not open"), std::string::npos) << app->process().err();
  // Ten frames, each waited for and timed; the median tells a steady frame.
  std::vector<double> times;
  for (int k = 0; k < 10; ++k) {
    const auto start = std::chrono::steady_clock::now();
    app->input(olv::JsonArray{move_to_event(300 + 40 * k, 200)});
    app->settle();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::ranges::sort(times);
  const double ms = times[times.size() / 2];
  const long peak_kb = status_kb(app->pid(), "VmHWM");
  const Json report = app->inspect();
  std::printf("olvenic_e2e: 4,000,000-character graph name: peak %ld MB, %.1f ms a frame (ui %.1f ms)\n",
              peak_kb / 1024, ms, number_or_nan(*report.get("uiMs")));
#if !OLV_ADDRESS_SANITIZER
  // (Under AddressSanitizer the quarantine of freed blocks and the shadow
  // memory are most of the peak, whatever the program keeps.)
  EXPECT_LT(peak_kb, 400L * 1024);
#endif
  // The GUI's own work per frame (what it costs to show the name); the
  // round trip above also holds the X server's and the renderer's share,
  // which a loaded machine stretches. The checked build's frames are many
  // times slower (3.3 ms as built for use against 96 to 103 ms checked, on
  // 15 and on 2 busy cores), so it has a bound of its own.
  constexpr double kUiBound = OLV_ADDRESS_SANITIZER ? 400.0 : 100.0;
  EXPECT_LT(number_or_nan(*report.get("uiMs")), kUiBound);
  EXPECT_LT(ms, 1000.0);
}

// The names of the program's top-level windows, as the X server holds them.
std::vector<std::string> window_names(pid_t pid) {
  std::vector<std::string> out;
  std::istringstream ids(shell_output("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null"));
  for (std::string id; std::getline(ids, id);) {
    std::string name = shell_output("xdotool getwindowname " + id + " 2>/dev/null");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

TEST(OlvenicLongNames, ASeventeenMillionCharacterPackageIdentifierOpensUnderACutTitle) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "olvenic_e2e: skipped: no xdotool";
  TempDir dir("long-package-e2e");
  const fs::path file = dir.path() / "long.sbs";
  {
    std::ofstream out(file);
    out << R"(<?xml version="1.0" encoding="UTF-8"?><package><identifier v=")" << std::string(17'000'000, 'p')
        << R"("/><content><graph><identifier v="g"/></graph></content></package>)";
  }
  AppOptions options;
  options.args.push_back(file.string());
  auto app = launch_with_home(options);
  ASSERT_NE(app, nullptr);
  app->settle();
  ASSERT_EQ(app->process().err().find("could not open"), std::string::npos) << app->process().err().substr(0, 400);
  // Its work goes on in the window: an edit, then frames.
  app->ok("command.run", parse_or_null(R"({"id":"graph.node.add","params":{"def":"uniform"}})"));
  app->input(olv::JsonArray{move_to_event(300, 200)});
  app->settle();
  // (An X error would have ended the program, and its work with it.)
  ASSERT_FALSE(app->process().wait(Clock::now()).has_value()) << app->process().err().substr(0, 400);
  EXPECT_EQ(app->ok("ping"), Json("pong"));
  const std::string want = "*" + std::string(256, 'p') + "\u2026 - Olvenic";
  std::vector<std::string> names;
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline && std::ranges::find(names = window_names(app->pid()), want) == names.end())
    app->settle();
  EXPECT_NE(std::ranges::find(names, want), names.end()) << (names.empty() ? "no window" : names.front().substr(0, 300));
  EXPECT_EQ(app->process().err().find("X Error"), std::string::npos) << app->process().err().substr(0, 400);
}

#endif

}  // namespace long_names_e2e_test
