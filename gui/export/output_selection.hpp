#pragma once
// Which outputs an export writes and in which colour space, as the export
// settings remember them per output key "{graph name}/{output identifier}"
// (`export_output_key`): an output is included unless its key is in
// `skipped_outputs`, and is written in its entry of `color_spaces`, else in
// the default of its usage (sRGB for the colour usages, Raw otherwise;
// Linear is only ever a stored choice).
#include <string_view>

#include "gui/graph/graph_outputs.hpp"
#include "gui/state/ui_state.hpp"

namespace olv::gui {

bool is_output_included(const ExportSettings& settings, std::string_view graph_name, std::string_view output);

ColorSpace output_color_space(const ExportSettings& settings, std::string_view graph_name,
                              const GraphOutputEntry& output);

}  // namespace olv::gui
