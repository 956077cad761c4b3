// Reading the active package again from its file, and writing copies of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/file_commands.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/session.hpp"
#include "engine/tests/package_fixtures.hpp"
#include "formats/archive/archive_reader.hpp"

namespace olv {
namespace file_reload_test {

namespace fs = std::filesystem;

// Entries come in by value so that they can be moved on into the object. The tests use this both
// for command arguments and for the replies they expect.
Json args(std::vector<JsonObject::Entry> entries) { return Json(JsonObject::from_entries(std::move(entries))); }

// Reading error() from a result that holds a value is undefined, so a success becomes a fixed
// text. A test that expects an error then fails with a readable mismatch.
std::string error_text(const std::expected<Json, EngineError>& r) {
  return r ? std::string("(succeeded)") : r.error().text();
}

// The session's starting package has no file behind it, which the last check of the first test
// relies on. Tests that need a file call open_package_at_path afterwards.
Session new_session() {
  auto lib = std::make_shared<SbsLibrary>();
  return Session(test::package_using("start", {}), lib);
}

// Going through EditTransaction is what marks the package modified and records one undo step; the
// tests below count on both. The ASSERT leaves only this helper, so a failure here does not stop
// the calling test.
void add_node(Session& s) {
  auto r = EditTransaction::run(s, "Add", std::nullopt, [](PackageState& p) -> std::expected<Json, EngineError> {
    (void)p.document.graphs[0].add_node("uniform", {0.0f, 0.0f});
    return Json();
  });
  ASSERT_TRUE(r);
}

std::size_t node_count(const Session& s) { return std::as_const(s.package.document).graphs[0].nodes.size(); }

TEST(FileReload, PutsTheFileBackOnlyWhenEditsAreDiscardedExplicitly) {
  test::TempFolder t;
  const std::string path = t.write("a.sbs", test::sbs_text(test::package_using("a", {})));
  Session s = new_session();
  ASSERT_TRUE(open_package_at_path(s, path));
  // Counted after opening, so it describes the file's content and not the starting package's.
  const std::size_t on_disk = node_count(s);

  // Nothing to lose: no discard needed.
  auto plain = handle_file_reload(s, args({}));
  ASSERT_TRUE(plain) << error_text(plain);
  EXPECT_EQ(*plain, args({{"path", Json(path)}, {"warnings", Json(JsonArray{})}}));

  add_node(s);
  // Only the JSON value true discards edits. The number 1 and the string "true" are refused just
  // like false, and the added node must survive all three attempts.
  for (const Json& discard : {Json(false), Json(1), Json("true")}) {
    EXPECT_EQ(error_text(handle_file_reload(s, args({{"discard", discard}}))),
              "`file.reload`: save the package or explicitly discard its edits");
  }
  EXPECT_EQ(node_count(s), on_disk + 1);

  auto reloaded = handle_file_reload(s, args({{"discard", Json(true)}}));
  ASSERT_TRUE(reloaded) << error_text(reloaded);
  EXPECT_EQ(node_count(s), on_disk);
  EXPECT_FALSE(s.package.modified);
  EXPECT_EQ(s.package.path, path);
  // A reload is not an undoable step: the step that add_node recorded is gone too.
  EXPECT_TRUE(s.package.history.undo.empty());

  // A file that is gone fails and keeps the package as it was.
  add_node(s);
  // The edit is made before the file disappears, so the failed reload has something to lose. Even
  // with discard set to true, the old package stays until the new one has been read.
  fs::remove(path);
  EXPECT_EQ(error_text(handle_file_reload(s, args({{"discard", Json(true)}}))),
            "`file.reload`: " + path + ": No such file or directory (os error 2)");
  EXPECT_EQ(node_count(s), on_disk + 1);
  EXPECT_TRUE(s.package.modified);

  Session fresh = new_session();
  EXPECT_EQ(error_text(handle_file_reload(fresh, args({}))), "`file.reload`: the package has no file to reload");
}

TEST(FileReload, ReusesTheDependenciesAlreadyLoaded) {
  test::TempFolder t;
  const std::string dep = t.write("dep.sbs", test::sbs_text(test::package_using("dep", {})));
  const std::string user = t.write("user.sbs", test::sbs_text(test::package_using("user", {dep})));
  Session s = new_session();
  ASSERT_TRUE(open_package_at_path(s, user));
  // Taken before the reload, to compare with what the document holds for the same path afterwards.
  const auto loaded = s.package.document.dependencies.at(dep);

  std::vector<std::string> reads;
  // Records each reference as its own string, since a view need not outlive the call, and then
  // hands the request to the host loader so that the reload really reads the file.
  const ReferenceLoader counting = [&](std::string_view folder, std::string_view reference) {
    reads.emplace_back(reference);
    return host_reference_loader()(folder, reference);
  };
  auto r = handle_file_reload(s, args({}), counting);
  ASSERT_TRUE(r) << error_text(r);
  EXPECT_EQ(reads, (std::vector<std::string>{user}));  // the package itself, not its dependency
  EXPECT_EQ(s.package.document.dependencies.at(dep), loaded);
}

TEST(FileSaveCopyAs, WritesElsewhereAndLeavesTheSessionAlone) {
  test::TempFolder t;
  const std::string path = t.write("a.sbs", test::sbs_text(test::package_using("a", {})));
  Session s = new_session();
  ASSERT_TRUE(open_package_at_path(s, path));
  add_node(s);

  // Null, a number and a text of only blanks all count as having no path.
  for (const Json& bad : {Json(), Json("  \t"), Json(4)}) {
    EXPECT_EQ(error_text(handle_file_save_copy_as(s, args({{"path", bad}}))),
              "`file.saveCopyAs`: a nonempty path is required");
  }
  // The second name has no extension. It becomes a.sbs, the open package's own file, so the
  // comparison has to use the completed name. The third is refused because it is not a local file.
  for (const std::string& taken : {path, t / "a", std::string("sbs://functions.sbs")}) {
    EXPECT_EQ(error_text(handle_file_save_copy_as(s, args({{"path", Json(taken)}}))),
              "`file.saveCopyAs`: choose a local file that is not already open");
  }

  // This extension selects the archive format, so the copy is read back with the archive reader.
  // The two documents are then compared through their SBS text.
  const std::string archive = t / "x.olvx";
  const auto r = handle_file_save_copy_as(s, args({{"path", Json(archive)}}));
  ASSERT_TRUE(r) << error_text(r);
  const std::string bytes = test::read_text(archive);
  EXPECT_EQ(*r, args({{"bytes", Json(bytes.size())}, {"path", Json(archive)}}));
  auto copy = read_package_archive(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), archive);
  ASSERT_TRUE(copy);
  EXPECT_EQ(test::sbs_text(copy->document), test::sbs_text(s.package.document));
  EXPECT_EQ(s.package.path, path);
  EXPECT_TRUE(s.package.modified);
  // The one step is add_node's. Saving a copy neither adds a step nor clears the modified flag,
  // because the session's own file is still out of date.
  EXPECT_EQ(s.package.history.undo.size(), 1u);

  // Other names get the SBS extension unless they have one in any case.
  ASSERT_TRUE(handle_file_save_copy_as(s, args({{"path", Json(t / "copy")}})));
  EXPECT_TRUE(fs::exists(t.path() / "copy.sbs"));
  ASSERT_TRUE(handle_file_save_copy_as(s, args({{"path", Json(t / "Copy.SBS")}})));
  EXPECT_TRUE(fs::exists(t.path() / "Copy.SBS"));
}

}  // namespace file_reload_test
}  // namespace olv
