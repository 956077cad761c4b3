// The update windows in a real window: the Help menu's check reaches a
// release feed served on 127.0.0.1 (a test build takes its origins from
// VRELL_UPDATE_TEST_ORIGINS), the offer of 1.5.0 appears as a card in the
// middle of the dimmed window and holds the menu actions back until
// "LATER"; a feed answering 500 gives the status window, whose "CHECK
// AGAIN" asks again.
#include <gtest/gtest.h>

#include <chrono>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"
#include "vrell-libs/update/tests/loopback_server.hpp"

namespace update_test_e2e {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;
using update_test::LoopbackServer;
using FeedReply = update_test::Reply;
using update_test::SeenRequest;

#ifdef OLVENIC_PATH

constexpr std::string_view kListTarget = "/repos/orrisk/olvenic/releases?per_page=30";

// The card alone (440 points wide: 400 of content and the margins), centred
// in the 1600 x 960 window; what the dimmed window shows around it belongs
// to other scenarios.
GoldenOptions card_region(std::uint32_t top, std::uint32_t height) {
  GoldenOptions o;
  o.region = PixelRect{580, top, 440, height};
  o.tolerance = 8;
  o.allowed_off = 0.002;
  return o;
}

std::size_t list_requests(const LoopbackServer& feed) {
  std::size_t n = 0;
  for (const SeenRequest& r : feed.requests()) n += r.target == kListTarget;
  return n;
}

// Frames until the feed has been asked `count` times in all.
bool wait_for_requests(App& app, const LoopbackServer& feed, std::size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (list_requests(feed) < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    app.settle();
  }
  return true;
}

// Screenshots until the pixel at (x, y) is within 12 of `colour` in each
// channel (the window shows what the answer brought).
std::optional<Capture> wait_for_pixel(App& app, std::uint32_t x, std::uint32_t y, Rgb colour) {
  for (int round = 0; round < 100; ++round) {
    Capture shot = app.screenshot();
    const Rgb p = shot.at(x, y);
    if (std::abs(p.r - colour.r) <= 12 && std::abs(p.g - colour.g) <= 12 && std::abs(p.b - colour.b) <= 12)
      return shot;
    app.settle();
  }
  return std::nullopt;
}

TEST(OlvenicUpdate, HelpCheckOffersTheNewerReleaseAndReportsAFailedCheck) {
  SKIP_WITHOUT_WINDOW();
  LoopbackServer feed([](const SeenRequest& r) {
    if (r.target != kListTarget) return FeedReply{404, {}, ""};
    return FeedReply{200, {{"Content-Type", "application/json"}}, update_test::release_list_json({"v1.5.0", "v1.2.0"})};
  });
  TempDir home("update-e2e");
  AppOptions options;
  // Release pages stay GitHub's: nothing here opens them, and the status
  // window's text then does not change with the feed's port.
  options.env["VRELL_UPDATE_TEST_ORIGINS"] = feed.origin() + " https://github.com";
  options.env["VRELL_VERSIONS_FILE"] = (home.path() / "versions.json").string();
  options.env["XDG_DATA_HOME"] = (home.path() / "data").string();
  options.env["XDG_CACHE_HOME"] = (home.path() / "cache").string();
  auto app = launch(options);
  ASSERT_NE(app, nullptr);
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  // Away from the card, so that nothing shows a hover look.
  app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(5.0), Json(950.0)})}})});
  app->settle();
  const Capture before = app->screenshot();

  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.help.checkForUpdates"})"));
  ASSERT_TRUE(wait_for_requests(*app, feed, 1));
  // The offer holds the menu back once it is there: "About" opens (and is
  // closed again) until then.
  std::string refused;
  for (int round = 0; round < 200 && refused.empty(); ++round) {
    const olv::e2e::Reply about = app->call("ui.menu.invoke", parse_or_null(R"({"id":"ui.about"})"));
    if (about.ok) app->ok("ui.set", parse_or_null(R"({"windows":{"about":false}})"));
    else refused = about.error;
    app->settle();
  }
  EXPECT_EQ(refused, "menu item `ui.about` cannot run while an update window is open");
  EXPECT_EQ(app->fails("ui.menu.invoke", parse_or_null(R"({"id":"file.open"})")),
            "menu item `file.open` cannot run while an update window is open");
  EXPECT_EQ(list_requests(feed), 1u);
  const std::optional<SeenRequest> asked = feed.requests().front();
  EXPECT_EQ(asked->header("User-Agent"), "Olvenic/Update");
  EXPECT_EQ(asked->header("X-GitHub-Api-Version"), "2022-11-28");

  app->settle();
  Capture offer = keep(app->screenshot(), "offer");
  GoldenOptions offer_options = card_region(402, 156);
  offer_options.points["LATER"] = Point{869, 527};
  const GoldenResult matched = goldens.match("update_offer_card", offer, offer_options);
  EXPECT_TRUE(matched.matched);
  // Around the card the window is dimmed by black at alpha 150.
  for (const auto& [x, y] : {std::pair{40u, 200u}, std::pair{1500u, 800u}}) {
    const Rgb was = before.at(x, y), now = offer.at(x, y);
    EXPECT_NEAR(now.r, was.r * 105 / 255.0, 2.0) << x << "," << y;
    EXPECT_NEAR(now.g, was.g * 105 / 255.0, 2.0) << x << "," << y;
  }

  // "LATER" closes it and frees the menu.
  const std::optional<Point> later = matched.point("LATER");
  ASSERT_TRUE(later);
  app->input(JsonArray{click_at(later->x, later->y)});
  app->settle();
  app->settle();
  EXPECT_EQ(app->call("ui.menu.invoke", parse_or_null(R"({"id":"ui.about"})")).error, "");
  app->ok("ui.set", parse_or_null(R"({"windows":{"about":false}})"));
  app->settle();

  // A feed that fails: the status window with GitHub's status.
  feed.set_script([](const SeenRequest&) { return FeedReply{500, {}, "down"}; });
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.help.checkForUpdates"})"));
  ASSERT_TRUE(wait_for_requests(*app, feed, 2));
  GoldenOptions failed_options = card_region(382, 196);
  failed_options.points["CHECK AGAIN"] = Point{877, 552};
  // The card's fill where the window's middle is.
  std::optional<Capture> failed = wait_for_pixel(*app, 800, 420, Rgb{26, 26, 28});
  ASSERT_TRUE(failed);
  app->settle();
  Capture status = keep(app->screenshot(), "check_failed");
  const GoldenResult failed_matched = goldens.match("update_check_failed_card", status, failed_options);
  EXPECT_TRUE(failed_matched.matched);
  const std::optional<Point> again = failed_matched.point("CHECK AGAIN");
  ASSERT_TRUE(again);
  app->input(JsonArray{click_at(again->x, again->y)});
  app->settle();
  EXPECT_TRUE(wait_for_requests(*app, feed, 3));
}

#endif

}  // namespace update_test_e2e
