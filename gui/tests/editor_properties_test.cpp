// The Properties panel of the sub-graph editors' subjects: a selected frame,
// comment or navigation pin; a function node (its source, value and variable
// name) with the fallbacks when none is selected; an FX-map pattern node with
// its parameter rows.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/function_graph.hpp"
#include "core/pattern_graph.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/graph/graph_panel.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/property/edit_target.hpp"
#include "gui/property/function_node_properties.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/testing/app_harness.hpp"
#include "gui/graph/pick_rows.hpp"
#include "gui/widgets/pattern_parameter_control.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/function/instances.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace editor_properties_test {

namespace tk = vrell::tk;
using testing::AppHarness;

// Leaves `missing` and `instance` at their defaults; callers that need them fill them in
// afterwards.
FunctionNode fnode(std::uint32_t id, std::string op, std::optional<Value> value) {
  FunctionNode n;
  n.id = id;
  n.op = std::move(op);
  n.value = std::move(value);
  return n;
}

// Graph "g" (index 0): a blend node 1, FX-map node 2 whose pattern holds a
// Quadrant 1 (the root, "patterntype" 2.6) and a Switch 2, a frame 5, a
// comment 6 and a pin 7. Graph "f" (index 1) is a function graph: 1 a Float
// constant (the output), 2 an op "get_" reading "a", 3 a "get_float1" whose
// value is a float, 4 a missing "mul" holding a value, 5 an instance of this
// package's "lib/fn", 6 a "get_float1" reading "x"; "f" has a float input
// "amount".
Session sample() {
  PackageDocument doc("p");
  Graph g("g");
  (void)g.add_node("blend", {0.f, 0.f});
  // Nodes are numbered in the order they are added, so the blend is 1 and this is 2. The tests use
  // those numbers directly, so adding a node before these would break them.
  const NodeId fx = *g.add_node("fx_map", {200.f, 0.f});
  PatternGraph pattern = PatternGraph::single(PatternNodeKind::Paramset);
  // A fractional float on a parameter whose choices are integers: the tests expect it to be
  // rounded to 3 and shown as "Disc".
  pattern.nodes[0].parameters.insert_or_assign("patterntype", Value::of_float(2.6f));
  (void)pattern.add_node(PatternNodeKind::Markov2);
  g.find_node(fx)->params.insert_or_assign("pattern", Value::of_pattern_graph(std::move(pattern)));
  // Annotations are appended straight to the graph with fixed ids, not through commands, so
  // building the sample adds nothing to the commands a test later counts.
  Frame frame;
  frame.id = 5;
  frame.title = "Title";
  frame.rect = {0.f, 0.f, 300.f, 200.f};
  frame.color = {0.2f, 0.3f, 0.4f, 1.f};
  g.frames.push_back(frame);
  Comment comment;
  comment.id = 6;
  g.comments.push_back(comment);
  Pin pin;
  pin.id = 7;
  pin.name = "Start";
  g.pins.push_back(pin);
  doc.graphs.push_back(std::move(g));

  Graph f("f");
  // The constant stays the output when further nodes are appended, since nothing below changes
  // `output`.
  FunctionGraph fg = FunctionGraph::from_constant(Value::of_float(1.f));
  fg.nodes.push_back(fnode(2, "get_", Value::of_text("a")));
  fg.nodes.push_back(fnode(3, "get_float1", Value::of_float(0.5f)));
  FunctionNode missing = fnode(4, "mul", Value::of_float(2.f));
  // The node has both a value and this list, so the tests can check that being missing wins and no
  // "Value" editor is shown.
  missing.missing = std::vector<std::string>{"a", "b"};
  fg.nodes.push_back(std::move(missing));
  FunctionNode instance = fnode(5, "instance", std::nullopt);
  // The optional must be given an instance before its `graph` can be set through the arrow.
  instance.instance = GraphInstance{};
  instance.instance->graph = "lib/fn";
  fg.nodes.push_back(std::move(instance));
  fg.nodes.push_back(fnode(6, "get_float1", Value::of_text("x")));
  f.function = std::move(fg);
  // This input is what the variable popup is expected to offer to the float getter, node 6.
  ExposedParameter amount;
  amount.id = "amount";
  amount.default_value = Value::of_float(0.5f);
  f.exposed.push_back(amount);
  doc.graphs.push_back(std::move(f));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// The application's Properties body drawn on a harness of its own.
struct Panel {
  AppHarness h{sample(), UiState{}};
  tk::testing::Harness t{{600.f, 900.f}};

  OlvenicApp& app() { return h.app(); }
  PackageState& pkg() { return app().session.package; }
  // Draws just the Properties body, so a label found in `t` comes from this panel and not from
  // another part of the application.
  void draw(tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    app().panel_bodies.properties_root(app().shell, root);
  }
  void frame() {
    t.step([&](tk::Context& ctx) { draw(ctx); });
  }
  // Draws a frame before looking, so the answer reflects state a test has just changed. Drawing
  // can itself change state, for example by closing an editor. Use the returned pointer before the
  // next draw, which may replace the tree it points into.
  const tk::AccessNode* find(std::string_view label) {
    frame();
    return t.access().find_by_label(label);
  }
  // Looks the widget up in a fresh frame, then plays a click at its centre while redrawing the
  // panel. A failed ASSERT here leaves just this helper, not the calling test, so the test goes on
  // without the click.
  void click(std::string_view label) {
    const tk::AccessNode* n = find(label);
    ASSERT_NE(n, nullptr) << label;
    t.run(tk::testing::script::click(n->rect.center()), [&](tk::Context& ctx) { draw(ctx); });
  }
  // The combo box named `label` (a row's label has the same text).
  const tk::AccessNode* combo(std::string_view label) {
    frame();
    for (const tk::AccessNode& n : t.access().nodes)
      if (n.role == tk::AccessRole::ComboBox && n.label == label) return &n;
    return nullptr;
  }
  void click_combo(std::string_view label) {
    const tk::AccessNode* n = combo(label);
    ASSERT_NE(n, nullptr) << label;
    t.run(tk::testing::script::click(n->rect.center()), [&](tk::Context& ctx) { draw(ctx); });
  }
  // The text goes to whatever field has the focus, so a click on the field normally comes first.
  // One frame is run to deliver it.
  void type(std::string text) {
    t.text(std::move(text));
    frame();
  }
  // Returns the arguments of the matching commands in the order they were sent, over the panel's
  // whole life, so expected lists grow through a test. Comparing JSON text also pins the set of
  // keys: an extra field would fail the test.
  std::vector<std::string> sent(std::string_view id) const {
    std::vector<std::string> out;
    for (const auto& c : h.commands())
      if (c.id == id) out.push_back(json_text(c.args));
    return out;
  }

  // An id has meaning only on its canvas, so both are set together; the default GraphCanvas stands
  // for the active graph's own annotations.
  void select_annotation(AnnotationRef::Kind kind, std::uint64_t id) {
    pkg().selected_annotation = AnnotationRef{kind, id};
    pkg().annotation_canvas = GraphCanvas{};
  }
  // The function editor on graph "f"'s own body, `selection` selected.
  FunctionEditorState& edit_function(std::vector<std::uint32_t> selection) {
    pkg().active_graph = 1;
    const FunctionGraphTarget target{FunctionGraphTarget::Graph{}};
    app().shell.function_editor_target = target;
    app().shell.active_editor = ActiveEditor::Function;
    refresh_edit_target(app().shell);
    app().function_editor = function_editor_state_for(target, 1);
    app().function_editor->selection = std::move(selection);
    return *app().function_editor;
  }
  // The FX-map editor on node 2 of graph "g".
  PatternEditorState& edit_pattern(std::vector<std::uint32_t> selection) {
    app().shell.fx_map_editor_target = FxMapEditorTarget{pkg().document_id, 0, 2};
    app().shell.active_editor = ActiveEditor::Pattern;
    refresh_edit_target(app().shell);
    PatternEditorState st;
    st.node = 2;
    st.graph = 0;
    st.selection = std::move(selection);
    app().pattern_editor = std::move(st);
    return *app().pattern_editor;
  }
};

// ---- annotations

TEST(AnnotationProperties, EveryKeystrokeOfACommentIsOneEdit) {
  Panel p;
  p.select_annotation(AnnotationRef::Kind::Comment, 6);
  p.click("Comment description");
  p.type("a");
  p.type("b");
  // Each edit carries the full text so far, "a" and then "ab", not just the character typed.
  EXPECT_EQ(p.sent("graph.comment.edit"),
            (std::vector<std::string>{R"({"id":6,"text":"a"})", R"({"id":6,"text":"ab"})"}));
  EXPECT_EQ(p.pkg().document.graphs[0].comments[0].text, "ab");
}

TEST(AnnotationProperties, FrameFieldsSendOnlyWhatChanged) {
  Panel p;
  p.select_annotation(AnnotationRef::Kind::Frame, 5);
  const tk::AccessNode* visible = p.find("Title Visible");
  ASSERT_NE(visible, nullptr);
  p.click("Title Visible");
  EXPECT_EQ(p.sent("graph.frame.edit"), (std::vector<std::string>{R"({"id":5,"titleVisible":false})"}));
  EXPECT_FALSE(p.pkg().document.graphs[0].frames[0].title_visible);

  // The frame's title is "Title" and the typed "s" lands at its end, giving "Titles". The edits
  // for title and description each hold the id and the one changed field, although the frame has
  // several others.
  p.click("Frame title");
  p.type("s");
  p.click("Frame description");
  p.type("d");
  EXPECT_EQ(p.sent("graph.frame.edit"),
            (std::vector<std::string>{R"({"id":5,"titleVisible":false})", R"({"id":5,"title":"Titles"})",
                                      R"({"description":"d","id":5})"}));
}

TEST(AnnotationProperties, ANewPinsDescriptionHasTheFocus) {
  Panel p;
  // Adds the pin through the command, since that is what selects the new pin and leaves the focus
  // request checked below.
  const std::optional<Json> added =
      run_document_command(p.app().shell, "graph.pin.add", Json(JsonObject::from_sorted_entries({{"at", json_float2(10.f, 20.f)}})));
  ASSERT_TRUE(added);
  ASSERT_TRUE(p.pkg().selected_annotation);
  const std::uint64_t pin = p.pkg().selected_annotation->id;
  // Must be checked before the first find(), because drawing the field consumes the request.
  ASSERT_EQ(p.app().shell.pin_focus_request, pin);
  const tk::AccessNode* field = p.find("Navigation Pin description");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(p.app().shell.pin_focus_request, std::nullopt);
  // The description field starts out holding the pin's name, so typing "x" is expected to send the
  // name followed by "x". The name is copied before the edit.
  const std::string name = p.pkg().document.graphs[0].pins.back().name;
  p.type("x");  // no click
  EXPECT_EQ(p.sent("graph.pin.edit"),
            (std::vector<std::string>{"{\"description\":\"" + name + "x\",\"id\":" + std::to_string(pin) + "}"}));
  // This is a later frame than the one that consumed the request, so the focus has to last without
  // it.
  EXPECT_TRUE(p.find("Navigation Pin description")->focused);
}

TEST(AnnotationProperties, ACommentOfTheEditedFunctionIsEditedOnItsCanvas) {
  // The function driving the blend node's opacity holds comment 3.
  Panel p;
  // Comment 3 lives in the driver's own annotations and not in graph "g", so an edit sent to the
  // wrong canvas could not change it.
  FunctionGraph driver = FunctionGraph::from_constant(Value::of_float(1.f));
  Comment comment;
  comment.id = 3;
  driver.annotations.comments.push_back(comment);
  p.pkg().document.graphs[0].find_node(1)->functions.insert_or_assign("opacity", std::move(driver));
  const FunctionGraphTarget target{FunctionGraphTarget::Dynamic{1, "opacity"}};
  p.app().shell.function_editor_target = target;
  p.app().shell.active_editor = ActiveEditor::Function;
  refresh_edit_target(p.app().shell);
  p.app().function_editor = function_editor_state_for(target, 0);
  p.pkg().selected_annotation = AnnotationRef{AnnotationRef::Kind::Comment, 3};
  // Together with the selection this points the panel at the function's canvas; the same id on the
  // graph's canvas would find nothing.
  p.pkg().annotation_canvas = FunctionCanvas{target};
  p.click("Comment description");
  p.type("z");
  ASSERT_EQ(p.sent("graph.comment.edit").size(), 1u);
  // The "function" argument tells the command which canvas holds the comment; an edit on a graph's
  // own canvas, as in the tests above, has no such key.
  EXPECT_NE(p.sent("graph.comment.edit")[0].find(R"("function":)"), std::string::npos) << p.sent("graph.comment.edit")[0];
  EXPECT_EQ(p.pkg().document.graphs[0].find_node(1)->functions.at("opacity").annotations.comments[0].text, "z");
  // Shown only while the editors show that canvas.
  p.app().shell.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Parameter{1, "opacity"}};
  // The Parameter target has the same node and name as the Dynamic one but is a different canvas.
  // The selection is left as it was, so the comment disappears purely because the canvases no
  // longer match.
  p.app().shell.edit_target = current_edit_target(p.app().shell);
  EXPECT_EQ(p.find("Comment description"), nullptr);
}

TEST(AnnotationProperties, AnAnnotationGoneFromItsCanvasDrawsNothing) {
  Panel p;
  p.select_annotation(AnnotationRef::Kind::Pin, 7);
  ASSERT_NE(p.find("Navigation Pin description"), nullptr);
  EXPECT_NE(p.find("Parameters"), nullptr);
  // No pin 99 exists. The panel shows neither the pin's fields nor the general "Parameters"
  // section that the valid pin had, and does not fall back to another kind of annotation.
  p.select_annotation(AnnotationRef::Kind::Pin, 99);
  EXPECT_EQ(p.find("Navigation Pin description"), nullptr);
  EXPECT_EQ(p.find("Parameters"), nullptr);
  EXPECT_EQ(p.find("Title Visible"), nullptr);
}

// ---- function nodes

TEST(FunctionNodeProperties, EditorsBySourceOperationAndValue) {
  struct Case {
    std::uint32_t node;
    std::vector<std::string_view> shown, absent;
  };
  // Ids refer to sample(). Nodes 2 and 3 are both getters, yet a text value brings up the variable
  // name and a float value the plain value editor. Node 4 holds a float but shows just that its
  // operation is missing.
  const Case cases[] = {
      {1, {"Output node", "Value"}, {"Variable name", "Missing function operation"}},
      {2, {"Variable name", "Choose variable"}, {"Output node", "Value"}},
      {3, {"Value"}, {"Variable name"}},
      {4, {"Missing function operation"}, {"Value", "Variable name"}},
      {5, {"Source: This package", "lib/fn"}, {"Value", "Missing function operation"}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh panel, so no selection or widget state carries over from the one
    // before.
    Panel p;
    p.edit_function({c.node});
    for (std::string_view s : c.shown) EXPECT_NE(p.find(s), nullptr) << c.node << " " << s;
    for (std::string_view s : c.absent) EXPECT_EQ(p.find(s), nullptr) << c.node << " " << s;
  }
}

TEST(FunctionNodeProperties, AValueChangeIsOneMergedValueEdit) {
  Panel p;
  p.edit_function({2});
  p.click("Variable name");
  p.type("b");
  // The node's variable is "a" and "b" is typed after it, so a single edit carries the new text
  // "ab".
  ASSERT_EQ(p.sent("graph.function.edit").size(), 1u);
  const Json& args = p.h.commands().back().args;
  EXPECT_EQ(json_text(*args.get("edit")), R"({"action":"value","id":2,"value":{"t":"text","v":"ab"}})");
  EXPECT_EQ(args.get("merge")->as_bool(), true);
  // The editor keeps its selection through the edit.
  ASSERT_TRUE(p.app().function_editor);
  EXPECT_EQ(p.app().function_editor->selection, (std::vector<std::uint32_t>{2}));
}

TEST(FunctionNodeProperties, ChoosingTheNameAlreadyTypedSendsNothing) {
  // The suggestion list as the popup shows it.
  tk::testing::Harness t{{400.f, 400.f}};
  const std::vector<std::string> names{"$pos", "a"};
  // The list marks the row equal to this text as selected. Clicking that row must leave `changed`
  // false, while "$pos" sets it and replaces the text.
  std::string text = "a";
  bool changed = false;
  const auto draw = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    variable_suggestion_rows(root, names, text, changed);
  };
  t.step(draw);
  const tk::AccessNode* a = t.access().find_by_label("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->selected, true);
  t.run(tk::testing::script::click(a->rect.center()), draw);
  EXPECT_FALSE(changed);
  // Draws again so that "$pos" is looked up in the tree as it stands after the first click.
  t.step(draw);
  t.run(tk::testing::script::click(t.access().find_by_label("$pos")->rect.center()), draw);
  EXPECT_TRUE(changed);
  EXPECT_EQ(text, "$pos");

  // With no names at all the list shows a placeholder line in place of rows.
  std::string none_text;
  t.step([&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    variable_suggestion_rows(root, {}, none_text, changed);
  });
  EXPECT_NE(t.access().find_by_label("No suggested variables"), nullptr);
}

TEST(FunctionNodeProperties, ThePopupListsTheVariablesAndAChoiceIsSent) {
  Panel p;
  // The analysis needs a graph it can type: the constant and the getter.
  std::erase_if(p.pkg().document.graphs[1].function->nodes, [](const FunctionNode& n) { return n.id != 1 && n.id != 6; });
  // Node 6 is a float getter, which decides which variables are offered: "amount" has a float
  // default and so qualifies.
  p.edit_function({6});
  p.click("Choose variable");
  p.frame();
  // The analysis lists the float variables the getter can read: the
  // graph's input "amount" among them.
  const tk::AccessNode* pos = p.find("amount");
  ASSERT_NE(pos, nullptr);
  EXPECT_NE(p.find("x"), nullptr);
  p.t.run(tk::testing::script::click(pos->rect.center()), [&](tk::Context& ctx) { p.draw(ctx); });
  ASSERT_EQ(p.sent("graph.function.edit").size(), 1u);
  // The node stores the variable's name, so the value sent is text although the variable itself is
  // a float.
  EXPECT_NE(p.sent("graph.function.edit")[0].find(R"("value":{"t":"text","v":"amount"})"), std::string::npos);
  EXPECT_EQ(p.find("amount"), nullptr);  // closed
  // The button toggles the popup.
  p.click("Choose variable");
  EXPECT_NE(p.find("amount"), nullptr);
  p.click("Choose variable");
  EXPECT_EQ(p.find("amount"), nullptr);
}

TEST(FunctionNodeProperties, WithoutASelectedNodeTheOwnerOrTheGraphShows) {
  {
    Panel p;
    p.edit_function({});
    // Selection and current node are both empty now, so no function node is left for the panel to
    // show.
    p.app().function_editor->current_node.reset();
    // The function graph's own properties: its attributes, no base
    // parameters.
    EXPECT_NE(p.find("Attributes"), nullptr);
    EXPECT_EQ(p.find("Base parameters"), nullptr);
  }
  {
    // A parameter function of the blend node: the blend node's sections.
    Panel p;
    // Unlike the block above, this function belongs to a node of graph "g", so the panel falls
    // back to the blend node that owns it. The 0 passed with the state below is that graph's
    // index.
    const FunctionGraphTarget target{FunctionGraphTarget::Parameter{1, "opacity"}};
    p.app().shell.function_editor_target = target;
    p.app().shell.active_editor = ActiveEditor::Function;
    refresh_edit_target(p.app().shell);
    p.app().function_editor = function_editor_state_for(target, 0);
    ASSERT_NE(p.find("Node label"), nullptr);
    EXPECT_EQ(p.find("Node label")->value, "Blend");
    EXPECT_EQ(p.find("Select a node"), nullptr);
    // An owner that does not exist gives the "Select a node" hint. So does having no editor state
    // at all, checked next, even though the shell still names a function target.
    p.app().function_editor->node = 99;
    EXPECT_NE(p.find("Select a node"), nullptr);
    p.app().function_editor.reset();
    EXPECT_NE(p.find("Select a node"), nullptr);
  }
}

// ---- FX-map nodes

TEST(PatternParameterControl, OptionIntegersAndLabels) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Floats round to the nearest integer with halves going away from zero, so -2.5 gives -3, and
  // values beyond the 32-bit range are clamped. NaN and infinity have no integer at all.
  EXPECT_EQ(pattern_option_integer(Value::of_float(2.6f)), 3);
  EXPECT_EQ(pattern_option_integer(Value::of_float(-2.5f)), -3);
  EXPECT_EQ(pattern_option_integer(Value::of_float(1e20f)), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(pattern_option_integer(Value::of_float(nan)), std::nullopt);
  EXPECT_EQ(pattern_option_integer(Value::of_float(std::numeric_limits<float>::infinity())), std::nullopt);
  // A vector counts by its first component.
  EXPECT_EQ(pattern_option_integer(Value::of_int2({7, 1})), 7);
  EXPECT_EQ(pattern_option_integer(Value::of_bool(true)), 1);
  EXPECT_EQ(pattern_option_integer(Value::of_enum(4)), 4);
  // 0x80000000 is 2147483648, one more than the largest signed 32-bit integer. Unlike a large
  // float it is refused and not clamped. Text is refused as well, even when it spells a number.
  EXPECT_EQ(pattern_option_integer(Value::of_enum(0x80000000u)), std::nullopt);
  EXPECT_EQ(pattern_option_integer(Value::of_text("3")), std::nullopt);
  const auto types = pattern_parameter_options("patterntype");
  EXPECT_EQ(types.size(), 19u);
  EXPECT_EQ(pattern_option_label(types, 3), "Disc");
  // 25 matches none of the 19 entries, so the label becomes "Custom".
  EXPECT_EQ(pattern_option_label(types, 25), "Custom");
  EXPECT_EQ(pattern_option_label(pattern_parameter_options("imagefiltering"), 1), "Bilinear");
  EXPECT_TRUE(pattern_parameter_options("opacity").empty());
}

// One row's controls over a pattern node, alone on a harness.
struct Row {
  tk::testing::Harness t{{500.f, 600.f}};
  PatternNode node;
  ParameterDefinition definition;
  std::optional<PatternFunctionRequest> request;
  std::vector<PatternParamEdit> pending;

  // Finds the parameter's definition among those of a Paramset node; an unknown id would leave the
  // definition empty without an error. Passing no value leaves the parameter off the node, so the
  // control shows its default.
  Row(std::string_view parameter, std::optional<Value> own) {
    node.id = 4;
    for (const ParameterDefinition& d : pattern_node_definition(PatternNodeKind::Paramset)->parameters)
      if (d.id == parameter) definition = d;
    if (own) node.parameters.insert_or_assign(std::string(parameter), *own);
  }
  // The control reports through `request` and `pending`, and nothing here applies them. The node
  // therefore keeps its first value however many edits are made, and `pending` grows from click to
  // click.
  void draw(tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    root.horizontal([&](tk::Ui& row) { pattern_parameter_control(row, node, definition, request, pending); });
  }
  const tk::AccessNode* find(std::string_view label) {
    t.step([&](tk::Context& ctx) { draw(ctx); });
    return t.access().find_by_label(label);
  }
  void click(std::string_view label) {
    const tk::AccessNode* n = find(label);
    ASSERT_NE(n, nullptr) << label;
    t.run(tk::testing::script::click(n->rect.center()), [&](tk::Context& ctx) { draw(ctx); });
  }
};

TEST(PatternParameterControl, OptionListsShowTheirLabelAndStoreIntegers) {
  {
    Row r("patterntype", Value::of_float(2.6f));
    const tk::AccessNode* combo = r.find("Pattern");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->value, "Disc");
    r.click("Pattern");
    r.click("Bell");
    ASSERT_EQ(r.pending.size(), 1u);
    // The float 2.6 is replaced by an integer value, the form the option list stores.
    EXPECT_EQ(r.pending[0].edit.value, Value::of_int(5));
    EXPECT_EQ(r.pending[0].edit.parameter, "patterntype");
    EXPECT_EQ(r.pending[0].edit.id, 4u);
    EXPECT_TRUE(r.pending[0].from_editor);
    // The entry already chosen edits nothing.
    r.click("Pattern");
    // "Disc" is still the current entry although "Bell" was picked above, because the pending edit
    // was never applied to the node. The count staying at 1 shows that picking it sends nothing.
    r.click("Disc");
    EXPECT_EQ(r.pending.size(), 1u);
  }
  {
    Row r("patterntype", Value::of_int(25));
    EXPECT_EQ(r.find("Pattern")->value, "Custom");
  }
  {
    // NaN gives no option integer, so no list can be drawn for it, but the row still offers its
    // "Function" button.
    Row r("blendingmode", Value::of_float(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(r.find("Blending"), nullptr);
    EXPECT_NE(r.find("Function"), nullptr);
  }
}

TEST(PatternParameterControl, FunctionResetAndTheDefault) {
  {
    // Without its own value the default shows; "Function" makes one
    // constant node of it and asks for the editor in the same frame.
    Row r("patternsuppl", std::nullopt);
    r.click("Function");
    ASSERT_EQ(r.pending.size(), 1u);
    // This flag is true for a pick from the option list and false for the "Function" and "Reset"
    // buttons.
    EXPECT_FALSE(r.pending[0].from_editor);
    const FunctionGraph* f = r.pending[0].edit.value ? r.pending[0].edit.value->as_function() : nullptr;
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->nodes.size(), 1u);
    EXPECT_EQ(f->output, f->nodes[0].id);
    EXPECT_EQ(f->nodes[0].value, Value::of_float(0.f));
    EXPECT_EQ(r.request, (PatternFunctionRequest{"patternsuppl", 4}));
  }
  {
    Row r("patternsuppl", Value::of_function(FunctionGraph::from_constant(Value::of_float(1.f))));
    // Labels are matched whole, so "Edit function" does not count as "Function". A parameter that
    // already holds a function offers the former in place of the latter.
    EXPECT_EQ(r.find("Function"), nullptr);
    r.click("Edit function");
    EXPECT_EQ(r.request, (PatternFunctionRequest{"patternsuppl", 4}));
    // Opening an existing function is just a request; nothing about the parameter changes, so no
    // edit is queued.
    EXPECT_TRUE(r.pending.empty());
    r.click("Reset");
    ASSERT_EQ(r.pending.size(), 1u);
    // An edit without a value takes the parameter's own value away, which brings back the default.
    EXPECT_EQ(r.pending[0].edit.value, std::nullopt);
    EXPECT_FALSE(r.pending[0].from_editor);
  }
}

TEST(FxMapNodeProperties, HeadingRootAndNoNode) {
  Panel p;
  p.edit_pattern({});
  EXPECT_NE(p.find("FX-Map"), nullptr);
  EXPECT_NE(p.find("Select a node to edit its parameters"), nullptr);
  // Pattern node 1 is the root, so the panel adds "Root node" here and leaves it out for node 2.
  p.app().pattern_editor->selection = {1};
  EXPECT_NE(p.find("Quadrant"), nullptr);
  EXPECT_NE(p.find("Root node"), nullptr);
  // Needs combo() and not find(), since the row's label has the text "Pattern" too.
  ASSERT_NE(p.combo("Pattern"), nullptr);
  EXPECT_EQ(p.combo("Pattern")->value, "Disc");
  p.app().pattern_editor->selection = {2};
  EXPECT_NE(p.find("Switch"), nullptr);
  EXPECT_EQ(p.find("Root node"), nullptr);
  // The current node shows while the selection is empty.
  p.app().pattern_editor->selection.clear();
  p.app().pattern_editor->focus = 1;
  EXPECT_NE(p.find("Quadrant"), nullptr);
}

TEST(FxMapNodeProperties, EditsRunAfterTheRowsAndFunctionOpensTheEditor) {
  Panel p;
  p.edit_pattern({1});
  p.click_combo("Pattern");
  p.click("Bell");
  ASSERT_EQ(p.sent("graph.pattern.edit").size(), 1u);
  EXPECT_EQ(p.h.commands().back().args.get("merge")->as_bool(), true);
  const auto pattern = p.app().session.fx_map_pattern(2);
  ASSERT_TRUE(pattern);
  // Unlike Row, the panel really sends the edit, so the pattern stored in the session already
  // holds the integer 5.
  EXPECT_EQ((*pattern)->nodes[0].parameters.at("patterntype"), Value::of_int(5));

  // The Quadrant's "Function" buttons: the first is the pattern type's.
  p.click("Function");
  // The second edit is the one that turns the pattern type into a function. It is sent with merge
  // false, where the choice from the list had it true.
  ASSERT_EQ(p.sent("graph.pattern.edit").size(), 2u);
  EXPECT_EQ(p.h.commands().back().args.get("merge")->as_bool(), false);
  ASSERT_TRUE(p.app().shell.function_editor_target);
  // The target reads as FX-map node 2, pattern node 1 within it, and the parameter's name.
  EXPECT_EQ(*p.app().shell.function_editor_target,
            (FunctionGraphTarget{FunctionGraphTarget::Pattern{2, 1, "patterntype"}}));
  EXPECT_EQ(p.app().shell.active_editor, ActiveEditor::Function);
  // Opening the function editor leaves the pattern editor and its selection in place.
  ASSERT_TRUE(p.app().pattern_editor);
  EXPECT_EQ(p.app().pattern_editor->selection, (std::vector<std::uint32_t>{1}));
}

TEST(FxMapNodeProperties, ADeletedFxMapNodeClosesTheEditor) {
  Panel p;
  p.edit_pattern({1});
  ASSERT_NE(p.find("Quadrant"), nullptr);
  // Removes the node directly from the document, with no command sent, so it is drawing the panel
  // that has to notice the node is gone.
  p.pkg().document.graphs[0].remove_nodes({2});
  p.frame();
  // The editor state, the shell's target and the active editor are all reset together; leaving one
  // behind would keep pointing at the removed node.
  EXPECT_FALSE(p.app().pattern_editor);
  EXPECT_FALSE(p.app().shell.fx_map_editor_target);
  EXPECT_EQ(p.app().shell.active_editor, ActiveEditor::NodeGraph);
}

}  // namespace editor_properties_test
}  // namespace olv::gui
