// The end-to-end client against a stand-in program (fake_olvenic.cpp), so
// its own faults show apart from the GUI's: start-up lines and token,
// settling of queued input, screenshots, region and golden checks, the exit
// status and that no child outlives its test.
#include <signal.h>

#include <cerrno>
#include <cstdlib>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/e2e_client.hpp"
#include "formats/sbs/embedded_data.hpp"

namespace client_self_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

// Signal 0 sends nothing and only asks whether the pid exists; an error other than ESRCH, such as
// EPERM, still means that it does. A child that has ended but was not waited for counts as alive
// too, so a false result shows that it was reaped and not merely killed.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// ADD_FAILURE records the launch error but does not end the test, so each caller has to ASSERT_NE
// the result against null before using it.
std::unique_ptr<App> launch_fake(const AppOptions& options = {}) {
  auto app = App::launch(OLVENIC_E2E_FAKE, options);
  if (!app) {
    ADD_FAILURE() << app.error();
    return nullptr;
  }
  return std::move(*app);
}

TEST(E2eClient, SignsInWithTheTokenFileOrTheGivenToken) {
  for (bool own_token : {false, true}) {
    SCOPED_TRACE(own_token ? "token in OLVENIC_CONTROL_TOKEN" : "token file");
    AppOptions options;
    // Left unset on the first pass, so the program has to hand its token over in a file; set on
    // the second, where the check below expects no such file.
    if (own_token) options.token = "a-token-of-our-own-0123456789";
    auto app = launch_fake(options);
    ASSERT_NE(app, nullptr);
    EXPECT_NE(app->port(), 0);
    EXPECT_EQ(app->ok("ping"), Json("pong"));
    // The file's name holds the port, so it can only be formed once the program has reported where
    // it listens.
    const auto token_file = app->tmpdir() / ("olvenic-control-" + std::to_string(app->port()) + ".token");
    EXPECT_EQ(std::filesystem::exists(token_file), !own_token);
    EXPECT_EQ(app->fails("no.such"), "unknown method `no.such`");
    EXPECT_EQ(app->terminate(), exited_with(0));
  }
}

TEST(E2eClient, ReportsAProgramThatNeverListens) {
  AppOptions options;
  options.args = {"--bogus"};
  // Launched directly because launch_fake would record the expected error as a failure of this
  // test.
  auto app = App::launch(OLVENIC_E2E_FAKE, options);
  ASSERT_FALSE(app);
  // The error has to carry both the exit status and what the program wrote to standard error;
  // either alone would leave a failed start hard to explain.
  EXPECT_NE(app.error().find("exit status 2"), std::string::npos) << app.error();
  EXPECT_NE(app.error().find("olvenic: unknown option `--bogus`"), std::string::npos) << app.error();
}

TEST(E2eClient, SettleDeliversEveryQueuedFrame) {
  auto app = launch_fake();
  ASSERT_NE(app, nullptr);
  // One click is three queued frames, and they stay queued until settle: the count is read before
  // and after it to show that settle is what drains them.
  EXPECT_EQ(app->input(JsonArray{click_at(110, 110)}), 3u);
  EXPECT_EQ(app->queued_frames(), 3u);
  app->settle();
  EXPECT_EQ(app->queued_frames(), 0u);
  Json report = app->inspect();
  EXPECT_EQ(*report.get("queued"), Json(0u));
  EXPECT_EQ(*report.get("clicked"), Json(true));
}

TEST(E2eClient, ScreenshotsAndRegionChecks) {
  auto app = launch_fake();
  ASSERT_NE(app, nullptr);
  Capture shot = app->screenshot();
  ASSERT_EQ(shot.width, 1600u);
  ASSERT_EQ(shot.height, 960u);
  // A box 200 wide against the right edge of a 1600 wide capture starts at 1600 - 200 = 1400.
  EXPECT_EQ(shot.top_right(200, 20).x, 1400u);
  EXPECT_TRUE(region_is(shot, shot.top_right(200, 20), Rgb::hex("#1b1f27"), 2));
  // Within the tolerance, and just outside it.
  EXPECT_TRUE(region_is(shot, shot.top_right(200, 20), Rgb::hex("#1d1d29"), 2));
  // Red 1e is 3 away from the background's 1b, one more than the tolerance of 2, while 1d1d29
  // above is exactly 2 away in each channel and passes. One channel out of range is enough to fail
  // a pixel, hence all 200 x 20 = 4000 are reported.
  auto off = region_is(shot, shot.top_right(200, 20), Rgb::hex("#1e1f27"), 2);
  EXPECT_FALSE(off);
  EXPECT_NE(std::string(off.message()).find("4000 of 4000 pixels"), std::string::npos) << off.message();
  // A rectangle that takes in the white block reports only those pixels.
  auto block = region_is(shot, PixelRect{90, 90, 40, 40}, Rgb::hex("#1b1f27"), 2);
  // The rectangle has 40 x 40 = 1600 pixels, of which 400 belong to the block.
  EXPECT_NE(std::string(block.message()).find("400 of 1600 pixels"), std::string::npos) << block.message();
  // 1590 + 20 = 1610 passes the right edge at 1600, and a rectangle that leaves the capture has to
  // fail instead of being cut down to the part inside.
  EXPECT_FALSE(region_is(shot, PixelRect{1590, 0, 20, 20}, Rgb::hex("#1b1f27"), 2));

  app->ok("ui.set", parse_or_null(R"({"prefs":{"brightness":"light"}})"));
  app->ok("ui.resize", parse_or_null(R"({"width":1200,"height":700})"));
  // Taken after both changes, so the size has to come from the new reply; top_right now counts
  // from 1200 and starts at 1000.
  Capture light = app->screenshot();
  EXPECT_EQ(light.width, 1200u);
  EXPECT_EQ(light.height, 700u);
  EXPECT_TRUE(region_is(light, light.top_right(200, 20), Rgb::hex("#e6e9ee"), 2));
}

TEST(E2eClient, ScreenshotRepliesAreCheckedBeforeUse) {
  Capture ok;
  // Two RGBA pixels side by side; the second, 4 5 6, is the #040506 read back at (1, 0) below.
  ok.width = 2, ok.height = 1, ok.rgba = {1, 2, 3, 255, 4, 5, 6, 255};
  TempDir dir("olvenic-e2e-self");
  ASSERT_TRUE(write_png_file(dir.path() / "a.png", ok));
  auto bytes = read_png_file(dir.path() / "a.png");
  ASSERT_TRUE(bytes);
  std::string b64;
  olv::append_base64(b64, bytes->png);
  // Builds a reply whose stated size and image data can disagree, so that each check in
  // decode_screenshot can be made to fail by itself.
  auto reply = [&](unsigned w, unsigned h, std::string png) {
    return json_object({{"width", Json(w)}, {"height", Json(h)}, {"png", Json(png)}});
  };
  auto good = decode_screenshot(reply(2, 1, b64));
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->at(1, 0).str(), "#040506");
  // The PNG is 2 pixels wide, so a stated width of 3 must be refused; the next two replies have
  // undecodable data and absent members.
  EXPECT_FALSE(decode_screenshot(reply(3, 1, b64)));
  EXPECT_FALSE(decode_screenshot(reply(2, 1, "not base64")));
  EXPECT_FALSE(decode_screenshot(json_object({{"width", Json(2)}})));
}

TEST(E2eClient, GoldensRecordMatchAndServeTheirPointsOnlyWhenMatched) {
  TempDir dir("olvenic-e2e-goldens");
  Goldens goldens(dir.path() / "goldens", dir.path() / "out");
  Capture c;
  c.width = 4, c.height = 4;
  // 4 x 4 pixels of 4 bytes, all 100, alpha included.
  c.rgba.assign(4 * 4 * 4, 100);
  GoldenOptions options;
  options.points["Block"] = Point{110, 110};

  // No golden yet: a failure that says how to make one, with the capture kept.
  ::unsetenv("OLVENIC_UPDATE_GOLDENS");
  GoldenResult missing = goldens.match("g", c, options);
  EXPECT_FALSE(missing.matched);
  EXPECT_NE(std::string(missing.matched.message()).find("OLVENIC_UPDATE_GOLDENS=1"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "g.actual.png"));

  ::setenv("OLVENIC_UPDATE_GOLDENS", "1", 1);
  // With the variable set, match writes the golden and its points instead of comparing. It is
  // unset again right after, or the later calls would record their captures too and never fail.
  EXPECT_TRUE(goldens.match("g", c, options).matched);
  ::unsetenv("OLVENIC_UPDATE_GOLDENS");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "goldens" / "g.points.json"));

  // The points come back from the file, not from the options.
  GoldenResult same = goldens.match("g", c);
  ASSERT_TRUE(same.matched);
  auto p = same.point("Block");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 110);
  EXPECT_EQ(p->y, 110);

  Capture near = c;
  // 2 away from the recorded 100, which the default tolerance still accepts; the 103 below is 3
  // away and is not.
  near.rgba[0] = 102;
  EXPECT_TRUE(goldens.match("g", near).matched);
  Capture off = c;
  off.rgba[5 * 4 + 1] = 103;  // pixel (1, 1)
  GoldenResult changed = goldens.match("g", off);
  EXPECT_FALSE(changed.matched);
  // A failed match gives out no points, so a test cannot go on to click at places recorded for a
  // different picture.
  EXPECT_TRUE(changed.points.empty());
  EXPECT_NE(std::string(changed.matched.message()).find("1 of 16 pixels"), std::string::npos)
      << changed.matched.message();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "g.diff.png"));
  GoldenOptions lenient;
  // One pixel of 16 is a share of 0.0625, under the 0.1 allowed here.
  lenient.allowed_off = 0.1;
  EXPECT_TRUE(goldens.match("g", off, lenient).matched);

  GoldenOptions region;
  region.region = PixelRect{0, 0, 2, 2};
  EXPECT_FALSE(goldens.match("g", c, region).matched);  // 2x2 against the 4x4 golden
}

TEST(E2eClient, NoChildOutlivesItsOwner) {
  // Declared outside the block so that the pid can still be checked once the App has been
  // destroyed at its end.
  pid_t pid = -1;
  {
    auto app = launch_fake();
    ASSERT_NE(app, nullptr);
    pid = app->pid();
    EXPECT_TRUE(alive(pid));
  }
  EXPECT_FALSE(alive(pid));
  // A program that exits by itself is reaped with its status and output.
  Ran r = run_to_end({{OLVENIC_E2E_FAKE, "--help"}, {}, {}});
  EXPECT_EQ(r.status, exited_with(2));
  EXPECT_EQ(r.err, "olvenic: unknown option `--help`\n");
}

}  // namespace client_self_test
