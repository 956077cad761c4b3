/*
 * Draws one menu section at a time inside an open host menu, feeds it scripted pointer input, then
 * checks the labelled access nodes and whatever the section wrote back. Positions for a click or a
 * hover come from the last drawn frame, so a test sets `contents`, opens the menu, and only then
 * points at items. Sections that send engine commands run against a real session whose calls and
 * toasts are recorded on the way through. The interface language is set outside any session, so a
 * test that switches it puts English back at its end. The last test needs no menu and checks two
 * scroll areas drawn side by side.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/explorer/explorer_menus.hpp"
#include "gui/export/export_pattern_menu.hpp"
#include "gui/graph/view_output_2d_menu.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/library/library_lists.hpp"
#include "gui/property/value_input_menus.hpp"
#include "gui/shell/app_shell.hpp"
#include "gui/shell/menus.hpp"
#include "gui/view3d/view_in_3d_menu.hpp"
#include "vrell-libs/toolkit/core/constants.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {
namespace menu_sections_test {

namespace tk = vrell::tk;
namespace script = tk::testing::script;
using Labels = std::vector<std::string>;

// A menu button "Host" whose open menu holds the section under test.
struct MenuHost {
  tk::testing::Harness h{{1200.f, 800.f}};
  // Draws the section under test. Set it before the menu opens, because calling an empty
  // std::function throws.
  std::function<void(tk::Ui&)> contents;

  // The default script is a single step without input, so a plain frame() just redraws and
  // refreshes the access nodes.
  void frame(const tk::testing::Script& s = {{}}) {
    h.run(s, [this](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      tk::menu_button(root, "Host", [this](tk::Ui& menu) { contents(menu); });
    });
  }
  // The result points into the harness's access data, so look a label up again after another frame
  // instead of keeping the pointer.
  const tk::AccessNode* find(std::string_view label) const { return h.access().find_by_label(label); }
  tk::Vec2 at(std::string_view label) const {
    const tk::AccessNode* n = find(label);
    if (n == nullptr) ADD_FAILURE() << "no node " << label;
    // ADD_FAILURE does not stop the test, so a missing label still needs a point. This one is
    // inside the 1200 by 800 window, close to the far corner.
    return n ? n->rect.center() : tk::Vec2{1190.f, 790.f};
  }
  // Three frames are needed: the first lays out the button so that at("Host") finds it, the second
  // clicks it, and the third draws the open menu so its items can be found.
  void open() {
    frame();
    frame(script::click(at("Host")));
    frame();
  }
  // Submenus open when the pointer moves onto them.
  void hover(std::string_view label) {
    // The point is taken once, before any movement. Coming in from one pixel away gives real
    // motion even if the pointer already rests there, and the empty last step lets the submenu
    // draw.
    const tk::Vec2 p = at(label);
    frame({script::move(p + tk::Vec2{1.f, 1.f}), script::move(p), {}});
  }
  // The extra frame after the click lets the access nodes and the popup state reflect what the
  // click did.
  void click(std::string_view label) {
    frame(script::click(at(label)));
    frame();
  }
  bool is_open() { return h.ctx().any_popup_open(); }
  // The labels of the menu that holds `first`, top to bottom.
  Labels items_beside(std::string_view first) const {
    const tk::AccessNode* f = find(first);
    // A missing label comes back as a marker entry, so the comparison fails with a readable text
    // instead of following a null pointer.
    if (f == nullptr) return {"<no " + std::string(first) + ">"};
    Labels out;
    // Siblings are found by their shared parent, which keeps the items of a parent menu and its
    // open submenu apart. Nodes without a label, such as separators, are left out.
    for (const tk::AccessNode& n : h.access().nodes)
      if (n.parent == f->parent && !n.label.empty()) out.push_back(n.label);
    return out;
  }
};

// ---- View in 3D view ----

struct View3dHost : MenuHost {
  std::vector<PreviewPort> ports;
  bool enabled = true;
  std::vector<std::string> chosen;  // every choice, as JSON text
  View3dHost() {
    // The lambda holds `this`, so a copied or moved host would still draw from the first object's
    // members. Use it where it was constructed.
    contents = [this](tk::Ui& m) {
      std::optional<Json> choice;  // emptied before every frame, as the caller does
      view_in_3d_menu_contents(m, enabled, ports, choice, 0, 12);
      // Each frame that yields a choice adds an entry, so a size of 1 also proves that a click was
      // not reported again in the following frame.
      if (choice) chosen.push_back(json_text(*choice));
    };
  }
};

// With one port the channels sit directly under the two entries. The JSON is compared as text, so
// key order counts too: graph 0 and node 12 are the numbers the host passes in, and "port" is the
// first string of the port pair.
TEST(ViewIn3dMenu, OnePortHasNoPortLevelAndSendsTheExactObject) {
  View3dHost s;
  s.ports = {{"output", "basecolor"}};
  s.open();
  EXPECT_EQ(s.items_beside("View in 3D view"), (Labels{"View in 3D view", "Reset and view in 3D view"}));
  s.hover("Reset and view in 3D view");
  EXPECT_EQ(s.items_beside("Base color"), (Labels{"Base color", "Normal", "Roughness", "Metallic", "Height",
                                                  "Ambient occlusion", "Emissive", "Opacity"}));
  // Opening a submenu by hovering must not count as a choice.
  EXPECT_TRUE(s.chosen.empty());
  s.click("Normal");
  ASSERT_EQ(s.chosen.size(), 1u);
  EXPECT_EQ(s.chosen[0], R"({"channel":"normal","graph":0,"node":12,"port":"output","reset":true})");
  EXPECT_FALSE(s.is_open());

  // The same channel under the other entry differs only in "reset".
  s.open();
  s.hover("View in 3D view");
  s.click("Normal");
  ASSERT_EQ(s.chosen.size(), 2u);
  EXPECT_EQ(s.chosen[1], R"({"channel":"normal","graph":0,"node":12,"port":"output","reset":false})");
}

// The second string of a port is its label and the first is what gets sent: clicking under
// "Albedo" sends "albedo". The channel is also sent by its own name, ambientOcclusion, not by the
// label shown.
TEST(ViewIn3dMenu, SeveralPortsGetOneSubmenuEachInListOrder) {
  View3dHost s;
  s.ports = {{"mask", "Mask"}, {"albedo", "Albedo"}, {"rough", "Rough"}};
  s.open();
  s.hover("View in 3D view");
  EXPECT_EQ(s.items_beside("Mask"), (Labels{"Mask", "Albedo", "Rough"}));
  // Channels belong one level deeper here, so none may show until a port's submenu is open.
  EXPECT_EQ(s.find("Opacity"), nullptr);
  s.hover("Albedo");
  s.click("Ambient occlusion");
  ASSERT_EQ(s.chosen.size(), 1u);
  EXPECT_EQ(s.chosen[0],
            R"({"channel":"ambientOcclusion","graph":0,"node":12,"port":"albedo","reset":false})");
}

TEST(ViewIn3dMenu, NoPortsGreysTheSectionAndNothingOpens) {
  View3dHost s;
  s.enabled = false;
  s.open();
  for (const char* label : {"View in 3D view", "Reset and view in 3D view"}) {
    ASSERT_NE(s.find(label), nullptr);
    EXPECT_FALSE(s.find(label)->enabled) << label;
    // Both ways of opening are tried, hovering and clicking, since a greyed entry has to ignore
    // the two alike.
    s.hover(label);
    s.frame(script::click(s.at(label)));
    s.frame();
    EXPECT_EQ(s.find("Base color"), nullptr) << label;
  }
  EXPECT_TRUE(s.chosen.empty());
}

TEST(ViewIn3dMenu, ChannelLabelsTranslatePortLabelsDoNot) {
  set_interface_language("ar");
  View3dHost s;
  s.ports = {{"a", "Normal"}, {"b", "Height"}};
  s.open();
  // Compares two truth values: the English label is absent exactly when the translation differs
  // from it. The check therefore also holds if the language has no text for this label.
  EXPECT_EQ(s.find("View in 3D view") == nullptr, tr("View in 3D view") != "View in 3D view");
  s.hover(tr("View in 3D view"));
  EXPECT_NE(s.find("Normal"), nullptr);  // a port label, shown as given
  EXPECT_NE(s.find("Height"), nullptr);
  set_interface_language("en");
}

// The section for a node of a real session: the ports it lists.
PackageDocument ports_document() {
  // Three nodes cover the cases: 12 is an output with an identifier, 5 mixes two image ports with
  // a port of code 256, and 7 has only the latter. They are stored as 12, 5, 7, so a lookup that
  // confused ids with positions would fail.
  PackageDocument doc("p");
  Graph g("g");
  Node out;
  out.id = 12;
  out.def = "output";
  out.params.insert_or_assign("identifier", Value::of_text("basecolor"));
  Node inst;
  inst.id = 5;
  inst.def = "graph_instance";
  inst.instance = GraphInstance{};
  inst.instance->outputs = {{"albedo", kColorImagePortCode}, {"amount", 256}, {"mask", kGrayImagePortCode}};
  Node scalar;
  scalar.id = 7;
  scalar.def = "graph_instance";
  scalar.instance = GraphInstance{};
  scalar.instance->outputs = {{"amount", 256}};
  g.nodes = {out, inst, scalar};
  doc.graphs.push_back(std::move(g));
  return doc;
}

TEST(ViewIn3dMenu, PortsOfANodeKeepOnlyImages) {
  Session session{ports_document(), std::make_shared<SbsLibrary>()};
  UiState ui;
  AppShell app{session, ui};
  // An output node gives one port called "output", labelled with its identifier. For an instance
  // the output's name serves as both, and "amount" is dropped from node 5.
  EXPECT_EQ(view_in_3d_ports(app, 0, 12), (std::vector<PreviewPort>{{"output", "basecolor"}}));
  EXPECT_EQ(view_in_3d_ports(app, 0, 5), (std::vector<PreviewPort>{{"albedo", "albedo"}, {"mask", "mask"}}));
  // An empty list means the node exists but has no image port. A node or graph that does not exist
  // gives nullopt instead, and the menu relies on that difference.
  EXPECT_EQ(view_in_3d_ports(app, 0, 7), std::vector<PreviewPort>{});
  EXPECT_EQ(view_in_3d_ports(app, 0, 99), std::nullopt);
  EXPECT_EQ(view_in_3d_ports(app, 1, 12), std::nullopt);

  // Drawn for the scalar-only node: present and greyed; for a missing node:
  // nothing at all.
  MenuHost s;
  std::uint64_t node = 7;
  // `node` is captured by reference, so changing it to 99 below takes effect in the next frame
  // while the menu stays open.
  s.contents = [&](tk::Ui& m) { view_in_3d_submenu(m, app, 0, node); };
  s.open();
  for (const char* section : {"View in 3D view", "Reset and view in 3D view"}) {
    ASSERT_NE(s.find(section), nullptr) << section;
    EXPECT_FALSE(s.find(section)->enabled) << section;
  }
  node = 99;
  s.frame();
  EXPECT_EQ(s.find("View in 3D view"), nullptr);
}

// ---- value inputs, groups, patterns ----

struct CommandShell {
  // Members are built in declaration order, so `session` and `ui` have to stay above `app`, which
  // is constructed from them.
  Session session{ports_document(), std::make_shared<SbsLibrary>()};
  UiState ui;
  AppShell app{session, ui};
  std::vector<std::pair<std::string, std::string>> sent;
  std::vector<std::string> toasts;
  CommandShell() {
    // Records the command first and then really runs it, so tests see refused commands in `sent`
    // as well as the changes that accepted ones make.
    app.run_engine = [this](Session& s, std::string_view id, const Json& args) -> std::expected<Json, EngineError> {
      sent.emplace_back(std::string(id), json_text(args));
      return s.dispatch_command(id, args);
    };
    app.push_error_toast = [this](AppShell&, std::string t) { toasts.push_back(std::move(t)); };
  }
};

Node node_with_values(std::initializer_list<int> numbers) {
  Node n;
  n.id = 7;
  n.def = "graph_instance";
  for (int i : numbers) n.inputValues.emplace("value" + std::to_string(i), TypeCode(TypeCode::Integer));
  return n;
}

// Names are tried from value1 to value65 and the first unused one wins: with 1 and 3 taken the
// answer is value2. Once all 65 are taken there is no name, and freeing value10 makes it the
// answer again.
TEST(ValueInputMenu, NextNameIsTheFirstFreeOfSixtyFive) {
  EXPECT_EQ(next_value_input_name(node_with_values({})), "value1");
  EXPECT_EQ(next_value_input_name(node_with_values({1, 3})), "value2");
  Node n = node_with_values({});
  for (int i = 1; i <= 64; ++i) n.inputValues.emplace("value" + std::to_string(i), TypeCode(TypeCode::Integer));
  EXPECT_EQ(next_value_input_name(n), "value65");
  n.inputValues.emplace("value65", TypeCode(TypeCode::Integer));
  EXPECT_EQ(next_value_input_name(n), std::nullopt);
  n.inputValues.erase("value10");
  n.inputValues.emplace("value010", TypeCode(TypeCode::Integer));  // not the same bytes
  EXPECT_EQ(next_value_input_name(n), "value10");
}

TEST(ValueInputMenu, AChoiceSendsOneCommandAndAllTakenSendsNothing) {
  CommandShell c;
  MenuHost s;
  // Id 7 also exists in the session's graph, so the command has a node to address. This Node is
  // separate from that one, so the command does not add value2 here.
  Node node = node_with_values({1, 3});
  s.contents = [&](tk::Ui& m) { add_value_input_menu_contents(m, node, c.app); };
  s.open();
  EXPECT_EQ(s.items_beside("Float"), (Labels{"Float", "Float2", "Float3", "Float4", "Integer", "Integer2",
                                             "Integer3", "Integer4", "Boolean", "String"}));
  s.click("Float2");
  ASSERT_EQ(c.sent.size(), 1u);
  EXPECT_EQ(c.sent[0].first, "graph.node.value_input");
  const Json args = *parse_json(c.sent[0].second);
  EXPECT_EQ(json_text(*args.get("id")), "7");
  EXPECT_EQ(json_text(*args.get("name")), R"("value2")");
  EXPECT_EQ(json_text(*args.get("type")), R"("Float2")");
  EXPECT_FALSE(s.is_open());

  // emplace leaves existing keys alone, so value1 and value3 are kept and the rest are filled in.
  // With all 65 names used, a click closes the menu but sends nothing.
  for (int i = 1; i <= 65; ++i) node.inputValues.emplace("value" + std::to_string(i), TypeCode(TypeCode::Integer));
  s.open();
  s.click("Boolean");
  EXPECT_EQ(c.sent.size(), 1u);
  EXPECT_FALSE(s.is_open());
}

// The empty group is dropped and the repeated "Color" appears once. Byte order puts capitals
// before small letters, so "a" comes after "Color".
TEST(GroupMenu, NoneThenDistinctGroupsInByteOrder) {
  CommandShell c;
  for (const char* g : {"Color", "", "Base", "Color", "a"}) {
    ExposedParameter p;
    // The current count goes into the id, so each added parameter gets a different one.
    p.id = std::string("in") + std::to_string(c.session.package.document.graphs[0].exposed.size());
    p.group = g;
    c.session.package.document.graphs[0].exposed.push_back(p);
  }
  EXPECT_EQ(exposed_group_list(c.session), (Labels{"Base", "Color", "a"}));
  MenuHost s;
  // Starts with a text that is not in the list, so the first click shows that a choice replaces
  // it. "None" then stores an empty string.
  std::string group = "typed";
  s.contents = [&](tk::Ui& m) { exposed_group_menu_contents(m, c.session, group); };
  s.open();
  EXPECT_EQ(s.items_beside("None"), (Labels{"None", "Base", "Color", "a"}));
  s.click("Color");
  EXPECT_EQ(group, "Color");
  s.open();
  s.click("None");
  EXPECT_EQ(group, "");

  c.session.package.active_graph = 3;  // out of range: "None" only
  s.open();
  EXPECT_EQ(s.items_beside("None"), (Labels{"None"}));
}

TEST(PatternMenu, APresetReplacesTheWholeText) {
  MenuHost s;
  std::string pattern = "my_$(graph)";
  s.contents = [&](tk::Ui& m) { export_pattern_menu_contents(m, pattern); };
  s.open();
  // The items are labelled with the patterns themselves, so the label clicked is exactly the text
  // that ends up in `pattern`.
  EXPECT_EQ(s.items_beside("$(graph)_$(identifier)"),
            (Labels{"$(graph)_$(identifier)", "$(identifier)", "$(graph)_$(usage)"}));
  s.click("$(identifier)");
  EXPECT_EQ(pattern, "$(identifier)");
  EXPECT_FALSE(s.is_open());
}

// ---- View output in 2D view ----

TEST(ViewOutput2dMenu, GreyedWhenEmptyAndAClickRunsView2d) {
  CommandShell c;
  // Hides the panel if it starts out shown, so the later checks do not depend on the default
  // layout. The state is an optional, hence the comparisons with true and false.
  if (menu_item_selected(c.app, "ui.view.2d") == true) toggle_panel(c.ui.dock, Panel::View2d);
  ASSERT_EQ(menu_item_selected(c.app, "ui.view.2d"), false);
  MenuHost s;
  std::vector<OutputEntry> entries;
  // Whether the entry is enabled is worked out again in each frame, so filling `entries` below
  // ungreys it without reopening the menu.
  s.contents = [&](tk::Ui& m) { view_output_2d_submenu(m, entries, !entries.empty(), c.app); };
  s.open();
  ASSERT_NE(s.find("View output in 2D view"), nullptr);
  EXPECT_FALSE(s.find("View output in 2D view")->enabled);
  s.hover("View output in 2D view");
  s.frame(script::click(s.at("View output in 2D view")));
  EXPECT_EQ(s.h.ctx().open_popups().size(), 1u);  // only the host's menu

  // An entry holds node, port and label: the last one sends node 99 and port 1. The two equal
  // entries must both be listed, since nothing merges duplicates.
  entries = {{12, 0, "basecolor"}, {12, 0, "basecolor"}, {99, 1, "Missing / mask"}};
  s.frame();
  EXPECT_TRUE(s.find("View output in 2D view")->enabled);
  s.hover("View output in 2D view");
  EXPECT_EQ(s.items_beside("Missing / mask"), (Labels{"basecolor", "basecolor", "Missing / mask"}));
  s.click("Missing / mask");
  ASSERT_EQ(c.sent.size(), 1u);
  EXPECT_EQ(c.sent[0].first, "view.2d");
  const Json args = *parse_json(c.sent[0].second);
  EXPECT_EQ(json_text(*args.get("node")), "99");
  EXPECT_EQ(json_text(*args.get("port")), "1");
  EXPECT_FALSE(s.is_open());
  // The graph has no node 99 to show: the refusal is toasted, the panel stays hidden.
  EXPECT_EQ(c.toasts.size(), 1u);
  EXPECT_EQ(menu_item_selected(c.app, "ui.view.2d"), false);
  s.open();
  s.hover("View output in 2D view");
  // Both "basecolor" entries carry the same node and port, so it does not matter which one the
  // lookup finds. The toast count staying at 1 shows that this command was accepted.
  s.click("basecolor");
  EXPECT_EQ(c.toasts.size(), 1u) << c.toasts.back();
  EXPECT_EQ(menu_item_selected(c.app, "ui.view.2d"), true);
}

// ---- Explorer submenus ----

constexpr MenuEntry kExplorerRows[] = {
    MenuEntry::submenu("New", EXPLORER_NEW_CHILDREN),
    MenuEntry::submenu("Import", EXPLORER_IMPORT_CHILDREN),
    MenuEntry::submenu("Link", EXPLORER_LINK_CHILDREN),
    MenuEntry::separator(),
    MenuEntry::item("Reload", "file.reload"),
    MenuEntry::item("Dependency manager...", ""),
    MenuEntry::submenu("Send to", EXPLORER_SEND_TO_CHILDREN),
};

// Unlike the 3D host, `chosen` is not emptied between frames, so a test that makes a second choice
// has to reset it first.
struct ExplorerHost : MenuHost {
  ExplorerActionFlags flags;
  bool resources_tree = false;
  std::optional<std::string> chosen;
  // Import's children are greyed when this is false.
  bool import_enabled = true;
  ExplorerHost() {
    contents = [this](tk::Ui& m) { explorer_menu_entries(m, kExplorerRows, flags, resources_tree, chosen); };
  }
  // Rests the pointer on `label` until its hover text is due.
  void rest_on(std::string_view label) {
    hover(label);
    // The division gives the number of frames that fill the tooltip delay, rounded down by the
    // cast. The four extra frames make up for the rounding and leave time for the text to be
    // drawn.
    const int frames = static_cast<int>(tk::constants::kTooltipDelay / h.frame_time()) + 4;
    for (int i = 0; i < frames; ++i) frame();
  }
};

TEST(ExplorerSubmenus, LinkIsAlwaysGreyedSaysWhyAndNeverOpens) {
  ExplorerHost s;
  s.open();
  // The separator has no label, so the seven rows give six names.
  EXPECT_EQ(s.items_beside("New"), (Labels{"New", "Import", "Link", "Reload", "Dependency manager...", "Send to"}));
  for (const char* label : {"New", "Import", "Send to"}) EXPECT_TRUE(s.find(label)->enabled) << label;
  EXPECT_FALSE(s.find("Link")->enabled);
  EXPECT_FALSE(s.find("Reload")->enabled);  // no package file
  s.rest_on("Link");
  EXPECT_TRUE(s.h.find_text("Not available yet").has_value());
  s.frame(script::click(s.at("Link")));
  s.frame();
  EXPECT_EQ(s.find("Bitmap"), nullptr);
  EXPECT_FALSE(s.chosen.has_value());

  // This row has an empty action id, and it shows the same hover text as Link. Moving on to an
  // enabled row must take the text away again.
  s.rest_on("Dependency manager...");
  EXPECT_TRUE(s.h.find_text("Not available yet").has_value());
  s.rest_on("New");
  EXPECT_FALSE(s.h.find_text("Not available yet").has_value());
}

TEST(ExplorerSubmenus, ResourcesTreeNewOffersOnlyFolder) {
  // A new host for each round starts with no choice made, so the second round cannot pass on the
  // first one's result.
  for (bool resources : {false, true}) {
    SCOPED_TRACE(resources);
    ExplorerHost s;
    s.resources_tree = resources;
    s.open();
    s.hover("New");
    EXPECT_EQ(s.items_beside("Folder"), resources ? (Labels{"Folder"}) : (Labels{"Graph", "Function Graph", "Folder"}));
    s.click("Folder");
    EXPECT_EQ(s.chosen, std::optional<std::string>("folder.create"));
    EXPECT_FALSE(s.is_open());
  }
}

TEST(ExplorerSubmenus, ChildrenFollowTheEnableRule) {
  ExplorerHost s;
  s.open();
  s.hover("Import");
  EXPECT_TRUE(s.find("Bitmap")->enabled);
  s.click("Bitmap");
  EXPECT_EQ(s.chosen, std::optional<std::string>("file.importBitmap"));

  // A submenu is enabled whatever its children's state.
  constexpr MenuChild kOutputs[] = {{"Compute outputs", "ui.explorer.computeOutputs"}};
  s.contents = [&](tk::Ui& m) {
    explorer_submenu(m, MenuEntry::submenu("Outputs", kOutputs), true, s.flags, false, s.chosen);
  };
  // Clears the "file.importBitmap" left from above. Without this the final check could not tell
  // whether the greyed child had been chosen.
  s.chosen.reset();
  s.open();
  EXPECT_TRUE(s.find("Outputs")->enabled);
  s.hover("Outputs");
  EXPECT_FALSE(s.find("Compute outputs")->enabled);
  s.click("Compute outputs");
  EXPECT_FALSE(s.chosen.has_value());

  // Each row sets only the flags it needs, the others stay at their defaults. Paste follows the
  // clipboard and ignores the package file, an empty id stays disabled even with four flags set,
  // and creating a folder needs no flag.
  const struct {
    const char* id;
    ExplorerActionFlags flags;
    bool want;
  } rules[] = {
      {"", {true, true, true, true}, false},
      {"file.reload", {}, false},
      {"file.reload", {.package_file = true}, true},
      {"ui.explorer.showInFolder", {.package_file = true}, true},
      {"explorer.paste", {.package_file = true}, false},
      {"explorer.paste", {.clipboard = true}, true},
      {"ui.explorer.openDependencies", {.external_dependencies = true}, true},
      {"ui.explorer.exportMaterial", {.clipboard = true, .package_file = true}, false},
      {"ui.explorer.viewOutputs", {.outputs = true}, true},
      {"folder.create", {}, true},
  };
  for (const auto& r : rules) EXPECT_EQ(explorer_action_enabled(r.flags, r.id), r.want) << r.id;
}

TEST(ExplorerSubmenus, LabelsTranslateActionIdsDoNot) {
  set_interface_language("ar");
  ExplorerHost s;
  s.open();
  ASSERT_NE(s.find(tr("New")), nullptr);
  s.hover(tr("New"));
  s.click(tr("Graph"));
  // The clicked label was translated, yet the stored action id has to be the same as in English.
  EXPECT_EQ(s.chosen, std::optional<std::string>("ui.newGraph"));
  set_interface_language("en");
}

// ---- Library entry menu ----

TEST(LibraryEntryMenu, FavouritesByExactIdAndOneRequestPerItem) {
  MenuHost s;
  LibraryEntry entry;
  entry.id = "blur";
  entry.label = "Blur";
  // "Blur" matches the entry's label but not its id "blur", so the menu still offers to add it.
  // Only the exact id, pushed further down, turns the item into "Remove from Favorites".
  std::vector<std::string> favourites = {"Blur", "noise"};
  bool add_allowed = false;
  std::optional<LibraryEntry> pending_add;
  std::optional<std::string> pending_toggle;
  s.contents = [&](tk::Ui& m) {
    library_entry_menu(m, entry, add_allowed, favourites, pending_add, pending_toggle);
  };
  s.open();
  EXPECT_EQ(s.items_beside("Add to graph"), (Labels{"Add to graph", "Add to Favorites"}));
  EXPECT_FALSE(s.find("Add to graph")->enabled);
  s.click("Add to graph");
  EXPECT_FALSE(pending_add.has_value());
  // A click on a greyed item leaves the menu open, which is why the next click works without
  // opening it again.
  EXPECT_TRUE(s.is_open());

  s.click("Add to Favorites");
  EXPECT_EQ(pending_toggle, std::optional<std::string>("blur"));
  EXPECT_FALSE(pending_add.has_value());
  EXPECT_FALSE(s.is_open());

  favourites.push_back("blur");
  add_allowed = true;
  // A value already waiting here shows that "Add to graph" leaves the other request untouched
  // instead of clearing it.
  pending_toggle = "earlier";
  s.open();
  EXPECT_EQ(s.items_beside("Add to graph"), (Labels{"Add to graph", "Remove from Favorites"}));
  s.click("Add to graph");
  EXPECT_EQ(pending_add, std::optional<LibraryEntry>(entry));
  EXPECT_EQ(pending_toggle, std::optional<std::string>("earlier"));
}

TEST(LibraryLists, TheTwoAreasScrollApart) {
  tk::testing::Harness h{{400.f, 300.f}};
  tk::ScrollAreaOutput cats, items;
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    const tk::Rect all = root.available_rect();
    // The halves stop 5 pixels short of the centre on either side, leaving a 10 pixel gap so that
    // the two areas never overlap.
    tk::Ui left = root.child_in({all.min, {all.center().x - 5.f, all.max.y}}, tk::Layout::top_down());
    cats = library_category_list_area(left, [](tk::Ui& list) {
      for (int i = 0; i < 60; ++i) tk::label(list, "category " + std::to_string(i));
    });
    tk::Ui right = root.child_in({{all.center().x + 5.f, all.min.y}, all.max}, tk::Layout::top_down());
    items = library_entry_list_area(right, [](tk::Ui& list) {
      for (int i = 0; i < 60; ++i) tk::label(list, "entry " + std::to_string(i));
    });
  };
  h.step(ui);
  // Equal ids would make the two lists share one scroll position.
  EXPECT_NE(cats.id, items.id);
  h.move(items.inner_rect.center());
  // The pointer move gets a frame of its own before the wheel event, so the right-hand area is
  // already under the pointer when the wheel turns.
  h.step(ui);
  h.push(tk::ev::MouseWheel{{0.f, -120.f}});
  h.step(ui);
  h.step(ui);
  EXPECT_GT(items.offset, 0.f);
  EXPECT_EQ(cats.offset, 0.f);
}

}  // namespace menu_sections_test
}  // namespace olv::gui
