#pragma once
// The graph panel's toolbar row: framing, the align and distribute
// buttons, the snap-to-grid toggle and the three annotation buttons, then
// the navigation section on the right. The toolbar computes no positions
// of nodes: alignment is the engine's "graph.align".
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/canvas_target.hpp"
#include "gui/state/ui_state.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

class OlvenicApp;

inline constexpr std::string_view kFrameAllGlyph = "\xEE\x87\x90";           // U+E1D0
inline constexpr std::string_view kSnapGlyph = "\xEE\x8A\x96";               // U+E296
inline constexpr std::string_view kAddFrameGlyph = "\xEE\x9A\x9A";           // U+E69A
inline constexpr std::string_view kAddCommentGlyph = "\xEE\x8D\x88";         // U+E348
inline constexpr std::string_view kAddPinGlyph = "\xEE\x8C\x96";             // U+E316

// One align or distribute button: glyph, tooltip, mode word.
struct AlignButton {
  std::string_view glyph;
  std::string_view tooltip;
  std::string_view mode;
};
inline constexpr std::array<AlignButton, 6> kAlignButtons{{
    {"\xEE\x94\x8E", "Align left", "left"},                          // U+E50E
    {"\xEE\x94\x92", "Align top", "top"},                            // U+E512
    {"\xEE\x94\x8A", "Align centers horizontally", "hcenter"},       // U+E50A
    {"\xEE\x94\x8C", "Align centers vertically", "vcenter"},         // U+E50C
    {"\xEE\x95\x86", "Distribute horizontally", "hdistribute"},      // U+E546
    {"\xEE\x96\xA2", "Distribute vertically", "vdistribute"},        // U+E5A2
}};

// What the panel hands the toolbar each frame: the shown editor's selected
// node ids (in selection order), the active graph's index, the FX-map's
// node or the function editor's target when one of them is shown, the
// shown editor's camera, the canvas rectangle it drew into and the screen
// rectangles of the selected nodes it drew.
struct GraphToolbarData {
  std::vector<std::uint64_t> selection;
  std::size_t graph = 0;
  std::optional<NodeId> pattern_owner;
  std::optional<FunctionGraphTarget> function_target;
  bool pattern_mode = false;
  bool function_mode = false;
  GraphCamera camera{};
  vrell::tk::Rect canvas_rect{};
  std::vector<vrell::tk::Rect> selected_rects;
};

// A 22-point icon button, never shown selected, with a translated tooltip;
// true when clicked (or activated from the keyboard).
bool toolbar_icon_button(vrell::tk::Ui& ui, std::string_view glyph, std::string_view tooltip);

// "graph.align" arguments: {"graph", "ids", "mode"}, plus "pattern" with
// the FX-map's node in the FX-map editor, or "function" with the target in
// the function editor.
Json graph_align_arguments(const GraphToolbarData& data, std::string_view mode);

// "graph.frame.add" arguments for a frame around the selected nodes: the
// box of their screen rectangles in graph units, grown by 24 left, right
// and below and 44 above; {} when no rectangle is finite.
Json selection_frame_arguments(std::span<const vrell::tk::Rect> screen_rects, const GraphCamera& camera,
                               vrell::tk::Rect canvas_rect);

// "graph.pin.add" arguments: {"at": the graph point at the canvas centre},
// a coordinate that is not finite written as null.
Json navigation_pin_arguments(const GraphCamera& camera, vrell::tk::Rect canvas_rect);


// Draws the row and runs what is clicked.
void graph_toolbar(OlvenicApp& app, vrell::tk::Ui& ui, const GraphToolbarData& data);

}  // namespace olv::gui
