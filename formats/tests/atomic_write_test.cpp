// Replacing a file through a temporary when the write itself fails part-way.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/tests/ended_pid.hpp"
#include "core/file_descriptor.hpp"
#include "formats/files/atomic_write.hpp"
#include "formats/files/file_read.hpp"
#include "formats/tests/zip_fixture.hpp"

namespace olv {
namespace atomic_write_test {

namespace fs = std::filesystem;
using test::ScratchDir;

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// shows that the file exists.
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
  // By default SIGXFSZ ends the process. Once ignored, the write returns error 27 instead, which
  // is the failure the test needs.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(100000, 'x');
  const auto r = write_file_atomically(target, big);
  // The limit and the handler are restored before any assertion on the result. A failing ASSERT
  // returns at once and would leave later tests in this process with a 4096-byte file limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), target.string() + ": File too large (os error 27)");
  EXPECT_EQ(contents(target), "old package");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "no temporary remains";
}

// Gives only the permission bits, with the file type masked off, and 0 when the file cannot be
// examined.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A replacement keeps the replaced file's permissions, whichever way it is
// written; a file marked read-only is refused and stays as it was.
TEST(AtomicWriteReplacing, KeepsThePermissionsAndLeavesReadOnlyFilesAlone) {
  ScratchDir dir;
  const std::string bytes = "new package";
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const Fd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.valid());
  // Both ways of writing run through the same checks: first by path, then relative to the open
  // folder. The second also takes the full path, and its errors are expected to name that path.
  for (const bool at : {false, true}) {
    for (const mode_t mode : {0600, 0640, 0664, 0755}) {
      SCOPED_TRACE(std::to_string(at) + " " + std::to_string(mode));
      const fs::path target = dir / "kept.sbs";
      // Each round starts from a new file, so the mode left by the round before cannot make this
      // one pass.
      fs::remove(target);
      { std::ofstream(target) << "old"; }
      // The mode is set explicitly because the umask may take bits away when a file is created;
      // 0664 could otherwise begin as 0644.
      ASSERT_EQ(::chmod(target.c_str(), mode), 0);
      const auto r = at ? write_file_atomically_at(folder.get(), "kept.sbs", target, data)
                        : write_file_atomically(target, data);
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(contents(target), "new package");
      EXPECT_EQ(mode_of(target), mode);
    }
    const fs::path locked = dir / "locked.sbs";
    // In the second round the file is still there with mode 0444, and opening it for writing could
    // fail. Removing it needs permission on the folder only.
    fs::remove(locked);
    { std::ofstream(locked) << "old"; }
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    const auto r = at ? write_file_atomically_at(folder.get(), "locked.sbs", locked, data)
                      : write_file_atomically(locked, data);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), locked.string() + ": Permission denied (os error 13)");
    EXPECT_EQ(contents(locked), "old");
    EXPECT_EQ(mode_of(locked), 0444u);
  }
  // The two files are kept.sbs and locked.sbs; a temporary left by any of the rounds would raise
  // the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << "no temporary remains";
  // A write that never replaces, meeting a read-only file, is told the name
  // is taken.
  const auto fresh = write_new_file_atomically(dir / "locked.sbs", data);
  ASSERT_TRUE(fresh.has_value()) << fresh.error();
  // A taken name is a successful result holding false, not an error, so callers must check the
  // value as well as has_value().
  EXPECT_FALSE(*fresh);
}

TEST(NewFileWrite, WritesOnlyWhereNoEntryOfTheNameExists) {
  ScratchDir dir;
  const std::string bytes = "fresh";
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());

  const fs::path target = dir / "out.png";
  const auto first = write_new_file_atomically(target, data);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_TRUE(*first);
  EXPECT_EQ(contents(target), "fresh");

  // A file, a dangling symlink and a folder all hold the name: nothing is
  // replaced or followed, and no temporary stays behind.
  { std::ofstream(dir / "taken.png") << "old"; }
  // The link points to a file that does not exist. A check that follows links would see nothing
  // there and treat the name as free.
  fs::create_symlink(dir / "nowhere", dir / "link.png");
  fs::create_directory(dir / "folder.png");
  for (const char* name : {"taken.png", "link.png", "folder.png", "out.png"}) {
    SCOPED_TRACE(name);
    const auto r = write_new_file_atomically(dir / name, data);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_FALSE(*r);
  }
  // The four are out.png, taken.png, link.png and folder.png.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 4) << "no temporary remains";
  EXPECT_EQ(contents(dir / "taken.png"), "old");
  EXPECT_EQ(contents(target), "fresh");
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  // A missing parent folder is a real error, unlike a taken name, and the folder is not created.
  const auto missing = write_new_file_atomically(dir / "no" / "x.png", data);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (dir / "no" / "x.png").string() + ": No such file or directory (os error 2)");
}

// Temporaries of a killed save go at the next save of the same file; those
// of running writers, of other files and look-alikes stay.
TEST(AtomicWriteLeftovers, TemporariesOfEndedWritersGo) {
  ScratchDir dir;
  const fs::path target = dir.path() / "wood.olvx";
  const std::string dead = std::to_string(test::ended_pid());
  // The parent stands for another running process, while our own pid covers a save still under way
  // in this process.
  const std::string alive = std::to_string(::getppid());
  const std::string own = std::to_string(::getpid());
  struct Case {
    std::string name;
    bool removed;
  };
  // A removable name is the target's file name, a decimal pid, 16 lowercase hex digits and `.tmp`,
  // joined by dots, with that process ended. Each later case breaks one of these: a live pid,
  // another target, 8 digits, capitals, or an `x` before the pid. The last is the target itself.
  const Case cases[] = {
      {"wood.olvx." + dead + ".00c0ffee00c0ffee.tmp", true},
      {"wood.olvx." + alive + ".00c0ffee00c0ffee.tmp", false},
      {"wood.olvx." + own + ".00c0ffee00c0ffee.tmp", false},
      {"other.olvx." + dead + ".00c0ffee00c0ffee.tmp", false},
      {"wood.olvx." + dead + ".00c0ffee.tmp", false},
      {"wood.olvx." + dead + ".00C0FFEE00C0FFEE.tmp", false},
      {"wood.olvx.x" + dead + ".00c0ffee00c0ffee.tmp", false},
      {"wood.olvx", false},
  };
  for (const Case& c : cases) std::ofstream(dir.path() / c.name) << "x";
  // The count covers only what was removed, and the loop after it checks that it was the right
  // file and that the rest survived.
  EXPECT_EQ(remove_orphan_temporaries(target), 1u);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir.path() / c.name), !c.removed) << c.name;
}

}  // namespace atomic_write_test
}  // namespace olv

namespace olv {
namespace {

// A whole regular file, up to the bound; anything else is refused as what
// it is, before a byte is read.
TEST(ReadRegularFile, ReadsUpToItsBoundAndRefusesWhatIsNoRegularFile) {
  // The pid in the name keeps test processes running at the same time out of each other's folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("olvenic-read-regular-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "folder");
  { std::ofstream(dir / "ten") << "0123456789"; }
  // Nothing opens the other end of this pipe, so a plain blocking open for reading would hang the
  // test instead of failing.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // The bound is inclusive: ten bytes pass at 10, and the first case below fails at 9.
  EXPECT_EQ(read_regular_file(dir / "ten", 10).value_or("?"), "0123456789");
  struct Case {
    std::filesystem::path path;
    std::uint64_t limit;
    int error;
    std::string text;
  };
  // An error of 0 marks a read that must succeed. /dev/zero never ends, so it has to be refused
  // for its type and not by reading up to the limit.
  const Case cases[] = {
      {dir / "ten", 9, EFBIG, "larger than 9 bytes"},
      {dir / "ten", std::uint64_t{1} << 20, 0, ""},
      {"/dev/zero", kMaxReadFileBytes, EINVAL, "a device, not a regular file"},
      {dir / "pipe", kMaxReadFileBytes, EINVAL, "a FIFO, not a regular file"},
      {dir / "folder", kMaxReadFileBytes, EISDIR, "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " " + std::to_string(c.limit));
    auto read = read_regular_file(c.path, c.limit);
    if (c.error == 0) {
      EXPECT_TRUE(read);
      continue;
    }
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.error);
    // A device and a FIFO both give EINVAL, so the error number alone cannot tell them apart; the
    // text also depends on the path passed in.
    EXPECT_EQ(read_failure_text(c.path, read.error(), c.limit), c.text);
  }
  // Without a limit argument the text falls back to the default bound, written in MiB, where an
  // explicit limit of 9 is written in bytes.
  EXPECT_EQ(read_failure_text(dir / "ten", EFBIG), "larger than 1024 MiB");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace olv
