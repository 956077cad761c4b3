/*
 * Checks how a package document finds graphs and resources, resolves graph instances, lists
 * folders, hashes resource bytes and compares with copies of itself. Each case builds its own
 * documents in memory and shares no state with the others. Graph and resource lookups are checked
 * by address, so their results must point into the vectors of the document that holds them. Those
 * vectors therefore have to be filled before a lookup and left alone until its result has been
 * checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/package.hpp"
#include "core/siphash.hpp"

namespace olv {
namespace package_test {

// An empty folder puts the graph at the package root, where its path is just its name.
Graph graph_in(std::string folder, std::string name) {
  Graph g(std::move(name));
  g.folder = std::move(folder);
  return g;
}

TEST(Package, FindGraphByPathThenByUniqueName) {
  PackageDocument doc("p");
  // The positions 0 to 4 are the indexes expected below. "A" exists only inside folders, so the
  // bare name is ambiguous, while "B" also exists at the root, where the bare name is a full path
  // and wins over z/B.
  doc.graphs = {graph_in("x", "A"), graph_in("y", "A"), graph_in("Materials", "Wood"),
                graph_in("", "B"), graph_in("z", "B")};
  struct Case {
    std::string text;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {
      {"A", std::nullopt},  // two graphs carry the bare name
      {"x/A", 0},
      {"y/A", 1},
      {"Materials/Wood", 2},
      {"Wood", 2},
      {"B", 3},  // the root graph matches by path
      {"z/B", 4},
      {"materials/wood", std::nullopt},
      {"x_A", std::nullopt},  // same length as "x/A", no separator
      {"x/", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = doc.find_graph(c.text);
    // Must be an ASSERT: it leaves the test when only one side has a value, so *c.index below is
    // never read while empty.
    ASSERT_EQ(found.has_value(), c.index.has_value()) << c.text;
    if (found) {
      EXPECT_EQ(found->index, *c.index) << c.text;
      EXPECT_EQ(found->graph, &doc.graphs[*c.index]) << c.text;
    }
  }
}

TEST(Package, ResolveInstance) {
  auto lib = std::make_shared<PackageDocument>("lib");
  lib->graphs = {graph_in("", "Other"), graph_in("tiles", "Brick")};
  PackageDocument doc("p");
  doc.graphs = {graph_in("", "Local")};
  doc.dependencies["sbs://lib.sbs"] = lib;

  Node by_param;
  // A node without an instance can still name its graph through a text parameter.
  by_param.params["graph"] = Value::of_text("Local");
  const auto r1 = doc.resolve_instance(by_param);
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->graph, &doc.graphs[0]);

  Node not_text;
  // The integer 0 is not taken as an index, although graph 0 exists.
  not_text.params["graph"] = Value::of_int(0);
  EXPECT_FALSE(doc.resolve_instance(not_text));
  EXPECT_FALSE(doc.resolve_instance(Node{}));

  Node local;
  local.instance = GraphInstance{};
  local.instance->graph = "Local";
  // The instance takes precedence: no graph is called "ignored", so using the parameter would find
  // nothing.
  local.params["graph"] = Value::of_text("ignored");
  EXPECT_EQ(doc.resolve_instance(local)->graph, &doc.graphs[0]);

  Node external = local;
  external.instance->package = "sbs://lib.sbs";
  // The path is looked up in the dependency, so the result points into lib and its index counts
  // lib's graphs, not those of doc.
  external.instance->graph = "tiles/Brick";
  const auto r2 = doc.resolve_instance(external);
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->index, 1u);
  EXPECT_EQ(r2->graph, &lib->graphs[1]);

  external.instance->package = "sbs://missing.sbs";
  EXPECT_FALSE(doc.resolve_instance(external));
}

TEST(Package, FolderPathsHoldResourcesAndAncestors) {
  PackageDocument doc("p");
  EXPECT_EQ(doc.folder_paths(), (std::set<std::string, std::less<>>{"Resources"}));

  // Nested folders bring in their ancestors: the first entry yields Materials, Materials/Wood and
  // itself. The empty entry adds nothing, and "/x" stays whole without an empty parent.
  doc.folders = {"Materials/Wood/Oak", "", "/x"};
  doc.graphs = {graph_in("Tools", "t"), graph_in("", "root")};
  Resource r;
  r.name = "a.png";
  r.folder = "Resources/bitmaps";
  doc.resources = {r};
  const std::set<std::string, std::less<>> want{
      "/x", "Materials", "Materials/Wood", "Materials/Wood/Oak", "Resources",
      "Resources/bitmaps", "Tools"};
  EXPECT_EQ(doc.folder_paths(), want);
}

TEST(Package, PathsAndResourceLookup) {
  Resource r;
  r.name = "wood.png";
  EXPECT_EQ(r.path(), "wood.png");
  r.folder = "Resources";
  EXPECT_EQ(r.path(), "Resources/wood.png");
  EXPECT_EQ(graph_in("a/b", "G").path(), "a/b/G");

  PackageDocument doc("p");
  // Both resources share one name, so the lookup has to return the earlier one. It goes by name,
  // not by path, and is case-sensitive.
  Resource first = r, second = r;
  second.folder = "other";
  doc.resources = {first, second};
  EXPECT_EQ(doc.find_resource("wood.png"), &doc.resources[0]);
  EXPECT_EQ(doc.find_resource("Wood.png"), nullptr);
  EXPECT_EQ(resources_root_name(), "Resources");
}

TEST(Package, ResourceHashCoversLengthAndBytes) {
  const unsigned char zeros[8] = {};
  // Empty data hashes as its length, eight zero bytes, rather than as an empty message.
  EXPECT_EQ(ResourceData(std::vector<std::uint8_t>{}).hash, siphash13(zeros, 8));
  EXPECT_EQ(ResourceData().hash, siphash13(zeros, 8));

  const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The length 9 comes first as eight bytes, lowest byte first, followed by the nine data bytes:
  // 17 bytes in all.
  const std::vector<std::uint8_t> message{9, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const ResourceData a(bytes), b(bytes);
  EXPECT_EQ(a.hash, siphash13(message.data(), message.size()));
  EXPECT_EQ(a.hash, b.hash);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, ResourceData({1, 2, 3}));

  // The bytes are taken over, not copied.
  std::vector<std::uint8_t> big(1000, 7);
  const std::uint8_t* where = big.data();
  const ResourceData moved(std::move(big));
  EXPECT_EQ(moved.bytes->data(), where);
}

TEST(Package, CopiesShareResourceBytesAndDependencies) {
  PackageDocument doc("p");
  Resource r;
  r.name = "noise.png";
  r.data = ResourceData(std::vector<std::uint8_t>(64, 3));
  doc.resources.push_back(r);
  doc.dependencies["dep"] = std::make_shared<PackageDocument>("dep");
  doc.folder_descriptions["Resources"] = "bitmaps";

  const PackageDocument copy = doc;
  // Comparing raw pointers proves sharing; comparing contents would also pass for a deep copy.
  EXPECT_EQ(copy.resources[0].data.bytes.get(), doc.resources[0].data.bytes.get());
  EXPECT_EQ(copy.dependencies.at("dep").get(), doc.dependencies.at("dep").get());
  EXPECT_EQ(copy, doc);
  EXPECT_EQ(doc.dependency_entries, 1u);

  PackageDocument changed = doc;
  changed.dependency_entries = 2;
  EXPECT_NE(changed, doc);
  // Starting again from doc leaves one difference at a time, so each inequality has a single
  // cause.
  changed = doc;
  changed.folder_descriptions["Resources"] = "other";
  EXPECT_NE(changed, doc);
  // Loaded packages compare by content, not identity.
  changed = doc;
  changed.dependencies["dep"] = std::make_shared<PackageDocument>("dep");
  EXPECT_EQ(changed, doc);
  changed.dependencies["dep"] = std::make_shared<PackageDocument>("dep2");
  EXPECT_NE(changed, doc);
  // A null entry differs from a loaded package under the same key, so the comparison has to deal
  // with null before it looks at content.
  changed.dependencies["dep"] = nullptr;
  EXPECT_NE(changed, doc);
}

}  // namespace package_test
}  // namespace olv
