// The shell's floating windows in a real window (inside an X server of its
// own, started by CTest through tools/xvfb-run.sh): Home as the program
// starts, New graph, Preferences once Arabic was chosen in it, and About,
// each compared with its golden over the window's own rectangle.
#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace dialogs_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// The main window is 1600 × 960 points at one pixel per point; the
// dialogs open centred in it.
PixelRect centred(std::uint32_t width, std::uint32_t height) { return {800 - width / 2, 480 - height / 2, width, height}; }

bool window_flag(App& app, std::string_view name) {
  Json report = app.inspect();
  const Json* state = report.get("state");
  const Json* windows = state ? state->get("windows") : nullptr;
  const Json* open = windows ? windows->get(name) : nullptr;
  if (open == nullptr || !open->is_bool()) {
    ADD_FAILURE() << "no state.windows." << name;
    return false;
  }
  return *open == Json(true);
}

// The one window open, as ui.inspect's popups give it (in whole points).
std::optional<PixelRect> open_window_rect(App& app) {
  const Json report = app.inspect();
  const Json* popups = report.get("popups");
  if (popups == nullptr || popups->if_array() == nullptr) return std::nullopt;
  for (const Json& p : *popups->if_array()) {
    if (string_or_empty(p.get("role")) != "window") continue;
    const olv::JsonArray& r = *p.get("rect")->if_array();
    const auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(std::lround(number_or_nan(r[i]))); };
    return PixelRect{at(0), at(1), at(2), at(3)};
  }
  return std::nullopt;
}

// The centre of the first widget labelled `label` of `role`.
std::optional<Point> widget_centre(App& app, const std::string& label, const std::string& role) {
  const Json report = app.ok("ui.inspect", json_object({{"widgets", Json(olv::JsonArray{Json(label)})}}));
  const Json* list = report.get("widgets");
  if (list == nullptr || list->if_array() == nullptr) return std::nullopt;
  for (const Json& w : *list->if_array()) {
    if (string_or_empty(w.get("role")) != role) continue;
    const olv::JsonArray& r = *w.get("rect")->if_array();
    return Point{number_or_nan(r[0]) + number_or_nan(r[2]) / 2, number_or_nan(r[1]) + number_or_nan(r[3]) / 2};
  }
  return std::nullopt;
}

GoldenOptions window_region(std::uint32_t width, std::uint32_t height) {
  GoldenOptions o;
  o.region = centred(width, height);
  // Anti-aliased text may differ by a shade on a few pixels.
  o.tolerance = 8;
  o.allowed_off = 0.002;
  return o;
}

TEST(OlvenicDialogs, HomeOpensAtStartAndEachWindowLooksAsItsGolden) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch_with_home();
  ASSERT_NE(app, nullptr);
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  // Away from every window, so that nothing shows a hover look.
  app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(5.0), Json(950.0)})}})});
  app->settle();
  EXPECT_TRUE(window_flag(*app, "home"));
  // The sample card shows its rendered preview once the worker has sent it
  // (20 s at most): the lit sphere's centre is bright, the placeholder's not.
  Capture home = app->screenshot();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto lit = [](const Capture& c) {
    const Rgb centre = c.at(642, 409);
    return centre.r > 150 && centre.g > 150 && centre.b > 150;
  };
  while (!lit(home) && std::chrono::steady_clock::now() < until) {
    app->settle();
    home = app->screenshot();
  }
  EXPECT_TRUE(lit(home)) << "the sample preview never arrived";
  keep(home, "home");
  EXPECT_TRUE(goldens.match("home_window", home, window_region(760, 470)).matched);

  app->ok("ui.set", parse_or_null(R"({"windows":{"home":false}})"));
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.newGraph"})"));
  app->settle();
  EXPECT_TRUE(window_flag(*app, "newGraph"));
  Capture new_graph = keep(app->screenshot(), "new_graph");
  EXPECT_TRUE(goldens.match("new_graph_window", new_graph, window_region(440, 290)).matched);

  // Shortcuts: kept for a look by eye (its list scrolls).
  app->ok("ui.set", parse_or_null(R"({"windows":{"newGraph":false,"shortcuts":true}})"));
  app->settle();
  keep(app->screenshot(), "shortcuts");

  app->ok("ui.set", parse_or_null(R"({"windows":{"shortcuts":false,"about":true}})"));
  app->settle();
  Capture about = keep(app->screenshot(), "about");
  EXPECT_TRUE(goldens.match("about_window", about, window_region(400, 260)).matched);

  // Preferences, as tall as its rows: the language box, then its Arabic
  // choice.
  app->ok("ui.set", parse_or_null(R"({"windows":{"about":false,"preferences":true}})"));
  app->settle();
  app->settle();
  const std::optional<PixelRect> prefs_rect = open_window_rect(*app);
  ASSERT_TRUE(prefs_rect);
  GoldenOptions english = window_region(prefs_rect->width, prefs_rect->height);
  english.region = *prefs_rect;
  Capture before = keep(app->screenshot(), "preferences_english");
  GoldenResult matched = goldens.match("preferences_window_english", before, english);
  ASSERT_TRUE(matched.matched);
  const std::optional<Point> language = widget_centre(*app, "Language", "combo box");
  ASSERT_TRUE(language);
  app->input(JsonArray{click_at(language->x, language->y)});
  app->settle();
  keep(app->screenshot(), "preferences_language_list");
  const std::optional<Point> arabic = widget_centre(*app, "\u0627\u0644\u0639\u0631\u0628\u064a\u0629", "list item");
  ASSERT_TRUE(arabic);
  app->input(JsonArray{click_at(arabic->x, arabic->y)});
  app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(5.0), Json(950.0)})}})});
  app->settle();
  Json report = app->inspect();
  const Json* prefs = report.get("state") ? report.get("state")->get("prefs") : nullptr;
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(*prefs->get("language"), Json("ar"));
  app->settle();
  Capture after = keep(app->screenshot(), "preferences_arabic");
  const std::optional<PixelRect> arabic_rect = open_window_rect(*app);
  ASSERT_TRUE(arabic_rect);
  GoldenOptions arabic_options = window_region(arabic_rect->width, arabic_rect->height);
  arabic_options.region = *arabic_rect;
  EXPECT_TRUE(goldens.match("preferences_window_arabic", after, arabic_options).matched);
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}

#endif

}  // namespace dialogs_test
