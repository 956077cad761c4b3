/*
 * Checks the JSON text that `graph.node.info` gives for a node: which members appear, their order,
 * how numbers are written and how the id argument is read. The fixture holds three bare uniforms
 * and one blend with its optional members filled in, so the first test can compare a whole minimal
 * text while the second walks through a full one. A helper runs the command and returns either
 * that text or the failure, marked as such. The last test covers ids that are rounded, refused or
 * clamped.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/commands/node_info_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace node_info_test {

using test::args;

// Node 1 a plain uniform at (1, 0.5); node 4 a blend holding one of every
// optional member.
struct NodeInfo : ::testing::Test {
  // GoogleTest constructs the fixture anew for each test, so edits to positions, selection or
  // active graph do not carry over. document() is static and can run while this member is being
  // initialised.
  Session s{document(), std::make_shared<SbsLibrary>()};

  static PackageDocument document() {
    PackageDocument doc("doc");
    Graph g("g");
    (void)g.add_node("uniform", {1.0f, 0.5f});
    (void)g.add_node("uniform", {0.0f, 0.0f});
    (void)g.add_node("uniform", {0.0f, 0.0f});
    // The fourth node added, hence id 4. Its position has a negative and a whole number, which
    // must print as -2.0 and 120.0.
    Node& n = *g.find_node(*g.add_node("blend", {-2.0f, 120.0f}));
    n.label = "Mix";
    GraphInstance instance;
    instance.package = "pkg://lib";
    instance.graph = "Mat/wood";
    instance.inputs.push_back(GraphPort{"in", 1});
    n.instance = std::move(instance);
    // The four values lie on both sides of the switch to exponents: 0.000001 stays decimal, while
    // 1e-7 and 2.5e13 do not, and 120.0 keeps its fraction digit.
    n.params.insert_or_assign("opacity", Value::of_float4({0.000001f, 120.0f, 1e-7f, 2.5e13f}));
    // In byte order an upper-case "B" comes before a lower-case "o", so "Blend" must precede
    // "opacity" although it is inserted after it.
    n.params.insert_or_assign("Blend", Value::of_int(3));
    n.bindings.insert_or_assign("opacity", "fade");
    n.functions.insert_or_assign("opacity", FunctionGraph::from_constant(Value::of_float(0.5f)));
    n.inputValues.insert_or_assign("fade", TypeCode::Float2);
    n.disabled = true;
    doc.graphs.push_back(std::move(g));
    return doc;
  }

  // The command's result is an object whose "text" member holds the node's JSON as a string. The
  // "failed: " prefix keeps an error from passing for node text.
  std::string text(std::string_view arguments) {
    auto r = s.execute_command("graph.node.info", args(arguments));
    if (!r) return "failed: " + r.error().text();
    return *r->get("text")->if_string();
  }
};

TEST_F(NodeInfo, APlainNodeHasOnlyItsIdDefinitionPositionAndBase) {
  // The comparison is on the whole text, so an empty label, params map or instance, or a false
  // "disabled", would break it if printed. Float members keep ".0", as in pixelSize, while the
  // integer size prints bare zeros.
  EXPECT_EQ(text(R"({"id": 1})"),
            "{\n"
            "  \"id\": 1,\n"
            "  \"def\": \"uniform\",\n"
            "  \"pos\": [\n"
            "    1.0,\n"
            "    0.5\n"
            "  ],\n"
            "  \"base\": {\n"
            "    \"sizeMode\": \"relativeToInput\",\n"
            "    \"size\": [\n"
            "      0,\n"
            "      0\n"
            "    ],\n"
            "    \"format\": \"inherit\",\n"
            "    \"formatMode\": \"absolute\",\n"
            "    \"seed\": 0,\n"
            "    \"seedMode\": \"relativeToInput\",\n"
            "    \"pixelSize\": [\n"
            "      1.0,\n"
            "      1.0\n"
            "    ],\n"
            "    \"pixelSizeMode\": \"relativeToInput\",\n"
            "    \"tiling\": [\n"
            "      true,\n"
            "      true\n"
            "    ],\n"
            "    \"tilingMode\": \"relativeToInput\",\n"
            "    \"pixelRatio\": 0,\n"
            "    \"pixelRatioMode\": \"relativeToInput\"\n"
            "  }\n"
            "}");
  // Reading a node's info neither records an undo step nor fills the graph clipboard.
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_FALSE(s.package.graph_clipboard.has_value());
}

TEST_F(NodeInfo, EveryMemberInDeclarationOrderWithShortestFloats) {
  const std::string t = text(R"({"id": 4})");
  ASSERT_TRUE(parse_json(t).has_value()) << t;
  // Members in the record's order, maps keyed by text in byte order.
  std::size_t at = 0;
  // Each search starts where the previous key was found, so a key that occurs only earlier in the
  // text fails. The order of this list is therefore part of the test. The last entry includes the
  // closing brace, which proves that "disabled" comes last.
  for (const char* key : {"\"id\": 4", "\"def\": \"blend\"", "\"instance\": {", "\"package\": \"pkg://lib\"",
                          "\"graph\": \"Mat/wood\"", "\"identifier\": \"in\"", "\"type_code\": 1",
                          "\"outputs\": []", "\"label\": \"Mix\"", "\"pos\": [", "\"params\": {", "\"Blend\": {",
                          "\"opacity\": {", "\"bindings\": {", "\"functions\": {", "\"inputValues\": {",
                          "\"fade\": \"Float2\"", "\"base\": {", "\"disabled\": true\n}"}) {
    const std::size_t found = t.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " after byte " << at << " of\n" << t;
    at = found;
  }
  // The surrounding line breaks and indentation pin each number as a complete array element: 120.0
  // cannot match inside a longer number, and 2.5e13 has no comma because it ends its array.
  for (const char* number : {"\n        0.000001,\n", "\n        120.0,\n", "\n        1e-7,\n", "\n        2.5e13\n",
                             "\n    -2.0,\n    120.0\n"})
    EXPECT_NE(t.find(number), std::string::npos) << number << " in\n" << t;
  // The first and last occurrences coincide only if the key is written once.
  EXPECT_EQ(t.find("\"disabled\"", 0), t.rfind("\"disabled\"")) << "disabled once";
  EXPECT_EQ(text(R"({"id": 1})").find("disabled"), std::string::npos);
}

TEST_F(NodeInfo, TheIdIsANumberRoundedHalfAwayFromZero) {
  // JSON has no NaN, so this coordinate must come out as null while its neighbour still prints as
  // 2.0.
  s.package.document.graphs[0].find_node(3)->pos = {std::numeric_limits<float>::quiet_NaN(), 2.0f};
  EXPECT_TRUE(text(R"({"id": 3.5})").starts_with("{\n  \"id\": 4,")) << text(R"({"id": 3.5})");
  // This is the telling case: rounding halves to even would turn 2.5 into 2, whereas 3.5 becomes 4
  // either way.
  EXPECT_TRUE(text(R"({"id": 2.5})").starts_with("{\n  \"id\": 3,"));
  EXPECT_NE(text(R"({"id": 3})").find("\"pos\": [\n    null,\n    2.0\n  ]"), std::string::npos);
  s.package.selection = {1};
  // Node 1 is selected just before this loop, so each refusal also shows that the command does not
  // fall back on the selection when the id is missing or unusable.
  for (const char* bad : {R"({"id": -1})", R"({"id": "3"})", R"({"id": null})", "{}", "[3]"})
    EXPECT_EQ(text(bad), "failed: `graph.node.info`: id is required") << bad;
  // An id too large for 64 bits is clamped to the highest value, 2^64 - 1, and then simply not
  // found. Negative zero is not refused like -1 but read as 0, an id no node has here.
  EXPECT_EQ(text(R"({"id": 1e30})"), "failed: no node 18446744073709551615");
  EXPECT_EQ(text(R"({"id": -0.0})"), "failed: no node 0");
  s.package.active_graph = 2;
  // The handler is called directly instead of through execute_command. The document has one graph,
  // so active index 2 fails in the handler's own graph lookup.
  EXPECT_EQ(handle_graph_node_info(s, args(R"({"id": 1})")).error().text(), "no graph 2");
}

}  // namespace node_info_test
}  // namespace olv
