#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/sbs_library.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/file_dialogs.hpp"
#include "gui/shell/guarded.hpp"
#include "gui/shell/ui_actions.hpp"
#include "vrell-libs/toolkit/testing/test_frame.hpp"

namespace olv::gui {
namespace guarded_test {

namespace tk = vrell::tk;
namespace script = tk::testing::script;
namespace fs = std::filesystem;

// Packages "B" (id 0) and "A" (id 1, active), both modified.
Session two_modified() {
  PackageDocument b("B");
  b.graphs.push_back(Graph("g"));
  Session s(std::move(b), std::make_shared<SbsLibrary>());
  PackageDocument a("A");
  a.graphs.push_back(Graph("g"));
  EXPECT_TRUE(s.add_package(std::move(a), std::nullopt));
  s.package.modified = true;
  for (auto& [id, parked] : s.parked) parked.modified = true;
  return s;
}

struct Fixture {
  tk::testing::Harness h;
  tk::testing::TestFrame frame;
  OlvenicApp app;
  std::vector<std::string> commands;
  explicit Fixture(Session s, tk::Vec2 screen = {1600.f, 960.f}) : h(screen), app(std::move(s), UiState{}) {
    app.on_engine_command = [this](std::string_view id, const Json&) { commands.emplace_back(id); };
  }
  void frames(const tk::testing::Script& s) {
    for (const auto& events : s) {
      for (const tk::Event& e : events) h.push(e);
      tk::testing::run_frame(h, frame, [&](tk::Context& ctx, tk::Frame& f) {
        app_update(app, ctx, f);
        app_ui(app, ctx, f);
      });
    }
  }
  void idle(int n = 1) { frames(tk::testing::Script(static_cast<std::size_t>(n))); }
  // One frame in which the window manager asks to close the window.
  void close_request() {
    frame.info_mut().close_requested = true;
    idle();
    frame.info_mut().close_requested = false;
  }
  void click(std::string_view text) {
    const auto at = h.find_text(text);
    ASSERT_TRUE(at.has_value()) << text;
    frames(script::click(at->rect.center()));
  }
  bool shows(std::string_view text) const { return h.find_text(text).has_value(); }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const Toast& t : app.messages.toasts) out.push_back(t.text);
    return out;
  }
  std::size_t open_count() const { return app.session.open_packages().size(); }
};

TEST(UnsavedChanges, QuitAsksOncePerModifiedPackageAndDiscardGoesOn) {
  Fixture f(two_modified());
  f.close_request();
  EXPECT_EQ(f.frame.sent_of<tk::vc::CancelClose>().size(), 1u);
  ASSERT_EQ(f.app.ui_state.windows.unsaved, Guarded{Guarded::Quit{}});
  f.idle();
  EXPECT_TRUE(f.shows("Unsaved changes"));
  EXPECT_TRUE(f.shows("Save changes to \"A\"?"));
  EXPECT_TRUE(f.shows("Your changes will be lost if you don't save them."));
  // The active package is asked about as it is: not activated again.
  EXPECT_EQ(std::ranges::count(f.commands, "package.activate"), 0);
  tk::Context& ctx = f.h.ctx();
  EXPECT_EQ(action_gate(f.app.shell, ctx), 0);

  f.click("Discard");
  EXPECT_EQ(f.open_count(), 1u);
  EXPECT_EQ(f.app.session.package.document.name, "B");
  // The prompt fits its new content (no other package to name) a frame on.
  f.idle(2);
  EXPECT_TRUE(f.shows("Save changes to \"B\"?"));
  EXPECT_TRUE(f.frame.sent_of<tk::vc::Close>().empty());

  f.click("Discard");
  f.idle();
  EXPECT_FALSE(f.app.ui_state.windows.unsaved);
  EXPECT_TRUE(f.app.shell_frame.quit_confirmed);
  EXPECT_GE(f.frame.sent_of<tk::vc::Close>().size(), 1u);
  // Nothing was saved on the way.
  EXPECT_EQ(std::ranges::count(f.commands, "file.save"), 0);
}

// Packages of one name are told apart in the prompt by their file and
// graphs, the others still unsaved are named, and the window grows to hold
// it all.
TEST(UnsavedChanges, QuitTellsPackagesOfOneNameApartAndListsTheOthers) {
  PackageDocument first("Untitled package");
  first.graphs.push_back(Graph("Bricks"));
  Session s(std::move(first), std::make_shared<SbsLibrary>());
  s.package.path = "/p/wall.sbs";
  PackageDocument second("Untitled package");
  second.graphs.push_back(Graph("Moss"));
  second.graphs.push_back(Graph("Stone"));
  ASSERT_TRUE(s.add_package(std::move(second), std::nullopt));
  PackageDocument third("Tiles");
  third.graphs.push_back(Graph("Grout"));
  ASSERT_TRUE(s.add_package(std::move(third), std::nullopt));
  s.package.modified = true;
  for (auto& [id, parked] : s.parked) parked.modified = true;
  Fixture f(std::move(s));
  f.close_request();
  f.idle(2);
  const std::string lines[] = {
      "Save changes to \"Tiles\"?",
      "never saved \u00b7 Graphs: Grout",
      "Your changes will be lost if you don't save them.",
      "Also unsaved:",
      "Untitled package (/p/wall.sbs \u00b7 Graphs: Bricks)",
      "Untitled package (never saved \u00b7 Graphs: Moss, Stone)",
      "Discard",
  };
  float y = 0.f;
  for (const std::string& line : lines) {
    const auto at = f.h.find_text(line);
    ASSERT_TRUE(at.has_value()) << line;
    EXPECT_GT(at->rect.min.y, y) << line;
    y = at->rect.min.y;
    // Inside the window, not cut off at its edge.
    EXPECT_TRUE(at->clip.contains_rect(at->rect)) << line;
  }
  // Closing one package asks about it alone.
  f.click("Cancel");
  request_guarded_action(f.app, Guarded{Guarded::Package{f.app.session.package.document_id, false}});
  f.idle(2);
  EXPECT_TRUE(f.shows("never saved \u00b7 Graphs: Grout"));
  EXPECT_FALSE(f.shows("Also unsaved:"));
}

// Quitting with more unsaved packages than the window has room to name:
// the list of the others scrolls, and the buttons stay inside the window,
// where a click on Discard goes on to the next package.
TEST(UnsavedChanges, AListOfOthersTallerThanTheWindowScrollsAndTheButtonsStayInReach) {
  PackageDocument first("P0");
  first.graphs.push_back(Graph("g"));
  Session s(std::move(first), std::make_shared<SbsLibrary>());
  for (int k = 1; k < 40; ++k) {
    PackageDocument more("P" + std::to_string(k));
    more.graphs.push_back(Graph("g"));
    ASSERT_TRUE(s.add_package(std::move(more), std::nullopt));
  }
  s.package.modified = true;
  for (auto& [id, parked] : s.parked) parked.modified = true;
  Fixture f(std::move(s), {960.f, 640.f});
  f.app.ui_state.prefs.autosave_minutes = 0;  // nothing written
  f.close_request();
  f.idle(3);
  const tk::Rect screen = f.h.ctx().screen_rect();
  for (const char* button : {"Save", "Discard", "Cancel"}) {
    const auto at = f.h.find_text(button);
    ASSERT_TRUE(at.has_value()) << button;
    EXPECT_TRUE(screen.contains_rect(at->rect) && at->clip.contains_rect(at->rect)) << button << " is out of reach";
  }
  EXPECT_TRUE(f.shows("Also unsaved:"));
  f.click("Discard");
  f.idle(2);
  EXPECT_EQ(f.open_count(), 39u);
  EXPECT_TRUE(f.app.ui_state.windows.unsaved.has_value());
}

// Answers every dialog at once: cancelled, or with `chosen`.
struct AnsweringPlatform final : vrell::DialogPlatform {
  std::optional<fs::path> chosen;
  std::vector<vrell::PlatformDialogOptions> seen;
  vrell::DialogJob make_job(vrell::FileDialogKind, vrell::PlatformDialogOptions options) override {
    seen.push_back(options);
    return [c = chosen] { return c ? vrell::DialogAnswer::chosen({*c}) : vrell::DialogAnswer::none(); };
  }
};

// Frames until the prompt's Save As has its answer (bounded).
void until_save_as_answered(Fixture& f) {
  for (int i = 0; i < 10000 && f.app.shell.pending_guard; ++i) {
    f.idle();
    std::this_thread::yield();
  }
  ASSERT_FALSE(f.app.shell.pending_guard);
}

fs::path scratch_dir(const std::string& tag) {
  const fs::path d = fs::temp_directory_path() / ("olv-guarded-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

TEST(UnsavedChanges, SaveWithAPathSavesInPlaceAndGoesOn) {
  const fs::path dir = scratch_dir("inplace");
  Fixture f(two_modified());
  f.app.session.package.path = (dir / "A.sbs").string();
  f.close_request();
  f.idle();
  f.click("Save");
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"Saved " + (dir / "A.sbs").string()});
  EXPECT_TRUE(fs::is_regular_file(dir / "A.sbs"));
  // A stays open, saved; the next question is about B.
  EXPECT_EQ(f.open_count(), 2u);
  f.idle();
  EXPECT_TRUE(f.shows("Save changes to \"B\"?"));
  EXPECT_EQ(f.app.session.package.document.name, "B");
  fs::remove_all(dir);
}

TEST(UnsavedChanges, SaveWithoutAPathAsksWhereAndCancellingKeepsEverythingOpen) {
  const fs::path dir = scratch_dir("saveas");
  for (const bool answer : {false, true}) {
    Fixture f(two_modified());
    auto platform = std::make_shared<AnsweringPlatform>();
    if (answer) platform->chosen = dir / "a";
    f.app.file_dialog = make_file_dialog_runner(f.app.dialog_wake, platform);
    f.close_request();
    f.idle();
    f.click("Save");
    EXPECT_FALSE(f.app.ui_state.windows.unsaved);
    ASSERT_EQ(f.app.shell.pending_guard, Guarded{Guarded::Quit{}});
    EXPECT_EQ(action_gate(f.app.shell, f.h.ctx()), 0);
    until_save_as_answered(f);
    ASSERT_EQ(platform->seen.size(), 1u);
    EXPECT_EQ(platform->seen[0].file_name, "A.sbs");
    if (!answer) {
      // Cancelled: the whole action ends, nothing closes, nothing saved.
      EXPECT_EQ(f.open_count(), 2u);
      EXPECT_TRUE(f.app.session.package.modified);
      EXPECT_FALSE(f.app.ui_state.windows.unsaved);
      f.idle();
      EXPECT_TRUE(f.frame.sent_of<tk::vc::Close>().empty());
      EXPECT_FALSE(f.app.shell_frame.quit_confirmed);
    } else {
      EXPECT_EQ(f.toasts(), std::vector<std::string>{"Saved " + (dir / "a.sbs").string()});
      EXPECT_TRUE(fs::is_regular_file(dir / "a.sbs"));
      f.idle();
      EXPECT_TRUE(f.shows("Save changes to \"B\"?"));
    }
  }
  fs::remove_all(dir);
}

TEST(UnsavedChanges, EscapeCancelsAndEveryPackageStays) {
  Fixture f(two_modified());
  f.close_request();
  f.idle();
  ASSERT_TRUE(f.shows("Save changes to \"A\"?"));
  f.frames(script::key(tk::Key::Escape));
  f.idle();
  EXPECT_FALSE(f.app.ui_state.windows.unsaved);
  EXPECT_FALSE(f.shows("Unsaved changes"));
  EXPECT_EQ(f.open_count(), 2u);
  EXPECT_TRUE(f.frame.sent_of<tk::vc::Close>().empty());
  EXPECT_FALSE(f.app.shell_frame.quit_confirmed);
}

TEST(UnsavedChanges, CloseWithoutChangesClosesAtOnceAndAMinimisedWindowComesBack) {
  {
    Fixture f(Session(PackageDocument("clean"), std::make_shared<SbsLibrary>()));
    f.close_request();
    EXPECT_TRUE(f.frame.sent_of<tk::vc::CancelClose>().empty());
    EXPECT_FALSE(f.app.ui_state.windows.unsaved);
    // "ui.quit" asks as the window manager does; nothing modified: it closes.
    f.app.shell_frame.close_requested = true;
    f.idle();
    EXPECT_EQ(f.frame.sent_of<tk::vc::Close>().size(), 1u);
  }
  Fixture f(two_modified());
  f.frame.info_mut().minimized = true;
  f.close_request();
  EXPECT_EQ(f.frame.sent_of<tk::vc::Minimized>().size(), 1u);
  EXPECT_FALSE(f.frame.sent_of<tk::vc::Minimized>()[0].minimized);
  EXPECT_EQ(f.frame.sent_of<tk::vc::Focus>().size(), 1u);
  // A second close while the prompt is up is cancelled; the prompt stays.
  f.close_request();
  EXPECT_EQ(f.frame.sent_of<tk::vc::CancelClose>().size(), 2u);
  EXPECT_EQ(f.app.ui_state.windows.unsaved, Guarded{Guarded::Quit{}});
}

// A request to end the program while work is unsaved autosaves every
// modified package in that frame, without waiting for the interval: the
// desktop may end the program outright while the prompt waits. With
// autosave off nothing is written.
TEST(UnsavedChanges, AskingToQuitAutosavesTheUnsavedWorkAtOnce) {
  const fs::path home = fs::temp_directory_path() / ("olvenic-guarded-quit-" + std::to_string(::getpid()));
  fs::remove_all(home);
  const char* old_home = std::getenv("HOME");
  const char* old_profile = std::getenv("USERPROFILE");
  const std::optional<std::string> saved_home = old_home ? std::optional<std::string>(old_home) : std::nullopt;
  const std::optional<std::string> saved_profile =
      old_profile ? std::optional<std::string>(old_profile) : std::nullopt;
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("USERPROFILE");
  for (const std::uint32_t minutes : {5u, 0u}) {
    Fixture f(two_modified());
    std::vector<std::move_only_function<void()>> held;
    f.app.autosave.start_thread = [&held](std::string_view, std::move_only_function<void()>& body) {
      held.push_back(std::move(body));
      return true;
    };
    f.app.ui_state.prefs.autosave_minutes = minutes;
    f.idle();
    EXPECT_TRUE(held.empty());
    f.close_request();
    ASSERT_EQ(f.app.ui_state.windows.unsaved, Guarded{Guarded::Quit{}});
    EXPECT_EQ(held.size(), minutes == 0 ? 0u : 2u) << minutes;
  }
  saved_home ? ::setenv("HOME", saved_home->c_str(), 1) : ::unsetenv("HOME");
  if (saved_profile) ::setenv("USERPROFILE", saved_profile->c_str(), 1);
  fs::remove_all(home);
}

TEST(UnsavedChanges, PackageActionsAskOnlyForModifiedPackages) {
  Fixture f(two_modified());
  f.app.session.package.modified = false;  // A is clean
  request_guarded_action(f.app, Guarded{Guarded::Package{1, false}});
  EXPECT_FALSE(f.app.ui_state.windows.unsaved);
  EXPECT_EQ(f.open_count(), 1u);

  // Reloading modified B asks first; the prompt keeps B active even when
  // something else activates another package meanwhile.
  PackageDocument c("C");
  ASSERT_TRUE(f.app.session.add_package(std::move(c), std::nullopt));
  request_guarded_action(f.app, Guarded{Guarded::Package{0, true}});
  ASSERT_EQ(f.app.ui_state.windows.unsaved, (Guarded{Guarded::Package{0, true}}));
  EXPECT_EQ(f.app.session.package.document_id, 0u);
  // A second request while one is held is dropped.
  request_guarded_action(f.app, Guarded{Guarded::Menu{"ui.closeAll"}});
  EXPECT_EQ(f.app.ui_state.windows.unsaved, (Guarded{Guarded::Package{0, true}}));
  f.commands.clear();
  f.idle(2);
  EXPECT_EQ(std::ranges::count(f.commands, "package.activate"), 0);
  ASSERT_TRUE(f.app.session.activate_package(2));
  f.idle(2);
  EXPECT_EQ(std::ranges::count(f.commands, "package.activate"), 1);
  EXPECT_EQ(f.app.session.package.document_id, 0u);
  EXPECT_TRUE(f.shows("Save changes to \"B\"?"));
  // B closed by other means: the question goes with it.
  f.app.ui_state.windows.unsaved = Guarded{Guarded::Package{7, false}};
  f.idle();
  EXPECT_FALSE(f.app.ui_state.windows.unsaved);
}

TEST(UnsavedChanges, CloseAllFromTheMenuRunsAfterTheLastDiscard) {
  Fixture f(two_modified());
  tk::Context& ctx = f.h.ctx();
  run_ui_action(f.app.shell, ctx, "ui.closeAll");
  ASSERT_EQ(f.app.ui_state.windows.unsaved, (Guarded{Guarded::Menu{"ui.closeAll"}}));
  f.idle(2);
  f.click("Discard");
  f.idle(2);
  f.click("Discard");
  EXPECT_EQ(f.commands.back(), "package.closeAll");
  EXPECT_FALSE(f.app.session.package_open);
  EXPECT_FALSE(f.app.shell_frame.quit_confirmed);
}

}  // namespace guarded_test
}  // namespace olv::gui
