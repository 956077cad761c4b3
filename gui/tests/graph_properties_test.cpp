// The graph properties (attributes, base parameters, inputs and presets,
// input previews, outputs), the folder attribute rows, the Expose Parameter
// dialog's body, the wire menu, the preview size entries and the export
// outputs list, on the headless application.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/export/export_outputs_list.hpp"
#include "gui/export/output_selection.hpp"
#include "gui/graph/wire_context_menu.hpp"
#include "gui/property/attribute_rows.hpp"
#include "gui/property/expose_dialog.hpp"
#include "gui/property/graph_properties.hpp"
#include "gui/property/parameter_control/parameter_control.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/testing/app_harness.hpp"
#include "gui/view2d/view2d.hpp"
#include "gui/widgets/preview_size.hpp"
#include "vrell-libs/toolkit/paint/recording.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace graph_properties_test {

namespace tk = vrell::tk;
namespace script = tk::testing::script;
using testing::AppHarness;

// Builds an exposed input whose identifier doubles as its label. The id is copied before it is
// moved into the label, so swapping those two assignments would leave the identifier moved-from.
// Step and range keep whatever the type defaults to; tests that need a step set it themselves.
ExposedParameter input(std::string id, std::string group, Value v = Value::of_float(0.5f)) {
  ExposedParameter p;
  p.id = id;
  p.label = std::move(id);
  p.group = std::move(group);
  p.default_value = std::move(v);
  return p;
}

// Graph "g": a blur (1), an input_color "mask" (2) and an input_grayscale
// "mask" (3), outputs (4, 5, 6) of usage 2.6, 48 and none; the Function
// Graph "f".
PackageDocument sample() {
  // Node ids follow the order of the add_node calls and start at 1, and tests name nodes 4, 5 and
  // 6 by number. Inserting a node before the outputs would shift those ids and break them.
  PackageDocument doc("p");
  Graph g("g");
  (void)g.add_node("blur", {0.f, 0.f});
  const NodeId colour = *g.add_node("input_color", {0.f, 100.f});
  const NodeId grey = *g.add_node("input_grayscale", {0.f, 200.f});
  // Both inputs share one identifier on purpose: the previews section has to merge them into a
  // single row.
  g.find_node(colour)->params.insert_or_assign("identifier", Value::of_text("mask"));
  g.find_node(grey)->params.insert_or_assign("identifier", Value::of_text("mask"));
  const NodeId a = *g.add_node("output", {300.f, 0.f});
  const NodeId b = *g.add_node("output", {300.f, 100.f});
  (void)g.add_node("output", {300.f, 200.f});
  // A float here and an integer on the next output make the usage readers handle both kinds of
  // value. The third output keeps no usage parameter at all.
  g.find_node(a)->params.insert_or_assign("usage", Value::of_float(2.6f));
  g.find_node(a)->params.insert_or_assign("identifier", Value::of_text("metal"));
  g.find_node(b)->params.insert_or_assign("usage", Value::of_int(48));
  doc.graphs.push_back(std::move(g));
  Graph f("f");
  // Holding a FunctionGraph, even an empty one, is what makes this graph a Function Graph for the
  // panel, which then shows other rows.
  f.function = FunctionGraph{};
  doc.graphs.push_back(std::move(f));
  return doc;
}

// Draws the graph properties of one graph and plays input into them. A test retargets the panel by
// assigning `document` or `graph`, since both are read again on each frame. Commands gather in the
// harness until clear_commands, so a test with several stages clears them between stages.
struct Panel {
  // The window is tall enough to show the sections without scrolling, and its bottom right corner
  // stays free. Tests click at (880, 1380) there to take the focus out of a field.
  AppHarness h{Session(sample(), std::make_shared<SbsLibrary>()), UiState{}, {900.f, 1400.f}};
  std::uint64_t document = 0;
  std::size_t graph = 0;
  OlvenicApp& app() { return h.app(); }
  Session& session() { return h.app().session; }
  // Resolved on each call against the active package. Once a test has added another package this
  // is no longer the graph the panel shows, which `document` still names.
  Graph& g() { return session().package.document.graphs[0]; }
  tk::testing::Harness& t() { return h.toolkit(); }

  // `h` is declared first and so exists by now. The id is stored rather than read per frame, so
  // the panel stays on this package when another becomes active.
  Panel() { document = session().package.document_id; }

  // The returned function captures `this`, so it must not outlive the panel, and it sees later
  // changes to `document` and `graph`.
  tk::testing::UiFn ui() {
    return [this](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      graph_properties(app(), root, document, graph);
    };
  }
  void frame() { t().step(ui()); }
  const tk::AccessNode* find(std::string_view label) { return t().access().find_by_label(label); }
  // The last node of that label and role.
  const tk::AccessNode* find(std::string_view label, tk::AccessRole role) {
    // The loop has no early exit, so a later match replaces an earlier one. The role tells a
    // widget from a text or tooltip carrying the same label.
    const tk::AccessNode* found = nullptr;
    for (const tk::AccessNode& n : t().access().nodes)
      if (n.label == label && n.role == role) found = &n;
    return found;
  }
  bool has(std::string_view label) { return find(label) != nullptr; }
  void click_node(const tk::AccessNode* n, std::string_view label) {
    // A fatal assertion returns from this helper only. The test goes on after a missing node, with
    // the failure recorded and no click played.
    ASSERT_NE(n, nullptr) << label;
    t().run(script::click(n->rect.center()), ui());
  }
  void click(std::string_view label) { click_node(find(label), label); }
  void click(std::string_view label, tk::AccessRole role) { click_node(find(label, role), label); }
  // Clicks the single-line field, types `text` at its end.
  void type(std::string_view label, std::string text) {
    // The role is needed because the row's caption may bear the field's name. The focus stays in
    // the field afterwards, so the edit remains pending until something else ends it, and a second
    // call appends to the first text.
    click(label, tk::AccessRole::TextInput);
    t().text(std::move(text));
    frame();
  }
  // Writes each command as its id, a space and its arguments as JSON, so one comparison covers the
  // number of commands, their order and their arguments.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& c : h.commands()) out.push_back(c.id + " " + json_text(c.args));
    return out;
  }
  // `members` with this panel's "document" and "graph", as sent.
  std::string ids(std::string_view members) {
    // `members` must be the text of a valid JSON object, as neither result is checked before use.
    // With graph 0, {"name":"g2"} gains "graph":0 and the id of this panel's document.
    Json args = *parse_json(members);
    args.if_object()->insert_or_assign("document", Json(document));
    args.if_object()->insert_or_assign("graph", Json(static_cast<std::uint64_t>(graph)));
    return json_text(args);
  }
  // Asks the widget named `label` that takes a value to take `text`.
  void set_value(std::string_view label, std::string text) {
    // Only queues the request; nothing changes until the next frame(). Two calls before one frame
    // therefore deliver two edits together, which the test of the commit order relies on.
    const tk::AccessNode* found = nullptr;
    for (const tk::AccessNode& n : t().access().nodes)
      if (n.label == label && n.supports(tk::AccessAction::SetValue)) found = &n;
    ASSERT_NE(found, nullptr) << label;
    t().push(tk::ev::AccessRequest{found->id, tk::AccessAction::SetValue, std::move(text), std::nullopt});
  }
};

// ---- attributes

TEST(GraphAttributes, RowsByGraphKindAndTheirCommits) {
  // Covers the life of an attribute edit: typing leaves it pending, losing the focus sends one
  // command, and a text equal to the stored one sends none.
  Panel p;
  p.frame();
  for (const char* row : {"Identifier", "Label"}) EXPECT_TRUE(p.has(row)) << row;
  EXPECT_FALSE(p.has("Author URL"));
  EXPECT_TRUE(p.has("Base parameters"));

  // Identifier, then a click elsewhere: "graph.rename" in that frame.
  p.type("Identifier", "2");
  // Typing alone must not reach the engine, otherwise each keystroke would be a command of its
  // own.
  EXPECT_TRUE(p.h.commands().empty());
  ASSERT_TRUE(p.app().shell.pending_graph_attribute_edit);
  p.t().run(script::click({880.f, 1380.f}), p.ui());
  // The identifier goes out as "graph.rename", while the other attributes use "graph.attributes".
  // Typing "2" at the end of "g" gives "g2".
  EXPECT_EQ(p.sent(), std::vector<std::string>{"graph.rename " + p.ids(R"({"name":"g2"})")});
  EXPECT_EQ(p.g().name, "g2");

  // Typed and restored: nothing.
  p.h.clear_commands();
  p.type("Label", "x");
  // The key is pressed and released, which removes the "x" just typed and brings the field back to
  // the stored label.
  p.t().key(tk::Key::Backspace, true).key(tk::Key::Backspace, false);
  p.frame();
  p.t().run(script::click({880.f, 1380.f}), p.ui());
  EXPECT_TRUE(p.h.commands().empty());
  EXPECT_FALSE(p.app().shell.pending_graph_attribute_edit);

  // A Function Graph: nine rows and nothing else.
  p.graph = 1;
  // From here ids() writes graph 1 as well, so the expected command below names the Function
  // Graph.
  p.frame();
  for (const char* row : {"Identifier", "Description", "Category", "Label", "Author", "Author URL", "Tags", "Group",
                          "User Data"})
    EXPECT_TRUE(p.has(row)) << row;
  EXPECT_FALSE(p.has("Base parameters"));
  p.type("Author", "me");
  p.t().run(script::click({880.f, 1380.f}), p.ui());
  // Only the attribute that was edited is in the arguments; the other eight rows are not sent
  // along.
  EXPECT_EQ(p.sent(), std::vector<std::string>{"graph.attributes " + p.ids(R"({"author":"me"})")});
}

// Two ways an edit ends without a click elsewhere: its stored value changes under it, or the panel
// turns to another graph.
TEST(GraphAttributes, AValueChangedUnderneathDropsTheEditAndSwitchingGraphsCommits) {
  Panel p;
  p.frame();
  p.type("Label", "a");
  ASSERT_TRUE(p.app().shell.pending_graph_attribute_edit);
  // Written straight into the document, as a change from another source would be. The pending edit
  // started from the old label, so committing it would overwrite the newer one.
  p.g().attributes.label = "elsewhere";
  p.frame();
  EXPECT_FALSE(p.app().shell.pending_graph_attribute_edit);
  EXPECT_TRUE(p.h.commands().empty());
  // Takes the focus out of the field, so that the next typing starts afresh from "elsewhere" and
  // yields "elsewhereb".
  p.t().run(script::click({880.f, 1380.f}), p.ui());

  // Typing into graph 0, then showing graph 1: committed before it is drawn.
  p.type("Label", "b");
  p.graph = 1;
  // Drawing graph 1 has to send the edit of graph 0 first; otherwise the text would be lost or
  // land on the wrong graph.
  p.frame();
  // Set back only for ids() below: the command must name graph 0, where the text was typed, and
  // not the graph shown when it was sent.
  p.graph = 0;
  EXPECT_EQ(p.sent(), std::vector<std::string>{"graph.attributes " + p.ids(R"({"label":"elsewhereb"})")});
}

TEST(GraphProperties, AParkedPackageShowsAttributesAndBaseParametersOnly) {
  Panel p;
  const std::uint64_t first = p.document;
  // The added package becomes the active one, which parks the first. The panel keeps the first id
  // and so now draws a package that is not active.
  ASSERT_TRUE(p.session().add_package(PackageDocument("q"), std::nullopt));
  ASSERT_NE(p.session().package.document_id, first);
  p.frame();
  for (const char* s : {"Attributes", "Base parameters"}) EXPECT_TRUE(p.has(s)) << s;
  // These three sections are left out for a parked package, though its graph does have inputs and
  // outputs to list.
  for (const char* s : {"Input parameters", "Input previews", "Outputs"}) EXPECT_FALSE(p.has(s)) << s;
  // Its label commits with its own document id as soon as the field loses the focus.
  p.type("Label", "L");
  p.t().run(script::click({880.f, 1380.f}), p.ui());
  EXPECT_EQ(p.sent(), std::vector<std::string>{"graph.attributes " + p.ids(R"({"label":"L"})")});
  // Width and seed in one frame: "graph.size" before "graph.seed".
  p.h.clear_commands();
  // The seed is requested before the width, yet the size has to go out first. The order thus comes
  // from the panel and not from the order of the events.
  p.set_value("Random seed", "7");
  // The label contains the current width, so this lookup also depends on the graph still being at
  // 1024 pixels.
  p.set_value("Width  1024 px", "2048");
  p.frame();
  const std::vector<std::string> sent = p.sent();
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].starts_with("graph.size ")) << sent[0];
  EXPECT_TRUE(sent[1].starts_with("graph.seed ")) << sent[1];

  // A package that is gone.
  p.document = 999;
  // No open package has this id. The panel must say so instead of falling back to the active
  // package.
  p.frame();
  EXPECT_TRUE(p.has("No graph is open"));
  EXPECT_FALSE(p.has("Attributes"));
}

TEST(FolderAttributes, ResourcesIdentifierIsLockedAndAnotherRowCommitsThePendingOne) {
  // This harness supplies the shell and records commands, while the rows are drawn in a separate
  // toolkit harness. Both stages share `app`, whose single pending folder edit is what the test
  // watches.
  AppHarness h(Session(sample(), std::make_shared<SbsLibrary>()), UiState{});
  tk::testing::Harness t{{600.f, 800.f}};
  AppShell& app = h.app().shell;
  const std::uint64_t doc = h.app().session.package.document_id;
  std::string path = "a/b";
  // `path` is captured by reference, so assigning it later switches the rows to another folder
  // without a new function.
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    folder_attribute_rows(root, path == "RESOURCES" ? "RESOURCES" : "b", "", path, doc, app);
  };
  // Accepts single-line fields only, so captions are passed over. Description is a multi-line
  // field and needs the lookup of its own further down.
  const auto node = [&](std::string_view label) {
    for (const tk::AccessNode& n : t.access().nodes)
      if (n.label == label && n.role == tk::AccessRole::TextInput) return &n;
    // The cast gives both returns the same type, which the deduced return type of a lambda
    // requires.
    return static_cast<const tk::AccessNode*>(nullptr);
  };
  t.step(ui);
  ASSERT_NE(node("Identifier"), nullptr);
  t.run(script::click(node("Identifier")->rect.center()), ui);
  t.text("c");
  t.step(ui);
  ASSERT_TRUE(app.pending_folder_attribute_edit);
  EXPECT_TRUE(h.commands().empty());
  // Typing a Description first sends the identifier.
  const tk::AccessNode* description = nullptr;
  for (const tk::AccessNode& n : t.access().nodes)
    if (n.label == "Description" && n.role == tk::AccessRole::MultilineTextInput) description = &n;
  ASSERT_NE(description, nullptr);
  t.run(script::click(description->rect.center()), ui);
  t.text("d");
  t.step(ui);
  // One slot holds the pending folder edit, so the identifier has to be sent before the
  // description can take its place.
  ASSERT_FALSE(h.commands().empty());
  EXPECT_EQ(h.commands()[0].id, "folder.attributes");
  // The "c" was typed at the end of "b". The expected text includes the quotes because it is JSON.
  EXPECT_EQ(json_text(*h.commands()[0].args.get("identifier")), R"("bc")");
  ASSERT_TRUE(app.pending_folder_attribute_edit);
  EXPECT_EQ(app.pending_folder_attribute_edit->attribute, "description");

  path = "RESOURCES";
  // Drops the description edit left by the first stage, so that nothing of folder "a/b" is pending
  // when the rows change to RESOURCES.
  app.pending_folder_attribute_edit.reset();
  t.step(ui);
  ASSERT_NE(node("Identifier"), nullptr);
  EXPECT_FALSE(node("Identifier")->enabled);
  EXPECT_TRUE(node("Description") == nullptr || node("Description")->enabled);
}

// ---- inputs and presets

// The inputs section of `g` in `panel` (by default one 160 points wide).
constexpr tk::Rect kNarrowPanel{{20.f, 0.f}, {180.f, 800.f}};
// Draws the section for one frame in a child area of the given size, so wrapping is judged against
// the panel and not against the 600-point window.
void show_inputs_narrow(tk::testing::Harness& t, const Graph& g, const tk::Rect& panel = kNarrowPanel) {
  // Local to the call and read by nobody: these layout tests look at rectangles, not at commands.
  PendingGraphCommands pending{0, 0, {}};
  t.step([&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    tk::Ui narrow = root.child_in(panel, tk::Layout::top_down());
    graph_inputs_section(g, narrow, tk::Color32::rgb(150, 150, 150), pending);
  });
}

TEST(GraphInputs, TheHintWrapsInANarrowPanel) {
  const Graph g("g");
  tk::testing::Harness t{{600.f, 800.f}};
  show_inputs_narrow(t, g);
  const tk::AccessNode* hint = t.access().find_by_label("Right-click a node parameter > Expose as graph input");
  ASSERT_NE(hint, nullptr);
  // Half a point of slack on both sides absorbs rounding, so the hint may span 19.5 to 180.5 here.
  EXPECT_LE(hint->rect.max.x, kNarrowPanel.max.x + 0.5f);
  EXPECT_GE(hint->rect.min.x, kNarrowPanel.min.x - 0.5f);
  EXPECT_GT(hint->rect.height(), 20.f);  // more than one row
}

// The preset bar (a 110-point combo, a 90-point field, two buttons) in a
// panel narrower than all of it: what does not fit goes to the next line,
// inside the panel.
TEST(GraphInputs, ThePresetBarWrapsInANarrowPanel) {
  Graph g("g");
  // One input is enough to bring up the preset bar; without inputs the section shows only the
  // hint.
  g.exposed.push_back(input("wear", ""));
  tk::testing::Harness t{{600.f, 800.f}};
  show_inputs_narrow(t, g);
  for (const char* label : {"Presets", "Preset name", "Save preset", "Delete preset"}) {
    const tk::AccessNode* n = t.access().find_by_label(label);
    ASSERT_NE(n, nullptr) << label;
    // The combo and the field alone need 200 points, more than the 160 available, so staying below
    // 180.5 proves that the bar wrapped or shrank.
    EXPECT_LE(n->rect.max.x, kNarrowPanel.max.x + 0.5f) << label;
  }
  // In a panel of the Properties panel's usual width the field gives way
  // and the bar keeps to one line.
  tk::testing::Harness wide{{600.f, 800.f}};
  // 250 points wide. Here the bar must stay on one line, which guards against wrapping that sets
  // in too early.
  const tk::Rect usual{{20.f, 0.f}, {270.f, 800.f}};
  show_inputs_narrow(wide, g, usual);
  const tk::AccessNode* combo = wide.access().find_by_label("Presets");
  ASSERT_NE(combo, nullptr);
  for (const char* label : {"Preset name", "Save preset", "Delete preset"}) {
    const tk::AccessNode* n = wide.access().find_by_label(label);
    ASSERT_NE(n, nullptr) << label;
    // Centres are compared, not tops, since a combo, a field and a button may differ in height.
    EXPECT_NEAR(n->rect.center().y, combo->rect.center().y, 1.f) << label << " is not on the bar's line";
    EXPECT_LE(n->rect.max.x, usual.max.x + 0.5f) << label;
  }
}

TEST(GraphInputs, HintOnlyWithoutInputsThenGroupsInOrderOfFirstAppearance) {
  Panel p;
  p.frame();
  EXPECT_TRUE(p.has("Right-click a node parameter > Expose as graph input"));
  EXPECT_FALSE(p.has("Presets"));

  const std::vector<ExposedParameter> inputs{input("i1", "B"), input("i2", ""), input("i3", "A"), input("i4", "B")};
  // B is seen first and gathers inputs 0 and 3, the ungrouped input 1 comes next, then A with
  // input 2. The result holds indices into the unsorted list, which itself stays as it was.
  EXPECT_EQ(grouped_input_order(inputs), (std::vector<std::size_t>{0, 3, 1, 2}));
  p.g().exposed = inputs;
  p.frame();
  EXPECT_FALSE(p.has("Right-click a node parameter > Expose as graph input"));
  // Headers B and A, each once, in that order, above their inputs.
  std::vector<std::string> shown;
  for (const tk::AccessNode& n : p.t().access().nodes) {
    if (n.role != tk::AccessRole::Label) continue;
    // A label may carry its text as a value or as its name, so the value is used when there is
    // one. The filter below then keeps only the two headers and the two-letter input names.
    const std::string& text = n.value.empty() ? n.label : n.value;
    if (text == "A" || text == "B" || (text.size() == 2 && text[0] == 'i')) shown.push_back(text);
  }
  // The ungrouped i2 follows i4 without a header between them, and the second B input does not
  // repeat its header.
  EXPECT_EQ(shown, (std::vector<std::string>{"B", "i1", "i4", "i2", "A", "i3"}));
  // The stored value wins over the default.
  p.g().inputs.insert_or_assign("i1", Value::of_float(0.25f));
  // Each input has a button of this name. The lookup gives the one of i1, the first row drawn.
  p.click("Delete input");
  const std::vector<std::string> sent = p.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "graph.exposed.delete " + p.ids(R"({"id":"i1"})"));
}

TEST(GraphInputs, PresetNamesAreSentAsTypedAndBlankNamesSendNothing) {
  Panel p;
  // The input is named "x" like the preset made later, so the lookup of the preset's entry has to
  // state its role.
  p.g().exposed = {input("x", "")};
  p.frame();
  // The name is still empty at this point. Both an empty name and the one of blanks below count as
  // no name.
  p.click("Save preset");
  EXPECT_TRUE(p.h.commands().empty());
  p.type("Preset name", "   ");
  p.click("Delete preset");
  EXPECT_TRUE(p.h.commands().empty());
  p.type("Preset name", "x ");
  p.click("Save preset");
  // The field still held the three blanks, so typing "x " gives "   x ". The command carries it
  // untrimmed, as trimming is left to the engine.
  EXPECT_EQ(p.sent(), std::vector<std::string>{"graph.preset.save " + p.ids(R"({"name":"   x "})")});
  EXPECT_EQ(p.g().presets.size(), 1u);
  // The name stays; the combo's face stays "Presets"; its list applies.
  p.h.clear_commands();
  p.click("Presets", tk::AccessRole::ComboBox);
  p.click("x", tk::AccessRole::Button);  // the button's name is trimmed
  // The engine stores the name trimmed; the list sends the stored name.
  EXPECT_EQ(p.sent(), std::vector<std::string>{"graph.preset.apply " + p.ids(R"({"name":"x"})")});
  EXPECT_TRUE(p.has("Presets"));
}

// ---- previews and outputs

TEST(InputPreviews, OneRowPerIdentifierAndThePickButtonAsksForOneDialog) {
  Panel p;
  p.session().package.document.resources.push_back(Resource{"stone", "Resources", "stone.png", {}, {}, {}, {}});
  p.frame();
  ASSERT_TRUE(p.has("Input previews"));
  std::size_t pickers = 0;
  for (const tk::AccessNode& n : p.t().access().nodes) pickers += n.label == "Pick an image file (a mesh map baked in Dunmere)";
  // A count of 2 would mean a row for each input node instead of one for each identifier.
  EXPECT_EQ(pickers, 1u);
  p.click("mask", tk::AccessRole::ComboBox);
  EXPECT_TRUE(p.has("stone"));
  p.click("stone");
  // The command names the identifier and the resource, not a node id.
  EXPECT_EQ(p.sent(), std::vector<std::string>{"graph.input.bind " + p.ids(R"({"identifier":"mask","resource":"stone"})")});

  p.h.clear_commands();
  p.click("Pick an image file (a mesh map baked in Dunmere)");
  EXPECT_TRUE(p.h.commands().empty());  // never an engine command
  // The first click leaves a dialog request open. While it is busy the second click must not queue
  // another.
  EXPECT_TRUE(p.app().file_dialog.is_busy());
  p.click("Pick an image file (a mesh map baked in Dunmere)");  // dropped
  EXPECT_TRUE(p.h.commands().empty());

  const vrell::FileDialogRequest d = input_image_dialog_options();
  ASSERT_EQ(d.filters.size(), 1u);
  EXPECT_EQ(d.filters[0].name, "Images");
  // Compared as a list, so the order of the extensions counts as well as their presence.
  EXPECT_EQ(d.filters[0].extensions,
            (std::vector<std::string>{"svg", "dds", "webp", "gif", "hdr", "exr", "jpg", "jif", "jpeg", "jpe", "pgm",
                                      "png", "tif", "tiff", "tga", "targa", "bmp"}));
}

TEST(Outputs, UsageLabelsAndAClickShowsTheOutput) {
  Panel p;
  const Graph& g = p.g();
  // Node 4 stores its usage as the float 2.6, node 5 the integer 48, which has no label of its own
  // here, and node 6 nothing, which reads as "Base color".
  EXPECT_EQ(output_usage_label(*g.find_node(4)), "Metallic");
  EXPECT_EQ(output_usage_label(*g.find_node(5)), "Any");
  EXPECT_EQ(output_usage_label(*g.find_node(6)), "Base color");
  Node n;
  n.params.insert_or_assign("usage", Value::of_int(-1));
  EXPECT_EQ(output_usage_label(n), "Any");
  // Converting NaN to an integer is undefined in C++, so the reader has to catch it before the
  // cast; 0 is the agreed result.
  n.params.insert_or_assign("usage", Value::of_float(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(output_usage_number(n), 0);
  // Each call replaces the previous usage on the same node. A boolean counts as a number too, with
  // true as 1.
  n.params.insert_or_assign("usage", Value::of_bool(true));
  EXPECT_EQ(output_usage_number(n), 1);

  p.frame();
  // The row's name includes the leading symbol, so the lookup needs its bytes, the two spaces and
  // the bar exactly as drawn.
  const std::string row = "\xEE\x90\xAA  Metallic | metal";
  ASSERT_TRUE(p.has(row));
  p.click(row);
  EXPECT_EQ(p.sent(), std::vector<std::string>{"view.2d " + p.ids(R"({"node":4})")});
  // Checks the effect as well as the command: the 2D view of the session now points at the clicked
  // node.
  EXPECT_EQ(p.session().package.view_2d.node, 4u);
}

// An output row in a panel narrower than its text (a long identifier in a
// 960-point window): it ends in "…" inside the panel, hovering it shows the
// whole text, and a click still shows the output.
TEST(Outputs, ARowWiderThanThePanelEndsInAnEllipsisAndTheHoverShowsItAll) {
  Panel p;
  p.g().find_node(4)->params.insert_or_assign("identifier", Value::of_text("metallic_roughness_packed"));
  const std::string row = "\xEE\x90\xAA  Metallic | metallic_roughness_packed";
  const tk::Rect panel = tk::Rect::from_min_size({0.f, 0.f}, {180.f, 1400.f});
  const tk::testing::UiFn narrow = [&](tk::Context& ctx) {
    // The root gets a fixed rectangle of its own instead of the central area, so the panel is 180
    // points wide while the window keeps 900 for the tooltip.
    tk::Ui root(ctx, tk::LayerId::background(), tk::Id::of("properties"), panel);
    graph_properties(p.app(), root, p.document, p.graph);
  };
  p.t().step(narrow);
  const tk::AccessNode* node = p.find(row);
  // Found by the whole text: only the painted text is shortened, while the accessible name stays
  // complete.
  ASSERT_NE(node, nullptr);
  EXPECT_LE(node->rect.max.x, panel.max.x + 0.01f);
  p.t().move(node->rect.center());
  for (int i = 0; i < 60; ++i) p.t().step(narrow);  // well past the tooltip delay
  bool cut = false;
  // Looks at what was painted. A text with the row's beginning that is not the whole row is the
  // shortened one; the tooltip paints the full text and is passed over.
  for (const tk::PaintRecord& r : p.t().records())
    if (r.kind == tk::PaintKind::Text && r.text.starts_with("\xEE\x90\xAA  Metallic") && r.text != row) {
      cut = true;
      EXPECT_TRUE(r.text.ends_with("\u2026")) << r.text;
      EXPECT_LE(r.rect.max.x, panel.max.x) << r.text;
    }
  // Without this the loop would pass even if no shortened text had been painted at all.
  EXPECT_TRUE(cut);
  // The role is needed because the row itself has the same label.
  const tk::AccessNode* tip = p.find(row, tk::AccessRole::Tooltip);
  ASSERT_NE(tip, nullptr);
  p.t().run(script::click(node->rect.center()), narrow);
  EXPECT_EQ(p.sent(), std::vector<std::string>{"view.2d " + p.ids(R"({"node":4})")});
}

// ---- expose dialog

TEST(ExposeDialog, ProposalsCompleteTheStepOrOpenNothing) {
  // One engine reply and what must come of it: whether the dialog opens and, if it does, the step
  // it proposes.
  struct Case {
    const char* reply;
    bool opens;
    float step;
  };
  // A missing, zero or negative step is replaced by 0.01 for a float and by 1 for an integer type,
  // while 0.5 is kept. The last reply is a positional array instead of an object and must be read
  // just the same.
  const Case cases[] = {
      {R"({"label":"L","default":{"t":"float","v":1}})", false, 0.f},  // no id
      {R"({"id":"a","label":"L","default":{"t":"float","v":1}})", true, 0.01f},
      {R"({"id":"a","label":"L","default":{"t":"float","v":1},"step":0})", true, 0.01f},
      {R"({"id":"a","label":"L","default":{"t":"int2","v":[1,2]},"step":-1})", true, 1.f},
      {R"({"id":"a","label":"L","default":{"t":"float","v":1},"step":0.5})", true, 0.5f},
      {R"(["a","L","",{"t":"float","v":1}])", true, 0.01f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    Panel p;
    // Stands in for the engine and gives the same reply to whatever command is asked. It refers to
    // `c` and must not be called after this pass of the loop.
    p.app().shell.run_engine = [&](Session&, std::string_view, const Json&) -> std::expected<Json, EngineError> {
      return *parse_json(c.reply);
    };
    prepare_expose_parameter(p.app().shell, 1, "intensity", "Intensity", nullptr);
    ASSERT_EQ(p.app().shell.expose_dialog.has_value(), c.opens);
    // Without an open dialog there is no proposal to read, so the checks below would use an empty
    // optional.
    if (!c.opens) continue;
    const ExposedParameter& e = p.app().shell.expose_dialog->proposed;
    // None of the replies gives a range, so these are the defaults: 0 to 1, not clamped.
    EXPECT_EQ(e.min, 0.f);
    EXPECT_EQ(e.max, 1.f);
    EXPECT_FALSE(e.clamp);
    EXPECT_EQ(e.step, c.step);
    EXPECT_TRUE(p.app().shell.expose_focus_pending);
  }
}

TEST(ExposeDialog, ValidationMessagesInOrder) {
  Graph g;
  g.exposed = {input("x", "")};
  // Starts from a valid parameter and lets `edit` spoil it, so a message can only come from that
  // edit. "No message" is turned into an empty string for comparison.
  const auto message = [&](auto edit) {
    ExposedParameter p = input("ok", "");
    // input() sets no step, so a valid one is given here.
    p.step = 0.01f;
    edit(p);
    return std::string(expose_validation_message(p, &g).value_or(""));
  };
  const std::string ident = "Use letters, digits and underscores for the identifier.";
  EXPECT_EQ(message([](ExposedParameter&) {}), "");
  EXPECT_EQ(message([](ExposedParameter& p) { p.id = "   "; }), ident);
  EXPECT_EQ(message([](ExposedParameter& p) { p.id = "a-b"; }), ident);
  // A leading digit is allowed, unlike in most programming languages.
  EXPECT_EQ(message([](ExposedParameter& p) { p.id = "9lives"; }), "");
  // The identifier is trimmed before it is compared, so " x " collides with the existing "x". The
  // next check shows that case matters: "X" is free.
  EXPECT_EQ(message([](ExposedParameter& p) { p.id = " x "; }), "An input already uses this identifier.");
  EXPECT_EQ(message([](ExposedParameter& p) { p.id = "X"; }), "");
  // Both the range and the step are wrong here; only the first problem in the order is reported.
  EXPECT_EQ(message([](ExposedParameter& p) {
              p.min = 1.f;
              p.max = 0.f;
              p.step = -1.f;
            }),
            "Min must not exceed Max.");
  EXPECT_EQ(message([](ExposedParameter& p) { p.step = -1.f; }), "Step must be greater than zero.");
  // A step that is not set is accepted; only one that is set has to be above zero.
  EXPECT_EQ(message([](ExposedParameter& p) { p.step.reset(); }), "");
}

TEST(ExposeDialog, BodyOffersTheKindsEditorsAndOkFollowsTheMessage) {
  Panel p;
  ExposedParameter proposal = input("flag", "", Value::of_bool(true));
  // All three are passed by reference and written by the body. `focus` is a request that the first
  // frame uses up.
  bool focus = true, confirm = false, cancel = false;
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    expose_dialog_body(root, proposal, focus, p.session(), confirm, cancel);
  };
  p.t().step(ui);
  EXPECT_FALSE(focus);
  EXPECT_NE(p.t().access().find_by_label("Boolean"), nullptr);
  EXPECT_EQ(p.t().access().find_by_label("Min"), nullptr);  // Toggle: no range rows
  const tk::AccessNode* editor = p.t().access().find_by_label("Editor");
  ASSERT_NE(editor, nullptr);
  p.t().run(script::click(editor->rect.center()), ui);
  // The list is open after the click, so its entries can be read from the last frame. A Boolean
  // has just one editor to offer.
  std::vector<std::string> offered;
  for (const tk::AccessNode& n : p.t().access().nodes)
    if (n.role == tk::AccessRole::ListItem) offered.push_back(n.label);
  EXPECT_EQ(offered, std::vector<std::string>{"Toggle"});

  // The same body now gets another kind of value. An invalid identifier must both show its message
  // and disable OK.
  proposal = input("a-b", "", Value::of_float(0.5f));
  p.t().step(ui);
  p.t().step(ui);
  EXPECT_NE(p.t().access().find_by_label("Use letters, digits and underscores for the identifier."), nullptr);
  const tk::AccessNode* ok = p.t().access().find_by_label("OK");
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(ok->enabled);
  EXPECT_TRUE(proposal.step);  // the Step row gives it 0.01
  EXPECT_EQ(*proposal.step, 0.01f);
  proposal.id = "strength";
  p.t().step(ui);
  // Looked up again because the state wanted is that of the frame drawn with the corrected
  // identifier.
  ok = p.t().access().find_by_label("OK");
  EXPECT_TRUE(ok->enabled);
  p.t().run(script::click(ok->rect.center()), ui);
  // `confirm` is the click of its frame only; "Cancel" sets its flag for good.
  const tk::AccessNode* c = p.t().access().find_by_label("Cancel");
  p.t().run(script::click(c->rect.center()), ui);
  EXPECT_TRUE(cancel);
}

// ---- wire menu

TEST(WireMenu, ThreeSelectedWiresGoInOneUndoStep) {
  // Three wires: two from node 1 into both inputs of the blend, and one from the blend into the
  // blur.
  PackageDocument doc("p");
  Graph g("g");
  (void)g.add_node("uniform", {0.f, 0.f});
  (void)g.add_node("blend", {200.f, 0.f});
  (void)g.add_node("blur", {400.f, 0.f});
  (void)g.connect(1, "output", 2, "foreground");
  (void)g.connect(1, "output", 2, "background");
  (void)g.connect(2, "output", 3, "input");
  doc.graphs.push_back(std::move(g));
  AppHarness h(Session(std::move(doc), std::make_shared<SbsLibrary>()), UiState{});
  tk::testing::Harness t{{600.f, 800.f}};
  OlvenicApp& app = h.app();
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    // The two numbers are the place of the menu on the canvas; the reroute dot is created there,
    // as the "at" argument shows.
    graph_wire_context_menu(app, 300.f, 120.f, root);
  };
  const auto click = [&](std::string_view label) {
    // Draws a frame first, so the menu reflects the wires set just before the call and the entry
    // has a current rectangle.
    t.step(ui);
    const tk::AccessNode* n = t.access().find_by_label(label);
    ASSERT_NE(n, nullptr) << label;
    t.run(script::click(n->rect.center()), ui);
  };
  // A wire is named by the node and port it enters, so no source is needed.
  app.graph_canvas.context_wire = WireRef{3, "input"};
  app.graph_canvas.selected_wires = {{3, "input"}};
  click("\xEE\xB3\xA0  Insert reroute dot");
  ASSERT_FALSE(h.commands().empty());
  EXPECT_EQ(json_text(*h.commands()[0].args.get("at")), "[300.0,120.0]");
  EXPECT_EQ(json_text(*h.commands()[0].args.get("to")), "3");
  EXPECT_EQ(json_text(*h.commands()[0].args.get("toPort")), R"("input")");
  // Takes the reroute dot out again, so the wire counts below start from the original three.
  ASSERT_TRUE(app.session.undo_active());

  const std::size_t wires = app.session.package.document.graphs[0].connections.size();
  const std::size_t steps = app.session.package.history.undo.size();
  app.graph_canvas.context_wire = WireRef{2, "foreground"};
  // The selection includes the context wire. All three are to go, not just the one under the
  // pointer.
  app.graph_canvas.selected_wires = {{2, "foreground"}, {2, "background"}, {3, "input"}};
  click("\xEE\x92\xA6  Delete selected links");
  EXPECT_EQ(app.session.package.document.graphs[0].connections.size(), wires - 3);
  // One history entry for three deletions; three entries would make the user undo three times.
  EXPECT_EQ(app.session.package.history.undo.size(), steps + 1);
  ASSERT_TRUE(app.session.undo_active());
  EXPECT_EQ(app.session.package.document.graphs[0].connections.size(), wires);
}

// ---- preview size and export list

TEST(PreviewSize, TheMenuShowsPixelsOrFullSizeAndMarksOnlyAListedSize) {
  Panel p;
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    preview_size_menu(p.app(), root);
  };
  // The first frame draws the box for the size just set, then the click opens its list and leaves
  // it open for the checks.
  const auto open_list = [&] {
    p.t().step(ui);
    const tk::AccessNode* box = p.t().access().find_by_label("Preview resolution");
    p.t().run(script::click(box->rect.center()), ui);
  };
  const auto selected = [&] {
    std::vector<std::string> out;
    // `selected` may be unset for a node, so it is compared with true instead of being tested
    // directly.
    for (const tk::AccessNode& n : p.t().access().nodes)
      if (n.role == tk::AccessRole::ListItem && n.selected == true) out.push_back(n.label);
    return out;
  };
  // No preview size means full size, and that entry is then the marked one.
  p.session().preview_size.reset();
  open_list();
  EXPECT_NE(p.t().find_text("Full size"), std::nullopt);
  EXPECT_EQ(selected(), std::vector<std::string>{"Full size"});
  // Choosing the selected entry runs nothing.
  p.t().run(script::click(p.t().access().find_by_label("Full size")->rect.center()), ui);
  EXPECT_TRUE(p.h.commands().empty());

  // A size the list does not offer: the box still shows "300 px", but no entry may be marked in
  // its place.
  p.session().preview_size = 300;
  open_list();
  EXPECT_NE(p.t().find_text("300 px"), std::nullopt);
  EXPECT_TRUE(selected().empty());
  p.t().run(script::click(p.t().access().find_by_label("Full size")->rect.center()), ui);
  // Full size is sent as 0, though the session holds it as an unset value.
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(view.previewSize {"size":0})"});
}

TEST(ExportOutputsList, CheckBoxesSkipOutputsAndOnlyOtherColourSpacesAreStored) {
  tk::testing::Harness t{{700.f, 400.f}};
  // The section edits these settings in place; there are no commands, so the test reads the struct
  // directly.
  ExportSettings settings;
  std::vector<GraphOutputEntry> outputs{{"out", "baseColor"}, {"n", "normal"}};
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    export_outputs_section(root, "G", outputs, settings);
  };
  const auto click = [&](std::string_view label) {
    const tk::AccessNode* n = t.access().find_by_label(label);
    ASSERT_NE(n, nullptr) << label;
    t.run(script::click(n->rect.center()), ui);
  };
  t.step(ui);
  // Only exclusions are stored, so empty settings include every output.
  EXPECT_TRUE(is_output_included(settings, "G", "out"));
  click("out");
  // The key joins graph and output, "G/out". An output of the same name in graph H is therefore
  // not affected.
  EXPECT_EQ(settings.skipped_outputs, std::set<std::string>{"G/out"});
  EXPECT_FALSE(is_output_included(settings, "G", "out"));
  EXPECT_TRUE(is_output_included(settings, "H", "out"));
  click("out");
  EXPECT_TRUE(settings.skipped_outputs.empty());

  // The defaults come from the usage: "baseColor" gives sRGB and "normal" gives Raw.
  EXPECT_NE(t.find_text("sRGB"), std::nullopt);
  EXPECT_NE(t.find_text("Raw"), std::nullopt);
  click("out color space");
  click("sRGB");  // the default: nothing stored
  // Storing the default as well would pin it, and a later change of the output's usage would no
  // longer carry through.
  EXPECT_TRUE(settings.color_spaces.empty());
  click("out color space");
  click("Linear");
  EXPECT_EQ(settings.color_spaces.at("G/out"), ColorSpace::Linear);
  EXPECT_EQ(output_color_space(settings, "G", outputs[0]), ColorSpace::Linear);
  EXPECT_EQ(output_color_space(settings, "G", outputs[1]), ColorSpace::Raw);
  // The choice was stored under "G/out", so graph H still gets the default for this usage.
  EXPECT_EQ(output_color_space(settings, "H", outputs[0]), ColorSpace::Srgb);

  outputs.clear();
  t.step(ui);
  EXPECT_NE(t.access().find_by_label("This graph has no outputs"), nullptr);
}

// Two outputs of one identifier (two new Output nodes are both "output"):
// each row's colour-space box opens.
TEST(ExportOutputsList, RepeatedIdentifiersGetWidgetsOfTheirOwn) {
  tk::testing::Harness t{{700.f, 400.f}};
  ExportSettings settings;
  std::vector<GraphOutputEntry> outputs{{"output", "baseColor"}, {"output", "normal"}};
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    export_outputs_section(root, "G", outputs, settings);
  };
  t.step(ui);
  // Rectangles are copied out because the clicks below run further frames.
  std::vector<tk::Rect> boxes;
  for (const tk::AccessNode& n : t.access().nodes)
    if (n.label == "output color space") boxes.push_back(n.rect);
  ASSERT_EQ(boxes.size(), 2u);
  for (const tk::Rect& box : boxes) {
    t.run(script::click(box.center()), ui);
    EXPECT_NE(t.access().find_by_label("Linear"), nullptr) << "the box did not open";
    // Closes the open list before the next box is clicked, so that "Linear" can only come from the
    // box under test.
    t.run(script::key(tk::Key::Escape), ui);
    t.step(ui);
  }
}

TEST(ExportOutputsList, RowsOutOfSightDrawNothingButKeepTheirPlace) {
  tk::testing::Harness t{{700.f, 400.f}};
  ExportSettings settings;
  std::vector<GraphOutputEntry> outputs;
  for (int i = 0; i < 100; ++i) outputs.push_back({"o" + std::to_string(i), "height"});
  float content = 0.f;
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    tk::ScrollArea area;
    area.max_height = 120.f;
    // Reports the height of the whole content, not of the 120 points visible. Each frame
    // overwrites it, so the value compared below is that of the second frame.
    content = area.show(root, [&](tk::Ui& c) { export_outputs_section(c, "G", outputs, settings); }).content_size.y;
  };
  t.step(ui);
  t.step(ui);
  EXPECT_NE(t.access().find_by_label("o0"), nullptr);
  EXPECT_EQ(t.access().find_by_label("o99"), nullptr);
  // As tall as all the rows drawn.
  tk::testing::Harness all{{700.f, 8000.f}};
  // The same list without a height limit, in a window tall enough for all 100 rows, gives the
  // height to compare with.
  float full = 0.f;
  const auto tall = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    tk::ScrollArea area;
    full = area.show(root, [&](tk::Ui& c) { export_outputs_section(c, "G", outputs, settings); }).content_size.y;
  };
  all.step(tall);
  all.step(tall);
  EXPECT_NE(all.access().find_by_label("o99"), nullptr);
  // A skipped row has to reserve exactly the height it would have when drawn; otherwise the
  // content would change its size while scrolling.
  EXPECT_FLOAT_EQ(content, full);
}

}  // namespace graph_properties_test
}  // namespace olv::gui
