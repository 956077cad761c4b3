#pragma once
// One graph's body in the bitmap export dialog's outputs list: "This graph
// has no outputs" (hint colour) for a graph without outputs, else a
// two-column grid, one row per output in graph order: a check box named by
// the output identifier that includes the output (unchecking adds its key
// "{graph}/{identifier}" to `skipped_outputs`, checking removes it) and a
// 110-point combo box "sRGB" / "Linear" / "Raw" of its colour space, named
// "{identifier} color space"; a choice that differs from the colour space
// the output uses is stored in `color_spaces` (the default one stores
// nothing until then). Rows outside the region's clip rectangle keep their
// place but draw nothing.
#include <span>
#include <string_view>

#include "gui/graph/graph_outputs.hpp"
#include "gui/state/ui_state.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

void export_outputs_section(vrell::tk::Ui& ui, std::string_view graph_name, std::span<const GraphOutputEntry> outputs,
                            ExportSettings& settings);

// The grid's rows.
void export_output_rows(vrell::tk::Ui& ui, std::string_view graph_name, std::span<const GraphOutputEntry> outputs,
                        ExportSettings& settings);

}  // namespace olv::gui
