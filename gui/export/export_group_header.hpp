#pragma once
// The header of one graph's group in the export dialog's outputs list: a
// check box named by the graph (never translated), checked when the graph
// has outputs and all are selected, mixed when some are, unchecked
// otherwise; toggling it asks for every output of the graph to be selected
// (checked) or deselected (unchecked); the mixed state is never written
// back. Then a gap of max(8, indent + 220 + 16 - W) points, W the width the
// row used up to the check box's right edge (rounded to 1/32 point), and
// the column title "Exported color space" (translated) in `title_color`.
#include <cstddef>
#include <functional>
#include <string_view>

#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

// The check box state of a group: selected of total.
vrell::tk::Toggled export_group_state(std::size_t outputs, std::size_t selected);

// The gap before the column title.
float export_group_title_gap(float indent, float used_width);

// Draws the header row; `set_selected(checked)` is called in the frame the
// user toggled the box (the dialog's `set_graph_outputs_selected`).
void export_outputs_group_header(vrell::tk::Ui& ui, std::string_view graph_name, std::size_t outputs,
                                 std::size_t selected, vrell::tk::Color32 title_color,
                                 const std::function<void(bool checked)>& set_selected);

}  // namespace olv::gui
