#include "gui/export/output_selection.hpp"

#include "formats/material/manifest.hpp"

namespace olv::gui {

bool is_output_included(const ExportSettings& settings, std::string_view graph_name, std::string_view output) {
  return !settings.skipped_outputs.contains(export_output_key(graph_name, output));
}

ColorSpace default_output_color_space(std::string_view usage) {
  return usage_uses_srgb(usage) ? ColorSpace::Srgb : ColorSpace::Raw;
}

ColorSpace output_color_space(const ExportSettings& settings, std::string_view graph_name,
                              const GraphOutputEntry& output) {
  if (const auto it = settings.color_spaces.find(export_output_key(graph_name, output.identifier));
      it != settings.color_spaces.end())
    return it->second;
  return default_output_color_space(output.usage);
}

}  // namespace olv::gui
