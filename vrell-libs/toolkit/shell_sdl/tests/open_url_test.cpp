/*
 * Checks which addresses the opener accepts and how it hands one on: the first test feeds texts to
 * the filter, the second starts a small script in place of a browser and reads back the arguments
 * it recorded.
 */
#include "vrell-libs/toolkit/shell_sdl/open_url.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vrell::tk {
namespace open_url_test {

TEST(OpenUrl, OnlyPlainWebAddressesAreOpened) {
  struct Case {
    const char* url;
    bool ok;
  };
  for (const Case& c : {Case{"https://example.org/a?b=c&d", true}, Case{"http://example.org", true},
                        Case{"https://", false}, Case{"file:///etc/passwd", false}, Case{"-h", false},
                        Case{"https://a b", false}, Case{"https://a\nb", false}, Case{"javascript:x", false},
                        Case{"", false}})
    EXPECT_EQ(is_openable_url(c.url), c.ok) << c.url;
  // The start must refuse by itself too, for callers that skip the check.
  EXPECT_FALSE(start_open_url("file:///etc/passwd").has_value());
}

// The address reaches the program as one argument, unread by any shell.
TEST(OpenUrl, TheAddressIsOneArgument) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vrell-open-url-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path prog = dir / "fake-open", out = dir / "args";
  {
    std::ofstream f(prog);
    // The script puts each argument in brackets on its own line, so an address split in two would
    // show as two lines.
    f << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << out.string() << "'\n";
  }
  fs::permissions(prog, fs::perms::owner_all);
  const std::string url = "https://example.org/?q=$(touch%20x);echo&x='y'";
  auto pid = start_open_url(url, prog.c_str());
  ASSERT_TRUE(pid.has_value()) << pid.error();
  int status = 0;
  // The wait reaps the child and makes sure `args` is complete before it is read.
  ASSERT_EQ(waitpid(*pid, &status, 0), *pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::stringstream got;
  got << std::ifstream(out).rdbuf();
  EXPECT_EQ(got.str(), "[" + url + "]\n");
  // A missing program must show as an error of the call itself.
  EXPECT_FALSE(start_open_url(url, (dir / "missing").c_str()).has_value());
  fs::remove_all(dir);
}

}  // namespace open_url_test
}  // namespace vrell::tk
