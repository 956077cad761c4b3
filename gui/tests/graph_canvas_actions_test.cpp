/*
 * Checks that wire actions, annotation drags, the node search popup and the pick rows turn GUI
 * state into the right commands or choices. Apart from the pick rows, the tests start from
 * canvas_session(), put state in place as input would have left it, call the helper and compare
 * the recorded commands with exact ids and JSON. Commands also change the session, so later steps
 * of a test build on earlier ones, and clear_commands() marks off the step being judged. Widgets
 * are drawn through the toolkit harness and looked up by label in its accessibility tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/graph/annotation_drags.hpp"
#include "gui/graph/node_search_popup.hpp"
#include "gui/graph/pick_rows.hpp"
#include "gui/graph/wire_actions.hpp"
#include "gui/shell/app.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {
namespace graph_canvas_actions_test {

namespace tk = vrell::tk;
using testing::AppHarness;

// Uniforms 1 and 2, blend 3, blur 4, FX-map 5; wires 1→3.foreground, 2→3.background,
// 1→3.mask, 3→4.input. Frame 20 at (0, 0, 400, 200), comment 21 at
// (10, 300), pin 22 at (50, 60).
Session canvas_session() {
  PackageDocument doc("p");
  Graph g("g");
  // Ids are handed out from 1 in the order of this list, and the connections, the annotation
  // drags' neighbours and the expected JSON name nodes by those numbers. Reordering the list
  // breaks them all.
  for (const char* def : {"uniform", "uniform", "blend", "blur", "fx_map"}) (void)g.add_node(def, {0.f, 0.f});
  (void)g.connect(1, "output", 3, "foreground");
  (void)g.connect(2, "output", 3, "background");
  (void)g.connect(1, "output", 3, "mask");
  (void)g.connect(3, "output", 4, "input");
  doc.graphs.push_back(std::move(g));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  CanvasAnnotations a;
  a.frames.push_back(Frame{20, "F", true, "", {0.f, 0.f, 400.f, 200.f}, {}});
  a.comments.push_back(Comment{21, "c", {10.f, 300.f}, {180.f, 70.f}});
  a.pins.push_back(Pin{22, "p", {50.f, 60.f}});
  // The default GraphCanvas{} names the canvas of the node graph; the drag test reads its frames
  // back through the same key.
  EXPECT_TRUE(s.store_canvas_annotations(GraphCanvas{}, std::move(a)));
  return s;
}

// Flattens each recorded command to its id, a space and its JSON arguments, so one comparison
// checks the number, order and content of the commands. Object keys come out in alphabetical
// order, which the expected strings must follow.
std::vector<std::string> sent(const AppHarness& h) {
  std::vector<std::string> out;
  for (const auto& c : h.commands()) out.push_back(c.id + " " + json_text(c.args));
  return out;
}

// ---- wire actions

TEST(WireActions, AvailabilityArgumentsAndSelection) {
  AppHarness h(canvas_session(), UiState{});
  OlvenicApp& app = h.app();
  const WireRef fg{3, "foreground"}, bg{3, "background"}, mask{3, "mask"}, blur{4, "input"};
  struct Case {
    std::vector<WireRef> wires;
    const char* id;
    int want;
  };
  // 1 means the action can run and 0 that it is refused. 2 means the wires have no say:
  // edit.delete goes from 2 to 1 once a wire is selected, while graph.wire.delete goes from 0 to
  // 1, and edit.copy stays at 2 even with a wire.
  const std::vector<Case> cases = {
      {{fg, bg}, "graph.wire.swap", 1},
      {{fg}, "graph.wire.swap", 0},
      {{fg, bg, blur}, "graph.wire.swap", 0},
      {{fg, mask}, "graph.wire.swap", 0},  // both start at the same output pin
      {{}, "graph.wire.delete", 0},
      {{fg}, "graph.wire.delete", 1},
      {{}, "edit.delete", 2},
      {{fg}, "edit.delete", 1},
      {{fg}, "edit.copy", 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wire_action_state(app.shell, c.id, c.wires, {}), c.want) << c.id << " " << c.wires.size();

  // A wire is identified by its input end alone, as an input takes one connection; the source node
  // never appears in the arguments.
  EXPECT_EQ(json_text(wire_action_arguments(0, std::vector<WireRef>{fg}, {})),
            R"({"graph":0,"wires":[{"to":3,"toPort":"foreground"}]})");
  // The second WireCanvas member becomes "pattern", and a default canvas leaves out both optional
  // keys.
  EXPECT_EQ(json_text(wire_action_arguments(1, std::vector<WireRef>{fg}, WireCanvas{std::nullopt, 8})),
            R"({"graph":1,"pattern":8,"wires":[{"to":3,"toPort":"foreground"}]})");
  // An empty selection is still written, as an empty "wires" array.
  EXPECT_EQ(json_text(wire_action_arguments(0, {}, WireCanvas{FunctionGraphTarget{FunctionGraphTarget::Graph{}}, {}})),
            R"({"function":{"kind":"graph"},"graph":0,"wires":[]})");

  // Through the shell's hooks: the node graph's selection.
  app.graph_canvas.selected_wires = {fg, mask};
  ASSERT_TRUE(app.shell.hooks.wire_action_state);
  EXPECT_EQ(app.shell.hooks.wire_action_state(app.shell, "graph.wire.swap"), std::optional<bool>(false));
  // The hook turns the three-way state into an optional: false for a refused wire action, nullopt
  // for an action that wires do not decide.
  EXPECT_EQ(app.shell.hooks.wire_action_state(app.shell, "edit.paste"), std::nullopt);
  run_wire_action(app, "graph.wire.swap");  // refused by the engine check: nothing sent
  EXPECT_TRUE(h.commands().empty());
  EXPECT_EQ(app.graph_canvas.selected_wires.size(), 2u);

  // A refused delete keeps the selection; a delete of two sends one command
  // and empties it.
  app.graph_canvas.selected_wires = {fg, WireRef{2, "nothing"}};
  // Nothing is connected to a port "nothing" on node 2, and that one bad reference refuses the
  // whole delete: the good wire in the same selection survives, as the next delete needs it.
  run_wire_action(app, "graph.wire.delete");
  EXPECT_EQ(app.graph_canvas.selected_wires.size(), 2u);
  h.clear_commands();
  app.graph_canvas.selected_wires = {fg, mask};
  run_wire_action(app, "graph.wire.delete");
  EXPECT_EQ(sent(h), std::vector<std::string>{
                         R"(graph.wire.delete {"graph":0,"wires":[{"to":3,"toPort":"foreground"},{"to":3,"toPort":"mask"}]})"});
  EXPECT_TRUE(app.graph_canvas.selected_wires.empty());
  // Four connections less two leaves 2→3.background and 3→4.input, which are the bg and blur wires
  // selected next.
  EXPECT_EQ(app.session.package.document.graphs[0].connections.size(), 2u);

  // A swap keeps the selection; closed editors send nothing.
  h.clear_commands();
  app.graph_canvas.selected_wires = {bg, blur};
  std::vector<WireRef> none;
  EXPECT_FALSE(apply_wire_action(app.shell, none, {}, "graph.wire.delete"));
  // The shell now points at the FX-map editor of node 5 while pattern_editor is not yet set. The
  // delete must not fall back to the two wires still selected in the node graph.
  app.shell.fx_map_editor_target = FxMapEditorTarget{app.session.package.document_id, 0, 5};
  run_wire_action(app, "graph.wire.delete");
  EXPECT_TRUE(h.commands().empty());
  // The FX-map editor's own links, with its node as the canvas.
  app.pattern_editor = PatternEditorState{5, 0, {}, {WireRef{2, "0"}}};
  // The count comes from the editor's own list of one link, although graph_canvas.selected_wires
  // still holds two.
  EXPECT_EQ(selected_wire_count(app), 1u);
  run_wire_action(app, "graph.wire.delete");
  EXPECT_EQ(sent(h), std::vector<std::string>{R"(graph.wire.delete {"graph":0,"pattern":5,"wires":[{"to":2,"toPort":"0"}]})"});
}

TEST(WireActions, SwapLinksEntryOnlyForTwoSwappableWires) {
  AppHarness h(canvas_session(), UiState{});
  OlvenicApp& app = h.app();
  tk::testing::Harness t;
  // Draws one frame holding just the menu entry and reports whether it was drawn at all; a missing
  // entry is what the test looks for, not a disabled one.
  const auto entry_for = [&](std::vector<WireRef> wires) {
    t.step([&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      swap_links_menu_item(app.shell, root, wires, {});
    });
    return t.access().find_by_label("Swap links") != nullptr;
  };
  EXPECT_TRUE(entry_for({{3, "foreground"}, {3, "background"}}));
  EXPECT_FALSE(entry_for({{3, "foreground"}}));
  // Both inputs are fed by node 1's output, so exchanging their sources would change nothing.
  EXPECT_FALSE(entry_for({{3, "foreground"}, {3, "mask"}}));
}

// ---- annotation drags

TEST(AnnotationDrags, PressSelectsReleaseCommitsOnce) {
  AppHarness h(canvas_session(), UiState{});
  OlvenicApp& app = h.app();
  app.ui_state.prefs.snap_to_grid = true;

  // A click on a comment: only the selection.
  begin_comment_drag(app, 21);
  ASSERT_TRUE(std::holds_alternative<drag::CommentDrag>(app.graph_canvas.drag));
  // The drag is moved out and None left behind before the commit, so the canvas state is already
  // idle while finish_annotation_drag runs its commands.
  CanvasDrag taken = std::exchange(app.graph_canvas.drag, drag::None{});
  finish_annotation_drag(app, std::move(taken));
  EXPECT_EQ(sent(h), std::vector<std::string>{R"(graph.annotation.select {"id":21,"kind":"comment"})"});

  // A pin moved by (3, 4): one edit, and the undo group closed after it.
  h.clear_commands();
  // Set beforehand so that the check after begin_pin_drag can see the press clear it.
  app.shell.inspected_graph = InspectedGraph{};
  begin_pin_drag(app, 22);
  EXPECT_FALSE(app.shell.inspected_graph);
  // Stands in for pointer motion. The pin ends at (50 + 3, 60 + 4) = (53, 64): snapping is on, yet
  // the pin edit is sent with the unsnapped position.
  std::get<drag::PinDrag>(app.graph_canvas.drag).offset = {3.f, 4.f};
  finish_annotation_drag(app, std::exchange(app.graph_canvas.drag, drag::None{}));
  EXPECT_EQ(sent(h), (std::vector<std::string>{R"(graph.annotation.select {"id":22,"kind":"pin"})",
                                               R"(graph.pin.edit {"at":[53.0,64.0],"id":22})"}));
  // An empty merge key keeps the next edit from joining this one in the undo history.
  EXPECT_FALSE(app.session.package.history.merge_key);

  // 0.5 units is still a click.
  h.clear_commands();
  // The length of (0.3, 0.4) is 0.5. The drag is built directly, without begin_pin_drag, so not
  // even a select command is expected.
  app.graph_canvas.drag = drag::PinDrag{22, {0.3f, 0.4f}};
  finish_annotation_drag(app, std::exchange(app.graph_canvas.drag, drag::None{}));
  EXPECT_TRUE(h.commands().empty());

  // A snapped frame move by (40, 10) ends 32 units right, not lower.
  begin_frame_drag(app, 20, false);
  const auto& frame = std::get<drag::FrameDrag>(app.graph_canvas.drag);
  // The press gathers what the frame carries along: the pin at (50, 60) lies within its 400 by 200
  // area, while the comment at y 300 lies below it.
  EXPECT_EQ(frame.contents.pin_ids, std::vector<std::uint64_t>{22});
  h.clear_commands();
  // frame refers into the variant assigned here. The new value is complete, with its own copy of
  // the contents, before the assignment; once the exchange below puts None in place, frame dangles
  // and must not be read.
  app.graph_canvas.drag = drag::FrameDrag{20, frame.contents, {40.f, 10.f}, false};
  finish_annotation_drag(app, std::exchange(app.graph_canvas.drag, drag::None{}));
  EXPECT_EQ(sent(h), std::vector<std::string>{R"(graph.frame.move {"by":[40.0,10.0],"id":20,"snapToGrid":true})"});
  const CanvasAnnotations after = *app.session.canvas_annotations(GraphCanvas{});
  // The command carried the raw offset and the snap flag, so rounding happened when the engine
  // applied it: x went from 0 to 32 instead of 40, y stayed at 0 instead of 10.
  EXPECT_EQ(after.frames[0].rect[0], 32.f);
  EXPECT_EQ(after.frames[0].rect[1], 0.f);

  // A resize sends the dragged size unclamped; a frame gone sends nothing.
  h.clear_commands();
  // The last flag makes this a resize: the width is 400 - 500 = -100, and the rectangle starts at
  // x 32 because of the move before.
  finish_annotation_drag(app, drag::FrameDrag{20, {}, {-500.f, 0.f}, true});
  finish_annotation_drag(app, drag::FrameDrag{99, {}, {5.f, 5.f}, true});
  finish_annotation_drag(app, drag::CommentDrag{99, {5.f, 5.f}});
  EXPECT_EQ(sent(h), std::vector<std::string>{R"(graph.frame.edit {"id":20,"rect":[32.0,0.0,-100.0,200.0]})"});
}

// ---- node search popup

struct PopupHost {
  // Two harnesses work side by side: h owns the app and records commands, while t supplies the
  // toolkit context, the pointer input and the accessibility tree for the popup.
  AppHarness h{canvas_session(), UiState{}};
  tk::testing::Harness t;
  OlvenicApp& app() { return h.app(); }
  // Draws the popup alone, without the canvas below it, so a press is handled by the popup code or
  // by nothing.
  void frame() {
    t.step([&](tk::Context& ctx) { draw_node_search_popup(app(), ctx, CanvasTransform{}); });
  }
  void open(std::optional<NodeSearchLink> from, tk::Vec2 at) {
    t.step([&](tk::Context& ctx) { open_node_search(app(), ctx, std::move(from), at); });
  }
};

TEST(NodeSearchPopupCommands, ChoiceAddsAtThePointAndWires) {
  PopupHost p;
  p.open(NodeSearchLink{3, "output"}, {100.f, 200.f});
  ASSERT_TRUE(p.app().node_search);
  EXPECT_EQ(p.app().node_search->content.query, "");
  // Written as a picked row would leave it. The next draw acts on the choice and closes the popup.
  p.app().node_search->content.chosen_id = "blur";
  p.frame();
  EXPECT_FALSE(p.app().node_search);
  ASSERT_EQ(p.h.commands().size(), 1u);  // the engine wires connectFrom itself
  // The node is placed 20 units above the opening point, 200 - 20 = 180, with x unchanged.
  EXPECT_EQ(json_text(p.h.commands()[0].args),
            R"({"at":[100.0,180.0],"connectFrom":{"node":3,"port":"output"},"def":"blur","snapToGrid":true})");

  // Opened from an input: the new node's first output feeds it.
  p.h.clear_commands();
  // JSON has no NaN, so the x coordinate is written as null; y still gets its shift, 5 - 20 = -15.
  p.t.step([&](tk::Context& ctx) {
    open_node_search_to(p.app(), ctx, NodeSearchLink{4, "input"}, {std::nanf(""), 5.f});
  });
  p.app().node_search->content.chosen_id = "uniform";
  p.frame();
  ASSERT_EQ(p.h.commands().size(), 2u);
  EXPECT_EQ(json_text(p.h.commands()[0].args), R"({"at":[null,-15.0],"def":"uniform","snapToGrid":true})");
  EXPECT_EQ(p.h.commands()[1].id, "graph.connect");
  // The connect command needs the id of a node that exists only after the first command has run,
  // so the add must come first. The id is read from the end of the node list, where the new node
  // was appended.
  const NodeId added = p.app().session.package.document.graphs[0].nodes.back().id;
  EXPECT_EQ(json_text(p.h.commands()[1].args),
            R"({"from":)" + std::to_string(added) + R"(,"fromPort":"output","to":4,"toPort":"input"})");
}

TEST(NodeSearchPopupCommands, LibraryGraphsAreOfferedAndAddedFromTheLibrary) {
  PopupHost p;
  // A library package among the document's dependencies, as the library
  // folder's are, with one graph under Texture generators/Noises.
  PackageDocument spots("Spots");
  Graph g("spots");
  g.attributes.label = "Spots";
  g.attributes.category = "Texture generators/Noises";
  (void)g.add_node("output", {0.f, 0.f});
  spots.graphs.push_back(std::move(g));
  p.app().session.package.document.dependencies.insert_or_assign(
      "sbs://noises/spots.sbs", std::make_shared<const PackageDocument>(std::move(spots)));

  p.open(std::nullopt, {10.f, 40.f});
  ASSERT_TRUE(p.app().node_search);
  // This refers into the popup's state, which goes away when a choice closes it, so offered is
  // used only before the choice is drawn.
  const std::vector<NodeDefinition>& offered = p.app().node_search->catalogue;
  ASSERT_EQ(offered.size(), node_catalogue().size() + 1);
  // The id joins the dependency's key and the graph's id with '#'. The library entry follows all
  // built-in definitions, which is why the search below must return the last index.
  EXPECT_EQ(offered.back().id, "sbs://noises/spots.sbs#spots");
  EXPECT_EQ(offered.back().label, "Spots");
  EXPECT_EQ(offered.back().category, "Texture generators/Noises");
  std::vector<std::size_t> found;
  node_search_results(offered, "spots", false, found);
  ASSERT_EQ(found, std::vector<std::size_t>{offered.size() - 1});

  p.app().node_search->content.chosen_id = "sbs://noises/spots.sbs#spots";
  p.frame();
  ASSERT_FALSE(p.h.commands().empty());
  // A library choice goes out as library.add with "entry" in place of "def"; the same shift
  // applies, 40 - 20 = 20.
  EXPECT_EQ(p.h.commands()[0].id, "library.add");
  EXPECT_EQ(json_text(p.h.commands()[0].args), R"({"at":[10.0,20.0],"entry":"sbs://noises/spots.sbs#spots"})");
}

TEST(NodeSearchPopupCommands, OutsidePressClosesUnlessTheGateHolds) {
  PopupHost p;
  p.open(std::nullopt, {300.f, 300.f});
  p.frame();
  p.frame();
  ASSERT_TRUE(p.app().node_search);
  // A press inside the popup keeps it.
  const tk::AccessNode* field = p.t.access().find_by_label("Search nodes");
  ASSERT_NE(field, nullptr);
  const tk::Vec2 inside = field->rect.center();  // the tree is rebuilt each frame
  p.t.press(inside);
  p.frame();
  p.t.release(inside);
  p.frame();
  EXPECT_TRUE(p.app().node_search);

  // While a dialog holds the actions, an outside press and a choice do nothing.
  p.app().shell.rename_dialog_open = true;
  // The popup was opened at (300, 300), so this point is outside it. The same press closes the
  // popup at the end of the test, once the dialog flag is off.
  p.t.press({5.f, 5.f});
  p.frame();
  p.t.release({5.f, 5.f});
  p.app().node_search->content.chosen_id = "blur";
  p.frame();
  EXPECT_TRUE(p.app().node_search);
  EXPECT_TRUE(p.h.commands().empty());
  // Opening is refused too.
  p.app().node_search.reset();
  p.open(std::nullopt, {0.f, 0.f});
  EXPECT_FALSE(p.app().node_search);

  p.app().shell.rename_dialog_open = false;
  p.open(std::nullopt, {300.f, 300.f});
  p.frame();
  p.t.press({5.f, 5.f});
  p.frame();
  EXPECT_FALSE(p.app().node_search);
}

// ---- pick rows

TEST(PickRows, TypedLetterGateAndEnter) {
  tk::testing::Harness t;
  QuickPickHost host;
  const auto draw = [&] {
    // Cleared before every draw so that a choice seen afterwards was made in that frame.
    host.chosen.reset();
    t.step([&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      add_node_list_rows(host, root);
    });
  };
  // False both for a row that is disabled and for one that was not drawn.
  const auto enabled = [&](std::string_view label) {
    const tk::AccessNode* n = t.access().find_by_label(label);
    return n != nullptr && n->enabled;
  };
  draw();
  EXPECT_EQ(t.access().find_by_label("Dot"), nullptr);
  EXPECT_TRUE(enabled("Blend"));
  const std::string uniform(node_definition("uniform")->label);
  // For ASCII letters, or-ing 0x20 gives lower case. If this label began with 'b', the row could
  // not show that the typed letter disables the others.
  ASSERT_NE(uniform.front() | 0x20, 'b');
  EXPECT_TRUE(enabled(uniform));

  for (char letter : {'b', 'B'}) {
    host.letter = static_cast<char>(letter | 0x20);
    host.enter_noted = true;
    draw();
    EXPECT_TRUE(enabled("Blend"));
    EXPECT_TRUE(enabled("Blur"));
    EXPECT_FALSE(enabled(uniform));
    // Enter picks the first enabled definition in catalogue order.
    const NodeDefinition* first = nullptr;
    // The expected pick is worked out from the catalogue itself, so reordering definitions does
    // not break the test. "dot" is skipped because the list does not offer it.
    for (const NodeDefinition& d : node_catalogue())
      if (d.id != "dot" && (d.label.front() | 0x20) == 'b') {
        first = &d;
        break;
      }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(host.chosen, std::optional<std::string>(first->id));
  }
  host.gate = false;
  draw();
  // A closed gate disables even a row that matches the typed letter, and nothing is chosen.
  EXPECT_FALSE(enabled("Blend"));
  EXPECT_FALSE(host.chosen);

  // The FX-map list: three kinds, no Dot; the function list skips "passthrough".
  QuickPickHost fx;
  fx.enter_noted = true;
  fx.letter = 's';
  // Both lists are drawn in one frame, so the single lookup for "Dot" below covers them together.
  t.step([&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    add_fxmap_node_list_rows(fx, root);
    const std::vector<std::pair<std::string, std::string>> fns = {{"passthrough", "Dot"}, {"add", "Add"}};
    QuickPickHost fh;
    add_function_node_list_rows(fh, root, fns);
  });
  // The letter cannot be matched against the id, as "markov2" does not start with 's'.
  EXPECT_EQ(fx.chosen, std::optional<std::string>("markov2"));
  EXPECT_FALSE(enabled("Quadrant"));
  EXPECT_EQ(t.access().find_by_label("Dot"), nullptr);
  EXPECT_TRUE(enabled("Add"));
}

TEST(PickRows, EmptyListsAndSuggestions) {
  tk::testing::Harness t;
  std::optional<std::string> chosen;
  std::string text = "$size";
  bool changed = false;
  const std::vector<std::string> suggestions = {"$size", "$pos"};
  t.step([&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    node_search_result_rows(root, {}, 0, tk::Color32::white(), {}, tk::Id::of("a"), 0.f, chosen);
    variable_suggestion_rows(root, {}, text, changed);
  });
  EXPECT_NE(t.access().find_by_label("No matching node"), nullptr);
  EXPECT_NE(t.access().find_by_label("No suggested variables"), nullptr);
  const auto draw = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    variable_suggestion_rows(root, suggestions, text, changed);
  };
  t.step(draw);
  const tk::AccessNode* size = t.access().find_by_label("$size");
  ASSERT_NE(size, nullptr);
  EXPECT_TRUE(size->selected);
  // A click on the selected suggestion changes nothing.
  t.run(tk::testing::script::click(size->rect.center()), draw);
  EXPECT_FALSE(changed);
  // Looked up again because the click ran further frames, and each one rebuilds the tree that size
  // pointed into.
  const tk::AccessNode* pos = t.access().find_by_label("$pos");
  ASSERT_NE(pos, nullptr);
  t.run(tk::testing::script::click(pos->rect.center()), draw);
  EXPECT_TRUE(changed);
  EXPECT_EQ(text, "$pos");
  // Keeps the part after the slash; a category without one comes back whole.
  EXPECT_EQ(category_tail("Atomic nodes/Filters"), "Filters");
  EXPECT_EQ(category_tail("Filters"), "Filters");
}

}  // namespace graph_canvas_actions_test
}  // namespace olv::gui
