#include "gui/export/output_selection.hpp"

namespace olv::gui {

bool is_output_included(const ExportSettings& settings, std::string_view graph_name, std::string_view output) {
  return !settings.skipped_outputs.contains(export_output_key(graph_name, output));
}

ColorSpace output_color_space(const ExportSettings& settings, std::string_view graph_name,
                              const GraphOutputEntry& output) {
  return export_color_space(settings, export_output_key(graph_name, output.identifier), output.usage);
}

}  // namespace olv::gui
