#pragma once
// The report of the control method "ui.inspect": what the GUI shows, built
// afresh from the application's state on each call; building it changes
// nothing.
//
// Keys (sorted on the wire): "state" (the JSON view of the GUI state, the
// form "ui.set" patches), "graphView" (rectangle), "selection" (node ids in
// selection order), "inspectedNode", "inspectedGraph" ({"document",
// "graph"}), "inspectedFolder" ({"document", "folder"}), "subgraph" (the
// function or FX-map editor the graph panel shows, else null),
// "annotationSelection" ({"id", "kind"} or null), "annotationTarget"
// ({"kind": "graph"}, {"kind": "function", "target": ...}, {"kind":
// "pattern", "owner": id}), "nodes", "frames", "comments", "pins" ({"id",
// "rect"}), "ports" ({"label", "node", "output", "port", "pos"}), "fps",
// "uiMs", "render3dMs" (numbers or null), "cooking", "fileDialog" (a native
// file dialog is open or waiting to be shown), "toasts" ({"error",
// "text"}), the Properties panel's "propertyRows" ({"label", "rect"}) and
// "exposeDialog" (null, or {"identifier", "message"}: the proposal's
// identifier and its validation message, null while OK is enabled) and
// "autosaveOffers" (the unsaved work of earlier runs offered back: {"file",
// "graphs", "name", "path"}); and
// from the control method also "popups" (the menus, popups, windows and
// dialogs drawn) and, when the request's params name labels in "widgets",
// "widgets" (popup_report.hpp).
//
// Rectangles are [x, y, width, height] and points [x, y], in points; each
// 32-bit value is widened exactly and a value that is not finite is null.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/canvas_target.hpp"
#include "gui/messages/messages.hpp"
#include "gui/state/ui_state.hpp"
#include "vrell-libs/toolkit/core/geometry.hpp"

namespace olv {
class Session;
}

namespace olv::gui {

// What the graph canvas drew in its last frame.
struct CanvasItemRecord {
  std::uint64_t id = 0;
  vrell::tk::Rect rect;
};
struct CanvasPortRecord {
  std::uint64_t node = 0;
  std::string port;   // identifier
  std::string label;  // as displayed
  bool output = false;
  vrell::tk::Vec2 pos;
};
struct CanvasRecords {
  vrell::tk::Rect graph_view;
  std::vector<CanvasItemRecord> nodes;
  std::vector<CanvasPortRecord> ports;
  std::vector<CanvasItemRecord> frames;
  std::vector<CanvasItemRecord> comments;
  std::vector<CanvasItemRecord> pins;
};

// A parameter row the Properties panel drew: the parameter's label and the
// row's rectangle.
struct PropertyRowRecord {
  std::string label;
  vrell::tk::Rect rect;
};

// A selected wire of an editor: [node id, port identifier].
using SelectedWire = std::pair<std::uint64_t, std::string>;

struct FunctionEditorView {
  // The node whose parameter, base parameter or pattern owns the function.
  std::optional<std::uint64_t> node;
  std::optional<FunctionGraphTarget> target;
  std::vector<std::uint64_t> selection;
  std::vector<SelectedWire> selected_wires;
  std::optional<std::uint64_t> inspected_node;
};

struct PatternEditorView {
  // The graph that was active when the editor was opened on the node.
  std::size_t graph = 0;
  std::uint64_t node = 0;
  std::vector<std::uint64_t> selection;
  std::vector<SelectedWire> selected_wires;
  std::optional<std::uint64_t> inspected_node;
};

struct InspectedGraphRef {
  std::size_t document = 0;
  std::size_t graph = 0;
};
struct InspectedFolderRef {
  std::size_t document = 0;
  std::string folder;
};

enum class ActiveEditor : std::uint8_t { NodeGraph = 0, Function = 1, Pattern = 2 };

// The self-updater as the report shows it.
struct UpdateView {
  bool offered = false;     // the offer window's release is kept
  bool installing = false;  // an installation runs
  bool installed = false;   // installed; the restart waits for the window to close
  std::optional<std::string> notice;  // the offer's notice (a failed install)
};

// The narrow view of the application object that the report reads; the
// application fills it for each call. Pointers are never owned; null
// editors are closed ones.
struct UiInspectView {
  const UiState* state = nullptr;
  const Session* session = nullptr;
  const CanvasRecords* canvas = nullptr;  // null: nothing drawn yet
  std::optional<std::uint64_t> inspected_node;
  std::optional<InspectedGraphRef> inspected_graph;
  std::optional<InspectedFolderRef> inspected_folder;
  ActiveEditor active_editor = ActiveEditor::NodeGraph;
  const FunctionEditorView* function_editor = nullptr;
  const PatternEditorView* pattern_editor = nullptr;
  float fps = 0.0f;
  float ui_ms = 0.0f;
  float render3d_ms = 0.0f;
  bool render3d_settled = false;
  bool cooking = false;
  // A native file dialog is open, or one waits to be shown.
  bool file_dialog = false;
  const std::vector<Toast>* toasts = nullptr;
  // The autosaves offered back: [{"file", "name", "path"}].
  Json autosave_offers = Json(JsonArray{});
  const std::vector<PropertyRowRecord>* property_rows = nullptr;  // null: none drawn
  // The open expose dialog: the identifier typed and the message shown.
  struct ExposeDialogView {
    std::string identifier;
    std::optional<std::string> message;
  };
  std::optional<ExposeDialogView> expose_dialog;
  UpdateView update;
  // The "popups" and "widgets" values (see popup_report.hpp); null when
  // not given.
  Json popups;
  Json widgets;
};

Json rect_json(vrell::tk::Rect rect);
Json point_json(vrell::tk::Vec2 pos);
Json function_editor_json(std::size_t active_graph, const FunctionEditorView& editor);
Json pattern_editor_json(const PatternEditorView& editor);
// The report; `state` and `session` must be set.
Json ui_inspect_report(const UiInspectView& view);

}  // namespace olv::gui
