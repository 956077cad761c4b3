#pragma once
// The function editor's canvas: the frame procedure the Graph panel runs
// while the function editor is the active editor, and the drawing of the
// edited function graph (grid, frames, wires, nodes with their ports and
// inline value editors, comments, pins).
//
// The drawing issues no engine command: it hands back what it drew (the
// hit lists of nodes, ports and wires, the nodes' responses) and the values
// changed in the nodes' inline editors. The frame procedure turns those into
// "graph.function.edit" commands, runs the pointer input, the node search
// popup and the annotation input, and keeps the selection and camera in step
// with the session while the edited function is the active graph itself.
//
// Node geometry, in function-graph units, the position being the node's
// `pos`: a Dot ("passthrough") is a 14 × 14 square centred on it; any other
// node is 100 wide and 18 + max(18 × rows + 8, body) + 14 high from it, with
// rows the input rows (at least 1) and body 100 with thumbnails, else 26.
// Input i of n sits on the left edge at top + 18 + (b − 18n) / 2 + 9 + 18i
// and the output on the right edge at top + 18 + (b − 18) / 2 + 9, with b the
// height less 32; a Dot has every port at its centre.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/function_graph.hpp"
#include "core/value.hpp"
#include "gui/canvas/canvas_helpers.hpp"
#include "gui/function/function_edits.hpp"
#include "gui/graph/canvas_state.hpp"
#include "vrell-libs/toolkit/core/response.hpp"
#include "vrell-libs/toolkit/paint/color.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

class OlvenicApp;

inline constexpr float kFunctionNodeWidth = 100.f;
inline constexpr float kFunctionHeader = 18.f;
inline constexpr float kFunctionFooter = 14.f;
inline constexpr float kFunctionRow = 18.f;
inline constexpr float kFunctionDotSize = 14.f;
inline constexpr float kFunctionPositionLimit = 10'000'000.f;
inline constexpr vrell::tk::Color32 kFunctionOutputBand = vrell::tk::Color32::rgb(255, 163, 26);

// A drawn wire: the input it ends at (node and slot text, the input index
// in decimal) and its cubic curve in screen points.
struct FunctionWireHit {
  std::uint32_t node = 0;
  std::string input;
  std::array<vrell::tk::Vec2, 4> points;
};

// A drawn port as the sub-graph canvas cache keeps it: slot text ("0", "1",
// ... for inputs, "output"), label, node, screen position, output flag.
using FunctionPortHit = SubgraphCanvasCache::PortAnchor;

// A port as the editor's input hit-tests it.
struct FunctionPortTarget {
  bool output = false;
  std::size_t input = 0;  // inputs only
  std::string label;      // "Output" for the output port
  vrell::tk::Vec2 pos;    // screen
  std::uint32_t node = 0;
  float radius = 9.f;  // screen points
};

// One node's toolkit response of this frame.
struct FunctionNodeResponse {
  std::uint32_t node = 0;
  vrell::tk::Response response;
};

// A value changed in a node's inline editor this frame.
struct FunctionValueEdit {
  std::uint32_t node = 0;
  Value value;
};

// What the function canvas drew in one frame (screen points). Kept on the
// canvas between frames for its storage: a frame clears and refills it.
struct FunctionCanvasFrame {
  vrell::tk::Response response;
  CanvasTransform transform;
  vrell::tk::Rect rect;
  std::vector<FrameHitArea> frames;
  std::vector<AnnotationHitTarget> comments;
  std::vector<AnnotationHitTarget> pins;
  std::vector<SubgraphCanvasCache::NodeRect> node_rects;  // document order
  std::vector<FunctionNodeResponse> node_responses;       // document order
  std::vector<FunctionWireHit> wires;
  std::vector<FunctionPortHit> ports;
  std::vector<FunctionPortTarget> port_targets;
  std::vector<FunctionValueEdit> value_edits;
  // A node was pressed or clicked while the session had a selected
  // annotation.
  bool annotation_click = false;

  void clear();
};

// The label shown beside an input port ("a" → "A", "x" → "Factor", ...);
// any other identifier unchanged.
std::string_view function_port_label(std::string_view identifier) noexcept;

// The input rows of a node: the names in its `missing` data, its
// instance's input names, or its operation's inputs (none when unknown).
std::size_t function_input_row_count(const FunctionNode& node) noexcept;
// Row `i` of them ("" beyond the last).
std::string_view function_input_row(const FunctionNode& node, std::size_t i) noexcept;

// The node's rectangle in function-graph units with its top-left (a Dot:
// centre) at `pos`, for its `function_input_row_count` rows.
vrell::tk::Rect function_node_rect(const FunctionNode& node, Float2 pos, bool thumbnails, std::size_t rows);
// Port offsets below the top of a node `height` high with `rows` inputs.
float function_input_port_y(float height, std::size_t rows, std::size_t i) noexcept;
float function_output_port_y(float height) noexcept;

// The displayed position of a moved node: each component of pos + offset
// clamped to ±10,000,000 (non-finite → 0), then rounded to a multiple of 32
// (half away from zero) when snapping.
Float2 function_moved_position(Float2 pos, std::array<float, 2> offset, bool snap) noexcept;

// The node's title: an instance's display name, else the text after the
// last "/" of its graph; the operation's label; else the op itself.
std::string_view function_node_title(const FunctionNode& node) noexcept;
// The header colour by operation category (instances, missing nodes apart).
vrell::tk::Color32 function_header_color(const FunctionNode& node);
// A missing node: `missing` set, or an instance whose reference is marked
// unresolved.
bool function_node_missing(const FunctionNode& node);

// The camera that shows `bounds` (function-graph units) in a canvas of
// `size`: grown by 40 on every side, zoom the smaller ratio clamped to
// 0.1..1.5, centred; empty or non-finite bounds give zoom 0.8 at
// (−60, −60).
GraphCamera fit_function_camera(std::optional<vrell::tk::Rect> bounds, vrell::tk::Vec2 size) noexcept;

// Draws the edited graph over the whole remaining area of `ui` (at least
// 200 × 200) and fills `out`; false, with the area allocated and left
// empty, when the editor's target does not resolve.
bool draw_function_graph(OlvenicApp& app, FunctionEditorState& state, vrell::tk::Ui& ui, FunctionCanvasFrame& out);

// The notice strip above the canvas: "Expected output: <type>" when the
// type is known, one warning line per problem.
void expected_output_notice(vrell::tk::Ui& ui, std::span<const std::string> problems,
                            std::optional<TypeCode> expected);

// One frame of the function editor (state taken off the application and
// put back by the editor's actions).
void function_canvas(OlvenicApp& app, vrell::tk::Ui& ui);

// Hooks the canvas into the Graph panel.
void install_function_canvas(OlvenicApp& app);

// The pointer input of the function canvas, run after the drawing. Empty
// until the input handling installs itself; `over_annotation` tells
// whether the pointer lies on a frame, comment or pin.
using FunctionCanvasInput = void (*)(OlvenicApp& app, vrell::tk::Ui& ui, FunctionEditorState& state,
                                     const FunctionCanvasFrame& frame, bool over_annotation);
// The editor's pending actions, run at the end of the frame with the state
// (which they put back on the application object).
using FunctionEditorActions = void (*)(OlvenicApp& app, FunctionEditorState&& state);
// The node context menu of node `node`, drawn in the toolkit's menu `ui`.
using FunctionNodeMenu = void (*)(OlvenicApp& app, vrell::tk::Ui& menu, FunctionEditorState& state,
                                  std::uint32_t node);

struct FunctionCanvasHooks {
  FunctionCanvasInput input = nullptr;
  FunctionEditorActions actions = nullptr;
  FunctionNodeMenu node_menu = nullptr;
};
// The hooks the other parts of the editor install (process-wide).
FunctionCanvasHooks& function_canvas_hooks();

}  // namespace olv::gui
