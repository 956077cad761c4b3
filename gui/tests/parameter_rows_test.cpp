/*
 * Drives the parameter rows and value editors with simulated clicks, typing and drags, then checks
 * what they show and what they send. A typical test wraps the widget in a frame function, steps it
 * once so that its nodes exist, finds a node by role and label, and acts on it. Widgets that work
 * on a node get a shell whose engine call is replaced by a recorder, so command ids and argument
 * text can be compared while the document stays unchanged, unless the fake flag is cleared.
 * Editors that need no shell hand their new value back as JSON.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/levels_editor/levels_editor.hpp"
#include "gui/property/option_lists.hpp"
#include "gui/property/parameter.hpp"
#include "gui/property/parameter_control/parameter_row.hpp"
#include "gui/property/parameter_value.hpp"
#include "gui/property/value_editors.hpp"
#include "gui/value_input_editor/value_input_editor.hpp"
#include "nodes/catalogue.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace parameter_rows_test {

namespace tk = vrell::tk;
using tk::testing::Harness;

// Package "p", graph "g" with a Blur node and a Levels node.
PackageDocument blur_and_levels(NodeId& blur, NodeId& levels) {
  PackageDocument doc("p");
  Graph g("g");
  // The ids come from the graph and leave through the reference parameters. Dereferencing the
  // results presumes that both nodes could be added.
  blur = *g.add_node("blur", {0.f, 0.f});
  levels = *g.add_node("levels", {200.f, 0.f});
  doc.graphs.push_back(std::move(g));
  return doc;
}

// The shell over a real session; commands and toasts are recorded, and
// nothing runs when `fake_all` is set.
struct Shell {
  // These must stay above the session. Its initialiser writes the new ids into them, and if they
  // were declared later their own "= 0" would run afterwards and wipe the ids.
  NodeId blur = 0, levels = 0;
  Session session{blur_and_levels(blur, levels), std::make_shared<SbsLibrary>()};
  UiState ui_state;
  AppShell app{session, ui_state};
  std::vector<std::pair<std::string, std::string>> sent;  // (id, args as text)
  std::vector<std::string> toasts;
  bool fake_all = true;

  // Both callbacks capture this, so a Shell has to stay where it was built; a copied or moved one
  // would still record into the old object.
  Shell() {
    app.run_engine = [this](Session& s, std::string_view id, const Json& args) -> std::expected<Json, EngineError> {
      // Recording comes before the fake check, so commands that really run are listed as well. In
      // fake mode the empty Json counts as success and the document keeps its old values, which
      // means a row is fed the same value again on the next frame.
      sent.emplace_back(std::string(id), json_text(args));
      if (fake_all) return Json();
      return s.dispatch_command(id, args);
    };
    app.push_error_toast = [this](AppShell&, std::string t) { toasts.push_back(std::move(t)); };
  }
  Graph& graph() { return session.package.document.graphs[0]; }
  Node& node(NodeId id) { return *graph().find_node(id); }
};

// Gives the first node with exactly this role and label. The pointer refers into the harness's
// node list, so take what you need from it before running another frame.
const tk::AccessNode* find(const Harness& h, tk::AccessRole role, std::string_view label) {
  for (const tk::AccessNode& n : h.access().nodes)
    if (n.role == role && n.label == label) return &n;
  return nullptr;
}

// Keeps the order of the accessibility list, because the tests compare menu and list entries in
// order.
std::vector<std::string> labels_of_role(const Harness& h, tk::AccessRole role) {
  std::vector<std::string> out;
  for (const tk::AccessNode& n : h.access().nodes)
    if (n.role == role) out.push_back(n.label);
  return out;
}

void click(Harness& h, const tk::testing::UiFn& ui, tk::AccessRole role, std::string_view label) {
  // Looks in the last frame drawn, so the widget must already have been shown by a step. On a miss
  // ASSERT_NE leaves this helper only, and the calling test runs on.
  const tk::AccessNode* n = find(h, role, label);
  ASSERT_NE(n, nullptr) << label;
  h.run(tk::testing::script::click(n->rect.center()), ui);
}

// Focuses the text field named `label` (its text selected) and types.
void type_into(Harness& h, const tk::testing::UiFn& ui, std::string_view label, std::string text) {
  click(h, ui, tk::AccessRole::TextInput, label);
  const tk::Modifiers ctrl = tk::Modifiers::with_ctrl();
  // The press and the release each get a frame of their own. The selected text is then replaced by
  // the typed text. No Enter follows, so the callers rely on the value being reported from the
  // typing itself.
  h.key(tk::Key::A, true, ctrl);
  h.step(ui);
  h.key(tk::Key::A, false, ctrl);
  h.step(ui);
  h.text(std::move(text));
  h.step(ui);
}

tk::testing::UiFn in_root(std::function<void(tk::Ui&)> body) {
  // The body is moved into the returned function because that function is called again for every
  // frame. Whatever the body captured by reference must live as long.
  return [body = std::move(body)](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    body(root);
  };
}

// ---- value editors

TEST(ParameterValueEditor, NumberRowsWidenUnlessClampedAndRoundIntegers) {
  ExposedParameter p;
  p.id = "amount";
  p.min = 0.f;
  p.max = 1.f;
  // The range 0 to 1 grows to 0 to 5 to take in the current value 5. NaN cannot widen it, and with
  // clamp set the 5 no longer does either.
  EXPECT_EQ(parameter_row_range(p, 5.f), (std::pair{0.f, 5.f}));
  EXPECT_EQ(parameter_row_range(p, std::nanf("")), (std::pair{0.f, 1.f}));
  p.clamp = true;
  EXPECT_EQ(parameter_row_range(p, 5.f), (std::pair{0.f, 1.f}));
  // JSON has no NaN, so it becomes null. Other floats are widened to double before printing, which
  // is why 0.1f shows the longer digits of its nearest float.
  EXPECT_EQ(json_text(float_json(std::nanf(""))), "null");
  EXPECT_EQ(json_text(float_json(0.1f)), "0.10000000149011612");

  struct Case {
    Value current;
    const char* typed;
    const char* result;
  };
  // Integer values round to the nearest whole number with halves away from zero: 3.4 gives 3 and
  // -2.5 gives -3, not -2. They are still written in float form, "3.0".
  const Case cases[] = {
      {Value::of_int(0), "3.4", "3.0"},
      {Value::of_int(0), "-2.5", "-3.0"},
      {Value::of_float(0.f), "0.25", "0.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ExposedParameter q;
    q.id = "count";
    q.label = "Count";
    q.min = -10.f;
    q.max = 10.f;
    q.default_value = c.current;
    std::optional<Json> out;
    Harness h;
    const auto ui = in_root([&](tk::Ui& root) {
      // Written only when the editor reports a change, so a later quiet frame does not erase the
      // result.
      if (auto r = edit_parameter_value(root, q, c.current)) out = std::move(r);
    });
    h.step(ui);
    const tk::AccessNode* slider = find(h, tk::AccessRole::Slider, "Count");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->min_value, -10.0);
    type_into(h, ui, "Count", c.typed);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(json_text(*out), c.result);
  }
}

TEST(ParameterValueEditor, EnumPastItsOptionsShowsNothingAndPicksByIndex) {
  ExposedParameter p;
  p.id = "mode";
  p.label = "Mode";
  p.default_value = Value::of_enum(0);
  p.options = {"a", "b", "c"};
  std::optional<Json> out;
  Harness h;
  const auto ui = in_root([&](tk::Ui& root) {
    // Index 7 lies past the three options. The box must show an empty text instead of reading
    // beyond the list, and it must still accept a new choice.
    if (auto r = edit_parameter_value(root, p, Value::of_enum(7))) out = std::move(r);
  });
  h.step(ui);
  const tk::AccessNode* box = find(h, tk::AccessRole::ComboBox, "Mode");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->value, "");
  click(h, ui, tk::AccessRole::ComboBox, "Mode");
  click(h, ui, tk::AccessRole::ListItem, "a");
  ASSERT_TRUE(out.has_value());
  // The result is the option's index, 0 for "a", not its name.
  EXPECT_EQ(json_text(*out), "0");
}

TEST(ValueEditors, VectorEditorNamesItsFieldsByKind) {
  using V = std::vector<std::string>;
  struct Case {
    Value value;
    V numeric;
  };
  // The number and vector kinds get one named field per component, and a colour names its four by
  // channel. Enum and curve values get no numeric field at all.
  const Case cases[] = {
      {Value::of_float(1.f), {"Value"}},
      {Value::of_int3({1, 2, 3}), {"X", "Y", "Z"}},
      {Value::of_color({1.f, 0.f, 0.f, 1.f}), {"Red", "Green", "Blue", "Alpha"}},
      {Value::of_enum(1), {}},
      {Value::of_curve(Curve{}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value.kind_name()));
    Harness h;
    Value v = c.value;
    bool changed = false;
    // The wrapped row passes on the editor's own result. Drawing alone must not report a change,
    // which the last check of the loop confirms.
    h.step(in_root([&](tk::Ui& root) { changed |= root.horizontal_wrapped([&](tk::Ui& row) { return vector_value_editor(row, v); }); }));
    V names;
    for (const tk::AccessNode& n : h.access().nodes)
      if (n.role == tk::AccessRole::Slider || n.role == tk::AccessRole::SpinButton || n.numeric_value) names.push_back(n.label);
    EXPECT_EQ(names, c.numeric);
    EXPECT_FALSE(changed);
  }
}

// ---- node parameter rows

ParameterDefinition number_parameter(Value def, float min, float max, bool angle = false) {
  // Id and label are fixed, so the sent arguments and the slider's name are the same for every
  // case below.
  ParameterDefinition d;
  d.id = "amount";
  d.label = "Amount";
  d.default_value = std::move(def);
  d.min = min;
  d.max = max;
  d.angle = angle;
  return d;
}

TEST(NodeParameterRow, NumberRowsShowAndSendTheirForms) {
  struct Case {
    const char* name;
    ParameterDefinition def;
    Value current;
    const char* shown;
    double lo, hi;
    const char* typed;
    const char* sent;  // nullptr: nothing
  };
  // An angle is stored in turns and shown in degrees: 0.25 shows as 90.0, and typing 180 sends
  // 0.5. Its slider runs from -360 to 360 whatever the definition's range. The float 30 widens
  // 0..1 to 0..30 and shows one decimal, where the narrow range shows three. For an integer, 4.3
  // rounds to the current 4 and sends nothing, while 4.5 rounds to 5 and is sent.
  const Case cases[] = {
      {"angle", number_parameter(Value::of_float(0.f), 0.f, 1.f, true), Value::of_float(0.25f), "90.0", -360, 360,
       "180", R"({"id":NODE,"param":"amount","value":0.5})"},
      {"wide float", number_parameter(Value::of_float(0.f), 0.f, 1.f), Value::of_float(30.f), "30.0", 0, 30, "2",
       R"({"id":NODE,"param":"amount","value":2.0})"},
      {"narrow float", number_parameter(Value::of_float(0.f), 0.f, 1.f), Value::of_float(0.5f), "0.500", 0, 1, nullptr,
       nullptr},
      {"int within", number_parameter(Value::of_int(0), 0.f, 10.f), Value::of_int(4), "4", 0, 10, "4.3", nullptr},
      {"int half", number_parameter(Value::of_int(0), 0.f, 10.f), Value::of_int(4), "4", 0, 10, "4.5",
       R"({"id":NODE,"param":"amount","value":5})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shell s;
    Harness h;
    const auto ui = in_root([&](tk::Ui& root) { node_parameter_row(s.app, root, s.blur, c.def, c.current); });
    h.step(ui);
    const tk::AccessNode* slider = find(h, tk::AccessRole::Slider, "Amount");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value, c.shown);
    EXPECT_EQ(slider->min_value, c.lo);
    EXPECT_EQ(slider->max_value, c.hi);
    if (c.typed == nullptr) continue;
    type_into(h, ui, "Amount", c.typed);
    if (c.sent == nullptr) {
      EXPECT_TRUE(s.sent.empty());
      continue;
    }
    // Exactly one command: the focusing click and the select-all before the typing must not send
    // anything.
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_EQ(s.sent[0].first, "graph.node.param");
    std::string want = c.sent;
    // The node id is known only at run time, so it takes the place of the four letters NODE in the
    // expected text.
    want.replace(want.find("NODE"), 4, std::to_string(s.blur));
    EXPECT_EQ(s.sent[0].second, want);
  }
}

// In a column narrower than the label and the swatch (Properties at 960
// pixels), the swatch goes under its label instead of running past the
// column over the binding buttons beside it.
TEST(NodeParameterRow, AColourSwatchStaysInsideANarrowColumn) {
  ParameterDefinition d = number_parameter(Value::of_color({0.5f, 0.5f, 0.5f, 1.f}), 0.f, 1.f);
  d.label = "Tint";
  ExposedParameter input;
  input.id = "tint";
  input.label = "Tint";
  input.default_value = d.default_value;
  struct Case {
    const char* name;
    std::function<void(Shell&, tk::Ui&)> row;
  };
  const Case cases[] = {
      {"node parameter", [&](Shell& s, tk::Ui& u) { node_parameter_row(s.app, u, s.blur, d, d.default_value); }},
      {"value editor", [&](Shell&, tk::Ui& u) { (void)edit_parameter_value(u, input, input.default_value); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 110 is too narrow for label and swatch side by side, and 400 has room for both. The last
    // check of the loop expects the swatch under the label for the first width only.
    for (float width : {110.f, 400.f}) {
      Shell s;
      Harness h;
      tk::Rect column;
      h.step(in_root([&](tk::Ui& root) {
        // Set inside the frame function, because the free area is known only there. The checks
        // after the step read it back.
        column = tk::Rect::from_min_size(root.available_rect().min, {width, 200.f});
        tk::Ui narrow = root.child_in(column, tk::Layout::top_down());
        c.row(s, narrow);
      }));
      const tk::AccessNode* swatch = nullptr;
      for (const tk::AccessNode& n : h.access().nodes)
        if (n.role == tk::AccessRole::ColorWell) swatch = &n;
      ASSERT_NE(swatch, nullptr);
      EXPECT_LE(swatch->rect.max.x, column.max.x + 0.5f) << width;
      const std::optional<tk::PaintRecord> label = h.find_text("Tint");
      ASSERT_TRUE(label.has_value());
      // Side by side when there is room, the swatch under the label when not.
      EXPECT_EQ(swatch->rect.min.y >= label->rect.max.y - 0.5f, width < 200.f) << width;
    }
  }
}

TEST(NodeParameterRow, CurvesKeepTheirHandlesOnlyWhenTheyHaveThem) {
  // Without handles the curve is a plain list of pairs, and 0.7f prints with its widened digits.
  EXPECT_EQ(json_text(curve_edit_json({{0.f, 0.f}, {0.5f, 0.7f}, {1.f, 1.f}})), "[[0.0,0.0],[0.5,0.699999988079071],[1.0,1.0]]");
  // One handle on one point is enough to switch the whole curve to the tagged form.
  CurvePoint handled{0.5f, 0.5f, Float2{0.4f, 0.4f}, std::nullopt};
  const Json withHandles = curve_edit_json({{0.f, 0.f}, handled, {1.f, 1.f}});
  EXPECT_NE(json_text(withHandles).find(R"("t":"curve")"), std::string::npos);
}

TEST(NodeParameterRow, PatternParameterIsASummary) {
  Shell s;
  Harness h;
  ParameterDefinition d;
  d.id = "pattern";
  d.label = "Pattern";
  PatternGraph g;
  // Twelve default nodes will do, since the row shows only their count. The definition has no
  // default value, so the summary comes from the value passed in.
  g.nodes.resize(12);
  const Value v = Value::of_pattern_graph(g);
  h.step(in_root([&](tk::Ui& root) { node_parameter_row(s.app, root, s.blur, d, v); }));
  EXPECT_TRUE(h.find_text("Pattern: 12 nodes").has_value());
}

// ---- option lists

TEST(OptionLists, ChoicesMarkTheCurrentEntryAndReportRealChanges) {
  Harness h;
  // 256 is the code of the "Float" entry, so the first click below picks what is already current
  // and must not count as a change.
  std::uint32_t code = 256;
  bool changed = false;
  const auto ui = in_root([&](tk::Ui& root) { changed = value_type_options(root, code); });
  h.step(ui);
  const std::vector<std::string> labels = labels_of_role(h, tk::AccessRole::ListItem);
  ASSERT_EQ(labels.size(), 10u);
  EXPECT_EQ(labels.front(), "Float");
  EXPECT_EQ(labels.back(), "String");
  click(h, ui, tk::AccessRole::ListItem, "Float");
  EXPECT_FALSE(changed);
  click(h, ui, tk::AccessRole::ListItem, "Boolean");
  // The flag is assigned anew on every frame, whereas code keeps the picked value, so code is what
  // shows the second click.
  EXPECT_EQ(code, 4u);

  const std::vector<std::string> options{"x", "y", "z"};
  std::optional<Json> pending;
  const auto list = in_root([&](tk::Ui& root) { enum_option_list(root, options, 2, pending); });
  h.step(list);
  // "z" is already the current entry, index 2. Unlike the value type list, this one still reports
  // the click.
  click(h, list, tk::AccessRole::ListItem, "z");
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(json_text(*pending), "2");
}

// ---- parameter row and binding control

struct RowSetup {
  Shell s;
  Harness h;
  ParameterRowInfo info{"intensity", "Intensity", ValueKind::Float};
  // This kind marks a parameter of the node's own. A different value makes it a base parameter,
  // which changes the menu and the "base" flag in the commands.
  std::uint8_t base_kind = kSpecificParameterKind;
  std::uint8_t driven = 0;
  bool constant_available = true;
  std::optional<Value> evaluated;
  std::optional<std::string> bound;
  // Counts how often the row drew its value editor. Zero after a frame means that the row left the
  // editor out.
  int editor_frames = 0;
  float width = 400.f;

  tk::testing::UiFn ui() {
    return in_root([this](tk::Ui& root) {
      // The context is rebuilt from the fields on every frame, so a field changed between two
      // frames takes effect on the next one. The function captures this, so the setup must outlive
      // it.
      ParameterRowContext c;
      c.binding.constant_available = constant_available;
      c.binding.node = &s.node(s.blur);
      c.binding.parameter = info;
      c.binding.base_kind = base_kind;
      // The binding gets a pointer here and a string view further down. Both refer to members of
      // the setup, which keep the value and the text alive while the row is drawn.
      c.binding.evaluated_value = evaluated ? &*evaluated : nullptr;
      c.binding.app = &s.app;
      c.binding.driven = driven;
      if (bound) c.binding.bound_input = std::string_view(*bound);
      c.plain_colour = tk::Color32::rgb(200, 200, 200);
      c.driven_colour = tk::Color32::rgb(0, 200, 255);
      // A named local, so the callable is still alive while parameter_row() uses the HostEditor
      // made from it.
      auto editor = [this](tk::Ui&) { ++editor_frames; };
      tk::Rect r = root.available_rect();
      r.max.x = r.min.x + width;
      tk::Ui row = root.child_in(r, tk::Layout::left_to_right(tk::Align::Min));
      parameter_row(row, c, HostEditor(editor));
    });
  }
  std::vector<std::string> popup() {
    const auto f = ui();
    // The button must have been drawn once before it can be found. The menu is left open on
    // return, so a test can click an entry next.
    h.step(f);
    click(h, f, tk::AccessRole::Button, std::string("Parameter actions: ") + std::string(info.label));
    return labels_of_role(h, tk::AccessRole::MenuItem);
  }
};

TEST(ParameterRow, ValueCellWidthKeepsRoomForTheBindingCell) {
  // 32 is taken off for the actions cell, 400 to 368. A driven row loses 26 more, giving 342, and
  // a base kind another 26, giving 316. A width of 50 would end at -34, so the floor of 40
  // applies.
  EXPECT_EQ(value_cell_width(400.f, 0, kSpecificParameterKind), 368.f);
  EXPECT_EQ(value_cell_width(400.f, 1, kSpecificParameterKind), 342.f);
  EXPECT_EQ(value_cell_width(400.f, 1, 0), 316.f);
  EXPECT_EQ(value_cell_width(50.f, 1, 0), 40.f);
}

TEST(ParameterRow, ThePopupFollowsTheParameter) {
  using V = std::vector<std::string>;
  {
    RowSetup r;  // a plain specific parameter, no exposed input of its type
    EXPECT_EQ(r.popup(), (V{"Empty function", "Constant value", "Expose as new graph input", "Reset to default"}));
    EXPECT_GT(r.editor_frames, 0);
  }
  {
    RowSetup r;  // a base parameter: label only, no exposing or binding
    r.info = {"randomseed", "Random seed", ValueKind::Int};
    r.base_kind = 5;
    // An integer input that would fit is present, so "Bind to input" is missing because of the
    // base kind and not for want of inputs.
    r.s.graph().exposed.push_back(ExposedParameter{.id = "n", .label = "N", .default_value = Value::of_int(1)});
    EXPECT_EQ(r.popup(), (V{"Empty function", "Constant value", "Reset to default"}));
    EXPECT_EQ(r.editor_frames, 0);
    click(r.h, r.ui(), tk::AccessRole::MenuItem, "Reset to default");
    ASSERT_EQ(r.s.sent.size(), 1u);
    EXPECT_EQ(r.s.sent[0].first, "graph.node.reset");
    // The argument text is compared as a whole, so the order of the keys counts: the expected
    // strings list them alphabetically.
    EXPECT_EQ(r.s.sent[0].second,
              R"({"base":true,"id":)" + std::to_string(r.s.blur) + R"(,"param":"randomseed"})");
  }
}

TEST(ParameterRow, ARightClickOnTheRowOffersExposingIt) {
  RowSetup r;
  const auto ui = r.ui();
  r.h.step(ui);
  r.h.step(ui);
  const tk::AccessNode* actions = find(r.h, tk::AccessRole::Button, "Parameter actions: Intensity");
  ASSERT_NE(actions, nullptr);
  const tk::Rect button = r.h.ctx().widget_rect(actions->id).value();
  // Left of the actions button, over the value cell.
  r.h.run(tk::testing::script::click({button.min.x - 120.f, button.center().y}, tk::PointerButton::Secondary), ui);
  // The entry reads "Expose as graph input" here, while the menu of the actions button says
  // "Expose as new graph input". A lookup by label has to use the right one.
  EXPECT_EQ(labels_of_role(r.h, tk::AccessRole::MenuItem),
            (std::vector<std::string>{"Empty function", "Constant value", "Expose as graph input", "Reset to default"}));
  click(r.h, ui, tk::AccessRole::MenuItem, "Expose as graph input");
  ASSERT_FALSE(r.s.sent.empty());
  EXPECT_EQ(r.s.sent[0].first, "graph.exposed.prepare");
}

TEST(ParameterRow, BindToInputOffersTheCompatibleInputs) {
  // Kinds go together when they share a type code, or when neither has one.
  const struct {
    ValueKind kind;
    std::vector<std::string> offered;
  } cases[] = {
      {ValueKind::Color, {"Tint"}},
      {ValueKind::Enum, {"K"}},
      {ValueKind::Curve, {"Ramp", "Shape"}},
      {ValueKind::Float2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kind_name(c.kind)));
    RowSetup r;
    r.info = {"p", "P", c.kind};
    Graph& g = r.s.graph();
    // Five inputs of different kinds: the Float4 fits a colour, the integer fits an enum, and the
    // gradient and the curve both fit a curve. For Float2 neither the Float nor the Float4 input
    // is close enough.
    g.exposed.push_back(ExposedParameter{.id = "tint", .label = "Tint", .default_value = Value::of_float4({1, 1, 1, 1})});
    g.exposed.push_back(ExposedParameter{.id = "k", .label = "K", .default_value = Value::of_int(0)});
    g.exposed.push_back(ExposedParameter{.id = "ramp", .label = "Ramp", .default_value = Value::of_gradient({})});
    g.exposed.push_back(ExposedParameter{.id = "f", .label = "F", .default_value = Value::of_float(0)});
    g.exposed.push_back(ExposedParameter{.id = "shape", .label = "Shape", .default_value = Value::of_curve({})});
    const std::vector<std::string> entries = r.popup();
    const bool submenu = std::ranges::find(entries, "Bind to input") != entries.end();
    // The submenu entry must be there exactly when some input fits; an empty submenu is not
    // offered.
    ASSERT_EQ(submenu, !c.offered.empty());
    if (!submenu) continue;
    click(r.h, r.ui(), tk::AccessRole::MenuItem, "Bind to input");
    std::vector<std::string> offered;
    // The main menu stays open beside the submenu and its entries have the same role. Those seen
    // before are left out, and what remains is the submenu, in the order of the inputs.
    for (const std::string& label : labels_of_role(r.h, tk::AccessRole::MenuItem))
      if (std::ranges::find(entries, label) == entries.end()) offered.push_back(label);
    EXPECT_EQ(offered, c.offered);
  }
}

TEST(ParameterRow, FunctionEntriesSendTheirModeAndValue) {
  {
    RowSetup r;  // no function yet: a constant carries null
    r.popup();
    click(r.h, r.ui(), tk::AccessRole::MenuItem, "Constant value");
    ASSERT_FALSE(r.s.sent.empty());
    EXPECT_EQ(r.s.sent[0].first, "graph.node.function");
    EXPECT_EQ(r.s.sent[0].second, R"({"base":false,"id":)" + std::to_string(r.s.blur) +
                                      R"(,"mode":"constant","param":"intensity","value":null})");
  }
  {
    RowSetup r;  // a failing command: a toast, and nothing opens
    // The real session now runs the command and must refuse it, since the node has no parameter
    // "nosuch".
    r.s.fake_all = false;
    r.info = {"nosuch", "No such", ValueKind::Float};
    r.popup();
    click(r.h, r.ui(), tk::AccessRole::MenuItem, "Empty function");
    ASSERT_EQ(r.s.sent.size(), 1u);
    EXPECT_EQ(r.s.toasts.size(), 1u);
    // The function editor is opened only after the command has succeeded, so its target must still
    // be unset here.
    EXPECT_FALSE(r.s.app.function_editor_target.has_value());
    r.h.step(r.ui());
    EXPECT_TRUE(labels_of_role(r.h, tk::AccessRole::MenuItem).empty());  // the menu closed
  }
  {
    RowSetup r;  // not cooked yet: constant and expose are greyed out
    r.constant_available = false;
    r.popup();
    // The entries stay in the menu and are only disabled, so they can still be found by label.
    EXPECT_FALSE(find(r.h, tk::AccessRole::MenuItem, "Constant value")->enabled);
    EXPECT_FALSE(find(r.h, tk::AccessRole::MenuItem, "Expose as new graph input")->enabled);
    EXPECT_TRUE(find(r.h, tk::AccessRole::MenuItem, "Empty function")->enabled);
  }
}

TEST(ParameterRow, DrivenAndBoundRowsOfferTheirInputs) {
  {
    RowSetup r;  // driven by a binding: the "Edit function" button and the bound input's entry
    r.driven = 1;
    r.bound = "lo";
    r.s.graph().exposed.push_back(ExposedParameter{.id = "lo", .label = "Low", .default_value = Value::of_float(0)});
    const auto ui = r.ui();
    r.h.step(ui);
    // A driven row shows the "Edit function" button in place of the value editor.
    EXPECT_EQ(r.editor_frames, 0);
    EXPECT_NE(find(r.h, tk::AccessRole::Button, "Edit function"), nullptr);
    click(r.h, ui, tk::AccessRole::Button, "Parameter actions: Intensity");
    const std::vector<std::string> entries = labels_of_role(r.h, tk::AccessRole::MenuItem);
    // The bound input is named by its id "lo", not by its label "Low".
    EXPECT_EQ(entries, (std::vector<std::string>{"Empty function", "Constant value", "Edit function",
                                                 "Edit exposed input: lo", "Expose as new graph input",
                                                 "Bind to input", "Reset to default"}));
    click(r.h, ui, tk::AccessRole::MenuItem, "Edit exposed input: lo");
    // Opening the exposed input only changes what the shell inspects. No command goes to the
    // engine, so the document is untouched.
    EXPECT_TRUE(r.s.sent.empty());
    ASSERT_TRUE(r.s.app.inspected_graph.has_value());
    EXPECT_EQ(r.s.app.inspected_graph->graph, 0u);
  }
  {
    RowSetup r;  // a compatible input is offered under "Bind to input"
    r.s.graph().exposed.push_back(ExposedParameter{.id = "f", .label = "Factor", .default_value = Value::of_float(0)});
    r.popup();
    click(r.h, r.ui(), tk::AccessRole::MenuItem, "Bind to input");
    // The submenu shows the label "Factor", but the command below carries the input's id "f".
    click(r.h, r.ui(), tk::AccessRole::MenuItem, "Factor");
    ASSERT_EQ(r.s.sent.size(), 1u);
    EXPECT_EQ(r.s.sent[0].first, "graph.node.bind");
    EXPECT_EQ(r.s.sent[0].second, R"({"base":false,"id":)" + std::to_string(r.s.blur) +
                                      R"(,"input":"f","param":"intensity"})");
  }
}

// ---- value input editor

TEST(ValueInputEditor, TypeFollowsTheValueAndAChangeSendsItsZero) {
  Shell s;
  Node& n = s.node(s.blur);
  n.params.insert_or_assign("default", Value::of_color({1.f, 0.5f, 0.f, 1.f}));
  Harness h;
  const auto ui = in_root([&](tk::Ui& root) { value_input_editor(root, s.node(s.blur), s.app); });
  h.step(ui);
  const tk::AccessNode* box = find(h, tk::AccessRole::ComboBox, "Value type");
  ASSERT_NE(box, nullptr);
  // The stored colour has four components and therefore appears as Float4.
  EXPECT_EQ(box->value, "Float4");
  click(h, ui, tk::AccessRole::ComboBox, "Value type");
  // Picking the type already shown must send nothing. Otherwise the colour would be replaced by
  // zeros.
  click(h, ui, tk::AccessRole::ListItem, "Float4");
  EXPECT_TRUE(s.sent.empty());
  click(h, ui, tk::AccessRole::ComboBox, "Value type");
  click(h, ui, tk::AccessRole::ListItem, "Float3");
  ASSERT_EQ(s.sent.size(), 1u);
  // The new value starts at zero in every component. The first three components of the old colour
  // are not carried over.
  EXPECT_EQ(s.sent[0].second,
            R"({"id":)" + std::to_string(s.blur) + R"(,"param":"default","value":{"t":"float3","v":[0.0,0.0,0.0]}})");
  // An enum shares the integer's code 16. A curve has no entry of its own and falls back to 256,
  // the code of "Float".
  EXPECT_EQ(value_input_type_code(Value::of_enum(2)), 16u);
  EXPECT_EQ(value_input_type_code(Value::of_curve(Curve{})), 256u);
}

// ---- levels

Image filled(std::uint32_t w, std::uint32_t h, bool colour, float v) {
  ImageBuffer b(w, h, colour);
  // Fills every sample, alpha included for a colour image. publish() then takes the buffer by
  // move, so it must not be used after that.
  std::fill(b.data(), b.data() + b.float_count(), v);
  return std::move(b).publish();
}

TEST(Levels, HistogramBinsRoundHalvesUpAndCountNonFiniteAsBlack) {
  // A sample is scaled by 255 and rounded with halves up: 0.5 gives 127.5 and lands in bin 128.
  // Finite values outside 0..1 go to the end bins, but infinity counts as black, in bin 0 and not
  // 255.
  EXPECT_EQ(level_bin(0.5f), 128u);
  EXPECT_EQ(level_bin(1.f), 255u);
  EXPECT_EQ(level_bin(2.f), 255u);
  EXPECT_EQ(level_bin(-1.f), 0u);
  EXPECT_EQ(level_bin(std::nanf("")), 0u);
  EXPECT_EQ(level_bin(std::numeric_limits<float>::infinity()), 0u);
  EXPECT_EQ(level_bin(0.5f / 255.f), 1u);
  EXPECT_EQ(level_bin(0.49f / 255.f), 0u);

  const Histogram grey = compute_histogram(filled(300, 300, false, 1.f));
  EXPECT_EQ(grey.channels, 1u);
  // 300 times 300 samples of 1.0 make 90000, all in the last bin.
  EXPECT_EQ(grey.bins[0][255], 90000u);
  for (std::size_t b = 0; b < 255; ++b) EXPECT_EQ(grey.bins[0][b], 0u);

  ImageBuffer mixed(2, 1, true);
  // Two pixels, red 0.5 and 0, blue 1 and 0. The alpha values 0.25 and 1 must leave no trace in
  // the three counted channels.
  const float px[] = {0.5f, 0.f, 1.f, 0.25f, 0.f, 0.f, 0.f, 1.f};
  std::copy(std::begin(px), std::end(px), mixed.data());
  const Histogram colour = compute_histogram(std::move(mixed).publish());
  EXPECT_EQ(colour.channels, 3u);
  EXPECT_EQ(colour.bins[0][128], 1u);
  EXPECT_EQ(colour.bins[0][0], 1u);
  EXPECT_EQ(colour.bins[2][255], 1u);  // alpha is not counted
  EXPECT_EQ(colour.bins[2][0], 1u);

  // The wide loop bins exactly as one sample at a time does, edge values
  // included (just under a half step, infinities, NaN, negatives).
  const float edges[] = {0.5f / 255.f, std::nextafter(0.5f / 255.f, 0.f), 1.5f / 255.f, 127.5f / 255.f,
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::nanf(""), -0.f, 1.f, std::nextafter(1.f, 0.f), 0.3f};
  // 37 by 3 gives 111 pixels, an odd number, so a loop that takes several at once also has a
  // remainder to deal with.
  ImageBuffer wide(37, 3, true);
  Histogram expected;
  expected.channels = 3;
  for (std::size_t k = 0; k < wide.float_count(); ++k) {
    // A step of 7 through 11 values visits them all before repeating, as the two numbers have no
    // common factor. The edge values therefore fall on changing channels and positions.
    wide.data()[k] = edges[(k * 7) % std::size(edges)];
    if (k % 4 != 3) ++expected.bins[k % 4][level_bin(wide.data()[k])];
  }
  EXPECT_EQ(compute_histogram(std::move(wide).publish()), expected);
}

TEST(Levels, TransferCurveFollowsTheInputRange) {
  const LevelsValues l{0.2f, 0.5f, 0.8f, 0.f, 1.f};
  // Inputs below in_low give the low output and those above in_high the high one. 0.5 lies halfway
  // between 0.2 and 0.8, and with the mid at 0.5 it maps to 0.5.
  EXPECT_EQ(levels_transfer(l, 0.1f), 0.f);
  EXPECT_NEAR(levels_transfer(l, 0.5f), 0.5f, 1e-6f);
  EXPECT_EQ(levels_transfer(l, 0.9f), 1.f);
  Node n;
  n.params.insert_or_assign("in_low", Value::of_text("x"));
  n.params.insert_or_assign("in_high", Value::of_int(1));
  n.params.insert_or_assign("out_high", Value::of_float(std::nanf("")));
  // Text and NaN are unusable and give the defaults 0 and 1, as missing parameters do. The integer
  // 1 is read as 1.
  EXPECT_EQ(read_levels(n), (LevelsValues{0.f, 0.5f, 1.f, 0.f, 1.f}));
}

TEST(Levels, HandleDragsStopAtTheirLimits) {
  struct Case {
    const char* handle;
    float in_low, in_mid, in_high;
    float to;  // pointer target as a fraction of the width
    const char* param;
    float sent;
  };
  // The low and high handles keep a gap of 0.004: low pulled past high stops at 0.796, and high
  // pulled past low stops at 0.204. With low and high both at 0.5 the mid has no room left and
  // stays at 0.5.
  const Case cases[] = {
      {"Level in low", 0.2f, 0.5f, 0.8f, 1.2f, "in_low", 0.8f - 0.004f},
      {"Level in high", 0.2f, 0.5f, 0.8f, -0.2f, "in_high", 0.2f + 0.004f},
      {"Level in mid", 0.5f, 0.3f, 0.5f, 0.9f, "in_mid", 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    Shell s;
    Node& n = s.node(s.levels);
    n.params.insert_or_assign("in_low", Value::of_float(c.in_low));
    n.params.insert_or_assign("in_mid", Value::of_float(c.in_mid));
    n.params.insert_or_assign("in_high", Value::of_float(c.in_high));
    Harness h;
    const auto ui = in_root([&](tk::Ui& root) { levels_editor(s.app, root, s.node(s.levels)); });
    h.step(ui);
    // The node has no connected input, so the editor draws this hint, and the handles must work
    // all the same.
    EXPECT_TRUE(h.find_text("Connect an input to see its histogram").has_value());
    const tk::AccessNode* handle = find(h, tk::AccessRole::Slider, c.handle);
    ASSERT_NE(handle, nullptr);
    const tk::Vec2 from = handle->rect.center();
    // The fraction is scaled by a width of 800, so 1.2 becomes x = 960 and -0.2 becomes -160, well
    // past either limit. Keeping y makes the drag purely horizontal.
    const tk::Vec2 to{c.to * 800.f, from.y};
    h.run(tk::testing::script::drag(from, to, 4), ui);
    ASSERT_FALSE(s.sent.empty());
    // The limit was computed in float and is widened to double here, so its printed digits can
    // match the sent ones exactly.
    const std::string want = R"({"id":)" + std::to_string(s.levels) + R"(,"param":")" + c.param +
                             R"(","value":)" + json_text(Json(static_cast<double>(c.sent))) + "}";
    // A drag may send a command for several of its frames. The last one holds the final position.
    EXPECT_EQ(s.sent.back().second, want);
  }
}

TEST(Levels, BoundHandlesDoNotMove) {
  Shell s;
  // The graph has no input called "lo". The binding entry on the node is enough to lock the
  // handle.
  s.node(s.levels).bindings.insert_or_assign("in_low", "lo");
  Harness h;
  const auto ui = in_root([&](tk::Ui& root) { levels_editor(s.app, root, s.node(s.levels)); });
  h.step(ui);
  const tk::AccessNode* handle = find(h, tk::AccessRole::Slider, "Level in low");
  ASSERT_NE(handle, nullptr);
  h.run(tk::testing::script::drag(handle->rect.center(), {400.f, handle->rect.center().y}, 4), ui);
  // Sending a value here would compete with the binding, so the drag must leave no command at all.
  EXPECT_TRUE(s.sent.empty());
}

}  // namespace parameter_rows_test
}  // namespace olv::gui
