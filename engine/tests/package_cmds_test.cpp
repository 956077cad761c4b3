// Switching between open packages and closing them.
#include <gtest/gtest.h>

#include <malloc.h>

#include "core/sanitizers.hpp"
#if OLV_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/package_commands.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/session.hpp"
#include "engine/tests/package_fixtures.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv {
namespace package_cmds_test {

Json args(std::vector<JsonObject::Entry> entries) { return Json(JsonObject::from_entries(std::move(entries))); }

std::string error_text(const std::expected<Json, EngineError>& r) {
  return r ? std::string("(succeeded)") : r.error().text();
}

PackageDocument one_graph(std::string name) {
  PackageDocument doc(name);
  doc.graphs.emplace_back(name + "_graph");
  return doc;
}

// Package 0 "first" and the packages 1 .. n, the last one active.
Session session_with(int more) {
  auto lib = std::make_shared<SbsLibrary>();
  lib->packages.emplace(std::string(kFunctionsLibraryKey), std::make_shared<const PackageDocument>("functions"));
  Session s(one_graph("first"), lib);
  for (int i = 1; i <= more; ++i) EXPECT_TRUE(s.add_package(one_graph("p" + std::to_string(i)), std::nullopt));
  return s;
}

std::vector<std::uint64_t> open_ids(const Session& s) {
  std::vector<std::uint64_t> ids;
  for (const OpenPackage& o : s.open_packages()) ids.push_back(o.document_id);
  return ids;
}

TEST(PackageActivate, ReadsTheDocumentIdAsAWholeCount) {
  Session s = session_with(3);
  struct Case {
    Json document;
    std::uint64_t active;
  };
  for (const Case& c : std::vector<Case>{{Json(2.6), 3}, {Json(0), 0}, {Json(1.5), 2}, {Json(-0.0), 0}, {Json(3u), 3}}) {
    SCOPED_TRACE(json_text(c.document));
    const auto r = handle_package_activate(s, args({{"document", c.document}}));
    ASSERT_TRUE(r) << error_text(r);
    EXPECT_EQ(*r, args({{"document", Json(c.active)}}));
    EXPECT_EQ(s.package.document_id, c.active);
  }
  for (const Json& bad : {Json(-1), Json("1"), Json(), Json(std::numeric_limits<double>::infinity())}) {
    EXPECT_EQ(error_text(handle_package_activate(s, args({{"document", bad}}))),
              "`package.activate`: document is required");
  }
  EXPECT_EQ(error_text(handle_package_activate(s, args({}))), "`package.activate`: document is required");
  EXPECT_EQ(error_text(handle_package_activate(s, args({{"document", Json(1e30)}}))),
            "`package.activate`: the package is no longer open");
  EXPECT_EQ(s.package.document_id, 3u);
}

TEST(PackageClose, ModifiedPackagesNeedAnExplicitDiscard) {
  Session s = session_with(2);  // 0, 1 parked; 2 active
  s.parked.at(1).modified = true;
  for (const Json& discard : {Json(1), Json("true"), Json(false)}) {
    EXPECT_EQ(error_text(handle_package_close(s, args({{"document", Json(1)}, {"discard", discard}}))),
              "`package.close`: save the package or explicitly discard its edits");
  }
  EXPECT_EQ(error_text(handle_package_close_all(s, args({{"discard", Json(1)}}))),
            "`package.closeAll`: save the packages or explicitly discard their edits");
  EXPECT_EQ(open_ids(s), (std::vector<std::uint64_t>{0, 1, 2}));

  // A parked package closes and the active one stays.
  ASSERT_EQ(handle_package_close(s, args({{"document", Json(1)}, {"discard", Json(true)}})), Json());
  EXPECT_EQ(open_ids(s), (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(s.package.document_id, 2u);
  EXPECT_EQ(error_text(handle_package_close(s, args({{"document", Json(1)}}))),
            "`package.close`: the package is no longer open");

  // The active one closes (no `document`, or one that is not usable) and the
  // earliest parked one takes its place with what it kept.
  s.parked.at(0).active_graph = 0;
  s.parked.at(0).selection = {7};
  ASSERT_EQ(handle_package_close(s, args({{"document", Json(-3)}})), Json());
  EXPECT_EQ(open_ids(s), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(s.package.document.name, "first");
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{7}));

  // Closing the last one leaves none open.
  ASSERT_EQ(handle_package_close(s, args({})), Json());
  EXPECT_FALSE(s.package_open);
  EXPECT_TRUE(open_ids(s).empty());
  EXPECT_EQ(error_text(handle_package_close(s, args({}))), "`package.close`: the package is no longer open");
}

PackageDocument library_package(std::string name);

TEST(PackageCloseAll, ClosesEverythingButKeepsTheLibraryLinked) {
  Session s = session_with(2);
  ASSERT_TRUE(s.add_package(library_package("cooked"), std::nullopt));
  (void)s.cook_active_graph();
  ASSERT_GT(s.cook_cache->total_size(), 0u);
  EXPECT_EQ(handle_package_close_all(s, args({})), Json());  // nothing modified: no discard needed
  EXPECT_TRUE(open_ids(s).empty());
  // Nothing left open can use the cooked outputs: their memory goes with them.
  EXPECT_EQ(s.cook_cache->total_size(), 0u);
  EXPECT_TRUE(s.package_links.contains(kFunctionsLibraryKey));
  EXPECT_TRUE(s.library_links.contains(kFunctionsLibraryKey));
  EXPECT_TRUE(s.package.document.dependencies.contains(kFunctionsLibraryKey));

  // A package opened afterwards still reaches the library.
  ASSERT_TRUE(s.add_package(one_graph("later"), std::nullopt));
  EXPECT_TRUE(s.package.document.dependencies.contains(kFunctionsLibraryKey));

  s.package.modified = true;
  ASSERT_EQ(handle_package_close_all(s, args({{"discard", Json(true)}})), Json());
  EXPECT_FALSE(s.package_open);
}

// The bytes the allocator has handed out and not had back (the sanitizer's
// own allocator keeps its own count).
std::size_t heap_in_use() {
#if OLV_ADDRESS_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// With nothing left open the cooked pixels are given back to the system,
// not kept for a cook that cannot come.
TEST(PackageCloseAll, GivesTheCookedPixelsBack) {
  Session s = session_with(0);
  ASSERT_TRUE(s.add_package(library_package("cooked"), std::nullopt));
  (void)s.cook_active_graph();
  const std::uint64_t cached = s.cook_cache->total_size();
  ASSERT_GE(cached, std::uint64_t{4} << 20);  // a 1024 x 1024 output at least
  const std::size_t before = heap_in_use();
  ASSERT_EQ(handle_package_close_all(s, args({})), Json());
  EXPECT_GE(before - std::min(before, heap_in_use()), cached) << "in use before " << before;
}

// A package whose graph "lib" has a uniform into output "out".
PackageDocument library_package(std::string name) {
  PackageDocument doc(std::move(name));
  Graph g("lib");
  const NodeId u = test::add(g, "uniform");
  const NodeId o = test::add(g, "output", {{"identifier", Value::of_text("out")}});
  EXPECT_TRUE(g.connect(u, "output", o, "input").has_value());
  doc.graphs.push_back(std::move(g));
  return doc;
}

// Closing one of several packages frees the cached outputs that only its
// cooks used, and keeps those another open package uses too.
TEST(PackageClose, FreesTheCachedOutputsOnlyItUsed) {
  Session s = session_with(0);
  ASSERT_TRUE(s.add_package(library_package("a"), std::nullopt));
  const std::uint64_t a = s.package.document_id;
  (void)s.cook_active_graph();
  const std::uint64_t of_a = s.cook_cache->total_size();
  ASSERT_GT(of_a, 0u);
  PackageDocument other = library_package("b");
  other.graphs[0].nodes[0].params.insert_or_assign("color", Value::of_color({0.25f, 0.5f, 0.75f, 1.0f}));
  ASSERT_TRUE(s.add_package(std::move(other), std::nullopt));
  const std::uint64_t b = s.package.document_id;
  (void)s.cook_active_graph();
  const std::uint64_t of_both = s.cook_cache->total_size();
  ASSERT_GT(of_both, of_a);
  // A third package cooks what the first did: nothing new is cached.
  ASSERT_TRUE(s.add_package(library_package("c"), std::nullopt));
  const std::uint64_t c = s.package.document_id;
  (void)s.cook_active_graph();
  EXPECT_EQ(s.cook_cache->total_size(), of_both);

  // The first package still uses what the third did.
  ASSERT_EQ(handle_package_close(s, args({{"document", Json(static_cast<double>(c))}})), Json());
  EXPECT_EQ(s.cook_cache->total_size(), of_both);
  // Now no one uses them.
  ASSERT_EQ(handle_package_close(s, args({{"document", Json(static_cast<double>(a))}})), Json());
  EXPECT_EQ(s.cook_cache->total_size(), of_both - of_a);
  const std::vector<std::uint64_t> open = open_ids(s);
  ASSERT_EQ(std::ranges::count(open, a) + std::ranges::count(open, c), 0);
  ASSERT_EQ(handle_package_close(s, args({{"document", Json(static_cast<double>(b))}})), Json());
  EXPECT_EQ(s.cook_cache->total_size(), 0u);
}

// A package whose graph instances graph "lib" of the package `key`.
PackageDocument user_of(std::string name, std::string key) {
  PackageDocument doc(std::move(name));
  Graph g("main");
  const NodeId inst = test::add(g, "graph_instance");
  GraphInstance record;
  record.package = std::move(key);
  record.graph = "lib";
  g.find_node(inst)->instance = record;
  doc.graphs.push_back(std::move(g));
  return doc;
}

std::string instance_label(const PackageState& p) {
  const Node& n = std::as_const(p.document).graphs[0].nodes[0];
  return n.instance ? n.instance->cached_label : "(none)";
}

TEST(PackageClose, DiscardedEditsOfADependencyAreReadAgainFromItsFile) {
  test::TempFolder t;
  const std::string a_path = t.write("a.sbs", test::sbs_text(library_package("A")));
  Session s = session_with(0);
  ASSERT_TRUE(s.add_package(library_package("A"), a_path));          // 1
  ASSERT_TRUE(s.add_package(user_of("B", a_path), std::nullopt));   // 2, active
  EXPECT_EQ(instance_label(s.package), "lib");

  auto edit = EditTransaction::run_on_document(s, 1, "Label", [](PackageState& p) -> std::expected<Json, EngineError> {
    p.document.graphs[0].attributes.label = "Edited";
    return Json();
  });
  ASSERT_TRUE(edit);
  EXPECT_EQ(instance_label(s.package), "Edited");

  ASSERT_EQ(handle_package_close(s, args({{"document", Json(1)}, {"discard", Json(true)}})), Json());
  EXPECT_EQ(open_ids(s), (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(instance_label(s.package), "lib");
  const auto& link = s.package.document.dependencies.at(a_path);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->graphs[0].attributes.label, "");
  EXPECT_EQ(s.package_links.at(a_path), link);

  // A file that is gone by then is a logged warning, not a failure.
  ASSERT_TRUE(s.add_package(library_package("A"), a_path));  // 3
  ASSERT_TRUE(handle_package_activate(s, args({{"document", Json(2)}})));
  s.parked.at(3).modified = true;
  std::filesystem::remove(a_path);
  ASSERT_EQ(handle_package_close(s, args({{"document", Json(3)}, {"discard", Json(true)}})), Json());
  EXPECT_TRUE(s.log.back().starts_with("Warning: Could not resolve " + a_path + ": ")) << s.log.back();
}

}  // namespace package_cmds_test
}  // namespace olv
