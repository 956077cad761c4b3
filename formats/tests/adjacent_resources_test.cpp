// Saving a loose SBS file with its resources folder: what is created, what is
// never overwritten, and links planted in the way.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>

#include "formats/archive/adjacent_resources.hpp"
#include "formats/tests/package_fakes.hpp"
#include "formats/tests/zip_fixture.hpp"

namespace olv {
namespace adjacent_resources_test {

namespace fs = std::filesystem;
using test::bytes_of;
using test::ScratchDir;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

PackageFiles file_set(std::string main_text, std::vector<std::pair<std::string, std::string>> others) {
  PackageFiles files;
  files.main_entry = "scene.sbs";
  files.entries.emplace("scene.sbs", ResourceData(bytes_of(main_text)));
  for (auto& [name, text] : others) files.entries.emplace(name, ResourceData(bytes_of(text)));
  return files;
}

std::string save_error(const fs::path& target, const PackageFiles& files) {
  const auto r = write_adjacent_resources(target, files);
  EXPECT_FALSE(r);
  return r ? std::string() : r.error().message;
}

TEST(AdjacentResources, WritesTheSetAndLeavesIdenticalFilesAlone) {
  ScratchDir dir;
  const PackageFiles files = file_set("sbs 1", {{"resources/a-1.png", "png bytes"},
                                                {"resources/packages/D/1.sbs", "dependency"},
                                                {"resources/packages/D/resources/b-2.png", "b"}});
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", files));
  EXPECT_EQ(contents(dir / "scene.sbs"), "sbs 1");
  EXPECT_EQ(contents(dir / "resources/a-1.png"), "png bytes");
  EXPECT_EQ(contents(dir / "resources/packages/D/1.sbs"), "dependency");
  EXPECT_EQ(contents(dir / "resources/packages/D/resources/b-2.png"), "b");

  // Dated back, so a rewrite would show.
  const auto old_time = fs::last_write_time(dir / "resources/a-1.png") - std::chrono::hours(24);
  fs::last_write_time(dir / "resources/a-1.png", old_time);
  const PackageFiles again = file_set("sbs 2", {{"resources/a-1.png", "png bytes"}});
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", again));
  EXPECT_EQ(contents(dir / "scene.sbs"), "sbs 2");
  EXPECT_EQ(fs::last_write_time(dir / "resources/a-1.png"), old_time);
  EXPECT_FALSE(fs::exists(dir / "scene.sbs.tmp"));
}

TEST(AdjacentResources, OnlyTheMainEntryStillCreatesTheResourcesFolder) {
  ScratchDir dir;
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", file_set("sbs", {})));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "resources")));
  EXPECT_EQ(save_error(dir / "scene.sbs", PackageFiles{.main_entry = "x.sbs", .entries = {}, .warnings = {}}),
            "The entry SBS is missing");
}

TEST(AdjacentResources, RefusesADifferentResourceAndKeepsTheOldSbs) {
  ScratchDir dir;
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", file_set("old", {{"resources/a-1.png", "png"}})));
  { std::ofstream(dir / "resources/a-1.png") << "edited by hand"; }
  EXPECT_EQ(save_error(dir / "scene.sbs", file_set("new", {{"resources/a-1.png", "png"}})),
            "Refusing to overwrite a different resource: " + (dir / "resources/a-1.png").string());
  { std::ofstream(dir / "resources/a-1.png") << "pnX"; }  // same size, other bytes
  EXPECT_EQ(save_error(dir / "scene.sbs", file_set("new", {{"resources/a-1.png", "png"}})),
            "Refusing to overwrite a different resource: " + (dir / "resources/a-1.png").string());
  EXPECT_EQ(contents(dir / "scene.sbs"), "old");
  EXPECT_EQ(contents(dir / "resources/a-1.png"), "pnX");
}

TEST(AdjacentResources, AnInterruptedSaveRemovesThePartialFileAndKeepsTheOldSbs) {
  ScratchDir dir;
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", file_set("old", {})));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto r =
      write_adjacent_resources(dir / "scene.sbs", file_set("new", {{"resources/big.png", std::string(100000, 'b')}}));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), FormatError::io((dir / "resources/big.png").string() + ": File too large (os error 27)"));
  EXPECT_FALSE(fs::exists(dir / "resources/big.png"));
  EXPECT_EQ(contents(dir / "scene.sbs"), "old");
}

TEST(AdjacentResources, NeverFollowsALinkPlantedForAFolderOrFile) {
  ScratchDir dir;
  ScratchDir elsewhere;
  { std::ofstream(elsewhere / "victim.png") << "precious"; }
  const auto files = file_set("sbs", {{"resources/a-1.png", "png"}, {"resources/packages/D/1.sbs", "dep"}});

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    std::string refused;  // the path named by the message
    const char* message;
  };
  const std::string not_dir = "Resource directory is not a regular directory: ";
  const std::string different = "Refusing to overwrite a different resource: ";
  const Case cases[] = {
      {"resources is a file", [](const fs::path& d) { std::ofstream(d / "resources") << "x"; }, "resources", "not_dir"},
      {"resources links to a folder",
       [&](const fs::path& d) { fs::create_directory_symlink(elsewhere.path(), d / "resources"); }, "resources",
       "not_dir"},
      {"a nested folder links out",
       [&](const fs::path& d) {
         fs::create_directories(d / "resources");
         fs::create_directory_symlink(elsewhere.path(), d / "resources/packages");
       },
       "resources/packages", "not_dir"},
      {"a resource file links out",
       [&](const fs::path& d) {
         fs::create_directories(d / "resources");
         fs::create_symlink(elsewhere / "victim.png", d / "resources/a-1.png");
       },
       "resources/a-1.png", "different"},
  };
  for (const Case& c : cases) {
    ScratchDir target;
    c.plant(target.path());
    const std::string expected =
        (std::string(c.message) == "not_dir" ? not_dir : different) + (target / c.refused).string();
    EXPECT_EQ(save_error(target / "scene.sbs", files), expected) << c.what;
    EXPECT_FALSE(fs::exists(target / "scene.sbs")) << c.what;
    EXPECT_EQ(contents(elsewhere / "victim.png"), "precious") << c.what;
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1) << c.what;
  }
}

TEST(AdjacentResources, ATargetWithoutFolderWritesIntoTheCurrentDirectory) {
  ScratchDir dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  const auto r = write_adjacent_resources("scene.sbs", file_set("sbs", {{"resources/a-1.png", "png"}}));
  fs::current_path(previous);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(contents(dir / "scene.sbs"), "sbs");
  EXPECT_EQ(contents(dir / "resources/a-1.png"), "png");
}

TEST(AdjacentResources, ASavedPackageReadsBackWithItsResources) {
  ScratchDir dir;
  PackageDocument doc("scene");
  doc.resources.push_back(test::make_resource("Brick Wall #2", "photo.PNG", std::vector<std::uint8_t>(300, 1)));
  doc.resources.push_back(test::make_resource("Logo", "logo.svg", bytes_of("<svg/>")));
  const auto files = collect_package_files(doc, "scene.sbs", false);
  ASSERT_TRUE(files) << files.error().message;
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", *files));

  const SbsResourceLoader beside = [&](std::string_view link) -> std::optional<std::vector<std::uint8_t>> {
    if (!fs::is_regular_file(dir / link)) return std::nullopt;
    return bytes_of(contents(dir / link));
  };
  const auto read = read_sbs_package(contents(dir / "scene.sbs"), "scene.sbs", beside);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_TRUE(read->warnings.empty()) << read->warnings.front();
  ASSERT_EQ(read->document.resources.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(read->document.resources[i].data, doc.resources[i].data);
}

TEST(AdjacentResources, CheckResourceDirCreatesEachLevel) {
  ScratchDir dir;
  ASSERT_TRUE(check_resource_dir(dir.path(), "resources/packages/D"));
  EXPECT_TRUE(fs::is_directory(dir / "resources/packages/D"));
  EXPECT_EQ(check_resource_dir(dir.path(), "resources/../..").error().message, "Invalid archive resource path");
  EXPECT_EQ(check_resource_dir(dir / "none", "resources").error(),
            FormatError::io((dir / "none").string() + ": No such file or directory (os error 2)"));
}

// What the file system refuses is an I/O failure naming the file or folder
// concerned: the saved file itself when its folder is missing, never a
// temporary.
TEST(AdjacentResources, FileSystemFailuresNameThePathConcerned) {
  ScratchDir dir;
  const fs::path missing = dir / "missing/scene.sbs";
  EXPECT_EQ(write_adjacent_resources(missing, file_set("sbs", {})).error(),
            FormatError::io(missing.string() + ": No such file or directory (os error 2)"));
  EXPECT_EQ(write_adjacent_resources(missing, file_set("sbs", {})).error().display(),
            "I/O: " + missing.string() + ": No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "missing"));

  fs::create_directories(dir / "ro/resources");
  ::chmod((dir / "ro/resources").c_str(), 0555);
  if (::access((dir / "ro/resources").c_str(), W_OK) != 0) {  // not when run as root
    const auto r = write_adjacent_resources(dir / "ro/scene.sbs", file_set("sbs", {{"resources/a-1.png", "png"}}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FormatError::io((dir / "ro/resources/a-1.png").string() + ": Permission denied (os error 13)"));
  }
  ::chmod((dir / "ro/resources").c_str(), 0755);
}

// A save killed between its resources and its SBS text leaves the list of
// what it added: the next save of that file removes those (a half-written
// image included) and writes its own, and leaves every other file alone.
TEST(AdjacentResources, ASaveKilledMidwayLeavesNothingBehindTheNextSave) {
  ScratchDir dir;
  const fs::path note = dir / ".scene.sbs.saving";
  fs::create_directories(dir / "resources");
  std::ofstream(dir / "resources/a-1.png") << "png by";  // cut short by the kill
  std::ofstream(dir / "resources/stale-2.png") << "orphan";
  std::ofstream(dir / "resources/user.png") << "the user's own";
  std::ofstream(dir / "outside.png") << "not below resources";
  std::ofstream(note) << "resources/a-1.png\nresources/stale-2.png\n../outside.png\n/etc/passwd\n";
  const PackageFiles files = file_set("sbs", {{"resources/a-1.png", "png bytes"}, {"resources/new-3.png", "n"}});
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", files));
  EXPECT_EQ(contents(dir / "resources/a-1.png"), "png bytes");
  EXPECT_EQ(contents(dir / "resources/new-3.png"), "n");
  EXPECT_FALSE(fs::exists(dir / "resources/stale-2.png"));
  EXPECT_EQ(contents(dir / "resources/user.png"), "the user's own");
  EXPECT_TRUE(fs::exists(dir / "outside.png"));
  EXPECT_FALSE(fs::exists(note)) << "a finished save leaves no list";

  // A save that fails after creating files lists them for the next one.
  std::ofstream(dir / "resources/held-4.png") << "different";
  const PackageFiles refused = file_set("sbs 2", {{"resources/fresh-5.png", "f"}, {"resources/held-4.png", "h"}});
  EXPECT_NE(save_error(dir / "scene.sbs", refused).find("Refusing to overwrite"), std::string::npos);
  EXPECT_EQ(contents(note), "resources/fresh-5.png\n");
  EXPECT_EQ(contents(dir / "scene.sbs"), "sbs");
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", file_set("sbs 3", {})));
  EXPECT_FALSE(fs::exists(dir / "resources/fresh-5.png"));
  EXPECT_EQ(contents(dir / "resources/held-4.png"), "different");
}

}  // namespace adjacent_resources_test
}  // namespace olv
