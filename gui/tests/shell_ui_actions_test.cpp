/*
 * Drives the shell's string-id actions through run_ui_action and checks what they leave behind in
 * UiState, the Session, the hooks and the error toasts. Before an action runs, action_gate decides
 * whether an open window, modal layer, file dialog, update or pending guard holds it back;
 * action_enabled answers separately whether an id can be used now. The tests build their own
 * Shell, and since an open window keeps holding the gate, a test that runs several actions has to
 * close what it opened.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {
namespace shell_ui_actions_test {

namespace tk = vrell::tk;

PackageDocument one_graph() {
  PackageDocument doc("p");
  doc.graphs.push_back(Graph("a"));
  return doc;
}

// Session and UiState come before the AppShell that is built on them, so they exist first and are
// destroyed after it. The tests change ui and session directly and the shell sees it.
struct Shell {
  tk::testing::Harness h;
  Session session{one_graph(), std::make_shared<SbsLibrary>()};
  UiState ui;
  AppShell app{session, ui};
  std::vector<std::string> toasts;
  Shell() {
    // The hook keeps a pointer to this Shell, so a Shell must not be copied or moved once it is
    // built.
    app.push_error_toast = [this](AppShell&, std::string t) { toasts.push_back(std::move(t)); };
  }
  void run(std::string_view id) { run_ui_action(app, h.ctx(), id); }
  // One frame; `modal` declares a modal layer in it.
  std::uint8_t gate_in_frame(bool modal) {
    std::uint8_t gate = 0;
    h.step([&](tk::Context& ctx) {
      if (modal) ctx.set_modal_layer(tk::LayerId::middle(tk::Id::of("modal")));
      gate = action_gate(app, ctx);
    });
    return gate;
  }
};

// All blockers are set at once and then removed from the strongest down, so each value shows which
// blocker hid the next. The numbers are not the priority: the checks go 0, 2, 3, 4 and last 1.
TEST(UiActions, GateOrderIsUnsavedUpdaterWindowModalFileDialog) {
  Shell s;
  // 255 is the answer when nothing holds the gate.
  EXPECT_EQ(s.gate_in_frame(false), 255);
  s.app.file_dialog_busy = true;
  s.app.pending_guard = Guarded{Guarded::Menu{"ui.closeAll"}};
  s.app.updater_installing = true;
  s.ui.windows.preferences = true;
  EXPECT_EQ(s.gate_in_frame(true), 0);
  s.app.pending_guard.reset();
  EXPECT_EQ(s.gate_in_frame(true), 2);
  s.app.updater_installing = false;
  EXPECT_EQ(s.gate_in_frame(true), 3);
  s.ui.windows.preferences = false;
  EXPECT_EQ(s.gate_in_frame(true), 4);
  s.gate_in_frame(false);  // the modal of the last frame still counts for one frame
  EXPECT_EQ(s.gate_in_frame(false), 1);
  s.app.file_dialog_busy = false;
  EXPECT_EQ(s.gate_in_frame(false), 255);

  // Each window or dialog holds the gate at 3; Shortcuts and Home do not.
  for (auto set : std::vector<std::function<void(Shell&)>>{
           [](Shell& x) { x.ui.windows.new_graph = true; }, [](Shell& x) { x.ui.windows.export_window = true; },
           [](Shell& x) { x.ui.windows.about = true; }, [](Shell& x) { x.app.expose_dialog_open = true; },
           [](Shell& x) { x.app.rename_dialog_open = true; }}) {
    // A new Shell for each setter, or the flag of the previous case would hold the gate by itself.
    Shell t;
    set(t);
    EXPECT_EQ(t.gate_in_frame(false), 3);
  }
  s.ui.windows.shortcuts = s.ui.windows.home = true;
  EXPECT_EQ(s.gate_in_frame(false), 255);
  // A guard in windows.unsaved gives the same 0 as app.pending_guard above; either place is
  // enough.
  s.ui.windows.unsaved = Guarded{Guarded::Quit{}};
  EXPECT_EQ(s.gate_in_frame(false), 0);
}

TEST(UiActions, PreviewSizesAndUnknownIds) {
  Shell s;
  // One leading plus is read as part of the number; a second one, as in "++1" below, makes the id
  // unknown.
  s.run("ui.preview.+512");
  EXPECT_EQ(s.ui.prefs.preview_size, 512u);
  s.run("ui.preview.2048");
  EXPECT_EQ(s.ui.prefs.preview_size, 2048u);
  EXPECT_EQ(s.session.preview_size, 2048u) << "pushed into the session";
  // Zero is a valid size: the preference stores 0, while the session's size then tests as false.
  s.run("ui.preview.0");
  EXPECT_EQ(s.ui.prefs.preview_size, 0u);
  EXPECT_FALSE(s.session.preview_size);
  // Rejected are text, an empty number, a lone sign, a negative number and 4294967296, which is
  // one more than 32 bits can hold. They end in the same toast as an id that nobody handles.
  for (const char* id : {"ui.preview.abc", "ui.preview.", "ui.preview.+", "ui.preview.-5", "ui.preview.4294967296",
                         "ui.preview.++1", "ui.nobody"}) {
    s.toasts.clear();
    s.run(id);
    // ASSERT rather than EXPECT, because toasts[0] is read next and an empty list must stop the
    // test here.
    ASSERT_EQ(s.toasts.size(), 1u) << id;
    EXPECT_EQ(s.toasts[0], "unknown command `" + std::string(id) + "`");
    EXPECT_TRUE(action_enabled(s.app, id)) << "enabled by the \"ui.\" rule";
  }
  EXPECT_EQ(s.ui.prefs.preview_size, 0u);
  EXPECT_EQ(preview_size_of_action("ui.preview.4294967295"), 4294967295u);
}

TEST(UiActions, RefusedGateDoesNothing) {
  Shell s;
  // The open window holds the gate at 3 for both actions that follow.
  s.ui.windows.new_graph = true;
  s.run("ui.about");
  s.run("ui.preview.256");
  EXPECT_FALSE(s.ui.windows.about);
  EXPECT_EQ(s.ui.prefs.preview_size, 512u);
  // A refusal by the gate is silent, unlike an unknown id, which gives a toast.
  EXPECT_TRUE(s.toasts.empty());
  // A file dialog lets "file.open" reach its handler, and not "edit.undo".
  Shell f;
  f.app.file_dialog_busy = true;
  std::vector<std::string> handled;
  f.app.hooks.file_action = [&](AppShell&, std::string_view id) {
    handled.emplace_back(id);
    return true;
  };
  f.run("file.open");
  f.run("edit.undo");
  // file.save is stopped too, so the exception is for the one id and not for the whole "file."
  // prefix.
  f.run("file.save");
  EXPECT_EQ(handled, (std::vector<std::string>{"file.open"}));
}

TEST(UiActions, WindowsPanelsAndFixedActions) {
  Shell s;
  s.run("ui.newFunctionGraph");
  EXPECT_TRUE(s.ui.windows.new_graph);
  EXPECT_EQ(s.ui.new_graph_kind, GraphKind::Function);
  // Close the window again: left open, it would hold the gate and the next action would do
  // nothing.
  s.ui.windows.new_graph = false;
  // Start from the other tab, so that FromGraph below can only come from the action.
  s.ui.export_tab = ExportTab::Batch;
  s.run("ui.export");
  EXPECT_TRUE(s.ui.windows.export_window);
  EXPECT_EQ(s.ui.export_tab, ExportTab::FromGraph);
  s.ui.windows.export_window = false;

  // A reference and not a copy, so each contains_panel call sees the layout as the last action
  // left it.
  const auto& layout = s.ui.dock.workspace.layout;
  const bool history = layout.contains_panel(Panel::History);
  s.run("ui.view.history");
  EXPECT_NE(layout.contains_panel(Panel::History), history);
  s.run("ui.view.history");
  EXPECT_EQ(layout.contains_panel(Panel::History), history);
  s.run("ui.view.graph");
  EXPECT_TRUE(layout.contains_panel(Panel::Graph));
  EXPECT_TRUE(s.toasts.empty());

  // Run inside a frame, because the opened link is read from that frame's output; the run helper
  // has no frame around it.
  s.h.step([&](tk::Context& ctx) { run_ui_action(s.app, ctx, "ui.help.bug"); });
  ASSERT_EQ(s.h.output().platform.open_urls.size(), 1u);
  EXPECT_EQ(s.h.output().platform.open_urls[0].url, s.app.help_links.bug);

  int closes = 0;
  s.app.hooks.close_window = [&](AppShell&) { ++closes; };
  s.run("ui.quit");
  EXPECT_EQ(closes, 1);

  // Cleared first, so that the true at the end must come from clearing the cache.
  s.session.cook_pending = false;
  const auto cache = s.session.cook_cache;
  s.run("ui.clearCache");
  EXPECT_NE(s.session.cook_cache, cache);
  EXPECT_TRUE(s.session.cook_pending);
}

TEST(UiActions, EnabledStates) {
  Shell s;
  // The engine would allow a paste with a graph open; the shell wants nodes.
  EXPECT_FALSE(action_enabled(s.app, "edit.paste"));
  EXPECT_FALSE(action_enabled(s.app, "edit.pasteWithoutLinks"));
  // A clipboard without nodes is not enough; paste needs at least one node in it.
  s.session.package.graph_clipboard = Clip{};
  EXPECT_FALSE(action_enabled(s.app, "edit.paste"));
  s.session.package.graph_clipboard->nodes.push_back(Node{});
  EXPECT_TRUE(action_enabled(s.app, "edit.paste"));

  EXPECT_FALSE(action_enabled(s.app, "edit.undo"));
  ASSERT_TRUE(s.session.dispatch_command("graph.seed", *parse_json(R"({"seed": 3})")));
  EXPECT_TRUE(action_enabled(s.app, "edit.undo"));
  EXPECT_FALSE(action_enabled(s.app, "edit.redo"));
  // While an item is inspected, undo is judged for that item's package, so the seed change made
  // above does not count.
  s.app.inspected_item = InspectedItem{7, ""};
  EXPECT_FALSE(action_enabled(s.app, "edit.undo")) << "package 7 is not open";
  s.app.inspected_item.reset();

  EXPECT_FALSE(action_enabled(s.app, "ui.graph.parent"));
  s.app.graph_stack.push_back({});
  EXPECT_TRUE(action_enabled(s.app, "ui.graph.parent"));
  EXPECT_FALSE(action_enabled(s.app, "ui.graph.nextPin")) << "no pin on the canvas";
  EXPECT_TRUE(action_enabled(s.app, "ui.graph.viewOutputs"));
  EXPECT_TRUE(action_enabled(s.app, "ui.graph.snapToGrid"));
  EXPECT_TRUE(action_enabled(s.app, "ui.view.graph"));
  // Outside the "ui." prefix an unknown id is disabled, whereas "ui.nobody" above counts as
  // enabled.
  EXPECT_FALSE(action_enabled(s.app, "no.such.command"));

  // Selected wires: the wire check decides delete, unless it passes.
  s.app.hooks.selected_wire_count = [](const AppShell&) { return std::size_t{2}; };
  // The answer has three values: true and false are final, and nullopt leaves the decision to the
  // catalogue.
  s.app.hooks.wire_action_state = [](const AppShell&, std::string_view id) -> std::optional<bool> {
    if (id == "edit.delete") return true;
    if (id == "graph.wire.swap") return false;
    return std::nullopt;
  };
  EXPECT_TRUE(action_enabled(s.app, "edit.delete"));
  EXPECT_FALSE(action_enabled(s.app, "graph.wire.swap"));
  EXPECT_TRUE(action_enabled(s.app, "graph.wire.delete")) << "passes on to the catalogue";
  // The wire check still answers true for edit.delete, but with a count of zero it no longer
  // decides.
  s.app.hooks.selected_wire_count = [](const AppShell&) { return std::size_t{0}; };
  EXPECT_FALSE(action_enabled(s.app, "edit.delete")) << "without wires the catalogue wants a node";
}

// The same undo is tried twice with Preferences open: by its id, which the gate refuses, and by
// the button, which gets through. The seed tells them apart: 3 after the first, 0 after the
// second.
TEST(UiActions, HistoryUndoButtonWorksWhileAWindowHoldsTheGate) {
  Shell s;
  ASSERT_TRUE(s.session.dispatch_command("graph.seed", *parse_json(R"({"seed": 3})")));
  s.ui.windows.preferences = true;
  s.run("edit.undo");
  EXPECT_EQ(std::as_const(s.session.package.document).graphs[0].seed, 3) << "the menu path is held";
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    show_history_buttons(s.app, root);
  };
  s.h.run_idle(2, ui);
  // These nodes describe the frame just drawn, so the checks after the click look the buttons up
  // again.
  const tk::AccessNode* undo = s.h.access().find_by_label("\uE08A Undo");
  const tk::AccessNode* redo = s.h.access().find_by_label("\uE08C Redo");
  ASSERT_TRUE(undo && redo);
  EXPECT_TRUE(undo->enabled);
  EXPECT_FALSE(redo->enabled);
  s.h.run(tk::testing::script::click(undo->rect.center()), ui);
  EXPECT_EQ(std::as_const(s.session.package.document).graphs[0].seed, 0);
  // One more frame, so that the buttons are drawn from the history as it stands after the undo.
  s.h.run_idle(1, ui);
  EXPECT_FALSE(s.h.access().find_by_label("\uE08A Undo")->enabled);
  EXPECT_TRUE(s.h.access().find_by_label("\uE08C Redo")->enabled);
}

}  // namespace shell_ui_actions_test
}  // namespace olv::gui
