/*
 * Checks how references between packages become paths and how the packages they name are loaded.
 * The path tests run the text functions on fixed strings, and use a temporary folder where links
 * or real folders matter. The loading tests write small packages to disk, build a main document in
 * memory that refers to them, and load its dependencies through a loader that records its reads.
 * Those records show the order of loading and that nothing is read twice, while the returned
 * warnings and the document's dependency map show the outcome.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/package_dependencies.hpp"
#include "engine/package_paths.hpp"
#include "engine/tests/package_fixtures.hpp"
#include "formats/sbs/package_references.hpp"

namespace olv {
namespace package_paths_test {

namespace fs = std::filesystem;
using test::TempFolder;

// Expected results for relative paths are built from the actual working folder, so the tests hold
// wherever they are started.
std::string cwd() { return fs::current_path().string(); }

TEST(PackagePaths, RelativeReferences) {
  struct Case {
    const char* package;
    const char* target;
    const char* expected;
  };
  const Case cases[] = {
      {"/p/a/b/main.sbs", "/p/c/d.sbs", "../../c/d.sbs"},
      {"/p/a/b/main.sbs", "/p/a/b/e.sbs", "e.sbs"},
      {"/p/a/b/main.sbs", "/p/a/b/sub/e.sbs", "sub/e.sbs"},
      {"/p/a/main.sbs", "/q/x.sbs", "../../q/x.sbs"},
      {"main.sbs", "/p/c/d.sbs", "/p/c/d.sbs"},
      {"/p/main.sbs", "lib\\dep.sbs", "lib/dep.sbs"},
      {"/p/main.sbs", "sbs://functions.sbs", "sbs://functions.sbs"},
      {"/p/main.sbs", "olvx:///p/a.olvx!/b.sbs", "olvx:///p/a.olvx!/b.sbs"},
  };
  for (const Case& c : cases) EXPECT_EQ(relative_reference_path(c.package, c.target), c.expected) << c.target;
}

TEST(PackagePaths, CanonicalTextOfMissingAndExistingPaths) {
  // A ".." at the root has nothing to remove and is dropped.
  EXPECT_EQ(canonical_path_text("/../olv-nowhere-8d1/x.sbs"), "/olv-nowhere-8d1/x.sbs");
  EXPECT_EQ(canonical_path_text("/olv-nowhere-8d1/a/../b/./c.sbs"), "/olv-nowhere-8d1/b/c.sbs");
  // The folder does not exist, yet "olv-nowhere-8d1/.." still cancels out, and the rest is
  // anchored at the working folder.
  EXPECT_EQ(canonical_path_text("olv-nowhere-8d1/../b-8d1/./c.sbs"), cwd() + "/b-8d1/c.sbs");
  EXPECT_EQ(canonical_path_text("sbs://a/../b.sbs"), "sbs://a/../b.sbs");

  // A file not made yet in a folder reached through a link: the link is resolved.
  TempFolder t;
  fs::create_directory(t.path() / "real");
  fs::create_directory_symlink(t.path() / "real", t.path() / "link");
  EXPECT_EQ(canonical_path_text(t / "link/new.sbs"), (t.path() / "real/new.sbs").string());
  const std::string file = t.write("real/old.sbs", "x");
  EXPECT_EQ(canonical_path_text(t / "link/../link/old.sbs"), file);
}

TEST(PackagePaths, DependencyReferencesResolveAgainstTheReferringPackage) {
  EXPECT_EQ(resolve_dependency_reference("/olv-nowhere-8d1/a/main.sbs", "../b/dep.sbs"), "/olv-nowhere-8d1/b/dep.sbs");
  // An absolute reference ignores the folder of the referring package.
  EXPECT_EQ(resolve_dependency_reference("/olv-nowhere-8d1/a/main.sbs", "/olv-nowhere-8d1/z.sbs"),
            "/olv-nowhere-8d1/z.sbs");
  EXPECT_EQ(resolve_dependency_reference("main.sbs", "dep.sbs"), cwd() + "/dep.sbs");
  EXPECT_EQ(resolve_dependency_reference("/p/main.sbs", "olvx:///p/a.olvx!/b.sbs"), "olvx:///p/a.olvx!/b.sbs");
  EXPECT_EQ(resolve_dependency_reference("sbs://x/main.sbs", "dep.sbs"), "sbs://x/dep.sbs");
  EXPECT_EQ(resolve_dependency_reference("sbs://x/main.sbs", "../../y.sbs"), "sbs://../../y.sbs");
}

TEST(PackagePaths, PackagePathHoldsTheCanonicalFolder) {
  // A bare file name and an empty path both count as lying in the working folder.
  EXPECT_EQ(resolve_package_path("main.sbs").directory, fs::canonical("."));
  EXPECT_EQ(resolve_package_path("").directory, fs::canonical("."));
  // Without an existing folder there is nothing to canonicalize, so the directory stays unset.
  EXPECT_FALSE(resolve_package_path("/olv-nowhere-8d1/main.sbs").directory);
  TempFolder t;
  fs::create_directory(t.path() / "sub");
  const PackagePath p = resolve_package_path(t / "sub/../sub/main.sbs");
  // The path keeps the spelling it was given; only the directory is cleaned up.
  EXPECT_EQ(p.path, t / "sub/../sub/main.sbs");
  EXPECT_EQ(p.directory, t.path() / "sub");
}

// A loader over the host files that counts what it reads.
struct CountingLoader {
  // One entry per read, in call order: the bare reference when no folder is passed, otherwise
  // "folder|reference".
  std::vector<std::string> reads;
  ReferenceLoader loader() {
    // The lambda holds a pointer to this object, so the object must outlive the loader made from
    // it. Loaders made by repeated calls append to the same list.
    return [this](std::string_view folder, std::string_view reference) {
      reads.push_back(folder.empty() ? std::string(reference) : std::string(folder) + "|" + std::string(reference));
      return host_reference_loader()(folder, reference);
    };
  }
};

TEST(DependencyLoading, MutualReferencesLoadOnceWithoutWarnings) {
  TempFolder t;
  const std::string a = t / "a.sbs", b = t / "b.sbs";
  t.write("a.sbs", test::sbs_text(test::package_using("A", {"b.sbs"})));
  t.write("b.sbs", test::sbs_text(test::package_using("B", {"a.sbs"})));
  // The opened document names both, as an open would after rebasing.
  PackageDocument doc = test::package_using("main", {a, b, a});
  CountingLoader counting;
  EXPECT_TRUE(load_package_dependencies(doc, counting.loader()).empty());
  // The list is a, b, a and is worked from its end: a is read first, then b, which a names. The
  // reference from b back to a and the two remaining entries find their packages already loaded.
  EXPECT_EQ(counting.reads, (std::vector<std::string>{a, b}));
  ASSERT_EQ(doc.dependencies.size(), 2u);
  // The loaded packages name each other by their canonical paths.
  EXPECT_EQ(collect_package_references(doc.dependencies.at(a)->graphs), std::vector<std::string>{b});
  EXPECT_EQ(collect_package_references(doc.dependencies.at(b)->graphs), std::vector<std::string>{a});

  // Loaded entries are not read again, whatever refers to them.
  EXPECT_TRUE(load_package_dependencies(doc, counting.loader()).empty());
  EXPECT_EQ(counting.reads.size(), 2u);
}

TEST(DependencyLoading, LastReferenceAndItsDependenciesFirst) {
  TempFolder t;
  const std::string p = t.write("p.sbs", test::sbs_text(test::package_using("P", {})));
  const std::string q = t.write("q.sbs", test::sbs_text(test::package_using("Q", {"qq.sbs"})));
  const std::string qq = t.write("qq.sbs", test::sbs_text(test::package_using("QQ", {})));
  PackageDocument doc = test::package_using("main", {p, q});
  CountingLoader counting;
  EXPECT_TRUE(load_package_dependencies(doc, counting.loader()).empty());
  // q is last in the list, so it is read first; its own dependency qq comes before p, which has
  // waited since the start.
  EXPECT_EQ(counting.reads, (std::vector<std::string>{q, qq, p}));
}

TEST(DependencyLoading, FailuresBecomeOneWarningEach) {
  TempFolder t;
  const std::string junk = t.write("junk.sbs", "<notapackage/>");
  // Five references with one repeated, so four distinct failures: a file that is absent, a file
  // that is no package, an unknown built-in name and a placeholder scheme.
  PackageDocument doc =
      test::package_using("main", {"olv-nowhere-8d1/missing.sbs", junk, "sbs://olv-no-such-package.sbs",
                                   "olv-nowhere-8d1/missing.sbs", "missing://dependency/7"});
  const std::vector<std::string> warnings = load_package_dependencies(doc);
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_EQ(warnings[0], "Could not resolve missing://dependency/7: the package is not available");
  // The repeat of the missing reference is handled first (last in the list) and only once.
  EXPECT_EQ(warnings[1], "Could not resolve olv-nowhere-8d1/missing.sbs: No such file or directory (os error 2)");
  EXPECT_TRUE(warnings[2].starts_with("Could not resolve sbs://olv-no-such-package.sbs: ")) << warnings[2];
  EXPECT_TRUE(warnings[3].starts_with("Could not resolve " + junk + ": not a Olvenic package: ")) << warnings[3];
  // A failed reference leaves no entry behind, not even an empty one.
  EXPECT_TRUE(doc.dependencies.empty());

  // A loader that refuses every read only gives warnings.
  const ReferenceLoader refuse = [](std::string_view, std::string_view) -> std::expected<std::vector<std::uint8_t>, std::string> {
    return std::unexpected(std::string("file access is not granted"));
  };
  const std::string good = t.write("good.sbs", test::sbs_text(test::package_using("G", {})));
  PackageDocument again = test::package_using("main", {good});
  EXPECT_EQ(load_package_dependencies(again, refuse),
            std::vector<std::string>{"Could not resolve " + good + ": file access is not granted"});
}

TEST(DependencyLoading, BuiltInFunctionsLoadOnceForManyReferences) {
  PackageDocument doc = test::package_using("main", std::vector<std::string>(20, "sbs://functions.sbs"));
  CountingLoader counting;
  load_package_dependencies(doc, counting.loader());
  EXPECT_TRUE(counting.reads.empty());
  ASSERT_EQ(doc.dependencies.size(), 1u);
  EXPECT_FALSE(doc.dependencies.at("sbs://functions.sbs")->graphs.empty());
}

TEST(DependencyLoading, LinkedResourcesOfADependencyResolveInItsFolder) {
  TempFolder t;
  PackageDocument dep = test::package_using("D", {});
  for (const char* link : {"textures/a.png", "textures/b.png"}) {
    Resource r;
    // "textures/" is nine characters long, so the character at index 9 is the letter of the file:
    // "a" or "b".
    r.name = std::string(link).substr(9, 1);
    r.folder = "Resources";
    r.file_name = r.name + ".png";
    r.source_reference = link;
    dep.resources.push_back(std::move(r));
  }
  const std::string path = t.write("lib/dep.sbs", test::sbs_text(dep));
  // Only a.png is written; b.png stays absent to exercise the failing link.
  t.write("lib/textures/a.png", "bytes of a");
  PackageDocument doc = test::package_using("main", {path});
  CountingLoader counting;
  const std::vector<std::string> warnings = load_package_dependencies(doc, counting.loader());
  ASSERT_EQ(doc.dependencies.size(), 1u);
  const PackageDocument& loaded = *doc.dependencies.at(path);
  ASSERT_EQ(loaded.resources.size(), 2u);
  // Read through the loader from the dependency's own folder...
  EXPECT_EQ(*loaded.resources[0].data.bytes, std::vector<std::uint8_t>({'b', 'y', 't', 'e', 's', ' ', 'o', 'f', ' ', 'a'}));
  // Entry 0 is the read of the dependency itself. The link is passed on as written, with the
  // dependency's folder beside it, although the main document lies elsewhere.
  EXPECT_EQ(counting.reads[1], (t.path() / "lib").string() + "|textures/a.png");
  // ...and a link that did not load is kept, made absolute.
  EXPECT_EQ(loaded.resources[1].source_reference, (t.path() / "lib/textures/b.png").string());
  // The missing texture costs one warning and does not stop the dependency from loading.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("could not be loaded"), std::string::npos) << warnings[0];
}

}  // namespace package_paths_test
}  // namespace olv
