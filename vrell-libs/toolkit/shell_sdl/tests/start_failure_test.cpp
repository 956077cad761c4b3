// Starting without a usable display is an error text, never a crash; the
// message dialog runs the desktop's dialog program with a plain argv.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vrell-libs/toolkit/shell_sdl/app.hpp"
#include "vrell-libs/toolkit/shell_sdl/lsan_suppressions.hpp"
#include "vrell-libs/toolkit/shell_sdl/message_dialog.hpp"

namespace vrell::tk {
namespace start_failure_test {

namespace fs = std::filesystem;

// Sets an environment variable for the guard's lifetime, or unsets it when `value` is null, and
// puts the earlier state back at scope end. Guards on the same name nest because locals are
// destroyed in reverse order: in the first test `bogus` first returns DISPLAY to unset, then
// `display` restores what the caller had.
struct EnvGuard {
  std::string name;
  std::optional<std::string> old;
  EnvGuard(const char* n, const char* value) : name(n) {
    // The value is copied before the change, since the pointer from getenv may not survive setenv.
    // An empty optional means the variable was unset, which is kept apart from set but empty.
    if (const char* v = std::getenv(n)) old = v;
    value ? ::setenv(n, value, 1) : ::unsetenv(n);
  }
  ~EnvGuard() { old ? ::setenv(name.c_str(), old->c_str(), 1) : ::unsetenv(name.c_str()); }
};

class NeverApp final : public App {
 public:
  void ui(Context&, Frame&) override {}
};

TEST(ShellStart, WithoutADisplayReturnsAnErrorText) {
  // DISPLAY and WAYLAND_DISPLAY are not the only ways in: WAYLAND_SOCKET can pass an already open
  // connection, and SDL_VIDEODRIVER can select a driver that needs no display.
  const EnvGuard display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
      socket("WAYLAND_SOCKET", nullptr), driver("SDL_VIDEODRIVER", nullptr);
  bool created = false;
  const auto creator = [&](CreationContext&) {
    created = true;
    return std::make_unique<NeverApp>();
  };
  auto shell = Shell::start({}, creator);
  ASSERT_FALSE(shell);
  EXPECT_EQ(shell.error(), "no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
  auto run = run_native({}, creator);
  ASSERT_FALSE(run);
  EXPECT_FALSE(created);

  // A display that does not answer fails inside the window system.
  const EnvGuard bogus("DISPLAY", ":9137");
  auto bad = Shell::start({}, creator);
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().empty());
  EXPECT_FALSE(created);
}

TEST(MessageDialog, RunsTheFirstDialogProgramFoundWithPlainArguments) {
  // The process id keeps test runs going on at the same time apart; remove_all clears what an
  // earlier run with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("vrell-dialog-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "bin");
  const fs::path log = dir / "args";
  {
    std::ofstream script(dir / "bin" / "zenity");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string() << "'\nexit 0\n";
  }
  ::chmod((dir / "bin" / "zenity").c_str(), 0755);
  {
    const EnvGuard path("PATH", (dir / "bin").c_str());
    const EnvGuard display("DISPLAY", ":0");
    // A shell between the caller and the program would expand `$(...)` and the backticks, changing
    // the text and creating `pwned` in the working directory.
    const std::string body = "Window failed: $(touch pwned) `x`\n\nAdvice";
    EXPECT_TRUE(show_message_dialog("Olvenic", body, MessageLevel::Error));
    // Reading the log at once works only because the call is expected to return after the program
    // has ended.
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "--error\n--title\nOlvenic\n--text\n" + body + "\n--no-markup\n--ok-label\nOK\n");
    EXPECT_FALSE(fs::exists("pwned"));
  }
  {
    // Nothing to show it with.
    const EnvGuard path("PATH", (dir / "empty").c_str());
    const EnvGuard display("DISPLAY", ":0");
    EXPECT_FALSE(show_message_dialog("Olvenic", "x", MessageLevel::Error));
  }
  {
    // No display: the dialog program is not even tried.
    fs::remove(log);
    const EnvGuard path("PATH", (dir / "bin").c_str());
    const EnvGuard display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_FALSE(show_message_dialog("Olvenic", "x", MessageLevel::Error));
    EXPECT_FALSE(fs::exists(log));
  }
  fs::remove_all(dir);
  // Only builds the command lines, running nothing. The apostrophe has to come out as `\'`, or it
  // would end the quoted string in the last argument early.
  const auto cmds = message_dialog_commands("T", "it's", MessageLevel::Warning);
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[1][0], "kdialog");
  EXPECT_EQ(cmds[2].back(), "{'title': <'T'>, 'body': <'it\\'s'>, 'priority': <'normal'>}");
}

}  // namespace start_failure_test
}  // namespace vrell::tk
