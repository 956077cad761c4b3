/*
 * Builds a session over a two-graph document and checks two commands that only read: one returns a
 * function node as JSON text, the other lists the variables for a node. A call finds its function
 * graph through an optional target, or through the active graph when none is given, so the tests
 * set `active_graph` before they call. The same function body sits once in a node parameter and
 * once as a graph's own function, which lets both routes be compared. Success cases use the
 * fixture's `execute`, which keeps result and error apart; failure cases use `run` and compare
 * plain text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/graph_json.hpp"
#include "core/json.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace function_info_commands_test {

using test::args;
using test::run;

// A function of a Get Float2 of "offset" (1), a constant (2) and an add of
// both (3, the output).
FunctionGraph offset_function() {
  FunctionGraph f;
  const std::uint32_t get = f.add_node("get_float2", {}, Value::of_text("offset"));
  const std::uint32_t c = f.add_constant_node(Value::of_float2({0.5f, 0.1f}));
  const std::uint32_t both[] = {get, c};
  f.output = f.add_node("add", both, std::nullopt);
  // Index 1 holds node id 2, as ids count from 1. The info test reads this position back as [1.0,
  // 0.5]; both numbers are exact in binary, so the comparison needs no tolerance.
  f.nodes[1].pos = {1.0f, 0.5f};
  return f;
}

// Graph 0: a material graph with a pixel processor (node 1) holding the
// function; graph 1: a function graph with the same body.
struct FunctionInfoCommands : ::testing::Test {
  Session s{document(), std::make_shared<SbsLibrary>()};

  static PackageDocument document() {
    PackageDocument doc("doc");
    Graph g("material");
    const NodeId pixels = *g.add_node("pixel_processor", {0.0f, 0.0f});
    g.find_node(pixels)->params.insert_or_assign("function", Value::of_function(offset_function()));
    doc.graphs.push_back(std::move(g));
    Graph f("fn");
    f.function = offset_function();
    doc.graphs.push_back(std::move(f));
    return doc;
  }

  std::expected<Json, EngineError> execute(std::string_view id, std::string_view text) {
    return s.execute_command(id, args(text));
  }
};

TEST_F(FunctionInfoCommands, NodeInfoDescribesTheNodeAsIndentedJson) {
  s.package.active_graph = 1;
  const FunctionGraph& fn = *s.package.document.graphs[1].function;
  auto r = execute("graph.function.node.info", R"({"id": 3})");
  ASSERT_TRUE(r) << r.error().text();
  const std::string& text = *r->get("text")->if_string();
  EXPECT_TRUE(text.starts_with("{\n  \"label\": \"")) << text;
  EXPECT_TRUE(text.ends_with("\n}")) << text;
  // The trailing comma follows from the key order: "label" and "node" sort before "output", and
  // "target" still comes after it.
  EXPECT_NE(text.find("\n  \"output\": true,\n"), std::string::npos) << text;
  const Json info = *parse_json(text);
  EXPECT_EQ(*info.get("node"), fn.nodes[2].to_json_value());
  EXPECT_EQ(*info.get("target"), args(R"({"kind": "graph"})"));
  // Parsing the text and printing it again must give the same bytes, which covers the nested
  // levels too and not just the edges tested above.
  EXPECT_EQ(json_text(info, JsonStyle::Pretty), text) << "keys in byte order, two spaces per level";

  // Another node is not the output; a named target reaches a node's function.
  s.package.active_graph = 0;
  r = execute("graph.function.node.info", R"({"id": 2, "target": {"kind": "parameter", "node": 1, "parameter": "function"}})");
  ASSERT_TRUE(r) << r.error().text();
  const Json other = *parse_json(*r->get("text")->if_string());
  EXPECT_EQ(*other.get("output"), Json(false));
  EXPECT_EQ(*other.get("target"), args(R"({"kind": "parameter", "node": 1, "parameter": "function"})"));
  EXPECT_EQ(*other.get("node")->get("pos"), args("[1.0, 0.5]"));
  EXPECT_TRUE(s.package.history.undo.empty());
}

TEST_F(FunctionInfoCommands, VariablesOfAPixelProcessorGetNodeStartWithItsSystemVariables) {
  auto r = execute("graph.function.variables",
               R"({"id": 1, "target": {"kind": "parameter", "node": 1, "parameter": "function"}})");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, args(R"({"variables": [
      {"name": "$size", "system": true, "valueType": "Float2"},
      {"name": "$sizelog2", "system": true, "valueType": "Float2"},
      {"name": "$pos", "system": true, "valueType": "Float2"},
      {"name": "offset", "system": false, "valueType": "Float2"}]})"));
  // The graph's own body is a plain context: no "$pos".
  s.package.active_graph = 1;
  r = execute("graph.function.variables", R"({"id": 1})");
  ASSERT_TRUE(r) << r.error().text();
  // Three remain of the four above: `$size`, `$sizelog2` and `offset`.
  EXPECT_EQ(r->get("variables")->if_array()->size(), 3u);
}

TEST_F(FunctionInfoCommands, BothCommandsReadTheirArgumentsAlike) {
  s.package.active_graph = 1;
  // 4294967296 is 2^32, one more than a 32-bit unsigned id can hold. 1.0 is refused although it is
  // whole, and arguments that are no object fail like a missing id.
  for (std::string_view id : {"graph.function.node.info", "graph.function.variables"}) {
    const std::string prefix = "`" + std::string(id) + "`: ";
    for (const char* bad : {R"({"id": -1})", R"({"id": 1.5})", R"({"id": 1.0})", R"({"id": 4294967296})",
                            R"({"id": "1"})", "{}", "[1]"})
      EXPECT_EQ(run(s, id, bad), prefix + "id must be a function node id") << id << " " << bad;
    // The target is read first, null included.
    EXPECT_TRUE(run(s, id, R"({"id": -1, "target": null})").starts_with(prefix + "invalid type: null"))
        << run(s, id, R"({"id": -1, "target": null})");
    // 9 is a well-formed id, so it passes the check above and fails only at the lookup among nodes
    // 1 to 3.
    EXPECT_EQ(run(s, id, R"({"id": 9})"), prefix + "missing function node");
  }
  // Resolving the target reports under graph.function.edit.
  s.package.active_graph = 0;
  // Graph 0 has no function of its own, so a call without a target has nothing to resolve to.
  EXPECT_EQ(run(s, "graph.function.node.info", R"({"id": 1})"), "`graph.function.edit`: no Function Graph is open");
  EXPECT_EQ(run(s, "graph.function.variables", R"({"id": 1, "target": {"kind": "dynamic", "node": 1, "parameter": "x"}})"),
            "`graph.function.edit`: missing parameter function");
}

}  // namespace function_info_commands_test
}  // namespace olv
