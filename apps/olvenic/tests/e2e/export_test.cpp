// The Export window in a real window (inside an X server of its own,
// started by CTest through tools/xvfb-run.sh): a package made by
// `olvenic-cli new pbr` exports its six outputs as PNG files from "Export
// outputs", and the format "dds" keeps the window open with its refusal.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"
#if defined(OLVENIC_PATH) && defined(OLVENIC_CLI_PATH)
#include "engine/graph_templates.hpp"
#include "gui/olvenic_app/autosave.hpp"
#endif

namespace export_e2e_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#if defined(OLVENIC_PATH) && defined(OLVENIC_CLI_PATH)

namespace fs = std::filesystem;

// The window: 640 × 560, centred in the 1600 × 960 main window.
constexpr PixelRect kExportWindow{800 - 320, 480 - 280, 640, 560};

std::vector<std::string> toast_texts(App& app) {
  std::vector<std::string> out;
  Json report = app.inspect();
  const Json* toasts = report.get("toasts");
  if (toasts == nullptr || !toasts->is_array()) return out;
  for (const Json& t : *toasts->if_array())
    if (const Json* text = t.is_object() ? t.get("text") : nullptr; text != nullptr && text->is_string())
      out.emplace_back(*text->if_string());
  return out;
}

bool export_window_open(App& app) {
  Json report = app.inspect();
  const Json* state = report.get("state");
  const Json* windows = state ? state->get("windows") : nullptr;
  const Json* open = windows ? windows->get("export") : nullptr;
  return open != nullptr && *open == Json(true);
}

// The centre of the accent-filled button in the lower part of the window:
// the box of its strongly coloured pixels.
std::optional<Point> accent_button(const Capture& shot) {
  std::uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
  for (std::uint32_t y = kExportWindow.y + kExportWindow.height / 2; y < kExportWindow.y + kExportWindow.height; ++y)
    for (std::uint32_t x = kExportWindow.x; x < kExportWindow.x + kExportWindow.width; ++x) {
      const Rgb c = shot.at(x, y);
      const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
      if (hi - lo < 90) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  if (x0 > x1 || x1 - x0 < 60 || y1 - y0 < 12) return std::nullopt;
  return Point{static_cast<double>(x0 + x1) / 2.0, static_cast<double>(y0 + y1) / 2.0};
}

std::vector<std::string> pngs(const fs::path& dir) {
  std::vector<std::string> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png") out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The program opened on a new 64-pixel material package "Wall" at `package`
// (null, with the failure reported, when either step fails).
std::unique_ptr<App> launch_on_new_wall(const fs::path& package) {
  const Ran made = run_to_end({{OLVENIC_CLI_PATH, "new", "pbr", package.string(), "--size", "64", "--name", "Wall"}});
  if (made.status != exited_with(0)) {
    ADD_FAILURE() << made.err;
    return nullptr;
  }
  AppOptions options;
  options.args = {"--control", "0", package.string()};
  return launch(options);
}

TEST(OlvenicExport, ExportOutputsWritesTheSixMapsAndDdsIsRefused) {
  SKIP_WITHOUT_WINDOW();
  TempDir work("export-e2e");
  auto app = launch_on_new_wall(work.path() / "wall.sbs");
  ASSERT_NE(app, nullptr);
  const fs::path out = work.path() / "maps";
  // First as it opens with the stored settings (no destination: the
  // capture does not depend on the temporary folder's name).
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.export"})"));
  // Away from the window, so that nothing shows a hover look.
  app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(5.0), Json(950.0)})}})});
  app->settle();
  ASSERT_TRUE(export_window_open(*app));
  const Capture shot = keep(app->screenshot(), "export_window");
  GoldenOptions region;
  region.region = kExportWindow;
  region.tolerance = 8;
  region.allowed_off = 0.002;
  region.points["Close"] = Point{1005, 718};
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  const GoldenResult matched = goldens.match("export_window", shot, region);
  EXPECT_TRUE(matched.matched);
  const std::optional<Point> button = accent_button(shot);
  ASSERT_TRUE(button) << "no accent button in the window";
  const std::optional<Point> close = matched.point("Close");
  ASSERT_TRUE(close);
  app->input(JsonArray{click_at(close->x, close->y)});
  app->settle();
  EXPECT_FALSE(export_window_open(*app));

  app->ok("ui.set", json_object({{"export", json_object({{"destination", Json(out.string())}})}}));
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.export"})"));
  app->settle();
  app->input(JsonArray{click_at(button->x, button->y)});
  app->settle();
  const std::vector<std::string> files = pngs(out);
  EXPECT_EQ(files.size(), 6u);
  EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const std::string& f) { return f.ends_with("_basecolor.png"); }));
  const std::vector<std::string> toasts = toast_texts(*app);
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "Exported 6 files"), toasts.end());
  EXPECT_FALSE(export_window_open(*app));

  // "dds": the window stays open and says why.
  app->ok("ui.set", json_object({{"export", json_object({{"destination", Json(out.string())}, {"format", Json("dds")}})}}));
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.export"})"));
  app->settle();
  app->input(JsonArray{click_at(button->x, button->y)});
  app->settle();
  EXPECT_TRUE(export_window_open(*app));
  const std::vector<std::string> refused = toast_texts(*app);
  EXPECT_NE(std::find(refused.begin(), refused.end(), "DirectDraw Surface (*.dds) export isn't available yet"),
            refused.end());
  keep(app->screenshot(), "dds_refused");
  // The other tabs, kept for a look by eye.
  for (const char* tab : {"batch", "materialX", "olvmat"}) {
    app->ok("ui.set", json_object({{"exportTab", Json(tab)}}));
    app->settle();
    keep(app->screenshot(), tab);
  }
}

// With real input: the Export window opened from the File menu by the
// mouse starts on its From graph tab, and Return alone exports, as its
// Export outputs button does (the tab does not take the key).
TEST(OlvenicExport, OpenedFromTheFileMenuReturnExports) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TempDir work("export-return-e2e");
  auto app = launch_on_new_wall(work.path() / "wall.sbs");
  ASSERT_NE(app, nullptr);
  const fs::path out = work.path() / "maps";
  app->ok("ui.set", json_object({{"export", json_object({{"destination", Json(out.string())}})}}));
  app->settle();
  const std::optional<ScreenBox> win = main_window(app->pid());
  ASSERT_TRUE(win);
  ASSERT_TRUE(click_menu_title(*app, *win, "File")) << "the File menu did not open";
  const std::optional<ScreenBox> entry = menu_entry(*app, "Export outputs...");
  ASSERT_TRUE(entry);
  at(*win, entry->cx(), entry->cy(), "click 1");
  ASSERT_TRUE(settle_until(*app, [&] { return export_window_open(*app); })) << "the menu entry opened no Export window";
  xdotool("key Return");
  EXPECT_TRUE(settle_until(*app, [&] { return pngs(out).size() == 6; })) << "Return exported nothing";
  EXPECT_FALSE(export_window_open(*app));
  const std::vector<std::string> toasts = toast_texts(*app);
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "Exported 6 files"), toasts.end());
}

// The share of the Export window's pixels at least as bright as `level`
// (0..255, the mean of the three channels).
double bright_share(const Capture& shot, int level) {
  std::size_t bright = 0, all = 0;
  for (std::uint32_t y = kExportWindow.y; y < kExportWindow.y + kExportWindow.height; ++y)
    for (std::uint32_t x = kExportWindow.x; x < kExportWindow.x + kExportWindow.width; ++x, ++all) {
      const Rgb c = shot.at(x, y);
      if ((c.r + c.g + c.b) / 3 >= level) ++bright;
    }
  return all == 0 ? 0.0 : static_cast<double>(bright) / static_cast<double>(all);
}

// A light theme chosen through the control protocol: the Export window
// opened under it is light, and the window stays open through a change to
// a dark theme and back, on its material tab, following each.
TEST(OlvenicExport, TheWindowFollowsALightTheme) {
  SKIP_WITHOUT_WINDOW();
  TempDir work("export-light-e2e");
  auto app = launch_on_new_wall(work.path() / "wall.sbs");
  ASSERT_NE(app, nullptr);
  const auto away = [&] {
    app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(5.0), Json(950.0)})}})});
    app->settle();
  };
  app->ok("ui.set", parse_or_null(R"({"prefs":{"brightness":"light"}})"));
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.export"})"));
  away();
  ASSERT_TRUE(export_window_open(*app));
  const Capture opened = keep(app->screenshot(), "export_light");
  // The surface (#f3f5f8) with the fields' and buttons' light fills covers
  // the window; the darkest parts are text, outlines and the accent button.
  EXPECT_GT(bright_share(opened, 200), 0.8);
  EXPECT_TRUE(region_is(opened, {kExportWindow.x + 20, kExportWindow.y + kExportWindow.height - 26, 200, 12},
                        Rgb::hex("#f3f5f8"), 2));

  app->ok("ui.set", parse_or_null(R"({"prefs":{"brightness":"mediumDark"}})"));
  app->ok("ui.set", json_object({{"exportTab", Json("olvmat")}}));
  away();
  ASSERT_TRUE(export_window_open(*app));
  EXPECT_LT(bright_share(keep(app->screenshot(), "export_material_dark"), 200), 0.2);
  app->ok("ui.set", parse_or_null(R"({"prefs":{"brightness":"light"}})"));
  app->settle();
  const Capture changed = keep(app->screenshot(), "export_material_light");
  EXPECT_GT(bright_share(changed, 200), 0.8);
}

// An autosave is a package archive the command-line program reads.
TEST(OlvenicAutosave, TheArchiveOpensInTheCommandLineProgram) {
  TempDir work("autosave-e2e");
  olv::PackageDocument doc("Wall pack");
  doc.graphs.push_back(*olv::build_template_graph("pbr", "Wall", 4));
  const fs::path folder = work.path() / "Documents" / "Olvenic" / "autosave";
  olv::gui::AutosaveJob job{folder, doc, olv::gui::autosave_target(folder, doc.name, "file /w.sbs"), std::nullopt, {}};
  ASSERT_FALSE(olv::gui::write_autosave(job).has_value());
  const Ran info = run_to_end({{OLVENIC_CLI_PATH, "info", job.target.string()}});
  ASSERT_EQ(info.status, exited_with(0)) << info.err;
  EXPECT_NE(info.out.find("\"Wall\""), std::string::npos) << info.out;
}

#endif

}  // namespace export_e2e_test
