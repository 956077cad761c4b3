/*
 * Checks the commands that set a graph's random seed and report its properties, mostly through a
 * session holding one active and one parked package. Both commands pick their target from optional
 * `document` and `graph` arguments and fall back to the active ones. A change to a parked package
 * is recorded in that package's own history, and a refused change records nothing. The conversion
 * from a JSON number to a seed is tested on its own first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "engine/commands/graph_property_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace graph_property_commands_test {

using test::args;
using test::run;

// Graph 0 is "a" at the root with default attributes. Graph 1 is "b" in folder "F", so its path is
// "F/b".
PackageDocument package(std::string name) {
  PackageDocument doc(std::move(name));
  doc.graphs.push_back(Graph("a"));
  Graph b("b");
  b.folder = "F";
  b.attributes.label = "Bee";
  b.attributes.tags = "x;y";
  doc.graphs.push_back(std::move(b));
  return doc;
}

// Numbers are rounded with halves away from zero and then held between 0 and 2147483647: 2.5 gives
// 3, -2.5 would be -3 and so gives 0, and 4294967296 gives the upper limit. Anything that is not a
// number gives no seed at all, which is not the same as a seed of 0.
TEST(GraphSeed, SeedValues) {
  const struct {
    const char* json;
    std::optional<std::int32_t> seed;
  } cases[] = {
      {"7", 7},          {"-5", 0},        {"4294967296", 2147483647}, {"2.5", 3},
      {"-2.5", 0},       {"1e300", 2147483647}, {"2147483647.4", 2147483647}, {"0.49", 0},
      {"18446744073709551615", 2147483647}, {"\"7\"", std::nullopt}, {"null", std::nullopt},
      {"true", std::nullopt}, {"[1]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_graph_seed(args(c.json)), c.seed) << c.json;
}

TEST(GraphSeed, SetsTheNamedGraphOfTheActiveOrAParkedPackage) {
  Session s(package("first"), std::make_shared<SbsLibrary>());
  ASSERT_TRUE(s.add_package(package("second"), std::nullopt));
  // The graph is named by its whole path here and by index further down. Success replies with
  // null.
  EXPECT_EQ(run(s, "graph.seed", R"({"seed": 4, "graph": "F/b"})"), "null");
  EXPECT_EQ(std::as_const(s.package.document).graphs[1].seed, 4);
  EXPECT_TRUE(s.package.modified);

  // Document 0 is parked. The edit marks that package as modified and adds the undo step to its
  // history, not to the active one's.
  EXPECT_EQ(run(s, "graph.seed", R"({"seed": 6, "graph": 0, "document": 0})"), "null");
  const ParkedPackage& parked = s.parked.at(0);
  EXPECT_EQ(std::as_const(parked.document).graphs[0].seed, 6);
  EXPECT_TRUE(parked.modified);
  EXPECT_EQ(parked.history.undo.size(), 1u);
  EXPECT_EQ(parked.history.undo.back().label, "Random seed");

  // Failures change nothing and record nothing.
  const std::size_t steps = s.package.history.undo.size();
  // A seed of the wrong type gets the same message as a missing one.
  EXPECT_EQ(run(s, "graph.seed", R"({"seed": "7"})"), "`graph.seed`: `seed` is required");
  EXPECT_EQ(run(s, "graph.seed", "{}"), "`graph.seed`: `seed` is required");
  EXPECT_EQ(run(s, "graph.seed", R"({"seed": 1, "graph": 5})"), "no graph 5");
  EXPECT_EQ(run(s, "graph.seed", R"({"seed": 1, "document": 9})"), "`package`: The inspected package is no longer open");
  EXPECT_EQ(s.package.history.undo.size(), steps);
  // Graph 0 of the active package was the default target of the refused calls, so its seed must
  // still be the initial 0.
  EXPECT_EQ(std::as_const(s.package.document).graphs[0].seed, 0);
}

TEST(GraphProperties, ReportsIdentityAndAttributes) {
  Session s(package("first"), std::make_shared<SbsLibrary>());
  ASSERT_TRUE(s.add_package(package("second"), std::nullopt));
  // The whole reply is compared, so attributes that were never set must appear as empty texts, and
  // the keys in sorted order. `identifier` is the bare name "b" without its folder.
  EXPECT_EQ(run(s, "graph.properties", R"({"graph": 1, "document": 0})"),
            R"({"attributes":{"author":"","authorUrl":"","category":"","description":"","group":"","label":"Bee",)"
            R"("tags":"x;y","userData":""},"document":0,"graph":1,"identifier":"b"})");
  // Without arguments the target is the active graph of the active package, which is document 1
  // here.
  const std::string active = run(s, "graph.properties");
  EXPECT_NE(active.find(R"("document":1,"graph":0,"identifier":"a")"), std::string::npos) << active;
  EXPECT_EQ(run(s, "graph.properties", R"({"graph": 2})"), "no graph 2");
  EXPECT_EQ(run(s, "graph.properties", R"({"document": 5})"), "`package`: The inspected package is no longer open");
  // `true` must not be taken as the index 1.
  EXPECT_EQ(run(s, "graph.properties", R"({"graph": true})"), "`graph`: `graph` must be an index or name");
}

}  // namespace graph_property_commands_test
}  // namespace olv
