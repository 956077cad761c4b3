// The GUI program in a real window (inside its own X server, started by
// CTest through tools/xvfb-run.sh), driven through its control server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"
#ifdef OLVENIC_PATH
#include "gui/state/ui_state.hpp"
#include "vrell-libs/toolkit/shell_sdl/settings.hpp"
#endif

namespace window_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// Screenshots until one has the given size: the window system applies a
// resize in its own time, a frame or a few after the request.
Capture screenshot_of_size(App& app, std::uint32_t width, std::uint32_t height) {
  Capture shot;
  for (int i = 0; i < 100; ++i) {
    shot = app.screenshot();
    if (shot.width == width && shot.height == height) break;
    if (shot.width == 0) break;  // the failure is recorded already
  }
  return shot;
}

TEST(OlvenicWindow, ThemeClickResizeAndSettingsThatOutliveTheWindow) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  // The token file's line comes before the listening line.
  const std::string err = app->process().err();
  EXPECT_LT(err.find("olvenic: control token written to "), err.find("olvenic: control server listening on "));

  EXPECT_EQ(app->ok("ping"), Json("pong"));
  Capture dark = keep(app->screenshot(), "dark");
  ASSERT_EQ(dark.width, 1600u);
  ASSERT_EQ(dark.height, 960u);
  EXPECT_TRUE(region_is(dark, dark.top_right(200, 20), Rgb::hex("#1b1f27"), 2));

  app->ok("ui.set", parse_or_null(R"({"prefs":{"brightness":"light"}})"));
  app->settle();
  Capture light = keep(app->screenshot(), "light");
  EXPECT_TRUE(region_is(light, light.top_right(200, 20), Rgb::hex("#e6e9ee"), 2));

  EXPECT_EQ(app->ok("ui.input", json_object({{"events", Json(JsonArray{click_at(800, 480)})}})),
            json_object({{"frames", Json(3u)}}));
  app->settle();

  EXPECT_EQ(app->ok("ui.resize", parse_or_null(R"({"width":1200,"height":700})")), Json());
  Capture small = keep(screenshot_of_size(*app, 1200, 700), "resized");
  EXPECT_EQ(small.width, 1200u);
  EXPECT_EQ(small.height, 700u);

  const std::filesystem::path token_file =
      app->tmpdir() / ("olvenic-control-" + std::to_string(app->port()) + ".token");
  EXPECT_TRUE(std::filesystem::exists(token_file));
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
  // The token file goes with the window (terminate sends SIGTERM).
  EXPECT_FALSE(std::filesystem::exists(token_file));
  const auto store = vrell::tk::SettingsStore::load(app->settings_file());
  ASSERT_TRUE(store.problems().empty() && !store.refused()) << app->settings_file();
  auto text = store.get("ui");
  ASSERT_TRUE(text) << "no \"ui\" in " << app->settings_file();
  auto state = olv::gui::read_ui_state(*text);
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->prefs.brightness, olv::gui::Brightness::Light);
}

TEST(OlvenicWindow, AnEmptyPackagePathFailsToOpenAndTheUntitledPackageShows) {
  SKIP_WITHOUT_WINDOW();
  AppOptions options;
  options.args = {"", "--control", "0"};
  options.token = "0123456789abcdef-own-token";
  auto app = launch(options);
  ASSERT_NE(app, nullptr);
  const std::string err = app->process().err();
  EXPECT_NE(err.find("olvenic: could not open : "), std::string::npos) << err;
  // A token from the environment is neither written nor shown.
  EXPECT_EQ(err.find("control token"), std::string::npos) << err;
  EXPECT_EQ(err.find(*options.token), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::is_empty(app->tmpdir()));
  Json report = app->ok("session.inspect");
  const Json* package = report.get("package");
  ASSERT_NE(package, nullptr) << olv::json_text(report).substr(0, 300);
  EXPECT_EQ(package->get("name") ? *package->get("name") : Json(), Json("Untitled package"));
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}

TEST(OlvenicWindow, MethodsAnswerTheirErrorsAndTheServerKeepsServing) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->fails("PING"), "unknown method `PING`");
  EXPECT_EQ(app->fails("ui.resize", parse_or_null(R"({"width":"800","height":600})")),
            "`width` and `height` (points, 640..7680) are required");
  EXPECT_EQ(app->fails("ui.input", parse_or_null(
                R"({"events":[{"type":"click","pos":[1,2]},{"type":"move","pos":[3,4]},{"type":"click","pos":[1,"a"]}]})")),
            "event 2 (click): `pos` [x, y] is required");
  EXPECT_EQ(app->fails("ui.set", parse_or_null(R"({"prefs":5})")).rfind("invalid UI state: ", 0), 0u);
  // Nothing was queued by the refused input: a settle of one ping leaves
  // the UI where it was, and the report still reads the default theme.
  app->settle();
  Json report = app->inspect();
  const Json* state = report.get("state");
  ASSERT_NE(state, nullptr);
  const Json* prefs = state->get("prefs");
  ASSERT_NE(prefs, nullptr);
  EXPECT_NE(prefs->get("brightness"), nullptr);
  EXPECT_NE(*prefs->get("brightness"), Json("light"));
  // Camera values are repaired, not refused.
  app->ok("ui.set", parse_or_null(R"({"graphCamera":{"zoom":1e39}})"));
  Json camera = app->inspect();
  const Json* zoom = camera.get("state") ? camera.get("state")->get("graphCamera") : nullptr;
  ASSERT_NE(zoom, nullptr);
  ASSERT_NE(zoom->get("zoom"), nullptr);
  EXPECT_EQ(*zoom->get("zoom"), Json(0.8f));

  // Two screenshots asked for at once on two connections: the same picture,
  // byte for byte.
  auto second = ControlConnection::open(app->port(), app->token());
  ASSERT_TRUE(second) << second.error();
  auto first = ControlConnection::open(app->port(), app->token());
  ASSERT_TRUE(first) << first.error();
  const std::string ask = R"({"id":1,"method":"ui.screenshot"})";
  ASSERT_TRUE(first->send_line(ask));
  ASSERT_TRUE(second->send_line(ask));
  auto a = first->read_line(Clock::now() + kPatience);
  auto b = second->read_line(Clock::now() + kPatience);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->substr(0, 40), R"({"id":1,"ok":true,"result":{"height":960)");
  EXPECT_TRUE(*a == *b) << "the two screenshots differ";
  EXPECT_EQ(app->ok("ping"), Json("pong"));
  EXPECT_EQ(app->terminate(), exited_with(0));
}

TEST(OlvenicWindow, APortInUseLeavesTheWindowRunningWithoutControl) {
  SKIP_WITHOUT_WINDOW();
  int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(taken, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string port = std::to_string(ntohs(addr.sin_port));
  TempDir tmp("olvenic-e2e-port");
  auto p = Process::start({{OLVENIC_PATH, "--control", port},
                           {{"OLVENIC_NO_PREFS", "1"}, {"TMPDIR", tmp.path().string()}},
                           {}});
  ASSERT_TRUE(p) << p.error();
  const std::string failed = "olvenic: control server failed to bind 127.0.0.1:" + port + ": ";
  auto line = (*p)->wait_for_err_line(failed, Clock::now() + kPatience);
  ASSERT_TRUE(line) << (*p)->err();
  EXPECT_GT(line->size(), failed.size());
  // The window runs on: it ends as a running window does, with status 0.
  (*p)->send_signal(SIGTERM);
  EXPECT_EQ((*p)->wait(Clock::now() + kPatience), exited_with(0)) << (*p)->err();
  EXPECT_EQ((*p)->err().find("listening"), std::string::npos);
  ::close(taken);
}
#endif

// Keeps the suite's shape when the program is not built: one test that says why.
TEST(OlvenicWindow, Availability) {
  SKIP_WITHOUT_WINDOW();
  SUCCEED();
}

}  // namespace window_test
