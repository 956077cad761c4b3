/*
 * Checks the JSON report that ui_inspect_report builds from a UiInspectView, mostly by comparing
 * serialized text exactly. The fixture owns a session, a UI state and a view that points at both;
 * a test fills in the optional parts of the view, such as canvas records or open editors, and then
 * calls report(). The view holds plain pointers, so whatever a test attaches has to stay alive
 * until the report is built. The expected strings carry their keys in alphabetical order, so a
 * renamed key, a changed number format or a lost null shows up as a difference in the text.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/control/inspect.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/state/ui_view.hpp"

namespace olv::gui {
namespace control_inspect_test {

namespace tk = vrell::tk;

// Keeps a missing key apart from a key whose value is null: a null pointer gives "<absent>", a
// JSON null gives "null". An expectation of "null" therefore also proves that the key is written.
std::string text_of(const Json* v) { return v != nullptr ? json_text(*v) : "<absent>"; }

// The view refers to the two members declared before it, and gtest builds a new fixture for each
// test, so no selection or editor carries over from one test to the next.
struct Inspect : ::testing::Test {
  Session session{PackageDocument("pkg"), std::make_shared<SbsLibrary>()};
  UiState state;
  UiInspectView view;
  void SetUp() override {
    view.state = &state;
    view.session = &session;
  }
  Json report() const { return ui_inspect_report(view); }
};

TEST_F(Inspect, NothingSelectedNothingDrawn) {
  const Json r = report();
  // With just the state and the session attached, the keys for canvas records, toasts and timings
  // still appear, as empty lists and zeros. The "state" part is spliced in from ui_state_to_json,
  // so a new default in UiState does not break this text.
  EXPECT_EQ(json_text(r),
            "{\"annotationSelection\":null,\"annotationTarget\":{\"kind\":\"graph\"},\"autosaveOffers\":[],\"comments\":[],"
            "\"cooking\":false,\"exposeDialog\":null,\"fileDialog\":false,\"fps\":0.0,\"frames\":[],\"graphView\":[0.0,0.0,0.0,0.0],\"inspectedFolder\":null,"
            "\"inspectedGraph\":null,\"inspectedNode\":null,\"nodes\":[],\"pins\":[],\"ports\":[],\"propertyRows\":[],"
            "\"render3dMs\":0.0,\"render3dSettled\":false,"
            "\"selection\":[],\"state\":" +
                json_text(ui_state_to_json(state)) + ",\"subgraph\":null,\"toasts\":[],\"uiMs\":0.0,"
            "\"update\":{\"installed\":false,\"installing\":false,\"notice\":null,\"offered\":false}}");
}

TEST_F(Inspect, CanvasRecordsSelectionTimingsAndToasts) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  CanvasRecords canvas;
  // A Rect is given by two corners, while the report writes x, y, width and height: 110.1 - 10 is
  // about 100.1 and 70 - 20 is 50. The width is computed as a float and printed as a double, hence
  // 100.0999984741211.
  canvas.graph_view = tk::Rect{{10.0f, 20.0f}, {110.1f, 70.0f}};
  // Node 7 comes before node 3 on purpose of the check below: the report keeps the order of the
  // records and does not sort by id. The first width is -inf - 0, which JSON cannot hold as a
  // number, so it is expected as null.
  canvas.nodes = {{7, tk::Rect{{0, 0}, {-inf, 4}}}, {3, tk::Rect{{1, 2}, {4, 6}}}};
  canvas.ports = {{7, "input", "Input", false, {0.1f, std::nanf("")}}};
  canvas.frames = {{11, tk::Rect{{5, 5}, {6, 6}}}};
  canvas.pins = {{12, tk::Rect{{8, 8}, {9, 9}}}};
  view.canvas = &canvas;
  session.package.selection = {3, 7};
  // The selected annotation (pin 12) and the canvas that annotations go to (pattern 9) are
  // separate values with separate keys, so they are given different kinds here.
  session.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Pin, 12};
  session.package.annotation_canvas = PatternCanvas{9};
  view.inspected_node = 7;
  view.inspected_graph = InspectedGraphRef{1, 2};
  view.inspected_folder = InspectedFolderRef{0, "materials/wood"};
  view.fps = 59.5f;
  view.ui_ms = std::numeric_limits<float>::quiet_NaN();
  view.render3d_ms = inf;
  view.cooking = true;
  view.file_dialog = true;
  std::vector<Toast> toasts{{"Saved", 3.0, false}, {"boom", 6.0, true}};
  view.toasts = &toasts;

  const Json r = report();
  EXPECT_EQ(text_of(r.get("graphView")), "[10.0,20.0,100.0999984741211,50.0]");
  EXPECT_EQ(text_of(r.get("nodes")), "[{\"id\":7,\"rect\":[0.0,0.0,null,4.0]},{\"id\":3,\"rect\":[1.0,2.0,3.0,4.0]}]");
  EXPECT_EQ(text_of(r.get("ports")),
            "[{\"label\":\"Input\",\"node\":7,\"output\":false,\"port\":\"input\",\"pos\":[0.10000000149011612,null]}]");
  EXPECT_EQ(text_of(r.get("frames")), "[{\"id\":11,\"rect\":[5.0,5.0,1.0,1.0]}]");
  EXPECT_EQ(text_of(r.get("comments")), "[]");
  EXPECT_EQ(text_of(r.get("pins")), "[{\"id\":12,\"rect\":[8.0,8.0,1.0,1.0]}]");
  EXPECT_EQ(text_of(r.get("selection")), "[3,7]");
  EXPECT_EQ(text_of(r.get("annotationSelection")), "{\"id\":12,\"kind\":\"pin\"}");
  EXPECT_EQ(text_of(r.get("annotationTarget")), "{\"kind\":\"pattern\",\"owner\":9}");
  EXPECT_EQ(text_of(r.get("inspectedNode")), "7");
  EXPECT_EQ(text_of(r.get("inspectedGraph")), "{\"document\":1,\"graph\":2}");
  EXPECT_EQ(text_of(r.get("inspectedFolder")), "{\"document\":0,\"folder\":\"materials/wood\"}");
  EXPECT_EQ(text_of(r.get("fps")), "59.5");
  EXPECT_EQ(text_of(r.get("uiMs")), "null");
  EXPECT_EQ(text_of(r.get("render3dMs")), "null");
  EXPECT_EQ(text_of(r.get("cooking")), "true");
  EXPECT_EQ(text_of(r.get("fileDialog")), "true");
  // Each toast is reported by its text and error flag; the number given as its second value does
  // not appear.
  EXPECT_EQ(text_of(r.get("toasts")), "[{\"error\":false,\"text\":\"Saved\"},{\"error\":true,\"text\":\"boom\"}]");
}

TEST_F(Inspect, SubgraphFollowsTheActiveEditor) {
  const FunctionGraphTarget target{FunctionGraphTarget::Parameter{4, "amount"}};
  session.package.annotation_canvas = FunctionCanvas{target};
  // The function editor's report takes its graph from the session's active graph, 1 here, whereas
  // the pattern editor carries its own graph number, 3.
  session.package.active_graph = 1;
  FunctionEditorView fn;
  fn.node = 4;
  fn.target = target;
  fn.selection = {2, 5};
  fn.selected_wires = {{5, "a"}};
  PatternEditorView pattern;
  pattern.graph = 3;
  pattern.node = 9;
  pattern.inspected_node = 1;
  view.function_editor = &fn;
  view.pattern_editor = &pattern;
  const std::string target_text = json_text(function_graph_target_to_json_value(target));

  // One active editor combined with which editors are open, and the subgraph expected from that.
  // An active editor that is not open must give null, even when the other one is open.
  struct Case {
    ActiveEditor editor;
    bool function_open, pattern_open;
    std::string subgraph;
  };
  const Case cases[] = {
      {ActiveEditor::NodeGraph, true, true, "null"},
      {ActiveEditor::Function, true, true,
       "{\"graph\":1,\"inspectedNode\":null,\"kind\":\"function\",\"node\":4,\"selectedWires\":[[5,\"a\"]],"
       "\"selection\":[2,5],\"target\":" + target_text + "}"},
      {ActiveEditor::Function, false, true, "null"},
      {ActiveEditor::Pattern, true, true,
       "{\"graph\":3,\"inspectedNode\":1,\"kind\":\"pattern\",\"node\":9,\"selectedWires\":[],\"selection\":[]}"},
      {ActiveEditor::Pattern, true, false, "null"},
  };
  // The same view is reused, so both editor pointers are set again in each round. The annotation
  // target comes from the session and has to stay the same whichever editor is active.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subgraph);
    view.active_editor = c.editor;
    view.function_editor = c.function_open ? &fn : nullptr;
    view.pattern_editor = c.pattern_open ? &pattern : nullptr;
    const Json r = report();
    EXPECT_EQ(text_of(r.get("subgraph")), c.subgraph);
    EXPECT_EQ(text_of(r.get("annotationTarget")), "{\"kind\":\"function\",\"target\":" + target_text + "}");
  }
  // A function editor without a target or node writes nulls.
  EXPECT_EQ(text_of(function_editor_json(0, FunctionEditorView{}).get("target")), "null");
  EXPECT_EQ(text_of(function_editor_json(0, FunctionEditorView{}).get("node")), "null");
}

}  // namespace control_inspect_test
}  // namespace olv::gui
