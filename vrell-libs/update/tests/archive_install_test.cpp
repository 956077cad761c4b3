#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "vrell-libs/update/archive_install.hpp"
#include "vrell-libs/update/tests/archive_fixture.hpp"
#include "vrell-libs/update/unpack.hpp"

namespace vrell::update {
namespace archive_install_test {

namespace fs = std::filesystem;
using namespace archive_fixture;

constexpr std::string_view kDesktop = "io.github.orrisk.olvenic.desktop";
constexpr std::string_view kIcon = "io.github.orrisk.olvenic.png";

// An installed prefix P (P/bin/olvenic, P/bin/olvenic-cli, P/share/olvenic)
// and a cache folder.
class ArchiveInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("olvenic-archive-install-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    prefix_ = dir_ / "P";
    exe_ = prefix_ / "bin" / "olvenic";
    write_bytes(exe_, "old");
    write_bytes(prefix_ / "bin" / "olvenic-cli", "old cli");
    fs::create_directories(prefix_ / "share" / "olvenic");
    cache_ = dir_ / "cache";
    fs::create_directories(cache_);
  }
  void TearDown() override {
    archive_install_seams() = {};
    remove_staging_folder(dir_);
  }
  std::expected<void, std::string> install(const std::vector<Entry>& entries, const fs::path& exe) {
    const fs::path a = dir_ / "olvenic-1.5.0-linux-x86_64.tar.gz";
    write_bytes(a, gzip(tar(entries)));
    return install_release_archive("olvenic", cache_, a, exe);
  }
  std::expected<void, std::string> install(const std::vector<Entry>& entries) { return install(entries, exe_); }
  static unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // Nothing but the cache folder itself: the staging folder is gone.
  bool cache_clean() const { return fs::is_empty(cache_); }
  // No staged copy is left beside any destination.
  bool nothing_staged() const {
    for (const auto& e : fs::recursive_directory_iterator(prefix_))
      if (e.path().filename().string().starts_with(".staged-")) return false;
    return true;
  }

  fs::path dir_, prefix_, exe_, cache_;
};

TEST_F(ArchiveInstall, APrefixReleaseReplacesTheProgramsAndSharedFilesTheInstallationHas) {
  ASSERT_TRUE(install({
                          file("olvenic-1.5.0/bin/olvenic", "new", 0700),
                          file("olvenic-1.5.0/bin/olvenic-cli", "new cli", 0775),
                          file("olvenic-1.5.0/bin/helper", "not installed here", 0755),
                          file("olvenic-1.5.0/share/olvenic/data.txt", "data", 0600),
                          file(std::string("olvenic-1.5.0/share/applications/") + std::string(kDesktop), "[Desktop Entry]"),
                          symlink("olvenic-1.5.0/share/olvenic/link", "data.txt"),
                      })
                  .has_value());
  EXPECT_EQ(read_bytes(exe_), "new");
  EXPECT_EQ(mode_of(exe_), 0755u);
  EXPECT_EQ(read_bytes(prefix_ / "bin/olvenic-cli"), "new cli");
  EXPECT_EQ(mode_of(prefix_ / "bin/olvenic-cli"), 0755u);
  EXPECT_FALSE(fs::exists(prefix_ / "bin/helper"));
  EXPECT_EQ(read_bytes(prefix_ / "share/olvenic/data.txt"), "data");
  EXPECT_EQ(mode_of(prefix_ / "share/olvenic/data.txt"), 0600u);
  EXPECT_TRUE(fs::exists(prefix_ / "share/applications" / kDesktop));
  EXPECT_FALSE(fs::exists(fs::symlink_status(prefix_ / "share/olvenic/link")));
  EXPECT_TRUE(cache_clean());
  EXPECT_TRUE(nothing_staged());
}

TEST_F(ArchiveInstall, AFlatReleaseIsLaidOutLikeAPrefix) {
  // Only the main program: the rest is optional.
  ASSERT_TRUE(install({file("olvenic", "flat")}).has_value());
  EXPECT_EQ(read_bytes(exe_), "flat");

  ASSERT_TRUE(install({file("olvenic", "flat 2"), file("olvenic-cli", "cli 2"), file(std::string(kDesktop), "entry"),
                       file(std::string(kIcon), "png"), file("README", "not moved")})
                  .has_value());
  EXPECT_EQ(read_bytes(prefix_ / "bin/olvenic-cli"), "cli 2");
  EXPECT_EQ(read_bytes(prefix_ / "share/applications" / kDesktop), "entry");
  EXPECT_EQ(read_bytes(prefix_ / "share/pixmaps" / kIcon), "png");
  EXPECT_FALSE(fs::exists(prefix_ / "README"));

  // Not an installed prefix: programs only.
  const fs::path app = dir_ / "app" / "olvenic";
  write_bytes(app, "old");
  ASSERT_TRUE(install({file("olvenic", "flat 3"), file(std::string(kDesktop), "entry")}, app).has_value());
  EXPECT_EQ(read_bytes(app), "flat 3");
  EXPECT_EQ(fs::directory_iterator(dir_ / "app")->path(), app);
  EXPECT_TRUE(cache_clean());
}

TEST_F(ArchiveInstall, LinkedOrMissingProgramsAreRefused) {
  const struct {
    std::vector<Entry> entries;
    std::string error;
  } cases[] = {
      {{file("r/bin/real", "x", 0755), symlink("r/bin/olvenic", "real")}, "release archive did not contain binary for olvenic"},
      {{file("r/real", "x"), symlink("r/olvenic", "real")}, "the download doesn't contain the app"},
      {{file("r/olvenic-cli", "x")}, "the download doesn't contain the app"},
      {{file("r/real/olvenic", "x"), symlink("r/bin", "real")}, "isn't a folder"},
  };
  for (const auto& c : cases) {
    const auto r = install(c.entries);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().ends_with(c.error)) << r.error();
    EXPECT_EQ(read_bytes(exe_), "old");
    EXPECT_TRUE(cache_clean());
  }
}

TEST_F(ArchiveInstall, AFolderInADestinationsPlaceFailsBeforeAnythingIsStaged) {
  fs::create_directories(prefix_ / "share/olvenic/data.txt");
  std::size_t staged = 0;
  archive_install_seams().step = [&](std::string_view pass, std::size_t) { staged += pass == "stage"; };
  EXPECT_EQ(install({file("r/bin/olvenic", "new"), file("r/share/olvenic/data.txt", "data")}),
            std::unexpected("couldn't replace " + (prefix_ / "share/olvenic/data.txt").string() + " (it's a folder)"));
  EXPECT_EQ(staged, 0u);
  EXPECT_EQ(read_bytes(exe_), "old");
  EXPECT_TRUE(nothing_staged());
  EXPECT_TRUE(cache_clean());
  EXPECT_FALSE(install({file("r/olvenic", "x")}, "olvenic").has_value());  // an executable without a folder
}

TEST_F(ArchiveInstall, AFailedStageChangesNothingAndAFailedCommitKeepsWhatWasReplaced) {
  const std::vector<Entry> release{file("r/bin/olvenic", "new"), file("r/bin/olvenic-cli", "new cli"),
                                   file("r/share/olvenic/data.txt", "data")};
  // Pairs: olvenic-cli, data.txt, then the main program last.
  const fs::path data = prefix_ / "share/olvenic/data.txt";
  write_bytes(data, "old data");

  archive_install_seams().step = [&](std::string_view pass, std::size_t i) {
    if (pass == "stage" && i == 2) fs::permissions(prefix_ / "bin", fs::perms::owner_read | fs::perms::owner_exec);
  };
  if (::geteuid() != 0) {  // root writes into any folder
    EXPECT_FALSE(install(release).has_value());
    fs::permissions(prefix_ / "bin", fs::perms::owner_all);
    EXPECT_EQ(read_bytes(prefix_ / "bin/olvenic-cli"), "old cli");
    EXPECT_TRUE(nothing_staged());
  }
  fs::permissions(prefix_ / "bin", fs::perms::owner_all);

  // Something takes the second destination's place between the passes.
  archive_install_seams().step = [&](std::string_view pass, std::size_t i) {
    if (pass == "commit" && i == 1) {
      fs::remove(data);
      write_bytes(data / "in-the-way", "x");
    }
  };
  const auto r = install(release);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("couldn't replace " + data.string() + " (")) << r.error();
  EXPECT_EQ(read_bytes(prefix_ / "bin/olvenic-cli"), "new cli");  // pair 1 stays replaced
  EXPECT_EQ(read_bytes(exe_), "old");                             // pair 3 was not renamed
  EXPECT_TRUE(nothing_staged());
  EXPECT_TRUE(cache_clean());
}

TEST_F(ArchiveInstall, BoundsAndEscapesStopOrSkipBeforeTheInstallation) {
  const fs::path a = dir_ / "bad.tar.gz";
  write_bytes(a, gzip(header("x", octal_size(kArchiveMaxMetadataRecord + 1), 'x') + std::string(4096, 'p')));
  EXPECT_EQ(install_release_archive("olvenic", cache_, a, exe_),
            std::unexpected(std::string("archive has an oversized metadata record")));
  EXPECT_TRUE(cache_clean());

  // Escaping entries are skipped; the rest installs.
  ASSERT_TRUE(install({file("../../P/bin/olvenic-cli", "evil"), file("olvenic", "ok")}).has_value());
  EXPECT_EQ(read_bytes(prefix_ / "bin/olvenic-cli"), "old cli");
  EXPECT_EQ(read_bytes(exe_), "ok");
}

}  // namespace archive_install_test
}  // namespace vrell::update
