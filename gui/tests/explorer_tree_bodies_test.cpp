/*
 * Draws the Explorer's list of graph inputs and outputs through a headless toolkit harness and
 * checks which rows appear, what clicks on them ask for and how far the rows reach. TreeHost
 * stands in for the Explorer: each frame it clears the two request slots, draws a header and the
 * list body, then logs whatever the body put in the slots. Tests feed it pointer scripts and read
 * the results from the selection, the logs and the accessibility tree. A click takes effect in the
 * frame that handles it, but what it changed is seen in the tree only after another frame. The
 * last test draws the bodies without TreeHost, because it needs a header rectangle of its own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/explorer/explorer_tree_bodies.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {
namespace explorer_tree_bodies_test {

namespace tk = vrell::tk;
namespace script = tk::testing::script;
using Labels = std::vector<std::string>;

Node make_node(NodeId id, std::string def, std::string label) {
  Node n;
  n.id = id;
  n.def = std::move(def);
  n.label = std::move(label);
  return n;
}

// Nodes in an order that is neither by id nor by kind; "input_blur" only
// begins like an input.
Graph io_graph() {
  // The ids run 3, 1, 2, 6, 4, 5, so a list sorted by id would come out differently from one in
  // node order.
  Graph g("g");
  g.nodes = {make_node(3, "output", "Out"),         make_node(1, "input_value", "Amount"),
             make_node(2, "blur", "Blur"),          make_node(6, "input_blur", "Lookalike"),
             make_node(4, "input_color", "Tint"),   make_node(5, "input_grayscale", "Mask")};
  return g;
}

// The graph sits at index 0, the graph index that the row contexts below are given.
PackageDocument io_document() {
  PackageDocument doc("p");
  doc.graphs.push_back(io_graph());
  return doc;
}

// The Explorer's row as a plain clickable strip: "{glyph} {text}".
tk::Response host_row(tk::Ui& ui, std::string_view glyph, std::string_view text, bool selected) {
  const tk::Response r = ui.allocate_response({160.f, 20.f}, tk::Sense::clicks());
  ui.ctx().describe_widget(r, tk::AccessRole::Button, std::string(glyph) + " " + std::string(text));
  // The selected flag goes into the accessibility node, which is where the tests read it back.
  ui.ctx().access_node(r.id).selected = selected;
  return r;
}
std::string host_title(const Node& n) { return n.label; }

// Members are initialised in declaration order, so session and ui_state have to stay above app,
// which is built from them.
struct TreeHost {
  tk::testing::Harness h{{1000.f, 700.f}};
  Session session{io_document(), std::make_shared<SbsLibrary>()};
  UiState ui_state;
  AppShell app{session, ui_state};
  // A graph separate from the one inside session: a test can replace it and the next frame lists
  // the new one.
  Graph graph = io_graph();
  std::uint64_t document = 0;  // the active package
  ExplorerSelection selected;
  std::optional<ExplorerNodeRef> open_request;
  std::optional<Json> choice;
  // What the Explorer would act on, frame by frame.
  std::vector<ExplorerNodeRef> opened;
  std::vector<std::string> chosen;

  // The callback runs for each step of the script; the default script has a single step without
  // input.
  void frame(const tk::testing::Script& s = {{}}) {
    h.run(s, [this](tk::Context& ctx) {
      // Both slots last one step. Without the reset a request would be logged again on every later
      // step, and the counts in the tests would be wrong.
      open_request.reset();
      choice.reset();
      tk::Ui root = tk::central_ui(ctx);
      const tk::Response header = root.allocate_response({200.f, 20.f}, tk::Sense::hover());
      GraphIoRowContext row{app, document, 0, selected, open_request, choice, nullptr, &host_title, &host_row};
      graph_io_node_list_body(root, header, graph, row);
      if (open_request) opened.push_back(*open_request);
      if (choice) chosen.push_back(json_text(*choice));
    });
  }
  const tk::AccessNode* find(std::string_view label) const { return h.access().find_by_label(label); }
  tk::Vec2 at(std::string_view label) const {
    const tk::AccessNode* n = find(label);
    if (n == nullptr) ADD_FAILURE() << "no node " << label;
    // A missing label fails the test but still yields a point, near the corner of the 1000 by 700
    // screen, so the script can go on without a null dereference.
    return n ? n->rect.center() : tk::Vec2{990.f, 690.f};
  }
  Labels rows() const {
    Labels out;
    // host_row gives its rows the Button role, so collecting the buttons gives the rows in drawing
    // order.
    for (const tk::AccessNode& n : h.access().nodes)
      if (n.role == tk::AccessRole::Button) out.push_back(n.label);
    return out;
  }
};

// The same "{glyph} {text}" form that host_row builds; the lookups compare whole labels.
const std::string kIo = std::string(kIoNodeGlyph) + " ";
const std::string kValue = std::string(kInputValueGlyph) + " ";

TEST(GraphIoRows, OnlyTheFourKindsInNodeOrderWithTheirGlyphs) {
  TreeHost t;
  t.frame();
  // Of the ids 3, 1, 2, 6, 4, 5 the list keeps 3, 1, 4, 5: the blur and the input_blur nodes drop
  // out, and the rest stay in node order.
  EXPECT_EQ(t.rows(), (Labels{kIo + "Out", kValue + "Amount", kIo + "Tint", kIo + "Mask"}));
  EXPECT_EQ(kInputValueGlyph, "\uEBE4");
  EXPECT_EQ(kIoNodeGlyph, "\uE2CA");

  t.graph = Graph("empty");
  t.frame();
  EXPECT_TRUE(t.rows().empty());
}

TEST(GraphIoRows, ClicksSelectAndADoubleClickAlsoRequestsTheOpen) {
  TreeHost t;
  // A number other than the default, so the checks below show that the row passes on the document
  // it was given.
  t.document = 4;
  t.frame();
  t.frame(script::click(t.at(kIo + "Tint")));
  EXPECT_EQ(t.selected.kind, ExplorerSelection::Kind::Node);
  EXPECT_EQ(t.selected.document, 4u);
  EXPECT_EQ(t.selected.graph, 0u);
  EXPECT_EQ(t.selected.node, 4u);
  // Drawn once more, since the row was painted with the selection it had before the click.
  t.frame();
  EXPECT_EQ(t.find(kIo + "Tint")->selected, true);
  EXPECT_EQ(t.find(kIo + "Mask")->selected, false);
  EXPECT_TRUE(t.opened.empty());

  // A selection of the same node id in another package is not this row's.
  t.selected.document = 5;
  t.frame();
  EXPECT_EQ(t.find(kIo + "Tint")->selected, false);

  // The second click of a double click: selected and the open requested in
  // the same frame.
  t.frame(script::click(t.at(kIo + "Mask")));
  // Cleared between the two clicks, so the selection checked below can only come from the second
  // one.
  t.selected = {};
  t.frame({script::press(t.at(kIo + "Mask"))});
  t.frame({script::release(t.at(kIo + "Mask"))});
  EXPECT_EQ(t.selected.node, 5u);
  ASSERT_EQ(t.opened.size(), 1u);
  // Document 4, graph 0, node 5. The list has one entry although several frames ran, so the
  // request was made once.
  EXPECT_EQ(t.opened[0], (ExplorerNodeRef{4, 0, 5}));
}

TEST(GraphIoRows, ASecondaryClickSelectsAndOpensTheViewIn3dMenu) {
  TreeHost t;
  t.frame();
  t.frame(script::click(t.at(kIo + "Out"), tk::PointerButton::Secondary));
  // The menu's entries are looked up after this extra frame.
  t.frame();
  EXPECT_EQ(t.selected.node, 3u);
  ASSERT_NE(t.find("Reset and view in 3D view"), nullptr);
  const tk::Vec2 entry = t.at("Reset and view in 3D view");
  // The pointer is moved onto the entry and then rests for a step; the submenu with "Normal" is
  // looked up only after that.
  t.frame({script::move(entry + tk::Vec2{1.f, 1.f}), script::move(entry), {}});
  t.frame(script::click(t.at("Normal")));
  ASSERT_EQ(t.chosen.size(), 1u);
  // The choice is compared as text, so the order of the keys counts too. Node 3 is the "Out" row
  // that was clicked.
  EXPECT_EQ(t.chosen[0], R"({"channel":"normal","graph":0,"node":3,"port":"output","reset":true})");
  EXPECT_TRUE(t.opened.empty());
}

TEST(GraphIoRows, TheMenuIsEmptyForAPackageThatIsNotActive) {
  TreeHost t;
  t.document = 1;  // open, parked
  t.frame();
  t.frame(script::click(t.at(kIo + "Out"), tk::PointerButton::Secondary));
  t.frame();
  EXPECT_EQ(t.selected.node, 3u);
  EXPECT_EQ(t.selected.document, 1u);
  // The popup itself does open; only its entries are absent, which the two lookups below show.
  EXPECT_TRUE(t.h.ctx().any_popup_open());
  EXPECT_EQ(t.find("View in 3D view"), nullptr);
  EXPECT_EQ(t.find("Reset and view in 3D view"), nullptr);
}

// Bodies reach the header's far edge; the list is indented from the near one.
TEST(ExplorerBodies, WidenedToTheHeaderAndIndented) {
  // The same layout is checked in both reading directions, where near and far edges change sides.
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl);
    tk::testing::Harness h{{1000.f, 700.f}};
    Session session{io_document(), std::make_shared<SbsLibrary>()};
    UiState ui_state;
    AppShell app{session, ui_state};
    ExplorerSelection selected;
    std::optional<ExplorerNodeRef> open_request;
    std::optional<Json> choice;
    Graph graph = io_graph();
    tk::Rect list_used, child_used;
    std::uint32_t depth_seen = 0;
    float indent = 0.f;
    // A narrow column (300..500) under a header from 100 to 700.
    const tk::Rect header_rect = tk::Rect::from_two_points({100.f, 10.f}, {700.f, 30.f});
    h.step([&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      indent = root.style().spacing.indent;
      tk::Ui column = root.child_in(tk::Rect::from_two_points({300.f, 40.f}, {500.f, 600.f}), tk::Layout::top_down());
      tk::Response header;
      // Just the rectangle is filled in, so the header gives the bodies an extent and no
      // interaction.
      header.rect = header_rect;
      GraphIoRowContext row{app, 0, 0, selected, open_request, choice, nullptr, &host_title, &host_row};
      tk::Ui list_area = column.child(tk::Layout::top_down());
      graph_io_node_list_body(list_area, header, graph, row, rtl);
      list_used = list_area.min_rect();
      // Moves the column's cursor below the list, so that the child rows are laid out under it and
      // not over it.
      column.advance_past(list_used);
      tk::Ui child_area = column.child(tk::Layout::top_down());
      explorer_child_rows(
          child_area, header, 2,
          [&](tk::Ui& body, std::uint32_t depth) {
            // The depth is handed to the body unchanged: 2 goes in and 2 is expected below.
            depth_seen = depth;
            body.allocate_space({20.f, 20.f});
          },
          rtl);
      child_used = child_area.min_rect();
    });
    EXPECT_EQ(depth_seen, 2u);
    // The column spans 300 to 500, yet the used area has to reach the header's edge: 700 left to
    // right, 100 right to left.
    if (rtl) {
      EXPECT_FLOAT_EQ(list_used.min.x, 100.f);
      EXPECT_FLOAT_EQ(child_used.min.x, 100.f);
    } else {
      EXPECT_FLOAT_EQ(list_used.max.x, 700.f);
      EXPECT_FLOAT_EQ(child_used.max.x, 700.f);
    }
    const tk::AccessNode* out = h.access().find_by_label(kIo + "Out");
    ASSERT_NE(out, nullptr);
    // The indent is measured from the column's own near edge, not the header's: 300 plus the
    // indent, or 500 minus it when mirrored.
    if (rtl) EXPECT_FLOAT_EQ(out->rect.max.x, 500.f - indent);
    else EXPECT_FLOAT_EQ(out->rect.min.x, 300.f + indent);
  }
}

}  // namespace explorer_tree_bodies_test
}  // namespace olv::gui
