/*
 * Builds child commands and runs real programs to check the arguments, the filtered environment,
 * the captured output and the wording of failures. The command builders return a ChildCommand that
 * is compared field by field, while the running tests start ordinary tools or small shell scripts
 * from a scratch folder put first on PATH. Environment changes must be in place before the call
 * under test, because commands and children take their values at that moment. Tests that expect
 * the answer outside a Flatpak skip themselves inside one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/tests/wait_in_folder.hpp"
#include "vrell-libs/update/pins.hpp"
#include "vrell-libs/update/process.hpp"
#include "vrell-libs/update/tests/scoped_env.hpp"

namespace vrell::update {
namespace process_test {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

using test_support::ScopedEnv;

// A scratch folder that also stands first on PATH for stand-in programs.
class Scratch {
 public:
  // The name holds only the process id, so keep one Scratch alive at a time: a second one would
  // empty the folder of the first.
  Scratch() : dir_(fs::temp_directory_path() / ("olvenic-process-" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Scratch() { fs::remove_all(dir_); }
  const fs::path& dir() const { return dir_; }
  void program(const std::string& name, const std::string& body) const {
    const fs::path p = dir_ / name;
    // The stream is a temporary and closes before the file is run; starting a program that is
    // still open for writing can fail as busy.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  std::string path_with_me() const {
    // The old PATH stays behind the folder because the scripts themselves need tools such as sleep
    // and mv.
    const char* old = std::getenv("PATH");
    return dir_.string() + ":" + (old != nullptr ? old : "");
  }

 private:
  fs::path dir_;
};

// This asks the real machine and not the seam, since its purpose is to skip tests. A FLATPAK_ID
// that is set but empty counts too.
bool sandboxed() { return std::getenv("FLATPAK_ID") != nullptr || fs::exists("/.flatpak-info"); }

// The root is its own folder, and a bare name comes back unchanged because it names no folder. A
// trailing slash is ignored: "/home/u/pk/" gives "/home/u", the folder that holds pk.
TEST(ChildProcess, TheFolderThatHoldsThePath) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/home/u/pk/a.sbs", "/home/u/pk"}, {"/a.sbs", "/"},       {"/", "/"},
      {"a.sbs", "a.sbs"},                 {"rel/a.sbs", "rel"},  {"/home/u/pk/", "/home/u"},
  };
  for (const auto& c : cases) EXPECT_EQ(containing_folder(c.path), c.folder) << c.path;
}

TEST(ChildProcess, OpenerAndFlatpakRunOnTheHostInsideASandbox) {
  if (sandboxed()) GTEST_SKIP() << "in a sandbox";
  ScopedEnv no_appimage("APPIMAGE", nullptr);
  ChildCommand open = opener_command("/p");
  EXPECT_EQ(open.program, "xdg-open");
  EXPECT_EQ(open.args, (Texts{"/p"}));
  // The "./" in front keeps the opener from reading a path that begins with a hyphen as an option.
  EXPECT_EQ(opener_command("-rf").args, (Texts{"./-rf"}));
  const ChildCommand outside = flatpak_command();
  EXPECT_EQ(outside.program, "flatpak");
  EXPECT_TRUE(outside.args.empty());
  ASSERT_EQ(outside.set_env.size(), 1u);
  // The C locale keeps flatpak's messages untranslated.
  EXPECT_EQ(outside.set_env[0], (std::pair<std::string, std::string>{"LC_ALL", "C"}));

  // An empty value is enough to switch to the sandbox form: the variable's presence decides.
  ScopedEnv flatpak("FLATPAK_ID", "");
  open = opener_command("/p");
  EXPECT_EQ(open.program, "flatpak-spawn");
  EXPECT_EQ(open.args, (Texts{"--host", "xdg-open", "/p"}));
  const ChildCommand inside = flatpak_command();
  EXPECT_EQ(inside.program, "flatpak-spawn");
  // Here the locale goes to the host program as an argument of flatpak-spawn, which is why set_env
  // is empty.
  EXPECT_EQ(inside.args, (Texts{"--host", "--env=LC_ALL=C", "flatpak"}));
  EXPECT_TRUE(inside.set_env.empty());
}

TEST(ChildProcess, FlatpakInstanceDescriptionCountsAsASandbox) {
  if (sandboxed()) GTEST_SKIP() << "in a sandbox";
  // With the variable gone, the description file alone decides the answer.
  ScopedEnv no_id("FLATPAK_ID", nullptr);
  Scratch s;
  const std::string saved = pins_seams().flatpak_info;
  pins_seams().flatpak_info = (s.dir() / "flatpak-info").string();
  EXPECT_FALSE(in_flatpak());
  std::ofstream(s.dir() / "flatpak-info") << "[Application]\n";
  // The same question gives another answer once the file exists, so in_flatpak must not remember
  // its first result.
  EXPECT_TRUE(in_flatpak());
  // The checks above are EXPECTs, which carry on after a failure; an ASSERT there would skip this
  // line and leave the seam changed for later tests.
  pins_seams().flatpak_info = saved;
}

TEST(ChildProcess, AppImageVariablesStayBehind) {
  const Texts parent{"PATH=/bin",    "APPIMAGE=",  "LD_LIBRARY_PATH=/a", "APPDIR=/d",      "QT_PLUGIN_PATH=/q",
                     "HOME=/h",      "PYTHONHOME=/py", "OWD=/o",          "ARGV0=x",        "GTK_PATH=/g",
                     "LD_PRELOAD=x", "GIO_MODULE_DIR=/m", "GDK_PIXBUF_MODULE_FILE=/f", "APPDIRX=/keep"};
  {
    // The parent list contains APPIMAGE in both halves, yet here nothing is removed: what counts
    // is this process's own environment, not the list passed in.
    ScopedEnv off("APPIMAGE", nullptr);
    ChildCommand c{.program = "true"};
    sanitize_child_env(c);
    EXPECT_EQ(child_environment(c, parent), parent);
  }
  ScopedEnv on("APPIMAGE", "");
  ChildCommand c{.program = "true"};
  sanitize_child_env(c);
  // APPDIRX stays although it begins with APPDIR, so whole names are compared. Other variables
  // keep their order.
  EXPECT_EQ(child_environment(c, parent), (Texts{"PATH=/bin", "HOME=/h", "APPDIRX=/keep"}));
  // And so for a real child.
  const auto env = run_captured("env", {}, 10s);
  ASSERT_TRUE(env) << env.error();
  for (const char* name : {"APPIMAGE=", "LD_LIBRARY_PATH=", "APPDIR=", "QT_PLUGIN_PATH="})
    EXPECT_EQ(env->find(std::string("\n") + name), std::string::npos) << name;
}

// Exit status 0 gives the standard output untouched. Any other end gives the trimmed standard
// error, or a sentence with the status or signal when that is blank.
TEST(ChildProcess, CapturedRunsAndTheirFailures) {
  Scratch s;
  ScopedEnv path("PATH", s.path_with_me().c_str());
  s.program("quiet", "exit 0");
  s.program("blank-error", "printf '  \\n\\t ' >&2; exit 1");
  // Neither "out" nor the status 3 appears in the result: the program's own words replace both.
  s.program("says-why", "echo out; printf '  it broke \\n' >&2; exit 3");
  // $$ is the script's own process id, so the child dies of a signal and has no exit status.
  s.program("killed", "kill -9 $$");
  s.program("bad-utf8", "printf 'a\\377b\\n'");

  EXPECT_EQ(run_captured("echo", {" a ", "b"}, 10s), std::string(" a  b\n"));  // not trimmed
  EXPECT_EQ(run_captured("quiet", {}, 10s), std::string());
  EXPECT_EQ(run_captured("blank-error", {}, 10s),
            std::unexpected(std::string("blank-error failed (exit status: 1)")));
  EXPECT_EQ(run_captured("says-why", {}, 10s), std::unexpected(std::string("it broke")));
  const auto killed = run_captured("killed", {}, 10s);
  ASSERT_FALSE(killed);
  EXPECT_TRUE(killed.error().starts_with("killed failed (signal: 9")) << killed.error();
  // Octal 377 is the byte FF, which UTF-8 doesn't allow, and it comes back as the three bytes of
  // U+FFFD. The literal is split because the hex escape would otherwise take the b as another
  // digit.
  EXPECT_EQ(run_captured("bad-utf8", {}, 10s), std::string("a\xEF\xBF\xBD" "b\n"));
  EXPECT_EQ(run_captured("olvenic-no-such-program", {}, 10s),
            std::unexpected(std::string("couldn't start olvenic-no-such-program (No such file or directory)")));
}

TEST(ChildProcess, AQueryPastItsTimeOutIsKilled) {
  const auto start = std::chrono::steady_clock::now();
  const auto r = run_captured("sleep", {"10"}, 1s);
  EXPECT_EQ(r, std::unexpected(std::string("sleep didn't finish within 1 seconds")));
  // Five seconds lies between the limit of 1 and the sleep of 10: it leaves room for a slow
  // machine but still proves that the sleep was cut off.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // A child that leaves a descendant holding its output open costs only the
  // time-out too.
  Scratch s;
  ScopedEnv path("PATH", s.path_with_me().c_str());
  // The script exits at once with 0, but the sleep inherits its output pipe, so no end of file
  // arrives for 10 seconds. The limit must therefore cover the reading as well as the wait for the
  // child.
  s.program("leaves-one-behind", "sleep 10 & exit 0");
  EXPECT_EQ(run_captured("leaves-one-behind", {}, 1s),
            std::unexpected(std::string("leaves-one-behind didn't finish within 1 seconds")));
}

TEST(ChildProcess, OnlyTheFirstEightMebibytesAreRead) {
  // 9000000 bytes exceed the limit of 8388608 by 611392. Signal 13 is SIGPIPE; where that signal
  // is ignored, head prints "Broken pipe" instead, so both are accepted beside a plain capped
  // result.
  const auto r = run_captured("head", {"-c", "9000000", "/dev/zero"}, 20s);
  // head writes on after the reader stopped and dies of the closed pipe.
  if (r) EXPECT_EQ(r->size(), kCapturedOutputLimit);
  else EXPECT_TRUE(r.error().starts_with("head failed (signal: 13") || r.error().find("Broken pipe") != std::string::npos)
      << r.error();
}

TEST(ChildProcess, RestartCommandWaitsThenStartsWithoutThePretendVersions) {
  const ChildCommand c = restart_command("olvenic", 4242, "/opt/o/bin/olvenic");
  EXPECT_EQ(c.program, "/bin/sh");
  // With sh -c, the word after the script becomes $0, so the process id is $1 and the command to
  // start follows it.
  EXPECT_EQ(c.args, (Texts{"-c", std::string(kShellRestartScript), "sh", "4242", "/opt/o/bin/olvenic"}));
  const Texts parent{"TAMSEL_LAUNCHER_PRETEND_VERSION=1", "OLVENIC_PRETEND_VERSION=2", "HOME=/h"};
  // A restarted program would otherwise inherit the pretended version.
  EXPECT_EQ(child_environment(c, parent), (Texts{"HOME=/h"}));

  // The script starts its command once the process it waits for is gone.
  Scratch s;
  const fs::path marker = s.dir() / "started";
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  // _exit leaves without running the exit handlers and stream flushes that were copied from the
  // test process.
  if (gone == 0) ::_exit(0);
  // Until it is waited for, an ended child keeps its process id as a zombie and the script could
  // still see it as running.
  int status = 0;
  ::waitpid(gone, &status, 0);
  ChildCommand run = restart_command("olvenic", static_cast<std::uint32_t>(gone), "touch");
  // Arguments after the program are handed on to it, so touch gets the marker's path.
  run.args.push_back(marker.string());
  const auto r = run_captured(run.program, {run.args.begin(), run.args.end()}, 10s);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(fs::exists(marker));
}

TEST(ChildProcess, FlatpakScriptsGiveUpInsteadOfStarting) {
  // A process that never ends: the Flatpak wait scripts give up with exit
  // status 1. Six hundred checks are a minute; run the script's logic on a
  // shortened copy so the test stays quick.
  std::string script(kFlatpakProcessWaitScript);
  const std::size_t at = script.find("600");
  ASSERT_NE(at, std::string::npos);
  script.replace(at, 3, "3");
  Scratch s;
  const fs::path marker = s.dir() / "started";
  // The awaited process is the test itself, which outlives the script, so the shortened count has
  // to run out.
  const auto r = run_captured("/bin/sh", {"-c", script, "sh", std::to_string(::getpid()), "touch", marker.string()}, 10s);
  EXPECT_EQ(r, std::unexpected(std::string("/bin/sh failed (exit status: 1)")));
  EXPECT_FALSE(fs::exists(marker));
  std::string shell(kShellRestartScript);
  shell.replace(shell.find("600"), 3, "3");
  // The plain shell script differs here: after its last check it starts the command even though
  // the process is still running.
  EXPECT_TRUE(run_captured("/bin/sh", {"-c", shell, "sh", std::to_string(::getpid()), "touch", marker.string()}, 10s));
  EXPECT_TRUE(fs::exists(marker));
}

TEST(ChildProcess, DetachedStartsSayWhyTheyFail) {
  // The child isn't waited for, yet a failed start must still reach the caller in the return
  // value.
  EXPECT_EQ(spawn_detached(ChildCommand{.program = "olvenic-no-such-program-here"}),
            std::unexpected(std::string("couldn't start it (No such file or directory)")));
  EXPECT_TRUE(spawn_detached(ChildCommand{.program = "true"}).has_value());
}

// The opener gets the folder as one argument, whatever it holds: no shell
// reads it.
TEST(ChildProcess, TheFolderReachesTheOpenerAsOneArgument) {
  if (sandboxed()) GTEST_SKIP() << "in a sandbox";
  Scratch s;
  const fs::path out = s.dir() / "argument";
  // The argument and the argument count are written to another name and then moved. A rename
  // within a folder is atomic, so the waiting test can't read a half-written file.
  s.program("xdg-open", "printf '%s|%s' \"$1\" \"$#\" > \"" + (s.dir() / "partial").string() + "\" && mv \"" +
                            (s.dir() / "partial").string() + "\" \"" + out.string() + "\"");
  ScopedEnv path("PATH", s.path_with_me().c_str());
  const std::string target = "/tmp/odd $(touch pwned); `x`/pk.sbs";
  const auto r = reveal_in_file_manager(target);
  ASSERT_TRUE(r.has_value()) << r.error();
  // The call may return before the opener has run, hence the wait for its file.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  EXPECT_TRUE(olv::test::wait_for_file(out, deadline)) << "the opener did not run";
  std::stringstream got;
  got << std::ifstream(out).rdbuf();
  // The last part, pk.sbs, is gone and the count is 1; splitting at the blanks would have given
  // more.
  EXPECT_EQ(got.str(), "/tmp/odd $(touch pwned); `x`|1");
  // Had a shell read the text, its touch would have left this file in the working folder.
  EXPECT_FALSE(fs::exists("pwned"));
}

}  // namespace process_test
}  // namespace vrell::update
