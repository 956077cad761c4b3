/*
 * Pins the exact wording of command errors and the exact text of the merge keys that decide which
 * edits share one undo step. The first test wraps each error in `EngineError` and compares whole
 * messages, so any change to a prefix, backtick or position shows up. The merge key tests build a
 * key in layers: a value key names the edited value, a target key text names what is edited, and
 * the edit key joins both with the graph index. No session is involved; the functions are called
 * directly on literal input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "engine/command_failures.hpp"
#include "engine/merge_keys.hpp"

namespace olv {
namespace command_failures_test {

TEST(CommandFailures, CarryFixedIdsAndWords) {
  struct Case {
    CommandError error;
    std::string text;
  };
  const Case cases[] = {
      {no_parameter_error("graph.node.param", "blur", "gain"), "`graph.node.param`: `blur` has no parameter `gain`"},
      {parameter_kind_error("graph.node.add", "intensity", ValueKind::Float),
       "`graph.node.add`: `intensity` takes a float"},
      {parameter_kind_error("graph.node.param", "g", ValueKind::PatternGraph), "`graph.node.param`: `g` takes a patternGraph"},
      {no_graph_input_error("rough"), "`graph.node.param`: the graph has no input `rough`"},
      {unknown_node_error("12"), "`graph.node.param`: unknown node `12`"},
      {invalid_inheritance_error("unknown variant `x`, expected `absolute`"),
       "`graph.node.base`: invalid inheritance: unknown variant `x`, expected `absolute`"},
      {no_link_at_port_error("input1", 4), "`graph.wire.swap`: no link at port input1 of node 4"},
      {unknown_parameter_editor_error(), "`graph.exposed.add`: unknown parameter editor"},
      {attribute_not_text_error("tags"), "`graph.attributes`: `tags` must be text"},
      {no_wire_feeds_error("graph.wire.delete", "source", 7), "`graph.wire.delete`: no wire feeds `source` of node 7"},
      {decoding_error("graph.pattern.edit", JsonReadError{"missing field `action`"}),
       "`graph.pattern.edit`: missing field `action`"},
      {decoding_error("graph.pattern.edit", JsonReadError{"invalid length 0, expected x", 9}, "{\n  \"edit\": []"),
       "`graph.pattern.edit`: invalid length 0, expected x at line 2 column 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(EngineError(c.error).text(), c.text);
  // An error made from a `GraphError` keeps its bare text, with no command name in front.
  EXPECT_EQ(engine_error_text(EngineError(GraphError::no_node(3))), "no node 3");
}

TEST(MergeKeys, OnlyValueEditsAskedToMergeGetAKey) {
  const auto args = [](const char* text) { return *parse_json(text); };
  for (const char* yes : {R"({"merge":true})"}) EXPECT_TRUE(merge_requested(args(yes))) << yes;
  // Only the JSON literal `true` counts. The number 1, the string "true", a missing key and an
  // argument that is not an object all mean no merging.
  for (const char* no : {R"({"merge":false})", R"({"merge":1})", R"({"merge":"true"})", R"({})", R"([true])"})
    EXPECT_FALSE(merge_requested(args(no))) << no;

  const Json merge = args(R"({"merge":true})");
  // The callback receives the value part and puts its own prefix in front: `value:3:size` becomes
  // `pattern:2:40:value:3:size`.
  const auto pattern = [](const std::string& v) { return pattern_edit_merge_key(2, 40, v); };
  EXPECT_EQ(edit_merge_key(merge, pattern_value_merge_key(3, "size"), pattern), "pattern:2:40:value:3:size");
  EXPECT_EQ(edit_merge_key(merge, std::nullopt, pattern), std::nullopt);  // a move or connect edit
  // Without the merge flag there is no key, even though the edit itself has one.
  EXPECT_EQ(edit_merge_key(args("{}"), pattern_value_merge_key(3, "size"), pattern), std::nullopt);

  // Value edits of one function node under different targets never merge.
  const std::vector<FunctionGraphTarget> targets{
      {FunctionGraphTarget::Graph{}},
      {FunctionGraphTarget::Parameter{5, "gain"}},
      {FunctionGraphTarget::Dynamic{5, "gain"}},
      {FunctionGraphTarget::Base{5, BaseParameter::Key{}}},
      {FunctionGraphTarget::Parameter{5, "gain\", parameter: \"x"}},
      {FunctionGraphTarget::Pattern{5, 1, "gain"}},
  };
  // Comparing every pair, including each target with itself, proves both that equal targets agree
  // and that different ones differ. The parameter name holding a quote and the text `, parameter:
  // ` checks that a name cannot imitate the key's own structure.
  for (std::size_t i = 0; i < targets.size(); ++i)
    for (std::size_t j = 0; j < targets.size(); ++j)
      EXPECT_EQ(function_edit_merge_key(0, targets[i], function_value_merge_key(9)) ==
                    function_edit_merge_key(0, targets[j], function_value_merge_key(9)),
                i == j)
          << i << " " << j;
  EXPECT_EQ(function_edit_merge_key(1, targets[1], function_value_merge_key(9)),
            R"(function:1:Parameter { node: 5, parameter: "gain" }:value:9)");
}

TEST(MergeKeys, TargetKeyTextsOfFunctionTargetsAndCanvases) {
  using T = FunctionGraphTarget;
  EXPECT_EQ(target_key_text(T{T::Graph{}}), "Graph");
  EXPECT_EQ(target_key_text(T{T::Dynamic{12, "opacity"}}), R"(Dynamic { node: 12, parameter: "opacity" })");
  EXPECT_EQ(target_key_text(T{T::Base{3, BaseParameter::OutputSize}}), "Base { node: 3, parameter: OutputSize }");
  EXPECT_EQ(target_key_text(T{T::Base{3, BaseParameter::RandomSeed}}), "Base { node: 3, parameter: RandomSeed }");
  // The parameter here is `a\b` with one backslash; the key text doubles it, since names are
  // written quoted and escaped.
  EXPECT_EQ(target_key_text(T{T::Pattern{5, 2, "a\\b"}}), R"(Pattern { owner: 5, node: 2, parameter: "a\\b" })");
  EXPECT_EQ(target_key_text(CanvasTarget{GraphCanvas{}}), "Graph");
  EXPECT_EQ(target_key_text(CanvasTarget{PatternCanvas{5}}), "Pattern { owner: 5 }");
  // Targets nest: a function canvas spells out its function target inside its own braces.
  EXPECT_EQ(target_key_text(CanvasTarget{FunctionCanvas{T{T::Graph{}}}}), "Function { target: Graph }");
  EXPECT_EQ(function_edit_merge_key(0, T{T::Graph{}}, function_value_merge_key(7)), "function:0:Graph:value:7");
}

}  // namespace command_failures_test
}  // namespace olv
