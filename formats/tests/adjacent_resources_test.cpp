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
#include <map>
#include <sys/wait.h>

#include "formats/archive/adjacent_resources.hpp"
#include "formats/tests/package_fakes.hpp"
#include "formats/tests/zip_fixture.hpp"

namespace olv {
namespace adjacent_resources_test {

namespace fs = std::filesystem;
using test::bytes_of;
using test::ScratchDir;

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The main text is stored under "scene.sbs". Entries are emplaced, so another entry of that name
// would be ignored rather than replace it.
PackageFiles file_set(std::string main_text, std::vector<std::pair<std::string, std::string>> others) {
  PackageFiles files;
  files.main_entry = "scene.sbs";
  files.entries.emplace("scene.sbs", ResourceData(bytes_of(main_text)));
  for (auto& [name, text] : others) files.entries.emplace(name, ResourceData(bytes_of(text)));
  return files;
}

// A save that unexpectedly succeeds is reported here and gives an empty message, so the caller's
// comparison fails as well.
std::string save_error(const fs::path& target, const PackageFiles& files) {
  const auto r = write_adjacent_resources(target, files);
  EXPECT_FALSE(r);
  return r ? std::string() : r.error().message;
}

TEST(AdjacentResources, WritesTheSetAndLeavesIdenticalFilesAlone) {
  ScratchDir dir;
  // The dependency brings its own resources folder, so the save has to create folders several
  // levels deep.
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
  // The SBS text changes while the image bytes stay the same, so one save has to replace the one
  // and leave the other untouched.
  const PackageFiles again = file_set("sbs 2", {{"resources/a-1.png", "png bytes"}});
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", again));
  EXPECT_EQ(contents(dir / "scene.sbs"), "sbs 2");
  EXPECT_EQ(fs::last_write_time(dir / "resources/a-1.png"), old_time);
  EXPECT_FALSE(fs::exists(dir / "scene.sbs.tmp"));
}

TEST(AdjacentResources, OnlyTheMainEntryStillCreatesTheResourcesFolder) {
  ScratchDir dir;
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", file_set("sbs", {})));
  // symlink_status looks at the entry itself, so a link to a folder would not pass for the folder.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "resources")));
  // `main_entry` names an entry that the empty map does not hold, and the save has to report that
  // instead of writing an empty file.
  EXPECT_EQ(save_error(dir / "scene.sbs", PackageFiles{.main_entry = "x.sbs", .entries = {}, .warnings = {}, .dependency_entries = {}}),
            "The entry SBS is missing");
}

TEST(AdjacentResources, RefusesADifferentResourceAndKeepsTheOldSbs) {
  ScratchDir dir;
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", file_set("old", {{"resources/a-1.png", "png"}})));
  { std::ofstream(dir / "resources/a-1.png") << "edited by hand"; }
  // The edited file differs in length here and only in one byte in the second round, so a
  // comparison of sizes alone would not pass both.
  EXPECT_EQ(save_error(dir / "scene.sbs", file_set("new", {{"resources/a-1.png", "png"}})),
            "Refusing to overwrite a different resource: " + (dir / "resources/a-1.png").string());
  { std::ofstream(dir / "resources/a-1.png") << "pnX"; }  // same size, other bytes
  EXPECT_EQ(save_error(dir / "scene.sbs", file_set("new", {{"resources/a-1.png", "png"}})),
            "Refusing to overwrite a different resource: " + (dir / "resources/a-1.png").string());
  // The SBS still holds its first text, so the refusal left the old package in place, and the
  // edited image was not restored either.
  EXPECT_EQ(contents(dir / "scene.sbs"), "old");
  EXPECT_EQ(contents(dir / "resources/a-1.png"), "pnX");
}

TEST(AdjacentResources, AnInterruptedSaveRemovesThePartialFileAndKeepsTheOldSbs) {
  ScratchDir dir;
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", file_set("old", {})));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
  // error that the save can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, which lets the process raise it again afterwards. The
  // 100000-byte image therefore fails partway.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto r =
      write_adjacent_resources(dir / "scene.sbs", file_set("new", {{"resources/big.png", std::string(100000, 'b')}}));
  // Limit and handler are put back before the assertions, because a fatal one leaves the function
  // and the rest of the test process would keep the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r);
  // The message names the image's final path, so a caller never sees the name of a temporary file.
  // 27 is EFBIG on Linux.
  EXPECT_EQ(r.error(), FormatError::io((dir / "resources/big.png").string() + ": File too large (os error 27)"));
  EXPECT_FALSE(fs::exists(dir / "resources/big.png"));
  EXPECT_EQ(contents(dir / "scene.sbs"), "old");
}

TEST(AdjacentResources, NeverFollowsALinkPlantedForAFolderOrFile) {
  ScratchDir dir;
  // Stands for a place outside the package. It is shared by all the cases, and nothing in it may
  // change.
  ScratchDir elsewhere;
  { std::ofstream(elsewhere / "victim.png") << "precious"; }
  const auto files = file_set("sbs", {{"resources/a-1.png", "png"}, {"resources/packages/D/1.sbs", "dep"}});

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    // Relative to the case's target folder; the full path is put together in the loop.
    std::string refused;  // the path named by the message
    // A key, "not_dir" or "different", which the loop turns into one of the two message prefixes
    // above.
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
         // A real resources folder comes first, so the save gets past it and meets the link one
         // level further down.
         fs::create_directories(d / "resources");
         fs::create_directory_symlink(elsewhere.path(), d / "resources/packages");
       },
       "resources/packages", "not_dir"},
      {"a resource file links out",
       [&](const fs::path& d) {
         fs::create_directories(d / "resources");
         // The link leads to other bytes than the entry's "png". Writing through it would destroy
         // the victim, so the save has to refuse it as a different resource.
         fs::create_symlink(elsewhere / "victim.png", d / "resources/a-1.png");
       },
       "resources/a-1.png", "different"},
  };
  for (const Case& c : cases) {
    // A fresh target for each case, so nothing planted for one can affect the next.
    ScratchDir target;
    c.plant(target.path());
    const std::string expected =
        (std::string(c.message) == "not_dir" ? not_dir : different) + (target / c.refused).string();
    EXPECT_EQ(save_error(target / "scene.sbs", files), expected) << c.what;
    // The SBS is absent after each refusal, so no package is left that points to resources which
    // were never written.
    EXPECT_FALSE(fs::exists(target / "scene.sbs")) << c.what;
    EXPECT_EQ(contents(elsewhere / "victim.png"), "precious") << c.what;
    // Exactly one entry, the victim itself: the save has created nothing through a planted link.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1) << c.what;
  }
}

TEST(AdjacentResources, ATargetWithoutFolderWritesIntoTheCurrentDirectory) {
  ScratchDir dir;
  // The current directory belongs to the whole process, so it is restored right after the save and
  // before an assertion can leave the test.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  // "scene.sbs" has an empty parent path, which the save has to treat as the current directory for
  // both the SBS and its resources folder.
  const auto r = write_adjacent_resources("scene.sbs", file_set("sbs", {{"resources/a-1.png", "png"}}));
  fs::current_path(previous);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(contents(dir / "scene.sbs"), "sbs");
  EXPECT_EQ(contents(dir / "resources/a-1.png"), "png");
}

TEST(AdjacentResources, ASavedPackageReadsBackWithItsResources) {
  ScratchDir dir;
  PackageDocument doc("scene");
  // The label holds a space and "#" and the extension is in capitals, so the names made for the
  // file and for its link have to agree on such characters.
  doc.resources.push_back(test::make_resource("Brick Wall #2", "photo.PNG", std::vector<std::uint8_t>(300, 1)));
  doc.resources.push_back(test::make_resource("Logo", "logo.svg", bytes_of("<svg/>")));
  const auto files = collect_package_files(doc, "scene.sbs", false);
  ASSERT_TRUE(files) << files.error().message;
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", *files));

  // Plays the part of the folder beside the SBS: a link is looked up relative to `dir`, and one
  // that leads to no regular file is answered with an empty error text.
  const SbsResourceLoader beside = [&](std::string_view link) -> std::expected<std::vector<std::uint8_t>, std::string> {
    if (!fs::is_regular_file(dir / link)) return std::unexpected(std::string());
    return bytes_of(contents(dir / link));
  };
  const auto read = read_sbs_package(contents(dir / "scene.sbs"), "scene.sbs", beside);
  ASSERT_TRUE(read) << read.error().message;
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(read->warnings.empty()) << read->warnings.front();
  ASSERT_EQ(read->document.resources.size(), 2u);
  // The bytes have to match and come back in the same order, which ties each link to its own file.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(read->document.resources[i].data, doc.resources[i].data);
}

TEST(AdjacentResources, FoldersClimbingOutOfTheRootAreRefused) {
  // The package one folder down, so that the climb would land in a folder
  // of this test's own.
  ScratchDir dir;
  fs::create_directories(dir / "in");
  // From "in", the path goes down into resources and up twice, which would land at x.png in `dir`;
  // that is where the next check looks.
  EXPECT_EQ(save_error(dir / "in/scene.sbs", file_set("sbs", {{"resources/../../x.png", "x"}})),
            "Invalid archive resource path");
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

// What the file system refuses is an I/O failure naming the file or folder
// concerned: the saved file itself when its folder is missing, never a
// temporary.
TEST(AdjacentResources, FileSystemFailuresNameThePathConcerned) {
  ScratchDir dir;
  const fs::path missing = dir / "missing/scene.sbs";
  // The failing path is the SBS itself, although it is the folder that is missing. Error 2 is
  // ENOENT.
  EXPECT_EQ(write_adjacent_resources(missing, file_set("sbs", {})).error(),
            FormatError::io(missing.string() + ": No such file or directory (os error 2)"));
  EXPECT_EQ(write_adjacent_resources(missing, file_set("sbs", {})).error().display(),
            "I/O: " + missing.string() + ": No such file or directory (os error 2)");
  // A missing parent folder is reported, not created.
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // The resources folder exists beforehand, so the save fails when it writes into the folder
  // rather than when it creates it.
  fs::create_directories(dir / "ro/resources");
  ::chmod((dir / "ro/resources").c_str(), 0555);
  if (::access((dir / "ro/resources").c_str(), W_OK) != 0) {  // not when run as root
    const auto r = write_adjacent_resources(dir / "ro/scene.sbs", file_set("sbs", {{"resources/a-1.png", "png"}}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FormatError::io((dir / "ro/resources/a-1.png").string() + ": Permission denied (os error 13)"));
  }
  ::chmod((dir / "ro/resources").c_str(), 0755);
}

// Every regular file below `dir`, relative name to contents.
std::map<std::string, std::string> tree(const fs::path& dir) {
  // Holds hidden files too, so comparing whole trees also catches lists and temporaries left
  // behind. Empty folders do not show.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.emplace(fs::relative(e.path(), dir).string(), contents(e.path()));
  return out;
}

// Runs a save in a child process that is killed at step `kill_at` of it (or
// by what `setup` arranges); whether the kill came before the save ended.
bool killed_save(const fs::path& target, const PackageFiles& files, int kill_at,
                 const std::function<void()>& setup = {}) {
  // The child has its own copy of memory, so the hook, limits and signal handlers set there never
  // reach the test process. It leaves through _exit, which skips destructors and so keeps the
  // parent's scratch folders in place.
  const pid_t child = ::fork();
  if (child == 0) {
    if (setup) setup();
    g_adjacent_save_step_hook = [kill_at](int step) {
      // SIGKILL cannot be caught, so no cleanup code of the save runs after this point, just as in
      // a real kill.
      if (step == kill_at) ::raise(SIGKILL);
    };
    ::_exit(write_adjacent_resources(target, files) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // False means that the child came to its own end, whether the save succeeded or failed. The
  // sweep over the steps uses this to know when to stop.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Builds one line of a save's list: size in decimal, hash as 16 hex digits, entry name, line feed.
// For the bytes "orphan" the line starts with "6 ".
std::string listed_line(std::string_view entry, std::string_view bytes) {
  const ResourceData data(bytes_of(std::string(bytes)));
  // Twenty digits, two spaces, 16 hex digits and the terminator need 39 bytes at most.
  char head[64];
  std::snprintf(head, sizeof head, "%zu %016llx ", data.size(), static_cast<unsigned long long>(data.hash));
  return head + std::string(entry) + "\n";
}

// A save killed while it writes an image leaves no half-written image under
// the image's name: another package with that image saves beside it, and the
// next save of the first package leaves the second one's images alone.
TEST(AdjacentResources, ASaveKilledMidImageNeverCostsAnotherPackageItsImages) {
  ScratchDir dir;
  const std::string big(100000, 'b');
  const PackageFiles first = file_set("first", {{"resources/big-1.png", big}, {"resources/own-2.png", "own"}});
  // Both packages hold the same big image under the same name, so the second save meets whatever
  // the killed one left there.
  PackageFiles second = file_set("second", {{"resources/big-1.png", big}, {"resources/other-3.png", "other"}});
  second.main_entry = "other.sbs";
  // Moves the main text to its new key, so the map no longer holds "scene.sbs" and the second
  // package cannot write the first one's file.
  second.entries.emplace("other.sbs", second.entries.extract("scene.sbs").mapped());

  // The file-size limit stands in for a kill in the middle of the image.
  EXPECT_TRUE(killed_save(dir / "scene.sbs", first, -1, [] {
    ::signal(SIGXFSZ, [](int) { ::raise(SIGKILL); });
    // Soft and hard limit may both be lowered, since only the child is affected and it never
    // restores them.
    rlimit small{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &small);
  }));
  // The partial bytes must not be visible under the final name, where the next save would take
  // them for a different resource and refuse.
  EXPECT_FALSE(fs::exists(dir / "resources/big-1.png"));

  const auto saved = write_adjacent_resources(dir / "other.sbs", second);
  ASSERT_TRUE(saved) << saved.error().message;
  const auto again = write_adjacent_resources(dir / "scene.sbs", first);
  ASSERT_TRUE(again) << again.error().message;
  // Comparing the whole tree shows both packages complete and also that no temporary or list of
  // the killed save remains.
  EXPECT_EQ(tree(dir.path()), (std::map<std::string, std::string>{{"other.sbs", "second"},
                                                                   {"scene.sbs", "first"},
                                                                   {"resources/big-1.png", big},
                                                                   {"resources/other-3.png", "other"},
                                                                   {"resources/own-2.png", "own"}}));
}

// A kill at any step of a first save, or of the next save of the same
// package, costs the other packages of the folder nothing, leaves nothing
// that later saves do not clear, and the package still saves.
TEST(AdjacentResources, AKillAtAnyStepLeavesOtherPackagesWhole) {
  const auto named = [](std::string main, std::vector<std::pair<std::string, std::string>> others) {
    PackageFiles f = file_set("", std::move(others));
    // Has to come before the emplace: for a package that is itself called "scene.sbs", emplace
    // would keep the empty text already stored there.
    f.entries.erase("scene.sbs");
    f.entries.emplace(main, ResourceData(bytes_of(main + " text")));
    f.main_entry = main;
    return f;
  };
  // The four sets share one image, so a cleanup that removed files only because a killed save
  // listed them would damage the other packages.
  const PackageFiles other = named("other.sbs", {{"resources/shared-1.png", "S"}, {"resources/b-2.png", "B"}});
  const PackageFiles later = named("later.sbs", {{"resources/shared-1.png", "S"}, {"resources/c-3.png", "C"}});
  const PackageFiles earlier = named("scene.sbs", {{"resources/shared-1.png", "S"}, {"resources/a-4.png", "A1"}});
  // The dependency's text is itself a link, relative to its own folder, so the cleanup has to find
  // resources named by nested packages too.
  const PackageFiles saved = named("scene.sbs", {{"resources/shared-1.png", "S"},
                                                 {"resources/a-5.png", "A2"},
                                                 {"resources/packages/D/1.sbs", "resources/d-6.png"},
                                                 {"resources/packages/D/resources/d-6.png", "D"}});
  // The first pass kills a save into a folder without this package, the second one a save that
  // replaces an earlier version of it.
  for (const bool next_save : {false, true}) {
    bool ended = false;
    // Each round kills one step later and starts from a new folder. The loop ends with the first
    // save that finishes before its kill step; 40 only bounds it.
    for (int step = 0; !ended && step < 40; ++step) {
      SCOPED_TRACE((next_save ? "next save, step " : "first save, step ") + std::to_string(step));
      ScratchDir dir;
      ASSERT_TRUE(write_adjacent_resources(dir / "other.sbs", other));
      if (next_save) {
        ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", earlier));
      }
      const auto before = tree(dir.path());
      ended = !killed_save(dir / "scene.sbs", saved, step);
      for (const auto& [name, text] : before) {
        // Only resources are compared, since the killed save may have left scene.sbs in its old or
        // its new state.
        if (name.starts_with("resources/")) {
          EXPECT_EQ(contents(dir / name), text) << name;
        }
      }
      EXPECT_EQ(contents(dir / "other.sbs"), "other.sbs text");

      // Another package saves first and has to cope with the leftovers; then the killed package
      // itself is saved again.
      const auto c = write_adjacent_resources(dir / "later.sbs", later);
      ASSERT_TRUE(c) << c.error().message;
      const auto a = write_adjacent_resources(dir / "scene.sbs", saved);
      ASSERT_TRUE(a) << a.error().message;
      std::map<std::string, std::string> expected;
      // The texts are read from disk here, so the tree comparison below checks only which files
      // exist. Their bytes are checked against the entries in the loop after it.
      for (const PackageFiles* f : {&other, &later, &saved})
        for (const auto& [name, data] : f->entries) expected.emplace(name, contents(dir / name));
      if (next_save) expected.emplace("resources/a-4.png", "A1");  // a finished save's, not the killed one's
      const auto now = tree(dir.path());
      EXPECT_EQ(now, expected);
      for (const PackageFiles* f : {&other, &later, &saved})
        for (const auto& [name, data] : f->entries)
          EXPECT_EQ(contents(dir / name), std::string(data.bytes->begin(), data.bytes->end())) << name;
    }
    // Fails when 40 steps were not enough, so a longer save cannot leave its last steps untested
    // without notice.
    EXPECT_TRUE(ended) << "the sweep reached the end of the save";
  }
}

// What a list names goes only while it holds the listed bytes, the current
// save does not write it and no package of the folder names it; lines cut
// short or of another form name nothing.
TEST(AdjacentResources, AListedFileGoesOnlyWhenNothingNeedsIt) {
  ScratchDir dir;
  fs::create_directories(dir / "resources");
  // Each file stands for one reason to go or stay, and only the orphan meets all the conditions
  // for removal.
  const std::map<std::string, std::string> files = {
      {"resources/orphan-1.png", "orphan"},  {"resources/changed-2.png", "changed by hand"},
      {"resources/named-3.png", "named"},    {"resources/written-4.png", "written"},
      {"resources/old-5.png", "old form"},   {"resources/cut-6.png", "cut"},
      {"outside.png", "outside"},
  };
  for (const auto& [name, text] : files) std::ofstream(dir / name) << text;
  // A package the current save knows nothing about: its link alone has to keep named-3.png.
  std::ofstream(dir / "user.sbs") << "<filepath v=\"resources/named-3.png\"/>";
  // Stands for the list of a save that never finished. The listed bytes "changed" no longer match
  // the file, one path leads out of the folder, one line lacks size and hash, and the last is cut
  // to 20 characters, one letter into its path.
  std::ofstream(dir / ".gone.sbs.saving")
      << listed_line("resources/orphan-1.png", "orphan") + listed_line("resources/changed-2.png", "changed") +
             listed_line("resources/named-3.png", "named") + listed_line("resources/written-4.png", "written") +
             listed_line("../outside.png", "outside") + "resources/old-5.png\n" +
             listed_line("resources/cut-6.png", "cut").substr(0, 20);
  // The child has ended and been waited for, so its process number belongs to no running save.
  const long dead = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return static_cast<long>(child);
  }();
  // Temporary names carry the number of the process that wrote them. With a dead one, both this
  // list fragment and the half image may be cleared.
  const std::string stale = ".gone.sbs.saving." + std::to_string(dead) + ".00c0ffee00c0ffee.tmp";
  const std::string image = "resources/orphan-1.png." + std::to_string(dead) + ".00c0ffee00c0ffee.tmp";
  std::ofstream(dir / stale) << "cut";
  std::ofstream(dir / image) << "half";

  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", file_set("sbs", {{"resources/written-4.png", "written"}})));
  // Neither the list nor the two temporaries are added, so the comparison also requires them to be
  // gone.
  auto expected = files;
  expected.erase("resources/orphan-1.png");
  expected.emplace("scene.sbs", "sbs");
  expected.emplace("user.sbs", "<filepath v=\"resources/named-3.png\"/>");
  EXPECT_EQ(tree(dir.path()), expected);
}

// A save that fails leaves the list of what it added, which the next save
// into the folder clears.
TEST(AdjacentResources, AFailedSaveLeavesItsAdditionsToTheNext) {
  ScratchDir dir;
  ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", file_set("sbs", {})));
  // Never written by a save and different from the entry of the same name, so it makes the next
  // save fail after fresh-5.png is in place.
  std::ofstream(dir / "resources/held-4.png") << "different";
  const PackageFiles refused = file_set("sbs 2", {{"resources/fresh-5.png", "f"}, {"resources/held-4.png", "h"}});
  EXPECT_EQ(save_error(dir / "scene.sbs", refused),
            "Refusing to overwrite a different resource: " + (dir / "resources/held-4.png").string());
  // Only the file this save added is listed. The one it refused is not, so a later cleanup has no
  // claim on it.
  EXPECT_EQ(contents(dir / ".scene.sbs.saving"), listed_line("resources/fresh-5.png", "f"));
  EXPECT_EQ(contents(dir / "scene.sbs"), "sbs");
  ASSERT_TRUE(write_adjacent_resources(dir / "other.sbs", file_set("sbs 3", {})));
  // fresh-5.png is gone because no SBS in the folder names it, and so is the list; the file put
  // there by hand stays.
  EXPECT_EQ(tree(dir.path()), (std::map<std::string, std::string>{{"scene.sbs", "sbs"},
                                                                   {"other.sbs", "sbs 3"},
                                                                   {"resources/held-4.png", "different"}}));
}

// A save that fails takes away the folders it made and left empty; folders
// that were there stay, and so do files a later save tidies.
TEST(AdjacentResources, AFailedSaveTakesAwayTheEmptyFoldersItMade) {
  struct Case {
    const char* name;
    // Whether the folder exists before the save, in which case the failed save must leave it even
    // when empty.
    bool resources_before;
    std::vector<std::pair<std::string, std::string>> entries;
    bool big_file_fails;  // else the SBS file fails (a folder stands in its place)
  };
  const Case cases[] = {
      {"no resources", false, {}, false},
      {"resources written, then the text fails", false, {{"resources/a-1.png", "png"}}, false},
      {"a nested resource fails", false, {{"resources/deps/big.png", std::string(100000, 'b')}}, true},
      {"a folder that was there", true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.resources_before) fs::create_directory(dir / "resources");
    // A folder in the place of the SBS makes the save fail at its last part, after any resources
    // have been written.
    if (!c.big_file_fails) fs::create_directory(dir / "scene.sbs");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    if (c.big_file_fails) {
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    const auto r = write_adjacent_resources(dir / "scene.sbs", file_set("sbs", c.entries));
    // Restored in every case, also where nothing was lowered, and before the first assertion that
    // can leave the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(r);
    // A resource written before the failure is left for the next save.
    const bool written_before = !c.entries.empty() && !c.big_file_fails;
    // Without resources the new folder has to go. With a-1.png written it stays, because it is not
    // empty. In the big-file case both resources and the nested folder deps have to go.
    EXPECT_EQ(fs::exists(dir / "resources"), c.resources_before || written_before);
    if (written_before) {
      EXPECT_EQ(contents(dir / "resources/a-1.png"), "png");
    }
    // The folder saves normally afterwards.
    fs::remove(dir / "scene.sbs");
    // Shows that the failure left nothing that blocks a normal save: the folder is made again, or
    // reused where it remained.
    ASSERT_TRUE(write_adjacent_resources(dir / "scene.sbs", file_set("sbs", {})));
    EXPECT_TRUE(fs::is_directory(dir / "resources"));
  }
}

}  // namespace adjacent_resources_test
}  // namespace olv
