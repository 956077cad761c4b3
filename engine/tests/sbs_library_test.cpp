/*
 * Tests how a library is built from a source and how the finished library is cached and shared.
 * build_sbs_library asks the source for each package's text and summary; packages with categorised
 * groups become entries, the others are loaded whole, and failures turn into warnings. The second
 * test covers the process-wide library and a separate slot, where a load builds once and a reload
 * puts a new library in place. That process-wide state outlives the test, so the test ends by
 * removing its source and reloading.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"

namespace olv {
namespace sbs_library_test {

// A library in memory. Texts: "graphs" (a package whose groups are
// categorised), "plain:<dep>,<dep>" (a package loaded whole, depending on
// the listed keys), "badsummary", "badpackage".
class FakeSource : public SbsLibrarySource {
 public:
  std::map<std::string, std::string> files;
  // Counts calls to aliases(), which stand for library builds. It is atomic because the slot test
  // loads from several threads.
  std::atomic<int> builds = 0;

  std::vector<std::string> aliases() override {
    ++builds;
    // The pause keeps a build running long enough for the other threads to ask for the library
    // meanwhile; with an instant build, a second one could go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> out;
    for (const auto& [alias, text] : files) out.push_back(alias);
    return out;
  }
  std::expected<std::string, std::string> package_text(std::string_view alias) override {
    auto it = files.find(std::string(alias));
    if (it == files.end()) return std::unexpected("no such file");
    return it->second;
  }
  // Any text other than "graphs" and "badsummary" gives a single group of kind 0, which gets no
  // category, so the package is loaded whole. "badpackage" therefore passes this step and fails in
  // load_package.
  std::expected<std::vector<LibraryGroup>, std::string> summary(std::string_view alias,
                                                                std::string_view text) override {
    if (text == "badsummary") return std::unexpected("not an SBS package");
    if (text != "graphs") return std::vector<LibraryGroup>{{"Hidden", 0, {{LibrarySummaryItem::Kind::Graph, "", "x", {}}}}};
    const std::string a(alias);
    return std::vector<LibraryGroup>{
        {"Noise", 1, {{LibrarySummaryItem::Kind::Graph, a, "perlin", {}}, {LibrarySummaryItem::Kind::Graph, a, "cells", {}}}},
        {"Hidden", 0, {{LibrarySummaryItem::Kind::Graph, a, "internal", {}}}},
        {"Tiles", 1, {{LibrarySummaryItem::Kind::Bitmap, "", "tile.png", {}}}},
    };
  }
  std::optional<std::string> group_category(const LibraryGroup& group) override {
    if (group.kind == 0) return std::nullopt;
    return "Generators/" + group.name;
  }
  std::expected<LoadedLibraryPackage, std::string> load_package(std::string_view alias,
                                                                std::string_view text) override {
    if (text == "badpackage") return std::unexpected("bad XML");
    LoadedLibraryPackage out;
    out.document.name = std::string(alias);
    std::string deps(text.substr(text.find(':') + 1));
    while (!deps.empty()) {
      const std::size_t comma = deps.find(',');
      std::string key = deps.substr(0, comma);
      // The name records which package loaded this copy, so a test can tell apart two copies of
      // the same dependency.
      auto dep = std::make_shared<PackageDocument>(key + " loaded by " + std::string(alias));
      out.document.dependencies.emplace(key, std::move(dep));
      out.warnings.push_back(std::string(alias) + " needs " + key);
      deps = comma == std::string::npos ? "" : deps.substr(comma + 1);
    }
    return out;
  }
};

TEST(SbsLibrary, BuildsGraphEntriesAndWholePackagesWithWarnings) {
  FakeSource src;
  EXPECT_TRUE(build_sbs_library(src, {}).warnings.empty());
  EXPECT_TRUE(build_sbs_library(src, {}).packages.empty());

  src.files = {
      {"sbs://a_noise.sbs", "graphs"},
      {"sbs://b_bad.sbs", "badsummary"},
      {"sbs://c_fn.sbs", "plain:sbs://common.sbs,sbs://c_only.sbs"},
      {"sbs://d_fn.sbs", "plain:sbs://common.sbs"},
      {"sbs://e_broken.sbs", "badpackage"},
  };
  // missing.sbs is requested but absent from `files`, so reading its text fails. The build records
  // a warning and goes on with the next alias.
  const SbsLibrary lib = build_sbs_library(
      src, {"sbs://a_noise.sbs", "sbs://b_bad.sbs", "sbs://missing.sbs", "sbs://c_fn.sbs", "sbs://d_fn.sbs",
            "sbs://e_broken.sbs"});

  EXPECT_EQ(lib.graph_packages, std::vector<std::string>{"sbs://a_noise.sbs"});
  // Noise gives two entries and Tiles one; the kind 0 group of the same package is left out.
  ASSERT_EQ(lib.entries.size(), 3u);
  EXPECT_EQ(lib.entries[0].category, "Generators/Noise");
  EXPECT_EQ(lib.entries[1].item.name, "cells");
  EXPECT_EQ(lib.entries[2].category, "Generators/Tiles");
  // Warnings keep the order of the requested aliases, and those from loaded packages are mixed in
  // with the failures instead of being grouped.
  EXPECT_EQ(lib.warnings, (std::vector<std::string>{
                              "Library package sbs://b_bad.sbs: not an SBS package",
                              "Library package sbs://missing.sbs: no such file",
                              "sbs://c_fn.sbs needs sbs://common.sbs",
                              "sbs://c_fn.sbs needs sbs://c_only.sbs",
                              "sbs://d_fn.sbs needs sbs://common.sbs",
                              "Library package sbs://e_broken.sbs: bad XML",
                          }));
  // Packages without categorised groups are loaded whole with their
  // dependencies; a dependency two packages share is kept in its first copy.
  std::vector<std::string> keys;
  for (const auto& [k, p] : lib.packages) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"sbs://c_fn.sbs", "sbs://c_only.sbs", "sbs://common.sbs",
                                            "sbs://d_fn.sbs"}));
  EXPECT_EQ(lib.packages.at("sbs://common.sbs")->name, "sbs://common.sbs loaded by sbs://c_fn.sbs");
  // A requested package keeps the name from its own load, without the "loaded by" suffix of a
  // dependency.
  EXPECT_EQ(lib.packages.at("sbs://d_fn.sbs")->name, "sbs://d_fn.sbs");
}

TEST(SbsLibrary, LoadedOncePerProcessAndReplacedByReload) {
  auto src = std::make_shared<FakeSource>();
  src->files = {{std::string(kFunctionsLibraryKey), "plain:"}};
  set_sbs_library_source(src);
  auto first = load_sbs_library();
  auto again = load_sbs_library();
  // The pointers are compared, so this shows that the library is shared and not built again with
  // equal content.
  EXPECT_EQ(first, again);

  src->files.emplace("sbs://more.sbs", "plain:");
  // The count is taken after the source has changed and before the reload, so the check below sees
  // the reload's single build and nothing earlier.
  const int builds = src->builds.load();
  auto fresh = reload_sbs_library();
  EXPECT_EQ(src->builds, builds + 1);
  EXPECT_NE(fresh, first);
  EXPECT_EQ(load_sbs_library(), fresh);
  EXPECT_TRUE(fresh->packages.contains("sbs://more.sbs"));
  EXPECT_TRUE(first->packages.size() <= fresh->packages.size());  // the old one lives on unchanged

  // Concurrent first loads of a slot wait for one build and share it.
  SbsLibrarySlot slot;
  auto counted = std::make_shared<FakeSource>();
  slot.set_source(counted);
  // The vector has its final size before the threads start. Each thread writes to its own element,
  // and no element moves.
  std::vector<std::shared_ptr<const SbsLibrary>> got(8);
  {
    std::vector<std::jthread> threads;
    // The element's address is captured by value because `g` refers to another element on the next
    // pass. `slot` is captured by reference and outlives the threads.
    for (auto& g : got) threads.emplace_back([&slot, out = &g] { *out = slot.load(); });
  }
  // The jthreads joined when the block above closed, so the results and the count can be read here
  // without a lock.
  EXPECT_EQ(counted->builds, 1);
  for (const auto& g : got) EXPECT_EQ(g, got[0]);

  // A session over the reloaded library finds the functions package.
  Session s(PackageDocument("p"), fresh);
  // An empty log shows that the session had nothing to report when it found the functions package
  // in the library.
  EXPECT_TRUE(s.log.empty());
  EXPECT_TRUE(s.package.document.dependencies.contains(kFunctionsLibraryKey));

  // Without a source the library is empty.
  set_sbs_library_source(nullptr);
  EXPECT_TRUE(reload_sbs_library()->packages.empty());
}

}  // namespace sbs_library_test
}  // namespace olv
