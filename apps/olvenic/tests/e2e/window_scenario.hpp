// What every scenario in a real window shares: why it must be skipped, the
// program started with the client's defaults, and captures kept for a look
// by eye. OLVENIC_PATH and OLVENIC_E2E_OUT come from the build.
#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/e2e_client.hpp"
#include "apps/olvenic/tests/e2e/xdnd_source.hpp"

namespace olv::e2e {

// Why the window scenarios cannot run here, or nothing when they can.
inline std::optional<std::string> window_skip_reason() {
#ifndef OLVENIC_PATH
  return "olvenic is not built";
#else
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0')
    return "no X display: Xvfb is missing (install the package xvfb; CTest then runs these inside it)";
  return std::nullopt;
#endif
}

// Written as if-else so that it nests in an if of the caller's without a dangling else.
#define SKIP_WITHOUT_WINDOW()                                        \
  if (auto why = ::olv::e2e::window_skip_reason(); !why) {          \
  } else                                                             \
    GTEST_SKIP() << "olvenic_e2e: skipped: " << *why

// Runs a shell command and answers its standard output (empty on failure).
inline std::string shell_output(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 512> buf{};
  while (std::fgets(buf.data(), static_cast<int>(buf.size()), p) != nullptr) out += buf.data();
  ::pclose(p);
  return out;
}

// Real X input on the scenario's own X server goes through xdotool.
inline bool have_xdotool() { return !shell_output("command -v xdotool").empty(); }

// One xdotool call (its complaints dropped).
inline void xdotool(const std::string& args) { (void)shell_output("xdotool " + args + " 2>/dev/null"); }

// A rectangle in pixels: of a window on the X screen, or of a widget in
// window points (screen pixels at interface scale 1).
struct ScreenBox {
  double x = 0, y = 0, w = 0, h = 0;
  double cx() const { return x + w / 2; }
  double cy() const { return y + h / 2; }
};

// A rectangle reported as [x, y, w, h], or nothing.
inline std::optional<ScreenBox> box_of(const Json* r) {
  const JsonArray* a = r != nullptr ? r->if_array() : nullptr;
  if (a == nullptr || a->size() != 4) return std::nullopt;
  return ScreenBox{number_or_nan((*a)[0]), number_or_nan((*a)[1]), number_or_nan((*a)[2]), number_or_nan((*a)[3])};
}

// The program's main window on the X screen (its widest window of the
// process): its size from xdotool, where its inside begins from the server
// (under a window manager xdotool's position is off by the frame).
inline std::optional<ScreenBox> main_window(pid_t pid) {
  std::istringstream ids(shell_output("xdotool search --all --pid " + std::to_string(pid) + " 2>/dev/null"));
  for (std::string id; std::getline(ids, id);) {
    if (id.empty()) continue;
    std::istringstream in(shell_output("xdotool getwindowgeometry --shell " + id));
    ScreenBox b;
    int found = 0;
    for (std::string line; std::getline(in, line);) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      const double v = std::atof(line.c_str() + eq + 1);
      if (key == "X") b.x = v, ++found;
      if (key == "Y") b.y = v, ++found;
      if (key == "WIDTH") b.w = v, ++found;
      if (key == "HEIGHT") b.h = v, ++found;
    }
    if (found != 4 || b.w <= 800) continue;
    if (const auto origin = window_origin_on_screen(std::strtoul(id.c_str(), nullptr, 10))) {
      b.x = origin->first;
      b.y = origin->second;
    }
    return b;
  }
  return std::nullopt;
}

// Settles until `done` holds (kPatience at most).
template <class F>
bool settle_until(App& app, F&& done) {
  for (const auto until = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < until;) {
    app.settle();
    if (done()) return true;
  }
  return false;
}

// The rectangle of the first menu entry (a bar title or an item) labelled so.
inline std::optional<ScreenBox> menu_entry(App& app, const std::string& label) {
  const Json report = app.ok("ui.inspect", json_object({{"widgets", Json(JsonArray{Json(label)})}}));
  for (const Json& w : *report.get("widgets")->if_array())
    if (string_or_empty(w.get("role")) == "menu item") return box_of(w.get("rect"));
  return std::nullopt;
}

// The menus drawn now, outermost first.
inline std::vector<ScreenBox> open_menus(App& app) {
  std::vector<ScreenBox> out;
  const Json report = app.inspect();
  const Json* popups = report.get("popups");
  if (popups == nullptr || popups->if_array() == nullptr) return out;
  for (const Json& p : *popups->if_array())
    if (string_or_empty(p.get("role")) == "menu")
      if (const std::optional<ScreenBox> r = box_of(p.get("rect"))) out.push_back(*r);
  return out;
}

// Moves the real pointer to window point (x, y) and then does `then`
// (xdotool commands such as "click 3") in the same call, so that the X
// server gets them back to back.
inline void at(const ScreenBox& win, double x, double y, const std::string& then = {}) {
  xdotool("mousemove --sync " + std::to_string(static_cast<int>(std::lround(win.x + x))) + " " +
          std::to_string(static_cast<int>(std::lround(win.y + y))) + (then.empty() ? "" : " " + then));
}

// Clicks the menu bar's `title` with the real pointer and settles until
// its menu is open; false when there is no such title or no menu opened.
inline bool click_menu_title(App& app, const ScreenBox& win, const std::string& title) {
  const std::optional<ScreenBox> entry = menu_entry(app, title);
  if (!entry) return false;
  at(win, entry->cx(), entry->cy(), "click 1");
  return settle_until(app, [&] { return open_menus(app).size() == 1; });
}

#ifdef OLVENIC_PATH
// The built program, signed in, as it starts: with the Home window open.
// A failure to start fails the test and gives null.
inline std::unique_ptr<App> launch_with_home(const AppOptions& options = {}) {
  auto app = App::launch(OLVENIC_PATH, options);
  if (!app) {
    ADD_FAILURE() << app.error();
    return nullptr;
  }
  return std::move(*app);
}

// The same with the Home window closed again, so that the scenarios see
// the main window alone.
inline std::unique_ptr<App> launch(const AppOptions& options = {}) {
  auto app = launch_with_home(options);
  if (app == nullptr) return nullptr;
  app->ok("ui.set", parse_or_null(R"({"windows":{"home":false}})"));
  app->settle();
  // The 3D view shows its first picture a moment after the start; captures
  // are taken once it is there (kPatience at most).
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    const Json report = app->inspect();
    if (const Json* ms = report.get("render3dMs"); ms != nullptr && ms->is_number()) break;
    app->settle();
  }
  app->settle();
  return app;
}

// The id of the first "output" node in a "session.inspect" report.
inline std::optional<std::uint64_t> first_output_id(const std::string& report) {
  const std::size_t def = report.find(R"("def":"output")");
  if (def == std::string::npos) return std::nullopt;
  const std::size_t id = report.find(R"("id":)", def);
  if (id == std::string::npos) return std::nullopt;
  return std::strtoull(report.c_str() + id + 5, nullptr, 10);
}

// The picture of one view ("2d" or "3d") by "view.screenshot"; empty (and
// a test failure) when there is none.
inline Capture view_screenshot(App& app, std::string_view view) {
  auto shot = decode_screenshot(app.ok("view.screenshot", json_object({{"view", Json(std::string(view))}})));
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  return shot ? std::move(*shot) : Capture{};
}

// One number of the 3D view's settings ("view.3d" with no change).
inline double view3d_number(App& app, std::string_view key) {
  const Json state = app.ok("command.run", json_object({{"id", Json("view.3d")}, {"params", JsonObject()}}));
  const Json* v = state.get(key);
  if (v == nullptr) ADD_FAILURE() << "no " << key << " in " << json_text(state).substr(0, 300);
  return v ? v->as_f64().value_or(std::nan("")) : std::nan("");
}

// The rectangle [x, y, w, h] of the Properties parameter row labelled
// `label` (ui.inspect's "propertyRows").
inline std::optional<std::array<double, 4>> property_row(App& app, std::string_view label) {
  const Json report = app.inspect();
  const Json* rows = report.get("propertyRows");
  if (rows == nullptr || rows->if_array() == nullptr) return std::nullopt;
  for (const Json& row : *rows->if_array()) {
    if (row.get("label") == nullptr || !(*row.get("label") == Json(label))) continue;
    const JsonArray* r = row.get("rect") ? row.get("rect")->if_array() : nullptr;
    if (r == nullptr || r->size() != 4) return std::nullopt;
    return std::array<double, 4>{*(*r)[0].as_f64(), *(*r)[1].as_f64(), *(*r)[2].as_f64(), *(*r)[3].as_f64()};
  }
  return std::nullopt;
}

// Every capture is kept under the build folder for a look by eye:
// e2e-out/<test>.<label>.png.
inline Capture keep(Capture shot, std::string_view label) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::create_directories(OLVENIC_E2E_OUT);
  if (shot.width != 0)
    (void)write_png_file(std::filesystem::path(OLVENIC_E2E_OUT) /
                             (std::string(info->name()) + "." + std::string(label) + ".png"),
                         shot);
  return shot;
}
#endif

}  // namespace olv::e2e
