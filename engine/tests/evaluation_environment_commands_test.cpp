/*
 * Checks the commands session.environment and graph.context on a session holding one material
 * graph and one function graph. The first edits state kept on the session, so its effects are read
 * from the generation counter and the cook flag while the undo history stays empty. The second
 * edits the active graph of the document, so its effects are read from the undo history and the
 * modified flag. In both, an empty object reads the current values, a repeat of stored values is
 * no change, and a refused call must leave everything as it was.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "engine/commands/evaluation_environment_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace evaluation_environment_commands_test {

using test::args;
using test::run;

// GoogleTest builds a new fixture for each test, so edits to the session in one test never reach
// another.
struct EvaluationEnvironmentCommands : ::testing::Test {
  // document() is static, so this initialiser can call it without relying on any other part of the
  // fixture being constructed.
  Session s{document(), std::make_shared<SbsLibrary>()};

  // The tests address the graphs by position: index 0 is the material graph, which is active at
  // the start, and index 1 is the function graph. Keep that order.
  static PackageDocument document() {
    PackageDocument doc("env");
    Graph g("material");
    (void)g.add_node("uniform", {0.0f, 0.0f});
    doc.graphs.push_back(std::move(g));
    Graph f("fn");
    f.function = FunctionGraph::from_constant(Value::of_float(1.0f));
    doc.graphs.push_back(std::move(f));
    return doc;
  }

};

TEST_F(EvaluationEnvironmentCommands, EnvironmentChangesCookAgainOnlyWhenSomethingChanged) {
  // Cleared by hand so that a later true can only come from a command that asked for a cook.
  s.cook_pending = false;
  const std::uint64_t generation = s.generation;
  auto r = s.execute_command("session.environment", args("{}"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, args(R"({"normalFormat": 0, "timeSeconds": 0.0, "uvTile": [0, 0]})"));
  // Reading with an empty object must not count as a change.
  EXPECT_EQ(s.generation, generation);

  r = s.execute_command("session.environment", args(R"({"timeSeconds": 2, "uvTile": [1, -2], "normalFormat": 1})"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, args(R"({"normalFormat": 1, "timeSeconds": 2.0, "uvTile": [1, -2]})"));
  EXPECT_EQ(s.environment.timeSeconds, 2.0f);
  EXPECT_TRUE(s.cook_pending);
  // Three fields set by one command advance the generation once, not three times.
  EXPECT_EQ(s.generation, generation + 1);

  // Cleared again, since the change above left it set and would hide whether the repeat asks for a
  // cook.
  s.cook_pending = false;
  ASSERT_TRUE(s.execute_command("session.environment", args(R"({"timeSeconds": 2.0})")));
  EXPECT_EQ(s.generation, generation + 1) << "a repeat changes nothing";
  EXPECT_FALSE(s.cook_pending);
  // Negative zero passes the check (and is a change from 2).
  ASSERT_TRUE(s.execute_command("session.environment", args(R"({"timeSeconds": -0.0})")));
  EXPECT_EQ(s.generation, generation + 2);
  ASSERT_TRUE(s.execute_command("session.environment", args(R"({"timeSeconds": 0})")));
  EXPECT_EQ(s.generation, generation + 2) << "0 equals -0: no change, no cook";
  // The environment lies outside the package document, so even the accepted changes above leave no
  // undo step and no unsaved mark.
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_FALSE(s.package.modified);
}

TEST_F(EvaluationEnvironmentCommands, EnvironmentRefusalsStoreNothing) {
  // Starts from a value other than the default 0, so a refusal that reset the environment would
  // show in the comparison below.
  ASSERT_TRUE(s.execute_command("session.environment", args(R"({"normalFormat": 1})")));
  const EvaluationEnvironment before = s.environment;
  const std::uint64_t generation = s.generation;
  // 1e300 is finite as a double but beyond the range of a 32-bit float, so it gets the same
  // message as a negative time. 3000000000 is above 2147483647, the largest 32-bit signed integer.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"timeSeconds": -1})", "`session.environment`: timeSeconds must be finite and nonnegative"},
      {R"({"timeSeconds": 1e300})", "`session.environment`: timeSeconds must be finite and nonnegative"},
      {R"({"time": 1})", "`session.environment`: unknown environment field `time`"},
      // Keys are visited in order: the good normalFormat before is dropped too.
      {R"({"normalFormat": 5, "zoom": 1})", "`session.environment`: unknown environment field `zoom`"},
      {R"({"timeSeconds": "1"})", "`session.environment`: invalid type: string \"1\", expected f32"},
      {R"({"uvTile": [1]})", "`session.environment`: invalid length 1, expected an array of length 2"},
      {R"({"normalFormat": 3000000000})",
       "`session.environment`: invalid value: integer `3000000000`, expected i32"},
      {"[]", "`session.environment`: expected an object"},
  };
  // The cases run in turn on one session, and the comparisons after the loop cover all of them
  // together.
  for (const auto& [in, message] : cases) EXPECT_EQ(run(s, "session.environment", in), message) << in;
  EXPECT_EQ(s.environment, before);
  EXPECT_EQ(s.generation, generation);
}

TEST_F(EvaluationEnvironmentCommands, GraphContextIsOneUndoableEditOfTheMaterialGraph) {
  auto r = s.execute_command("graph.context", args("{}"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, args(R"({"physicalSize": [0.0, 0.0, 0.0], "pixelRatio": 0, "tiling": [true, true]})"));
  EXPECT_TRUE(s.package.history.undo.empty());

  // The ratio was inherited: setting the stored value again still takes it
  // out of inheritance, which is a change.
  r = s.execute_command("graph.context", args(R"({"pixelRatio": 0})"));
  ASSERT_TRUE(r) << r.error().text();
  const Graph& g = s.package.document.graphs[0];
  EXPECT_EQ(g.pixelRatioMode, Inheritance::Absolute);
  // The mode changes per field: tiling was not named in the command, so it still inherits.
  EXPECT_EQ(g.tilingMode, Inheritance::RelativeToInput);
  ASSERT_EQ(s.package.history.undo.size(), 1u);
  EXPECT_EQ(s.package.history.undo.back().label, "Graph evaluation context");
  EXPECT_TRUE(s.package.modified);

  r = s.execute_command("graph.context", args(R"({"physicalSize": [1, 2.5, 0], "tiling": [false, true]})"));
  ASSERT_TRUE(r) << r.error().text();
  // The reply gives the whole context, including the pixelRatio stored by the earlier command.
  EXPECT_EQ(*r, args(R"({"physicalSize": [1.0, 2.5, 0.0], "pixelRatio": 0, "tiling": [false, true]})"));
  EXPECT_EQ(s.package.document.graphs[0].tilingMode, Inheritance::Absolute);
  // Two fields in one command make one step, so the count goes from 1 to 2.
  EXPECT_EQ(s.package.history.undo.size(), 2u);
  // The same values again record nothing.
  ASSERT_TRUE(s.execute_command("graph.context", args(R"({"physicalSize": [1, 2.5, 0], "pixelRatio": 0})")));
  EXPECT_EQ(s.package.history.undo.size(), 2u);
}

TEST_F(EvaluationEnvironmentCommands, GraphContextRefusals) {
  const Graph before = s.package.document.graphs[0];
  // One message covers both range checks, so a bad pixelRatio also mentions physicalSize. Tiling
  // takes only booleans; 1 and 0 are not converted.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"pixelRatio": 2})", "`graph.context`: physicalSize must be finite and nonnegative; pixelRatio must be 0 or 1"},
      {R"({"physicalSize": [1, -1, 0]})",
       "`graph.context`: physicalSize must be finite and nonnegative; pixelRatio must be 0 or 1"},
      {R"({"physicalSize": [1, 1e300, 0]})",
       "`graph.context`: physicalSize must be finite and nonnegative; pixelRatio must be 0 or 1"},
      {R"({"tiling": [true]})", "`graph.context`: invalid length 1, expected an array of length 2"},
      {R"({"tiling": [1, 0]})", "`graph.context`: invalid type: integer `1`, expected a boolean"},
      {R"({"pixelRatio": 1, "size": 3})", "`graph.context`: unknown graph context field `size`"},
      {"null", "`graph.context`: expected an object"},
  };
  for (const auto& [in, message] : cases) EXPECT_EQ(run(s, "graph.context", in), message) << in;
  EXPECT_EQ(s.package.document.graphs[0], before);
  EXPECT_TRUE(s.package.history.undo.empty());

  // A function graph has no context of its own; checked before the arguments.
  s.package.active_graph = 1;
  // The same null arguments gave "expected an object" on the material graph, which shows that the
  // kind of graph is tested first.
  EXPECT_EQ(run(s, "graph.context", "null"),
            "`graph.context`: function graphs use their caller's evaluation context; edit the material graph");
  s.package.active_graph = 4;
  // Calls the handler directly, so its own index check answers. The document has graphs 0 and 1
  // only.
  EXPECT_EQ(handle_graph_context(s, args("{}")).error().text(), "no graph 4");
}

}  // namespace evaluation_environment_commands_test
}  // namespace olv
