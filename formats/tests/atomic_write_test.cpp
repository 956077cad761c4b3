// Replacing a file through a temporary when the write itself fails part-way.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/files/atomic_write.hpp"
#include "formats/tests/zip_fixture.hpp"

namespace olv {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AtomicWriteInterrupted, AFailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
  ScratchDir dir;
  const fs::path target = dir / "a.sbs";
  { std::ofstream(target) << "old package"; }
  // The file-size limit makes the write itself fail part-way.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(100000, 'x');
  const auto r = write_file_atomically(target, big);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (dir / "a.sbs.tmp").string() + ": File too large (os error 27)");
  EXPECT_EQ(contents(target), "old package");
  EXPECT_FALSE(fs::exists(dir / "a.sbs.tmp"));
}

}  // namespace
}  // namespace olv
