/*
 * Drives the main menu bar through the toolkit's test harness and checks item order, selected and
 * enabled states, clicks and keyboard access. The fixture owns the harness, session, UI state and
 * app, and each of its frames builds the bar again from that state. Tests change the state or send
 * input, run a frame, then look items up by label in the access tree. Since clicks aim at
 * rectangles from that tree, a frame has to run before a label can be found or clicked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/shell/menus.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {
namespace shell_menus_test {

namespace tk = vrell::tk;
namespace script = tk::testing::script;

PackageDocument one_graph() {
  PackageDocument doc("p");
  doc.graphs.push_back(Graph("a"));
  return doc;
}

// The row of the five menu titles, as the title bar row lays them out.
void show_main_menu_bar(AppShell& app, tk::Ui& ui) {
  tk::menu_bar(ui, [&](tk::Ui& bar) {
    for (std::string_view title : MAIN_MENU_TITLES) main_menu_button(app, bar, title);
  });
}

// Members are initialised in declaration order, so session and ui have to stay above app, which is
// built from them. Tests write to ui directly and expect the menus to follow in the next frame.
struct Shell {
  tk::testing::Harness h{{1600.f, 960.f}};
  Session session{one_graph(), std::make_shared<SbsLibrary>()};
  UiState ui;
  AppShell app{session, ui};
  void frame(const tk::testing::Script& s = {{}, {}}) {
    h.run(s, [this](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      show_main_menu_bar(app, root);
    });
  }
  // An unknown label records a failure without ending the test and returns a shared empty node, so
  // callers may read its fields without a null check.
  const tk::AccessNode& node(std::string_view label) {
    const tk::AccessNode* n = h.access().find_by_label(label);
    if (n == nullptr) ADD_FAILURE() << "no node " << label;
    static const tk::AccessNode none;
    return n ? *n : none;
  }
  // The first frame lays out the titles so that the click has a rectangle to aim at; the last one
  // puts the opened menu's items into the access tree.
  void open(std::string_view title) {
    frame();
    frame(script::click(node(title).rect.center()));
    frame();
  }
  void hover(std::string_view label) { frame({script::move(node(label).rect.center()), {}, {}}); }
  // The items of the menu that holds `first`, top to bottom.
  std::vector<std::string> items_beside(std::string_view first) {
    // Siblings are found by comparing parent ids, so an item with another parent, such as one in
    // an open submenu, is left out. Nodes without text come back as empty strings.
    const tk::Id menu = node(first).parent;
    std::vector<std::string> out;
    for (const tk::AccessNode& n : h.access().nodes)
      if (n.parent == menu) out.push_back(n.label);
    return out;
  }
};

using Labels = std::vector<std::string>;

TEST(MainMenu, MenusReadAsTheTableSays) {
  const std::pair<const char*, Labels> menus[] = {
      {"File",
       {"New", "Open...", "Save", "Save as...", "Close all", "Import bitmap...", "Import vector graphics...",
        "Export outputs...", "Export material...", "Send to Dunmere", "Reload resources", "Exit"}},
      {"Edit",
       {"Undo", "Redo", "Copy", "Cut", "Paste", "Duplicate", "Delete", "Delete and relink", "Select all",
        "Edit node graph", "Parent graph", "Preferences..."}},
      {"Tools",
       {"Compute graph", "Snap to grid", "Compute nodes thumbnails", "Clear nodes thumbnails", "Previous pin",
        "Next pin", "View outputs in 3D view", "Reset and view outputs in 3D view", "Clear cache", "Preview size",
        "Create graph from selection"}},
      {"Windows",
       {"Explorer", "Graph", "Properties", "Console", "3D View", "2D View", "Library", "History", "Reset layout"}},
      {"Help",
       {"Home screen...", "Documentation...", "Shortcuts list...", "Join the community (Discord)...",
        "Tamsel website...", "Report a bug...", "Check for updates...", "About Olvenic..."}},
  };
  // Each menu gets a fresh Shell, so no menu left open by the previous round can affect the
  // lookup.
  for (const auto& [title, labels] : menus) {
    Shell s;
    s.open(title);
    Labels got = s.items_beside(labels.front());
    std::erase_if(got, [](const std::string& l) { return l.empty(); });
    // Comparing whole lists makes a missing, extra or reordered item fail, not just a renamed one.
    EXPECT_EQ(got, labels) << title;
    const tk::AccessNode* menu = s.h.access().find(s.node(labels.front()).parent);
    // The assertion ends the test on null, which protects the dereference after it.
    ASSERT_NE(menu, nullptr);
    EXPECT_GE(menu->rect.width(), 220.f);
  }
  Shell s;
  s.open("File");
  // Hovering is enough to open the submenu; no click is sent.
  s.hover("New");
  EXPECT_EQ(s.items_beside("Graph..."), (Labels{"Graph...", "Function Graph...", "Empty package"}));
}

TEST(MainMenu, SelectedStatesFollowThePreferencesAndTheLayout) {
  Shell s;
  s.ui.prefs.preview_size = 1024;
  s.open("Tools");
  s.hover("Preview size");
  const char* sizes[] = {"256 px", "512 px", "1024 px", "2048 px", "Full size"};
  for (const char* label : sizes) EXPECT_EQ(s.node(label).selected, std::string(label) == "1024 px") << label;
  // 768 matches none of the offered sizes, so each entry must report false. The submenu is still
  // open, so one plain frame refreshes the states.
  s.ui.prefs.preview_size = 768;
  s.frame();
  for (const char* label : sizes) EXPECT_EQ(s.node(label).selected, false) << label;
  EXPECT_EQ(s.node("Snap to grid").selected, true);
  // No value means the item has no on/off state at all, which differs from a toggle that is off.
  EXPECT_EQ(s.node("Compute graph").selected, std::nullopt);

  EXPECT_EQ(menu_item_selected(s.app, "ui.view.graph"), true);
  EXPECT_EQ(menu_item_selected(s.app, "ui.view.explorer"), true);
  toggle_panel(s.ui.dock, Panel::Explorer);
  EXPECT_EQ(menu_item_selected(s.app, "ui.view.explorer"), false);
  // A suffix that is not a number gives no value rather than false, while 0 below is a size that
  // can be selected.
  EXPECT_EQ(menu_item_selected(s.app, "ui.preview.abc"), std::nullopt);
  s.ui.prefs.preview_size = 0;
  EXPECT_EQ(menu_item_selected(s.app, "ui.preview.0"), true);
}

TEST(MainMenu, GateOneLeavesOnlyTheFileDialogItems) {
  Shell s;
  s.app.file_dialog_busy = true;
  s.open("File");
  Labels enabled;
  // "New" is skipped whatever its state, so the expected list covers the other items only.
  for (const std::string& l : s.items_beside("Open..."))
    if (!l.empty() && s.node(l).enabled && l != "New") enabled.push_back(l);
  EXPECT_EQ(enabled, (Labels{"Open...", "Save as...", "Import bitmap...", "Import vector graphics..."}));
}

TEST(MainMenu, ClickRunsTheActionOnceAndClosesTheMenu) {
  Shell s;
  s.open("Edit");
  ASSERT_TRUE(s.h.ctx().any_popup_open());
  // A fresh session has an empty clipboard, which gives the test a disabled item to click.
  EXPECT_FALSE(s.node("Paste").enabled) << "nothing to paste";
  s.frame(script::click(s.node("Paste").rect.center()));
  EXPECT_TRUE(s.h.ctx().any_popup_open()) << "a disabled item is not chosen";
  s.frame(script::click(s.node("Preferences...").rect.center()));
  EXPECT_TRUE(s.ui.windows.preferences);
  EXPECT_FALSE(s.h.ctx().any_popup_open());
  // Shortcut texts come from the table, formatted for the platform.
  s.ui.windows.preferences = false;
  s.open("File");
  bool save_as = false;
  // The shortcut text is not part of the item's label, so it is searched for among the painted
  // texts.
  for (const tk::PaintRecord& r : s.h.records()) save_as = save_as || r.text == "Ctrl+Shift+S";
  EXPECT_TRUE(save_as);
}

// With the keyboard alone: F10 opens File with its first item focused,
// Down walks the items and Enter runs one; Escape leaves the focus on the
// title, from where Tab and Down open the next menu. While a dialog holds
// the window F10 opens nothing.
TEST(MainMenu, F10OpensTheFirstMenuForTheKeyboard) {
  Shell s;
  s.frame();
  s.frame(script::key(tk::Key::F10));
  s.frame();
  ASSERT_TRUE(s.h.ctx().any_popup_open());
  const tk::AccessNode* focused = s.h.access().find(s.h.ctx().focused());
  ASSERT_NE(focused, nullptr);
  // The focused item's siblings tell which menu is open, without relying on which item comes
  // first.
  const Labels file = s.items_beside(focused->label);
  EXPECT_NE(std::ranges::find(file, "Open..."), file.end()) << "the File menu is open";

  s.frame(script::key(tk::Key::Escape));
  s.frame();
  EXPECT_FALSE(s.h.ctx().any_popup_open());
  ASSERT_NE(s.h.access().find(s.h.ctx().focused()), nullptr);
  EXPECT_EQ(s.h.access().find(s.h.ctx().focused())->label, "File");
  // Tab moves the focus from File to Edit, and Down then opens that menu.
  s.frame(script::key(tk::Key::Tab));
  s.frame(script::key(tk::Key::ArrowDown));
  s.frame();
  ASSERT_NE(s.h.access().find(s.h.ctx().focused()), nullptr);
  const Labels edit = s.items_beside(s.h.access().find(s.h.ctx().focused())->label);
  EXPECT_NE(std::ranges::find(edit, "Preferences..."), edit.end()) << "the Edit menu is open";
  while (s.h.access().find(s.h.ctx().focused())->label != "Preferences...") {
    s.frame(script::key(tk::Key::ArrowDown));
    // The loop condition dereferences the focused node, so it has to be checked after each key
    // press.
    ASSERT_NE(s.h.access().find(s.h.ctx().focused()), nullptr);
  }
  s.frame(script::key(tk::Key::Enter));
  EXPECT_TRUE(s.ui.windows.preferences);
  EXPECT_FALSE(s.h.ctx().any_popup_open());

  // The Preferences window opened by Enter is still open here, and that is what must hold F10
  // back.
  s.frame(script::key(tk::Key::F10));
  s.frame();
  EXPECT_FALSE(s.h.ctx().any_popup_open()) << "F10 opened a menu over the Preferences window";
}

}  // namespace shell_menus_test
}  // namespace olv::gui
