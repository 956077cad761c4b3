#pragma once
// The navigation section of the graph canvas toolbar: the button back to
// the parent graph with a breadcrumb of where the canvas is, then either
// the hint of an FX-map pattern without a root, or the node-thumbnail
// toggle and the graph's parent size.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/graph.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

inline constexpr std::string_view kReturnGlyph = "\xEE\x80\xA4";      // U+E024
inline constexpr std::string_view kThumbnailsGlyph = "\xEE\x8B\x8A";  // U+E2CA
inline constexpr float kParentSizeComboWidth = 64.f;

// The exponents offered for a parent size: 4 to 13 (16 to 8192 pixels).
inline constexpr std::array<std::int32_t, 10> kSizeChoices{4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Whether the return button (and the breadcrumb) is drawn: when the
// canvas edits a function owned by a node; otherwise when it shows the
// pattern of an "fx_map" node of the active graph, or when the graph
// navigation stack is not empty.
bool return_button_shown(const AppShell& app);

// The breadcrumb, texts joined with " / " (not translated): the names of
// the graphs descended from (oldest first; entries of closed packages or
// gone graphs add nothing), the active graph's name, the title of the node
// whose pattern or function is shown, then what of it: a node parameter's
// label (its id when the node is gone), a base parameter's label, a pattern
// node's kind label and the parameter's name, or another function's name
// unless it is "function".
std::string graph_breadcrumb(const AppShell& app);

// The text of a size exponent: 2 to its power in decimal.
std::string size_exponent_text(std::int32_t exponent);

// A combo box 64 points wide keyed by `id` ("parent-w" or "parent-h"),
// closed on the power of two of `exponent`, listing the size choices; a
// choice stores its exponent. Its accessible label is "Parent width" for
// "parent-w", else "Parent height".
void parent_size_combo(vrell::tk::Ui& ui, std::string_view id, std::int32_t& exponent);

// The section, in a row that wraps. The breadcrumb is cut with "…" to the
// room the line has left beside the parent size; when less than 60 points
// would be left, the parent size goes to the right end of a line of its own.
// `pattern_mode`: the toolbar draws an FX-map pattern (only
// the hint "Set a node as the root" when that pattern has no root);
// `function_mode`: the toolbar draws a function graph (no parent size).
// The return button runs "ui.graph.parent"; the thumbnail toggle inverts
// the thumbnails preference; a parent size that differs from the active
// graph's after the combo boxes runs "graph.size" with {"log2": [w, h]}.
void graph_toolbar_navigation(AppShell& app, vrell::tk::Ui& ui, bool pattern_mode, bool function_mode);

}  // namespace olv::gui
