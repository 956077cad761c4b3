/*
 * Runs the settings store against real files: texts are set, flushed and loaded again, and
 * damaged, odd or linked files are loaded to see what is kept and which loss is named. Each test
 * works in a folder of its own, and changes to the process's environment are undone at the end of
 * their scope. Helpers turn a store's refusal or first problem into an error, and look for
 * temporaries that a flush left behind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "vrell-libs/toolkit/shell_sdl/settings.hpp"

namespace vrell::tk {
namespace settings_test {

namespace fs = std::filesystem;

// A folder for one test, named after the process and the running test so that neither parallel
// runs nor other tests share it. It can only be made inside a running test, since the name comes
// from there; the destructor also clears up when an ASSERT returns early.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("vrell-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier run with the same process id may have left files here, which would be loaded as
    // settings.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

// Sets a variable for a scope, or unsets it when `value` is null, then puts back what was there.
// `old` tells a variable that was absent from one that was empty. Guards on the same variable must
// nest, so that the inner one is undone first.
struct EnvGuard {
  std::string name;
  std::optional<std::string> old;
  EnvGuard(const char* n, const char* value) : name(n) {
    // The text is copied before the change, because `setenv` may invalidate the pointer that
    // `getenv` gave.
    if (const char* v = std::getenv(n)) old = v;
    value ? ::setenv(n, value, 1) : ::unsetenv(n);
  }
  ~EnvGuard() { old ? ::setenv(name.c_str(), old->c_str(), 1) : ::unsetenv(name.c_str()); }
};

// The temporaries left in a folder ("*.tmp").
std::vector<std::string> temporaries_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".tmp") out.push_back(e.path().filename().string());
  return out;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The store at `path` when its file reads whole, else the refusal or the
// first loss, "{path}: {why}".
std::expected<SettingsStore, std::string> open_whole(const fs::path& path) {
  // A file that doesn't exist yet counts as whole: it loads as an empty store with neither a
  // refusal nor a problem.
  SettingsStore store = SettingsStore::load(path);
  if (store.refused()) return std::unexpected(*store.refused());
  if (!store.problems().empty()) return std::unexpected(path.string() + ": " + store.problems().front());
  return store;
}

TEST(SettingsStore, TextsRoundTripThroughTheFileWithEscapes) {
  TempDir dir;
  // The folder `sub` doesn't exist yet, so the flush has to make it.
  const fs::path file = dir.path / "sub" / "app.ron";
  auto store = open_whole(file);
  ASSERT_TRUE(store) << store.error();
  EXPECT_FALSE(store->get("ui"));
  const std::string tricky = "(a: \"quoted\", b: '\\\\', c: \"line\nnext\t\x01\") ع";
  store->set("ui", tricky);
  // An empty text is a value of its own and must come back as "", not as a missing key.
  store->set("toolkit", "");
  ASSERT_TRUE(store->flush());
  EXPECT_FALSE(store->dirty());
  EXPECT_TRUE(temporaries_in(file.parent_path()).empty());

  auto again = open_whole(file);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->get("ui"), tricky);
  EXPECT_EQ(again->get("toolkit"), "");
  EXPECT_EQ(again->entries().size(), 2u);

  // Nothing changed: no write (the file's text stays byte for byte).
  fs::remove(file);
  // The file was removed so that any write would show. Setting the same text again leaves nothing
  // to save, and the flush still reports success.
  again->set("ui", tricky);
  ASSERT_TRUE(again->flush());
  EXPECT_FALSE(fs::exists(file));
}

TEST(SettingsStore, MalformedTextsAreNamedWithTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty or not a settings text"},
      {"{ \"a\" \"b\" }", "expected `:`"},
      {"{ \"a\": \"b\" \"c\": \"d\" }", "expected `,` or `}`"},
      {"{\n\n \"a\": \"unterminated }", "\"a\": cut short at line 3"},
      {"{ \"a\": \"\\q\" }", "unknown escape \\q"},
      {"{ \"a\": \"\\u{110000}\" }", "bad \\u escape"},
      {"{ \"a\": \"b\", \"a\": \"c\" }", "\"a\" given again at line 1"},
      {"{ } trailing", "text after the closing `}`"},
      {"{ a: \"b\" }", "expected a quoted text"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    std::vector<std::string> lost;
    SettingsStore::parse_lenient(text, lost);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_NE(lost[0].find(message), std::string::npos) << lost[0];
  }
  // Comments, trailing commas and whitespace are fine.
  std::vector<std::string> lost;
  const SettingsEntries ok = SettingsStore::parse_lenient("// saved\n{ \"a\": \"\\u{e9}\", }\n", lost);
  EXPECT_TRUE(lost.empty()) << lost[0];
  // U+00E9 takes two bytes in UTF-8, C3 A9.
  EXPECT_EQ(ok.at("a"), "\xc3\xa9");

  TempDir dir;
  const fs::path file = dir.path / "app.ron";
  std::ofstream(file) << "{ broken";
  auto store = open_whole(file);
  ASSERT_FALSE(store);
  EXPECT_NE(store.error().find(file.string()), std::string::npos);
}

TEST(SettingsStore, ADamagedFileKeepsWhatCameBeforeTheDamage) {
  struct Case {
    // A `std::string` rather than a C string, since one case holds a zero byte and must keep all
    // its seven bytes.
    std::string text;
    SettingsEntries kept;
    const char* lost;
  };
  const Case cases[] = {
      {"{\n \"a\": \"1\",\n \"b\": \"2\"\n \"c\": \"3\" }", {{"a", "1"}, {"b", "2"}},
       "the settings file from line 4 on: expected `,` or `}`"},
      {"{ \"a\": \"1\", \"ui\": \"(prefs:(bright", {{"a", "1"}, {"ui", "(prefs:(bright"}}, "\"ui\": cut short at line 1"},
      {"{ \"a\": \"1\", \"b\": \"\\q\" }", {{"a", "1"}}, "the settings file from line 1 on: unknown escape \\q"},
      {"{ \"a\": \"1\", \"a\": \"2\" }", {{"a", "1"}}, "\"a\" given again at line 1"},
      // Empty and binary files are the same loss.
      {"", {}, "the settings file: empty or not a settings text; everything in it"},
      {std::string("\0\x89PNG\xff{", 7), {}, "the settings file: empty or not a settings text; everything in it"},
  };
  TempDir dir;
  const fs::path file = dir.path / "app.ron";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // load.
    std::ofstream(file, std::ios::binary) << c.text;
    const SettingsStore store = SettingsStore::load(file);
    EXPECT_EQ(store.entries(), c.kept);
    ASSERT_EQ(store.problems().size(), 1u);
    EXPECT_EQ(store.problems()[0], c.lost);
    // Damage is a problem, not a refusal: the store remains usable.
    EXPECT_FALSE(store.refused());
    // The strict form still refuses it.
    EXPECT_FALSE(open_whole(file));
  }
  // A file past the bound is read up to it (a sparse file: nothing is written).
  std::ofstream(file, std::ios::binary) << "{ \"a\": \"1\" }";
  // Growing the file fills it with zero bytes after the closing brace. Two problems are expected,
  // with the one about the length first.
  fs::resize_file(file, kMaxSettingsFileBytes + 4096);
  const SettingsStore big = SettingsStore::load(file);
  EXPECT_EQ(big.entries(), (SettingsEntries{{"a", "1"}}));
  ASSERT_EQ(big.problems().size(), 2u);
  EXPECT_EQ(big.problems()[0], "the settings file: longer than 16 MiB; only its beginning was read");
}

TEST(SettingsStore, WhatIsNotARegularFileIsNeitherReadNorReplaced) {
  TempDir dir;
  const fs::path folder = dir.path / "folder.ron";
  fs::create_directories(folder);
  const fs::path fifo = dir.path / "fifo.ron";
  // Opening a FIFO for reading normally blocks until a writer comes, so a load that did so would
  // hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path zero = dir.path / "zero.ron";
  // Reading this device never reaches an end, and the load must look through the link to notice
  // it.
  fs::create_symlink("/dev/zero", zero);
  const fs::path locked = dir.path / "locked.ron";
  std::ofstream(locked) << "{ \"k\": \"v\" }";
  fs::permissions(locked, fs::perms::none);
  const std::pair<fs::path, const char*> cases[] = {
      {folder, "a directory"}, {fifo, "a FIFO"}, {zero, "a device"}, {locked, "Permission denied"}};
  for (const auto& [path, why] : cases) {
    SCOPED_TRACE(path.string());
    // (A superuser reads any file.)
    if (path == locked && ::geteuid() == 0) continue;
    SettingsStore store = SettingsStore::load(path);
    ASSERT_TRUE(store.refused());
    EXPECT_EQ(*store.refused(), path.string() + ": " + why + "; it is neither read nor replaced");
    EXPECT_TRUE(store.entries().empty());
    store.set("ui", "(prefs:())");
    // A refused store takes new texts and its flush reports success, yet nothing reaches the disk;
    // the checks after the loop confirm that the files are as they were.
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(temporaries_in(path.parent_path()).empty());
  }
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(zero));
  // Reading has to be allowed again before the test can look at the text.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_file(locked), "{ \"k\": \"v\" }");
}

TEST(SettingsStore, ALinkIsWrittenThroughToItsTarget) {
  TempDir dir;
  const fs::path target = dir.path / "dotfiles" / "olvenic.ron";
  fs::create_directories(target.parent_path());
  std::ofstream(target) << "{ \"k\": \"old\" }";
  // The group's read bit makes the mode a particular one, so a flush that put a new file in place
  // without carrying the mode over would be noticed.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path link = dir.path / "share" / "app.ron";
  fs::create_directories(link.parent_path());
  // A relative target counts from the link's own folder, `share`, not from the working directory.
  fs::create_symlink("../dotfiles/olvenic.ron", link);
  SettingsStore store = SettingsStore::load(link);
  EXPECT_EQ(store.get("k"), "old");
  store.set("k", "new");
  ASSERT_TRUE(store.flush());
  // Renaming a new file onto the link's path would have replaced the link and left the target with
  // the old text.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(SettingsStore::load(target).get("k"), "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(temporaries_in(target.parent_path()).empty());
  // A link to nothing yet makes its target.
  fs::remove(target);
  store.set("k", "again");
  ASSERT_TRUE(store.flush());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(SettingsStore::load(target).get("k"), "again");
}

TEST(SettingsStore, NoPrefsVariableSendsSettingsToTheThrowAwayFileOnly) {
  TempDir dir;
  // All three places lie in the test's folder, so even a wrong choice of path stays off the user's
  // own settings.
  const EnvGuard xdg("XDG_DATA_HOME", (dir.path / "data").c_str());
  const EnvGuard home("HOME", (dir.path / "home").c_str());
  const EnvGuard tmp("TMPDIR", (dir.path / "tmp").c_str());
  fs::create_directories(dir.path / "tmp");

  {
    // The variable may be set where the tests run, so it is taken away for this check.
    const EnvGuard unset("OLVENIC_NO_PREFS", nullptr);
    EXPECT_EQ(settings_path_for("Olvenic", "olvenic", "OLVENIC_NO_PREFS"), dir.path / "data" / "Olvenic" / "app.ron");
  }
  {
    const EnvGuard no_xdg("XDG_DATA_HOME", nullptr);
    // Without XDG_DATA_HOME the path falls back to `.local/share` under HOME.
    EXPECT_EQ(default_settings_path("Olvenic"), dir.path / "home" / ".local" / "share" / "Olvenic" / "app.ron");
  }
  // Presence counts, also with the empty text.
  const EnvGuard no_prefs("OLVENIC_NO_PREFS", "");
  const fs::path path = settings_path_for("Olvenic", "olvenic", "OLVENIC_NO_PREFS");
  // The folder comes from TMPDIR and the process id is part of the name, so two processes don't
  // share a throw-away file.
  EXPECT_EQ(path, dir.path / "tmp" / ("olvenic-noprefs-" + std::to_string(::getpid()) + ".ron"));
  auto store = open_whole(path);
  ASSERT_TRUE(store);
  store->set("ui", "(prefs: ())");
  ASSERT_TRUE(store->flush());
  EXPECT_NE(read_file(path).find("\"ui\": \"(prefs: ())\""), std::string::npos);
  // Neither folder was ever made, so working out the paths above created nothing, and the flush
  // wrote only to the throw-away file.
  EXPECT_FALSE(fs::exists(dir.path / "data"));
  EXPECT_FALSE(fs::exists(dir.path / "home"));
}

// The temporary is the process's own: another program's, under the old
// shared name or its own, stays as it is (also a link), and is never written.
TEST(SettingsStore, FlushLeavesTheTemporariesOfOtherProgramsAlone) {
  TempDir dir;
  const fs::path file = dir.path / "app.ron";
  const fs::path victim = dir.path / "victim";
  std::ofstream(victim) << "keep";
  // Writing to this name would go through the link and overwrite `victim`.
  fs::create_symlink(victim, file.string() + ".tmp");
  const fs::path theirs = file.string() + ".1." + std::string(16, 'c') + ".tmp";
  std::ofstream(theirs) << "theirs, half written";
  auto store = open_whole(file);
  ASSERT_TRUE(store);
  store->set("k", "v");
  ASSERT_TRUE(store->flush());
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_TRUE(fs::is_symlink(file.string() + ".tmp"));
  EXPECT_EQ(read_file(theirs), "theirs, half written");
  // The two are those made above; the flush has left none of its own.
  EXPECT_EQ(temporaries_in(dir.path).size(), 2u);
  EXPECT_EQ(open_whole(file)->get("k"), "v");
}

// Of a key given twice, a damaged first text gives way to a complete later
// one; two complete ones keep the first; the store's problem says which.
TEST(SettingsStore, ARepeatedKeyKeepsItsFirstCompleteText) {
  TempDir dir;
  const fs::path file = dir.path / "app.ron";
  // The caller decides what a complete text is. Here "(bro" fails for want of its closing bracket
  // and "(good)" passes.
  const auto complete = [](std::string_view t) { return t.starts_with("(") && t.ends_with(")"); };
  struct Case {
    const char* text;
    const char* kept;
    const char* problem;
  };
  const Case cases[] = {
      {"{\n \"ui\": \"(bro\",\n \"k\": \"v\",\n \"ui\": \"(good)\",\n}", "(good)",
       "\"ui\" at line 2: damaged; the one given again at line 4 is used"},
      {"{\n \"ui\": \"(first)\",\n \"ui\": \"(second)\",\n}", "(first)", "\"ui\" given again at line 3"},
      {"{\n \"ui\": \"(bro\",\n \"ui\": \"bad too\",\n}", "(bro", "\"ui\" given again at line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    { std::ofstream(file, std::ios::binary) << c.text; }
    SettingsStore store = SettingsStore::load(file);
    store.settle_repeated("ui", complete);
    EXPECT_EQ(store.get("ui"), c.kept);
    // Still one problem: the note about the repeat is reworded when the later text wins, not
    // joined by a second one.
    ASSERT_EQ(store.problems().size(), 1u);
    EXPECT_EQ(store.problems()[0], c.problem);
  }
}

}  // namespace settings_test
}  // namespace vrell::tk
