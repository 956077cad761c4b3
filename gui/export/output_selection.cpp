/*
 * Turns the per-output choices in the export settings into lookups, bulk edits and command
 * arguments. Every access builds the same key from graph name and identifier, so what one function
 * stores the others find.
 */
#include "gui/export/output_selection.hpp"

#include <string>
#include <vector>

namespace olv::gui {

// `Raw` leaves the switch, so a code outside the enum also ends as "raw".
std::string_view color_space_argument(ColorSpace space) noexcept {
  switch (space) {
    case ColorSpace::Srgb: return "srgb";
    case ColorSpace::Linear: return "linear";
    case ColorSpace::Raw: break;
  }
  return "raw";
}

std::string_view color_space_label(ColorSpace space) noexcept {
  switch (space) {
    case ColorSpace::Srgb: return "sRGB";
    case ColorSpace::Linear: return "Linear";
    case ColorSpace::Raw: break;
  }
  return "Raw";
}

bool is_output_included(const ExportSettings& settings, std::string_view graph_name, std::string_view identifier) {
  return !settings.skipped_outputs.contains(export_output_key(graph_name, identifier));
}

void set_graph_outputs_selected(ExportSettings& settings, const Graph& graph, bool include) {
  for (const GraphOutputEntry& o : list_graph_outputs(graph.nodes))
    set_output_exported(settings, export_output_key(graph.name, o.identifier), include);
}

ColorSpace output_color_space(const ExportSettings& settings, std::string_view graph_name,
                              const GraphOutputEntry& output) {
  return export_color_space(settings, export_output_key(graph_name, output.identifier), output.usage);
}

// Both counts are taken per node, so a shared identifier does not upset their comparison. With
// three outputs and one skipped, `outputs` lists two; with none skipped it stays null. An empty
// list gives nothing, since null would be read as every output.
std::optional<ExportOutputArguments> export_output_arguments(const ExportSettings& settings, const Graph& graph) {
  const std::vector<GraphOutputEntry> outputs = list_graph_outputs(graph.nodes);
  JsonArray included;
  JsonObject spaces;
  for (const GraphOutputEntry& o : outputs) {
    if (!is_output_included(settings, graph.name, o.identifier)) continue;
    included.emplace_back(o.identifier);
    spaces.insert_or_assign(o.identifier, Json(std::string(color_space_argument(output_color_space(settings, graph.name, o)))));
  }
  if (included.empty()) return std::nullopt;
  ExportOutputArguments out;
  if (included.size() != outputs.size()) out.outputs = Json(std::move(included));
  out.color_spaces = Json(std::move(spaces));
  return out;
}

}  // namespace olv::gui
