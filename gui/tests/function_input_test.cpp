#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/session.hpp"
#include "gui/explorer/explorer_panel.hpp"
#include "gui/function/function_actions.hpp"
#include "gui/function/function_canvas.hpp"
#include "gui/function/function_input.hpp"
#include "gui/library/library_entry_widget.hpp"
#include "gui/property/edit_target.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace function_input_test {

namespace tk = vrell::tk;
namespace fi = function_interaction;
using testing::AppHarness;

FunctionNode fnode(std::uint32_t id, std::string op, float x, float y,
                   std::vector<std::optional<std::uint32_t>> inputs = {}) {
  FunctionNode n;
  n.id = id;
  n.op = std::move(op);
  n.pos = {x, y};
  n.inputs = std::move(inputs);
  return n;
}

// Package "p" whose only graph "f" is a function graph: constants 1 and 3,
// "add" 2 fed by 1 on input 0 (input 1 free), and a function instance 4.
Session function_session() {
  PackageDocument doc("p");
  Graph f("f");
  FunctionGraph fg;
  fg.nodes = {fnode(1, "const_float1", 0, 0), fnode(2, "add", 200, 0, {1u, std::nullopt}),
              fnode(3, "const_float1", 0, 200), fnode(4, "instance", 200, 200)};
  fg.nodes[3].instance = GraphInstance{};
  fg.nodes[3].instance->graph = "g";
  f.function = std::move(fg);
  doc.graphs.push_back(std::move(f));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// The function editor on graph "f" (its own function body); the canvas is
// the whole 800 × 600 screen with the camera at pan (0, 0), zoom 1, so
// canvas points are screen points. The drawing pass is stood in for by
// fixed hit lists: node 1 at (100, 80)-(200, 140) with its output at
// (200, 100); node 2 at (300, 80)-(400, 160) with input 0 (fed) at
// (300, 100), input 1 at (300, 120) and its output at (400, 110); node 3
// at (100, 280)-(200, 340) with its output at (200, 300).
struct Editor {
  AppHarness h;
  tk::testing::Harness t{{800.f, 600.f}};
  FunctionEditorState st;
  FunctionCanvasFrame frame;
  bool over_annotation = false;

  Editor() : h(function_session(), UiState{}) {
    app().ui_state.prefs.snap_to_grid = false;
    AppShell& shell = app().shell;
    shell.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Graph{}};
    refresh_edit_target(shell);
    shell.active_editor = ActiveEditor::Function;
    st.camera = GraphCamera{{0.f, 0.f}, 1.f};
    frame.rect = {{0, 0}, {800, 600}};
    frame.transform = CanvasTransform{{0, 0}, {0.f, 0.f}, 1.f};
    frame.node_rects = {{1, {{100, 80}, {200, 140}}}, {2, {{300, 80}, {400, 160}}}, {3, {{100, 280}, {200, 340}}}};
    frame.port_targets = {{true, 0, "Output", {200, 100}, 1},
                          {false, 0, "A", {300, 100}, 2},
                          {false, 1, "B", {300, 120}, 2},
                          {true, 0, "Output", {400, 110}, 2},
                          {true, 0, "Output", {200, 300}, 3}};
  }
  OlvenicApp& app() { return h.app(); }
  void step() {
    t.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("function-panel"), frame.rect);
      frame.response = ui.interact(frame.rect, tk::Id::of("function-canvas"), tk::Sense::click_and_drag());
      function_canvas_input(app(), ui, st, frame, over_annotation);
    });
  }
  void press(tk::Vec2 at, tk::Modifiers m = {}) {
    t.move(at);
    step();
    t.press(at, tk::PointerButton::Primary, m);
    step();
  }
  void release(tk::Vec2 at, tk::Modifiers m = {}) {
    t.move(at);
    step();
    t.release(at, tk::PointerButton::Primary, m);
    step();
  }
  void drag(tk::Vec2 from, tk::Vec2 to, tk::Modifiers m = {}) {
    press(from, m);
    release(to, m);
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const auto& c : h.commands()) out.push_back(c.id + " " + json_text(c.args));
    return out;
  }
};

TEST(FunctionCanvasInput, PortUnderPointIsTheNearestWithinItsRadius) {
  const std::vector<FunctionPortTarget> ports = {
      {true, 0, "Output", {0, 0}, 1, 9.f}, {false, 0, "A", {10, 0}, 2, 9.f}, {false, 1, "B", {5, 0}, 3, 2.f}};
  EXPECT_EQ(function_port_under(ports, {9, 0}), &ports[1]);
  EXPECT_EQ(function_port_under(ports, {2, 0}), &ports[0]);
  // Equally near: the earlier one.
  EXPECT_EQ(function_port_under(ports, {5, 4}), &ports[0]);
  // The small (dot) radius: beyond it the larger neighbours win.
  EXPECT_EQ(function_port_under(ports, {5, 1.5f}), &ports[2]);
  EXPECT_EQ(function_port_under(ports, {0, 30}), nullptr);
}

TEST(FunctionCanvasInput, NodeMoveNeedsMoreThanHalfAUnit) {
  struct Case {
    float dx;
    std::vector<std::uint32_t> selection;
    std::string edit;  // empty: no command
  };
  const std::vector<Case> cases = {
      {0.4f, {1}, ""},
      {0.6f, {1}, R"({"action":"move","by":[0.6000000238418579,0.0],"ids":[1],"snap":false})"},
      // The anchor is appended when it is not selected.
      {5.f, {3, 2}, R"({"action":"move","by":[5.0,0.0],"ids":[3,2,1],"snap":false})"},
  };
  for (const Case& c : cases) {
    Editor e;
    e.st.selection = c.selection;
    e.t.move({0, 400});
    e.step();
    e.st.interaction = fi::MoveNodes{1, {0.f, 0.f}};
    e.t.press({0, 400});
    e.step();
    e.t.move({c.dx, 400});
    e.step();
    e.t.release({c.dx, 400});
    e.step();
    EXPECT_TRUE(std::holds_alternative<fi::Idle>(e.st.interaction)) << c.dx;
    if (c.edit.empty()) {
      EXPECT_TRUE(e.h.commands().empty()) << c.dx;
      continue;
    }
    ASSERT_EQ(e.h.commands().size(), 1u) << c.dx;
    EXPECT_EQ(e.h.commands()[0].id, "graph.function.edit");
    EXPECT_EQ(json_text(*e.h.commands()[0].args.get("edit")), c.edit);
    EXPECT_EQ(json_text(*e.h.commands()[0].args.get("merge")), "false");
  }
}

TEST(FunctionCanvasInput, PressOnPortsStartsWiresButNotFromAFedInput) {
  struct Case {
    tk::Vec2 at;
    FunctionInteraction expected;
  };
  const std::vector<Case> cases = {
      {{201, 101}, fi::WireFromOutput{1}},
      {{300, 121}, fi::WireIntoInput{2, 1}},
      // Input 0 of node 2 already has a source: no wire (a marquee instead).
      {{300, 100}, fi::Marquee{{300, 100}}},
  };
  for (const Case& c : cases) {
    Editor e;
    e.press(c.at);
    EXPECT_EQ(e.st.interaction.index(), c.expected.index()) << c.at.x << "," << c.at.y;
    if (const auto* w = std::get_if<fi::WireIntoInput>(&c.expected)) {
      const auto& got = std::get<fi::WireIntoInput>(e.st.interaction);
      EXPECT_EQ(got.node, w->node);
      EXPECT_EQ(got.input, w->input);
    }
  }
}

TEST(FunctionCanvasInput, WireReleasesConnectOpenThePopupOrDoNothing) {
  struct Case {
    tk::Vec2 from, to;
    std::string edit;  // the Connect edit, empty for none
    bool popup = false;
  };
  const std::vector<Case> cases = {
      {{200, 100}, {300, 120}, R"({"action":"connect","from":1,"input":1,"to":2})"},
      {{300, 120}, {200, 300}, R"({"action":"connect","from":3,"input":1,"to":2})"},
      // An output onto another output, an input onto its own node's output.
      {{200, 100}, {400, 110}, ""},
      {{300, 120}, {400, 110}, ""},
      // Empty canvas: the popup, fed from the wire.
      {{200, 100}, {600, 500}, "", true},
      {{300, 120}, {600, 500}, "", true},
  };
  for (const Case& c : cases) {
    Editor e;
    e.drag(c.from, c.to);
    const std::string label = std::to_string(c.from.x) + "->" + std::to_string(c.to.x);
    EXPECT_TRUE(std::holds_alternative<fi::Idle>(e.st.interaction)) << label;
    if (c.edit.empty()) {
      EXPECT_TRUE(e.h.commands().empty()) << label;
    } else {
      ASSERT_EQ(e.h.commands().size(), 1u) << label;
      EXPECT_EQ(json_text(*e.h.commands()[0].args.get("edit")), c.edit) << label;
    }
    ASSERT_EQ(e.st.search_popup.has_value(), c.popup) << label;
    if (c.popup) {
      EXPECT_EQ(e.st.search_popup->position, (std::array<float, 2>{600.f, 500.f}));
      const PendingLink expected = c.from.x == 200.f ? PendingLink{PendingLink::FromOutput{1}}
                                                     : PendingLink{PendingLink::IntoInput{2, 1}};
      EXPECT_EQ(e.st.search_popup->link, expected) << label;
      EXPECT_TRUE(e.st.search_popup->search.focus_request);
    }
  }
}

TEST(FunctionCanvasInput, EscapeDuringAWireDragAddsNothing) {
  Editor e;
  e.press({200, 100});
  e.t.move({600, 500});
  e.step();
  ASSERT_TRUE(std::holds_alternative<fi::WireFromOutput>(e.st.interaction));
  e.t.key(tk::Key::Escape, true);
  e.step();
  EXPECT_TRUE(std::holds_alternative<fi::Idle>(e.st.interaction));
  e.t.key(tk::Key::Escape, false);
  e.release({600, 500});
  EXPECT_TRUE(e.h.commands().empty());
  EXPECT_FALSE(e.st.search_popup);
}

TEST(FunctionCanvasInput, MarqueeSelectsOnlyBeyondThreePoints) {
  struct Case {
    tk::Vec2 from, to;
    tk::Modifiers mods;
    std::vector<std::uint32_t> selection;
  };
  tk::Modifiers shift;
  shift.shift = true;
  const std::vector<Case> cases = {
      {{96, 100}, {99, 103}, {}, {}},           // 3 × 3: only clears
      {{96, 100}, {100, 101}, {}, {1}},         // 4 × 1 touches node 1's edge
      {{90, 70}, {310, 300}, {}, {1, 2, 3}},    // node rectangle order
      {{96, 100}, {100, 101}, shift, {3, 1}},   // Shift adds
  };
  for (const Case& c : cases) {
    Editor e;
    e.st.selection = {3};
    e.st.selected_links = {WireRef{2, "0"}};
    e.drag(c.from, c.to, c.mods);
    EXPECT_EQ(e.st.selection, c.selection) << c.to.x << "," << c.to.y;
    // Without a modifier the wire selection is emptied, with Shift kept.
    EXPECT_EQ(e.st.selected_links.size(), c.mods.shift ? 1u : 0u);
  }
}

TEST(FunctionCanvasInput, DropsAddAtTheDropPoint) {
  Editor e;
  e.t.move({300, 200});
  e.step();
  e.t.ctx().set_drag_payload(GraphDragPayload{"g", 7});
  e.t.release({300, 200});
  e.step();
  e.t.press({300, 200});
  e.step();
  e.st.interaction = fi::Idle{};
  e.t.ctx().set_drag_payload(LibraryEntryPayload{"item:comment"});
  e.t.release({300, 200});
  e.step();
  const auto sent = e.sent();
  ASSERT_EQ(sent.size(), 2u) << (sent.empty() ? "" : sent[0]);
  EXPECT_EQ(e.h.commands()[0].id, "graph.instance.add");
  EXPECT_EQ(json_text(*e.h.commands()[0].args.get("at")), "[250.0,180.0]");
  EXPECT_EQ(json_text(*e.h.commands()[0].args.get("function")), R"({"kind":"graph"})");
  EXPECT_EQ(json_text(*e.h.commands()[0].args.get("graph")), R"("g")");
  EXPECT_EQ(e.h.commands()[1].id, "library.add");
  EXPECT_EQ(json_text(*e.h.commands()[1].args.get("at")), "[300.0,200.0]");
  EXPECT_EQ(json_text(*e.h.commands()[1].args.get("entry")), R"("item:comment")");
}

TEST(FunctionCanvasInput, SearchPopupOpensOnEmptyCanvasNeverOnAPort) {
  // A double click on a port, or on a node, opens nothing; on empty canvas
  // it opens at that point and sets the context position.
  struct Case {
    tk::Vec2 at;
    bool opens;
  };
  for (const Case& c : std::vector<Case>{{{200, 300}, false}, {{150, 110}, false}, {{600, 450}, true}}) {
    Editor e;
    e.t.move(c.at);
    e.step();
    for (int i = 0; i < 2; ++i) {
      e.t.press(c.at);
      e.step();
      e.t.release(c.at);
      e.step();
      e.st.interaction = fi::Idle{};
    }
    ASSERT_EQ(e.st.search_popup.has_value(), c.opens) << c.at.x;
    if (c.opens) {
      EXPECT_EQ(e.st.search_popup->position, (std::array<float, 2>{600.f, 450.f}));
      EXPECT_EQ(e.st.search_popup->link, PendingLink{});
      EXPECT_EQ(e.st.menu_position, (Float2{600.f, 450.f}));
    }
  }
  // Space over the canvas opens it, even over a port; a second Space
  // neither reopens nor moves it.
  Editor e;
  e.t.move({200, 300});
  e.step();
  e.t.key(tk::Key::Space, true);
  e.step();
  ASSERT_TRUE(e.st.search_popup);
  EXPECT_EQ(e.st.search_popup->position, (std::array<float, 2>{200.f, 300.f}));
  e.t.key(tk::Key::Space, false);
  e.t.move({500, 300});
  e.step();
  e.t.key(tk::Key::Space, true);
  e.step();
  EXPECT_EQ(e.st.search_popup->position, (std::array<float, 2>{200.f, 300.f}));
}

// ---- the action rules

struct Rules : Editor {
  Rules() { app().function_editor = FunctionEditorState{}; }
  FunctionActionState state_of(std::string_view id) { return function_action_state(app().shell, st, id); }
};

TEST(FunctionEditorActions, RulesFollowSelectionClipboardAndPrefixes) {
  using S = FunctionActionState;
  struct Case {
    std::vector<std::uint32_t> selection;
    std::string id;
    S expected;
  };
  const std::vector<Case> cases = {
      {{1}, "graph.node.edit", S::Disabled},  // a constant
      {{4}, "graph.node.edit", S::Enabled},   // a function instance
      {{4, 1}, "graph.node.edit", S::Disabled},
      {{1}, "graph.node.disable", S::Disabled},
      {{}, "graph.node.disable", S::Disabled},
      {{1}, "edit.copy", S::Enabled},
      {{}, "edit.copy", S::Disabled},
      {{}, "edit.selectAll", S::Enabled},
      {{1}, "edit.paste", S::Disabled},  // nothing copied
      {{1}, "graph.node.add", S::Disabled},
      {{1, 2}, "graph.createFromSelection", S::Disabled},
      {{1}, "ui.graph.viewOutputs", S::Disabled},
      {{1}, "edit.undo", S::Undecided},
      {{1}, "graph.frame.add", S::Undecided},
      {{1}, "ui.graph.parent", S::Undecided},
      {{1}, "file.save", S::Undecided},
      {{1}, "view.3d", S::Undecided},
  };
  Rules r;
  for (const Case& c : cases) {
    r.st.selection = c.selection;
    EXPECT_EQ(r.state_of(c.id), c.expected) << c.id << " with " << c.selection.size();
  }
  // The clipboard decides the pastes: pattern nodes do not count.
  Session& s = r.app().session;
  s.package.canvas_clipboard = EmbeddedClipboard{EmbeddedClipboard::Pattern{"", {PatternNode{}}}};
  EXPECT_EQ(r.state_of("edit.paste"), S::Disabled);
  s.package.canvas_clipboard = EmbeddedClipboard{EmbeddedClipboard::Function{"", {FunctionNode{}}}};
  EXPECT_EQ(r.state_of("edit.paste"), S::Enabled);
  EXPECT_EQ(r.state_of("edit.pasteWithoutLinks"), S::Enabled);
  // A function that no longer resolves disables what would be enabled.
  r.st.graph = 5;
  r.st.selection = {1};
  EXPECT_EQ(r.state_of("edit.paste"), S::Disabled);
  EXPECT_EQ(r.state_of("edit.copy"), S::Disabled);
}

TEST(FunctionEditorActions, DeleteTakesTheWiresFirstAndLeavesAnAnnotationToTheShell) {
  Rules r;
  r.st.selection = {1, 2, 3};
  r.st.selected_links = {WireRef{2, "0"}, WireRef{2, "1"}};
  EXPECT_EQ(r.state_of("edit.delete"), FunctionActionState::Enabled);
  EXPECT_TRUE(run_function_action(r.app().shell, r.st, "edit.delete"));
  ASSERT_EQ(r.h.commands().size(), 1u);
  EXPECT_EQ(r.h.commands()[0].id, "graph.wire.delete");
  EXPECT_EQ(r.st.selection, (std::vector<std::uint32_t>{1, 2, 3}));

  // Without wires the nodes go through the canvas command.
  r.h.clear_commands();
  r.st.selected_links.clear();
  EXPECT_TRUE(run_function_action(r.app().shell, r.st, "edit.delete"));
  ASSERT_EQ(r.h.commands().size(), 1u);
  EXPECT_EQ(r.h.commands()[0].id, "edit.delete");
  EXPECT_EQ(json_text(*r.h.commands()[0].args.get("ids")), "[1,2,3]");

  // A selected frame: the shell deletes it.
  Rules f;
  f.st.selection = {1};
  f.app().session.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Frame, 1};
  EXPECT_EQ(f.state_of("edit.delete"), FunctionActionState::Undecided);
  EXPECT_FALSE(run_function_action(f.app().shell, f.st, "edit.delete"));
  EXPECT_TRUE(f.h.commands().empty());
}

TEST(FunctionEditorActions, SelectAllSendsNoIdsAndTakesTheReply) {
  Rules r;
  r.st.selection = {2};
  r.st.selected_links = {WireRef{2, "0"}};
  r.st.menu_position = {std::numeric_limits<float>::infinity(), 3.f};
  EXPECT_TRUE(run_function_action(r.app().shell, r.st, "edit.selectAll"));
  ASSERT_EQ(r.h.commands().size(), 1u);
  EXPECT_EQ(r.sent()[0], R"(edit.selectAll {"at":[null,3.0],"function":{"kind":"graph"},"graph":0,"ids":[]})");
  EXPECT_EQ(r.st.selection, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(r.st.selected_links.empty());
  // A disabled id is swallowed; an undecided one is handed back.
  r.h.clear_commands();
  EXPECT_TRUE(run_function_action(r.app().shell, r.st, "graph.node.add"));
  EXPECT_FALSE(run_function_action(r.app().shell, r.st, "file.save"));
  EXPECT_TRUE(r.h.commands().empty());
}

TEST(FunctionEditorActions, NodeEditAsksForTheInstanceReference) {
  Rules r;
  r.st.selection = {4};
  EXPECT_TRUE(run_function_action(r.app().shell, r.st, "graph.node.edit"));
  EXPECT_EQ(r.st.pending_reference, std::optional<std::uint32_t>(4));
  EXPECT_TRUE(r.h.commands().empty());
  r.app().function_editor.reset();
  run_function_editor_actions(r.app(), std::move(r.st));
  ASSERT_FALSE(r.h.commands().empty());
  EXPECT_EQ(r.sent()[0], R"(graph.instance.reference {"function":{"kind":"graph"},"id":4})");
  ASSERT_TRUE(r.app().function_editor);
  EXPECT_FALSE(r.app().function_editor->pending_reference);

  // Through the shell: the editor's rules answer for the menus and keys.
  Rules s;
  s.app().function_editor->selection = {1};
  EXPECT_FALSE(action_enabled(s.app().shell, "graph.node.edit"));
  EXPECT_FALSE(action_enabled(s.app().shell, "graph.node.disable"));
  EXPECT_TRUE(action_enabled(s.app().shell, "edit.copy"));
}

// ---- through the function canvas itself

// The canvas of graph "f" with a constant 1 at (0, 0) and an unfed "add" 2
// at (200, 0), drawn by the real drawing pass over an 800 × 600 screen
// with the camera at pan (0, 0), zoom 1.
struct Canvas {
  AppHarness h;
  tk::testing::Harness t{{800.f, 600.f}};
  static Session session() {
    PackageDocument doc("p");
    Graph f("f");
    FunctionGraph fg;
    fg.nodes = {fnode(1, "const_float1", 0, 0), fnode(2, "add", 200, 0, {std::nullopt, std::nullopt})};
    f.function = std::move(fg);
    doc.graphs.push_back(std::move(f));
    return Session(std::move(doc), std::make_shared<SbsLibrary>());
  }
  Canvas() : h(session(), UiState{}) {
    app().ui_state.prefs.snap_to_grid = false;
    AppShell& shell = app().shell;
    shell.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Graph{}};
    refresh_edit_target(shell);
    shell.active_editor = ActiveEditor::Function;
    t.move({790, 590});
    step();
    app().function_editor->camera = GraphCamera{{0.f, 0.f}, 1.f};
    app().function_editor->view_fitted = true;
    step();
    h.clear_commands();
  }
  OlvenicApp& app() { return h.app(); }
  void step() {
    t.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("graph-panel"), {{0, 0}, {800, 600}});
      function_canvas(app(), ui);
    });
  }
  tk::Vec2 port(std::uint64_t node, std::string_view name) {
    for (const auto& p : app().subgraph_canvas.ports)
      if (p.node == node && p.port == name) return p.pos;
    ADD_FAILURE() << "no port " << node << " " << name;
    return {};
  }
};

TEST(FunctionCanvasInput, OnTheCanvasAWireConnectsAndPortsKeepThePopupShut) {
  Canvas c;
  const tk::Vec2 out = c.port(1, "output");
  const tk::Vec2 in = c.port(2, "0");
  c.t.move(out);
  c.step();
  c.t.press(out);
  c.step();
  c.t.move({(out.x + in.x) / 2, out.y + 40});
  c.step();
  c.t.move(in);
  c.step();
  c.t.release(in);
  c.step();
  ASSERT_EQ(c.h.commands().size(), 1u);
  EXPECT_EQ(json_text(*c.h.commands()[0].args.get("edit")), R"({"action":"connect","from":1,"input":0,"to":2})");
  ASSERT_TRUE(c.app().function_editor);
  EXPECT_FALSE(c.app().function_editor->search_popup);

  // A double click on a port opens nothing; Space over the canvas does.
  const tk::Vec2 free_input = c.port(2, "1");
  c.t.move(free_input);
  c.step();
  for (int i = 0; i < 2; ++i) {
    c.t.press(free_input);
    c.step();
    c.t.release(free_input);
    c.step();
  }
  EXPECT_FALSE(c.app().function_editor->search_popup);
  c.t.move({600, 400});
  c.step();
  c.t.key(tk::Key::Space, true);
  c.step();
  ASSERT_TRUE(c.app().function_editor->search_popup);
  EXPECT_EQ(c.app().function_editor->search_popup->position, (std::array<float, 2>{600.f, 400.f}));
  EXPECT_FALSE(c.app().function_editor->search_popup->list.candidates.empty());
}

// A slow frame can hold the press on a port and the first stretch of the
// drag: the press still pulls a wire from the port it was made on.
TEST(FunctionCanvasInput, APressOnAPortAndAMoveInOneFramePullAWire) {
  Canvas c;
  const tk::Vec2 out = c.port(1, "output");
  const tk::Vec2 in = c.port(2, "0");
  c.t.move(out).press(out).move({out.x + 30.f, out.y + 40.f});
  c.step();
  c.t.move(in);
  c.step();
  c.t.release(in);
  c.step();
  ASSERT_EQ(c.h.commands().size(), 1u);
  EXPECT_EQ(json_text(*c.h.commands()[0].args.get("edit")), R"({"action":"connect","from":1,"input":0,"to":2})");
}

// A quick double click on empty canvas, its second press and release in one
// frame, opens the search popup: that press is not one outside it.
TEST(FunctionCanvasInput, AQuickDoubleClickOpensTheSearchPopup) {
  Canvas c;
  const tk::Vec2 at{600.f, 400.f};
  c.t.move(at).press(at);
  c.step();
  c.t.release(at);
  c.step();
  c.t.press(at).release(at);
  c.step();
  c.step();
  ASSERT_TRUE(c.app().function_editor);
  EXPECT_TRUE(c.app().function_editor->search_popup);
}

}  // namespace function_input_test
}  // namespace olv::gui
