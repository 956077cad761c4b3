/*
 * Drives small GUI pieces frame by frame through a test Harness and checks what they draw and what
 * they send. A test wraps one piece in a draw function and steps it once, so that the access tree
 * exists. It then finds widgets in that tree by label or role, feeds clicks, keys or access
 * requests, and steps again. Commands leave the pieces by two routes: some append to a
 * PendingGraphCommands queue that the test owns, others go through the AppShell, whose engine hook
 * is replaced by a recorder. State that a piece draws from lives outside the draw function, so
 * changing it between steps changes the next frame.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/graph/toolbar_navigation.hpp"
#include "gui/property/expose_pieces.hpp"
#include "gui/property/function_parameter_row.hpp"
#include "gui/property/property_rows.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace property_pieces_test {

namespace tk = vrell::tk;
using tk::testing::Harness;

// Package "p" with graphs "a" (a Blur node) and "b".
PackageDocument two_graphs(NodeId& blur) {
  PackageDocument doc("p");
  Graph a("a");
  // The id is taken while the graph is still local. It goes on naming the node after the graph is
  // moved into the document, which a pointer to the node might not.
  blur = *a.add_node("blur", {0.f, 0.f});
  doc.graphs.push_back(std::move(a));
  doc.graphs.push_back(Graph("b"));
  return doc;
}

// The shell over a real session; the commands that reach the engine and
// the toasts are recorded, and nothing runs when `fake_all` is set.
struct Shell {
  // Must stay declared above `session`: members are initialised in declaration order, and the
  // initialiser of `session` writes this id through two_graphs. Declared below it, the `= 0` would
  // run later and wipe the id.
  NodeId blur = 0;
  Session session{two_graphs(blur), std::make_shared<SbsLibrary>()};
  UiState ui_state;
  // Built from `session` and `ui_state`, so both have to be declared before it.
  AppShell app{session, ui_state};
  std::vector<std::pair<std::string, Json>> sent;
  std::vector<std::string> toasts;
  bool fake_all = false;

  // Both hooks capture `this`, so a Shell has to stay where it was constructed; a copied or moved
  // one would record into the old object. The fixtures below hold it as a direct member for the
  // same reason.
  Shell() {
    app.run_engine = [this](Session& s, std::string_view id, const Json& args) -> std::expected<Json, EngineError> {
      // Recorded before the dispatch, so a command that the session rejects is still listed.
      sent.emplace_back(std::string(id), args);
      // An empty Json is the success value of the expected, so the caller goes on as if the
      // command had run while the session stays unchanged.
      if (fake_all) return Json();
      return s.dispatch_command(id, args);
    };
    app.push_error_toast = [this](AppShell&, std::string t) { toasts.push_back(std::move(t)); };
  }
};

// Labels come back in access tree order, so comparing with a list checks the order of the entries
// as well as their names.
std::vector<std::string> labels_of_role(const Harness& h, tk::AccessRole role) {
  std::vector<std::string> out;
  for (const tk::AccessNode& n : h.access().nodes)
    if (n.role == role) out.push_back(n.label);
  return out;
}

// Looks the widget up in the tree of the last drawn frame, so the piece must have been stepped
// before. A failed ASSERT returns from this helper only; the calling test carries on.
void click(Harness& h, const tk::testing::UiFn& ui, std::string_view label) {
  const tk::AccessNode* n = h.access().find_by_label(label);
  ASSERT_NE(n, nullptr) << label;
  const tk::Rect r = h.ctx().widget_rect(n->id).value();
  h.run(tk::testing::script::click(r.center()), ui);
}

// Sets the value of the first widget with this label that takes a value.
void set_value(Harness& h, const tk::testing::UiFn& ui, std::string_view label, double v) {
  const tk::AccessNode* n = nullptr;
  // `actions` is a bit mask with one bit per AccessAction, so the enumerator is used as a shift
  // count. The `!n` keeps the first match when several widgets share the label.
  for (const tk::AccessNode& a : h.access().nodes)
    if (a.label == label && (a.actions & (1u << static_cast<unsigned>(tk::AccessAction::SetValue))) != 0 && !n) n = &a;
  ASSERT_NE(n, nullptr) << label;
  // The request only waits in the input queue; the step below delivers it to the widget.
  h.push(tk::ev::AccessRequest{n->id, tk::AccessAction::SetValue, "", v});
  h.step(ui);
}

// ---- expose pieces

TEST(ExposePieces, EditorKindListsFollowTheValueKind) {
  using V = std::vector<std::string>;
  struct Case {
    ValueKind kind;
    V labels;
  };
  const Case cases[] = {
      {ValueKind::Color, {"Color", "Input field"}},      {ValueKind::Bool, {"Toggle"}},
      {ValueKind::Curve, {}},                            {ValueKind::Function, {}},
      {ValueKind::Float3, {"Slider", "Input field", "Color"}}, {ValueKind::Float2, {"Slider", "Input field"}},
      {ValueKind::Int4, {"Slider", "Input field"}},      {ValueKind::Enum, {"Drop down list"}},
      {ValueKind::Text, {"Text"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kind_name(c.kind)));
    Harness h;
    // Starts at a kind that the Color list does not offer, so reading Input after the first click
    // proves that the click wrote it.
    ParameterEditor chosen = ParameterEditor::Text;
    const auto ui = [&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      // The shown kind is passed as a constant and the choice goes to a separate variable, so a
      // click does not move the selection on the next frame.
      editor_kind_choices(root, c.kind, ParameterEditor::Input, chosen);
    };
    h.step(ui);
    EXPECT_EQ(labels_of_role(h, tk::AccessRole::ListItem), c.labels);
    if (c.kind == ValueKind::Color) {
      // The shown kind is selected; choosing it again stores it again.
      const tk::AccessNode* input = h.access().find_by_label("Input field");
      EXPECT_EQ(input->selected, std::optional<bool>(true));
      click(h, ui, "Input field");
      EXPECT_EQ(chosen, ParameterEditor::Input);
      click(h, ui, "Color");
      EXPECT_EQ(chosen, ParameterEditor::Color);
      EXPECT_EQ(labels_of_role(h, tk::AccessRole::ListItem), c.labels);  // all still drawn
    }
  }
}

TEST(ExposePieces, CloseButtonOnlySetsTheFlag) {
  Harness h;
  bool close = false;
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    expose_dialog_close_button(root, close);
  };
  h.step(ui);
  click(h, ui, "Close expose parameter");
  EXPECT_TRUE(close);
  // A second click tells setting from toggling: a toggle would be back at false here.
  click(h, ui, "Close expose parameter");
  EXPECT_TRUE(close);
}

TEST(ExposePieces, AChangedValueQueuesOneSetByTheInputsId) {
  Harness h;
  ExposedParameter input;
  input.id = "rough";
  input.label = "Roughness";
  input.default_value = Value::of_float(0.5f);
  input.editor = ParameterEditor::Slider;
  const Value current = Value::of_float(0.5f);
  // These numbers need not name a real document or graph. They are only copied into the arguments
  // of the queued command.
  PendingGraphCommands pending{.document = 3, .graph = 1, .commands = {}};
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    exposed_input_value_editor(root, input, current, pending);
  };
  h.step(ui);
  h.step(ui);
  // Drawing a value that nobody has touched must queue nothing, on the first frame or a later one.
  EXPECT_TRUE(pending.commands.empty());
  // The value typed into the row's field.
  const tk::AccessNode* field = nullptr;
  for (const tk::AccessNode& n : h.access().nodes)
    if (n.role == tk::AccessRole::TextInput && n.label == "Roughness") field = &n;
  ASSERT_NE(field, nullptr);
  h.run(tk::testing::script::click(field->rect.center()), ui);
  // Ctrl+A selects the old number so that the typed text replaces it; otherwise 0.75 would be
  // mixed into the digits already there.
  h.key(tk::Key::A, true, tk::Modifiers::with_ctrl());
  h.step(ui);
  h.key(tk::Key::A, false, tk::Modifiers::with_ctrl());
  h.text("0.75");
  h.step(ui);
  ASSERT_EQ(pending.commands.size(), 1u);
  EXPECT_EQ(pending.commands[0].id, "graph.exposed.set");
  EXPECT_EQ(json_text(pending.commands[0].args),
            R"({"document":3,"graph":1,"id":"rough","value":{"t":"float","v":0.75}})");
  // `current` is still 0.5 while the field was set to 0.75. One more frame without input shows
  // that the command follows the edit, not the difference between the two values.
  h.step(ui);
  EXPECT_EQ(pending.commands.size(), 1u);
}

// ---- property rows

TEST(PropertyRows, FrameColourIsSentUnmultiplied) {
  // The pure steps: a = 0 keeps r, g, b; otherwise they are divided by a.
  EXPECT_EQ(premultiplied_colour({0.2f, 0.4f, 0.8f, 0.5f}), (Float4{0.1f, 0.2f, 0.4f, 0.5f}));
  // With alpha 0 there is nothing to divide by, so r, g and b come from the second argument, the
  // previous colour.
  EXPECT_EQ(unmultiplied_colour({0.f, 0.f, 0.f, 0.f}, {0.2f, 0.4f, 0.6f, 0.f}), (Float4{0.2f, 0.4f, 0.6f, 0.f}));
  // Here 0.1 / 0.5 = 0.2, 0.2 / 0.5 = 0.4 and 0.4 / 0.5 = 0.8, and the previous colour is ignored.
  // Scaling by a power of two is exact in floats, so the results can be compared for equality.
  EXPECT_EQ(unmultiplied_colour({0.1f, 0.2f, 0.4f, 0.5f}, {1.f, 1.f, 1.f, 1.f}), (Float4{0.2f, 0.4f, 0.8f, 0.5f}));

  struct Case {
    Float4 stored;
    const char* sent;
  };
  const Case cases[] = {
      // Half opacity: the unmultiplied components, not the shown ones.
      {{0.25f, 0.5f, 1.f, 1.f}, R"({"color":[0.25,0.5,1.0,0.5],"id":7})"},
      // From fully transparent: the colour comes back with its r, g, b.
      {{0.25f, 0.5f, 1.f, 0.f}, R"({"color":[0.25,0.5,1.0,0.5],"id":7})"},
  };
  for (const Case& c : cases) {
    Shell s;
    // The shell's document is built without any frame, so the edit of id 7 is recorded and not
    // dispatched.
    s.fake_all = true;
    Harness h;
    // A copy, because the row edits the colour in place; the final check reads the result from it.
    Float4 colour = c.stored;
    const auto ui = [&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      frame_colour_row(s.app, root, 7, colour);
    };
    h.step(ui);
    EXPECT_TRUE(s.sent.empty());
    set_value(h, ui, "Opacity", 0.5);
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_EQ(s.sent[0].first, "graph.frame.edit");
    // At opacity 0.5 the premultiplied components would be 0.125, 0.25 and 0.5. Both cases expect
    // 0.25, 0.5 and 1.0 instead, so no colour is lost by passing through a low or zero opacity.
    EXPECT_EQ(json_text(s.sent[0].second), c.sent);
    EXPECT_EQ(colour, (Float4{0.25f, 0.5f, 1.f, 0.5f}));
  }
}

TEST(PropertyRows, FormatListAndInputRowQueueTheirCommands) {
  Harness h;
  PendingGraphCommands pending{.document = 0, .graph = 2, .commands = {}};
  ExposedParameter input;
  input.id = "tint";
  input.default_value = Value::of_bool(false);
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    graph_format_list(root, OutputFormat::U16, pending);
    // The current value differs from the default on purpose. The count of two commands below then
    // also shows that such a difference queues nothing by itself.
    graph_input_row(root, input, Value::of_bool(true), pending);
  };
  h.step(ui);
  EXPECT_EQ(labels_of_role(h, tk::AccessRole::ListItem),
            (std::vector<std::string>{"8 bits per channel", "16 bits per channel", "16 bits per channel float (HDR)",
                                      "32 bits per channel float (HDR)"}));
  EXPECT_EQ(h.access().find_by_label("16 bits per channel")->selected, std::optional<bool>(true));
  // The selected entry still sends.
  click(h, ui, "16 bits per channel");
  click(h, ui, "Delete input");
  ASSERT_EQ(pending.commands.size(), 2u);
  EXPECT_EQ(pending.commands[0].id, "graph.format");
  EXPECT_EQ(json_text(pending.commands[0].args), R"({"document":0,"format":"u16","graph":2})");
  EXPECT_EQ(pending.commands[1].id, "graph.exposed.delete");
  EXPECT_EQ(json_text(pending.commands[1].args), R"({"document":0,"graph":2,"id":"tint"})");
  // The value editor is drawn beside the button (labelled with the id).
  EXPECT_NE(h.access().find_by_label("tint"), nullptr);
}

// ---- function parameter row

struct FunctionRow {
  // Draws one row over a real shell. `parameter` and `function` are read anew in each frame, so a
  // test can switch the parameter or edit the function and see the effect after the next frame().
  Shell s;
  Harness h;
  FunctionGraph function;
  std::string parameter = "fn";
  void frame() {
    h.step([&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      function_parameter_row(s.app, root, s.blur, parameter, function);
    });
  }
  void click_on(std::string_view label) {
    click(h, [&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      function_parameter_row(s.app, root, s.blur, parameter, function);
    }, label);
  }
  const tk::AccessNode* field() const { return h.access().find_by_label("As JSON"); }
  // The marker stands for a closed section, which draws no multiline field. It keeps "no field"
  // distinct from a field with empty text.
  std::string text() const {
    for (const tk::AccessNode& n : h.access().nodes)
      if (n.role == tk::AccessRole::MultilineTextInput) return n.value;
    return "<no field>";
  }
};

TEST(FunctionParameterRow, CountsNodesAndOpensTheEditor) {
  FunctionRow r;
  r.frame();
  EXPECT_NE(r.h.access().find_by_label("0 function nodes"), nullptr);
  EXPECT_EQ(r.text(), "<no field>");  // the section starts closed
  // The spaces after the escapes also end the last one: an E directly behind it would be read as
  // one more hex digit.
  r.click_on("\xEE\x9B\xAC  Edit function graph...");
  ASSERT_TRUE(r.s.app.function_editor_target);
  EXPECT_EQ(*r.s.app.function_editor_target,
            (FunctionGraphTarget{FunctionGraphTarget::Parameter{r.s.blur, "fn"}}));
  EXPECT_EQ(r.s.app.active_editor, ActiveEditor::Function);
}

TEST(FunctionParameterRow, ApplyAndRevertTheJsonText) {
  FunctionRow r;
  r.s.fake_all = true;
  r.frame();
  r.click_on("As JSON");
  r.frame();
  const std::string document_text = r.text();
  // Without this guard a section that failed to open would give the marker as the text, and later
  // comparisons would be made against it.
  ASSERT_NE(document_text, "<no field>");
  EXPECT_NE(document_text.find('\n'), std::string::npos);  // indented

  // Apply unchanged still sends the function.
  r.click_on("Apply");
  ASSERT_EQ(r.s.sent.size(), 1u);
  EXPECT_EQ(r.s.sent[0].first, "graph.node.param");
  // Refers to an element of `sent`, which may move when another command is recorded, so it is used
  // only before the next Apply.
  const Json& args = r.s.sent[0].second;
  EXPECT_EQ(json_text(*args.get("id")), std::to_string(r.s.blur));
  EXPECT_EQ(json_text(*args.get("param")), R"("fn")");
  EXPECT_EQ(json_text(*args.get("value")->get("t")), R"("function")");

  // Trailing text: "Bad function: {error}", nothing sent, the text kept.
  r.h.ctx().request_focus(function_edit_id(r.s.blur, "fn").with("field"));
  r.frame();
  tk::Modifiers ctrl;
  ctrl.ctrl = true;
  // Ctrl+End puts the caret behind the last line of the indented text, so " x" lands after the
  // complete JSON value.
  r.h.key(tk::Key::End, true, ctrl);
  r.h.text(" x");
  r.frame();
  const std::string edited = r.text();
  EXPECT_EQ(edited, document_text + " x");
  r.click_on("Apply");
  ASSERT_EQ(r.s.toasts.size(), 1u);
  EXPECT_TRUE(r.s.toasts[0].starts_with("Bad function: ")) << r.s.toasts[0];
  EXPECT_GT(r.s.toasts[0].size(), std::string("Bad function: ").size());
  // Still the one command from the first Apply.
  EXPECT_EQ(r.s.sent.size(), 1u);
  r.frame();
  EXPECT_EQ(r.text(), edited);

  // A second parameter of the node keeps its own text and open state.
  r.parameter = "other";
  r.frame();
  EXPECT_EQ(r.text(), "<no field>");
  r.parameter = "fn";
  r.frame();
  EXPECT_EQ(r.text(), edited);

  // Closing and reopening the section keeps the unapplied edit.
  r.click_on("As JSON");
  EXPECT_EQ(r.text(), "<no field>");
  r.click_on("As JSON");
  EXPECT_EQ(r.text(), edited);

  r.click_on("Revert");
  r.frame();
  EXPECT_EQ(r.text(), document_text);

  // A new function in the document shows at once while nothing is edited.
  r.function.add_constant_node(Value::of_float(2.f));
  r.frame();
  // The Revert above ended the edit, so the field follows the function again. With an unapplied
  // edit it would have kept the edited text.
  EXPECT_NE(r.text(), document_text);
  EXPECT_NE(r.h.access().find_by_label("1 function nodes"), nullptr);
}

// ---- graph toolbar navigation

struct Toolbar {
  Shell s;
  Harness h{{1200.f, 400.f}};
  bool pattern_mode = false;
  bool function_mode = false;
  // Captures `this`, so a Toolbar must not be moved. Both mode flags are read when a frame is
  // drawn, which lets a test flip them between steps.
  tk::testing::UiFn ui = [this](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    root.horizontal([&](tk::Ui& row) { graph_toolbar_navigation(s.app, row, pattern_mode, function_mode); });
  };
};

TEST(GraphToolbarNavigation, ReturnButtonAndBreadcrumb) {
  Toolbar t;
  t.h.step(t.ui);
  EXPECT_FALSE(return_button_shown(t.s.app));
  EXPECT_EQ(t.h.access().find_by_label("Return to parent graph"), nullptr);
  EXPECT_NE(t.h.access().find_by_label("Show node thumbnails"), nullptr);

  // Descended from "a" into "b".
  t.s.app.graph_stack.push_back(SavedGraphView{0, 0, {}, std::nullopt, std::nullopt});
  // The stack holds the graphs that were left and `active_graph` the one now open: the entry for
  // graph 0 gives "a", and index 1 gives "b".
  t.s.session.package.active_graph = 1;
  EXPECT_EQ(graph_breadcrumb(t.s.app), "a / b");
  // A stack entry whose graph is gone adds nothing.
  t.s.app.graph_stack.push_back(SavedGraphView{0, 9, {}, std::nullopt, std::nullopt});
  EXPECT_EQ(graph_breadcrumb(t.s.app), "a / b");
  t.s.app.graph_stack.pop_back();
  t.h.step(t.ui);
  EXPECT_NE(t.h.access().find_by_label("a / b"), nullptr);

  // The function of a node parameter: graph, node title, parameter label.
  t.s.app.graph_stack.clear();
  t.s.session.package.active_graph = 0;
  t.s.app.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Parameter{t.s.blur, "intensity"}};
  // The stack was cleared above, so the function target alone is enough to bring the button up.
  EXPECT_TRUE(return_button_shown(t.s.app));
  EXPECT_EQ(graph_breadcrumb(t.s.app), "a / Blur / Intensity");
  t.s.app.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Base{t.s.blur, BaseParameter::RandomSeed}};
  EXPECT_EQ(graph_breadcrumb(t.s.app), "a / Blur / Random seed");
  t.s.app.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Dynamic{t.s.blur, "function"}};
  // A Dynamic target adds no part of its own, so the path ends at the node title.
  EXPECT_EQ(graph_breadcrumb(t.s.app), "a / Blur");
  // The graph's own body is no node's function.
  t.s.app.function_editor_target = FunctionGraphTarget{};
  EXPECT_FALSE(return_button_shown(t.s.app));
}

TEST(GraphToolbarNavigation, PatternModeShowsOnlyTheRootHint) {
  Toolbar t;
  Graph& a = t.s.session.package.document.graphs[0];
  const NodeId fx = *a.add_node("fx_map", {0.f, 0.f});
  t.s.app.fx_map_editor_target = FxMapEditorTarget{0, 0, fx};
  t.pattern_mode = true;
  EXPECT_TRUE(return_button_shown(t.s.app));
  EXPECT_EQ(graph_breadcrumb(t.s.app), "a / FX-Map");
  for (bool rooted : {true, false}) {
    SCOPED_TRACE(rooted);
    // insert_or_assign replaces the pattern of the previous pass. The order of the passes matters,
    // since the last one leaves an empty pattern for the check after the loop.
    a.find_node(fx)->params.insert_or_assign(
        "pattern", Value::of_pattern_graph(rooted ? PatternGraph::single(PatternNodeKind::Addnode) : PatternGraph{}));
    t.h.step(t.ui);
    EXPECT_EQ(t.h.access().find_by_label("Set a node as the root") != nullptr, !rooted);
    EXPECT_EQ(t.h.access().find_by_label("Show node thumbnails"), nullptr);
    EXPECT_NE(t.h.access().find_by_label("Return to parent graph"), nullptr);
  }
  // A function of a pattern node's parameter: its kind label, then the name.
  t.s.app.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Pattern{fx, 9, "offset"}};
  // The pattern is empty at this point, so node 9 is not found; its kind label is left out and the
  // parameter name follows the node title directly.
  EXPECT_EQ(graph_breadcrumb(t.s.app), "a / FX-Map / offset");
  t.s.app.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Pattern{fx, 1, "offset"}};
  a.find_node(fx)->params.insert_or_assign("pattern", Value::of_pattern_graph(PatternGraph::single(PatternNodeKind::Addnode)));
  // The single node of the new pattern has id 1, so its label "Iterate" now stands before the
  // parameter name.
  EXPECT_EQ(graph_breadcrumb(t.s.app), "a / FX-Map / Iterate / offset");
}

TEST(GraphToolbarNavigation, ParentSizeSendsBothExponentsOnAChange) {
  Toolbar t;
  // Sizes are stored as base-2 exponents: 10 means 1024 pixels.
  t.s.session.package.document.graphs[0].size = {10, 10};
  t.h.step(t.ui);
  t.h.step(t.ui);
  // The same exponent again: nothing is sent.
  click(t.h, t.ui, "Parent width");
  t.h.step(t.ui);  // the open list settles under its box
  click(t.h, t.ui, "1024");
  // 1024 is 2^10, the stored width, so choosing it is no change.
  EXPECT_TRUE(t.s.sent.empty());
  // The height alone: both exponents go.
  click(t.h, t.ui, "Parent height");
  t.h.step(t.ui);
  click(t.h, t.ui, "2048");
  ASSERT_EQ(t.s.sent.size(), 1u);
  EXPECT_EQ(t.s.sent[0].first, "graph.size");
  // 2048 is 2^11. The untouched width goes along as 10, because the command carries the pair.
  EXPECT_EQ(json_text(t.s.sent[0].second), R"({"log2":[10,11]})");
  // `fake_all` is off in this test, so the command really ran and the session holds the new size.
  EXPECT_EQ(t.s.session.package.document.graphs[0].size, (Int2{10, 11}));
  // A function graph's toolbar has no parent size.
  t.function_mode = true;
  t.h.step(t.ui);
  EXPECT_EQ(t.h.access().find_by_label("Parent width"), nullptr);
  // 2^3 = 8: the text shows the size in pixels, not the exponent.
  EXPECT_EQ(size_exponent_text(3), "8");
}

}  // namespace property_pieces_test
}  // namespace olv::gui
