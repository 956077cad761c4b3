/*
 * Drives the explorer panel inside a running app with made-up pointer and key input, then checks
 * what came of it: rows in the accessibility tree, engine commands with their JSON arguments,
 * toasts and shell state. Most tests build a small PackageDocument, hand it to Fixture, and find
 * rows by label to click or drag them. Fixture works in one of two ways: the real session runs
 * commands and ran() reads them back, or a fake engine records them in sent and replies through
 * answer. Input takes effect frame by frame, so events are followed by steps before results are
 * read. Some tests call the label, menu, flag and action functions directly, without any drawing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/explorer/explorer_actions.hpp"
#include "gui/explorer/explorer_panel.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace explorer_panel_test {

namespace tk = vrell::tk;
using testing::AppHarness;
using Labels = std::vector<std::string>;

// Built on the graph item so that the document and graph are filled in exactly as the panel's own
// helper does it; the tests compare whole items, so a field set differently here would fail them.
ExplorerItem explorer_node_item(std::uint64_t document, std::size_t graph, std::uint64_t node) {
  ExplorerItem i = explorer_graph_item(document, graph);
  i.kind = ExplorerItem::Kind::Node;
  i.node = node;
  return i;
}

// Without bytes, data keeps its default, which is the state the tree marks with a warning on the
// resource's row.
Resource resource(std::string name, std::string folder, bool with_bytes = true) {
  Resource r;
  r.name = std::move(name);
  r.folder = std::move(folder);
  // Copied from r.name because the parameter name has already been moved from.
  r.file_name = r.name;
  if (with_bytes) r.data = ResourceData(std::vector<std::uint8_t>{1, 2, 3});
  return r;
}

// An empty folder puts the graph directly under the package row.
Graph graph_in(std::string name, std::string folder) {
  Graph g(std::move(name));
  g.folder = std::move(folder);
  return g;
}

// The caller picks the id, so that expected arguments such as {"ids":[7]} can be written out
// literally.
Node io_node(NodeId id, std::string def, std::string label) {
  Node n;
  n.id = id;
  n.def = std::move(def);
  n.label = std::move(label);
  return n;
}

// Graph "g" in "materials", folders "b/c" and "materials", a texture in
// "Resources", and graph "h" at the root holding the output node 7 "Out".
PackageDocument tree_document() {
  // The order of the graphs matters: g gets index 0 and h index 1, and the commands, items and
  // menus in the tests address graphs by these indexes. Graphs appended by a test start at 2.
  PackageDocument doc("pk");
  doc.graphs.push_back(graph_in("g", "materials"));
  Graph h = graph_in("h", "");
  h.nodes.push_back(io_node(7, "output", "Out"));
  doc.graphs.push_back(std::move(h));
  // The list is unsorted and names "b/c" without a separate "b". The tree still shows a row for b
  // and puts the folders in order, so rows do not simply mirror this list.
  doc.folders = {"materials", "b/c", "Resources"};
  doc.resources.push_back(resource("wood.png", "Resources"));
  return doc;
}

// Owns the app under test. The fake engine hook captures this, so a Fixture has to stay where it
// was constructed and must not be moved.
struct Fixture {
  std::unique_ptr<AppHarness> h;
  std::vector<std::pair<std::string, std::string>> sent;  // with a fake engine
  // Left empty, the fake engine reports success with an empty object for every command. Set it to
  // return particular results or failures; it can be replaced in the middle of a test.
  std::function<std::expected<Json, EngineError>(std::string_view, const Json&)> answer;

  explicit Fixture(PackageDocument doc, bool fake_engine = false, tk::Vec2 size = {1600.f, 960.f}) {
    h = std::make_unique<AppHarness>(Session(std::move(doc), std::make_shared<SbsLibrary>()), UiState{}, size);
    // The Library's category rows are tree items too: keep them out of the listings read here.
    h->app().panel_bodies.library_browser = nullptr;
    if (fake_engine)
      h->app().shell.run_engine = [this](Session&, std::string_view id, const Json& args) {
        // Recorded before answer is asked, so a command that is made to fail still shows up in
        // sent.
        sent.emplace_back(std::string(id), json_text(args));
        if (answer) return answer(id, args);
        return std::expected<Json, EngineError>(Json(JsonObject{}));
      };
    // Draws before the constructor returns, so a test can look up rows straight away.
    step(2);
  }
  OlvenicApp& app() { return h->app(); }
  void step(int n = 1) { h->run(n); }
  const tk::AccessTree& access() { return h->toolkit().access(); }
  // Returns the first tree row with this label, so a document needs distinct labels for the rows a
  // test looks up. Null means the row is not drawn at present, which includes rows scrolled out of
  // sight. The pointer leads into the toolkit's own tree: look the row up again after a step
  // instead of keeping it.
  const tk::AccessNode* row(std::string_view label) {
    for (const tk::AccessNode& n : access().nodes)
      if (n.role == tk::AccessRole::TreeItem && n.label == label) return &n;
    return nullptr;
  }
  // Tree rows win over other nodes with the same label; the fallback is what lets the same call
  // find menu entries such as "Copy". A missing label records a failure but does not stop the
  // test, which carries on with the point (0, 0).
  tk::Vec2 at(std::string_view label) {
    const tk::AccessNode* n = row(label);
    if (n == nullptr) n = access().find_by_label(label);
    if (n == nullptr) ADD_FAILURE() << "no row " << label;
    return n != nullptr ? n->rect.center() : tk::Vec2{};
  }
  Labels rows() {
    Labels out;
    for (const tk::AccessNode& n : access().nodes)
      if (n.role == tk::AccessRole::TreeItem) out.push_back(n.label);
    return out;
  }
  void input(void (*fn)(tk::testing::Harness&, tk::Vec2, tk::PointerButton), tk::Vec2 p,
             tk::PointerButton b = tk::PointerButton::Primary) {
    fn(h->toolkit(), p, b);
    step();
  }
  // Move, press and release get a frame each, so the panel sees the pointer resting on the target
  // before the button goes down.
  void click(tk::Vec2 p, tk::PointerButton b = tk::PointerButton::Primary) {
    h->toolkit().move(p);
    step();
    h->toolkit().press(p, b);
    step();
    h->toolkit().release(p, b);
    step();
  }
  // The second press follows the first release directly, which keeps the two clicks close enough
  // together to count as a double click.
  void double_click(tk::Vec2 p) {
    click(p);
    h->toolkit().press(p);
    step();
    h->toolkit().release(p);
    step();
  }
  // Both points are worked out by the caller before the drag starts, so they refer to the layout
  // as it was then. The two frames at the end let the drop run and the tree be drawn again.
  void drag(tk::Vec2 from, tk::Vec2 to) {
    h->toolkit().move(from);
    step();
    h->toolkit().press(from);
    step();
    // Travels in quarters, so the panel sees real movement with the button held: from x = 0 to x =
    // 40 the pointer visits 10, 20, 30 and 40. The last move lands on the target itself, before
    // the release.
    for (int i = 1; i <= 4; ++i) {
      h->toolkit().move(from + (to - from) * (static_cast<float>(i) / 4.f));
      step();
    }
    h->toolkit().release(to);
    step(2);
  }
  // Engine commands the real session ran, as "id args".
  Labels ran(std::string_view id) {
    // Covers everything since construction or the last clear_commands(), in the order it ran.
    // Filtering by id loses the order between different commands; tests that care about that
    // compare sent instead.
    Labels out;
    for (const auto& c : h->commands())
      if (c.id == id) out.push_back(json_text(c.args));
    return out;
  }
  Labels toasts() {
    Labels out;
    for (const Toast& t : app().messages.toasts) out.push_back(t.text);
    return out;
  }
};

TEST(ExplorerTree, AnEmptyPackageIsOneLeafRowUntilItHoldsSomething) {
  Fixture f(PackageDocument("pk"));
  EXPECT_EQ(f.rows(), (Labels{"pk"}));
  EXPECT_EQ(f.access().find_by_label("Collapse"), nullptr);

  PackageState& p = f.app().session.package;
  p.document.resources.push_back(resource("wood.png", "Resources", false));
  // The resource was added behind the session's back, so the package has to be flagged by hand;
  // this accounts for the star in "pk*". The "Resources" row comes from the resource's folder
  // alone, since the folder list is still empty.
  p.mark_changed();
  f.step();
  EXPECT_EQ(f.rows(), (Labels{"pk*", "Resources", "wood.png"}));
  EXPECT_LT(f.row("Resources")->rect.min.x, f.row("wood.png")->rect.min.x);
  // A resource without bytes is marked.
  bool marked = false;
  for (const tk::AccessNode& n : f.access().nodes) marked = marked || n.value == "Warnings for wood.png";
  EXPECT_TRUE(marked);
}

TEST(ExplorerTree, FoldersInByteOrderNestedAndDrawnNoDeeperThan64) {
  Fixture f(tree_document());
  // Byte order puts the capital R of "Resources" before b and m. Within a level folders come
  // before graphs, which is why h follows "materials" and everything in it, and the output node
  // sits below its graph.
  EXPECT_EQ(f.rows(), (Labels{"pk", "Resources", "wood.png", "b", "c", "materials", "g", "h", "Out"}));
  EXPECT_LT(f.row("b")->rect.min.x, f.row("c")->rect.min.x);
  EXPECT_EQ(f.row("b")->rect.min.x, f.row("materials")->rect.min.x);
  // Leaf rows line up with the rows that have an arrow.
  EXPECT_EQ(f.row("g")->rect.min.x, f.row("c")->rect.min.x);
  EXPECT_EQ(f.row("h")->rect.min.x, f.row("b")->rect.min.x);

  PackageDocument deep("deep");
  std::string path;
  // Builds the single path "f1/f2/.../f66". Only the deepest folder is listed; its 65 ancestors
  // follow from the path.
  for (int i = 1; i <= 66; ++i) path += (i > 1 ? "/f" : "f") + std::to_string(i);
  deep.folders = {path};
  Fixture d(std::move(deep));
  // The whole tree on one tall screen.
  tk::testing::Harness tall({2400.f, 4000.f});
  ExplorerPanelState state;
  tall.step([&](tk::Context& ctx) {
    tk::Ui ui = tk::central_ui(ctx);
    explorer_panel(d.app(), ui, state);
  });
  Labels rows;
  for (const tk::AccessNode& n : tall.access().nodes)
    if (n.role == tk::AccessRole::TreeItem) rows.push_back(n.label);
  // With f1 at depth 0, f65 is at depth 64, the last one drawn, and f66 is left out. One package
  // row and 65 folders make 66. The assertion is fatal because back() below needs a row.
  ASSERT_EQ(rows.size(), 66u);  // the package and f1 .. f65
  EXPECT_EQ(rows.back(), "f65");
}

TEST(ExplorerTree, PackageLabelsSectionsAndWarnings) {
  // The function under test appends to a string it is given; starting from an empty one each time
  // keeps the cases apart.
  const auto package_section_label = [](const std::string* path, std::string_view name, bool modified) {
    std::string label;
    append_package_section_label(label, path, name, modified);
    return label;
  };
  // The label is the last part of the path, and a backslash separates parts as well as a slash
  // does. A null path stands for a package without a file, which falls back to the document's
  // name.
  const std::string win = "C:\\pk\\a.sbs";
  EXPECT_EQ(package_section_label(&win, "doc", false), "a.sbs");
  EXPECT_EQ(package_section_label(&win, "doc", true), "a.sbs*");
  const std::string unix_path = "/home/u/m.olvx";
  EXPECT_EQ(package_section_label(&unix_path, "doc", false), "m.olvx");
  EXPECT_EQ(package_section_label(nullptr, "doc", false), "doc");

  PackageDocument only_resources("p");
  // The bare "Resources" folder does not count as content to fold away, but a folder below it
  // does, also when the root is written in lower case.
  only_resources.folders = {"Resources"};
  EXPECT_FALSE(package_section_collapsible(only_resources));
  only_resources.folders = {"resources/x"};
  EXPECT_TRUE(package_section_collapsible(only_resources));
  // Empty texts are skipped and leave no blank line, while line breaks inside a text are kept.
  EXPECT_EQ(package_warnings_text({"a\nb", "", "c"}), "a\nb\nc");
}

TEST(ExplorerTree, GraphDropsMoveIntoTheRowsFolderButNotIntoResources) {
  Fixture f(tree_document());
  f.drag(f.at("h"), f.at("materials"));
  EXPECT_EQ(f.ran("explorer.move"), (Labels{R"({"graph":1,"parent":"materials"})"}));

  f.h->clear_commands();
  // By now h has moved but g is still in "materials". Neither the Resources folder nor a resource
  // inside it accepts a graph, so no command is sent at all, as opposed to one that fails.
  f.drag(f.at("g"), f.at("Resources"));
  f.drag(f.at("g"), f.at("wood.png"));
  f.drag(f.at("b"), f.at("b") + tk::Vec2{30.f, 2.f});  // let go over its own row
  EXPECT_TRUE(f.ran("explorer.move").empty());

  // A folder dropped on a graph row lands in that graph's folder.
  f.drag(f.at("c"), f.at("g"));
  EXPECT_EQ(f.ran("explorer.move"), (Labels{R"({"folder":"b/c","parent":"materials"})"}));
  EXPECT_TRUE(f.row("c") != nullptr);
  // The folder keeps its own name and changes only its parent: "b/c" becomes "materials/c".
  EXPECT_EQ(f.app().session.package.document.folder_paths().count("materials/c"), 1u);
}

TEST(ExplorerTree, ANodeRowDoubleClickOpensSelectsAndShowsIt) {
  Fixture f(tree_document(), true);
  const tk::Vec2 out = f.at("Out");
  f.click(out);
  EXPECT_TRUE(f.sent.empty());
  // Document 0, graph 1 (h), node 7. The single click changes the selection in the shell and sends
  // nothing to the engine.
  EXPECT_EQ(f.app().shell.selected_explorer_item, explorer_node_item(0, 1, 7));
  f.double_click(out);
  // The order is part of the check. The graph is opened first, and the rest depends on that
  // succeeding, as the second half of the test shows.
  std::vector<std::pair<std::string, std::string>> want{{"graph.open", R"({"graph":1})"},
                                                        {"graph.annotation.select", "{}"},
                                                        {"graph.select", R"({"ids":[7]})"},
                                                        {"view.2d", R"({"node":7})"}};
  EXPECT_EQ(f.sent, want);

  f.sent.clear();
  f.answer = [](std::string_view id, const Json&) -> std::expected<Json, EngineError> {
    if (id == "graph.open") return std::unexpected(EngineError(EngineError::Plain{"no"}));
    return Json(JsonObject{});
  };
  // Idle frames set this double click apart from the clicks before it, so they are not counted
  // together.
  f.step(20);
  f.double_click(out);
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].first, "graph.open");
}

TEST(ExplorerTree, ClicksSelectAndShowPropertiesAndOpenAGraph) {
  Fixture f(tree_document());
  // Nothing selected: the current graph's row shows as selected.
  EXPECT_EQ(f.row("g")->selected, std::optional<bool>(true));
  f.click(f.at("wood.png"));
  EXPECT_EQ(f.app().shell.selected_explorer_item, explorer_resource_item(0, "wood.png"));
  f.step();
  EXPECT_EQ(f.row("g")->selected, std::optional<bool>(false));
  EXPECT_EQ(f.row("wood.png")->selected, std::optional<bool>(true));

  f.click(f.at("b"));
  EXPECT_EQ(f.app().shell.inspected_item, (InspectedItem{0, "b"}));
  // One click on a graph shows it in Properties and opens it on the canvas.
  f.click(f.at("h"));
  EXPECT_EQ(f.app().shell.inspected_graph, (InspectedGraph{0, 1}));
  EXPECT_FALSE(f.app().shell.inspected_item.has_value());
  EXPECT_EQ(f.ran("graph.open"), (Labels{R"({"graph":1})"}));
  EXPECT_EQ(f.app().session.package.active_graph, 1u);
  // A double click opens nothing more.
  f.step(20);
  f.double_click(f.at("h"));
  EXPECT_EQ(f.ran("graph.open"), (Labels{R"({"graph":1})"}));
  // The right button only selects.
  f.step(20);
  f.click(f.at("g"), tk::PointerButton::Secondary);
  EXPECT_EQ(f.ran("graph.open"), (Labels{R"({"graph":1})"}));
}

TEST(ExplorerTree, AGraphShownFromElsewhereScrollsIntoViewOnce) {
  PackageDocument doc("pk");
  // Forty rows do not fit into a window 640 high, so the tree has to scroll.
  for (int i = 0; i < 40; ++i) doc.graphs.push_back(Graph("graph" + std::to_string(i)));
  Fixture f(std::move(doc), false, {960.f, 640.f});
  // The tree's scroll area: the one holding the package row.
  tk::Rect tree;
  // Several nested scroll areas could contain the row's centre; the last match in tree order is
  // kept.
  for (const tk::AccessNode& n : f.access().nodes)
    if (n.role == tk::AccessRole::ScrollView && f.row("pk") && n.rect.contains(f.row("pk")->rect.center())) tree = n.rect;
  ASSERT_GT(tree.height(), 0.f);
  // Rows out of sight are not drawn; a row half in sight is not in view.
  const auto in_view = [&](std::string_view label) {
    const tk::AccessNode* r = f.row(label);
    // Half a unit of slack at the lower right corner lets a row that ends flush with the area's
    // edge count as in view.
    return r != nullptr && tree.contains(r->rect.min) && tree.contains(r->rect.max - tk::Vec2{0.5f, 0.5f});
  };
  ASSERT_TRUE(in_view("graph0"));
  ASSERT_FALSE(in_view("graph39"));  // the fixture's point: the last graph is below the visible part

  // Opened by a command (as New graph, Open or undo do): its row comes into view.
  ASSERT_TRUE(run_document_command(f.app().shell, "graph.open", *parse_json(R"({"graph":39})")));
  f.step(2);
  EXPECT_TRUE(in_view("graph39"));
  EXPECT_FALSE(in_view("graph0"));

  // Only once: the user may scroll away from it afterwards.
  f.h->toolkit().move(f.at("graph39"));
  f.step();
  // Far more than the height of the list, so the tree ends up at its top. If the panel kept
  // scrolling to the current graph, graph39 would be back in view after the next two frames.
  f.h->toolkit().push(tk::ev::MouseWheel{{0.f, 2000.f}});
  f.step(2);
  EXPECT_TRUE(in_view("graph0"));
  EXPECT_FALSE(in_view("graph39"));
}

// ---- menus ----

Labels menu_labels(std::span<const MenuEntry> table) {
  // Separators become "-", so a table's grouping is compared along with its entries.
  Labels out;
  for (const MenuEntry& e : table) out.push_back(e.kind == MenuEntry::Kind::Separator ? "-" : std::string(e.label));
  return out;
}

TEST(ExplorerMenus, TablesByItemKind) {
  EXPECT_EQ(menu_labels(explorer_menu_table(explorer_package_item(0))),
            (Labels{"New", "Import", "Link", "-", "Reload", "Save", "Save as...", "Save a copy as...", "-",
                    "Export material...", "Export with dependencies...", "Send to", "-", "Copy", "Paste",
                    "Close package", "-", "Compute outputs", "Show in folder...", "Dependency manager...",
                    "Open dependencies"}));
  // The Resources root offers neither Rename nor Remove, but folders below it do. The root is
  // recognised without regard to case, as "resources/textures" gets the resource menu too.
  EXPECT_EQ(menu_labels(explorer_menu_table(explorer_folder_item(0, "Resources"))), (Labels{"New", "Import"}));
  EXPECT_EQ(menu_labels(explorer_menu_table(explorer_folder_item(0, "resources/textures"))),
            (Labels{"New", "Import", "-", "Rename", "Remove"}));
  EXPECT_EQ(menu_labels(explorer_menu_table(explorer_folder_item(0, "materials"))),
            (Labels{"New", "-", "Copy", "Paste", "Remove", "Rename"}));
  EXPECT_EQ(menu_labels(explorer_menu_table(explorer_graph_item(0, 0))),
            (Labels{"Open", "Copy", "Paste", "Remove", "Rename", "-", "View outputs in 3D view", "Compute outputs",
                    "Export outputs...", "Export material..."}));
  EXPECT_EQ(menu_labels(explorer_menu_table(explorer_resource_item(0, "a"))), (Labels{"Add to graph"}));
  EXPECT_TRUE(explorer_menu_table(explorer_node_item(0, 0, 1)).empty());
}

TEST(ExplorerMenus, FlagsFollowThePackage) {
  PackageDocument doc = tree_document();
  // The function graph gets index 2, after g and h.
  doc.graphs.push_back(Graph("fn"));
  doc.graphs.back().function = FunctionGraph{};
  Session s(doc, std::make_shared<SbsLibrary>());
  ExplorerActionFlags f = explorer_action_flags(s, explorer_package_item(0), false);
  EXPECT_FALSE(f.clipboard);
  EXPECT_FALSE(f.external_dependencies);
  EXPECT_TRUE(f.outputs);
  EXPECT_FALSE(explorer_action_flags(s, explorer_graph_item(0, 2), false).outputs);
  // Index 9 is past the last graph; the flag is simply false and nothing is read out of range.
  EXPECT_FALSE(explorer_action_flags(s, explorer_graph_item(0, 9), false).outputs);

  s.package.document.dependencies["sbs://functions.sbs"] = nullptr;
  s.package.document.dependencies["unsaved:3"] = nullptr;
  EXPECT_FALSE(explorer_action_flags(s, explorer_package_item(0), true).external_dependencies);
  s.package.document.dependencies["../lib/wood.sbs"] = nullptr;
  EXPECT_TRUE(explorer_action_flags(s, explorer_package_item(0), true).external_dependencies);

  // Removes g and h and leaves the function graph alone in the package, which then has no outputs
  // to compute.
  s.package.document.graphs.erase(s.package.document.graphs.begin(), s.package.document.graphs.begin() + 2);
  EXPECT_FALSE(explorer_action_flags(s, explorer_package_item(0), false).outputs);
}

TEST(ExplorerMenus, PackageRowMenuDrawnAndPasteOnlyAfterCopy) {
  Fixture f(tree_document());
  f.click(f.at("pk"), tk::PointerButton::Secondary);
  const auto enabled = [&](std::string_view label) {
    const tk::AccessNode* n = f.access().find_by_label(label);
    if (n == nullptr) ADD_FAILURE() << label;
    return n != nullptr && n->enabled;
  };
  for (const char* off : {"Link", "Export with dependencies...", "Dependency manager...", "Reload",
                          "Show in folder...", "Paste", "Open dependencies"})
    EXPECT_FALSE(enabled(off)) << off;
  for (const char* on : {"New", "Import", "Save", "Copy", "Compute outputs", "Close package"})
    EXPECT_TRUE(enabled(on)) << on;
  // Disabled entries look disabled: Link and Reload in the weak text
  // colour, Save in the normal one; Link tells why when the pointer rests
  // on it.
  const auto colour = [&](std::string_view text) {
    // The whole text has to match, so "Save" does not pick up "Save as...".
    for (const tk::PaintRecord& r : f.h->toolkit().records())
      if (r.kind == tk::PaintKind::Text && r.text == text) return r.fill;
    ADD_FAILURE() << "no text " << text;
    return tk::Color32{};
  };
  const tk::Color32 weak = tk::disabled_text_color(f.h->ctx().style().visuals);
  EXPECT_EQ(colour("Link"), weak);
  EXPECT_EQ(colour("Reload"), weak);
  EXPECT_NE(colour("Save"), weak);
  f.h->toolkit().move(f.at("Link"));
  f.step();
  // The hint appears only after the pointer has rested for a while; moving the clock forward
  // stands in for the wait.
  f.h->toolkit().clock().advance(1.0);
  f.step(2);
  bool hint = false;
  for (const tk::PaintRecord& r : f.h->toolkit().records()) hint = hint || r.text == "Not available yet";
  EXPECT_TRUE(hint) << "no hover text on Link";
  f.click(f.at("Copy"));
  EXPECT_EQ(f.ran("explorer.copy"), (Labels{"{}"}));
  // The menu is opened on another row, which shows that the copy is available across the tree and
  // not just where it was made.
  f.click(f.at("b"), tk::PointerButton::Secondary);
  EXPECT_TRUE(enabled("Paste"));
}

TEST(ExplorerMenus, NewFolderFromThePackageRow) {
  Fixture f(tree_document());
  f.click(f.at("pk"), tk::PointerButton::Secondary);
  // Hovering is enough to open the submenu, but it takes a few frames before its entries can be
  // found.
  f.h->toolkit().move(f.at("New"));
  f.step(3);
  f.click(f.at("Folder"));
  // The package row stands for the root, hence the empty parent. The name takes the first free
  // number, here 1.
  EXPECT_EQ(f.ran("folder.create"), (Labels{R"({"name":"Untitled_Folder_1","parent":""})"}));
  EXPECT_EQ(f.app().shell.selected_explorer_item, explorer_folder_item(0, "Untitled_Folder_1"));
  EXPECT_EQ(f.app().shell.inspected_item, (InspectedItem{0, "Untitled_Folder_1"}));
  f.step();
  EXPECT_NE(f.row("Untitled_Folder_1"), nullptr);

  // In the resources tree "New" offers only "Folder".
  f.click(f.at("Resources"), tk::PointerButton::Secondary);
  f.h->toolkit().move(f.at("New"));
  f.step(3);
  EXPECT_EQ(f.access().find_by_label("Function Graph"), nullptr);
  EXPECT_NE(f.access().find_by_label("Folder"), nullptr);
}

// ---- actions ----

TEST(ExplorerActions, ComputeOutputsSumsTimesAndCountsFailedNodes) {
  PackageDocument doc = tree_document();
  // A function graph in the package is passed over: only graphs 0 and 1 are cooked below.
  doc.graphs.push_back(Graph("fn"));
  doc.graphs.back().function = FunctionGraph{};
  Fixture f(std::move(doc), true);
  f.answer = [](std::string_view id, const Json& args) -> std::expected<Json, EngineError> {
    if (id != "graph.cook") return Json(JsonObject{});
    const bool first = json_text(*args.get("graph")) == "0";
    // Of the three nodes only the one with "bad" counts as failed: a null error is no error, and
    // an entry that is not an object, like 7, is ignored.
    return *parse_json(first ? R"({"ms":10.4,"nodes":[{"error":null},{"error":"bad"},7]})"
                             : R"({"ms":20.3,"nodes":[{"id":1}]})");
  };
  compute_explorer_outputs(f.app(), ExplorerItem::Kind::Package, 0);
  ASSERT_EQ(f.sent.size(), 2u);
  EXPECT_EQ(f.sent[0].second, R"({"full":true,"graph":0})");
  EXPECT_EQ(f.sent[1].second, R"({"full":true,"graph":1})");
  ASSERT_FALSE(f.app().messages.toasts.empty());
  // The times are added before rounding: 10.4 + 20.3 = 30.7, shown as 31. Rounding each graph
  // first would give 30.
  EXPECT_EQ(f.app().messages.toasts.back().text, "Computed 2 graph(s) in 31 ms; 1 node(s) failed: see the graph");
  EXPECT_TRUE(f.app().messages.toasts.back().error);

  // One graph, nothing failed: a plain toast. A failure ends without one.
  f.sent.clear();
  compute_explorer_outputs(f.app(), ExplorerItem::Kind::Graph, 1);
  EXPECT_EQ(f.app().messages.toasts.back().text, "Computed 1 graph(s) in 20 ms");
  EXPECT_FALSE(f.app().messages.toasts.back().error);
  const std::size_t toasts = f.app().messages.toasts.size();
  f.answer = [](std::string_view, const Json&) -> std::expected<Json, EngineError> {
    return std::unexpected(EngineError(EngineError::Plain{"cook failed"}));
  };
  compute_explorer_outputs(f.app(), ExplorerItem::Kind::Package, 0);
  // One call comes from the single graph above, since sent was not cleared in between, and one
  // from this run, which gave up before graph 1.
  EXPECT_EQ(f.sent.size(), 2u);  // stopped after the first
  EXPECT_EQ(f.app().messages.toasts.size(), toasts + 1);  // the failure's own toast only
}

TEST(ExplorerActions, NewGraphsAndFoldersGoIntoTheItemsFolder) {
  Fixture f(tree_document(), true);
  f.answer = [](std::string_view id, const Json&) -> std::expected<Json, EngineError> {
    // The reply deliberately differs from the requested "Untitled_Folder_1": the selection and
    // Properties must follow the path the engine reports, not the name that was asked for.
    if (id == "folder.create") return *parse_json(R"({"folder":"materials/Untitled_Folder_2"})");
    return Json(JsonObject{});
  };
  run_explorer_action(f.app(), explorer_resource_item(0, "wood.png"), "ui.newGraph");
  run_explorer_action(f.app(), explorer_package_item(0), "ui.newFunctionGraph");
  run_explorer_action(f.app(), explorer_graph_item(0, 0), "folder.create");
  // The target folder depends on the item: a resource or a graph gives the folder it is in, and
  // the package gives the root.
  std::vector<std::pair<std::string, std::string>> want{
      {"file.new", R"({"folder":"Resources","kind":"material","name":"Untitled_Graph_1","template":"empty"})"},
      {"file.new", R"({"folder":"","kind":"function","name":"Untitled_Function_Graph_1","template":"empty"})"},
      {"folder.create", R"({"name":"Untitled_Folder_1","parent":"materials"})"}};
  EXPECT_EQ(f.sent, want);
  EXPECT_EQ(f.app().shell.selected_explorer_item, explorer_folder_item(0, "materials/Untitled_Folder_2"));
  EXPECT_EQ(f.app().shell.inspected_item, (InspectedItem{0, "materials/Untitled_Folder_2"}));

  // Other ids run with the item's arguments; rename opens the window.
  f.sent.clear();
  run_explorer_action(f.app(), explorer_graph_item(0, 1), "graph.delete");
  run_explorer_action(f.app(), explorer_folder_item(0, "b/c"), "explorer.paste");
  run_explorer_action(f.app(), explorer_resource_item(0, "wood.png"), "graph.resource.add");
  want = {{"graph.delete", R"({"graph":1})"},
          {"explorer.paste", R"({"folder":"b/c"})"},
          {"graph.resource.add", R"({"document":0,"resource":"wood.png"})"}};
  EXPECT_EQ(f.sent, want);
  run_explorer_action(f.app(), explorer_folder_item(0, "b/c"), "folder.rename");
  ASSERT_TRUE(f.app().shell.rename_dialog.has_value());
  // The dialog starts with the last part of the path, "c", not the whole "b/c".
  EXPECT_EQ(f.app().shell.rename_dialog->name, "c");
  // An item whose folder is gone does nothing.
  f.sent.clear();
  run_explorer_action(f.app(), explorer_folder_item(0, "nowhere"), "explorer.paste");
  EXPECT_TRUE(f.sent.empty());
}

TEST(ExplorerActions, OpenDependenciesOpensFilesBesideThePackage) {
  Fixture f(tree_document(), true);
  PackageState& p = f.app().session.package;
  p.path = "/work/pk/main.sbs";
  p.document.dependencies["sbs://functions.sbs"] = nullptr;
  p.document.dependencies["unsaved:2"] = nullptr;
  p.document.dependencies["../lib/wood.sbs"] = nullptr;
  p.document.dependencies["/abs/stone.sbs"] = nullptr;
  run_explorer_action(f.app(), explorer_package_item(0), "ui.explorer.openDependencies");
  // Relative paths are resolved against the package file's directory: "/work/pk" with
  // "../lib/wood.sbs" gives "/work/lib/wood.sbs". Absolute paths stay as they are, and the two
  // entries that are not files are skipped.
  std::vector<std::pair<std::string, std::string>> want{{"file.open", R"({"path":"/work/lib/wood.sbs"})"},
                                                        {"file.open", R"({"path":"/abs/stone.sbs"})"}};
  EXPECT_EQ(f.sent, want);
}

TEST(ExplorerActions, ShowInFolderRevealsThePackageFileOrSaysWhyNot) {
  Fixture f(tree_document());
  std::vector<std::string> shown;
  // The hook is shared by the whole process and the replacement refers to the local shown, so it
  // has to be put back before this test returns. Keep the checks in between to EXPECT, because a
  // failing ASSERT would return early and skip that.
  RevealFn saved = explorer_reveal_function();
  explorer_reveal_function() = [&](std::string_view p) -> std::expected<void, std::string> {
    shown.emplace_back(p);
    if (p.ends_with("bad.sbs")) return std::unexpected(std::string("couldn't start it (No such file or directory)"));
    return {};
  };
  reveal_active_package_file(f.app());  // no file: nothing
  EXPECT_TRUE(shown.empty());
  f.app().session.package.path = "/tmp/pk/good.sbs";
  run_explorer_action(f.app(), explorer_package_item(0), "ui.explorer.showInFolder");
  EXPECT_EQ(shown, (Labels{"/tmp/pk/good.sbs"}));
  EXPECT_TRUE(f.toasts().empty());
  f.app().session.package.path = "/tmp/pk/bad.sbs";
  reveal_active_package_file(f.app());
  EXPECT_EQ(f.toasts(), (Labels{"Could not show the package file: couldn't start it (No such file or directory)"}));
  explorer_reveal_function() = saved;
}

TEST(ExplorerPanel, ShortcutsActOnTheSelectionWhileThePointerIsOverTheTree) {
  Fixture f(tree_document());
  // Besides selecting the folder, this leaves the pointer over the tree, which the key press below
  // relies on.
  f.click(f.at("c"));
  f.h->toolkit().key(tk::Key::F2, true).key(tk::Key::F2, false);
  f.step(2);
  ASSERT_TRUE(f.app().shell.rename_dialog.has_value());
  EXPECT_EQ(f.app().shell.rename_dialog->item, explorer_folder_item(0, "b/c"));
  EXPECT_EQ(f.app().shell.rename_dialog->name, "c");

  // Away from the tree the key is not the Explorer's.
  f.app().shell.rename_dialog.reset();
  // The folder stays selected, so the pointer's position is the only thing that differs from the
  // first key press.
  f.h->toolkit().move({900.f, 500.f});
  f.step();
  f.h->toolkit().key(tk::Key::F2, true).key(tk::Key::F2, false);
  f.step(2);
  EXPECT_FALSE(f.app().shell.rename_dialog.has_value());
}

// From the keyboard alone: Tab onto a row selects it without opening it,
// the explorer's keys then act on that row wherever the pointer is, and
// Enter opens the row as its click or double click does.
TEST(ExplorerPanel, TheKeyboardOnARowSelectsItAndEnterOpensIt) {
  Fixture f(tree_document());
  // Parks the pointer away from the tree, so that whatever happens next can only come from
  // keyboard focus.
  f.h->toolkit().move({1500.f, 900.f});
  f.step();
  // Sets the focus directly by the row's id instead of pressing Tab until it gets there. The row
  // has to be drawn, as its pointer is used unchecked.
  const auto focus_row = [&](std::string_view label) {
    f.h->ctx().request_focus(f.row(label)->id);
    f.step(2);
  };
  const auto press = [&](tk::Key k) {
    f.h->toolkit().key(k, true).key(k, false);
    f.step(2);
  };
  focus_row("h");
  EXPECT_EQ(f.app().shell.selected_explorer_item.kind, ExplorerSelection::Kind::Graph);
  EXPECT_TRUE(f.ran("graph.open").empty());
  press(tk::Key::Enter);
  EXPECT_EQ(f.ran("graph.open"), (Labels{R"({"graph":1})"}));
  EXPECT_EQ(f.app().session.package.active_graph, 1u);

  focus_row("c");
  EXPECT_EQ(f.app().shell.selected_explorer_item, explorer_folder_item(0, "b/c"));
  press(tk::Key::F2);
  ASSERT_TRUE(f.app().shell.rename_dialog.has_value());
  EXPECT_EQ(f.app().shell.rename_dialog->item, explorer_folder_item(0, "b/c"));
  // Closes the dialog so that it does not stand in the way of the keys that follow.
  f.app().shell.rename_dialog.reset();
  f.step();

  // A graph's output node: Enter shows it, as its double click does.
  focus_row("Out");
  press(tk::Key::Enter);
  EXPECT_EQ(f.app().shell.selected_explorer_item.kind, ExplorerSelection::Kind::Node);
  EXPECT_EQ(f.ran("graph.select"), (Labels{R"({"ids":[7]})"}));
}

TEST(ExplorerPanel, SteadyFramesReuseTheListing) {
  Fixture f(tree_document());
  std::shared_ptr<ExplorerPanelState> state = install_explorer_panel(f.app());
  f.step(3);
  // Three frames share one listing; a count that grows with the frames would mean it is rebuilt
  // while nothing changes.
  EXPECT_EQ(state->listings_built, 1u);
  // Added directly and without mark_changed(), so the panel must notice the difference by itself.
  f.app().session.package.document.folders.push_back("new");
  f.step();
  EXPECT_EQ(state->listings_built, 2u);
  EXPECT_NE(f.row("new"), nullptr);
  (void)f.app().session.execute_command("graph.rename", *parse_json(R"({"graph":0,"name":"g2"})"));
  f.step(2);
  EXPECT_EQ(state->listings_built, 3u);
  EXPECT_NE(f.row("g2"), nullptr);
}

// The listing is rebuilt from what the function scan kept: after each edit
// a graph's warning is what the graph's functions say, no more and no less.
TEST(ExplorerPanel, GraphWarningsFollowFunctionEdits) {
  PackageDocument doc("pk");
  Graph g("g");
  // The ids come from the graph, so the steps below splice them into their JSON instead of
  // assuming numbers.
  const NodeId blend = *g.add_node("blend", {0, 0});
  const NodeId blur = *g.add_node("blur", {0, 0});
  doc.graphs.push_back(std::move(g));
  Fixture f(std::move(doc));
  std::shared_ptr<ExplorerPanelState> state = install_explorer_panel(f.app());
  f.step(2);
  const std::string b = std::to_string(blend);
  // The steps build on one another, and undo and redo act on the step before them, so they cannot
  // be reordered. The second edits a different node, blur, and the warning about blend must
  // survive it. Later ones give alpha a function that returns Float where Boolean is expected,
  // then remove it, which must clear the warning.
  const struct {
    std::string id, args, want;
  } steps[] = {
      {"graph.node.function", R"({"id":)" + b + R"(,"param":"opacity","mode":"empty"})", "No output node defined"},
      {"graph.node.param", R"({"id":)" + std::to_string(blur) + R"(,"param":"intensity","value":3.5,"merge":true})",
       "No output node defined"},
      {"graph.node.function", R"({"id":)" + b + R"(,"param":"opacity","mode":"constant","value":0.5})", ""},
      {"edit.undo", "{}", "No output node defined"},
      {"edit.redo", "{}", ""},
      {"graph.node.function", R"({"id":)" + b + R"(,"param":"alpha","mode":"constant","value":true})", ""},
      {"graph.node.function", R"({"id":)" + b + R"(,"param":"alpha","function":)" +
                                  json_text(FunctionGraph::from_constant(Value::of_float(1.f)).to_json_value()) + "}",
       "Output node returns Float; expected Boolean"},
      {"graph.node.function", R"({"id":)" + b + R"(,"param":"alpha","remove":true})", ""},
  };
  for (const auto& step : steps) {
    // Fatal, because a step that did not run would make the expectations of the later ones
    // meaningless.
    ASSERT_TRUE(f.app().session.execute_command(step.id, *parse_json(step.args))) << step.id << " " << step.args;
    f.step(2);
    const ExplorerPackageListing& listing = state->packages.at(0);
    // There is one graph, hence one entry, which is an empty string when there is nothing to warn
    // about. For the same reason the package's own text on the next line equals the graph's.
    EXPECT_EQ(listing.graph_problems, Labels{step.want}) << step.args;
    EXPECT_EQ(listing.warnings, step.want) << step.args;
    EXPECT_EQ(f.access().find_by_label("Warnings for g") != nullptr, !step.want.empty()) << step.args;
  }
}

}  // namespace explorer_panel_test
}  // namespace olv::gui
