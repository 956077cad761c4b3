/*
 * Checks how a JSON text of pins becomes the launcher's release choice, and how environment
 * variables, a marker file and the user database decide paths and a pretended version. The parse
 * tests work on literal strings alone. The others share a fixture that unsets the variables it
 * lists, resets the process-wide seams and gives the test an empty folder. Inside a test the
 * variables are changed step by step and the same function is asked again, so an expectation
 * depends on what the lines above it left set.
 */
#include "vrell-libs/update/pins.hpp"

#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/tests/log_capture.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace pins_test {

namespace fs = std::filesystem;
using namespace vrell::update;

// Sets and clears environment variables and seams for one test, putting
// everything back afterwards.
class PinsEnv : public ::testing::Test {
 protected:
  // A variable that was absent gets no entry in saved_, which is how TearDown knows to leave it
  // unset instead of restoring it as empty.
  void SetUp() override {
    for (const char* v : kVars) {
      if (const char* old = std::getenv(v)) saved_[v] = old;
      ::unsetenv(v);
    }
    // The process id and the test name together keep parallel runs and neighbouring tests out of
    // each other's folder.
    dir_ = fs::temp_directory_path() / ("pins_test." + std::to_string(::getpid()) + "." +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The seams go back to their defaults first, then the sandbox file is pointed at a path that
    // doesn't exist. Otherwise the path tests would give other answers when they run inside a
    // Flatpak.
    pins_seams() = PinsSeams{};
    pins_seams().flatpak_info = (dir_ / "no-flatpak-info").string();
  }
  void TearDown() override {
    // Everything listed is unset before the restore, because a test may have set a variable that
    // didn't exist before; restoring alone would leak it into the next test.
    for (const char* v : kVars) ::unsetenv(v);
    for (const auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
    pins_seams() = PinsSeams{};
    fs::remove_all(dir_);
  }
  static void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
  // `name` may contain folders, as in "app/olvenic". They are made first, since an ofstream
  // doesn't create them. The stream is a temporary, so the file is closed and complete when the
  // path is returned.
  fs::path write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // A variable that a test sets must be listed here, or its value outlives the test and an
  // inherited value can change the result.
  static constexpr const char* kVars[] = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOST_XDG_DATA_HOME",
                                          "VRELL_VERSIONS_FILE", "OLVENIC_PRETEND_VERSION",
                                          "TAMSEL_LAUNCHER_PRETEND_VERSION"};
  std::map<std::string, std::string> saved_;
  fs::path dir_;
  LogCapture log_;
  // The records logged so far (all warnings), "{target}: {message}".
  std::vector<std::string> warnings() const {
    // A record of another level fails the test but is still returned, so size checks count all
    // records since the last clear.
    std::vector<std::string> out;
    for (const LoggedRecord& r : log_.records()) {
      EXPECT_EQ(r.level, LogLevel::Warning);
      out.push_back(r.target + ": " + r.message);
    }
    return out;
  }
};

const LauncherPin kStable{LauncherPin::Stable{}};
const LauncherPin kUnknown{LauncherPin::Unknown{}};
const LauncherPin kNightly{LauncherPin::Managed{{ReleaseChannel::Nightly{}}}};
// The text is kept as given, blanks included, so the table can tell a trimmed pin from an
// untrimmed one.
LauncherPin pinned(std::string v) { return {LauncherPin::Managed{{ReleaseChannel::Pinned{std::move(v)}}}}; }

// An app without an entry follows Stable, while an entry that is there but not understood gives
// Unknown. Both are successful parses: one odd entry doesn't make the whole file damaged.
TEST(PinsParse, AppEntriesGiveTheirPins) {
  struct Case {
    const char* text;
    LauncherPin pin;
  };
  // Names and values are case-sensitive: "stable" is Unknown, and an entry for "Olvenic" isn't
  // found for "olvenic". The object form takes exactly one key, with null for Stable and Nightly
  // and a string for Pinned. A repeated app key is allowed and the last one counts, so Nightly
  // followed by Stable gives Stable. A top-level array is read by position, its first element
  // standing for "apps".
  const Case cases[] = {
      {R"({})", kStable},
      {R"({"apps":{}})", kStable},
      {R"({"apps":{"olvenic":"Stable"}})", kStable},
      {R"({"apps":{"olvenic":"Nightly"}})", kNightly},
      {R"({"apps":{"olvenic":{"Stable":null}}})", kStable},
      {R"({"apps":{"olvenic":{"Nightly":null}}})", kNightly},
      {R"({"apps":{"olvenic":{"Pinned":" v1.2 "}}})", pinned(" v1.2 ")},
      {R"({"apps":{"olvenic":"Pinned"}})", kUnknown},
      {R"({"apps":{"olvenic":"stable"}})", kUnknown},
      {R"({"apps":{"olvenic":null}})", kUnknown},
      {R"({"apps":{"olvenic":true}})", kUnknown},
      {R"({"apps":{"olvenic":3}})", kUnknown},
      {R"({"apps":{"olvenic":["Nightly"]}})", kUnknown},
      {R"({"apps":{"olvenic":{}}})", kUnknown},
      {R"({"apps":{"olvenic":{"Stable":null,"Nightly":null}}})", kUnknown},
      {R"({"apps":{"olvenic":{"Pinned":1}}})", kUnknown},
      {R"({"apps":{"olvenic":{"Nightly":0}}})", kUnknown},
      {R"({"apps":{"olvenic":{"Latest":null}}})", kUnknown},
      {R"({"apps":{"Olvenic":"Nightly"}})", kStable},
      {R"({"other":[1,2],"apps":{"olvenic":"Nightly"}})", kNightly},
      {R"({"apps":{"olvenic":"Nightly","olvenic":"Stable"}})", kStable},
      {R"({"apps":{"olvenic":"Stable","x":1,"olvenic":"Nightly"}})", kNightly},
      {R"([])", kStable},
      {R"([{"olvenic":"Nightly"}])", kNightly},
  };
  for (const Case& c : cases) {
    auto pins = parse_version_pins(c.text);
    // This has to be an ASSERT, since the next line dereferences the result. The streamed error()
    // is evaluated only when the check fails, so it isn't called on a result that holds pins.
    ASSERT_TRUE(pins.has_value()) << c.text << ": " << pins.error();
    EXPECT_EQ(launcher_pin_for(*pins, "olvenic"), c.pin) << c.text;
  }
}

// Damage means the outer shape is wrong: "apps" isn't an object or comes twice, a top-level array
// has a second element, or something other than whitespace follows the value. A repeated "apps" is
// refused although a repeated app inside it is accepted.
TEST(PinsParse, DamagedFilesAreRefused) {
  for (const char* text : {R"({"apps":null})", R"({"apps":[]})", R"({"apps":{},"apps":{}})", R"([{},{}])",
                           R"({"apps":{}} x)", R"({"apps":{}}{})", R"("apps")", R"(3)", R"({"apps":)", ""}) {
    EXPECT_FALSE(parse_version_pins(text).has_value()) << text;
  }
  EXPECT_TRUE(parse_version_pins(" {\"apps\":{}} \n\t").has_value());
}

// Reading has no error result. Each bad file yields an empty set of pins, and the warning is the
// one trace that tells it from a file without entries.
TEST_F(PinsEnv, ReadingWarnsOnlyForUnreadableOrDamagedFiles) {
  EXPECT_TRUE(read_version_pins(dir_ / "missing.json").apps.empty());
  EXPECT_TRUE(warnings().empty());

  // A folder in the file's place fails to read even for root, which a file with its permissions
  // removed would not.
  fs::create_directories(dir_ / "folder.json");
  EXPECT_TRUE(read_version_pins(dir_ / "folder.json").apps.empty());
  ASSERT_EQ(warnings().size(), 1u);
  // Only the start and the end of the message are compared; the reason in the brackets is left
  // open.
  EXPECT_EQ(warnings()[0].rfind("vrell_update::pins: couldn't read " + (dir_ / "folder.json").string() + " (", 0), 0u)
      << warnings()[0];
  EXPECT_TRUE(warnings()[0].ends_with("); every app follows stable releases")) << warnings()[0];

  log_.clear();
  // The intact object under another key doesn't rescue the file: a null "apps" drops all of it.
  const fs::path bad = write("bad.json", R"({"apps":null,"x":{"olvenic":"Nightly"}})");
  EXPECT_TRUE(read_version_pins(bad).apps.empty());
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_TRUE(warnings()[0].starts_with("vrell_update::pins: " + bad.string() + " is damaged (")) << warnings()[0];
  EXPECT_TRUE(warnings()[0].ends_with("); every app follows stable releases")) << warnings()[0];

  log_.clear();
  const fs::path good = write("good.json", R"({"apps":{"olvenic":{"Pinned":"1.2.0"}}})");
  EXPECT_EQ(launcher_pin_for(read_version_pins(good), "olvenic"), pinned("1.2.0"));
  EXPECT_TRUE(warnings().empty());
}

// An absolute VRELL_VERSIONS_FILE wins, then the data home, then .local/share under the home
// folder. Relative values are passed over as if they were unset.
TEST_F(PinsEnv, VersionsFilePathFollowsTheEnvironment) {
  set("HOME", "/home/u");
  EXPECT_EQ(versions_file_path(), fs::path("/home/u/.local/share/Tamsel/versions/versions.json"));
  set("XDG_DATA_HOME", "rel/data");  // relative: ignored
  set("VRELL_VERSIONS_FILE", "rel.json");
  EXPECT_EQ(versions_file_path(), fs::path("/home/u/.local/share/Tamsel/versions/versions.json"));
  set("XDG_DATA_HOME", "/xdg");
  // The relative VRELL_VERSIONS_FILE is still set here, so this also shows that it doesn't block
  // the next choice.
  EXPECT_EQ(versions_file_path(), fs::path("/xdg/Tamsel/versions/versions.json"));
  set("VRELL_VERSIONS_FILE", "/pins/v.json");
  EXPECT_EQ(versions_file_path(), fs::path("/pins/v.json"));
  ::unsetenv("VRELL_VERSIONS_FILE");

  // Inside the sandbox XDG_DATA_HOME is the sandbox's own and is not used.
  write("flatpak-info", "");
  // The file is empty; that it exists is enough to count as a sandbox. XDG_DATA_HOME still holds
  // /xdg, so the path under HOME proves that it was ignored.
  pins_seams().flatpak_info = (dir_ / "flatpak-info").string();
  EXPECT_EQ(versions_file_path(), fs::path("/home/u/.local/share/Tamsel/versions/versions.json"));
  set("HOST_XDG_DATA_HOME", "/host");
  EXPECT_EQ(versions_file_path(), fs::path("/host/Tamsel/versions/versions.json"));

  // No data home anywhere: no path.
  ::unsetenv("HOST_XDG_DATA_HOME");
  ::unsetenv("HOME");
  // XDG_DATA_HOME remains set, but the sandbox file still keeps it from counting, so the answer is
  // no path at all.
  pins_seams().user_db_home = "";
  EXPECT_EQ(versions_file_path(), std::nullopt);
  pins_seams().user_db_home = "/db/home";
  EXPECT_EQ(versions_file_path(), fs::path("/db/home/.local/share/Tamsel/versions/versions.json"));
}

TEST_F(PinsEnv, PortableMarkerBesideTheExecutableMovesTheFolders) {
  const fs::path exe = write("app/olvenic", "");
  // The display name has a blank inside and one at its end. The expected "OlvenicData" shows that
  // both are dropped and that the name comes from here and not from the lower-case id.
  const AppIdentity id{.id = "olvenic", .display_name = "Olv enic "};
  fs::create_directories(dir_ / "app" / "portable.txt");  // a folder does not count
  EXPECT_EQ(portable_folders(id, exe), std::nullopt);
  fs::remove(dir_ / "app" / "portable.txt");
  write("app/portable.txt", "");
  const auto p = portable_folders(id, exe);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->data, dir_ / "app" / "OlvenicData" / "data");
  EXPECT_EQ(p->cache, dir_ / "app" / "OlvenicData" / "cache");

  // app_folders reads the executable from the link.
  fs::create_symlink(exe, dir_ / "self-exe");
  // The marker lies beside the link's target and not beside the link, so the folders match only if
  // the link is resolved first.
  pins_seams().self_exe = (dir_ / "self-exe").string();
  const auto folders = app_folders(id);
  ASSERT_TRUE(folders.has_value()) << folders.error();
  EXPECT_EQ(*folders, *p);
}

TEST_F(PinsEnv, UserFoldersAndTheirErrors) {
  const AppIdentity id{.id = "olvenic", .display_name = "Olvenic"};
  pins_seams().self_exe = (dir_ / "no-link").string();  // unreadable: per-user folders
  set("HOME", "/home/u");
  EXPECT_EQ(app_folders(id), (AppFolders{"/home/u/.local/share/olvenic", "/home/u/.cache/olvenic"}));
  set("XDG_DATA_HOME", "/d");
  set("XDG_CACHE_HOME", "/c");
  EXPECT_EQ(app_folders(id), (AppFolders{"/d/olvenic", "/c/olvenic"}));

  ::unsetenv("HOME");
  // Without any home folder, data and cache each depend on their own XDG variable. XDG_DATA_HOME
  // is still /d here, so only the cache folder is lacking; further down the roles are swapped.
  pins_seams().user_db_home = "";
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(app_folders(id), std::unexpected(std::string("no per-user cache folder on this system")));
  ::unsetenv("XDG_DATA_HOME");
  set("XDG_CACHE_HOME", "/c");
  EXPECT_EQ(app_folders(id), std::unexpected(std::string("no per-user data folder on this system")));
  set("HOME", "");  // empty: the user database is asked
  pins_seams().user_db_home = "/db";
  EXPECT_EQ(app_folders(id), (AppFolders{"/db/.local/share/olvenic", "/c/olvenic"}));
}

TEST_F(PinsEnv, PretendVersionVariables) {
  // The variable's name is the app id in upper case with each hyphen turned into an underscore. It
  // is asked before the launcher-wide variable.
  EXPECT_EQ(pretend_version_var("olvenic"), "OLVENIC_PRETEND_VERSION");
  EXPECT_EQ(pretend_version_var("my-app-2"), "MY_APP_2_PRETEND_VERSION");
  EXPECT_EQ(pretend_version_text("olvenic"), std::nullopt);
  set("TAMSEL_LAUNCHER_PRETEND_VERSION", "V3.4");
  EXPECT_EQ(pretend_version_text("olvenic"), "V3.4");
  set("OLVENIC_PRETEND_VERSION", "not a version");
  EXPECT_EQ(pretend_version_text("olvenic"), "not a version");  // the first set one counts
  set("OLVENIC_PRETEND_VERSION", "\xff");  // not UTF-8: skipped
  EXPECT_EQ(pretend_version_text("olvenic"), "V3.4");

  const AppIdentity id{.id = "olvenic", .display_name = "Olvenic"};
  auto text_of = [](const std::optional<SemanticVersion>& v) { return v ? to_string(*v) : std::string("none"); };
  // The app's own variable still holds the invalid byte, so the launcher-wide "V3.4" is used: the
  // V is dropped and the absent patch number becomes 0. The built-in 0.4.1 isn't looked at.
  EXPECT_EQ(text_of(launcher_pinned_version(id, "0.4.1")), "3.4.0");
  set("OLVENIC_PRETEND_VERSION", "not a version");  // set but unparsable: the built-in text, not the next variable
  EXPECT_EQ(text_of(launcher_pinned_version(id, "0.4.1")), "0.4.1");
  EXPECT_EQ(text_of(launcher_pinned_version(id, "bad")), "none");
  set("OLVENIC_PRETEND_VERSION", " v2.0.0-rc.1 ");
  // The outer blanks and the v go, while the pre-release part "rc.1" stays.
  EXPECT_EQ(text_of(launcher_pinned_version(id, "0.4.1")), "2.0.0-rc.1");
}

}  // namespace pins_test
