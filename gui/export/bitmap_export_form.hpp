#pragma once
// The bitmap export form of the Export window's "From graph" and "Batch"
// tabs: a two-column grid (first column at least 130 points, spacing 10 by
// 6) with the rows "Destination", "Format", "Bit depth", "Pattern" and
// "Preview", editing the window's working copy in place. It runs no
// command; "Choose..." queues a folder picker whose answer the shell writes
// into the working copy's `destination` in a later frame (dropped while
// another native dialog is open or queued).
//
// Field width X = max(W − 140, 120), W the width available when the form
// starts: the combo boxes are X wide, the text fields X − 34.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/graph.hpp"
#include "gui/state/ui_state.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

class OlvenicApp;

inline constexpr float kFormLabelColumn = 130.f;
inline constexpr float kFormColumnSpacing = 10.f;
inline constexpr float kFormRowSpacing = 6.f;
inline constexpr float kFormMinFieldWidth = 120.f;
inline constexpr float kDestinationButton = 34.f;

// max(available − 130 − 10, 120).
float export_field_width(float available) noexcept;

// The name the first exported file gets: the first included output of
// `graph` (none: empty), `pattern` expanded with the graph's name, the
// output's identifier and usage, then "." and `format` exactly as stored.
std::string bitmap_export_preview(const ExportSettings& settings, const Graph* graph);

// The left cell of a form row: the translated text and a colon, in the
// weak text colour.
void form_row_label(vrell::tk::Ui& ui, std::string_view text);

// A single-line field on `text`, X − 34 wide (accessible "Destination"),
// then the 22-point "Choose..." icon button (U+E256). True on its click.
bool destination_row(vrell::tk::Ui& ui, std::string& text, float field_width);

// A combo of export sizes identified by "export-dropdown" and `label`:
// closed text "Graph's size" for 0, else the number; entries "Graph's
// size" (0), 256, 512, 1024, 2048, 4096, 8192. True when a choice changed
// `size`.
bool export_size_combo(vrell::tk::Ui& ui, std::string_view label, std::uint32_t& size, float width);

// The format combo ("export-dropdown"/"Format"): the display name of a
// known format, the bare text of an unknown one; the eight table rows, the
// last with " - not available yet". True when `format` changed.
bool export_format_combo(vrell::tk::Ui& ui, std::string& format, float width);

// "Output's format" (0), "8 bits", "16 bits", "32 bits float"; any other
// stored value shows "Output's format" with no entry selected.
std::string_view bit_depth_label(std::uint32_t depth) noexcept;
bool bit_depth_combo(vrell::tk::Ui& ui, std::uint32_t& depth, float width);

// The form (see above). `graph` is the previewed graph, or none.
void bitmap_export_form(OlvenicApp& app, vrell::tk::Ui& ui, ExportSettings& settings, const Graph* graph);

}  // namespace olv::gui
