/*
 * Checks how names for files are cleaned and built, then how a whole file is written so that a
 * target is either replaced or left alone. The name tests are tables of input and expected text
 * and touch no disk. The write tests share a fixture that gives each test an empty folder of its
 * own, and they count the entries in it afterwards, because a forgotten temporary shows up there
 * and nowhere else.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/file_names.hpp"
#include "formats/files/atomic_write.hpp"

namespace olv {
namespace files_test {

namespace fs = std::filesystem;

TEST(SanitizeFileName, KeepsOneSafeComponent) {
  // Both kinds of slash separate, and only the last component is kept. Leading dots go but
  // trailing ones stay, and an empty result becomes "resource". The replacement is per character,
  // not per byte: the three bytes of the symbol in "a\xE2\x82\xAC" give one underscore. "a\xFF"
  // "b" is split because b is a hex digit and would otherwise join the escape.
  const std::pair<std::string, std::string> cases[] = {
      {"a/b\\c.png", "c.png"},    {"x/", "resource"},         {"...", "resource"},
      {".env", "env"},            {"Wood: Oak?", "Wood_ Oak_"}, {"caf\xC3\xA9 2", "caf\xC3\xA9 2"},
      {"a\tb", "a_b"},            {"", "resource"},           {"..a.b..", "a.b.."},
      {"\xE2\x85\xA7x", "\xE2\x85\xA7x"},  // a letter number stays
      {"\xC2\xB2", "\xC2\xB2"},            // so does another number
      {"a\xE2\x82\xAC", "a_"},             // a symbol does not
      {"a\xFF" "b", "a_b"},                // nor a byte that is not UTF-8
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(sanitize_file_name(in), want) << in;
}

TEST(ExportFileName, ExpandsPlaceholdersInOrder) {
  EXPECT_EQ(export_file_name("$(graph)_$(identifier)", "Brick", "basecolor", "baseColor"), "Brick_basecolor");
  // Cleaning comes after expansion, so a folder written in the pattern is dropped like any other.
  EXPECT_EQ(export_file_name("out/$(graph)", "Brick", "basecolor", "baseColor"), "Brick");
  EXPECT_EQ(export_file_name("$(graph)-$(usage)-$(graph)", "A", "i", "u"), "A-u-A");
  // A graph name holding a later placeholder is expanded again; unknown
  // and differently cased placeholders are sanitised as text.
  EXPECT_EQ(export_file_name("$(graph)", "G$(usage)", "i", "rough"), "Grough");
  // One underscore for each refused character: "$(" gives two, ")$(" three and the last ")" one.
  EXPECT_EQ(export_file_name("$(Graph)$(other)", "G", "i", "u"), "__Graph___other_");
}

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("olvenic-atomic-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // A path that cannot be opened reads as an empty string. On a FIFO the call blocks until a
  // writer has opened and closed it.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Counts direct children only, so a folder with contents is one entry.
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  fs::path dir_;
};

// The second argument, 255, is the nonce, written as 16 hex digits: 00000000000000ff. A long name
// is cut to 200 bytes first, so that the suffix still fits a usual 255-byte name limit.
TEST_F(AtomicWrite, TemporaryNamesCarryTheProcessAndANonce) {
  const std::string pid = std::to_string(::getpid());
  const std::pair<fs::path, std::string> cases[] = {
      {"maps/wood.png", "maps/wood.png." + pid + ".00000000000000ff.tmp"},
      {"maps/wood", "maps/wood." + pid + ".00000000000000ff.tmp"},
      {"maps/.hidden", "maps/.hidden." + pid + ".00000000000000ff.tmp"},
      {"wood.\xFF", "wood.\xFF." + pid + ".00000000000000ff.tmp"},
      {"d/" + std::string(300, 'n'), "d/" + std::string(200, 'n') + "." + pid + ".00000000000000ff.tmp"},
  };
  for (const auto& [target, temp] : cases) EXPECT_EQ(atomic_write_temporary(target, 255), fs::path(temp)) << target;
}

TEST_F(AtomicWrite, WritesAndReplacesLeavingNoTemporary) {
  const fs::path target = dir_ / "wood";
  ASSERT_TRUE(write_file_atomically(target, std::string_view("first")).has_value());
  EXPECT_EQ(read(target), "first");
  ASSERT_TRUE(write_file_atomically(target, std::string_view("second, longer")).has_value());
  EXPECT_EQ(read(target), "second, longer");
  EXPECT_EQ(entries(), 1u);
  ASSERT_TRUE(write_file_atomically(target, std::string_view("")).has_value());
  EXPECT_EQ(read(target), "");
}

// What is not a regular file is written through and stays what it is: a
// device, a FIFO (its reader gets the bytes), a socket (its peer does).
TEST_F(AtomicWrite, DevicesFifosAndSocketsAreWrittenThrough) {
  ASSERT_TRUE(write_file_atomically("/dev/null", std::string_view("gone")).has_value());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  const fs::path fifo = dir_ / "f.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // Opening a FIFO blocks until its other end is opened too, so reading and writing on one thread
  // would hang.
  std::thread reader([&] { got = read(fifo); });
  ASSERT_TRUE(write_file_atomically(fifo, std::string_view("through the fifo")).has_value());
  reader.join();
  EXPECT_EQ(got, "through the fifo");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(entries(), 1u);

  const fs::path socket_path = dir_ / "s";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The socket must listen before the write connects; a connection made before accept runs simply
  // waits in the queue.
  ASSERT_EQ(::listen(listener, 1), 0);
  std::string received;
  std::thread peer([&] {
    const int c = ::accept(listener, nullptr, nullptr);
    char buf[64];
    for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
    ::close(c);
  });
  ASSERT_TRUE(write_file_atomically(socket_path, std::string_view("to the peer")).has_value());
  peer.join();
  ::close(listener);
  EXPECT_EQ(received, "to the peer");
  EXPECT_TRUE(fs::is_socket(socket_path));

  // /dev/stdout and its kind name a descriptor: a regular file behind one
  // gets the bytes, and the link stays.
  const fs::path file = dir_ / "behind";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const fs::path link = "/dev/fd/" + std::to_string(fd);
  ASSERT_TRUE(write_file_atomically(link, std::string_view("old and longer")).has_value());
  // One byte shorter than the first text (13 against 14), so an old tail left in place would show
  // as an extra "r".
  ASSERT_TRUE(write_file_atomically(link, std::string_view("by descriptor")).has_value());
  ::close(fd);
  EXPECT_EQ(read(file), "by descriptor");
  EXPECT_TRUE(fs::is_symlink("/dev/fd"));
}

TEST_F(AtomicWrite, FailuresNameTheTargetAndLeaveNothingBehind) {
  const fs::path missing = dir_ / "missing" / "wood.png";
  const auto r = write_file_atomically(missing, std::string_view("x"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), missing.string() + ": No such file or directory (os error 2)");

  // The rename fails over a non-empty folder: the target is named and the
  // temporary removed.
  const fs::path folder = dir_ / "folder.png";
  fs::create_directories(folder / "inside");
  const auto renamed = write_file_atomically(folder, std::string_view("x"));
  ASSERT_FALSE(renamed.has_value());
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(renamed.error().rfind(folder.string() + ": ", 0), 0u) << renamed.error();
  EXPECT_NE(renamed.error().find("(os error "), std::string::npos);
  EXPECT_EQ(entries(), 1u);
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
}

// Entries that look like temporaries belong to whoever made them: a user's
// file, a symlink and a folder of such names stay as they are.
TEST_F(AtomicWrite, NeverTakesAnEntryThatIsNotItsOwn) {
  const fs::path victim = dir_ / "victim.txt";
  { std::ofstream(victim) << "keep"; }
  { std::ofstream(dir_ / "out.png.tmp") << "user data"; }
  fs::create_symlink(victim, dir_ / "out.png.out.tmp");
  fs::create_directory(dir_ / ("out.png." + std::to_string(::getpid()) + ".tmp"));
  ASSERT_TRUE(write_file_atomically(dir_ / "out.png", std::string_view("new")).has_value());
  ASSERT_TRUE(write_new_file_atomically(dir_ / "other.png", std::span<const std::uint8_t>()).value());
  EXPECT_EQ(read(victim), "keep");
  EXPECT_EQ(read(dir_ / "out.png"), "new");
  EXPECT_EQ(read(dir_ / "out.png.tmp"), "user data");
  EXPECT_TRUE(fs::is_symlink(dir_ / "out.png.out.tmp"));
  // Six are the four entries made above, out.png and other.png, which exists although its content
  // is empty.
  EXPECT_EQ(entries(), 6u) << "nothing was left behind";
}

}  // namespace files_test
}  // namespace olv
