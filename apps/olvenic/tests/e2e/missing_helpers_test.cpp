// A desktop without the programs the GUI hands work to: no file-chooser
// portal, no zenity, no xdg-open. Every action that needs one says so and
// names what to install, in a toast and in the console.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace missing_helpers_e2e_test {

using namespace olv::e2e;
using olv::Json;

#ifdef OLVENIC_PATH

std::vector<std::string> toast_texts(App& app) {
  std::vector<std::string> out;
  const Json report = app.inspect();
  const Json* toasts = report.get("toasts");
  if (toasts == nullptr || !toasts->is_array()) return out;
  for (const Json& t : *toasts->if_array())
    if (const Json* text = t.is_object() ? t.get("text") : nullptr; text != nullptr && text->is_string())
      out.emplace_back(*text->if_string());
  return out;
}

// Waits (settling) until a toast containing `part` shows; its text.
std::optional<std::string> wait_for_toast(App& app, std::string_view part) {
  for (const auto until = Clock::now() + kPatience; Clock::now() < until;) {
    for (const std::string& t : toast_texts(app))
      if (t.find(part) != std::string::npos) return t;
    app.settle();
  }
  return std::nullopt;
}

TEST(OlvenicMissingHelpers, DialogsAndLinksNameWhatToInstall) {
  SKIP_WITHOUT_WINDOW();
  // A PATH of one empty folder of the test's own; no session bus.
  TempDir bin("no-helpers");
  AppOptions options;
  options.env["PATH"] = bin.path().string();
  options.env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
  options.env["XDG_RUNTIME_DIR"] = std::nullopt;
  auto app = launch(options);
  ASSERT_NE(app, nullptr);
  for (const char* id : {"file.open", "file.saveAs"}) {
    app->ok("ui.menu.invoke", json_object({{"id", Json(id)}}));
    const auto toast = wait_for_toast(*app, "install the package zenity");
    ASSERT_TRUE(toast.has_value()) << id;
    EXPECT_TRUE(toast->starts_with("The file dialog could not be shown: ")) << *toast;
    app->ok("ui.set", parse_or_null(R"({"windows":{"home":false}})"));
  }
  app->ok("ui.menu.invoke", json_object({{"id", Json("ui.help.docs")}}));
  const auto link = wait_for_toast(*app, "install the package xdg-utils");
  ASSERT_TRUE(link.has_value());
  EXPECT_TRUE(link->starts_with("Couldn't open https://")) << *link;
  // Both in the console too.
  const std::string session = olv::json_text(app->ok("session.inspect"));
  EXPECT_NE(session.find("install the package zenity"), std::string::npos);
  EXPECT_NE(session.find("install the package xdg-utils"), std::string::npos);
}

#endif

}  // namespace missing_helpers_e2e_test
