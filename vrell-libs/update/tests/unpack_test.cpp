/*
 * Writes small archives to a temporary folder, unpacks them into a staging folder and judges the
 * result by the returned error text, the files on disk and the captured log. The cases cover the
 * scan of tar headers, modes and links, entries that point out of staging, limits on count and
 * size, and the choice of the release root. An extra folder beside staging shows whether anything
 * escaped. The unpacker's seams are process-wide, so teardown resets them for the next case.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/tests/archive_fixture.hpp"
#include "vrell-libs/update/unpack.hpp"
#include "vrell-libs/update/tests/log_capture.hpp"

namespace vrell::update {
namespace unpack_test {

namespace fs = std::filesystem;
using namespace archive_fixture;

// Gives each test a new tree. The staging path lies two levels down and neither level exists yet,
// so unpack_archive has to create the missing parents itself.
class Unpack : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("olvenic-unpack-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "outside");
    staging_ = dir_ / "cache" / "olvenic.standalone.1";
  }
  void TearDown() override {
    // A test may have lowered stream_allowance; left in place, it would make later archives in
    // this process fail.
    unpack_seams() = {};
    remove_staging_folder(dir_);
  }
  fs::path archive(std::string_view gz) {
    const fs::path p = dir_ / "release.tar.gz";
    write_bytes(p, gz);
    return p;
  }
  std::expected<void, std::string> unpack(std::string_view gz) { return unpack_archive(archive(gz), staging_); }
  // Takes raw tar bytes and compresses them here, while unpack above takes finished gzip bytes.
  std::expected<void, std::string> scan(std::string_view raw) { return scan_archive_headers(archive(gzip(raw))); }
  bool outside_empty() const { return fs::is_empty(dir_ / "outside"); }

  fs::path dir_, staging_;
  LogCapture capture_;
  // The messages logged so far.
  std::vector<std::string> log() const {
    std::vector<std::string> out;
    for (const LoggedRecord& r : capture_.records()) out.push_back(r.message);
    return out;
  }
};

TEST_F(Unpack, TheHeaderScanReadsSizeFieldsAndBoundsMetadataRecords) {
  std::string binary(12, '\0');
  // The top bit of the first byte marks a binary size, stored with the high byte first, so binary
  // says 1. In high, byte 3 is set too; with eight bytes after it, it stands for 2^64, one more
  // than an unsigned 64-bit number can hold.
  binary[0] = static_cast<char>(0x80);
  binary[11] = 1;
  std::string high = binary;
  high[3] = 1;
  // Sizes in text are octal, so " +17 " is 15 and the digit 8 is refused. The metadata limit is
  // inclusive and depends on the type: one byte over fails for x, g, L and K but passes for 0.
  const struct {
    std::string size_field;
    char type;
    const char* error;  // nullptr: passes
  } cases[] = {
      {octal_size(5), '0', nullptr},
      {std::string(12, ' '), '0', nullptr},
      {std::string(12, '\0'), '0', nullptr},
      {" +17 ", '0', nullptr},
      {binary, '0', nullptr},
      {high, '0', "invalid tar header"},
      {"+", '0', "invalid tar header"},
      {"-1", '0', "invalid tar header"},
      {"0000000008", '0', "invalid tar header"},
      {"12 34", '0', "invalid tar header"},
      {"\xff\xfe", '0', "invalid tar header"},
      {octal_size(kArchiveMaxMetadataRecord), 'x', nullptr},
      {octal_size(kArchiveMaxMetadataRecord + 1), 'x', "archive has an oversized metadata record"},
      {octal_size(kArchiveMaxMetadataRecord + 1), 'g', "archive has an oversized metadata record"},
      {octal_size(kArchiveMaxMetadataRecord + 1), 'L', "archive has an oversized metadata record"},
      {octal_size(kArchiveMaxMetadataRecord + 1), 'K', "archive has an oversized metadata record"},
      {octal_size(kArchiveMaxMetadataRecord + 1), '0', nullptr},
  };
  for (const auto& c : cases) {
    // The data is missing: the scan ends with success when it runs out.
    const auto r = scan(header("a", c.size_field, c.type));
    if (c.error == nullptr) EXPECT_TRUE(r.has_value()) << c.size_field << ": " << r.error();
    else EXPECT_EQ(r, std::unexpected(std::string(c.error))) << c.size_field;
  }
  // The second header is read after the first one's data.
  EXPECT_EQ(scan(header("a", octal_size(3), '0') + std::string(512, 'd') +
                 header("b", octal_size(kArchiveMaxMetadataRecord + 1), 'x')),
            std::unexpected(std::string("archive has an oversized metadata record")));
  // One zero block ends the scan; damage is left to the unpack.
  EXPECT_TRUE(scan(std::string(512, '\0') + header("b", "+", '0')).has_value());
  // Bytes that cannot be decompressed pass the scan; a missing file does not.
  EXPECT_TRUE(scan_archive_headers(archive("not gzip at all")).has_value());
  EXPECT_FALSE(scan_archive_headers(dir_ / "missing.tar.gz").has_value());
}

TEST_F(Unpack, UnpacksFilesLinksAndFoldersWithTheirModesButNoSetIdBits) {
  // The folder r/ro is read-only and listed before r/ro/f. Setting its mode at once would stop an
  // ordinary user from writing that file, so folder modes have to wait until the contents are in
  // place.
  ASSERT_TRUE(unpack(gzip(tar({folder("r/", 0750), file("r/bin/olvenic", "new", 04755), symlink("r/lnk", "bin/olvenic"),
                               hardlink("r/hard", "r/bin/olvenic"), folder("r/ro/", 0555), file("r/ro/f", "x")})))
                  .has_value());
  const fs::path r = staging_ / "r";
  EXPECT_EQ(read_bytes(r / "bin/olvenic"), "new");
  struct stat st {};
  ASSERT_EQ(::stat((r / "bin/olvenic").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_mtime, 1'700'000'000);
  // r/hard shares the inode of r/bin/olvenic, so the count is 2; a copy would leave it at 1.
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(fs::read_symlink(r / "lnk"), "bin/olvenic");
  ASSERT_EQ(::stat(r.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  ASSERT_EQ(::stat((r / "ro").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0555u);
  EXPECT_EQ(find_release_root(staging_), r);

  // A second unpack replaces what the first left; a read-only tree goes.
  ASSERT_TRUE(unpack(gzip(tar({file("a", "1"), file("b", "2")}))).has_value());
  EXPECT_FALSE(fs::exists(r));
  EXPECT_EQ(find_release_root(staging_), staging_);
  remove_staging_folder(staging_);
  EXPECT_FALSE(fs::exists(staging_));
  EXPECT_TRUE(log().empty());
}

// Of the 14 entries, the three symlinks and the file kept are made and the other ten are skipped,
// while the unpack still succeeds. A symlink may point outside, but no later entry may be written
// or hard-linked through it. Hence up and out come before the entries that pass through them.
TEST_F(Unpack, EntriesThatLeadOutsideAreSkippedAndCounted) {
  const std::string outside = (dir_ / "outside").string();
  const fs::path victim = dir_ / "victim";
  write_bytes(victim, "mine");
  ASSERT_TRUE(unpack(gzip(tar({
                  file("../outside/x", "1"),
                  file(outside + "/abs", "2"),
                  symlink("up", "/"),
                  file("up" + outside + "/via-root", "3"),
                  symlink("out", outside),
                  file("out/via-link", "4"),
                  hardlink("hard-abs", victim.string()),
                  hardlink("hard-dotdot", "../victim"),
                  hardlink("hard-via-link", "up" + victim.string()),
                  symlink("to-victim", victim.string()),
                  hardlink("hard-to-link", "to-victim"),
                  fifo("pipe"),
                  folder("out/sub/"),
                  file("kept", "5"),
              })))
                  .has_value());
  EXPECT_TRUE(outside_empty());
  EXPECT_FALSE(fs::exists(dir_ / "x"));
  // Staging lies in dir_/cache, so "../outside/x" would land in cache/outside and not in the
  // folder checked above.
  EXPECT_FALSE(fs::exists(dir_ / "cache" / "outside"));
  EXPECT_EQ(fs::hard_link_count(victim), 1u);
  EXPECT_EQ(read_bytes(victim), "mine");
  EXPECT_EQ(read_bytes(staging_ / "kept"), "5");
  EXPECT_FALSE(fs::exists(fs::symlink_status(staging_ / "pipe")));
  // Skipped entries are summed up in one message, not logged one by one.
  ASSERT_EQ(log().size(), 1u);
  EXPECT_NE(log().back().find("skipped 10 archive entries"), std::string::npos) << log().back();
}

// The link's target does not exist, so opening f for writing through the link would create it
// outside. symlink_status looks at f itself, which shows that a regular file took the link's
// place.
TEST_F(Unpack, ALinkInAFilesPlaceIsReplacedNotFollowed) {
  const fs::path target = dir_ / "outside" / "t";
  ASSERT_TRUE(unpack(gzip(tar({symlink("f", target.string()), file("f", "inside")}))).has_value());
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(staging_ / "f")));
  EXPECT_EQ(read_bytes(staging_ / "f"), "inside");
}

TEST_F(Unpack, LimitsOnEntriesAndDeclaredSizes) {
  std::vector<Entry> many;
  // The bound is inclusive: this makes 50,001 folders, d0 to d50000.
  for (int i = 0; i <= 50'000; ++i) many.push_back(folder("d" + std::to_string(i) + "/"));
  const std::string over = gzip(tar(many), 1);
  EXPECT_EQ(unpack(over), std::unexpected(std::string("archive has too many entries")));
  EXPECT_TRUE(fs::is_empty(staging_));  // folders wait for the end; none was made

  // Declared, not real: the header alone says 2 GiB + 1.
  const std::string big = header("big", octal_size(kArchiveMaxUnpackedSize + 1), '0') + std::string(512, 'x');
  // Only 512 bytes of data follow the header, so the refusal has to come from the declared size.
  EXPECT_EQ(unpack(gzip(big + zero_blocks())), std::unexpected(std::string("archive exceeds maximum unpacked size")));
}

TEST_F(Unpack, OnlyTheFirstGzipMemberWithinTheAllowanceIsRead) {
  // A second member is never read, however long the file goes on.
  ASSERT_TRUE(unpack(gzip(tar({file("a", "1")})) + gzip(tar({file("b", "2")}))).has_value());
  EXPECT_TRUE(fs::exists(staging_ / "a"));
  EXPECT_FALSE(fs::exists(staging_ / "b"));

  const std::string long_tar = tar({file("a", std::string(20'000, 'a')), file("b", "2")});
  unpack_seams().stream_allowance = 8192;
  EXPECT_FALSE(unpack(gzip(long_tar)).has_value());
  // An allowance equal to the tar's length still counts as exceeded; one byte more passes. The
  // stream has to stay below the allowance.
  unpack_seams().stream_allowance = long_tar.size();
  EXPECT_EQ(unpack(gzip(long_tar)), std::unexpected(std::string("archive exceeds maximum size")));
  unpack_seams().stream_allowance = long_tar.size() + 1;
  EXPECT_TRUE(unpack(gzip(long_tar)).has_value());

  const std::string whole = gzip(long_tar);
  // Where half of the gzip bytes end within the tar depends on the compression, so either error is
  // accepted.
  const auto damaged = unpack(std::string_view(whole).substr(0, whole.size() / 2));
  ASSERT_FALSE(damaged.has_value());
  EXPECT_TRUE(damaged.error().starts_with("couldn't unpack archive entry (") ||
              damaged.error().starts_with("invalid tar entry ("))
      << damaged.error();
  EXPECT_EQ(unpack(gzip(header("a", "+", '0'))).error().substr(0, 19), "invalid tar entry (");
}

TEST_F(Unpack, TheReleaseRootIsASingleFolder) {
  fs::create_directories(staging_);
  fs::create_directories(dir_ / "outside" / "d");
  // A symlink to a folder does not count as the single folder, though following it would find one.
  // Otherwise the release root would lie outside staging.
  fs::create_directory_symlink(dir_ / "outside" / "d", staging_ / "link");
  EXPECT_EQ(find_release_root(staging_), staging_);
  fs::remove(staging_ / "link");
  write_bytes(staging_ / "one", "x");
  EXPECT_EQ(find_release_root(staging_), staging_);
  fs::remove(staging_ / "one");
  fs::create_directories(staging_ / "only");
  EXPECT_EQ(find_release_root(staging_), staging_ / "only");
  // With two folders there is no single choice, so staging itself is the root again.
  fs::create_directories(staging_ / "second");
  EXPECT_EQ(find_release_root(staging_), staging_);
  EXPECT_FALSE(find_release_root(dir_ / "missing").has_value());
  // The process id in the name keeps two running programs from sharing a staging folder.
  EXPECT_EQ(staging_folder_path("/c", "olvenic"), fs::path("/c/olvenic.standalone." + std::to_string(::getpid())));
}

}  // namespace unpack_test
}  // namespace vrell::update
