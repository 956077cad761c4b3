// The command line of the built `olvenic`, run as a process without any
// display: options that end the program before a window, and the report
// of a window that cannot start (a recording stand-in for `zenity` on PATH).
#include <sys/stat.h>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/e2e_client.hpp"

namespace command_line_test {

using namespace olv::e2e;

#ifdef OLVENIC_PATH
// Null when the program was not built: the tests still compile, and each one skips itself at its
// start.
constexpr const char* kProgram = OLVENIC_PATH;
#else
constexpr const char* kProgram = nullptr;
#endif

// A macro and not a function because GTEST_SKIP returns from the function it stands in; in a
// helper it would leave only the helper and the test would run on.
#define SKIP_WITHOUT_PROGRAM()                                                      \
  if (kProgram == nullptr) GTEST_SKIP() << "olvenic_e2e: skipped: olvenic is not built"

// The program with `args`, no display, throw-away settings.
ProcessOptions olvenic_with(const std::vector<std::string>& args, const TempDir& tmp,
                            std::map<std::string, std::optional<std::string>> env = {}) {
  ProcessOptions o;
  o.argv.push_back(kProgram);
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"OLVENIC_NO_PREFS", "1"},
           {"TMPDIR", tmp.path().string()}};
  // Applied last, so a caller's entry replaces a default of the same name; the dialog test gives
  // DISPLAY a value again this way.
  for (auto& [k, v] : env) o.env[k] = v;
  return o;
}

Ran run_olvenic(const std::vector<std::string>& args, const TempDir& tmp,
                std::map<std::string, std::optional<std::string>> env = {}) {
  return run_to_end(olvenic_with(args, tmp, std::move(env)));
}

// The version line (a POSIX extended expression, matched whole).
constexpr const char* kVersionLine = R"(Olvenic [0-9]+\.[0-9]+\.[0-9]+ \([0-9a-f]{7} [0-9]{4}-[0-9]{2}-[0-9]{2}\))" "\n";
constexpr std::string_view kUsage = "Usage: olvenic [package.sbs] [--control <port>] [--empty]\n";

TEST(OlvenicCommandLine, VersionAndHelpAnswerOnStandardOutput) {
  SKIP_WITHOUT_PROGRAM();
  TempDir tmp("olvenic-e2e-cli");
  for (const char* v : {"-V", "--version"}) {
    Ran r = run_olvenic({v}, tmp);
    EXPECT_EQ(r.status, exited_with(0)) << v;
    // Matched as a pattern because the version, revision and date change from build to build.
    EXPECT_THAT(r.out, ::testing::MatchesRegex(kVersionLine)) << v;
    EXPECT_EQ(r.err, "") << v;
  }
  // Help acts where it stands: an unknown option after it is never seen.
  for (std::vector<std::string> args : {std::vector<std::string>{"-h"}, {"--help"}, {"--help", "--bogus"}}) {
    Ran r = run_olvenic(args, tmp);
    EXPECT_EQ(r.status, exited_with(0)) << args.back();
    // Split after the first newline: the version line goes to the pattern, and the rest has to be
    // exactly one blank line and the usage text.
    std::size_t nl = r.out.find('\n');
    ASSERT_NE(nl, std::string::npos) << r.out;
    EXPECT_THAT(r.out.substr(0, nl + 1), ::testing::MatchesRegex(kVersionLine)) << r.out;
    EXPECT_EQ(r.out.substr(nl + 1), "\n" + std::string(kUsage));
    EXPECT_EQ(r.err, "");
  }
}

TEST(OlvenicCommandLine, ArgumentErrorsEndWithStatusTwo) {
  SKIP_WITHOUT_PROGRAM();
  TempDir tmp("olvenic-e2e-cli");
  // Arguments are taken in order and the first fault ends the program, so --bogus wins over a
  // later --help. --control takes whatever follows it as its port, even --empty. The rows with
  // good ports end in a bad option on purpose: without it the program would go on to open a window
  // instead of exiting.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus", "--help"}, "unknown option `--bogus`"},
      {{"--control"}, "--control needs a port"},
      {{"--control", "--empty"}, "invalid port `--empty`"},
      {{"--control", "65536"}, "invalid port `65536`"},
      {{"--control", "-1"}, "invalid port `-1`"},
      {{"--control", ""}, "invalid port ``"},
      {{"--control", "80x"}, "invalid port `80x`"},
      {{"--control", " 80"}, "invalid port ` 80`"},
      {{"--control", "x", "--help"}, "invalid port `x`"},
      {{"-"}, "unknown option `-`"},
      {{"--"}, "unknown option `--`"},
      {{"-v"}, "unknown option `-v`"},
      {{"--control=9000"}, "unknown option `--control=9000`"},
      // Accepted ports: the error is the option after them.
      {{"--control", "65535", "--bogus"}, "unknown option `--bogus`"},
      {{"--control", "+80", "--bogus"}, "unknown option `--bogus`"},
      {{"--control", "00080", "--bogus"}, "unknown option `--bogus`"},
      {{"--empty", "a.sbs", "--bogus"}, "unknown option `--bogus`"},
  };
  // All at once, then each one's end.
  std::vector<std::unique_ptr<Process>> running;
  // Every process is started before any is waited for, so their run times overlap. The vector owns
  // them and keeps the order of cases, which lets the next loop pair them by index.
  for (const Case& c : cases) {
    auto p = Process::start(olvenic_with(c.args, tmp));
    ASSERT_TRUE(p) << p.error();
    running.push_back(std::move(*p));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Brackets keep an empty or blank argument visible in a failure message: the row with an empty
    // port shows as [--control] [].
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "] ";
    Ran r = finish(*running[i]);
    EXPECT_EQ(r.status, exited_with(2)) << shown;
    EXPECT_EQ(r.err, "olvenic: " + c.message + "\n") << shown;
    EXPECT_EQ(r.out, "") << shown;
  }
}

TEST(OlvenicStartFailure, WithoutAWindowTheUserIsToldInADialog) {
  SKIP_WITHOUT_PROGRAM();
  TempDir tmp("olvenic-e2e-start");
  const auto bin = tmp.path() / "bin";
  const auto record = tmp.path() / "zenity.argv";
  std::filesystem::create_directories(bin);
  {
    // The inner block closes the stream before the program runs: the text has to be flushed, and
    // Linux refuses to execute a file that is still open for writing.
    std::ofstream script(bin / "zenity");
    // The shell's printf repeats its format for each argument, so every one is written with a NUL
    // after it. The dialog's text contains newlines, so separating by lines would break it up.
    script << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << record.string() << "'\nexit 0\n";
  }
  ::chmod((bin / "zenity").c_str(), 0755);
  const char* path = std::getenv("PATH");
  // The display named here has no server and the x11 driver rules out falling back to another, so
  // creating the window has to fail. The stub's directory goes first on PATH so that it is found
  // before an installed zenity, and the rest is kept for other lookups.
  Ran r = run_olvenic({}, tmp,
                      {{"DISPLAY", ":99999"},
                       {"SDL_VIDEODRIVER", "x11"},
                       {"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}});
  EXPECT_EQ(r.status, exited_with(1)) << r.err;
  std::ifstream in(record, std::ios::binary);
  // If the stub never ran there is no record to open, and the read gives an empty string, which
  // the next check reports together with standard error.
  std::string raw{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(raw.empty()) << "zenity was not run; stderr:\n" << r.err;
  std::vector<std::string> argv;
  // Each argument ends in NUL, so find has a hit for every start inside raw, and end + 1 is the
  // next argument's first byte. An empty argument is kept as an empty entry.
  for (std::size_t start = 0; start < raw.size();) {
    std::size_t end = raw.find('\0', start);
    argv.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  const std::string prefix = "Olvenic's window could not start or stopped with an error: ";
  const std::string advice = "\n\nIf this keeps happening, updating the graphics driver often fixes it.";
  auto title = std::find(argv.begin(), argv.end(), "Olvenic");
  EXPECT_NE(title, argv.end()) << "no title \"Olvenic\"";
  auto body = std::find_if(argv.begin(), argv.end(), [&](const std::string& a) { return a.starts_with(prefix); });
  // Has to end the test on failure, since body is dereferenced from here on.
  ASSERT_NE(body, argv.end()) << "no body in the dialog's arguments";
  ASSERT_TRUE(body->ends_with(advice)) << *body;
  // The body names the failure that standard error reported first.
  std::string cause = body->substr(prefix.size(), body->size() - prefix.size() - advice.size());
  EXPECT_FALSE(cause.empty());
  // The newline in the search makes the cause a complete end of line, so a shortened form of the
  // reported message would not pass.
  EXPECT_NE(r.err.find("olvenic: " + cause + "\n"), std::string::npos) << r.err;
  EXPECT_NE(std::find(argv.begin(), argv.end(), "--error"), argv.end()) << "not shown at the error level";
}

}  // namespace command_line_test
