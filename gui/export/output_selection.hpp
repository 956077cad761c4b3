#pragma once
// Which outputs of a graph an export writes and in which colour space,
// remembered per output in the export settings under the output key
// "{graph name}/{output identifier}" (`export_output_key`). An output is
// included unless its key is in `skipped_outputs`; without an entry in
// `color_spaces` it is written in sRGB when its usage is a colour usage and
// raw otherwise (linear is only ever a stored choice). Renaming a graph or
// an identifier detaches it from its choices; the old entries stay.
//
// The outputs of a graph are its "output" nodes in node order
// (`list_graph_outputs`); two nodes sharing an identifier share one key.
#include <optional>
#include <string_view>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "gui/graph/graph_outputs.hpp"
#include "gui/state/ui_state.hpp"

namespace olv::gui {

// "srgb", "linear", "raw": the texts written into command arguments.
std::string_view color_space_argument(ColorSpace space) noexcept;
// "sRGB", "Linear", "Raw": shown as they are in every language.
std::string_view color_space_label(ColorSpace space) noexcept;

// False exactly when the output's key is in `skipped_outputs`.
bool is_output_included(const ExportSettings& settings, std::string_view graph_name, std::string_view identifier);

// Every output of `graph` included (its key removed from
// `skipped_outputs`) or excluded (inserted). Keys of other graphs and the
// colour spaces are left as they are.
void set_graph_outputs_selected(ExportSettings& settings, const Graph& graph, bool include);

// The stored choice for the output, else the default for its usage.
ColorSpace output_color_space(const ExportSettings& settings, std::string_view graph_name,
                              const GraphOutputEntry& output);

// The per-graph "outputs" and "colorSpaces" arguments of "file.export".
struct ExportOutputArguments {
  // Null when every output is included, else the included identifiers in
  // node order (an identifier two nodes share listed once per node).
  Json outputs;
  // Identifier to "srgb", "linear" or "raw" for every included output
  // (members in byte order; of two sharing an identifier the later wins).
  Json color_spaces;
};
// Nothing when the graph has no included output (then it is not exported).
std::optional<ExportOutputArguments> export_output_arguments(const ExportSettings& settings, const Graph& graph);

}  // namespace olv::gui
