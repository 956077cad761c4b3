/*
 * Drives opening, saving and creating packages against real files in temporary folders, then
 * checks both the returned JSON and the session left behind. Handlers are mostly called directly;
 * the closing tests go through `execute_command`, which also checks whether a command is
 * available. Opening reads the bytes, parses them and loads linked resources and dependencies, and
 * problems there become warnings that may cost the package its path. Saving picks the format from
 * the extension and rewrites references for the target folder. Refused commands are followed by
 * checks that the session did not change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/file_commands.hpp"
#include "engine/graph_templates.hpp"
#include "engine/session.hpp"
#include "engine/tests/package_fixtures.hpp"
#include "formats/archive/archive_reader.hpp"
#include "formats/material/portable_material.hpp"
#include "formats/sbs/package_reader.hpp"

namespace olv {
namespace file_cmds_test {

namespace fs = std::filesystem;
using test::TempFolder;

Session new_session(PackageDocument doc = test::package_using("start", {})) {
  auto lib = std::make_shared<SbsLibrary>();
  lib->packages.emplace(std::string(kFunctionsLibraryKey), std::make_shared<const PackageDocument>("f"));
  return Session(std::move(doc), lib);
}

Json args(std::vector<JsonObject::Entry> entries) { return Json(JsonObject::from_entries(std::move(entries))); }

// A success turns into ordinary text, so a command that wrongly succeeds shows up as a failed
// comparison. Calling `error()` on a result that holds a value would be undefined.
std::string error_text(const std::expected<Json, EngineError>& r) { return r ? std::string("(succeeded)") : r.error().text(); }

// Eight nodes in a chain: seven wires.
PackageDocument chain_package() {
  PackageDocument doc("chain");
  Graph g("g");
  NodeId last = *g.add_node("uniform", {0.0f, 0.0f});
  for (int i = 1; i < 8; ++i) {
    const NodeId id = *g.add_node("levels", {100.0f * static_cast<float>(i), 0.0f});
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(g.connect(last, "output", id, "input"));
    last = id;
  }
  doc.graphs.push_back(std::move(g));
  return doc;
}

TEST(FileOpen, ArgumentsAndReadFailures) {
  Session s = new_session();
  EXPECT_EQ(error_text(handle_file_open(s, args({}))), "`file.open`: `path` is required");
  // A path of the wrong type is reported exactly like a missing one.
  EXPECT_EQ(error_text(handle_file_open(s, args({{"path", Json(7)}}))), "`file.open`: `path` is required");
  EXPECT_EQ(error_text(handle_file_open(s, args({{"path", Json("/olv-nowhere-8d1/a.sbs")}}))),
            "`file.open`: /olv-nowhere-8d1/a.sbs: No such file or directory (os error 2)");
  TempFolder t;
  const std::string fake = t.write("x.OLVX", "plain text, not a ZIP");
  // The upper-case extension still selects the archive reader. The wanted message comes from that
  // reader itself, given one byte under the same name, so this test does not repeat its wording.
  const auto expected = read_package_archive(std::vector<std::uint8_t>{'p'}, fake);
  ASSERT_FALSE(expected);
  EXPECT_EQ(error_text(handle_file_open(s, args({{"path", Json(fake)}}))), EngineError(expected.error()).text());
  // After four failed opens the session still has its one starting package, and that package is
  // active.
  EXPECT_EQ(s.open_packages().size(), 1u);
  EXPECT_EQ(s.package.document.name, "start");
}

TEST(FileOpen, OpensOncePerFileWhicheverWayItIsNamed) {
  TempFolder t;
  const std::string path = t.write("a/main.sbs", test::sbs_text(chain_package()));
  // The folder link gives the same file a second path, so comparing path strings alone would open
  // it twice.
  fs::create_directory_symlink(t.path() / "a", t.path() / "alias");
  Session s = new_session();
  auto opened = handle_file_open(s, args({{"path", Json(path)}}));
  ASSERT_TRUE(opened) << error_text(opened);
  EXPECT_EQ(*opened, args({{"name", Json("chain")}, {"graphs", Json(1u)}, {"path", Json(path)}, {"warnings", Json(JsonArray{})}}));
  EXPECT_EQ(s.log.back(), "Opened " + path);
  const std::uint64_t id = s.package.document_id;

  // The starting package is made active first; otherwise the unchanged id below would not show
  // that the second open switched to the package already open. The count stays at two.
  s.activate_package(0).value();
  auto again = handle_file_open(s, args({{"path", Json(t / "alias/../alias/main.sbs")}}));
  ASSERT_TRUE(again) << error_text(again);
  EXPECT_EQ(s.package.document_id, id);
  EXPECT_EQ(s.open_packages().size(), 2u);

  // Still read first: a file removed meanwhile fails.
  s.activate_package(0).value();
  fs::remove(path);
  // The file is already open under another name, yet the open fails because reading comes before
  // the search for an open package. The starting package, id 0, therefore stays active.
  EXPECT_TRUE(error_text(handle_file_open(s, args({{"path", Json(t / "alias/main.sbs")}}))).ends_with("(os error 2)"));
  EXPECT_EQ(s.package.document_id, 0u);
}

TEST(FileOpen, ReaderWarningsLeaveThePackageWithoutPath) {
  TempFolder t;
  PackageDocument doc = chain_package();
  Resource r;
  r.name = "lost";
  r.folder = "Resources";
  r.file_name = "lost.png";
  // No such texture is written to the folder, so the resource cannot be loaded.
  r.source_reference = "textures/lost.png";
  doc.resources.push_back(r);
  // An instance node is borrowed from a fixture package to add a dependency that does not exist.
  // It gets id 100 to stay clear of the ids in the chain.
  doc.graphs[0].nodes.push_back(test::package_using("x", {"dep-missing.sbs"}).graphs[0].nodes[1]);
  doc.graphs[0].nodes.back().id = 100;
  const std::string path = t.write("w.sbs", test::sbs_text(doc));
  Session s = new_session();
  const std::size_t logged = s.log.size();
  auto opened = handle_file_open(s, args({{"path", Json(path)}}));
  ASSERT_TRUE(opened) << error_text(opened);
  // A resource that could not be loaded costs the package its path, whereas a missing dependency
  // alone does not.
  EXPECT_TRUE(opened->get("path")->is_null());
  const JsonArray& warnings = *opened->get("warnings")->if_array();
  ASSERT_EQ(warnings.size(), 2u);
  // Resource warnings come before dependency warnings, and the log below keeps that order.
  EXPECT_NE(warnings[0].if_string()->find("could not be loaded"), std::string::npos);
  EXPECT_EQ(*warnings[1].if_string(),
            "Could not resolve " + (t / "dep-missing.sbs") + ": No such file or directory (os error 2)");
  // The log grows by both warnings and one further entry after them.
  ASSERT_EQ(s.log.size(), logged + 3);
  EXPECT_EQ(s.log[logged], "Warning: " + *warnings[0].if_string());
  EXPECT_EQ(s.log[logged + 1], "Warning: " + *warnings[1].if_string());
  // Without a path, a plain save has no target and is refused, so it cannot overwrite the file
  // that was read incompletely.
  EXPECT_EQ(error_text(handle_file_save(s, args({}))),
            "`file.save`: the package has no file yet (new, or opened from another program): give a `path`");
}

TEST(FileOpen, EveryFileAnOpenReadsGoesThroughTheLoader) {
  TempFolder t;
  // The dependency and the texture really exist on disk. If an open read them without asking the
  // loader, it would succeed and the two expected warnings would be missing.
  t.write("dep.sbs", test::sbs_text(test::package_using("Dep", {})));
  t.write("textures/a.png", "linked bytes");
  PackageDocument doc = test::package_using("Main", {"dep.sbs"});
  Resource linked;
  linked.name = "a";
  linked.folder = "Resources";
  linked.file_name = "a.png";
  linked.source_reference = "textures/a.png";
  doc.resources.push_back(linked);
  const std::string main = t.write("main.sbs", test::sbs_text(doc));

  std::vector<std::string> asked;
  const ReferenceLoader only_main = [&](std::string_view folder, std::string_view reference)
      -> std::expected<std::vector<std::uint8_t>, std::string> {
    // Requests are noted as `folder|reference`, or as the bare reference when no folder is given,
    // so the list shows which form each caller used.
    asked.push_back(folder.empty() ? std::string(reference) : std::string(folder) + "|" + std::string(reference));
    // Only the main file is passed on to the host loader; each other request is refused with a
    // text that can be recognised in the warnings.
    if (reference == main) return host_reference_loader()(folder, reference);
    return std::unexpected(std::string("file access is not granted"));
  };
  Session s = new_session();
  ASSERT_TRUE(open_package_at_path(s, main, only_main));
  // The order is part of the check: the package, then its linked resource relative to the package
  // folder, then the dependency, already resolved to a full path.
  EXPECT_EQ(asked, (std::vector<std::string>{main, t.path().string() + "|textures/a.png", t / "dep.sbs"}));
  ASSERT_EQ(s.package.warnings.size(), 2u);
  EXPECT_EQ(s.package.warnings[1], "Could not resolve " + (t / "dep.sbs") + ": file access is not granted");
  EXPECT_FALSE(s.package.path);
  // The unread resource ends up with a full path, so its reference still leads to the texture
  // although the package no longer has a path to resolve it against.
  EXPECT_EQ(s.package.document.resources[0].source_reference, t / "textures/a.png");
}

TEST(FileOpen, DependencyWarningsAloneKeepThePath) {
  TempFolder t;
  const std::string path = t.write("p.sbs", test::sbs_text(test::package_using("P", {"gone.sbs"})));
  Session s = new_session();
  auto opened = handle_file_open(s, args({{"path", Json(path)}}));
  ASSERT_TRUE(opened) << error_text(opened);
  // In contrast to an unread resource, a dependency that cannot be resolved leaves the path in
  // place, so a later save can go back to the same file.
  EXPECT_EQ(*opened->get("path"), Json(path));
  EXPECT_EQ(opened->get("warnings")->if_array()->size(), 1u);
  EXPECT_EQ(s.package.warnings.size(), 1u);
}

TEST(FileOpen, PortableMaterialOpensItsSourceWithTheManifestGraphActive) {
  PackageDocument doc = chain_package();
  // The second graph lies at index 1, so activating it cannot be confused with the default index
  // 0.
  doc.graphs.push_back(Graph("second"));
  Manifest m;
  m.format = std::string(kMaterialFormat);
  m.version = kMaterialVersion;
  m.name = "mat";
  m.graph = "second";
  const std::string text = test::sbs_text(doc);
  auto bytes = write_portable_material(m, {}, std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(bytes);
  TempFolder t;
  const std::string path = t.write("m.olvmat", *bytes);
  Session s = new_session();
  auto opened = handle_file_open(s, args({{"path", Json(path)}}));
  ASSERT_TRUE(opened) << error_text(opened);
  // The package comes from inside the material, so it gets no path, and a plain save cannot
  // replace the material with a package.
  EXPECT_TRUE(opened->get("path")->is_null());
  EXPECT_TRUE(opened->get("warnings")->if_array()->empty());
  EXPECT_EQ(s.package.active_graph, 1u);
  EXPECT_EQ(s.package.material_assignment.graph, std::optional<std::size_t>(1));
}

// The source's instances name packages where the material was made; those
// still there are loaded, the others are warned about.
TEST(FileOpen, PortableMaterialLoadsThePackagesItsSourceInstances) {
  TempFolder t;
  const std::string dep = t.write("lib/dep.sbs", test::sbs_text(test::package_using("Dep", {})));
  const std::string gone = t / "lib/gone.sbs";
  Manifest m;
  m.format = std::string(kMaterialFormat);
  m.version = kMaterialVersion;
  m.graph = "g";
  // Both references are full paths, so they can be followed although the source is embedded in a
  // material lying in another folder.
  const std::string text = test::sbs_text(test::package_using("Main", {dep, gone}));
  auto bytes = write_portable_material(m, {}, std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(bytes);
  const std::string path = t.write("m.olvmat", *bytes);
  Session s = new_session();
  auto opened = handle_file_open(s, args({{"path", Json(path)}}));
  ASSERT_TRUE(opened) << error_text(opened);
  // Loaded dependencies are keyed by their path. Only the missing one adds a warning.
  EXPECT_TRUE(s.package.document.dependencies.contains(dep));
  ASSERT_EQ(s.package.warnings.size(), 1u);
  EXPECT_TRUE(s.package.warnings[0].starts_with("Could not resolve " + gone)) << s.package.warnings[0];
  EXPECT_EQ(opened->get("warnings")->if_array()->size(), 1u);
}

TEST(FileOpen, AtMost64Packages) {
  TempFolder t;
  const std::string path = t.write("p.sbs", test::sbs_text(chain_package()));
  Session s = new_session();
  // The starting package and these 63 make 64, the limit. The file to open is valid, so the count
  // is the only reason left for the refusal.
  for (int i = 0; i < 63; ++i) ASSERT_TRUE(s.add_package(PackageDocument("p"), std::nullopt));
  const std::uint64_t active = s.package.document_id;
  EXPECT_EQ(error_text(handle_file_open(s, args({{"path", Json(path)}}))),
            "`file.open`: at most 64 packages can be open at once");
  EXPECT_EQ(s.package.document_id, active);
}

TEST(FileOpen, MalformedPackagesFailOrWarnAndAFailureChangesNothing) {
  TempFolder t;
  PackageDocument doc = chain_package();
  const std::string text = test::sbs_text(doc);
  Session s = new_session();
  // Gives the loop a real archive to damage next to the plain text. It holds the session's
  // starting package, not the chain.
  ASSERT_TRUE(save_package_to_path(s, t / "whole.olvx"));
  const std::string archive = test::read_text(t.path() / "whole.olvx");
  for (const std::string& source : {text, archive}) {
    // The step grows with the input so that at most 61 positions are tried: 6100 bytes give a step
    // of 101 and cuts at 0, 101 and so on up to 6060.
    for (std::size_t cut = 0; cut < source.size(); cut += 1 + source.size() / 61) {
      std::string mutated = source.substr(0, cut);
      std::string flipped = source;
      // XOR with a value other than zero changes the byte whatever it was, so the flipped copy
      // always differs from the source.
      flipped[cut] = static_cast<char>(flipped[cut] ^ 0x5A);
      for (const std::string& bytes : {mutated, flipped}) {
        const std::size_t open = s.open_packages().size();
        const std::uint64_t active = s.package.document_id;
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        auto r = open_package_path(s, data, std::nullopt, PackagePath{});
        // Damaged input is allowed to open, since a changed byte may still parse. What matters is
        // that a failure neither adds a package nor switches the active one.
        if (!r) {
          EXPECT_EQ(s.open_packages().size(), open);
          EXPECT_EQ(s.package.document_id, active);
        }
        // Successful opens pile up, so the session is emptied well before 64 packages; beyond
        // that, opens would fail because of the limit and not because of the data. Clearing leaves
        // no package open, so one is added again for the active id to refer to.
        if (s.open_packages().size() > 40) {
          s.clear_parked_packages();
          ASSERT_TRUE(s.add_package(PackageDocument("again"), std::nullopt));
        }
      }
    }
  }
}

TEST(FileSave, WritesAnSbsFileOrAnArchiveThatReopen) {
  TempFolder t;
  Session s = new_session(chain_package());
  s.package.modified = true;
  auto saved = handle_file_save(s, args({{"path", Json(t / "out")}}));
  ASSERT_TRUE(saved) << error_text(saved);
  // The name had no extension, so `.sbs` is appended, and the reply and the session both carry the
  // completed path.
  const std::string written = t / "out.sbs";
  EXPECT_EQ(*saved->get("path"), Json(written));
  EXPECT_EQ(*saved->get("bytes"), Json(static_cast<std::uint64_t>(fs::file_size(written))));
  EXPECT_EQ(s.package.path, written);
  EXPECT_FALSE(s.package.modified);
  EXPECT_EQ(s.log.back(), "Saved " + written);

  // A separate session has nothing in memory from the first one, so its eight nodes and seven
  // wires must come from the written file.
  Session other = new_session();
  ASSERT_TRUE(handle_file_open(other, args({{"path", Json(written)}})));
  const Graph& g = other.package.document.graphs[0];
  EXPECT_EQ(g.nodes.size(), 8u);
  EXPECT_EQ(g.connections.size(), 7u);

  // Saving again to its own path works; an archive path writes an archive.
  EXPECT_TRUE(handle_file_save(s, args({})));
  auto archived = handle_file_save(s, args({{"path", Json(t / "copy.Olvx")}}));
  ASSERT_TRUE(archived) << error_text(archived);
  // ZIP files begin with these two letters. The extension is matched without regard to case, and
  // its spelling is kept in the file name.
  EXPECT_EQ(test::read_text(t.path() / "copy.Olvx").substr(0, 2), "PK");
  Session third = new_session();
  ASSERT_TRUE(handle_file_open(third, args({{"path", Json(t / "copy.Olvx")}})));
  EXPECT_EQ(third.package.document.graphs[0].nodes.size(), 8u);
}

TEST(FileSave, RefusesFilesOfOtherPackagesAndLibraryAliases) {
  TempFolder t;
  Session s = new_session(chain_package());
  ASSERT_TRUE(handle_file_save(s, args({{"path", Json(t / "first.sbs")}})));
  // The added package becomes the active one and has no path, so the saves below act on it and not
  // on the first.
  ASSERT_TRUE(s.add_package(PackageDocument("second"), std::nullopt));
  // The extra `./` makes the text differ while the file is the same, so the check has to compare
  // files, not strings.
  EXPECT_EQ(error_text(handle_file_save(s, args({{"path", Json(t / "./first.sbs")}}))),
            "`file.save`: another open package already uses this file");
  EXPECT_FALSE(fs::exists(t.path() / "second.sbs"));

  // A save that cannot write changes nothing of the session.
  s.package.modified = true;
  const std::string failed = error_text(handle_file_save(s, args({{"path", Json("/olv-nowhere-8d1/x.sbs")}})));
  EXPECT_TRUE(failed.ends_with("No such file or directory (os error 2)")) << failed;
  EXPECT_FALSE(s.package.path);
  EXPECT_TRUE(s.package.modified);

  // A package opened from the library keeps its alias as its path, so even a save without
  // arguments reaches the alias check. An alias the library does not hold is refused in the same
  // way.
  ASSERT_TRUE(open_package_at_path(s, "sbs://functions.sbs"));
  ASSERT_EQ(s.package.path, std::optional<std::string>("sbs://functions.sbs"));
  EXPECT_EQ(error_text(handle_file_save(s, args({}))),
            "`file.save`: library aliases cannot be overwritten; save to a local .sbs path");
  EXPECT_EQ(error_text(handle_file_save(s, args({{"path", Json("sbs://mine.sbs")}}))),
            "`file.save`: library aliases cannot be overwritten; save to a local .sbs path");
}

TEST(FileSave, DependencyReferencesAreWrittenRelativeToTheSavedFile) {
  TempFolder t;
  t.write("lib/dep.sbs", test::sbs_text(test::package_using("Dep", {})));
  const std::string main = t.write("src/main.sbs", test::sbs_text(test::package_using("Main", {"../lib/dep.sbs"})));
  Session s = new_session();
  auto opened = handle_file_open(s, args({{"path", Json(main)}}));
  ASSERT_TRUE(opened) << error_text(opened);
  ASSERT_TRUE(opened->get("warnings")->if_array()->empty());
  // The target folder has to exist beforehand; saving into a missing folder fails.
  fs::create_directory(t.path() / "out");
  ASSERT_TRUE(handle_file_save(s, args({{"path", Json(t / "out/deep.sbs")}})));
  // The full path found on opening is turned back into one relative to `out`. Reopening resolves
  // it to the same dependency without warnings, which shows that the written reference really
  // works.
  EXPECT_NE(test::read_text(t.path() / "out/deep.sbs").find("\"../lib/dep.sbs\""), std::string::npos);
  Session again = new_session();
  auto reopened = handle_file_open(again, args({{"path", Json(t / "out/deep.sbs")}}));
  ASSERT_TRUE(reopened) << error_text(reopened);
  EXPECT_TRUE(reopened->get("warnings")->if_array()->empty());
  EXPECT_TRUE(again.package.document.dependencies.contains(t / "lib/dep.sbs"));
}

TEST(PackageFiles, SaveFileNamesAndFreeNames) {
  // Only the ending of the last path component counts. `mat.sbs.bak` gets another `.sbs`, a folder
  // named `folder.sbs` does not help `mat`, and a trailing dot is kept, giving `mat..sbs`.
  const std::pair<const char*, const char*> extensions[] = {
      {"mat.SBS", "mat.SBS"},         {"mat.olvx", "mat.olvx"},   {"mat.sbs.bak", "mat.sbs.bak.sbs"},
      {"mat", "mat.sbs"},             {"folder.sbs/mat", "folder.sbs/mat.sbs"},
      {"mat.", "mat..sbs"},           {"scene.txt", "scene.txt.sbs"}};
  for (const auto& [in, out] : extensions) EXPECT_EQ(with_sbs_extension(in), out) << in;
  EXPECT_TRUE(has_olvx_extension("x.OLVX"));
  // The dot is required, so a file simply called `olvx` does not count as an archive.
  EXPECT_FALSE(has_olvx_extension("olvx"));
  EXPECT_FALSE(has_olvx_extension("x.olvxx"));

  PackageDocument doc("p");
  Resource tile;
  tile.name = "tile";
  tile.folder = "Resources/other";
  doc.resources.push_back(tile);
  Graph g("graphy");
  g.folder = "elsewhere";
  doc.graphs.push_back(g);
  doc.folders.push_back("Resources/sub");
  // The existing `tile` lies in another folder below Resources and still blocks the name. Folders
  // block names only within their parent, so `sub` is taken in `Resources` but free in
  // `Resources/sub`. A graph elsewhere does not interfere.
  EXPECT_EQ(unique_item_name(doc, "Resources", "tile"), "tile_1");
  EXPECT_EQ(unique_item_name(doc, "Resources", "sub"), "sub_1");
  EXPECT_EQ(unique_item_name(doc, "Resources/sub", "sub"), "sub");
  EXPECT_EQ(unique_item_name(doc, "Resources", "graphy"), "graphy");
  // With `tile_1` taken as well, the search moves on to the next number.
  tile.name = "tile_1";
  doc.resources.push_back(tile);
  EXPECT_EQ(unique_item_name(doc, "Resources", "tile"), "tile_2");
}

TEST(PackageFiles, ArchivesKeepReferencesAndLooseFilesMakeThemRelative) {
  PackageDocument doc = test::package_using("p", {"/data/lib/dep.sbs", "sbs://functions.sbs"});
  Resource lost;
  lost.name = "lost";
  lost.folder = "Resources";
  lost.source_reference = "/data/tex/lost.png";
  Session s = new_session(doc);
  s.package.document.dependencies.emplace("/data/lib/dep.sbs", std::make_shared<const PackageDocument>(test::package_using("d", {})));
  // Only the folder part of the target matters for references: the parent of this path is
  // `/data/out`, from which the dependency is `../lib/dep.sbs`. Library aliases are written
  // unchanged.
  auto loose = package_files_for_save(s, "/data/out/..");
  ASSERT_TRUE(loose) << loose.error().text();
  EXPECT_EQ(loose->main_entry, "package.sbs");
  const std::string text = test::read_text_of(loose->entries.at("package.sbs"));
  EXPECT_NE(text.find("\"../lib/dep.sbs\""), std::string::npos);
  EXPECT_NE(text.find("\"sbs://functions.sbs\""), std::string::npos);
  auto archive = package_files_for_save(s, "/data/out/x.olvx");
  ASSERT_TRUE(archive) << archive.error().text();
  // An archive target lies in the same folder, yet its references are not made relative.
  EXPECT_EQ(test::read_text_of(archive->entries.at("package.sbs")).find("../lib"), std::string::npos);
  // The session's document keeps its references.
  EXPECT_EQ(s.package.document.graphs, doc.graphs);
  // Once no package is open, there is nothing to collect, and the call reports an error instead of
  // returning an empty set.
  s.clear_parked_packages();
  auto closed = package_files_for_save(s, "/data/x.sbs");
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().text(), "`package`: The inspected package is no longer open");
}

TEST(FileNew, SizesKindsTemplatesAndNames) {
  Session s = new_session();
  struct SizeCase {
    Json size;
    std::int32_t exponent;
  };
  // Any number is a size: rounded (halves away from zero), clamped to
  // 16 .. 8192 and taken down to a power of two; what is no size is 1024.
  const SizeCase sizes[] = {{Json(16), 4},        {Json(8192), 13},    {Json(512.0), 9},   {Json(), 10},
                            {Json(20), 4},        {Json(1000), 9},     {Json(5000), 12},   {Json(100000), 13},
                            {Json(0), 4},         {Json(1.5), 4},      {Json(1023.5), 10}, {Json(1023.4), 9},
                            {Json(-3), 10},       {Json("big"), 10},   {Json(1e300), 13},  {Json(-1e300), 10},
                            {Json(std::uint64_t{1} << 63), 13}};
  // Worked cases: 1023.5 rounds to 1024 and gives 10, while 1023.4 rounds to 1023, drops to 512
  // and gives 9. 1.5 becomes 2 and is raised to 16, so it gives 4, as 0 does. The negative cases
  // give 10, the same as null and text.
  for (const SizeCase& c : sizes) {
    SCOPED_TRACE(json_text(c.size));
    auto r = handle_file_new(s, args({{"size", c.size}, {"name", Json("sized")}}));
    ASSERT_TRUE(r) << error_text(r);
    // The stored size is an exponent of two for each axis, so 1024 pixels appear as 10.
    EXPECT_EQ(s.package.document.graphs.back().size, (Int2{c.exponent, c.exponent}));
  }
  auto absent = handle_file_new(s, args({{"name", Json("sized")}}));
  ASSERT_TRUE(absent) << error_text(absent);
  EXPECT_EQ(s.package.document.graphs.back().size, (Int2{10, 10}));
  const std::size_t graphs = s.package.document.graphs.size();
  // Kinds and templates are matched with their case, so `Material`, `PBR` and `Empty` are unknown.
  EXPECT_EQ(error_text(handle_file_new(s, args({{"kind", Json("Material")}}))),
            "`file.new`: kind must be material or function");
  EXPECT_EQ(error_text(handle_file_new(s, args({{"template", Json("PBR")}}))), "unknown template `PBR` (empty, pbr, atomics)");
  EXPECT_EQ(error_text(handle_file_new(s, args({{"template", Json("Empty")}}))), "unknown template `Empty` (empty, pbr, atomics)");
  // The folder is added so that it does exist; the refusal then comes from the reserved Resources
  // tree and not from a missing folder.
  s.package.document.folders.push_back("Resources/x");
  EXPECT_EQ(error_text(handle_file_new(s, args({{"folder", Json("Resources/x")}}))),
            "`explorer`: Resources is reserved for assets");
  EXPECT_EQ(error_text(handle_file_new(s, args({{"folder", Json("nope")}}))), "`explorer`: no folder `nope`");
  // None of the five refused commands may have added a graph.
  EXPECT_EQ(s.package.document.graphs.size(), graphs);

  auto first = handle_file_new(s, args({}));
  // Surrounding spaces are trimmed before the name is compared, so it clashes with the first graph
  // and gets `_1`. The earlier graphs were all named `sized` to keep the default name free.
  auto second = handle_file_new(s, args({{"name", Json("  Material_outputs ")}}));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first->get("name"), Json("Material_outputs"));
  EXPECT_EQ(*second->get("name"), Json("Material_outputs_1"));
  EXPECT_EQ(*second->get("kind"), Json("material"));
  // The new graph is appended, made active and assigned as the material, so the three indices have
  // to agree.
  EXPECT_EQ(s.package.active_graph, s.package.document.graphs.size() - 1);
  EXPECT_EQ(s.package.material_assignment.graph, std::optional<std::size_t>(s.package.active_graph));

  auto function = handle_file_new(s, args({{"kind", Json("function")}}));
  ASSERT_TRUE(function);
  EXPECT_EQ(*function, args({{"graph", Json(static_cast<std::uint64_t>(s.package.active_graph))},
                             {"kind", Json("function")},
                             {"name", Json("Function_Graph")}}));
  EXPECT_TRUE(s.package.document.graphs.back().function.has_value());
  EXPECT_EQ(s.undo_active(), std::optional<std::string>("New graph"));
}

TEST(FileNew, WithoutAnOpenPackageMakesAnUntitledOne) {
  Session s = new_session();
  s.clear_parked_packages();
  auto r = handle_file_new(s, args({{"template", Json("empty")}}));
  ASSERT_TRUE(r) << error_text(r);
  EXPECT_TRUE(s.package_open);
  EXPECT_EQ(s.package.document.name, "Untitled package");
  ASSERT_EQ(s.package.document.graphs.size(), 1u);
  // Without a name argument the graph takes its name from the template's label.
  EXPECT_EQ(s.package.document.graphs[0].name, "Empty");
  EXPECT_FALSE(s.package.path);
}

TEST(GraphTemplates, MaterialOutputsTemplate) {
  // The last argument is the exponent, so 11 stands for 2048 pixels a side.
  auto g = build_template_graph("pbr", "Mat", 11);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->name, "Mat");
  EXPECT_EQ(g->size, (Int2{11, 11}));
  ASSERT_EQ(g->nodes.size(), 12u);
  EXPECT_EQ(g->connections.size(), 6u);
  // Nodes 11 and 12 form the last source and output pair, in the row at y 900. Its source has
  // `color_mode` off, while node 1 has it on, so the setting differs between rows.
  const Node& uniform = *g->find_node(11);
  EXPECT_EQ(uniform.def, "uniform");
  EXPECT_EQ(uniform.pos, (Float2{0.0f, 900.0f}));
  EXPECT_EQ(uniform.params.at("color"), Value::of_color({1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(uniform.params.at("color_mode"), Value::of_bool(false));
  const Node& output = *g->find_node(12);
  EXPECT_EQ(output.pos, (Float2{220.0f, 900.0f}));
  EXPECT_EQ(output.params.at("identifier"), Value::of_text("ambientocclusion"));
  EXPECT_EQ(output.params.at("usage"), Value::of_enum(5));
  EXPECT_EQ(g->find_node(1)->params.at("color_mode"), Value::of_bool(true));
  EXPECT_EQ(*g->connection_to(2, "input"), (Connection{1, "output", 2, "input"}));

  auto empty = build_template_graph("empty", "E", 8);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->nodes.empty());
  EXPECT_EQ(empty->size, (Int2{8, 8}));
}

TEST(FileNewPackage, OpensBesideTheActivePackage) {
  Session s = new_session();
  // A copy is taken because the new package replaces the active one, and the old document is
  // compared later in its parked place.
  const PackageDocument before = s.package.document;
  // A name that is not text falls back to the default, whereas an empty text further down is
  // accepted as it is.
  auto r = handle_file_new_package(s, args({{"name", Json(5)}}));
  ASSERT_TRUE(r) << error_text(r);
  EXPECT_EQ(*r, args({{"name", Json("Untitled package")}}));
  ASSERT_EQ(s.package.document.graphs.size(), 1u);
  EXPECT_EQ(s.package.document.graphs[0].name, "New_graph");
  EXPECT_EQ(s.package.document.graphs[0].nodes.size(), 12u);
  // The starting graph belongs to the new package from the outset, so there is no step to undo.
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_EQ(s.parked.at(0).document.graphs, before.graphs);
  ASSERT_TRUE(handle_file_new_package(s, args({{"name", Json("")}})));
  EXPECT_EQ(s.package.document.name, "");
}

TEST(SessionStart, UntitledSessionHasOneEmptyGraph) {
  Session s = Session::new_untitled();
  EXPECT_EQ(s.package.document.name, "Untitled package");
  ASSERT_EQ(s.package.document.graphs.size(), 1u);
  EXPECT_EQ(s.package.document.graphs[0].name, "New_graph");
  // Unlike `handle_file_new_package`, which fills its graph with twelve nodes, a fresh session
  // starts with a graph of the same name and no nodes.
  EXPECT_TRUE(s.package.document.graphs[0].nodes.empty());
  EXPECT_EQ(s.package.document.graphs[0].size, (Int2{10, 10}));
}

}  // namespace file_cmds_test
}  // namespace olv

namespace olv {
namespace file_cmds_test {

TEST(FileCommands, RunThroughTheCatalogue) {
  TempFolder t;
  Session s = new_session(chain_package());
  EXPECT_EQ(error_text(s.execute_command("file.open", args({}))), "`file.open`: `path` is required");
  auto saved = s.execute_command("file.saveAs", args({{"path", Json(t / "via.olvx")}}));
  ASSERT_TRUE(saved) << error_text(saved);
  EXPECT_EQ(*saved->get("path"), Json(t / "via.olvx"));
  auto graph = s.execute_command("file.new", args({{"template", Json("empty")}}));
  ASSERT_TRUE(graph) << error_text(graph);
  EXPECT_EQ(*graph->get("name"), Json("Empty"));
  // With no package open, `file.save` is refused as unavailable before its own path checks can
  // answer. `file.open` stays available, so the session can recover from this state.
  s.clear_parked_packages();
  EXPECT_EQ(error_text(s.execute_command("file.save", args({}))), "`file.save` is not available: no package is open");
  ASSERT_TRUE(s.execute_command("file.open", args({{"path", Json(t / "via.olvx")}})));
  EXPECT_EQ(s.package.document.name, "chain");
}

// The sample opens beside a modified package, which stays open as it was.
TEST(FileCommands, AtomicSampleOpensAsANewPackage) {
  Session s = new_session(chain_package());
  s.package.modified = true;
  const std::uint64_t before = s.package.document_id;
  auto r = s.execute_command("file.newAtomicSample", args({}));
  ASSERT_TRUE(r) << error_text(r);
  EXPECT_EQ(*r->get("graph"), Json("Atomic_sample"));
  EXPECT_NE(s.package.document_id, before);
  EXPECT_FALSE(s.package.path);
  // The earlier package is looked up by its id among the parked ones, where it must keep its
  // modified flag and its name.
  ASSERT_NE(s.find_parked(before), nullptr);
  EXPECT_TRUE(s.find_parked(before)->modified);
  EXPECT_EQ(s.find_parked(before)->document.name, "chain");
}

TEST(GraphTemplates, SameListWhateverTheArgumentsOrSession) {
  Session s = Session::new_untitled();
  const std::string expected =
      R"([{"id":"empty","label":"Empty"},{"id":"pbr","label":"Material outputs"},{"id":"atomics","label":"Atomic sample"}])";
  // Empty, null and unrelated arguments must give the same list, so the command cannot depend on
  // their type or content.
  for (const char* text : {"{}", "null", R"({"kind": 5})"}) {
    auto r = s.execute_command("graph.templates", *parse_json(text));
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(json_text(*r), expected) << text;
  }
  // The list has to be available with no package open too, since `file.new` accepts a template in
  // that state.
  s.clear_parked_packages();
  EXPECT_EQ(json_text(*s.execute_command("graph.templates", Json())), expected);
}

}  // namespace file_cmds_test
}  // namespace olv
