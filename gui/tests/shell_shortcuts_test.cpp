/*
 * Feeds key and clipboard events to the shortcut dispatcher and checks which actions run and which
 * events are left over. The fixture swaps the app's hooks and engine runner for recorders, so a
 * test reads the outcome from lists of ids. In each fixture frame the dispatcher runs first, then
 * the remaining events are counted, then the optional widgets are drawn. The count therefore shows
 * what the dispatcher left for those widgets.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/shell/shortcuts.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/text/selectable.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {
namespace shell_shortcuts_test {

namespace tk = vrell::tk;

// Node 4 is a graph instance and node 5 is not; the tests select them by these ids. The same Node
// object is changed and pushed twice, which works because push_back stores a copy.
PackageDocument one_graph() {
  PackageDocument doc("p");
  Graph g("a");
  Node n;
  n.id = 4;
  n.def = "graph_instance";
  g.nodes.push_back(n);
  n.id = 5;
  n.def = "blend";
  g.nodes.push_back(n);
  doc.graphs.push_back(std::move(g));
  return doc;
}

// Every action that reaches the graph editor's handler is recorded (and
// left to the rest), every engine command too (and answered with null).
struct Shell {
  tk::testing::Harness h;
  Session session{one_graph(), std::make_shared<SbsLibrary>()};
  UiState ui;
  AppShell app{session, ui};
  // One list per route, so a test can also show that a key did not run through a second one.
  std::vector<std::string> actions, commands, wire_actions, explorer;
  std::size_t wires = 0;
  std::size_t events_left = 0;
  bool focus_field = false;
  std::string field_text;
  bool label = false;

  // The hooks capture this, so a Shell must stay at the address where it was built; copying or
  // moving it would leave them pointing at the old object.
  Shell() {
    app.hooks.graph_action = [this](AppShell&, std::string_view id) {
      actions.emplace_back(id);
      return false;
    };
    app.run_engine = [this](Session&, std::string_view id, const Json&) -> std::expected<Json, EngineError> {
      commands.emplace_back(id);
      return Json();
    };
    app.hooks.selected_wire_count = [this](const AppShell&) { return wires; };
    app.hooks.run_wire_action = [this](AppShell&, std::string_view id) { wire_actions.emplace_back(id); };
    app.hooks.explorer_action = [this](AppShell&, std::string_view id) { explorer.emplace_back(id); };
  }
  // The events are queued before a single step, so a key and its clipboard event reach the
  // dispatcher together.
  void frame(std::vector<tk::Event> events) {
    for (tk::Event& e : events) h.push(std::move(e));
    h.step([this](tk::Context& ctx) {
      dispatch_shortcut(app, ctx);
      events_left = ctx.input().events().size();
      if (focus_field) {
        tk::Ui root = tk::central_ui(ctx);
        tk::TextEdit field = tk::TextEdit::singleline(field_text);
        // Focus is requested in each frame while the flag is set, and the fixed id lets a test
        // give up that focus by name.
        field.request_focus = true;
        field.id = tk::Id::of("field");
        field.show(root);
      }
      if (label) draw_label(ctx);
    });
  }
  // Static, so a test can draw the label in a harness run that does not go through the dispatcher.
  static void draw_label(tk::Context& ctx) {
    auto g = ctx.layout({"Base Color", {12.f}, tk::Color32::white()});
    tk::text::selectable_label(ctx, tk::LayerId::background(), tk::Id::of("label"), {20.f, 30.f}, g,
                               tk::Color32::rgb(40, 80, 160));
  }
  // Press and release go into the same frame: 2 events left means the key was ignored, 1 means the
  // press was taken.
  void keys(tk::Key k, tk::Modifiers m = {}) {
    frame({tk::ev::Key{k, k, true, false, m}, tk::ev::Key{k, k, false, false, m}});
  }
};

constexpr tk::Modifiers kCtrl = tk::Modifiers::with_ctrl();

TEST(Shortcuts, BindingsRunTheirActionsAndTakeTheKeyOut) {
  Shell s;
  s.keys(tk::Key::N, kCtrl);
  EXPECT_TRUE(s.ui.windows.new_graph) << "Ctrl+N is the table's New graph";
  EXPECT_EQ(s.events_left, 1u) << "the release stays, the press is gone";
  s.ui.windows.new_graph = false;
  s.keys(tk::Key::D, tk::Modifiers::with_shift());
  EXPECT_EQ(s.commands, (std::vector<std::string>{"graph.node.disable"}));
  EXPECT_EQ(s.app.key_bindings.kind, PlatformKind::Other);
}

TEST(Shortcuts, OnlySavingWhileAFieldHasTheFocusAndNothingWhileAWindowHoldsTheGate) {
  Shell s;
  s.focus_field = true;
  // The dispatcher runs before the field is drawn, so this frame is needed for the field to have
  // the focus when the first key arrives.
  s.frame({});
  s.keys(tk::Key::Delete);
  s.keys(tk::Key::N, kCtrl);
  EXPECT_TRUE(s.actions.empty());
  EXPECT_EQ(s.events_left, 2u);
  EXPECT_FALSE(s.ui.windows.new_graph);
  // But for saving: the field is left (which commits what was typed) and
  // the save runs in the next frame.
  s.keys(tk::Key::S, kCtrl);
  EXPECT_TRUE(s.actions.empty());
  EXPECT_EQ(s.events_left, 1u) << "the release stays, the press is gone";
  s.focus_field = false;
  s.frame({});
  EXPECT_EQ(s.actions, (std::vector<std::string>{"file.save"}));
  s.actions.clear();
  // An idle frame shows that the postponed save does not run again.
  s.frame({});
  EXPECT_TRUE(s.actions.empty()) << "saved once";
  // Once the field is left, the keys work again.
  s.focus_field = false;
  s.h.ctx().surrender_focus(tk::Id::of("field"));
  s.frame({});
  s.keys(tk::Key::N, kCtrl);
  EXPECT_TRUE(s.ui.windows.new_graph);

  Shell w;
  w.ui.windows.preferences = true;
  // Changes the graph first, so there is an edit that Ctrl+Z could undo. The call goes straight to
  // the session and past the recorder, so commands stays empty unless the shortcut gets through.
  ASSERT_TRUE(w.session.dispatch_command("graph.seed", *parse_json(R"({"seed": 3})")));
  w.keys(tk::Key::Z, kCtrl);
  EXPECT_TRUE(w.commands.empty());
  EXPECT_EQ(w.events_left, 2u) << "Ctrl+Z stays in the input for the window";
}

TEST(Shortcuts, WireKeys) {
  Shell s;
  s.wires = 2;
  s.keys(tk::Key::X);
  EXPECT_EQ(s.wire_actions, (std::vector<std::string>{"graph.wire.swap"}));
  EXPECT_EQ(s.events_left, 1u);
  s.wire_actions.clear();
  // The swap runs for two selected wires but not for three, although the press is consumed in both
  // cases.
  s.wires = 3;
  s.keys(tk::Key::X);
  EXPECT_TRUE(s.wire_actions.empty());
  EXPECT_EQ(s.events_left, 1u) << "X is taken out all the same";
  s.keys(tk::Key::Delete);
  EXPECT_EQ(s.wire_actions, (std::vector<std::string>{"graph.wire.delete"}));
  EXPECT_TRUE(s.actions.empty()) << "no edit.delete as well";
  EXPECT_TRUE(s.commands.empty());
  // Without wires Delete is the table's binding.
  s.wires = 0;
  s.keys(tk::Key::Delete);
  EXPECT_EQ(s.actions, (std::vector<std::string>{"edit.delete"}));
}

TEST(Shortcuts, ExplorerKeysComeFirstForTheirSelection) {
  Shell s;
  s.app.explorer_keyboard = true;
  s.app.selected_explorer_item = ExplorerSelection{ExplorerSelection::Kind::Folder, 0, "textures", 0};
  s.keys(tk::Key::F2);
  EXPECT_EQ(s.explorer, (std::vector<std::string>{"folder.rename"}));
  EXPECT_TRUE(s.actions.empty()) << "F2 (next pin) does not run as well";
  // With this folder selected F2 is no explorer key, so it falls through to the table's binding.
  s.app.selected_explorer_item.folder = "Resources";
  s.keys(tk::Key::F2);
  EXPECT_EQ(s.actions, (std::vector<std::string>{"ui.graph.nextPin"}));
  s.app.selected_explorer_item = ExplorerSelection{ExplorerSelection::Kind::Graph, 0, "", 0};
  s.keys(tk::Key::Delete, tk::Modifiers::with_shift());
  // The single entry is the earlier rename; the Enter below adds the second, and without
  // explorer_keyboard another Enter adds none.
  EXPECT_EQ(s.explorer.size(), 1u) << "Shift+Delete is no explorer key";
  s.keys(tk::Key::Enter);
  EXPECT_EQ(s.explorer.back(), "graph.open");
  s.app.explorer_keyboard = false;
  s.keys(tk::Key::Enter);
  EXPECT_EQ(s.explorer.size(), 2u);
}

TEST(Shortcuts, ClipboardEventsAndHeldBackActions) {
  Shell s;
  // Ctrl+V with nothing to paste: the paste event stays for the widgets.
  s.frame({tk::ev::Key{tk::Key::V, tk::Key::V, true, false, kCtrl}, tk::ev::Paste{"text"}});
  EXPECT_TRUE(s.commands.empty());
  EXPECT_EQ(s.events_left, 2u);
  // One node on the clipboard is enough to make pasting possible; now both the key press and the
  // paste event are consumed.
  s.session.package.graph_clipboard = Clip{};
  s.session.package.graph_clipboard->nodes.push_back(Node{});
  s.frame({tk::ev::Key{tk::Key::V, tk::Key::V, true, false, kCtrl}, tk::ev::Paste{"text"}});
  EXPECT_EQ(s.actions, (std::vector<std::string>{"edit.paste"})) << "one action for the key and its event";
  EXPECT_EQ(s.events_left, 0u);
  // Ctrl+Shift+V comes as a paste event with Shift held.
  s.actions.clear();
  tk::Modifiers ctrl_shift = kCtrl;
  ctrl_shift.shift = true;
  // The paste event is given only its text, so the release of an unrelated key brings Ctrl and
  // Shift into the frame's input.
  s.frame({tk::ev::Key{tk::Key::Tab, tk::Key::Tab, false, false, ctrl_shift}, tk::ev::Paste{"text"}});
  EXPECT_EQ(s.actions, (std::vector<std::string>{"edit.pasteWithoutLinks"}));
}

TEST(Shortcuts, CopyWithLabelTextSelectedCopiesTheText) {
  Shell s;
  // A node is selected as well, so the copy has two candidates and the label text has to win.
  s.session.package.selection = {5};
  s.label = true;
  s.frame({});
  // The label starts at (20, 30) with a 12 unit font, so a drag at y 36 from x 20.5 to 200 runs
  // through the text and past its end.
  s.h.run(tk::testing::script::drag({20.5f, 36.f}, {200.f, 36.f}, 4), [&](tk::Context& ctx) { Shell::draw_label(ctx); });
  ASSERT_TRUE(tk::text::has_label_text_selection(s.h.ctx()));
  s.frame({tk::ev::Key{tk::Key::C, tk::Key::C, true, false, kCtrl}, tk::ev::Copy{}});
  EXPECT_TRUE(s.actions.empty());
  EXPECT_TRUE(s.commands.empty());
  EXPECT_EQ(s.h.output().platform.copied_text, "Base Color");
  // Without the selection the nodes are copied.
  s.label = false;
  // The label is no longer drawn, and after these frames its text selection no longer claims the
  // copy.
  s.frame({});
  s.frame({});
  s.frame({tk::ev::Key{tk::Key::C, tk::Key::C, true, false, kCtrl}, tk::ev::Copy{}});
  EXPECT_EQ(s.actions, (std::vector<std::string>{"edit.copy"}));
}

TEST(Shortcuts, EditNodeGraphIsDroppedOnAnInstanceAndInOtherEditors) {
  Shell s;
  // The last id counts as the newest: {5, 4} ends on the graph instance and drops the action, {4,
  // 5} ends on the blend node and runs it.
  s.session.package.selection = {5, 4};
  s.keys(tk::Key::E, kCtrl);
  EXPECT_TRUE(s.actions.empty()) << "the newest selected node is a graph instance";
  s.session.package.selection = {4, 5};
  s.keys(tk::Key::E, kCtrl);
  EXPECT_EQ(s.actions, (std::vector<std::string>{"graph.node.edit"}));
  s.app.active_editor = ActiveEditor::Pattern;
  s.keys(tk::Key::E, kCtrl);
  // The one entry is from the previous key press; with the Pattern editor active nothing is added.
  EXPECT_EQ(s.actions.size(), 1u);
}

}  // namespace shell_shortcuts_test
}  // namespace olv::gui
