// Package file sets: entry names, resource sharing and failures, the
// dependency walk and its digest folder, and the archive bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "formats/archive/package_files.hpp"
#include "formats/archive/zip.hpp"
#include "formats/tests/package_fakes.hpp"
#include "formats/tests/zip_fixture.hpp"

namespace olv {
namespace package_files_test {

using test::bytes_of;
using test::fake_text;
using test::make_resource;
using test::package_referring;
using test::shared;

// Gives the 16 lowercase digits, padded with zeros, that a digest has in entry names: 0xab becomes
// 00000000000000ab. The buffer holds those 16 and the terminating NUL. The cast makes the argument
// match %llx where std::uint64_t is unsigned long.
std::string hex(std::uint64_t v) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
  return buffer;
}

// The names come out in the iteration order of `entries`. Tests compare them with lists in byte
// order and take keys(files)[1] as the first entry after the main text, so they depend on that
// order.
std::vector<std::string> keys(const PackageFiles& files) {
  std::vector<std::string> out;
  for (const auto& [name, data] : files.entries) out.push_back(name);
  return out;
}

std::string text_of(const PackageFiles& files, const std::string& name) {
  const auto it = files.entries.find(name);
  if (it == files.entries.end() || !it->second.bytes) return "<none>";
  return std::string(it->second.bytes->begin(), it->second.bytes->end());
}

// A failure is recorded but does not stop the caller, which goes on with an empty PackageFiles.
// Tests that pass no writer look for SBS markup in the text; those that pass fake_text compare its
// short pkg, ref and res lines.
PackageFiles collect(const PackageDocument& doc, std::string_view target, bool archive,
                     const PackageTextWriter& writer = {}) {
  auto files = collect_package_files(doc, target, archive, writer);
  EXPECT_TRUE(files) << (files ? "" : files.error().message);
  return files ? std::move(*files) : PackageFiles{};
}

// The counterpart of `collect` for calls that must fail. An unexpected success is recorded here
// and gives an empty string, which then fails the caller's comparison with the message as well.
std::string collect_error(const PackageDocument& doc, bool archive, const PackageTextWriter& writer = {}) {
  auto files = collect_package_files(doc, "p.olvx", archive, writer);
  EXPECT_FALSE(files);
  return files ? std::string() : files.error().message;
}

// Returns what the command printed followed by "exit N", so a caller can search one string for
// both output and result. Standard error is included only where the command redirects it with
// 2>&1. If popen fails the result is empty and contains no "exit" at all.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    // pclose gives a wait status, not the plain exit code: exit code 1 usually shows as 256. Zero
    // still means a normal exit with code 0, which is why callers look for "exit 0" and no other
    // number.
    out += "exit " + std::to_string(::pclose(p));
  }
  return out;
}

// Two entries come out of a set that lists one: `entries` holds just package.sbs, and the archive
// writer adds the resources/ folder itself, ahead of it.
TEST(PackageArchive, EmptyPackageHasTwoEntriesAndTheSameBytesEveryTime) {
  const PackageDocument doc("empty");
  const PackageFiles files = collect(doc, "whatever.olvx", true);
  EXPECT_EQ(keys(files), std::vector<std::string>{"package.sbs"});
  const auto first = write_package_archive(files);
  // Collects the files anew instead of reusing `files`, so the equality below covers the
  // collecting step as well as the archive writer.
  const auto second = write_package_archive(collect(doc, "whatever.olvx", true));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);

  auto zip = ZipReader::open(*first);
  ASSERT_TRUE(zip);
  ASSERT_EQ(zip->entry_count(), 2u);
  EXPECT_EQ(zip->entry(0)->name, "resources/");
  EXPECT_EQ(zip->entry(1)->name, "package.sbs");
  // Method 8 is deflate in the Zip format; 0 is stored.
  EXPECT_EQ(zip->entry(1)->method, 8);

  if (run("command -v zipinfo unzip >/dev/null; echo").find("exit 0") == std::string::npos) return;
  test::ScratchDir dir;
  const auto path = dir / "empty.olvx";
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before unzip opens it; a named stream would still be holding its buffer.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(first->data()), static_cast<std::streamsize>(first->size()));
  const std::string tested = run("unzip -t '" + path.string() + "' 2>&1");
  EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
  EXPECT_NE(tested.find("exit 0"), std::string::npos) << tested;
  const std::string listing = run("zipinfo -T '" + path.string() + "' 2>&1");
  // zipinfo -T prints times as yyyymmdd.hhmmss. The start of 1980 is the earliest date a Zip entry
  // can hold, and a fixed one keeps the clock out of the archive bytes.
  EXPECT_NE(listing.find("19800101.000000 resources/"), std::string::npos) << listing;
  EXPECT_NE(listing.find("19800101.000000 package.sbs"), std::string::npos) << listing;
}

// The photo is 5000 equal bytes, which deflate would shrink to almost nothing. Method 0 for it
// therefore shows that the choice follows the kind of file and not the gain.
TEST(PackageArchive, StoresBitmapsAndDeflatesTexts) {
  PackageDocument doc("p");
  doc.resources.push_back(make_resource("Photo", "photo.png", std::vector<std::uint8_t>(5000, 7)));
  doc.resources.push_back(make_resource("Logo", "logo.svg", bytes_of("<svg/>")));
  const auto bytes = write_package_archive(collect(doc, "p.olvx", true));
  ASSERT_TRUE(bytes);
  auto zip = ZipReader::open(*bytes);
  ASSERT_TRUE(zip);
  std::map<std::string, int> methods;
  for (std::uint64_t i = 0; i < zip->entry_count(); ++i) methods[zip->entry(i)->name] = zip->entry(i)->method;
  // Expected names are built from the hash the document holds, so the test fixes the shape of the
  // name without spelling out a digest.
  const std::string photo = "resources/photo-" + hex(doc.resources[0].data.hash) + ".png";
  const std::string logo = "resources/logo-" + hex(doc.resources[1].data.hash) + ".svg";
  EXPECT_EQ(methods, (std::map<std::string, int>{{"resources/", 0}, {"package.sbs", 8}, {photo, 0}, {logo, 8}}));
}

// The stem comes from the resource's name and the extension from its file name; the digest in
// between comes from the bytes.
TEST(PackageFiles, ResourceEntriesAreNamedByStemDigestAndExtension) {
  struct Case {
    const char* name;
    const char* file;
    std::string stem_and_dot;  // before the digest
    const char* extension;
  };
  // Traced through the rows: # becomes _ and ASCII letters turn lower case, while É keeps its
  // case. A file name with no extension gives bin. The long stem is cut to 40 characters, ending
  // at "that", and the long extension to 16, ending at "longert".
  const Case cases[] = {
      {"Brick Wall #2", "photo.PNG", "brick wall _2", "png"},
      {"Noise", "noise", "noise", "bin"},
      {"An exceptionally long resource name that goes on", "x.ExtensionLongerThanSixteen",
       "an exceptionally long resource name that", "extensionlongert"},
      {"Écorce", "b.Jpeg", "Écorce", "jpeg"},
  };
  for (const Case& c : cases) {
    PackageDocument doc("p");
    // The name doubles as the content, so each case has a digest of its own.
    doc.resources.push_back(make_resource(c.name, c.file, bytes_of(c.name)));
    const PackageFiles files = collect(doc, "p.olvx", true);
    const std::string entry = "resources/" + c.stem_and_dot + "-" + hex(doc.resources[0].data.hash) + "." + c.extension;
    EXPECT_EQ(keys(files), (std::vector<std::string>{"package.sbs", entry})) << c.name;
    // This compares the two pointers, so a copy with equal content would fail.
    EXPECT_EQ(files.entries.at(entry).bytes, doc.resources[0].data.bytes) << "bytes are shared, not copied";
    // The saved text links the file instead of embedding it.
    const std::string text = text_of(files, "package.sbs");
    EXPECT_NE(text.find("<filename v=\"" + entry + "\"/>"), std::string::npos) << text;
    EXPECT_EQ(text.find("binembedded"), std::string::npos);
  }
}

// The three names differ only in case and all give the stem wood, and the bytes are equal. The two
// .png resources therefore arrive at one entry name and share it, while the .jpg needs a second
// entry.
TEST(PackageFiles, EqualResourcesShareOneFileOtherExtensionsDoNot) {
  PackageDocument doc("p");
  doc.resources.push_back(make_resource("Wood", "a.png", bytes_of("same")));
  doc.resources.push_back(make_resource("wood", "b.png", bytes_of("same")));
  doc.resources.push_back(make_resource("WOOD", "c.jpg", bytes_of("same")));
  const PackageFiles files = collect(doc, "p.olvx", true);
  const std::string h = hex(doc.resources[0].data.hash);
  // The .jpg was added last but is listed first, because the order is that of the names and not of
  // the resources.
  EXPECT_EQ(keys(files),
            (std::vector<std::string>{"package.sbs", "resources/wood-" + h + ".jpg", "resources/wood-" + h + ".png"}));
  // The document itself keeps its bytes.
  EXPECT_EQ(doc.resources[0].data.size(), 4u);
  // The link written into the saved text belongs to the output; the caller's resource does not
  // become a linked one.
  EXPECT_TRUE(doc.resources[0].source_reference.empty());
}

// What could not be read stays inside the SBS text as it was read, in both
// layouts, and never holds the rest of the package back.
TEST(PackageFiles, ResourcesWithoutBytesAreSavedAsTheyWereRead) {
  // Each of the first three resources lacks its bytes for another reason: a link that was not
  // found, no data at all, and embedded data that could not be decoded. The fourth is sound and
  // must still get its own file.
  PackageDocument doc("p");
  doc.resources.push_back(make_resource("Linked", "wood.png", {}, "textures/wood.png"));
  doc.resources.push_back(make_resource("Empty", "wood.png", {}));
  doc.resources.push_back(make_resource("Damaged", "tile.png", {}));
  // The & and < are there to check escaping: the text must hold &amp; and &lt; or the saved XML
  // could not be parsed again.
  doc.resources.back().damaged_data = "AAAAWXic6wzw&<damaged>";
  doc.resources.push_back(make_resource("Good", "good.png", bytes_of("png")));
  for (const bool archive : {false, true}) {
    SCOPED_TRACE(archive ? "archive" : "loose");
    const PackageFiles files = collect(doc, "p.sbs", archive);
    EXPECT_EQ(files.entries.size(), 2u) << "the main text and the one resource with bytes";
    // The warnings follow the order of the resources, and the one with bytes adds none.
    EXPECT_EQ(files.warnings,
              (std::vector<std::string>{
                  "The resource `Linked` links to `textures/wood.png`, which could not be found; the link was saved "
                  "as it stands",
                  "The resource `Empty` has no data; it was saved empty",
                  "The resource `Damaged` holds damaged embedded data; it was saved as it was read"}));
    // The main entry is p.sbs in the loose layout and package.sbs in the archive, so the name is
    // taken from `main_entry`.
    const std::string text = text_of(files, files.main_entry);
    EXPECT_NE(text.find("<filename v=\"textures/wood.png\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<strdata v=\"AAAAWXic6wzw&amp;&lt;damaged&gt;\"/>"), std::string::npos) << text;
  }
}

TEST(PackageFiles, MainEntryFollowsTheTargetName) {
  // A target that already ends in .sbs keeps its name, inner dots and spaces included; "notes" has
  // the extension added. The ? becomes _, while the è stays.
  const std::pair<const char*, const char*> cases[] = {
      {"My Mat.sbs", "My Mat.sbs"},           {"a.b.sbs", "a.b.sbs"}, {"notes", "notes.sbs"},
      {"scene.final.sbs", "scene.final.sbs"}, {"Scène", "Scène.sbs"}, {"what?.sbs", "what_.sbs"},
  };
  for (const auto& [target, entry] : cases) {
    const PackageFiles files = collect(PackageDocument("p"), target, false);
    EXPECT_EQ(files.main_entry, entry);
    EXPECT_EQ(keys(files), std::vector<std::string>{entry});
  }
  // An archive ignores the target's name, and its main entry is package.sbs. A default
  // PackageFiles has no main entry to return, which must be an error and not an empty text.
  EXPECT_EQ(collect(PackageDocument("p"), "My Mat.sbs", true).main_entry, "package.sbs");
  EXPECT_EQ(package_entry_sbs_text(PackageFiles{}).error().message, "The entry SBS is missing");
}

// root -> lib/a.sbs -> b.sbs -> lib/a.sbs (a cycle), root -> sbs://functions.sbs
// (loaded) and sbs://other.sbs (not loaded); b has a resource.
PackageDocument package_with_dependencies(std::string b_name = "b") {
  // lib/a.sbs is referred to twice, so that a test can see both references rewritten to the same
  // entry.
  PackageDocument root =
      package_referring("root", {"lib/a.sbs", "sbs://functions.sbs", "sbs://other.sbs", "lib/a.sbs"});
  PackageDocument b = package_referring(std::move(b_name), {"lib/a.sbs"});
  b.resources.push_back(make_resource("Grain", "grain.png", bytes_of("grain")));
  // Every loaded dependency lies in the root's own map, whichever document refers to it. The cycle
  // between a and b is closed by looking up keys, so the documents do not own each other.
  root.dependencies.emplace("lib/a.sbs", shared(package_referring("a", {"b.sbs"})));
  root.dependencies.emplace("b.sbs", shared(std::move(b)));
  root.dependencies.emplace("sbs://functions.sbs", shared(package_referring("functions", {})));
  return root;
}

TEST(PackageFiles, ArchiveCarriesEveryLoadedDependencyUnderADigestFolder) {
  const PackageDocument doc = package_with_dependencies();
  const PackageFiles files = collect(doc, "p.olvx", true, fake_text);
  // Five entries: the main text, three loaded dependencies and the one resource of b. The cycle
  // must not add a or b a second time.
  ASSERT_EQ(files.entries.size(), 5u);
  // Names in byte order of the references: b.sbs, lib/a.sbs, sbs://functions.sbs.
  const std::string one = keys(files)[1];
  ASSERT_TRUE(one.starts_with("resources/packages/") && one.ends_with("/1.sbs")) << one;
  // Drops the 6 characters of "/1.sbs", leaving the folder without a trailing slash.
  const std::string folder = one.substr(0, one.size() - 6);
  const std::string digest = folder.substr(std::string("resources/packages/").size());
  EXPECT_EQ(digest.size(), 16u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  const std::string grain = folder + "/resources/grain-" + hex(ResourceData(bytes_of("grain")).hash) + ".png";
  EXPECT_EQ(keys(files),
            (std::vector<std::string>{"package.sbs", folder + "/1.sbs", folder + "/2.sbs", folder + "/3.sbs", grain}));
  EXPECT_EQ(text_of(files, "package.sbs"), "pkg root\nref " + folder + "/2.sbs\nref " + folder +
                                               "/3.sbs\nref sbs://other.sbs\nref " + folder + "/2.sbs\n");
  // Inside a dependency, siblings are named from its own folder.
  EXPECT_EQ(text_of(files, folder + "/2.sbs"), "pkg a\nref 1.sbs\n");
  EXPECT_EQ(text_of(files, folder + "/1.sbs"),
            "pkg b\nref 2.sbs\nres Grain resources/grain-" + hex(ResourceData(bytes_of("grain")).hash) + ".png\n");
  EXPECT_TRUE(files.warnings.empty());

  // The folder stays while nothing changes and moves when a dependency does.
  EXPECT_EQ(keys(collect(doc, "p.olvx", true, fake_text)), keys(files));
  // Only the name of b changes, which changes its text and through it the digest in the folder's
  // name.
  EXPECT_NE(keys(collect(package_with_dependencies("b2"), "p.olvx", true, fake_text))[1], one);
  // The document is left as it was.
  EXPECT_EQ(test::references_of(doc), test::references_of(package_with_dependencies()));
}

// The folder is named after what it carries: the same dependency found at
// another place, or read back from an archive anywhere, gives the same
// files, so an archive saved again over itself keeps its bytes.
TEST(PackageFiles, DigestFolderDependsOnWhatIsCarriedNotWhereItLies) {
  // Builds the same root and dependency each time; the key under which the dependency is referred
  // to and found is the one difference.
  const auto using_dependency_at = [](const std::string& key) {
    PackageDocument root = package_referring("root", {key});
    root.resources.push_back(make_resource("Grain", "grain.png", bytes_of("grain")));
    PackageDocument dep = package_referring("dep", {"sbs://other.sbs"});
    dep.resources.push_back(make_resource("Tile", "tile.png", bytes_of("tile")));
    root.dependencies.emplace(key, shared(std::move(dep)));
    return root;
  };
  const PackageFiles first = collect(using_dependency_at("/home/u/B.sbs"), "C.olvx", true, fake_text);
  ASSERT_EQ(first.entries.size(), 4u);
  // The keys stand for another directory, the same archive read back, and another archive with
  // another digest folder. If the key or the old folder entered the digest, saving again would
  // move the files.
  for (const char* key : {"/srv/elsewhere/B.sbs", "olvx:///home/u/C.olvx!/resources/packages/0123456789abcdef/1.sbs",
                          "olvx:///tmp/D.olvx!/resources/packages/fedcba9876543210/1.sbs"}) {
    const PackageFiles again = collect(using_dependency_at(key), "C.olvx", true, fake_text);
    EXPECT_EQ(keys(again), keys(first)) << key;
    EXPECT_EQ(again.entries, first.entries) << key;
  }

  // Dependencies read from an archive keep their numbers, 10 after 9.
  PackageDocument many("root");
  std::vector<std::string> references;
  for (int n = 1; n <= 11; ++n) {
    // In plain byte order the keys would run 1, 10, 11, 2, and d10 would be saved as 2.sbs. The
    // loop at the end catches that, since each number n must still hold dn.
    const std::string key = "olvx:///a.olvx!/resources/packages/D/" + std::to_string(n) + ".sbs";
    references.push_back(key);
    many.dependencies.emplace(key, shared(package_referring("d" + std::to_string(n), {})));
  }
  // Takes over just the graphs, which carry the references, because the dependencies are already
  // in `many`.
  many.graphs = package_referring("root", references).graphs;
  const PackageFiles numbered = collect(many, "a.olvx", true, fake_text);
  // Entry 1 is the folder's 1.sbs even with 10.sbs beside it, because the dot sorts before the
  // digit 0.
  const std::string folder = keys(numbered)[1].substr(0, keys(numbered)[1].rfind('/'));
  for (int n = 1; n <= 11; ++n)
    EXPECT_EQ(text_of(numbered, folder + "/" + std::to_string(n) + ".sbs"), "pkg d" + std::to_string(n) + "\n");
}

// A dependency read from an archive has no file of its own to link to, so a loose save writes it
// out beside the main text. lib/a.sbs is a file already and stays a link, even though it is
// loaded.
TEST(PackageFiles, LooseSaveCarriesOnlyDependenciesReadFromArchives) {
  PackageDocument root = package_referring("root", {"olvx:///in/x.olvx!/resources/packages/D/1.sbs", "lib/a.sbs"});
  root.dependencies.emplace("olvx:///in/x.olvx!/resources/packages/D/1.sbs", shared(package_referring("x", {})));
  root.dependencies.emplace("lib/a.sbs", shared(package_referring("a", {})));
  const PackageFiles files = collect(root, "out.sbs", false, fake_text);
  ASSERT_EQ(files.entries.size(), 2u);
  const std::string dep = keys(files)[1];
  EXPECT_TRUE(dep.starts_with("resources/packages/") && dep.ends_with("/1.sbs")) << dep;
  EXPECT_EQ(text_of(files, "out.sbs"), "pkg root\nref " + dep + "\nref lib/a.sbs\n");
}

TEST(PackageFiles, UnresolvedDependencies) {
  // Neither loaded nor a library alias: the archive could not be complete.
  const PackageDocument lost = package_referring("root", {"lib/x.sbs"});
  // The archive layout turns the missing file into an error, while the loose layout below accepts
  // the same document.
  EXPECT_EQ(collect_error(lost, true, fake_text), "Cannot package missing dependency `lib/x.sbs`");
  EXPECT_EQ(collect(lost, "out.sbs", false, fake_text).entries.size(), 1u) << "a loose save keeps the reference";

  // A reference that was already unresolved when the package was read is kept
  // as it stands, so such a package can still be saved.
  const PackageDocument placeholder = package_referring("root", {"missing://dependency/7"});
  const PackageFiles files = collect(placeholder, "p.olvx", true, fake_text);
  EXPECT_EQ(text_of(files, "package.sbs"), "pkg root\nref missing://dependency/7\n");
  ASSERT_EQ(files.warnings.size(), 1u);
  EXPECT_NE(files.warnings[0].find("`missing://dependency/7`"), std::string::npos);
}

// The five places that name a package are the node's instance, the node's function, a function
// held as a parameter value, the sbs_package parameter and the graph's own function. Each is set
// to old.sbs, hence the five expected references.
TEST(PackageFiles, RewritingReachesEveryKindOfReference) {
  Graph g("g");
  ASSERT_TRUE(g.add_node("instance", {0.0f, 0.0f}));
  g.nodes.back().instance.emplace();
  g.nodes.back().instance->package = "old.sbs";
  FunctionGraph f;
  f.nodes.emplace_back();
  f.nodes.back().instance.emplace();
  f.nodes.back().instance->package = "old.sbs";
  g.nodes.back().functions.emplace("amount", f);
  g.nodes.back().params["f"] = Value::of_function(f);
  g.nodes.back().params["sbs_package"] = Value::of_text("old.sbs");
  // The same text under another parameter name is plain data. It must survive the rewrite, so the
  // rewrite has to go by the parameter and not by the value.
  g.nodes.back().params["other"] = Value::of_text("old.sbs");
  g.function = f;
  CowVector<Graph> graphs{g, Graph("untouched")};
  // This copy shares its graphs with `graphs` until one side is changed, which lets the test see
  // both what was detached and that the old values stayed.
  const CowVector<Graph> before = graphs;
  rewrite_package_references(graphs, {{"old.sbs", "new.sbs"}, {"unused", "x"}});
  EXPECT_EQ(collect_package_references(graphs), std::vector<std::string>(5, "new.sbs"));
  EXPECT_EQ(*graphs[0].nodes[0].params.at("other").as_text(), "old.sbs");
  // as_const selects the const element access, so that taking the address does not itself count as
  // a change. Equal addresses mean that the second graph was not copied.
  EXPECT_EQ(&std::as_const(graphs)[1], &before[1]) << "graphs without a reference stay shared";
  EXPECT_EQ(collect_package_references(before), std::vector<std::string>(5, "old.sbs"));
}

}  // namespace package_files_test
}  // namespace olv
