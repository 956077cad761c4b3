/*
 * Checks that cloned documents equal their source, stay independent of it when edited, and still
 * share the heavy parts: resource bytes and the map of loaded packages. One fixture document
 * supplies nested values for the clone and equality tests, and tables of small edits are applied
 * to fresh copies of it. The equality tests then settle what counts as equal: floats compare as
 * numbers, resources by content, and lists by order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/package.hpp"
#include "core/pattern_graph.hpp"

namespace olv {
namespace document_copy_test {

// Unequal to itself, which the equality tests below rely on.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Resource resource(std::string name, std::vector<std::uint8_t> bytes) {
  Resource r;
  r.name = std::move(name);
  r.folder = "Resources";
  r.file_name = r.name;
  r.data = ResourceData(std::move(bytes));
  return r;
}

// Graph "g" with nodes 1, 2 and 7 (next id 8), a wire, a function-valued
// parameter, a pattern parameter holding a function, and an exposed input;
// a function graph "f"; one resource.
PackageDocument document() {
  PackageDocument doc("p");
  Graph g("g");
  g.folder = "mats";
  for (const char* def : {"blend", "pixel_processor"}) (void)g.add_node(def, {10, 20});
  // Leaves a gap after ids 1 and 2, so a clone that renumbered its nodes would give 1, 2, 3 and be
  // caught.
  g.nextId = 7;
  (void)g.add_node("fx_map", {0, 0});
  (void)g.connect(1, "output", 2, "input0");
  g.find_node(1)->params.insert_or_assign("opacity", Value::of_float(0.5f));
  g.find_node(2)->params.insert_or_assign("function",
                                          Value::of_function(FunctionGraph::from_constant(Value::of_float(1))));
  // Puts a function inside a pattern inside a node parameter, so that a clone has to be
  // independent at every level of nesting.
  PatternGraph pattern = PatternGraph::single(PatternNodeKind::Paramset);
  pattern.nodes[0].parameters.insert_or_assign("size",
                                               Value::of_function(FunctionGraph::from_constant(Value::of_float(2))));
  g.find_node(7)->params.insert_or_assign("pattern", Value::of_pattern_graph(std::move(pattern)));
  ExposedParameter input;
  input.id = "amount";
  input.default_value = Value::of_float(0.25f);
  g.exposed.push_back(input);
  doc.graphs.push_back(std::move(g));
  Graph f("f");
  f.function = FunctionGraph::from_constant(Value::of_float(3));
  doc.graphs.push_back(std::move(f));
  doc.resources.push_back(resource("noise.png", std::vector<std::uint8_t>(4096, 9)));
  doc.folders.push_back("mats");
  return doc;
}

// Returns a reference into the graph itself, so writes through it edit the document. The node must
// exist and hold a function under "function"; there is no check for a missing node.
FunctionGraph& function_param(Graph& g, NodeId node) { return *g.find_node(node)->params.at("function").as_function(); }

TEST(DocumentCopies, KeepEveryIdAndName) {
  const PackageDocument doc = document();
  const PackageDocument copy = clone_package_document(doc);
  const Graph& g = copy.graphs[0];
  // Ids are collected in list order, so this checks the order of the nodes as well as their
  // numbers.
  std::vector<NodeId> ids;
  for (const Node& n : g.nodes) ids.push_back(n.id);
  EXPECT_EQ(ids, (std::vector<NodeId>{1, 2, 7}));
  EXPECT_EQ(g.nextId, 8u);
  EXPECT_EQ(g.path(), "mats/g");
  EXPECT_EQ(g.connections, doc.graphs[0].connections);
  EXPECT_EQ(copy, doc);
  // The second graph has a function body, which the single-graph clone must carry over too.
  EXPECT_EQ(clone_graph(doc.graphs[1]), doc.graphs[1]);
}

TEST(DocumentCopies, EditsOfTheCopyLeaveTheSourceAlone) {
  // Each edit reaches a different depth or kind of storage, from a plain name to a function nested
  // in a pattern. A new field that a clone could share by mistake belongs in this table.
  const std::pair<const char*, std::function<void(PackageDocument&)>> edits[] = {
      {"rename graph", [](PackageDocument& d) { d.graphs[0].name = "h"; }},
      {"move node", [](PackageDocument& d) { d.graphs[0].find_node(2)->pos[0] += 1; }},
      {"set parameter", [](PackageDocument& d) { d.graphs[0].find_node(1)->params["opacity"] = Value::of_float(1); }},
      {"edit function value",
       [](PackageDocument& d) { function_param(d.graphs[0], 2).nodes[0].value = Value::of_float(9); }},
      {"edit nested pattern function",
       [](PackageDocument& d) {
         // Goes through two levels of held values, pattern then function. Sharing at either one
         // would let the new position show up in the source.
         PatternGraph& p = *d.graphs[0].find_node(7)->params.at("pattern").as_pattern_graph();
         p.nodes[0].parameters.at("size").as_function()->nodes[0].pos = {5, 5};
       }},
      {"edit function body", [](PackageDocument& d) { d.graphs[1].function->output.reset(); }},
      {"exposed default", [](PackageDocument& d) { d.graphs[0].exposed[0].default_value = Value::of_int(0); }},
      {"rename resource", [](PackageDocument& d) { d.resources[0].name = "other.png"; }},
      {"folder", [](PackageDocument& d) { d.folders.clear(); }},
  };
  const PackageDocument doc = document();
  // Reference state for the source. If an edit leaked through storage shared by all three
  // documents, this one would change as well, but then copy would still equal doc and the first
  // check below would fail.
  const PackageDocument pristine = clone_package_document(doc);
  for (const auto& [what, edit] : edits) {
    PackageDocument copy = clone_package_document(doc);
    edit(copy);
    EXPECT_NE(copy, doc) << what;
    EXPECT_EQ(doc, pristine) << what;
    // Put back, as undo does: equal again.
    copy = clone_package_document(pristine);
    EXPECT_EQ(copy, doc) << what;
  }
}

TEST(DocumentCopies, ShareResourceBytes) {
  // Held by pointer so that the source can be destroyed while the copy lives on.
  auto doc = std::make_unique<PackageDocument>(document());
  // The address identifies the buffer: equal content at another address would mean the bytes had
  // been copied.
  const std::uint8_t* bytes = doc->resources[0].data.bytes->data();
  const PackageDocument copy = clone_package_document(*doc);
  EXPECT_EQ(copy.resources[0].data.bytes->data(), bytes);
  doc.reset();
  // With the source gone the copy is the sole owner, which also shows that no other holder keeps
  // the buffer alive.
  EXPECT_EQ(copy.resources[0].data.bytes.use_count(), 1);
  EXPECT_EQ(copy.resources[0].data.bytes->data(), bytes);
  EXPECT_EQ(copy.resources[0].data.bytes->at(4095), 9);
}

// A copy of the loaded-package map shares it until one side changes; the
// change leaves the other side as it was, and a change that changes nothing
// keeps sharing.
TEST(DocumentCopies, LoadedPackagesCopyOnWrite) {
  // The two packages are separate objects, so swapping one for the other under a key is a visible
  // change.
  const auto a = std::make_shared<const PackageDocument>("a");
  const auto b = std::make_shared<const PackageDocument>("b");
  LoadedPackageMap original;
  original.emplace("a", a);
  original.emplace("b", b);
  // A snapshot as the underlying map type, used below to compare the original by content after
  // each change.
  const LoadedPackageMap::Map before = original;
  // The first two calls pass the other package for a key already present. Neither may replace the
  // entry, and the copy must not detach merely because a changing method was called.
  const std::pair<const char*, std::function<void(LoadedPackageMap&)>> unchanged[] = {
      {"try_emplace of a present key", [&](LoadedPackageMap& m) { m.try_emplace("a", b); }},
      {"emplace of a present key", [&](LoadedPackageMap& m) { m.emplace("b", a); }},
      {"insert_or_assign of the same package", [&](LoadedPackageMap& m) { m.insert_or_assign("a", a); }},
      {"erase of an absent key", [&](LoadedPackageMap& m) { m.erase("c"); }},
      {"erase_if holding for none", [&](LoadedPackageMap& m) { m.erase_if([](const auto&) { return false; }); }}};
  for (const auto& [what, change] : unchanged) {
    LoadedPackageMap copy = original;
    change(copy);
    EXPECT_TRUE(copy.shares(original)) << what;
  }
  // Each call really alters the content, so each must detach the copy first. Assigning nullptr
  // through operator[] counts as well: the key stays but its package differs.
  const std::pair<const char*, std::function<void(LoadedPackageMap&)>> changes[] = {
      {"try_emplace", [&](LoadedPackageMap& m) { m.try_emplace("c", a); }},
      {"insert_or_assign", [&](LoadedPackageMap& m) { m.insert_or_assign("a", b); }},
      {"erase", [&](LoadedPackageMap& m) { m.erase("b"); }},
      {"erase_if", [&](LoadedPackageMap& m) { m.erase_if([&](const auto& e) { return e.second == a; }); }},
      {"clear", [&](LoadedPackageMap& m) { m.clear(); }},
      {"operator[]", [&](LoadedPackageMap& m) { m["a"] = nullptr; }}};
  for (const auto& [what, change] : changes) {
    LoadedPackageMap copy = original;
    change(copy);
    EXPECT_FALSE(copy.shares(original)) << what;
    EXPECT_NE(copy, original) << what;
    // Not sharing is not enough by itself; the original must also still hold its old entries.
    EXPECT_EQ(original.map(), before) << what;
  }
  // A document copy shares the map; equality still compares the packages.
  PackageDocument doc("p");
  doc.dependencies = original;
  const PackageDocument copy = clone_package_document(doc);
  EXPECT_TRUE(copy.dependencies.shares(doc.dependencies));
  EXPECT_EQ(copy, doc);
}

TEST(DocumentEquality, FloatsCompareAsNumbers) {
  // Plants one NaN at a time, at different depths, to show that equality reaches each place and
  // compares numerically there.
  const std::pair<const char*, std::function<void(PackageDocument&)>> nan_places[] = {
      {"parameter", [](PackageDocument& d) { d.graphs[0].find_node(1)->params["opacity"] = Value::of_float(kNaN); }},
      {"node position", [](PackageDocument& d) { d.graphs[0].find_node(2)->pos[1] = kNaN; }},
      {"function inside a value",
       [](PackageDocument& d) { function_param(d.graphs[0], 2).nodes[0].value = Value::of_float(kNaN); }},
      {"graph setting", [](PackageDocument& d) { d.graphs[1].physicalSize[2] = kNaN; }},
      {"loaded package", [](PackageDocument& d) {
         // The NaN sits inside a package held by shared pointer. Comparing doc with itself meets
         // the same pointer on both sides, so a shortcut on equal pointers would wrongly report
         // equality here.
         PackageDocument dep("dep");
         dep.graphs.push_back(Graph("x"));
         dep.graphs[0].physicalSize[0] = kNaN;
         d.dependencies["dep"] = std::make_shared<const PackageDocument>(std::move(dep));
       }}};
  for (const auto& [where, plant] : nan_places) {
    PackageDocument doc = document();
    plant(doc);
    const PackageDocument copy = clone_package_document(doc);
    EXPECT_NE(copy, doc) << where;
    // Even a document compared with itself is unequal, so code that uses equality to detect
    // changes sees a document holding NaN as changed each time.
    EXPECT_FALSE(doc == doc) << where;
  }
  PackageDocument zero = document();
  zero.graphs[0].find_node(1)->params["opacity"] = Value::of_float(0.0f);
  PackageDocument negative_zero = clone_package_document(zero);
  negative_zero.graphs[0].find_node(1)->params["opacity"] = Value::of_float(-0.0f);
  // 0.0 and -0.0 differ in their bits but are equal as numbers, so a bytewise comparison would
  // fail here.
  EXPECT_EQ(zero, negative_zero);
  EXPECT_EQ(zero.graphs[0], negative_zero.graphs[0]);
  // Kinds differ even where the numbers agree.
  negative_zero.graphs[0].find_node(1)->params["opacity"] = Value::of_int(0);
  EXPECT_NE(zero, negative_zero);
}

TEST(DocumentEquality, ResourcesCompareByBytes) {
  const Resource a = resource("r.png", {1, 2, 3});
  EXPECT_EQ(a, resource("r.png", {1, 2, 3}));  // loaded apart, same bytes
  EXPECT_NE(a, resource("r.png", {1, 2, 4}));
  // Same name, folder and size as a, with only the last byte different; the hash is then
  // overwritten to match.
  Resource forged = resource("r.png", {1, 2, 4});
  forged.data.hash = a.data.hash;  // equal hashes do not hide other bytes
  EXPECT_NE(a, forged);
  Resource moved = a;
  moved.folder = "Resources/sub";
  EXPECT_NE(a, moved);
}

TEST(DocumentEquality, OrderMatters) {
  PackageDocument doc = document();
  PackageDocument swapped = clone_package_document(doc);
  // The nodes keep their ids and the wire is untouched, so only the position in the list differs.
  std::swap(swapped.graphs[0].nodes[0], swapped.graphs[0].nodes[1]);
  EXPECT_NE(swapped, doc);
  // A fresh clone undoes the node swap, so the next check depends on graph order alone.
  swapped = clone_package_document(doc);
  Graph first = swapped.graphs[0];
  swapped.graphs[0] = swapped.graphs[1];
  swapped.graphs[1] = first;
  EXPECT_NE(swapped, doc);
}

}  // namespace document_copy_test
}  // namespace olv
