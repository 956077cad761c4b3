// A desktop without the programs the GUI hands work to: no file-chooser
// portal, no zenity, no xdg-open. Every action that needs one says so and
// names what to install, in the console and in a toast (or, for a file
// dialog, in the window that takes a typed path instead).
#include <signal.h>

#include <cstdlib>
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
  // Open, Save as, Import and the untitled package's Save all ask for a file:
  // each shows the window that takes a typed path, which names what to
  // install, and says so once more in the console.
  const auto said = [&] {
    std::size_t n = 0;
    const Json report = app->ok("session.inspect");
    if (const Json* log = report.get("log"); log != nullptr && log->is_array())
      for (const Json& line : *log->if_array())
        if (line.is_string() && line.if_string()->view().find("install the package zenity") != std::string_view::npos) ++n;
    return n;
  };
  const auto window_names_zenity = [&] {
    const Json report = app->ok("ui.inspect", json_object({{"widgets", Json(olv::JsonArray{Json("role:label")})}}));
    for (const Json& w : *report.get("widgets")->if_array())
      if (string_or_empty(w.get("value")).find("install the package zenity") != std::string::npos) return true;
    return false;
  };
  std::size_t times = 0;
  for (const char* id : {"file.open", "file.saveAs", "file.importBitmap", "file.save"}) {
    app->ok("ui.menu.invoke", json_object({{"id", Json(id)}}));
    bool shown = false;
    for (const auto until = Clock::now() + kPatience; !shown && Clock::now() < until;) {
      app->settle();
      shown = window_names_zenity();
    }
    EXPECT_TRUE(shown) << id;
    EXPECT_EQ(said(), ++times) << id;
    app->input(olv::JsonArray{key_event("Escape")});
    app->settle();
    app->settle();
    EXPECT_FALSE(window_names_zenity()) << id << ": Escape left the window open";
    app->ok("ui.set", parse_or_null(R"({"windows":{"home":false}})"));
  }
  for (const std::string& t : toast_texts(*app)) EXPECT_EQ(t.find("install the package zenity"), std::string::npos) << t;
  app->ok("ui.menu.invoke", json_object({{"id", Json("ui.help.docs")}}));
  const auto link = wait_for_toast(*app, "install the package xdg-utils");
  ASSERT_TRUE(link.has_value());
  EXPECT_TRUE(link->starts_with("Couldn't open https://")) << *link;
  // Both in the console too.
  const std::string session = olv::json_text(app->ok("session.inspect"));
  EXPECT_NE(session.find("install the package zenity"), std::string::npos);
  EXPECT_NE(session.find("install the package xdg-utils"), std::string::npos);
}

// Without a window manager nothing gives zenity's window the keyboard: the
// program does, so a file name typed on the real keyboard reaches it.
TEST(OlvenicMissingHelpers, TheZenityDialogGetsTheKeyboardWithoutAWindowManager) {
  SKIP_WITHOUT_WINDOW();
  std::string zenity = shell_output("command -v zenity");
  while (!zenity.empty() && (zenity.back() == '\n' || zenity.back() == ' ')) zenity.pop_back();
  if (zenity.empty()) GTEST_SKIP() << "zenity is not installed";
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  AppOptions options;
  // This scenario is about the real dialog: the program's PATH holds the
  // host's zenity, and nothing else.
  options.helpers["zenity"] = "#!/bin/sh\nexec '" + zenity + "' \"$@\"\n";
  options.env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
  options.env["XDG_RUNTIME_DIR"] = std::nullopt;
  auto app = launch(options);
  ASSERT_NE(app, nullptr);
  const std::string saved = (app->tmpdir() / "typed.sbs").string();
  app->ok("command.run", json_object({{"id", Json("file.save")}, {"params", json_object({{"path", Json(saved)}})}}));
  app->ok("ui.menu.invoke", json_object({{"id", Json("file.open")}}));
  // The dialog's window has the focus once it shows.
  std::string focused;
  for (const auto until = Clock::now() + kPatience; Clock::now() < until;) {
    const std::string dialog = shell_output("xdotool search --onlyvisible --classname zenity 2>/dev/null");
    const std::string focus = shell_output("xdotool getwindowfocus 2>/dev/null");
    if (!dialog.empty() && !focus.empty() && dialog.find(focus) != std::string::npos) {
      focused = focus;
      break;
    }
    app->settle();
  }
  const std::string dialog_pid = shell_output("xdotool search --onlyvisible --classname zenity getwindowpid %1 2>/dev/null");
  // The dialog is this test's child's child: it goes by its id when the
  // test ends, whatever happened.
  struct Ender {
    std::string pid;
    ~Ender() {
      const long n = std::strtol(pid.c_str(), nullptr, 10);
      if (n > 1) ::kill(static_cast<pid_t>(n), SIGKILL);
    }
  } ender{dialog_pid};
  ASSERT_FALSE(focused.empty()) << "the dialog never had the focus";
  shell_output("xdotool type --delay 20 '" + saved + "' && xdotool key --delay 100 Return");
  // The first "/" makes the file chooser show its location field, and a key
  // that comes while it does so can be lost (the field then reads "/mp/...").
  // While the dialog still shows 5 s after the name was typed, the name is
  // typed again into the field, now shown (Ctrl+L focuses it, Ctrl+A selects
  // what it holds), until the program reports the package opened.
  const std::string wanted = "Opened " + saved;
  std::optional<std::string> opened;
  auto typed = Clock::now();
  for (const auto until = Clock::now() + kPatience; Clock::now() < until;) {
    for (const std::string& t : toast_texts(*app))
      if (t.find(wanted) != std::string::npos) opened = t;
    if (opened) break;
    if (Clock::now() - typed > std::chrono::seconds(5) &&
        !shell_output("xdotool search --onlyvisible --classname zenity 2>/dev/null").empty()) {
      shell_output("xdotool key --delay 100 ctrl+l ctrl+a && xdotool type --delay 20 '" + saved +
                   "' && xdotool key --delay 100 Return");
      typed = Clock::now();
    }
    app->settle();
  }
  EXPECT_TRUE(opened.has_value()) << "the typed name did not reach the dialog";
}

#endif

}  // namespace missing_helpers_e2e_test
