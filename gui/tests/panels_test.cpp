/*
 * Checks panel titles, console, history and panel dispatch against a small session built in
 * memory. A host fixture keeps the harness, session, UI state, shell and editor selections
 * together, and the shell works on that same session, so a test sets a field and the next title or
 * frame shows it. Title checks call straight into the title code and need no frame. The console,
 * history and dispatch tests draw a frame first, then read the painted text, the accessibility
 * nodes or the calls their callbacks recorded. Settings carry over from one check to the next
 * inside a test, so the order of the assignments matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/panels.hpp"
#include "gui/style/theme.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {
namespace panels_test {

// A title made afresh.
std::string subject_title(std::string_view subject, std::string_view word) {
  std::string title;
  // The call appends, so the empty string above makes the result the bare title, ready to compare
  // with what Host::title() returns.
  append_subject_title(title, subject, word);
  return title;
}

namespace tk = vrell::tk;
using tk::testing::Harness;

// Ids are chosen by hand and not by the graph, so callers must keep them distinct within one
// graph.
Node titled_node(NodeId id, std::string def, std::string label) {
  Node n;
  n.id = id;
  n.def = std::move(def);
  n.label = std::move(label);
  return n;
}

// Graph "wood" with nodes 3 "Three", 7 "Seven" and the FX-map 5 whose
// pattern holds an Iterate node.
PackageDocument document() {
  PackageDocument doc("p");
  Graph g("wood");
  g.nodes.push_back(titled_node(3, "blur", "Three"));
  g.nodes.push_back(titled_node(7, "blur", "Seven"));
  Node fx = titled_node(5, "fx_map", "");
  PatternGraph pattern;
  const std::uint32_t iterate = pattern.add_node(PatternNodeKind::Addnode).value();
  // The title tests select the Iterate node as 1, so that number is pinned here. ASSERT_EQ would
  // not compile, because it returns without a value and this function returns a document.
  EXPECT_EQ(iterate, 1u);
  fx.params.insert_or_assign("pattern", Value::of_pattern_graph(std::move(pattern)));
  g.nodes.push_back(std::move(fx));
  doc.graphs.push_back(std::move(g));
  return doc;
}

// Compares whole strings, not parts, and takes the first match. The result 0 means the text was
// not painted, which also fails a comparison with a real size.
float font_size_of(const Harness& h, std::string_view text) {
  for (const tk::ClippedShape& c : h.output().shapes)
    if (const auto* t = std::get_if<tk::TextShape>(&c.shape); t && t->galley->job.text == text)
      return t->galley->job.font.size;
  return 0.f;
}

struct Host {
  Harness h;
  Session session{document(), std::make_shared<SbsLibrary>()};
  UiState ui;
  // Members are built in declaration order, so the session and the UI state must stay above the
  // shell that is given them.
  AppShell app{session, ui};
  EditorSelections selections;
  std::string title() {
    // Five characters go in and substr(5) takes five off. A title function that overwrote the
    // string instead of appending would lose part of its own text here and fail the comparison.
    std::string out = "kept ";  // the title is appended
    properties_tab_title(out, app, selections);
    return out.substr(5);
  }
};

TEST(PropertiesTitle, SubjectByInspectedItemGraphAndEditor) {
  Host s;
  s.app.inspected_item = InspectedItem{0, "textures/wood/albedo.png"};
  EXPECT_EQ(s.title(), "albedo.png - Properties");
  // Nothing follows the last slash, so the subject is empty. The title does not fall back to the
  // graph's name, although "wood" is active.
  s.app.inspected_item = InspectedItem{0, "textures/"};
  EXPECT_EQ(s.title(), "Properties");  // no subject: no dangling hyphen
  s.app.inspected_item = InspectedItem{0, "readme"};
  EXPECT_EQ(s.title(), "readme - Properties");
  s.app.inspected_item.reset();

  s.app.inspected_graph = InspectedGraph{0, 0};
  EXPECT_EQ(s.title(), "wood - Properties");
  s.app.inspected_graph = InspectedGraph{42, 0};  // closed: skipped
  // With two nodes selected the later one, 7, gives the subject.
  s.session.package.selection = {3, 7};
  EXPECT_EQ(s.title(), "Seven - Properties");
  s.app.inspected_graph.reset();

  // The canvas remembers its last node after the selection is cleared.
  s.session.package.selection.clear();
  s.selections.last_selected_node = 7;
  EXPECT_EQ(s.title(), "Seven - Properties");
  s.selections.last_selected_node = 99;  // gone: the graph's name
  EXPECT_EQ(s.title(), "wood - Properties");
  // The remembered node is still the missing 99, so the annotation is seen here to win over the
  // graph's name.
  s.session.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Frame, 1};
  EXPECT_EQ(s.title(), "Frame - Properties");
  s.session.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Pin, 1};
  EXPECT_EQ(s.title(), "Navigation Pin - Properties");
  s.session.package.selected_annotation.reset();
  // The package has one graph, at index 0, so index 4 names none and must give the bare word.
  s.session.package.active_graph = 4;
  EXPECT_EQ(s.title(), "Properties");  // no subject: no dangling hyphen
  s.session.package.active_graph = 0;

  s.app.active_editor = ActiveEditor::Function;
  EXPECT_EQ(s.title(), "Function Graph - Properties");
  // A function of node 3 that holds no such node: the owner's title.
  s.app.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Parameter{3, "nothing"}};
  EXPECT_EQ(s.title(), "Three - Properties");
}

TEST(PropertiesTitle, PatternSubjectsStayEnglish) {
  Host s;
  s.app.active_editor = ActiveEditor::Pattern;
  EXPECT_EQ(s.title(), "FX-Map - Properties");
  s.app.fx_map_editor_target = FxMapEditorTarget{0, 0, 5};
  EXPECT_EQ(s.title(), "FX-Map - Properties");
  s.selections.pattern_single = 1;
  EXPECT_EQ(s.title(), "Iterate - Properties");
  // pattern_single is still 1, yet the title drops to "FX-Map": a filled pattern_nodes replaces
  // it, and a missing node does not fall back to it.
  s.selections.pattern_nodes = {2};  // not in the pattern
  EXPECT_EQ(s.title(), "FX-Map - Properties");
  s.selections.pattern_nodes = {2, 1};
  // An annotation on another canvas does not count here.
  s.session.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Comment, 1};
  // The annotation is placed on the graph canvas while the edit target is the pattern canvas of
  // node 5, so the two do not match.
  s.session.package.annotation_canvas = GraphCanvas{};
  s.app.edit_target = PatternCanvas{5};
  EXPECT_EQ(s.title(), "Iterate - Properties");

  set_interface_language("ar");
  // Read while Arabic is active, because the next line switches that off before the comparisons.
  const std::string arabic = s.title();
  set_arabic_active(false);
  // The English subject keeps its place before the translated word, read
  // right to left.
  EXPECT_EQ(arabic, subject_title("Iterate", find_translation("Properties").value()));
  // U+2069 closes a Unicode directional isolate. The hyphen must come after it, outside the
  // isolated English subject.
  EXPECT_NE(arabic.find("Iterate\u2069 - " + std::string(find_translation("Properties").value())), std::string::npos);
}

TEST(ConsolePanel, ColoursAndPlaceholderCount) {
  Host s;
  // The prefix is "Warning: " with its space. An empty message after it still counts as a warning,
  // while "Warning:x" is plain text.
  s.session.log = {"Warning: x", "Warning: ", "Warning:x", "plain"};
  // Three different colours, so the fill of a painted line tells which one was chosen for it.
  const tk::Color32 text{1, 1, 1, 255}, error{2, 2, 2, 255}, warning{3, 3, 3, 255};
  s.h.step([&](tk::Context& ctx) {
    tk::Ui ui = tk::central_ui(ctx);
    console_list(s.app, ui, text, error, warning);
  });
  EXPECT_EQ(s.h.find_text("Warning: x")->fill, warning);
  EXPECT_EQ(s.h.find_text("Warning: ")->fill, warning);
  EXPECT_EQ(s.h.find_text("Warning:x")->fill, text);
  EXPECT_EQ(s.h.find_text("plain")->fill, text);
  for (const tk::PaintRecord& r : s.h.records())
    EXPECT_EQ(r.text.find("placeholder"), std::string::npos) << r.text;
}

TEST(ConsolePanel, PlaceholderNodesAreCountedNotListed) {
  Host s;
  Graph& g = s.session.package.document.graphs[0];
  // Both nodes have the missing_node definition and a cook error. The two errors must fold into
  // one count line, with no "node 11: ..." or "node 12: ..." line.
  g.nodes.push_back(titled_node(11, "missing_node", ""));
  g.nodes.push_back(titled_node(12, "missing_node", ""));
  s.session.cook_result.nodes[11].error = "no definition `a`";
  s.session.cook_result.nodes[12].error = "no definition `b`";
  const tk::Color32 text{1, 1, 1, 255}, node{2, 2, 2, 255}, warning{3, 3, 3, 255};
  const auto draw = [&](tk::Context& ctx) {
    tk::Ui ui = tk::central_ui(ctx);
    console_list(s.app, ui, text, node, warning);
  };
  s.h.step(draw);
  const std::string count =
      "2 placeholder node(s) stand in for nodes Olvenic doesn't have yet (see the warnings above)";
  ASSERT_TRUE(s.h.find_text(count).has_value());
  EXPECT_EQ(s.h.find_text(count)->fill, warning);
  for (const tk::PaintRecord& r : s.h.records()) EXPECT_FALSE(r.text.starts_with("node ")) << r.text;

  // A real node problem is listed in the node colour, before the count.
  s.session.cook_result.nodes[7].error = "bad input";
  s.h.step(draw);
  ASSERT_TRUE(s.h.find_text("node 7: bad input").has_value());
  EXPECT_EQ(s.h.find_text("node 7: bad input")->fill, node);
  // A smaller y is higher up, so the real problem stands above the count.
  EXPECT_LT(s.h.find_text("node 7: bad input")->rect.min.y, s.h.find_text(count)->rect.min.y);
}

TEST(ConsolePanel, StaysAtTheNewestLine) {
  Host s;
  const tk::Rect panel = tk::Rect::from_min_size({10.f, 10.f}, {300.f, 120.f});
  const auto draw = [&](tk::Context& ctx) {
    // The same id and rectangle on every frame let the panel keep its scroll position. At 120 high
    // the rectangle is too low for 40 lines.
    tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("console-host"), panel);
    console_panel(s.app, ui);
  };
  for (int i = 0; i < 40; ++i) s.session.log.push_back("line " + std::to_string(i));
  s.h.run_idle(3, draw);
  const auto visible = [&](const std::string& line) {
    const std::optional<tk::PaintRecord> r = s.h.find_text(line);
    // A line scrolled away may be unpainted or painted outside the clip. Both count as hidden.
    return r && r->rect.intersects(r->clip) && panel.contains(r->rect.center());
  };
  EXPECT_TRUE(visible("line 39"));
  EXPECT_FALSE(visible("line 0"));
  for (int i = 40; i < 60; ++i) s.session.log.push_back("line " + std::to_string(i));
  s.h.run_idle(2, draw);
  EXPECT_TRUE(visible("line 59"));
  EXPECT_FALSE(visible("line 39"));
}

TEST(HistoryPanel, NumberedStepsOfTheChosenPackage) {
  Host s;
  // Ten steps reach two digits, which shows the number right-aligned in three columns: "  1" and "
  // 10".
  for (int i = 1; i <= 10; ++i) {
    UndoStep step;
    step.label = "Step " + std::to_string(i);
    s.session.package.history.undo.push_back(std::move(step));
  }
  const std::vector<std::string> lines = history_lines(s.app, s.session.package.document_id);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "  1  Step 1");
  EXPECT_EQ(lines[9], " 10  Step 10");
  // An unknown package id gives no lines here. Falling back to the active package is the panel's
  // doing, as the next check shows.
  EXPECT_TRUE(history_lines(s.app, 77).empty());

  // The inspected graph of a closed package: the active package's steps.
  s.app.inspected_graph = InspectedGraph{77, 0};
  s.h.step([&](tk::Context& ctx) {
    tk::Ui ui = tk::central_ui(ctx);
    history_panel(s.app, ui);
  });
  ASSERT_TRUE(s.h.find_text(" 10  Step 10").has_value());
  EXPECT_FLOAT_EQ(font_size_of(s.h, " 10  Step 10"), 11.5f);

  // An empty history: no lines, still the buttons.
  s.session.package.history.undo.clear();
  s.h.step([&](tk::Context& ctx) {
    tk::Ui ui = tk::central_ui(ctx);
    history_panel(s.app, ui);
  });
  EXPECT_FALSE(s.h.find_text("  1  Step 1").has_value());
  EXPECT_NE(s.h.access().find_by_label("\uE08A Undo"), nullptr);
}

TEST(PanelBodies, DispatchByPanelKind) {
  Host s;
  std::vector<std::string> drawn;
  PanelBodies bodies;
  bodies.explorer_tree = [&](AppShell&, tk::Ui&) { drawn.push_back("explorer"); };
  bodies.library_browser = [&](AppShell&, tk::Ui&) { drawn.push_back("library"); };
  bodies.properties_root = [&](AppShell&, tk::Ui&) { drawn.push_back("properties"); };
  s.h.step([&](tk::Context& ctx) {
    tk::Ui ui = tk::central_ui(ctx);
    for (vrell::Panel p : {vrell::Panel::Graph, vrell::Panel::Explorer, vrell::Panel::Library, vrell::Panel::View3d,
                           vrell::Panel::View2d, vrell::Panel::Properties})
      panel_body(p, s.app, ui, bodies);
  });
  // Graph, View3d and View2d go through panel_body too, but must call none of the three callbacks.
  EXPECT_EQ(drawn, (std::vector<std::string>{"explorer", "library", "properties"}));

  // Each package's section under an id of its own, the active one first.
  std::vector<std::uint64_t> order;
  // Parked as 9 then 4 but expected as 4 then 9: parked packages follow their ids, not the order
  // of insertion. The active 6 leads although it is not the smallest.
  s.session.parked.emplace(9, ParkedPackage{});
  s.session.parked.emplace(4, ParkedPackage{});
  s.session.package.document_id = 6;
  s.h.step([&](tk::Context& ctx) {
    tk::Ui ui = tk::central_ui(ctx);
    const tk::Id base = ui.id();
    explorer_packages(s.app, ui, [&](AppShell&, tk::Ui& u, std::uint64_t doc) {
      order.push_back(doc);
      // Ids derived from the document id keep equal widgets in two package sections from sharing
      // state.
      EXPECT_EQ(u.id(), base.with(doc));
    });
  });
  EXPECT_EQ(order, (std::vector<std::uint64_t>{6, 4, 9}));
}

}  // namespace panels_test
}  // namespace olv::gui
