// Path rules, roots and file operations beneath them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "automation/host_files.hpp"
#include "core/json.hpp"

namespace fs = std::filesystem;

namespace olv {
namespace host_files_test {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// A file that cannot be opened reads as an empty string, not as an error. Comparing with non-empty
// text therefore also catches a missing file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Opening truncates, so old content is replaced. The stream closes on return, which flushes the
// text before a test reads the file back.
void spit(const fs::path& p, std::string_view s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

TEST(AutomationPathTest, RulesAndReasons) {
  struct Case {
    std::string path;
    std::string reason;  // "" when accepted
  };
  const std::string dot = "empty, `.` or `..` component";
  const std::string odd = "component ends in a dot or space, or has control characters";
  const std::string device = "reserved device name";
  // The table also fixes which reason wins: `/a:b` is reported as absolute, not as a prefix.
  // Device names are matched without regard to case on the part before the first dot, in a later
  // component too: `dir/nul.tar.gz` is refused for `nul`. `COM10`, `console` and `.con` pass
  // because that part is not exactly a device name.
  const Case cases[] = {
      {"", "empty"},
      {"a\\b", "backslash"},
      {"x/\\y", "backslash"},
      {"/etc/x", "absolute"},
      {"/a:b", "absolute"},
      {"C:x", "drive, scheme or stream prefix"},
      {"c:/x", "drive, scheme or stream prefix"},
      {"file:x", "drive, scheme or stream prefix"},
      {"a//b", dot},
      {"./a", dot},
      {"a/../b", dot},
      {"a/", dot},
      {"a./b", odd},
      {"a /b", odd},
      {"a\tb", odd},
      {"a\xC2\x85" "b", odd},  // U+0085
      {"con", device},
      {"Con.txt", device},
      {"dir/nul.tar.gz", device},
      {"COM1", device},
      {"lpt9.x", device},
      {"lpt0", device},
      {"conout$.log", device},
      {"COM10", ""},
      {"console", ""},
      {".con", ""},
      {"a.b/c", ""},
      {"textures/brick.png", ""},
      {"d\xC3\xA9j\xC3\xA0/x", ""},
  };
  for (const Case& c : cases) {
    auto r = validate_automation_path(c.path);
    if (c.reason.empty()) {
      ASSERT_TRUE(r.has_value()) << c.path;
      // An accepted path comes back unchanged, with no normalising.
      EXPECT_EQ(*r, c.path);
    } else {
      ASSERT_FALSE(r.has_value()) << c.path;
      // A broken path rule is a `Request` error. Failures met in the file system itself are of
      // kind `Io`, as the tests below show.
      EXPECT_EQ(r.error().kind(), AutomationError::Kind::Request);
      EXPECT_EQ(r.error().text(), "path rejected (" + c.reason + "): `" + c.path +
                                      "`; use a forward-slash path relative to the workspace root");
    }
  }
}

// Runs every test twice, once for each way of looking up a path, on a new tree: `root` holds `sub`
// and a link `ln` that leads to the sibling `outside`, where `secret` lies.
class BeneathTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // This switch is global to the process and picks the lookup: true for openat2, false for the
    // walk. It is set before the roots are opened and affects whatever else uses them.
    g_beneath_openat2.store(GetParam());
    // The name of a parameterised test holds a slash, as in `ReadsStayBeneathTheRoot/Walk`. Left
    // in, it would split the folder name below into two levels.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    // The process id and test name keep the trees of parallel runs and of different tests apart.
    base_ = fs::temp_directory_path() / ("olvenic-beneath-" + std::to_string(::getpid()) + "-" + name);
    // A run that was cut short may have left a tree behind under the same process id.
    fs::remove_all(base_);
    root_ = base_ / "root";
    outside_ = base_ / "outside";
    fs::create_directories(root_ / "sub");
    fs::create_directories(outside_);
    spit(outside_ / "secret", "secret");
    // `ln/secret` passes every rule on the text of a path, so only the lookup can find that it
    // leaves the root.
    fs::create_directory_symlink(outside_, root_ / "ln");
    // One folder serves as both the read root and the write root.
    auto roots = open_automation_roots(root_.string(), root_.string());
    ASSERT_TRUE(roots.has_value());
    roots_ = *roots;
  }
  void TearDown() override {
    // Puts the switch back to true, so that tests run later in this process do not inherit the
    // walk.
    g_beneath_openat2.store(true);
    fs::remove_all(base_);
  }
  fs::path base_, root_, outside_;
  AutomationRoots roots_;
};

TEST_P(BeneathTest, ReadsStayBeneathTheRoot) {
  spit(root_ / "sub" / "a.txt", "hello");
  auto ok = read_file_beneath(roots_.read.get(), "sub/a.txt");
  ASSERT_TRUE(ok.has_value()) << ok.error().text();
  EXPECT_EQ(std::string(ok->begin(), ok->end()), "hello");

  auto escaped = read_file_beneath(roots_.read.get(), "ln/secret");
  ASSERT_FALSE(escaped.has_value());
  // The path is well formed and the lookup refused it, hence `Io` and not `Request`.
  EXPECT_EQ(escaped.error().kind(), AutomationError::Kind::Io);
  // Both lookups (the kernel's and the walk) say the link leads out.
  const std::string out_of_root =
      "failed: a symbolic link in it leads out of the read root; only files beneath the root can be reached";
  EXPECT_EQ(escaped.error().text(), "I/O: read `ln/secret` " + out_of_root);

  // Here the link is the last component and points to a file, while `ln` is a folder link in the
  // middle of a path.
  fs::create_symlink(outside_ / "secret", root_ / "leak");
  auto leak = read_file_beneath(roots_.read.get(), "leak");
  ASSERT_FALSE(leak.has_value());
  EXPECT_EQ(leak.error().text(), "I/O: read `leak` " + out_of_root);
  // A name that is simply absent gets the system's own reason, not the one about links.
  EXPECT_EQ(read_file_beneath(roots_.read.get(), "none").error().text(),
            "I/O: read `none` failed: No such file or directory (os error 2)");

  auto folder = read_file_beneath(roots_.read.get(), "sub");
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().text(), "not a regular file: `sub`");
  // `..` already breaks the path rules, so the kind is `Request` even though the target exists.
  EXPECT_EQ(read_file_beneath(roots_.read.get(), "../outside/secret").error().kind(),
            AutomationError::Kind::Request);
  // A null root is valid input and means that access was not granted. The path itself is fine
  // here.
  EXPECT_EQ(read_file_beneath(nullptr, "sub/a.txt").error().text(),
            "file access is not granted: no read root (start the server with --read-root <dir>)");
}

TEST_P(BeneathTest, WritesNeverLeaveTheRoot) {
  auto bytes = bytes_of("new");
  // Covers both replacing a file that exists behind the link and creating a new one there.
  EXPECT_FALSE(write_file_beneath(roots_, "ln/secret", bytes).has_value());
  EXPECT_FALSE(write_file_beneath(roots_, "ln/fresh", bytes).has_value());
  // Output parameter of `open_write_folder_beneath`. Its value is not looked at here, since the
  // call has to fail.
  std::string name;
  EXPECT_FALSE(open_write_folder_beneath(roots_, "ln/fresh", name).has_value());
  EXPECT_FALSE(create_dir_beneath(roots_, "ln/made").has_value());
  // A refusal alone would not prove that nothing was touched first, so the outside folder is
  // checked as well.
  EXPECT_EQ(slurp(outside_ / "secret"), "secret");
  EXPECT_FALSE(fs::exists(outside_ / "fresh"));
  EXPECT_FALSE(fs::exists(outside_ / "made"));
  // A symbolic link as the target is replaced, never written through.
  fs::create_symlink(outside_ / "secret", root_ / "target");
  ASSERT_TRUE(write_file_beneath(roots_, "target", bytes).has_value());
  EXPECT_EQ(slurp(outside_ / "secret"), "secret");
  // Reading through a link that was still in place would give "secret", so "new" shows that
  // `target` is now a file of its own.
  EXPECT_EQ(slurp(root_ / "target"), "new");
}

TEST_P(BeneathTest, AtomicWritesFoldersAndResources) {
  // Missing parents are created along the way, and the next call shows that a folder that already
  // exists counts as success.
  ASSERT_TRUE(create_dir_beneath(roots_, "out/deep/er").has_value());
  ASSERT_TRUE(create_dir_beneath(roots_, "out/deep").has_value());
  EXPECT_TRUE(fs::is_directory(root_ / "out" / "deep" / "er"));

  // Files that look like temporaries of the target are someone else's: kept.
  const std::string pid = std::to_string(::getpid());
  // With process id 42 this is `.doc.sbs.42.tmp`, the same pattern as the `.busy.` name checked
  // further down. The writer must get by without taking over a file of that name.
  spit(root_ / "out" / ("." + std::string("doc.sbs.") + pid + ".tmp"), "mine");
  spit(root_ / "out" / "doc.sbs.tmp", "mine too");
  ASSERT_TRUE(write_file_beneath(roots_, "out/doc.sbs", bytes_of("one")).has_value());
  // The first write creates the file and the second replaces it.
  ASSERT_TRUE(write_file_beneath(roots_, "out/doc.sbs", bytes_of("two")).has_value());
  EXPECT_EQ(slurp(root_ / "out" / "doc.sbs"), "two");
  EXPECT_EQ(slurp(root_ / "out" / ("." + std::string("doc.sbs.") + pid + ".tmp")), "mine");
  EXPECT_EQ(slurp(root_ / "out" / "doc.sbs.tmp"), "mine too");
  // Removed by hand, so that the scan for `.tmp` files below can only meet what the writer left.
  fs::remove(root_ / "out" / ("." + std::string("doc.sbs.") + pid + ".tmp"));
  fs::remove(root_ / "out" / "doc.sbs.tmp");
  // Unlike `create_dir_beneath`, a write does not create missing parent folders.
  auto missing = write_file_beneath(roots_, "nowhere/doc.sbs", bytes_of("x"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().text().starts_with("I/O: write `nowhere/doc.sbs` failed: "));

  // A rename that fails (a folder in the way) leaves no temporary behind.
  fs::create_directories(root_ / "out" / "busy" / "inside");
  auto blocked = write_file_beneath(roots_, "out/busy", bytes_of("x"));
  ASSERT_FALSE(blocked.has_value());
  EXPECT_FALSE(fs::exists(root_ / "out" / (".busy." + std::to_string(::getpid()) + ".tmp")));
  // The check above knows just one temporary name. This scan catches any other that ends in
  // `.tmp`.
  for (const auto& e : fs::directory_iterator(root_ / "out"))
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();

  // Keeps the read root but has no write root. All three writing calls must give the same message,
  // which names the option to set.
  AutomationRoots read_only{roots_.read, nullptr};
  const std::string no_write = "file access is not granted: no write root (start the server with --write-root <dir>)";
  EXPECT_EQ(write_file_beneath(read_only, "x", bytes_of("x")).error().text(), no_write);
  std::string name;
  EXPECT_EQ(open_write_folder_beneath(read_only, "x", name).error().text(), no_write);
  EXPECT_EQ(create_dir_beneath(read_only, "x").error().text(), no_write);
}

// A write over an existing file (a saved archive, an exported material)
// keeps the file's permissions: a private package stays private, and one
// marked read-only is refused and left as it is.
TEST_P(BeneathTest, AReplacedFileKeepsItsPermissions) {
  struct Case {
    const char* name;
    fs::perms mode;
    bool written;
  };
  const Case cases[] = {{"private.olvx", fs::perms(0600), true},
                        {"shared.olvx", fs::perms(0664), true},
                        {"locked.olvx", fs::perms(0444), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spit(root_ / c.name, "old");
    // Set after the content is written, since a file with mode 0444 could not normally be opened
    // for writing. Setting it explicitly also gives exactly 0664, whatever the umask.
    fs::permissions(root_ / c.name, c.mode);
    auto w = write_file_beneath(roots_, c.name, bytes_of("new"));
    EXPECT_EQ(w.has_value(), c.written);
    // Renaming over a file needs write permission on the folder, not on the file, so a plain
    // rename would replace `locked.olvx`. The refusal has to come from the target's own mode.
    if (!w) {
      EXPECT_EQ(w.error().text(), std::string("I/O: write `") + c.name + "` failed: Permission denied (os error 13)");
    }
    EXPECT_EQ(slurp(root_ / c.name), c.written ? "new" : "old");
    // Checked for the refused write too: the mode must be the same whether or not the content
    // changed.
    EXPECT_EQ(fs::status(root_ / c.name).permissions(), c.mode);
  }
  for (const auto& e : fs::directory_iterator(root_))
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
}

// `Bool()` gives false and true, and the names make a failing run show which lookup it used.
INSTANTIATE_TEST_SUITE_P(Openat2, BeneathTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Openat2" : "Walk"; });

TEST(FileAccessTest, DeniedHostAndRootOptions) {
  EXPECT_EQ(FileAccess::denied().read("a.sbs").error().text(),
            "file access is not granted: start the server with --read-root <dir>");
  // Host access takes an absolute path, which the rules for paths beneath a root would refuse.
  auto missing = FileAccess::host().read("/nonexistent/olvenic/x.sbs");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().text().starts_with("I/O: cannot read /nonexistent/olvenic/x.sbs: "));

  auto none = roots_from_options({});
  ASSERT_TRUE(none.has_value());
  // Giving no options is not an error: the result simply denies access.
  EXPECT_EQ(none->kind(), FileAccess::Kind::Denied);
  // An empty value is refused even though an earlier `--read-root` was usable.
  auto empty = roots_from_options({{"--read-root", "/tmp"}, {"--read-root", ""}});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().text(), "the automation read root is empty");
  auto bad = roots_from_options({{"--write-root", "/nonexistent/olvenic"}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().text().starts_with("I/O: cannot open write root `/nonexistent/olvenic`: "));
  // One root is enough for `Rooted`. The missing one is reported only when something is read.
  auto write_only = roots_from_options({{"--write-root", fs::temp_directory_path().string()}});
  ASSERT_TRUE(write_only.has_value());
  EXPECT_EQ(write_only->kind(), FileAccess::Kind::Rooted);
  EXPECT_EQ(write_only->read("x").error().text(),
            "file access is not granted: no read root (start the server with --read-root <dir>)");
}

TEST(HostPathCommandTest, GuardsCommandsWithHostPaths) {
  struct Case {
    std::string id;
    std::string args;
    bool allowed;
  };
  // Commands starting with `file.` are refused even without a path, as `file.export` with `{}`
  // shows, except for the few that create something new. Other commands are refused when `path` or
  // `dir` is present and not null, and an empty string counts as present. `files.x` shows that the
  // dot belongs to the prefix.
  const Case cases[] = {
      {"graph.node.add", R"({"def":"uniform","path":null})", true},
      {"graph.node.add", R"({"def":"uniform","dir":"x"})", false},
      {"graph.node.add", R"({"path":""})", false},
      {"file.export", "{}", false},
      {"file.export", "null", false},
      {"file.open", R"({"path":null})", false},
      {"file.newPackage", "{}", true},
      {"file.newPackage", R"({"path":"a.sbs"})", false},
      {"file.new", R"({"template":"pbr"})", true},
      {"file.newAtomicSample", "null", true},
      {"view.3d.loadMesh", R"({"path":"m.obj"})", false},
      {"files.x", "[]", true},
  };
  for (const Case& c : cases) {
    auto r = check_host_path_command(c.id, *parse_json(c.args));
    EXPECT_EQ(r.has_value(), c.allowed) << c.id << " " << c.args;
    if (!r) {
      EXPECT_EQ(r.error().text(), "`" + c.id +
                                      "` with host paths is disabled for automation; use package_open, "
                                      "package_save, bitmap_import or outputs_export");
    }
  }
}

}  // namespace host_files_test
}  // namespace olv
