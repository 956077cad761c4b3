/*
 * Drives the properties panel and its parts without a window: a harness runs a drawing function
 * frame by frame, takes synthetic input and exposes the drawn widgets as an access tree. Most
 * tests build a small document, draw a frame, find a widget by its label, act on it, then compare
 * the command or value that came out. Widgets can be found only after a frame has drawn them, so a
 * step comes before a click or a text entry. Shell records engine commands and still runs them on
 * a real session, while the curve and gradient fixtures hold a plain list that a test may or may
 * not feed back to the editor. What an editor remembers between frames lives with its harness, so
 * tests that need a clean start make a new one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/function/function_editor_open.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/property/curve.hpp"
#include "gui/testing/app_harness.hpp"
#include "gui/property/edit_target.hpp"
#include "gui/property/gradient.hpp"
#include "gui/property/inheritance.hpp"
#include "gui/property/node_base.hpp"
#include "gui/property/node_sections.hpp"
#include "gui/property/parameter_source.hpp"
#include "gui/property/properties_panel.hpp"
#include "gui/property/property_section.hpp"
#include "gui/property/value_inputs.hpp"
#include "vrell-libs/toolkit/core/constants.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {
namespace properties_panel_test {

namespace tk = vrell::tk;
using tk::testing::Harness;

// One graph "g" of size (10, 9) with a blur, an input_value node (id 12)
// and an exposed float input "amount".
PackageDocument sample(NodeId& blur, NodeId& value_node) {
  PackageDocument doc("p");
  doc.folders.push_back("a/b/c");
  Graph g("g");
  // Sizes are held as powers of two: 10 is shown as 1024 px and 9 as 512 px. The unequal sides
  // matter to tests that expect width and height to start unlinked.
  g.size = {10, 9};
  blur = *g.add_node("blur", {0.f, 0.f});
  // Set between the two adds, so that the input_value node gets id 12. Several expected command
  // texts below spell out that 12; adding another node after this line and before the input_value
  // would break them.
  g.nextId = 12;
  value_node = *g.add_node("input_value", {100.f, 0.f});
  ExposedParameter amount;
  amount.id = "amount";
  amount.label = "Amount";
  amount.default_value = Value::of_float(0.5f);
  g.exposed.push_back(amount);
  doc.graphs.push_back(std::move(g));
  return doc;
}

// The shell over a real session; the commands that reach the engine and
// the toasts are recorded.
struct Shell {
  // Both ids must stay declared above session: its initializer calls sample, which writes them by
  // reference. Declared below it, their own "= 0" would run later and wipe the ids.
  NodeId blur = 0, value_node = 0;
  Session session{sample(blur, value_node), std::make_shared<SbsLibrary>()};
  UiState ui_state;
  // Built from session and ui_state, so it has to follow both in the declaration order.
  AppShell app{session, ui_state};
  // Command ids with their arguments, in the order they were issued, failed ones included.
  std::vector<std::pair<std::string, Json>> sent;
  std::vector<std::string> toasts;

  // The lambdas installed here hold this pointer, so a Shell has to stay where it was built; the
  // tests keep it as a local variable and pass it by reference.
  Shell() {
    app.run_engine = [this](Session& s, std::string_view id, const Json& args) -> std::expected<Json, EngineError> {
      // Recorded before it is dispatched, so a command that the session refuses still appears in
      // the list. The test of a failing bind relies on that.
      sent.emplace_back(std::string(id), args);
      return s.dispatch_command(id, args);
    };
    app.push_error_toast = [this](AppShell&, std::string t) { toasts.push_back(std::move(t)); };
  }
  // Looks in the first graph and dereferences the result unchecked, so the id must belong to a
  // node of that graph.
  Node& node(NodeId id) { return *session.package.document.graphs[0].find_node(id); }
  // Drops the arguments, for tests that compare only which commands were sent and in what order.
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& [id, args] : sent) out.push_back(id);
    return out;
  }
};

// Gives a drawing function that can be run for many frames. It keeps a reference to the shell,
// which must outlive it, and its own copy of `last`, the node to fall back on when nothing is
// selected.
tk::testing::UiFn panel(Shell& s, std::optional<NodeId> last = std::nullopt) {
  return [&s, last](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    properties_panel(s.app, root, last);
  };
}

// Clicks the middle of the widget with this label. The lookup uses the tree of the last drawn
// frame, so the widget must have been drawn already. A failed ASSERT leaves only this helper: the
// calling test goes on.
void click(Harness& h, const tk::testing::UiFn& ui, std::string_view label,
           tk::PointerButton b = tk::PointerButton::Primary) {
  const tk::AccessNode* n = h.access().find_by_label(label);
  ASSERT_NE(n, nullptr) << label;
  const tk::Rect r = h.ctx().widget_rect(n->id).value();
  h.run(tk::testing::script::click(r.center(), b), ui);
}

// Types `text` into the text field named `label` (replacing its text).
void set_text(Harness& h, const tk::testing::UiFn& ui, std::string_view label, std::string text) {
  const tk::AccessNode* n = nullptr;
  // Other widgets may carry the same label, so only a node that accepts a new value counts. There
  // is no break: if several match, the last one is used.
  for (const tk::AccessNode& a : h.access().nodes)
    if (a.label == label && a.supports(tk::AccessAction::SetValue)) n = &a;
  ASSERT_NE(n, nullptr) << label;
  // The text goes in as one accessibility request instead of key presses, so the field needs no
  // focus first. It is handled in the step that follows, and callers read the resulting command
  // right after it.
  h.push(tk::ev::AccessRequest{n->id, tk::AccessAction::SetValue, std::move(text), std::nullopt});
  h.step(ui);
}

bool has_label(const Harness& h, std::string_view label) { return h.access().find_by_label(label) != nullptr; }

// The text shown by the text field named `label`.
std::string field_text(const Harness& h, std::string_view label) {
  // The first text input with the label wins. A missing field gives a marker text, so the caller's
  // comparison fails with a readable message instead of a null access.
  for (const tk::AccessNode& a : h.access().nodes)
    if (a.label == label && a.role == tk::AccessRole::TextInput) return a.value;
  return "(no field)";
}

// ---- root

TEST(PropertiesRoot, AnInspectedFolderWinsOverTheSelectedNode) {
  Shell s;
  // The blur is selected as well, so the missing "Node label" below shows that the inspected
  // folder took precedence. The label "c" is the last part of the path "a/b/c".
  s.session.package.selection = {s.blur};
  s.app.inspected_item = InspectedItem{s.session.package.document_id, "a/b/c"};
  Harness h{{900.f, 2000.f}};
  h.step(panel(s));
  EXPECT_TRUE(has_label(h, "Attributes"));
  EXPECT_TRUE(has_label(h, "c"));
  EXPECT_FALSE(has_label(h, "Node label"));
  // A path without a slash is its own identifier.
  EXPECT_EQ(folder_identifier("plain"), "plain");
  // A folder of a package that is gone: nothing.
  s.app.inspected_item = InspectedItem{999, "a"};
  h.step(panel(s));
  EXPECT_FALSE(has_label(h, "Attributes"));
}

TEST(PropertiesRoot, ShowsTheNewestSelectedNodeElseTheLastOneElseTheGraph) {
  Shell s;
  s.node(s.blur).label = "Soft";
  s.node(s.value_node).label = "Val";
  Harness h{{900.f, 2000.f}};
  auto label_value = [&] {
    const tk::AccessNode* n = h.access().find_by_label("Node label");
    return n != nullptr ? n->value : std::string("<none>");
  };
  // The newest selection is the last entry: with the blur at the end, the panel shows "Soft" and
  // not "Val".
  s.session.package.selection = {s.value_node, s.blur};
  h.step(panel(s));
  EXPECT_EQ(label_value(), "Soft");
  s.session.package.selection.clear();
  h.step(panel(s, s.value_node));
  EXPECT_EQ(label_value(), "Val");
  // Neither a selection nor a last node now, so the graph's own settings appear, with its width of
  // 2 to the power 10.
  h.step(panel(s));
  EXPECT_EQ(label_value(), "<none>");
  EXPECT_TRUE(has_label(h, "Width  1024 px"));
  // An inspected graph that no longer resolves is dropped.
  s.app.inspected_graph = InspectedGraph{s.session.package.document_id, 7};
  // The document has one graph, so index 7 finds nothing. Drawing the panel is itself what resets
  // the stored state.
  h.step(panel(s));
  EXPECT_FALSE(s.app.inspected_graph.has_value());
}

TEST(PropertiesRoot, ASectionClosedStaysClosedAndAnAnnotationOfAnotherCanvasIsIgnored) {
  Shell s;
  s.session.package.selection = {s.blur};
  Harness h{{900.f, 2000.f}};
  const auto ui = panel(s);
  h.step(ui);
  ASSERT_TRUE(has_label(h, "Output size inheritance: Relative to input"));
  click(h, ui, "Base parameters");
  EXPECT_FALSE(has_label(h, "Output size inheritance: Relative to input"));
  // A second frame shows that the closed state is remembered, and was not just the effect of the
  // frame that took the click.
  h.step(ui);
  EXPECT_FALSE(has_label(h, "Output size inheritance: Relative to input"));

  // The blur stays selected from here on. The node rows missing from both frames below therefore
  // mean that another branch took over the panel, not that there was no node to show.
  s.session.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Comment, 3};
  s.session.package.annotation_canvas = PatternCanvas{5};
  s.app.active_editor = ActiveEditor::Function;
  h.step(ui);  // not the node graph, not this canvas: the function hook (empty)
  EXPECT_FALSE(has_label(h, "Node label"));
  s.app.active_editor = ActiveEditor::NodeGraph;
  h.step(ui);  // the node graph shows every selected annotation (its hook is empty)
  EXPECT_FALSE(has_label(h, "Node label"));
}

// Runs the whole application instead of calling the panel directly, so here it is the application
// that has to remember the last node; the tests above pass it in by hand.
TEST(PropertiesRoot, TheApplicationsPanelKeepsTheLastSelectedNodeAfterTheSelectionEmpties) {
  testing::AppHarness h;
  Session& session = h.app().session;
  const NodeId blur = *session.package.document.graphs[0].add_node("blur", {0.f, 0.f});
  session.package.document.graphs[0].find_node(blur)->label = "Kept";
  auto label_value = [&]() -> std::string {
    const tk::AccessNode* n = h.toolkit().access().find_by_label("Node label");
    return n != nullptr ? n->value : std::string("<none>");
  };
  h.step();
  // Adding a node to the document does not select it, so there is no last node yet.
  EXPECT_EQ(label_value(), "<none>");
  session.package.selection = {blur};
  h.step();
  EXPECT_EQ(label_value(), "Kept");
  session.package.selection.clear();
  h.step();
  EXPECT_EQ(label_value(), "Kept");
}

// ---- edit target

TEST(EditTarget, FollowsTheEditorsAndAChangeDropsTheAnnotation) {
  Shell s;
  int discarded = 0;
  // Counts how often a change of target throws away the records of the old canvas.
  s.app.hooks.discard_canvas_records = [&](AppShell&) { ++discarded; };
  EXPECT_EQ(current_edit_target(s.app), CanvasTarget(GraphCanvas{}));
  s.app.fx_map_editor_target = FxMapEditorTarget{s.session.package.document_id, 0, s.blur};
  EXPECT_EQ(current_edit_target(s.app), CanvasTarget(GraphCanvas{}));  // not an fx_map node
  const NodeId fx = *s.session.package.document.graphs[0].add_node("fx_map", {0.f, 0.f});
  // The same target now names an fx_map node and is accepted. The node's type decides, not the
  // mere presence of a target.
  s.app.fx_map_editor_target->node = fx;
  EXPECT_EQ(current_edit_target(s.app), CanvasTarget(PatternCanvas{fx}));
  const FunctionGraphTarget a{FunctionGraphTarget::Parameter{s.blur, "intensity"}};
  s.app.function_editor_target = a;
  EXPECT_EQ(current_edit_target(s.app), CanvasTarget(FunctionCanvas{a}));  // the function editor wins
  // The fx_map target is still set and valid here, yet a function target that means the whole
  // graph gives the graph canvas: the function editor is asked first in this form too.
  s.app.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Graph{}};
  EXPECT_EQ(current_edit_target(s.app), CanvasTarget(GraphCanvas{}));

  // Assigned directly, past set_edit_target, to get a starting state without setting off the
  // clean-up under test.
  s.app.edit_target = FunctionCanvas{a};
  s.session.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Pin, 1};
  // Setting the target that is already current counts as no change: the annotation survives and
  // the hook is not called.
  set_edit_target(s.app, FunctionCanvas{a});
  EXPECT_TRUE(s.session.package.selected_annotation.has_value());
  EXPECT_EQ(discarded, 0);
  // Only the parameter name differs, "other" against "intensity" on the same node. That is enough
  // to be another canvas, so the annotation goes and the hook runs once.
  set_edit_target(s.app, FunctionCanvas{FunctionGraphTarget{FunctionGraphTarget::Parameter{s.blur, "other"}}});
  EXPECT_FALSE(s.session.package.selected_annotation.has_value());
  EXPECT_EQ(discarded, 1);

  // Opening a whole Function Graph addresses the graph's own canvas.
  open_function_editor(s.app, FunctionGraphTarget{FunctionGraphTarget::Graph{}});
  EXPECT_EQ(s.app.edit_target, CanvasTarget(GraphCanvas{}));
  open_function_editor(s.app, a);
  EXPECT_EQ(s.app.edit_target, CanvasTarget(FunctionCanvas{a}));
}

// ---- node sections

TEST(NodeSections, AnInputValueNodeShowsItsRowsInOrderAndRenamesWithTheFieldText) {
  Shell s;
  s.node(s.value_node).label = "x";
  s.session.package.selection = {s.value_node};
  Harness h{{900.f, 2000.f}};
  const auto ui = panel(s);
  h.step(ui);
  std::vector<std::string> order;
  // Walks the access nodes in their listed order and keeps the four labels of interest, so the
  // indices below check the order of the rows and not only their presence.
  for (const tk::AccessNode& n : h.access().nodes)
    if (n.label == "Base parameters" || n.label == "Value inputs" || n.label == "Parameter actions: Default" ||
        n.label == "Specific parameters")
      order.push_back(n.label);
  // input_value's only parameter is "default": no Specific section rows.
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], "Base parameters");
  EXPECT_EQ(order[1], "Value inputs");
  EXPECT_EQ(order[2], "Parameter actions: Default");

  // An empty text is a valid name: it must be sent as a rename to "" and not be skipped.
  set_text(h, ui, "Node label", "");
  ASSERT_FALSE(s.sent.empty());
  EXPECT_EQ(s.sent.back().first, "graph.node.rename");
  EXPECT_EQ(json_text(s.sent.back().second), R"({"id":12,"label":""})");

  // An output has no base parameters of its own: no rows to edit that a
  // save would drop.
  s.session.package.selection = {*s.session.package.document.graphs[0].add_node("output", {0.f, 0.f})};
  h.step(ui);
  EXPECT_TRUE(has_label(h, "Node label"));
  EXPECT_FALSE(has_label(h, "Base parameters"));
  EXPECT_FALSE(has_label(h, "Random seed"));
}

TEST(NodeSections, ABoundDefaultShowsTheLinkLine) {
  Shell s;
  // A binding maps a parameter's id to the id of an exposed input. "amount" is the input that the
  // sample graph exposes, and the link line names it.
  s.node(s.value_node).bindings["default"] = "amount";
  s.session.package.selection = {s.value_node};
  Harness h{{900.f, 2000.f}};
  h.step(panel(s));
  EXPECT_TRUE(h.find_text("\xEE\x8B\xA2 amount").has_value());
}

TEST(NodeSections, GraphInstanceOpenGraphSelectsThenEditsAndDrawsNoRowsThatFrame) {
  Shell s;
  Graph inner("inner");
  ExposedParameter p;
  p.id = "scale";
  p.label = "Scale";
  p.default_value = Value::of_float(1.f);
  inner.exposed.push_back(p);
  s.session.package.document.graphs.push_back(std::move(inner));
  // Taken only after the second graph was pushed: growing the list may move its elements, and a
  // reference taken earlier could then point at freed memory.
  Graph& g = s.session.package.document.graphs[0];
  const NodeId inst = *g.add_node("graph_instance", {0.f, 0.f});
  g.find_node(inst)->instance = GraphInstance{};
  // An instance names its graph by id. That id must match the graph pushed above for the input row
  // "Scale" to appear.
  g.find_node(inst)->instance->graph = "inner";
  s.session.package.selection = {inst};
  Harness h{{900.f, 2000.f}};
  const auto ui = panel(s);
  h.step(ui);
  ASSERT_TRUE(has_label(h, "Parameter actions: Scale")) << "the instance's input row";
  EXPECT_FALSE(has_label(h, "Specific parameters"));
  // Drops what was recorded so far, so that the first entry after the click belongs to the button.
  s.sent.clear();
  std::string open_label;
  // Matched by its ending, since the label may have something before these words; the full label
  // is kept for the click.
  for (const tk::AccessNode& n : h.access().nodes)
    if (n.label.ends_with("Open graph")) open_label = n.label;
  click(h, ui, open_label);
  ASSERT_GE(s.sent.size(), 1u);
  EXPECT_EQ(s.sent[0].first, "graph.select");
  // The selection must come first. What follows it is left open, hence the check for at least one
  // command and not for an exact count.
  EXPECT_EQ(json_text(s.sent[0].second), "{\"ids\":[" + std::to_string(inst) + "]}");
  EXPECT_FALSE(has_label(h, "Parameter actions: Scale"));
}

TEST(NodeSections, InstanceNoticesForAMissingGraphAndOneWithoutInputs) {
  struct Case {
    std::string graph;
    std::string notice;
    bool open_button;
  };
  for (const Case& c : {Case{"nowhere", "The instanced graph is missing", false},
                        Case{"g", "This graph exposes no inputs", true}}) {
    SCOPED_TRACE(c.graph);
    Shell s;
    // With its inputs cleared, "g" becomes the graph without inputs that the second case needs.
    // There the instance refers to the very graph it sits in.
    s.session.package.document.graphs[0].exposed.clear();
    Graph& g = s.session.package.document.graphs[0];
    const NodeId inst = *g.add_node("graph_instance", {0.f, 0.f});
    g.find_node(inst)->instance = GraphInstance{};
    g.find_node(inst)->instance->graph = c.graph;
    Harness h{{900.f, 2000.f}};
    // Calls the section directly, so that neither the selection nor the rest of the panel can
    // affect the texts found.
    h.step([&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      graph_instance_section(s.app, *s.session.package.document.graphs[0].find_node(inst), root);
    });
    EXPECT_TRUE(h.find_text(c.notice).has_value());
    bool button = false;
    for (const tk::AccessNode& n : h.access().nodes) button = button || n.label.ends_with("Open graph");
    EXPECT_EQ(button, c.open_button);
  }
}

TEST(NodeSections, ValueInputsRemoveSendsThreeKeys) {
  Shell s;
  // value10 comes first both by insertion and by string order, where "1" sorts before "2". A
  // numeric order would put value2 first and fail the checks below.
  s.node(s.blur).inputValues.emplace("value10", TypeCode::Float);
  s.node(s.blur).inputValues.emplace("value2", TypeCode::Boolean);
  Harness h{{900.f, 2000.f}};
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    value_inputs_section(s.node(s.blur), s.app, root);
  };
  h.step(ui);
  std::vector<std::string> texts;
  for (const tk::AccessNode& n : h.access().nodes)
    if (n.role == tk::AccessRole::Label) texts.push_back(n.value);
  ASSERT_GE(texts.size(), 4u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[1], "Float");  // value10 before value2
  EXPECT_EQ(texts[3], "Boolean");
  // The command names value10, so the click reached the button of the first row. The third key,
  // "remove", is what marks the command as a removal.
  click(h, ui, "Remove");
  ASSERT_FALSE(s.sent.empty());
  EXPECT_EQ(json_text(s.sent.back().second), "{\"id\":" + std::to_string(s.blur) + ",\"name\":\"value10\",\"remove\":true}");
  // A code without a name gives an empty text and no failure.
  EXPECT_EQ(value_type_name(6), "");
  EXPECT_EQ(value_type_name(16384), "String");
}

// ---- parameter source

TEST(ParameterSource, AOneGetterFunctionLinksItsInputAndAPendingCookHidesValues) {
  Shell s;
  Node& n = s.node(s.blur);
  FunctionGraph f;
  // The function consists of one getter, which is also its output, and reads the exposed input
  // "amount". Such a function counts as a link to that input.
  f.output = f.add_node("get_float1", {}, Value::of_text("amount"));
  n.functions["intensity"] = f;
  n.bindings["quality"] = "other";
  // While a cook is pending, a parameter driven by a function has no value to show. One that is
  // only bound, like "quality" below, still reports a value.
  s.session.cook_pending = true;
  ParameterSource src = parameter_source(s.app, n, "intensity");
  EXPECT_TRUE(src.driven);
  EXPECT_EQ(src.linked_input, std::optional<std::string>("amount"));
  EXPECT_FALSE(src.has_value);
  src = parameter_source(s.app, n, "quality");
  EXPECT_TRUE(src.driven && src.has_value);
  EXPECT_EQ(src.linked_input, std::optional<std::string>("other"));
  // A getter of an unknown name falls back to the binding.
  n.functions["quality"].output = n.functions["quality"].add_node("get_float1", {}, Value::of_text("nope"));
  EXPECT_EQ(parameter_source(s.app, n, "quality").linked_input, std::optional<std::string>("other"));
  n.functions.erase("quality");  // no parameter of a blur: its cook would fail
  // After the cook, the function's result is there, so "intensity" has both a cooked value and a
  // value to show.
  s.session.cook_active_graph();
  src = parameter_source(s.app, n, "intensity");
  EXPECT_TRUE(src.cooked_value.has_value());
  EXPECT_TRUE(src.has_value);
  // An id with neither a function nor a binding is not driven. The lookup goes by the whole id:
  // "intensity-nope" does not pick up the function of "intensity".
  EXPECT_FALSE(parameter_source(s.app, n, "intensity-nope").driven);
}

// ---- base parameters

TEST(BaseParameters, GraphSizeFieldsShowAndTakePixels) {
  // (10, 9): not square, so the rows start unlinked.
  Shell s;
  // The rows queue their commands here instead of dispatching them, so the test can read each edit
  // without the document changing.
  PendingGraphCommands pending{s.session.package.document_id, 0, {}};
  Harness h{{900.f, 2000.f}};
  // A copy, which the queued edits do not alter. The labels therefore stay as they are from one
  // entry to the next.
  const Graph g = s.session.package.document.graphs[0];
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    graph_settings_rows(g, root, pending);
  };
  h.step(ui);
  EXPECT_TRUE(has_label(h, "Height  512 px"));
  EXPECT_EQ(field_text(h, "Width  1024 px"), "1024");
  EXPECT_EQ(field_text(h, "Height  512 px"), "512");
  set_text(h, ui, "Width  1024 px", "2048");
  ASSERT_EQ(pending.commands.size(), 1u);
  EXPECT_EQ(pending.commands[0].id, "graph.size");
  // 2048 is 2 to the power 11. The sides are not linked, so the height keeps its 9.
  EXPECT_EQ(json_text(pending.commands[0].args),
            "{\"document\":" + std::to_string(s.session.package.document_id) + ",\"graph\":0,\"log2\":[11,9]}");
  pending.commands.clear();
  // A half rounds up: 12.5 gives 13, where rounding to the even neighbour would give 12.
  set_text(h, ui, "Random seed", "12.5");
  ASSERT_EQ(pending.commands.size(), 1u);
  EXPECT_EQ(json_text(*pending.commands[0].args.get("seed")), "13");

  // A square graph keeps its sides linked until the link is switched off.
  for (bool link : {true, false}) {
    Graph square = g;
    square.size = {10, 10};
    PendingGraphCommands queued{s.session.package.document_id, 0, {}};
    // A new harness for each pass, so that switching the link off in one cannot carry over into
    // another.
    Harness hs{{900.f, 2000.f}};
    const auto rows = [&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      graph_settings_rows(square, root, queued);
    };
    hs.step(rows);
    if (!link) click(hs, rows, "Link width and height");
    set_text(hs, rows, "Height  1024 px", "3000");
    ASSERT_EQ(queued.commands.size(), 1u);
    // The nearest power is measured on the exponent: log2 of 3000 is about 11.55, which rounds to
    // 12. By plain distance 2048 would be nearer than 4096. With the link on, both sides become
    // 12; without it the width stays 10.
    EXPECT_EQ(json_text(*queued.commands[0].args.get("log2")), link ? "[12,12]" : "[10,12]");
  }
}

TEST(BaseParameters, TypedSizesGiveTheNearestPowerOfTwo) {
  struct Case {
    std::string_view text;
    std::optional<std::int32_t> exponent;
  };
  // Spaces and a leading multiplication sign or "x" are skipped: " 1000" has a log2 of about 9.97
  // and gives 10, "x4" gives 2. Zero, negative numbers and texts without a number have no
  // exponent. The literals are split after \x97 because a hex escape would otherwise swallow the
  // digits after it.
  for (const Case& c : {Case{"2048", 11}, Case{" 1000", 10}, Case{"16", 4}, Case{"0.5", -1}, Case{"\xC3\x97" "0.25", -2},
                        Case{"x4", 2}, Case{"1", 0}, Case{"0", std::nullopt}, Case{"-8", std::nullopt},
                        Case{"px", std::nullopt}, Case{"", std::nullopt}})
    EXPECT_EQ(typed_size_exponent(c.text), c.exponent) << c.text;
}

TEST(BaseParameters, NodeSizeLabelsAndTheLinkFlag) {
  struct Case {
    std::int32_t e;
    bool absolute;
    std::string label;
  };
  // The label shows 2 to the power e, within limits that depend on the mode. A relative 13 is
  // shown as 4096, which is 2 to the power 12, and an absolute 2 as 16 px, which is 2 to the power
  // 4. A relative -10 is still shown in full, as 1/1024.
  for (const Case& c : {Case{8, false, "Width: \xC3\x97" "256"}, Case{8, true, "Width: 256 px"},
                        Case{-10, false, "Width: \xC3\x97" "0.0009765625"}, Case{13, false, "Width: \xC3\x97" "4096"},
                        Case{-1, false, "Width: \xC3\x97" "0.5"}, Case{2, true, "Width: 16 px"}})
    EXPECT_EQ(size_exponent_label("Width", c.e, c.absolute), c.label);

  struct Field {
    SizeMode mode;
    Int2 size;
    std::string label, shown, typed;
    bool link;
    std::string sent;
  };
  // Typed sizes are sent as exponents: 512 becomes 9 and 0.5 becomes -1. With the link on, both
  // sides take the new value. The last case is not square, so it starts unlinked and edits the
  // height alone: 2048 gives [10,11].
  for (const Field& c : {
           Field{SizeMode::RelativeToInput, {8, 8}, "Width: \xC3\x97" "256", "256", "512", true, "[9,9]"},
           Field{SizeMode::RelativeToInput, {8, 8}, "Width: \xC3\x97" "256", "256", "512", false, "[9,8]"},
           Field{SizeMode::RelativeToInput, {0, 0}, "Width: \xC3\x97" "1", "1", "0.5", true, "[-1,-1]"},
           Field{SizeMode::Absolute, {10, 9}, "Height: 512 px", "512", "2048", false, "[10,11]"},
       }) {
    Shell s;
    Node& n = s.node(s.blur);
    n.base.size = c.size;
    n.base.sizeMode = c.mode;
    Harness h{{900.f, 2000.f}};
    const auto ui = [&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      // The editor dispatches its command while it is drawing, and that changes the session's
      // node. A copy made for each frame keeps the values it reads steady until the frame ends.
      const Node copy = s.node(s.blur);
      base_parameter_value_editor(root, BaseParameter::OutputSize, copy, s.app, false);
    };
    h.step(ui);
    EXPECT_EQ(field_text(h, c.label), c.shown) << c.label;
    // Sides of equal size start linked, so only those need the click to unlink them. On an unequal
    // pair the same click would switch the link on.
    if (!c.link && c.size[0] == c.size[1]) click(h, ui, "Link width and height");
    set_text(h, ui, c.label, c.typed);
    ASSERT_FALSE(s.sent.empty()) << c.label;
    EXPECT_EQ(json_text(*s.sent.back().second.get("value")), c.sent) << c.label << " " << c.typed;
  }
}

TEST(BaseParameters, RelativeTilingIsDisabledAndShowsTheResolvedValue) {
  Shell s;
  Node& n = s.node(s.blur);
  // The node's own value is the opposite of what the graph gives, so the combo text below can only
  // come from the inherited value.
  n.base.tiling = {false, false};
  n.base.tilingMode = Inheritance::RelativeToParent;
  // The resolved value comes from a cook, so the cook has to run before the frame is drawn.
  s.session.cook_active_graph();  // the graph tiles both ways
  Harness h{{900.f, 2000.f}};
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    base_parameter_value_editor(root, BaseParameter::Tiling, s.node(s.blur), s.app, false);
  };
  h.step(ui);
  const tk::AccessNode* combo = nullptr;
  for (const tk::AccessNode& a : h.access().nodes)
    if (a.role == tk::AccessRole::ComboBox) combo = &a;
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->value, "H and V tiling");
  const tk::Vec2 at = h.ctx().widget_rect(combo->id)->center();
  h.run(tk::testing::script::click(at), ui);
  // One more frame, so that a list opened by the click would have been drawn by the time the next
  // line looks for its entries.
  h.step(ui);
  EXPECT_EQ(h.access().find_by_label("No tiling"), nullptr);  // disabled: it does not open

  // Resting on the greyed value says why, and where to change it.
  const std::string why = "Inherited (Relative to parent). Choose Absolute in the inheritance menu to set it here.";
  EXPECT_FALSE(h.find_text(why).has_value());
  h.move(at + tk::Vec2{1.f, 0.f});
  // Enough frames at rest to outlast the tooltip delay. The cast cuts off the fraction, and the
  // three extra frames make up for that and leave time to draw the text.
  h.run_idle(static_cast<int>(tk::constants::kTooltipDelay / h.frame_time()) + 3, ui);
  EXPECT_TRUE(h.find_text(why).has_value());
}

// The value rows' labels and the new-seed button follow a language switch
// in the next frame, and switch back.
TEST(BaseParameters, ValueLabelsFollowTheLanguage) {
  Shell s;
  Harness h{{900.f, 2000.f}};
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    base_parameter_value_editor(root, BaseParameter::Tiling, s.node(s.blur), s.app, false);
    base_parameter_value_editor(root, BaseParameter::RandomSeed, s.node(s.blur), s.app, false);
  };
  const auto seed_button = [&](std::string_view text) {
    for (const tk::AccessNode& a : h.access().nodes)
      if (a.role == tk::AccessRole::Button && a.label.find(text) != std::string::npos) return true;
    return false;
  };
  // The third pass goes back to English, which shows that nothing from the Arabic pass was kept.
  for (const bool arabic : {false, true, false}) {
    SCOPED_TRACE(arabic);
    set_arabic_active(arabic);
    h.step(ui);
    EXPECT_TRUE(has_label(h, tr("Value")));
    EXPECT_TRUE(seed_button(tr("New random seed")));
    // Guards the check above, which would also pass if tr returned the English text unchanged: the
    // English words must be found exactly when Arabic is off.
    EXPECT_EQ(seed_button("New random seed"), !arabic);
  }
  // The language is shared by the whole process, so it is put back for the tests that run after
  // this one. The loop uses EXPECT and not ASSERT, so a failure cannot skip this line.
  set_arabic_active(false);
}

TEST(BaseParameters, NewSeedsStayBelowAThousandAndRepeatWithinAMillisecond) {
  // The time counts in whole milliseconds: 1234.2 and 1234.9 both become 1234 and give the same
  // seed.
  EXPECT_EQ(new_random_seed(5, 1234.2), new_random_seed(5, 1234.9));
  // 1e300 fits no integer type and -5 is negative. Converting such a double straight to an
  // unsigned integer is undefined in C++, yet the result must stay below 1000 for these as well.
  for (double t : {0.0, 1.0, 1e6, 1e300, -5.0}) EXPECT_LT(new_random_seed(77, t), 1000u);
  EXPECT_EQ(new_random_seed(0, 0.0), 0u);
  EXPECT_EQ(node_format_option(OutputFormat::Inherit), 1);
  EXPECT_EQ(node_format_option(OutputFormat::F32), 3);
}

TEST(Inheritance, ChoosingAbsoluteSendsTheKindsKeyAndTheButtonIsNamedInEnglish) {
  Shell s;
  s.node(s.value_node).base.pixelRatioMode = Inheritance::RelativeToParent;
  s.node(s.value_node).base.format = OutputFormat::Inherit;
  s.node(s.value_node).base.formatMode = Inheritance::Absolute;
  // The format value Inherit outweighs the stored mode: although formatMode says Absolute, the
  // node reports that it follows its input.
  EXPECT_EQ(current_inheritance(s.node(s.value_node).base, BaseParameter::Format), Inheritance::RelativeToInput);
  s.session.package.selection = {s.value_node};
  Harness h{{900.f, 2000.f}};
  const auto ui = panel(s);
  h.step(ui);
  EXPECT_TRUE(has_label(h, "Pixel ratio inheritance: Relative to parent"));
  // The first click opens the choices and the second picks one. The button's label holds both the
  // parameter and its current mode, so this lookup also checks that the seed starts out relative
  // to the input.
  click(h, ui, "Random seed inheritance: Relative to input");
  click(h, ui, "Absolute");
  ASSERT_FALSE(s.sent.empty());
  EXPECT_EQ(s.sent.back().first, "graph.node.base");
  EXPECT_EQ(json_text(s.sent.back().second), R"({"id":12,"inheritance":"absolute","param":"randomseed"})");
}

TEST(PropertiesRoot, ACloseRequestFromASectionBodyClosesOnlyTheInnermostSection) {
  Harness h{{400.f, 400.f}};
  bool outer_open = true, inner_open = true;
  const tk::testing::UiFn ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    // property_section returns whether the section is open after this frame. The inner section is
    // drawn inside the outer one's body, so its flag is updated only in frames where the outer
    // body runs.
    outer_open = property_section(root, "Outer", "outer", [&](tk::Ui& body) {
      if (tk::button(body, "Close outer").primary_clicked()) request_close_scope(body.ctx());
      inner_open = property_section(body, "Inner", "inner", [&](tk::Ui& b) {
        if (tk::button(b, "Close inner").primary_clicked()) request_close_scope(b.ctx());
      });
    });
    // Issued in every frame, so a request that lingered until the next frame would close a section
    // and fail the checks below.
    request_close_scope(ctx);  // outside every section: nothing
  };
  h.step(ui);
  click(h, ui, "Close inner");
  EXPECT_TRUE(outer_open);
  EXPECT_FALSE(inner_open);
  // The frame that took the click had already drawn the body, so its absence can be seen only one
  // frame later.
  h.step(ui);
  EXPECT_TRUE(has_label(h, "Close outer"));
  EXPECT_FALSE(has_label(h, "Close inner"));
  click(h, ui, "Inner");  // reopened by its title row
  EXPECT_TRUE(has_label(h, "Close inner"));
  click(h, ui, "Close outer");
  EXPECT_FALSE(outer_open);
  h.step(ui);
  EXPECT_FALSE(has_label(h, "Close outer"));
  EXPECT_TRUE(has_label(h, "Outer"));
}

// Tab reaches a section's title row: it shows a ring while focused, and
// Space closes the section.
TEST(PropertiesRoot, ASectionTitleTakenByTabShowsItsFocusAndSpaceClosesIt) {
  Harness h{{400.f, 400.f}};
  bool open = true;
  tk::Rect title;
  tk::Id before;
  const tk::testing::UiFn ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    before = tk::button(root, "Before").id;
    // Measured just before the section is drawn, at the spot where its title row will start. Only
    // the top edge is used, so a height of 1 is enough.
    title = tk::Rect::from_min_size(root.available_rect().min, {root.available_width(), 1.f});
    open = property_section(root, "Base parameters", "base", [&](tk::Ui& body) { tk::label(body, "Body"); });
  };
  // Counts outlines at least 1.5 wide whose top lies less than 4 points below the top of the
  // title. This tells the focus ring of the title from that of the button above it.
  const auto rings = [&] {
    std::size_t n = 0;
    for (const tk::PaintRecord& p : h.records())
      if (p.kind == tk::PaintKind::Rect && p.stroke.width >= 1.5f && p.rect.min.y >= title.min.y &&
          p.rect.min.y < title.min.y + 4.f)
        ++n;
    return n;
  };
  h.step(ui);
  // Starts from the button before the section, so that one Tab has to land on the title. The count
  // of zero first shows that the title has no ring while something else has the focus.
  h.ctx().request_focus(before);
  h.step(ui);
  EXPECT_EQ(rings(), 0u);
  h.run(tk::testing::script::key(tk::Key::Tab), ui);
  h.step(ui);
  EXPECT_EQ(rings(), 1u);
  h.run(tk::testing::script::key(tk::Key::Space), ui);
  h.step(ui);
  EXPECT_FALSE(open);
  EXPECT_FALSE(has_label(h, "Body"));
}

TEST(Inheritance, InsideAMenuTheButtonIsASubmenuEntry) {
  Shell s;
  const Node node = s.node(s.value_node);
  Harness h{{900.f, 600.f}};
  bool in_row = true, in_menu = false;
  const tk::testing::UiFn ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    in_row = tk::is_in_menu(root);
    // The same function is called in the plain row and inside the menu, with different parameters
    // so that the two labels can be told apart.
    binding_menu_contents(s.app, root, node, BaseParameter::PixelSize);
    tk::menu_button(root, "Row actions", [&](tk::Ui& menu) {
      in_menu = tk::is_in_menu(menu);
      binding_menu_contents(s.app, menu, node, BaseParameter::RandomSeed);
    });
  };
  h.step(ui);
  EXPECT_FALSE(in_row);
  click(h, ui, "Row actions");
  EXPECT_TRUE(in_menu);
  // Hovering the entry opens the choices beside the menu, which stays open.
  const tk::Rect entry = h.ctx().widget_rect(h.access().find_by_label("Random seed inheritance: Relative to input")->id).value();
  h.move(entry.center()).step(ui);
  // The hover opens the choices and the second frame gives them their place, which the position
  // check below needs.
  h.step(ui);
  ASSERT_TRUE(has_label(h, "Absolute"));
  // The choices start to the right of the entry's right edge, so they open beside the menu and do
  // not cover it.
  EXPECT_GT(h.ctx().widget_rect(h.access().find_by_label("Absolute")->id)->min.x, entry.max.x);
  EXPECT_TRUE(has_label(h, "Pixel size inheritance: Relative to input"));
  click(h, ui, "Absolute");
  ASSERT_FALSE(s.sent.empty());
  EXPECT_EQ(json_text(s.sent.back().second), R"({"id":12,"inheritance":"absolute","param":"randomseed"})");
  // A choice made in the submenu closes the parent menu as well.
  EXPECT_FALSE(h.ctx().any_popup_open());
}

TEST(Inheritance, EditFunctionBindsFirstAndStopsWhenTheBindFails) {
  Shell s;
  Node& n = s.node(s.blur);
  n.bindings["intensity"] = "amount";
  // The call changes the session's node, so it gets a copy that still holds the state from before.
  // The copy is used again in the steps below.
  const Node copy = n;
  run_parameter_binding(s.app, copy, "intensity", std::nullopt);
  EXPECT_EQ(s.ids(), (std::vector<std::string>{"graph.node.bind", "graph.node.function.edit"}));
  // The keys appear in alphabetical order, here base, id, input, param; the expected texts in the
  // other tests follow the same order.
  EXPECT_EQ(json_text(s.sent[0].second),
            "{\"base\":false,\"id\":" + std::to_string(s.blur) + ",\"input\":\"amount\",\"param\":\"intensity\"}");

  s.sent.clear();
  Node gone = copy;
  // No exposed input has this name, so the bind fails. The recorder logs it all the same, and the
  // list must end there: no function is opened, and the user gets a toast.
  gone.bindings["intensity"] = "missing";
  run_parameter_binding(s.app, gone, "intensity", std::nullopt);
  EXPECT_EQ(s.ids(), (std::vector<std::string>{"graph.node.bind"}));
  EXPECT_FALSE(s.toasts.empty());

  s.sent.clear();
  open_parameter_function(s.app, copy, "outputsize", 0);
  ASSERT_EQ(s.ids(), (std::vector<std::string>{"graph.node.function.edit"}));
  // "outputsize" is a base parameter and is marked as one, while the bind of "intensity" above was
  // sent with base false.
  EXPECT_EQ(json_text(*s.sent[0].second.get("base")), "true");
}

// ---- curve and gradient

struct CurveFixture {
  Harness h{{400.f, 400.f}};
  std::vector<CurvePoint> points{{0.f, 0.f, std::nullopt, std::nullopt}, {1.f, 1.f, std::nullopt, std::nullopt}};
  // The last edit the editor returned. Frames without an edit leave it alone, so a test resets it
  // before it looks for a new one.
  std::optional<std::vector<CurvePoint>> result;
  tk::Rect area;
  // Holds the address of this fixture, which must therefore not be copied or moved. The returned
  // edit is not written back to points, so each frame starts from the list the test has set.
  tk::testing::UiFn ui = [this](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    area = tk::Rect::from_min_size(root.available_rect().min, {240.f, 180.f});
    if (auto r = curve_editor(root, "curve-1-c", points)) result = std::move(r);
  };
  // Turns curve coordinates into screen positions. Screen y grows downwards, so it is measured
  // from the bottom edge: at(0.5, 0.2) lies 120 points from the left and 36 above the bottom.
  tk::Vec2 at(float x, float y) const { return {area.min.x + x * 240.f, area.max.y - y * 180.f}; }
};

TEST(CurveEditor, DoubleClickAddsAPointOnTheCurveAndEndsKeepTheirX) {
  CurveFixture f;
  f.h.step(f.ui);
  // Well below the curve, which passes through 0.5 at this x. The added point must get the curve's
  // y and not the pointer's.
  const tk::Vec2 mid = f.at(0.5f, 0.2f);
  tk::testing::Script twice = tk::testing::script::click(mid);
  // Two clicks at the same place in consecutive frames make the double click.
  for (auto& frame : tk::testing::script::click(mid)) twice.push_back(frame);
  f.h.run(twice, f.ui);
  ASSERT_TRUE(f.result.has_value());
  ASSERT_EQ(f.result->size(), 3u);
  EXPECT_FLOAT_EQ((*f.result)[1].x, 0.5f);
  EXPECT_FLOAT_EQ((*f.result)[1].y, 0.5f);

  f.result.reset();
  // An end point takes the new y and keeps its x of 0. The press is one point off, which is 1/180
  // or about 0.0056 in y and more than the tolerance below: the point goes to the pointer itself
  // and does not keep the offset of the grab.
  f.h.run(tk::testing::script::drag(f.at(0.f, 0.f) + tk::Vec2{1.f, -1.f}, f.at(0.3f, 0.6f), 4), f.ui);
  ASSERT_TRUE(f.result.has_value());
  EXPECT_FLOAT_EQ((*f.result)[0].x, 0.f);
  EXPECT_NEAR((*f.result)[0].y, 0.6f, 1e-4);

  f.result.reset();
  f.h.run(tk::testing::script::click(f.at(1.f, 1.f), tk::PointerButton::Secondary), f.ui);
  EXPECT_FALSE(f.result.has_value());  // the last point stays
}

TEST(CurveEditor, DraggingAMiddlePointPastItsNeighbourReordersAndCarriesItsHandles) {
  CurveFixture f;
  f.points = {{0.f, 0.f, std::nullopt, std::nullopt},
              {0.25f, 0.25f, Float2{0.2f, 0.2f}, Float2{0.3f, 0.3f}},
              {0.5f, 0.5f, std::nullopt, std::nullopt},
              {1.f, 1.f, std::nullopt, std::nullopt}};
  f.h.step(f.ui);
  f.h.run(tk::testing::script::drag(f.at(0.25f, 0.25f), f.at(0.75f, 0.25f), 4), f.ui);
  ASSERT_TRUE(f.result.has_value());
  ASSERT_EQ(f.result->size(), 4u);
  // Moved from 0.25 to 0.75, the point passes the one at 0.5 and so changes from index 1 to index
  // 2. Its handles move by the same 0.5: the right one goes from 0.3 to 0.8.
  EXPECT_NEAR((*f.result)[2].x, 0.75f, 1e-4);
  ASSERT_TRUE((*f.result)[2].right.has_value());
  EXPECT_NEAR((*(*f.result)[2].right)[0], 0.8f, 1e-4);
  EXPECT_FLOAT_EQ((*f.result)[1].x, 0.5f);
  f.result.reset();
  // The fixture still holds the list from before the drag, so the point is found at 0.25 again. A
  // secondary click on it removes it, and three of the four remain.
  f.h.run(tk::testing::script::click(f.at(0.25f, 0.25f), tk::PointerButton::Secondary), f.ui);
  ASSERT_TRUE(f.result.has_value());
  EXPECT_EQ(f.result->size(), 3u);
}

struct GradientFixture {
  Harness h{{400.f, 300.f}};
  std::vector<GradientKey> keys{{0.f, {0.f, 0.f, 0.f, 1.f}, 0.5f}, {1.f, {1.f, 1.f, 1.f, 1.f}, 0.5f}};
  std::optional<std::vector<GradientKey>> result;
  tk::Rect area;
  tk::testing::UiFn ui = [this](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    area = tk::Rect::from_min_size(root.available_rect().min, {260.f, 30.f});
    if (auto r = gradient_editor(root, "grad-1-g", keys)) result = std::move(r);
  };
  // The default height of 9 falls on the colour strip; the test that picks a key by its marker
  // passes 25. One whole position is 260 points wide, so 0.5 lies 130 from the left.
  tk::Vec2 at(float pos, float dy = 9.f) const { return {area.min.x + pos * 260.f, area.min.y + dy}; }
};

TEST(GradientEditor, AClickBetweenKeysAddsASelectedKeyOfTheGradientsColour) {
  GradientFixture f;
  f.h.step(f.ui);
  f.h.run(tk::testing::script::click(f.at(0.5f)), f.ui);
  ASSERT_TRUE(f.result.has_value());
  ASSERT_EQ(f.result->size(), 3u);
  const GradientKey& added = (*f.result)[1];
  EXPECT_NEAR(added.pos, 0.5f, 1e-4);
  EXPECT_FLOAT_EQ(added.midpoint, 0.5f);
  Gradient g;
  g.keys = f.keys;
  // The expected colour is sampled from the keys as they were before the click, so adding a key
  // must not change how the gradient looks at that place.
  EXPECT_EQ(added.color, g.sample(added.pos));
  // The fixture does not take edits by itself. Only once the list is handed back can the panel
  // name the new key as the selected one.
  f.keys = *f.result;
  f.h.step(f.ui);
  EXPECT_TRUE(f.h.find_text("Key at 0.50").has_value());
}

TEST(GradientEditor, KeysAreHitWithinSevenPointsAndTheLastKeyStays) {
  GradientFixture f;
  f.h.step(f.ui);
  // 6 points right of the last key, at the markers' height: selects it.
  f.h.run(tk::testing::script::click(f.at(1.f, 25.f) - tk::Vec2{6.f, 0.f}), f.ui);
  // Selecting a key is not an edit, so no list is returned.
  EXPECT_FALSE(f.result.has_value());
  EXPECT_TRUE(f.h.find_text("Key at 1.00").has_value());
  f.h.run(tk::testing::script::click(f.at(1.f) - tk::Vec2{2.f, 0.f}, tk::PointerButton::Secondary), f.ui);
  ASSERT_TRUE(f.result.has_value());
  EXPECT_EQ(f.result->size(), 1u);
  // Hands back the single remaining key, the one at 0, so the next secondary click tries to remove
  // the last one and must do nothing.
  f.keys = *f.result;
  f.result.reset();
  f.h.step(f.ui);
  f.h.run(tk::testing::script::click(f.at(0.f) + tk::Vec2{1.f, 0.f}, tk::PointerButton::Secondary), f.ui);
  EXPECT_FALSE(f.result.has_value());
}

// The document takes each edit before the next frame, as the app's
// commands do: an editor's drag state must follow the list it gets back.
TEST(CurveEditor, APointDraggedPastItsNeighbourStaysTheDraggedPoint) {
  CurveFixture f;
  f.points = {{0.f, 0.f, std::nullopt, std::nullopt},
              {0.25f, 0.25f, std::nullopt, std::nullopt},
              {0.5f, 0.5f, std::nullopt, std::nullopt},
              {1.f, 1.f, std::nullopt, std::nullopt}};
  const tk::testing::UiFn applied = [&f](tk::Context& ctx) {
    f.ui(ctx);
    // The exchange empties result as it is read, so an edit is applied once and a frame without
    // one leaves the points alone.
    if (f.result) f.points = *std::exchange(f.result, std::nullopt);
  };
  f.h.step(applied);
  // Over eight frames the point crosses its neighbour at 0.5, and its index changes from 1 to 2 in
  // mid-drag. A drag that went on with index 1 would carry the neighbour for the rest of the way.
  f.h.run(tk::testing::script::drag(f.at(0.25f, 0.25f), f.at(0.75f, 0.25f), 8), applied);
  ASSERT_EQ(f.points.size(), 4u);
  EXPECT_FLOAT_EQ(f.points[1].x, 0.5f);
  EXPECT_FLOAT_EQ(f.points[1].y, 0.5f);
  EXPECT_NEAR(f.points[2].x, 0.75f, 1e-4);
  EXPECT_NEAR(f.points[2].y, 0.25f, 1e-4);
}

TEST(GradientEditor, AQuickDragCarriesItsKeyToTheReleaseAndADragOffTheKeysMovesNone) {
  GradientFixture f;
  f.keys.insert(f.keys.begin() + 1, GradientKey{0.25f, {0.5f, 0.f, 0.f, 1.f}, 0.5f});
  const tk::testing::UiFn applied = [&f](tk::Context& ctx) {
    f.ui(ctx);
    if (f.result) f.keys = *std::exchange(f.result, std::nullopt);
  };
  f.h.step(applied);
  // 32 points a frame, far more than a key's hit width, and on past the
  // strip's end.
  f.h.run(tk::testing::script::drag(f.at(0.25f), f.at(0.75f), 4), applied);
  ASSERT_EQ(f.keys.size(), 3u);
  EXPECT_NEAR(f.keys[1].pos, 0.75f, 1e-4);
  // The target lies beyond the strip, and the position is held at 1.
  f.h.run(tk::testing::script::drag(f.at(0.75f), f.at(1.5f), 2), applied);
  EXPECT_FLOAT_EQ(f.keys[1].pos, 1.f);  // the stable sort keeps it before the white key
  // Two keys now share position 1, so the colour tells which one is at this index: 0.5 red is the
  // dragged key, while the white one has 1.
  EXPECT_FLOAT_EQ(f.keys[1].color[0], 0.5f);
  EXPECT_TRUE(f.h.find_text("Key at 1.00").has_value());

  // From empty strip across the black key: the keys stay where they are.
  const std::vector<GradientKey> before = f.keys;
  // What lies under the press decides what a drag moves. This one starts on empty strip, so
  // passing over the key at 0 does not pick it up, and no key is added either.
  f.h.run(tk::testing::script::drag(f.at(0.5f), f.at(-0.2f), 6), applied);
  ASSERT_EQ(f.keys.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(f.keys[i].pos, before[i].pos) << i;
}

// With slow frames a drag's press, motion and release can come in one
// frame, or the release with the last motion and the pointer moving on:
// either way the key or point lands where the press was let go.
TEST(CurveAndGradientEditors, ADragEndingWithinAFrameLandsWhereItWasLetGo) {
  for (const bool press_apart : {false, true}) {
    SCOPED_TRACE(press_apart ? "press in a frame of its own" : "all in one frame");
    const auto gesture = [&](Harness& h, const tk::testing::UiFn& ui, tk::Vec2 from, tk::Vec2 to) {
      h.move(from).press(from);
      if (press_apart) h.step(ui);
      // These events all arrive in one frame. After the release the pointer moves on by 90 and 60
      // points, about 0.35 of the strip's width and a third of the curve's height, so an editor
      // that read the frame's final position would miss the tolerances below.
      h.move((from + to) * 0.5f).move(to).release(to).move(to + tk::Vec2{90.f, 60.f});
      h.step(ui);
      // A further frame after the release, in which the pointer's new place must not move
      // anything.
      h.step(ui);
    };
    GradientFixture g;
    g.keys.insert(g.keys.begin() + 1, GradientKey{0.25f, {0.5f, 0.f, 0.f, 1.f}, 0.5f});
    const tk::testing::UiFn gui = [&g](tk::Context& ctx) {
      g.ui(ctx);
      if (g.result) g.keys = *std::exchange(g.result, std::nullopt);
    };
    g.h.step(gui);
    gesture(g.h, gui, g.at(0.25f), g.at(0.6f));
    ASSERT_EQ(g.keys.size(), 3u);
    EXPECT_NEAR(g.keys[1].pos, 0.6f, 1e-4);
    // The colour shows that it was the inserted key that moved, and not a new one added at the
    // place of release.
    EXPECT_FLOAT_EQ(g.keys[1].color[0], 0.5f);

    CurveFixture c;
    c.points.insert(c.points.begin() + 1, CurvePoint{0.25f, 0.25f, std::nullopt, std::nullopt});
    const tk::testing::UiFn cui = [&c](tk::Context& ctx) {
      c.ui(ctx);
      if (c.result) c.points = *std::exchange(c.result, std::nullopt);
    };
    c.h.step(cui);
    gesture(c.h, cui, c.at(0.25f, 0.25f), c.at(0.4f, 0.7f));
    ASSERT_EQ(c.points.size(), 3u);
    EXPECT_NEAR(c.points[1].x, 0.4f, 1e-4);
    EXPECT_NEAR(c.points[1].y, 0.7f, 1e-4);
  }
}

}  // namespace properties_panel_test
}  // namespace olv::gui
