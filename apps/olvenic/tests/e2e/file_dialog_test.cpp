// Opening a package through the native file dialog in a real window (inside
// its own X server, started by CTest through tools/xvfb-run.sh). There is no
// session bus, so the dialog is the `zenity` program: a stand-in script, the
// only one on the program's PATH, answers with the package the test saved.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace file_dialog_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// The texts of the toasts shown now.
std::vector<std::string> toast_texts(App& app) {
  std::vector<std::string> out;
  Json report = app.inspect();
  const Json* toasts = report.get("toasts");
  if (toasts == nullptr || !toasts->is_array()) return out;
  for (const Json& t : *toasts->if_array()) {
    const Json* text = t.is_object() ? t.get("text") : nullptr;
    if (text != nullptr && text->is_string()) out.emplace_back(*text->if_string());
  }
  return out;
}

TEST(OlvenicMenus, OpenShowsTheDialogAndRemembersTheChosenPackage) {
  SKIP_WITHOUT_WINDOW();
  // The stand-in dialog: whatever it is asked, it chooses $TMPDIR/a.sbs.
  AppOptions options;
  options.helpers["zenity"] = "#!/bin/sh\nprintf '%s\\n' \"$TMPDIR/a.sbs\"\n";
  auto app = launch(options);
  ASSERT_NE(app, nullptr);
  app->ok("ui.set", parse_or_null(R"({"windows":{"home":false}})"));

  const std::string saved = (app->tmpdir() / "a.sbs").string();
  app->ok("command.run", json_object({{"id", Json("file.save")}, {"params", json_object({{"path", Json(saved)}})}}));
  ASSERT_TRUE(std::filesystem::is_regular_file(saved));

  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"file.open"})"));
  // The dialog runs beside the window; its answer is applied in a later frame.
  const std::string opened = "Opened " + saved;
  bool seen = false;
  for (const auto until = Clock::now() + kPatience; !seen && Clock::now() < until;) {
    app->settle();
    for (const std::string& t : toast_texts(*app)) seen = seen || t == opened;
  }
  EXPECT_TRUE(seen) << "no toast \"" << opened << "\"";
  Json report = app->inspect();
  const Json* state = report.get("state");
  const Json* recent = state ? state->get("recent") : nullptr;
  ASSERT_TRUE(recent != nullptr && recent->is_array() && !recent->if_array()->empty())
      << olv::json_text(report).substr(0, 300);
  EXPECT_EQ((*recent->if_array())[0], Json(saved));
}

#endif

}  // namespace file_dialog_test
