/*
 * Runs edits through the pattern and function editors' helpers against a test app that records
 * commands, then compares the JSON arguments sent and the editor state left behind. An editor
 * state names the graph it belongs to, and an edit is sent only while that graph is the active one
 * and the target resolves. After an Add, the new node's id becomes the editor's selection, so the
 * tests seed old selections and links to see them replaced.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/canvas_records.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/function/function_edits.hpp"
#include "gui/graph/pattern_edits.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/shell/app.hpp"
#include "gui/testing/app_harness.hpp"

namespace olv::gui {
namespace graph_edit_records_test {

using testing::AppHarness;

// Graph "a" holds FX-map node 1 and blend node 2; graph "b" is empty.
Session two_graphs() {
  PackageDocument doc("p");
  // Ids follow the order of adding, and the tests use them as literal numbers: 1 for the FX-map, 2
  // for the blend.
  Graph a("a");
  (void)a.add_node("fx_map", {0.f, 0.f});
  (void)a.add_node("blend", {200.f, 0.f});
  doc.graphs.push_back(std::move(a));
  // Index 1 serves as the other graph; index 0 is active when a test starts.
  doc.graphs.push_back(Graph("b"));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

std::vector<std::string> sent(const AppHarness& h) {
  std::vector<std::string> out;
  for (const auto& c : h.commands()) out.push_back(c.id + " " + json_text(c.args));
  return out;
}

TEST(PatternEdits, ArgumentsSelectionAndTheGraphTheEditorBelongsTo) {
  AppHarness h(two_graphs(), UiState{});
  OlvenicApp& app = h.app();
  // The value resolves although the pattern has no nodes yet, which is what lets the first Add
  // below go out.
  ASSERT_NE(fxmap_pattern_value(1, 0, app.shell), nullptr);
  EXPECT_EQ(fxmap_pattern_value(2, 0, app.shell), nullptr);  // not an FX-map
  EXPECT_EQ(fxmap_pattern_value(1, 1, app.shell), nullptr);  // not the active graph
  EXPECT_EQ(fxmap_pattern_value(9, 0, app.shell), nullptr);

  // The old selection and link on node 5 are there to be replaced by the Add.
  PatternEditorState st{1, 0, {5}, {WireRef{5, "0"}}};
  // The first Add creates the pattern's first node; its id becomes the
  // whole selection and the links are dropped.
  run_pattern_edit(st, app.shell, PatternEdit{PatternEdit::Add{PatternNodeKind::Paramset, {10.f, 20.f}, false}}, false);
  ASSERT_EQ(h.commands().size(), 1u);
  EXPECT_EQ(json_text(h.commands()[0].args),
            R"({"edit":{"action":"add","at":[10.0,20.0],"kind":"paramset","snap":false},"id":1,"merge":false})");
  ASSERT_EQ(st.selection.size(), 1u);
  EXPECT_TRUE(st.selected_links.empty());
  // The new id is read back instead of written as a number, since the edit allots it.
  const std::uint32_t added = st.selection[0];

  // A move keeps the selection; a disconnect without a slot sends null.
  h.clear_commands();
  st.selected_links = {WireRef{added, "1"}};
  // The ids come from the edit, not from the editor's selection, which holds just `added` at this
  // point. They are sent without a check that such pattern nodes exist.
  run_pattern_edit(st, app.shell, PatternEdit{PatternEdit::Move{{3, 7}, {32.f, -16.f}, true}}, false);
  run_pattern_edit(st, app.shell, PatternEdit{PatternEdit::Disconnect{5, std::nullopt}}, false);
  ASSERT_EQ(h.commands().size(), 2u);
  EXPECT_EQ(json_text(h.commands()[0].args),
            R"({"edit":{"action":"move","by":[32.0,-16.0],"ids":[3,7],"snap":true},"id":1,"merge":false})");
  // A missing "edit" key falls back to an empty value, so the comparison fails instead of
  // dereferencing null.
  EXPECT_EQ(json_text(h.commands()[1].args.get("edit") ? *h.commands()[1].args.get("edit") : Json()),
            R"({"action":"disconnect","node":5,"slot":null})");
  EXPECT_EQ(st.selection, std::vector<std::uint32_t>{added});
  EXPECT_EQ(st.selected_links.size(), 1u);

  // Another graph active: the editor's pattern no longer resolves, nothing is sent.
  h.clear_commands();
  app.session.package.active_graph = 1;
  run_pattern_edit(st, app.shell, PatternEdit{PatternEdit::Root{added}}, false);
  EXPECT_TRUE(h.commands().empty());
}

TEST(FunctionEdits, TargetsAndActionArguments) {
  using K = FunctionTargetKind;
  struct Case {
    FunctionEditorState state;
    std::string want;  // "" for none
  };
  FunctionEditorState base;
  base.node = 12;
  base.target = K{K::Base{BaseParameter::Format}};
  FunctionEditorState param;
  param.node = 7;
  param.target = K{K::Parameter{"function"}};
  FunctionEditorState pattern;
  pattern.node = 12;
  // Two ids are involved: 3 is the node inside the pattern and is sent as "node", while 12 is the
  // graph node holding the pattern and is sent as "owner".
  pattern.target = K{K::Pattern{3, "size"}};
  FunctionEditorState dynamic_without_node;
  dynamic_without_node.target = K{K::Dynamic{"x"}};
  // A default state already has the Graph kind, so no target is set here.
  FunctionEditorState graph;  // the Graph kind ignores the node
  const std::vector<Case> cases = {
      {base, R"({"kind":"base","node":12,"parameter":"format"})"},
      {param, R"({"kind":"parameter","node":7,"parameter":"function"})"},
      {pattern, R"({"kind":"pattern","node":3,"owner":12,"parameter":"size"})"},
      {dynamic_without_node, ""},
      {graph, R"({"kind":"graph"})"},
  };
  for (const Case& c : cases) {
    const std::optional<FunctionGraphTarget> t = function_editor_target(c.state);
    EXPECT_EQ(t ? json_text(function_graph_target_to_json_value(*t)) : "", c.want);
  }

  FunctionEditorState st = param;
  st.graph = 2;
  st.selection = {4, 9};
  // JSON has no infinity, so this coordinate is sent as null while the finite one keeps its value.
  st.menu_position = {1.5f, std::numeric_limits<float>::infinity()};
  EXPECT_EQ(json_text(editor_action_arguments(st, "edit.copy")),
            R"({"at":[1.5,null],"function":{"kind":"parameter","node":7,"parameter":"function"},"graph":2,"ids":[4,9]})");
  // The state still selects 4 and 9, but selectAll does not pass them on.
  EXPECT_EQ(json_text(*editor_action_arguments(st, "edit.selectAll").get("ids")), "[]");
  // An editor without a target still yields arguments, with null as its function.
  EXPECT_EQ(json_text(*editor_action_arguments(dynamic_without_node, "edit.selectNone").get("function")), "null");
}

TEST(FunctionEdits, NothingIsSentForAnEditorOfAnotherGraph) {
  AppHarness h(two_graphs(), UiState{});
  FunctionEditorState st;
  // The active graph "a" has a node 2 as well, so the id alone cannot tell that the editor belongs
  // elsewhere; the stored graph index has to.
  st.node = 2;
  st.target = FunctionTargetKind{FunctionTargetKind::Parameter{"opacity"}};
  st.graph = 1;  // opened while "b" was active
  run_function_edit(st, h.app().shell, FunctionEdit{FunctionEdit::Output{4}}, false);
  EXPECT_TRUE(h.commands().empty());
  EXPECT_EQ(resolve_function_target(st, h.app().shell), nullptr);

  // Reply ids: unsigned integers below 2^32 only.
  EXPECT_EQ(reply_node_id(*parse_json(R"({"id":17})")), std::optional<std::uint32_t>(17));
  // 4294967296 is 2^32, one past the largest id, and 2.0 is refused for being written as a real
  // number although its value is whole.
  for (const char* bad : {R"({"id":-1})", R"({"id":4294967296})", R"({"id":2.0})", R"({"x":1})", "[17]"})
    EXPECT_EQ(reply_node_id(*parse_json(bad)), std::nullopt) << bad;
}

TEST(FunctionEdits, AnAddOnTheGraphsOwnFunctionSelectsTheNewNodeEverywhere) {
  PackageDocument doc("p");
  doc.graphs.push_back(Graph("a"));
  Graph f("f");
  f.function = FunctionGraph::from_constant(Value::of_float(1.f));
  doc.graphs.push_back(std::move(f));
  AppHarness h(Session(std::move(doc), std::make_shared<SbsLibrary>()), UiState{});
  OlvenicApp& app = h.app();
  app.session.package.active_graph = 1;
  // For the graph's own function the package selection follows the editor's, so both it and an
  // annotation are set beforehand to show the one replaced and the other cleared.
  app.session.package.selection = {1};
  app.session.package.selected_annotation = AnnotationRef{};
  FunctionEditorState st;
  // This must equal the active graph set above, or the edit would not be sent.
  st.graph = 1;
  st.selection = {1};
  st.selected_links = {WireRef{1, "0"}};
  ASSERT_NE(resolve_function_target(st, app.shell), nullptr);
  run_function_edit(st, app.shell, FunctionEdit{FunctionEdit::Add{"const_float1", {5.f, 6.f}, false}}, false);
  ASSERT_EQ(h.commands().size(), 1u);
  // The function is named by a "target" object, where a pattern edit gives the FX-map's "id".
  EXPECT_EQ(json_text(h.commands()[0].args),
            R"({"edit":{"action":"add","at":[5.0,6.0],"operation":"const_float1","snap":false},"merge":false,)"
            R"("target":{"kind":"graph"}})");
  ASSERT_EQ(st.selection.size(), 1u);
  EXPECT_NE(st.selection[0], 1u);
  EXPECT_TRUE(st.selected_links.empty());
  EXPECT_EQ(app.session.package.selection, std::vector<NodeId>{st.selection[0]});
  EXPECT_FALSE(app.session.package.selected_annotation);
}

}  // namespace graph_edit_records_test
}  // namespace olv::gui
