// Packages, bitmaps, outputs and materials through the backend's file access.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include "automation/headless.hpp"
#include "formats/archive/adjacent_resources.hpp"
#include "engine/inspect.hpp"
#include "engine/session.hpp"
#include "formats/codecs/export_image.hpp"
#include "engine/tests/command_args.hpp"

namespace fs = std::filesystem;

namespace olv {
namespace headless_files_test {

// The report without what differs from cook to cook (timings, cache hits).
Json without_timings(Json v) {
  if (JsonObject* o = v.if_object()) {
    // Erased before the loop, so the recursion below removes both keys at every depth of the
    // report.
    o->erase("ms");
    o->erase("cached");
    // The keys assigned are already in the object, so the loop replaces values and adds no entries
    // while it walks them.
    for (const auto& entry : o->entries()) (*o)[entry.first] = without_timings(entry.second);
  } else if (JsonArray* a = v.if_array()) {
    for (Json& e : *a) e = without_timings(e);
  }
  return v;
}

// Gives each test a folder of its own under the system's temporary folder. `fails` and `succeeds`
// dispatch a request and record a failure when the outcome is the other one, then let the test go
// on.
class HeadlessFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The process id and the test name keep runs at the same time apart. Removing the folder first
    // clears what an earlier run with the same id may have left.
    root_ = fs::temp_directory_path() / ("olvenic-headless-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  HeadlessBackend rooted() {
    // The same folder is the read root and the write root, so what one backend saves another one
    // can open. Each call gives a new session on the same files, which the tests use to reopen
    // without anything already loaded.
    auto roots = open_automation_roots(root_.string(), root_.string());
    EXPECT_TRUE(roots.has_value());
    return HeadlessBackend::open_sample(FileAccess::rooted(*roots));
  }
  std::string fails(HeadlessBackend& b, std::string_view method, std::string_view params) {
    auto r = b.dispatch(method, test::args(params));
    EXPECT_FALSE(r.has_value()) << method << " " << params;
    // Empty on an unexpected success, so the caller's comparison with an error text fails as well.
    return r ? std::string() : r.error().text();
  }
  Json succeeds(HeadlessBackend& b, std::string_view method, std::string_view params) {
    auto r = b.dispatch(method, test::args(params));
    EXPECT_TRUE(r.has_value()) << method << " " << params << ": " << (r ? "" : r.error().text());
    return r ? *r : Json();
  }
  fs::path root_;
};

TEST_F(HeadlessFilesTest, SavesLooseAndArchivedPackagesBeneathTheRoot) {
  HeadlessBackend b = rooted();
  const std::string no_file =
      "the package has no file yet (new, or opened from another program): give a `path`";
  EXPECT_EQ(fails(b, "package.save", "{}"), no_file);

  Json saved = succeeds(b, "package.save", R"({"path":"out"})");
  // The name `out` has no extension and is saved as a loose package, `out.sbs`, with a `resources`
  // folder beside it. The reply gives the path relative to the root, not the host path.
  EXPECT_EQ(json_text(saved.get("path") ? *saved.get("path") : Json()), R"("out.sbs")");
  EXPECT_TRUE(fs::is_regular_file(root_ / "out.sbs"));
  EXPECT_TRUE(fs::is_directory(root_ / "resources"));
  EXPECT_EQ(*saved.get("bytes"), Json(fs::file_size(root_ / "out.sbs")));
  EXPECT_FALSE(b.session().package.modified);
  // Without a path it goes where the last save went.
  EXPECT_EQ(*succeeds(b, "package.save", "null").get("path"), Json("out.sbs"));
  // The extension is added before the path is checked, so the refusal of `../x` names `../x.sbs`.
  EXPECT_EQ(fails(b, "package.save", R"({"path":"../x"})"),
            "path rejected (empty, `.` or `..` component): `../x.sbs`; use a forward-slash path relative to the "
            "workspace root");

  // A path ending in a folder names no file, beneath the roots as on the host.
  const std::pair<std::string, std::string> folders[] = {{"out/", "out/package.sbs"}, {"out/..", "out/../package.sbs"}};
  for (const auto& [path, suggested] : folders)
    EXPECT_EQ(fails(b, "package.save", R"({"path":")" + path + R"("})"),
              "`" + path + "` is a folder: give the package a file name in it, such as `" + suggested + "`");
  // The refused saves made no folder: `out.sbs` exists, `out` does not.
  EXPECT_FALSE(fs::exists(root_ / "out"));
  // The folder of an archive must exist already.
  EXPECT_EQ(b.save_package("pkg/a.olvx").error().text(),
            "cannot save `pkg/a.olvx`: I/O: write `pkg/a.olvx` failed: No such file or directory (os error 2)");
  fs::create_directories(root_ / "pkg");
  Json archived = succeeds(b, "package.save", R"({"path":"pkg/a.olvx"})");
  EXPECT_EQ(*archived.get("bytes"), Json(fs::file_size(root_ / "pkg" / "a.olvx")));

  // An archive reopens to the report it was saved from, again and again.
  HeadlessBackend other = rooted();
  // Just the `graph` part of the reply is kept, without timings, as the text the later reopenings
  // must match.
  const Json first = without_timings(*succeeds(other, "package.open", R"({"path":"pkg/a.olvx"})").get("graph"));
  EXPECT_EQ(*other.session().package.path, "pkg/a.olvx");
  EXPECT_EQ(first.get("nodes")->if_array()->size(), b.session().package.document.graphs[0].nodes.size());
  // Saving what was opened and opening that again takes the package through the archive format
  // twice, so a loss on either trip shows in the comparison.
  succeeds(other, "package.save", R"({"path":"pkg/b.olvx"})");
  HeadlessBackend third = rooted();
  EXPECT_EQ(json_text(without_timings(*succeeds(third, "package.open", R"({"path":"pkg/b.olvx"})").get("graph")),
                      JsonStyle::Pretty),
            json_text(first, JsonStyle::Pretty));
  // Opening it again only activates it, but reads the file first.
  ASSERT_TRUE(third.run_command("file.newAtomicSample", Json()).has_value());
  EXPECT_EQ(json_text(without_timings(*succeeds(third, "package.open", R"({"path":"pkg/b.olvx"})").get("graph")), JsonStyle::Pretty), json_text(first, JsonStyle::Pretty));
  // Three packages: the sample the backend started with, `pkg/b.olvx` and the new atomic sample.
  // The second open of the same path added none.
  EXPECT_EQ(third.session().open_packages().size(), 3u);
  // The package is still open in the session, but with its file gone the open fails instead of
  // just switching to it.
  fs::remove(root_ / "pkg" / "b.olvx");
  EXPECT_TRUE(fails(third, "package.open", R"({"path":"pkg/b.olvx"})").starts_with("I/O: read `pkg/b.olvx` failed: "));
}

// Another program writing the package's file the moment a save beneath the
// root has put it in place is not taken for that save: the next save
// refuses to throw their file away.
TEST_F(HeadlessFilesTest, AFileWrittenRightAfterASaveIsNotTakenForIt) {
  HeadlessBackend b = rooted();
  const auto text = [&] {
    std::ifstream in(root_ / "p.sbs", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The first save counts the steps: the hook gets each step's index and keeps the last one plus
  // one. If the indexes run from 0 to 4, `steps` ends at 5 and `last` is 4.
  int steps = 0;
  g_adjacent_save_step_hook = [&](int step) { steps = step + 1; };
  succeeds(b, "package.save", R"({"path":"p.sbs"})");
  // The last step of a save comes once its file is in place.
  const int last = steps - 1;
  // During the second save the hook overwrites the file at the last step, from inside the save,
  // which leaves no gap between the save and the other program's write.
  g_adjacent_save_step_hook = [&](int step) {
    if (step == last) std::ofstream(root_ / "p.sbs", std::ios::binary) << "their package";
  };
  const std::string add = R"({"id":"graph.node.add","params":{"def":"uniform"}})";
  succeeds(b, "command.run", add);
  succeeds(b, "package.save", "{}");
  // The hook is a global and holds references to this test's locals, so it must be cleared before
  // they go. Left set, it would also write the file again at the last step of a later save.
  g_adjacent_save_step_hook = nullptr;
  // The outside text must have survived the save. Had the hook run before the file was put in
  // place, the save would have replaced it and the rest of the test would prove nothing.
  ASSERT_EQ(text(), "their package");
  succeeds(b, "command.run", add);
  // The file differs from what the save wrote, although it was already so when that save returned.
  // A save that took its record from the file on disk at its end would miss this.
  EXPECT_EQ(fails(b, "package.save", "{}"),
            "cannot save `p.sbs`: `p.sbs` was changed by another program since it was opened or saved here: save "
            "with `overwrite` to replace them, or save to another path");
  EXPECT_EQ(text(), "their package");
}

TEST_F(HeadlessFilesTest, DeniedAccessRefusesAfterPreparing) {
  HeadlessBackend b = HeadlessBackend::open_sample(FileAccess::denied());
  // Saves and exports name the write root, opening and importing the read root, so the hint tells
  // which option is lacking.
  const std::string write_hint = "file access is not granted: start the server with --write-root <dir>";
  EXPECT_EQ(fails(b, "package.save", R"({"path":"a.olvx"})"), write_hint);
  EXPECT_EQ(fails(b, "package.save", R"({"path":"a"})"), write_hint);
  EXPECT_EQ(fails(b, "package.save", R"({"path":"a.sbs"})"), write_hint);
  EXPECT_EQ(fails(b, "package.open", R"({"path":"a.sbs"})"),
            "file access is not granted: start the server with --read-root <dir>");
  EXPECT_EQ(fails(b, "bitmap.import", R"({"path":"a.png"})"),
            "file access is not granted: start the server with --read-root <dir>");
  EXPECT_EQ(fails(b, "outputs.export", R"({"dir":"out"})"), write_hint);
  // A missing or mistyped parameter is reported before the lack of access, here and for the `path`
  // of `material.export` below.
  EXPECT_EQ(fails(b, "outputs.export", "{}"), "`dir` is required");
  EXPECT_EQ(fails(b, "material.export", R"({"path":"m"})"), write_hint);
  EXPECT_EQ(fails(b, "material.export", R"({"path":7})"), "`path` is required");
}

TEST_F(HeadlessFilesTest, MaterialsOutputsAndBitmaps) {
  HeadlessBackend b = rooted();
  fs::create_directories(root_ / "a");
  Json material = succeeds(b, "material.export", R"({"path":"a/b","size":16})");
  EXPECT_EQ(*material.get("path"), Json("a/b.olvmat"));
  EXPECT_EQ(*material.get("bytes"), Json(fs::file_size(root_ / "a" / "b.olvmat")));
  // The extension is recognised whatever its case: `a/C.OLVMAT` is kept as given and gets no
  // second extension.
  EXPECT_EQ(*succeeds(b, "material.export", R"({"path":"a/C.OLVMAT","size":16})").get("path"), Json("a/C.OLVMAT"));

  // A material opens without a file of its own: saving needs a path.
  succeeds(b, "package.open", R"({"path":"a/b.olvmat"})");
  EXPECT_FALSE(b.session().package.path.has_value());
  EXPECT_EQ(fails(b, "package.save", "{}"),
            "the package has no file yet (new, or opened from another program): give a `path`");

  HeadlessBackend fresh = rooted();
  // The folder `.` is the root itself, and the paths in the reply then have no folder part.
  Json here = succeeds(fresh, "outputs.export", R"({"dir":"."})");
  const JsonArray& files = *here.get("files")->if_array();
  ASSERT_FALSE(files.empty());
  for (const Json& f : files) {
    EXPECT_EQ(f.if_string()->find('/'), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(root_ / f.if_string()->str()));
  }
  // `maps` was not there before: the export makes the nested folders itself, unlike the save of an
  // archive.
  Json nested = succeeds(fresh, "outputs.export", R"({"dir":"maps/v1"})");
  EXPECT_TRUE(nested.get("files")->if_array()->front().if_string()->starts_with("maps/v1/"));

  // 4 by 4 pixels with 4 bytes each, 64 bytes in all, which is the size `encode_rgba8_png` is
  // given.
  std::vector<std::uint8_t> rgba(4 * 4 * 4, 200);
  auto png = encode_rgba8_png(rgba, 4, 4);
  ASSERT_TRUE(png.has_value());
  fs::create_directories(root_ / "textures");
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the import reads it.
  std::ofstream(root_ / "textures" / "wood.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  Json first = succeeds(fresh, "bitmap.import", R"({"path":"textures/wood.png"})");
  Json second = succeeds(fresh, "bitmap.import", R"({"path":"textures/wood.png"})");
  // Importing the same file twice gives two resources with different names, where the second does
  // not replace the first.
  EXPECT_NE(*first.get("name"), *second.get("name"));
  EXPECT_EQ(*succeeds(fresh, "bitmap.import", R"({"path":"textures/wood.png","name":"oak"})").get("name"),
            Json("oak"));
}

// A `graph` that is no whole count (-1, a boolean, a text) exports the
// active graph, as an absent one does; an index past the graphs fails.
TEST_F(HeadlessFilesTest, ExportsTakeTheActiveGraphUnlessGivenAnIndex) {
  HeadlessBackend b = rooted();
  // The export without a `graph` is the reference: the others must give as many files, with the
  // same names.
  const Json plain = succeeds(b, "outputs.export", R"({"dir":"plain"})");
  // These are pieces of JSON put into the request as they are. The third is the text `1`, which
  // must not be read as the index 1.
  const char* graphs[] = {"-1", "true", "\"1\"", "[0]"};
  for (std::size_t g = 0; g < std::size(graphs); ++g) {
    const char* graph = graphs[g];
    SCOPED_TRACE(graph);
    const std::string dir = "g" + std::to_string(g);
    const Json files = succeeds(b, "outputs.export", R"({"dir":")" + dir + R"(","graph":)" + graph + "}");
    ASSERT_EQ(files.get("files")->if_array()->size(), plain.get("files")->if_array()->size());
    for (std::size_t i = 0; i < files.get("files")->if_array()->size(); ++i) {
      // The name without its folder: a file `plain/x.png` is expected as `g0/x.png` in the first
      // round.
      const std::string name = fs::path((*plain.get("files")->if_array())[i].if_string()->str()).filename();
      EXPECT_EQ((*files.get("files")->if_array())[i], Json(dir + "/" + name));
    }
    const Json material =
        succeeds(b, "material.export", R"({"path":")" + dir + R"(/m","size":16,"graph":)" + graph + "}");
    EXPECT_EQ(*material.get("path"), Json(dir + "/m.olvmat"));
  }
  // Indexes count from 0 and the sample has one graph, so 1 is the first index past the end.
  EXPECT_EQ(fails(b, "outputs.export", R"({"dir":"x","graph":1})"), "no graph 1");
  EXPECT_EQ(fails(b, "material.export", R"({"path":"x/m","graph":1})"), "no graph 1");
}

TEST_F(HeadlessFilesTest, LooseSaveWithResourcesReopensBeneathTheRoot) {
  HeadlessBackend b = rooted();
  std::vector<std::uint8_t> rgba(4 * 4 * 4, 90);
  auto png = encode_rgba8_png(rgba, 4, 4);
  ASSERT_TRUE(png.has_value());
  std::ofstream(root_ / "stone.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  succeeds(b, "bitmap.import", R"({"path":"stone.png"})");
  fs::create_directories(root_ / "pkg");
  succeeds(b, "package.save", R"({"path":"pkg/mat"})");
  ASSERT_TRUE(fs::is_directory(root_ / "pkg" / "resources"));
  // One import must give one file under `resources`, at whatever depth it lies.
  std::size_t written = 0;
  for (const auto& e : fs::recursive_directory_iterator(root_ / "pkg" / "resources"))
    if (e.is_regular_file()) ++written;
  EXPECT_EQ(written, 1u);
  // Saving again writes the same resource bytes: no collision.
  succeeds(b, "package.save", "{}");

  HeadlessBackend other = rooted();
  succeeds(other, "package.open", R"({"path":"pkg/mat.sbs"})");
  const PackageDocument& doc = other.session().package.document;
  ASSERT_EQ(doc.resources.size(), 1u);
  // The size equals that of the PNG as imported: the resource was stored as the file's bytes, not
  // as decoded pixels.
  EXPECT_EQ(doc.resources[0].data.size(), png->size());

  // Opened without its resource file, the package still saves: the link is
  // kept as it stands (relative to the copy), and the warning names it as
  // the client does.
  const std::string link =
      "resources/" + fs::directory_iterator(root_ / "pkg" / "resources")->path().filename().string();
  // Removed after the link was noted, since the resource's name on disk is chosen by the save.
  fs::remove_all(root_ / "pkg" / "resources");
  HeadlessBackend bare = rooted();
  succeeds(bare, "package.open", R"({"path":"pkg/mat.sbs"})");
  // The copy goes into the same folder, so the relative link reads the same in it as in the
  // original.
  succeeds(bare, "package.save", R"({"path":"pkg/copy.sbs"})");
  std::ifstream in(root_ / "pkg" / "copy.sbs");
  const std::string copy{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(copy.find("<filename v=\"" + link + "\"/>"), std::string::npos) << copy;
  const std::vector<std::string>& log = bare.session().log;
  // The warning must hold the link in the form written in the package, not a path made from it.
  EXPECT_NE(std::ranges::find_if(log, [&](const std::string& line) {
              return line.starts_with("Warning: The resource `") &&
                     line.find("links to `" + link + "`") != std::string::npos;
            }),
            log.end());
  for (const std::string& line : log) EXPECT_EQ(line.find(".olvenic"), std::string::npos) << line;
}

// A save of the command-line program, `serve` or MCP clears the
// temporaries that killed saves of the same file left; those of running
// writers and of other files stay.
TEST_F(HeadlessFilesTest, SavesClearTheTemporariesOfKilledSavesOfTheFile) {
  const pid_t child = ::fork();
  // `_exit` ends the child at once, without running exit handlers or writing out the buffered
  // output it inherited from the test process.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // After `waitpid` the child is gone and its process id stands for a writer that was killed. The
  // id within the name is what tells a dead writer's leftovers from a running one's.
  const std::string dead = "." + std::to_string(child) + ".00c0ffee00c0ffee.tmp";
  // The parent process is running, so a leftover with its id counts as a file still being written.
  const std::string alive = "." + std::to_string(::getppid()) + ".00c0ffee00c0ffee.tmp";
  fs::create_directories(root_ / "pkg");
  HeadlessBackend host = HeadlessBackend::open_sample(FileAccess::host());
  HeadlessBackend served = rooted();
  struct Case {
    // Points to one of the two backends above, which outlive the table.
    HeadlessBackend* backend;
    std::string target;  // as given to the save
    fs::path file;
  };
  const Case cases[] = {
      {&host, (root_ / "host.olvx").string(), root_ / "host.olvx"},
      {&host, (root_ / "host.sbs").string(), root_ / "host.sbs"},
      {&served, "pkg/served.olvx", root_ / "pkg" / "served.olvx"},
      {&served, "pkg/served.sbs", root_ / "pkg" / "served.sbs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const fs::path folder = c.file.parent_path();
    const std::string name = c.file.filename().string();
    // Beside a loose file, also those of its save list and its resources.
    const bool loose = name.ends_with(".sbs");
    // Made here because the leftover in `resources` is also planted beside an archive, whose save
    // must leave it alone.
    fs::create_directories(folder / "resources");
    // For `host.sbs` these are a leftover of the file itself, one of its save list
    // `.host.sbs.saving`, and one of a resource, `resources/tile.png`, each ending in the dead
    // writer's suffix.
    const std::vector<fs::path> gone = {folder / (name + dead), folder / ("." + name + ".saving" + dead),
                                        folder / "resources" / ("tile.png" + dead)};
    // One has the right file but a running writer, the other a dead writer but another file.
    // Either difference is enough to keep it.
    const std::vector<fs::path> kept = {folder / (name + alive), folder / ("other.olvx" + dead)};
    for (const auto& list : {gone, kept})
      for (const fs::path& leftover : list) std::ofstream(leftover) << "half written";
    const auto saved = c.backend->save_package(c.target);
    ASSERT_TRUE(saved.has_value()) << saved.error().text();
    // For a loose package none of the three may remain. For an archive the first must go, while
    // the other two, which belong to loose saves, stay: the expected value is then true for
    // indexes 1 and 2.
    for (std::size_t i = 0; i < gone.size(); ++i) EXPECT_EQ(fs::exists(gone[i]), !loose && i > 0) << gone[i];
    for (const fs::path& leftover : kept) EXPECT_TRUE(fs::exists(leftover)) << leftover;
    // The next case may use the same folder and the same `tile.png` leftover, so what an archive
    // left is removed here. `fs::remove` on a file already gone is no error.
    for (const fs::path& leftover : gone) fs::remove(leftover);
  }
}

// Beneath the roots a package and the files it refers to resolve against
// the read root, whatever the server's working folder, and the texts the
// client sees name paths as it gives them, never as host paths.
TEST_F(HeadlessFilesTest, OpenResolvesAgainstTheReadRootAndNamesPathsAsGiven) {
  // pkg/main.sbs holds an instance of the graph of pkg/dep.sbs, made on the host.
  fs::create_directories(root_ / "pkg");
  {
    HeadlessBackend host = HeadlessBackend::open_sample(FileAccess::host());
    auto run = [&](std::string_view id, const std::string& args) {
      auto r = host.run_command(id, test::args(args));
      EXPECT_TRUE(r.has_value()) << id << ": " << (r ? "" : r.error().text());
    };
    run("file.newPackage", R"({"name":"Dep"})");
    run("file.new", R"({"template":"pbr","size":16,"name":"Base"})");
    // Saved before the instance is made, so that `main.sbs` has a file to refer to.
    ASSERT_TRUE(host.save_package((root_ / "pkg" / "dep.sbs").string()).has_value());
    // Read while `Dep` is the active package: the next command makes `Main` active, and the id is
    // then the way to name `Dep`.
    const std::uint64_t dep = host.session().package.document_id;
    run("file.newPackage", R"({"name":"Main"})");
    run("file.new", R"({"template":"empty","size":16,"name":"Main"})");
    run("graph.instance.add", R"({"graph":"Base","document":)" + std::to_string(dep) + "}");
    ASSERT_TRUE(host.save_package((root_ / "pkg" / "main.sbs").string()).has_value());
  }
  // The two host paths that must not show up in anything the client gets or in the saved file.
  const std::string host_folder = root_.string();
  const std::string cwd = fs::current_path().string();

  HeadlessBackend b = rooted();
  succeeds(b, "package.open", R"({"path":"pkg/main.sbs"})");
  // No warnings means the dependency was found through the read root, as the test does not change
  // the working folder to it.
  EXPECT_TRUE(b.session().package.warnings.empty()) << b.session().package.warnings.front();
  EXPECT_EQ(b.session().package.path, std::optional<std::string>("pkg/main.sbs"));
  // Saved elsewhere beneath the root, the reference is relative again.
  fs::create_directories(root_ / "out");
  succeeds(b, "package.save", R"({"path":"out/copy.sbs"})");
  std::ifstream in(root_ / "out" / "copy.sbs", std::ios::binary);
  const std::string saved{std::istreambuf_iterator<char>(in), {}};
  // From `out/` the dependency lies at `../pkg/dep.sbs`. The reference is worked out anew for the
  // folder of the copy, and without the host's folder in it.
  EXPECT_NE(saved.find("../pkg/dep.sbs"), std::string::npos);
  EXPECT_EQ(saved.find(host_folder), std::string::npos);
  EXPECT_EQ(saved.find(".olvenic"), std::string::npos);

  // Without the dependency the warnings name it as the client would.
  fs::remove(root_ / "pkg" / "dep.sbs");

  // A new backend, since the sessions above opened the package while the dependency was still
  // there.
  HeadlessBackend missing = rooted();
  // A missing dependency does not fail the open; it is reported by a warning.
  const Json again = succeeds(missing, "package.open", R"({"path":"pkg/main.sbs"})");
  // The reply and the last log line are joined, so that the searches below cover both places where
  // a path could appear.
  const std::string text = json_text(again) + json_text(Json(missing.session().log.back()));
  EXPECT_NE(text.find("pkg/dep.sbs"), std::string::npos) << text;
  EXPECT_EQ(text.find(cwd), std::string::npos) << text;
  EXPECT_EQ(text.find(host_folder), std::string::npos) << text;
  EXPECT_EQ(text.find(".olvenic"), std::string::npos) << text;

  // A damaged package: the error names the path as given.
  std::ofstream(root_ / "pkg" / "bad.sbs") << "<?xml version=\"1.0\"?><package><content>";
  // The text stops inside `content`, so the file can be read but not parsed, and the error comes
  // from the parser's side of the open.
  const std::string error = fails(missing, "package.open", R"({"path":"pkg/bad.sbs"})");
  EXPECT_EQ(error.find(cwd), std::string::npos) << error;
  EXPECT_EQ(error.find(".olvenic"), std::string::npos) << error;
}

// An instance made beneath the roots of a graph of another open package
// names that package relative to the file it is saved in, as on the host.
TEST_F(HeadlessFilesTest, AnInstanceOfAnotherOpenPackageSavesALinkThatReopens) {
  fs::create_directories(root_ / "lib");
  fs::create_directories(root_ / "work");
  {
    HeadlessBackend host = HeadlessBackend::open_sample(FileAccess::host());
    // Both packages hold a graph named `Base`, so the name alone does not tell which one an
    // instance means; the document id given below does.
    for (const char* name : {"lib/dep.sbs", "work/main.sbs"}) {
      ASSERT_TRUE(host.run_command("file.newPackage", test::args("{}")).has_value());
      ASSERT_TRUE(host.run_command("file.new", test::args(R"({"template":"pbr","size":16,"name":"Base"})")));
      ASSERT_TRUE(host.save_package((root_ / name).string()).has_value());
    }
  }
  HeadlessBackend b = rooted();
  succeeds(b, "package.open", R"({"path":"lib/dep.sbs"})");
  // Taken before `work/main.sbs` is opened, because that open makes the other package the active
  // one.
  const std::uint64_t dep = b.session().package.document_id;
  succeeds(b, "package.open", R"({"path":"work/main.sbs"})");
  succeeds(b, "command.run",
           R"({"id":"graph.instance.add","params":{"graph":"Base","document":)" + std::to_string(dep) + "}}");
  succeeds(b, "package.save", "{}");
  std::ifstream in(root_ / "work" / "main.sbs", std::ios::binary);
  const std::string saved{std::istreambuf_iterator<char>(in), {}};
  // From `work/` the other package lies at `../lib/dep.sbs`.
  EXPECT_NE(saved.find("<filename v=\"../lib/dep.sbs\"/>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find(".olvenic"), std::string::npos);

  // This session has not opened `lib/dep.sbs`, so the absence of warnings shows that the saved
  // link alone leads to it.
  HeadlessBackend again = rooted();
  succeeds(again, "package.open", R"({"path":"work/main.sbs"})");
  EXPECT_TRUE(again.session().package.warnings.empty()) << again.session().package.warnings.front();
}

// package.save keeps another program's save of the package's file as
// file.save does: refused and left alone, the package unsaved, replaced only
// with `overwrite`; nor does it take another open package's file. Its own
// saves never count as another program's, for file.save either.
TEST_F(HeadlessFilesTest, ASaveKeepsAnotherProgramsSaveOfTheFileUnlessAskedToReplaceIt) {
  auto text_of = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  for (const bool host : {true, false}) {
    for (const char* name : {"p.sbs", "p.olvx"}) {
      SCOPED_TRACE(std::string(host ? "host " : "rooted ") + name);
      HeadlessBackend b = host ? HeadlessBackend::open_sample(FileAccess::host()) : rooted();
      const fs::path file = root_ / name;
      // The path as the client gives it: absolute on the host, relative beneath the roots. The
      // error texts below must repeat it in that form.
      const std::string path = host ? file.string() : std::string(name);
      const std::string at = R"({"path":)" + json_text(Json(path)) + "}";
      succeeds(b, "package.save", at);
      const std::string add_node = R"({"id":"graph.node.add","params":{"def":"uniform"}})";
      succeeds(b, "command.run", add_node);
      // A second save over its own first one must pass: the record of the file has to be renewed
      // by every save, or the package's own write would look like another program's.
      succeeds(b, "package.save", "{}");
      if (host) {
        succeeds(b, "command.run", add_node);
        // On the host the file is also saved by the command `file.save`, and the two ways of
        // saving must recognise each other's files.
        succeeds(b, "command.run", R"({"id":"file.save","params":{}})");
      }
      HeadlessBackend other = host ? HeadlessBackend::open_sample(FileAccess::host()) : rooted();
      succeeds(other, "package.open", at);
      // A `blur` node makes the other session's file differ from what `b` last wrote.
      succeeds(other, "command.run", R"({"id":"graph.node.add","params":{"def":"blur"}})");
      succeeds(other, "package.save", "{}");
      const std::string theirs = text_of(file);
      succeeds(b, "command.run", add_node);
      // Giving the package's own path again is no consent to replace the file: it is refused just
      // like a save without a path.
      for (const std::string& again : {std::string("{}"), at}) {
        EXPECT_EQ(fails(b, "package.save", again),
                  "cannot save `" + path + "`: `" + path +
                      "` was changed by another program since it was opened or saved here: save with `overwrite` "
                      "to replace them, or save to another path");
        EXPECT_EQ(text_of(file), theirs);
        // A refused save must leave the package marked as changed, or the user's edits would seem
        // to be on disk.
        EXPECT_TRUE(b.session().package.modified);
      }
      // `overwrite` without a `path` applies to the package's own file.
      succeeds(b, "package.save", R"({"overwrite":true})");
      EXPECT_NE(text_of(file), theirs);
      EXPECT_FALSE(b.session().package.modified);
      // Another open package's file is not taken.
      succeeds(b, "command.run", R"({"id":"file.newPackage","params":{}})");
      // The new package is now active, while the one that owns this path is still open in the same
      // session, so the save is refused for that reason.
      EXPECT_EQ(fails(b, "package.save", at),
                "cannot save `" + path + "`: another open package already uses this file");
      // The next access mode uses the same two file names, and its first save must find no file
      // there.
      fs::remove(file);
    }
  }
}

// The package's file replaced by another program with a link to another
// file: package.save writes neither through it nor to where it leads unasked.
TEST_F(HeadlessFilesTest, ASaveDoesNotWriteThroughALinkThatReplacedTheFile) {
  HeadlessBackend b = HeadlessBackend::open_sample(FileAccess::host());
  const fs::path file = root_ / "p.sbs";
  const fs::path elsewhere = root_ / "precious.sbs";
  std::ofstream(elsewhere) << "their own file";
  // Makes `p.sbs` an ordinary file that the session knows as its own before the link takes its
  // place.
  succeeds(b, "package.save", R"({"path":)" + json_text(Json(file.string())) + "}");
  succeeds(b, "command.run", R"({"id":"graph.node.add","params":{"def":"uniform"}})");
  fs::remove(file);
  // The name still exists and opens, but leads to a file this session did not write.
  fs::create_symlink(elsewhere, file);
  EXPECT_EQ(fails(b, "package.save", "{}"),
            "cannot save `" + file.string() + "`: `" + file.string() +
                "` was changed by another program since it was opened or saved here: save with `overwrite` "
                "to replace them, or save to another path");
  // Read by its own path and not through the link, to show that the target kept its content.
  std::ifstream in(elsewhere);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "their own file");
  EXPECT_TRUE(b.session().package.modified);
  // Removes the link itself, not the file it points to.
  fs::remove(file);
  fs::remove(elsewhere);
}

// Tries references as they may stand in a package, read from its folder `pkg/`. It does not use
// the fixture, so it makes and removes its own root.
TEST(PackageReferenceTest, OnlyPlainRelativeReferencesAreRead) {
  const fs::path root = fs::temp_directory_path() / ("olvenic-refs-" + std::to_string(::getpid()));
  fs::create_directories(root / "pkg" / "deps");
  std::ofstream(root / "pkg" / "deps" / "d.sbs") << "dep";
  // Without a write root, since reading references needs just the read root.
  auto roots = open_automation_roots(root.string(), std::nullopt);
  ASSERT_TRUE(roots.has_value());
  const FileAccess access = FileAccess::rooted(*roots);
  // The second form is the same reference with spaces around it and a backslash as separator; it
  // must lead to `deps/d.sbs` as the first does.
  for (const char* ok : {"deps/d.sbs", " deps\\d.sbs "})
    EXPECT_TRUE(read_package_reference(access, "pkg/", ok).has_value()) << ok;
  // Refused for their form: empty, absolute, with a scheme or a drive, with an empty, `.` or `..`
  // component. Several of them would lead to the existing file if resolved, so the form alone must
  // stop them. The last one is well formed but has no file.
  for (const char* bad : {"", "/pkg/deps/d.sbs", "sbs://x.sbs", "C:deps/d.sbs", "deps//d.sbs", "./deps/d.sbs",
                          "../pkg/deps/d.sbs", "deps/missing.sbs"})
    EXPECT_FALSE(read_package_reference(access, "pkg/", bad).has_value()) << bad;
  fs::remove_all(root);
}

}  // namespace headless_files_test
}  // namespace olv
