#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "formats/library/sbs_library_folder.hpp"

namespace olv {
namespace sbs_library_folder_test {

namespace fs = std::filesystem;

TEST(SbsLibraryAlias, PathRules) {
  // The longest accepted path is 4096 characters: 4092 letters plus the four of ".sbs", with the
  // scheme not counted. The row that appends one "x" makes 4097 and must fail.
  const std::string longest = "sbs://" + std::string(4092, 'a') + ".sbs";
  struct Row {
    std::string alias;
    const char* result;  // the path, or the failure
  };
  const Row rows[] = {
      {"sbs://functions.sbs", "functions.sbs"},
      {"sbs://noises/perlin.sbs", "noises/perlin.sbs"},
      {longest, nullptr},
      {longest + "x", "invalid SBS library path"},
      {"sbs://", "invalid SBS library path"},
      {"sbs://a//b.sbs", "invalid SBS library path"},
      {"sbs://./a.sbs", "invalid SBS library path"},
      {"sbs://a/", "invalid SBS library path"},
      {"sbs:///a.sbs", "invalid SBS library path"},
      {"sbs://../x.sbs", "invalid SBS library path"},
      {"sbs://a/../../x.sbs", "invalid SBS library path"},
      {"sbs://a#b.sbs", "invalid SBS library path"},
      {"sbs://a%20.sbs", "invalid SBS library path"},
      {"sbs://c:/x.sbs", "invalid SBS library path"},
      {"sbs://a\\b.sbs", "invalid SBS library path"},
      {std::string("sbs://a\0b.sbs", 13), "invalid SBS library path"},
      {"/etc/passwd", "not an SBS library alias"},
      {"SBS://a.sbs", "not an SBS library alias"},
  };
  for (const Row& r : rows) {
    auto p = parse_sbs_library_alias(r.alias);
    // A null result means the alias must parse but its path is not compared. Otherwise a space
    // marks the text as a failure message, so an expected path containing a space can't be put in
    // this table.
    if (r.result == nullptr) {
      EXPECT_TRUE(p) << r.alias.substr(0, 40);
    } else if (std::string_view(r.result).find(' ') == std::string_view::npos) {
      ASSERT_TRUE(p) << r.alias;
      EXPECT_EQ(*p, r.result);
    } else {
      ASSERT_FALSE(p) << r.alias.substr(0, 40);
      EXPECT_EQ(p.error(), r.result) << r.alias.substr(0, 40);
    }
  }
}

// The reference is taken from the directory of the "from" package, after trimming blanks and
// turning backslashes into slashes. From noises/perlin.sbs, ".." lands on the library root, which
// is inside but leaves an empty path, hence "invalid"; from perlin.sbs the same ".." climbs above
// the root and "escapes".
TEST(SbsLibraryAlias, RelativeReferences) {
  struct Row {
    const char* from;
    const char* reference;
    const char* alias;  // or the failure
  };
  const Row rows[] = {
      {"sbs://noises/perlin.sbs", "functions.sbs", "sbs://noises/functions.sbs"},
      {"sbs://noises/perlin.sbs", "..\\functions.sbs", "sbs://functions.sbs"},
      {"sbs://noises/perlin.sbs", "  ./a//b/../c.sbs ", "sbs://noises/a/c.sbs"},
      {"sbs://noises/perlin.sbs", "sbs://other/x.sbs", "sbs://other/x.sbs"},
      {"sbs://noises/perlin.sbs", "../../x.sbs", "SBS reference escapes its library directory"},
      {"sbs://perlin.sbs", "..", "SBS reference escapes its library directory"},
      {"sbs://noises/perlin.sbs", "..", "invalid SBS library path"},
      {"sbs://noises/perlin.sbs", "/etc/x.sbs", "invalid relative SBS library path"},
      {"sbs://noises/perlin.sbs", "C:/x.sbs", "invalid relative SBS library path"},
      {"sbs://noises/perlin.sbs", "   ", "invalid relative SBS library path"},
      {"sbs://noises/perlin.sbs", "sbs://../x.sbs", "invalid SBS library path"},
      {"pkg://x.sbs", "a.sbs", "not an SBS library alias"},
  };
  for (const Row& r : rows) {
    auto a = resolve_sbs_library_reference(r.from, r.reference);
    const std::string got = a ? *a : a.error();
    EXPECT_EQ(got, r.alias) << r.from << " + " << r.reference;
  }
}

class SbsLibraryFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes apart; removing the path first clears what an
    // interrupted run with the same id may have left.
    root_ = fs::temp_directory_path() / ("olv_sbs_library_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    lib_ = root_ / "lib";
    // Directories come first because ofstream doesn't create missing parents.
    for (const char* d : {"lib/noises", "lib/.git", "lib/textures.resources", "lib/a/b/c/d/e/f/g", "outside"})
      fs::create_directories(root_ / d);
    // Each file holds its own relative path, so a load shows which file was really read. WOOD.SBS
    // and wood.sbs need a case-sensitive file system to exist side by side.
    for (const char* f : {"lib/wood.sbs", "lib/.hidden.sbs", "lib/WOOD.SBS", "lib/noises/perlin.sbs",
                          "lib/.git/x.sbs", "lib/textures.resources/y.sbs", "lib/notes.txt",
                          "lib/odd#name.sbs", "lib/a/b/c/d/e/f/six.sbs", "lib/a/b/c/d/e/f/g/seven.sbs",
                          "outside/secret.sbs"})
      std::ofstream(root_ / f) << "<package>" << f << "</package>";
    fs::create_symlink(root_ / "outside/secret.sbs", lib_ / "link.sbs");
    fs::create_directory_symlink(root_ / "outside", lib_ / "out");
    fs::create_symlink(lib_ / "wood.sbs", lib_ / "inside_link.sbs");
    // The value is copied because setenv may invalidate the pointer from getenv. nullopt records
    // that the variable was unset, which TearDown must tell apart from set but empty.
    saved_ = std::getenv("OLVENIC_SBS_DIR") ? std::optional<std::string>(std::getenv("OLVENIC_SBS_DIR")) : std::nullopt;
    ::setenv("OLVENIC_SBS_DIR", lib_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv("OLVENIC_SBS_DIR", saved_->c_str(), 1);
    else ::unsetenv("OLVENIC_SBS_DIR");
    fs::remove_all(root_);
  }
  fs::path root_, lib_;
  std::optional<std::string> saved_;
};

TEST_F(SbsLibraryFolder, ListsPackagesAndNeverReadsOutside) {
  EXPECT_EQ(sbs_library_dir(), lib_.string());
  // Expected in byte order, so "." sorts before "W" and "W" before "a". Six directory levels are
  // listed and the seventh is not. Also left out are .git, textures.resources, symlinks, and
  // odd#name.sbs, whose name can't form a valid alias.
  EXPECT_EQ(list_sbs_library(),
            (std::vector<std::string>{"sbs://.hidden.sbs", "sbs://WOOD.SBS", "sbs://a/b/c/d/e/f/six.sbs",
                                      "sbs://noises/perlin.sbs", "sbs://wood.sbs"}));

  auto wood = load_sbs_library_package("sbs://wood.sbs");
  ASSERT_TRUE(wood) << wood.error();
  EXPECT_EQ(*wood, "<package>lib/wood.sbs</package>");
  // A link that stays inside is followed; one that leaves is refused.
  EXPECT_EQ(load_sbs_library_package("sbs://inside_link.sbs").value_or(""), *wood);
  // One alias is itself a link, the other passes through a linked directory; both must be refused.
  for (const char* alias : {"sbs://link.sbs", "sbs://out/secret.sbs"})
    EXPECT_EQ(load_sbs_library_package(alias).error(), "SBS library symlink escapes its asset directory");
  EXPECT_EQ(load_sbs_library_package("sbs://../outside/secret.sbs").error(), "invalid SBS library path");
  EXPECT_EQ(load_sbs_library_package("/etc/passwd").error(), "not an SBS library alias");
  EXPECT_EQ(load_sbs_library_package("sbs://noises").error(), "Is a directory");
  // Opening a FIFO for reading normally blocks until a writer appears, so a loader that did so
  // would hang here instead of returning an error.
  ASSERT_EQ(::mkfifo((lib_ / "pipe.sbs").c_str(), 0600), 0);
  EXPECT_EQ(load_sbs_library_package("sbs://pipe.sbs").error(), "Invalid argument");
  EXPECT_EQ(load_sbs_library_package("sbs://missing.sbs").error(),
            "Missing library asset sbs://missing.sbs: No such file or directory");
  // With a folder, functions.sbs is only what the folder holds.
  EXPECT_FALSE(sbs_library_serves_builtin("sbs://functions.sbs"));
  EXPECT_TRUE(load_sbs_library_package("sbs://functions.sbs").error().starts_with("Missing library asset"));
}

TEST_F(SbsLibraryFolder, EmptyAndMissingFolders) {
  fs::create_directory(root_ / "empty");
  ::setenv("OLVENIC_SBS_DIR", (root_ / "empty").c_str(), 1);
  // A folder that exists but is empty gives an empty list, with no fallback to functions.sbs.
  EXPECT_TRUE(list_sbs_library().empty());

  ::setenv("OLVENIC_SBS_DIR", (root_ / "nowhere").c_str(), 1);
  EXPECT_EQ(list_sbs_library(), std::vector<std::string>{"sbs://functions.sbs"});
  EXPECT_FALSE(sbs_library_serves_builtin("sbs://functions.sbs"));
  // The bare system message shows that the folder itself failed; a file absent from an existing
  // folder gets the "Missing library asset" prefix instead.
  EXPECT_EQ(load_sbs_library_package("sbs://functions.sbs").error(), "No such file or directory");

  // No variable and no folder beside the program: the built-in package.
  ::unsetenv("OLVENIC_SBS_DIR");
  EXPECT_EQ(sbs_library_dir(), "");
  EXPECT_EQ(list_sbs_library(), std::vector<std::string>{"sbs://functions.sbs"});
  EXPECT_TRUE(sbs_library_serves_builtin("sbs://functions.sbs"));
  EXPECT_FALSE(sbs_library_serves_builtin("sbs://Functions.sbs"));
  EXPECT_EQ(load_sbs_library_package("sbs://other.sbs").error(), "Missing library asset sbs://other.sbs");
}

TEST_F(SbsLibraryFolder, ListingStopsAt2048Packages) {
  fs::create_directory(root_ / "many");
  // Starting at 10000 keeps every number five digits long, so name order equals numeric order. The
  // files stay empty, as listing needs only names.
  for (int i = 0; i < 2100; ++i) std::ofstream(root_ / "many" / ("p" + std::to_string(10000 + i) + ".sbs"));
  ::setenv("OLVENIC_SBS_DIR", (root_ / "many").c_str(), 1);
  const std::vector<std::string> list = list_sbs_library();
  ASSERT_EQ(list.size(), 2048u);
  // The 2048th name in order is 10000 + 2047 = 12047. Directory iteration order is unspecified, so
  // this expects the cut to keep the lowest names, not the first ones met.
  EXPECT_EQ(list.back(), "sbs://p12047.sbs");
}

}  // namespace sbs_library_folder_test
}  // namespace olv
