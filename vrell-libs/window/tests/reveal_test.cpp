/*
 * Checks the path, argument and environment helpers on plain values, then starts real processes to
 * cover the spawn itself. The last test puts a fake opener first on PATH and reads back what it
 * received, which exercises the whole chain from path to child process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "vrell-libs/window/reveal.hpp"

namespace vrell {
namespace reveal_test {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

TEST(Reveal, TheFolderThatHoldsThePath) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/home/u/pk/a.sbs", "/home/u/pk"}, {"/a.sbs", "/"},       {"/", "/"},
      {"a.sbs", "a.sbs"},                 {"rel/a.sbs", "rel"},  {"/home/u/pk/", "/home/u"},
  };
  for (const auto& c : cases) EXPECT_EQ(containing_folder(c.path), c.folder) << c.path;
}

TEST(Reveal, TheOpenerRunsOnTheHostInsideASandbox) {
  EXPECT_EQ(opener_argv("/p", false), (Argv{"xdg-open", "/p"}));
  EXPECT_EQ(opener_argv("/p", true), (Argv{"flatpak-spawn", "--host", "xdg-open", "/p"}));
  // Only a leading "-" is rewritten, which is why "/p" above passes through untouched.
  EXPECT_EQ(opener_argv("-rf", false), (Argv{"xdg-open", "./-rf"}));
}

TEST(Reveal, AppImageVariablesStayBehind) {
  const Argv plain{"PATH=/bin", "LD_PRELOAD=x.so", "HOME=/h"};
  EXPECT_EQ(sanitized_child_env(plain), plain);
  // An empty APPIMAGE is enough to switch the filter on, the bare "LD_PRELOAD" is dropped by name,
  // and APPDIRX stays because whole names are compared, not prefixes.
  const Argv appimage{"PATH=/bin", "APPIMAGE=",       "LD_LIBRARY_PATH=/a", "APPDIR=/d", "QT_PLUGIN_PATH=/q",
                      "HOME=/h",   "PYTHONHOME=/py",  "OWD=/o",             "ARGV0=x",   "GTK_PATH=/g",
                      "LD_PRELOAD", "GIO_MODULE_DIR=/m", "GDK_PIXBUF_MODULE_FILE=/f", "APPDIRX=/keep"};
  EXPECT_EQ(sanitized_child_env(appimage), (Argv{"PATH=/bin", "HOME=/h", "APPDIRX=/keep"}));
}

TEST(Reveal, AProgramThatCannotStartSaysWhy) {
  const auto r = spawn_detached({"olvenic-no-such-program-here"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "couldn't start it (No such file or directory)");
  // The call succeeds as soon as the program has started, whatever its exit status.
  EXPECT_TRUE(spawn_detached({"true"}).has_value());
}

// The opener gets the folder as one argument, whatever it holds: no shell
// reads it.
TEST(Reveal, TheFolderReachesTheOpenerAsOneArgument) {
  // In a sandbox the program started would be flatpak-spawn, so the fake xdg-open would never be
  // reached.
  if (std::getenv("FLATPAK_ID") != nullptr || fs::exists("/.flatpak-info")) GTEST_SKIP() << "in a sandbox";
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("olvenic-reveal-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "argument";
  const fs::path opener = dir / "xdg-open";
  {
    std::ofstream s(opener);
    // The script writes its first argument and the argument count to a side file and then renames
    // it, so `out` never appears half written.
    s << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > \"" << (dir / "partial").string() << "\" && mv \""
      << (dir / "partial").string() << "\" \"" << out.string() << "\"\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
  // Had a shell read this, the space would split it and the substitution would create the file
  // "pwned".
  const std::string target = "/tmp/odd $(touch pwned); `x`/pk.sbs";
  const auto r = reveal_in_file_manager(target);
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(r.has_value()) << r.error();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The child runs detached with no handle to wait on, so its result is polled for, with a
  // deadline in case it never comes.
  while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::stringstream got;
  got << std::ifstream(out).rdbuf();
  // The part after "|" is the argument count: 1 shows that the space didn't split the folder.
  EXPECT_EQ(got.str(), "/tmp/odd $(touch pwned); `x`|1");
  // The relative name is looked up in the working directory, which the child inherits, so a stray
  // touch would show here.
  EXPECT_FALSE(fs::exists("pwned"));
  fs::remove_all(dir);
}

}  // namespace reveal_test
}  // namespace vrell
