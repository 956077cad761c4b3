#pragma once
// What the Properties panel shows about one graph of one open package
// (document id, graph index; the package may be parked), in sections:
// "Attributes"; unless it is a Function Graph, "Base parameters"; and, for
// the session's active graph only, "Input parameters", "Input previews"
// (only when the graph has image inputs) and "Outputs". An unknown pair
// shows "No graph is open".
//
// The sections never run a command while they draw: they queue them
// (`queue_graph_command` adds "document" and "graph"), and the queue runs
// in order after the last section. "ui.pickInputImage" is no engine
// command: it becomes an open-file dialog (filter "Images") whose answer
// binds the chosen file as the input's preview image.
//
// A pending attribute edit of another graph is committed before anything
// is drawn; one whose field lost the keyboard focus is committed right
// after the "Attributes" section.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/graph.hpp"
#include "core/package.hpp"
#include "formats/material/manifest.hpp"
#include "gui/property/expose_pieces.hpp"
#include "vrell-libs/dialogs/file_dialog.hpp"
#include "vrell-libs/toolkit/paint/color.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

class OlvenicApp;

void graph_properties(OlvenicApp& app, vrell::tk::Ui& ui, std::uint64_t document, std::size_t graph);

// The extensions of the "Images" filter of the preview image dialog.
inline constexpr std::array<std::string_view, 17> kInputImageExtensions{
    "svg", "dds", "webp", "gif", "hdr", "exr", "jpg", "jif", "jpeg",
    "jpe", "pgm", "png", "tif", "tiff", "tga", "targa", "bmp"};

// The dialog "ui.pickInputImage" opens: one file, the filter "Images".
vrell::FileDialogRequest input_image_dialog_options();

// ---- "Input parameters"
//
// With exposed inputs: the preset bar, then the inputs grouped by group
// text (groups in order of first appearance, the empty group too; a
// header in bold for each non-empty group), each its "Delete input"
// button and value editor ("graph.exposed.delete" {"id"},
// "graph.exposed.set" {"id", "value"}). Without: only the hint "Right-click
// a node parameter > Expose as graph input". The preset name typed in the
// bar is kept in the toolkit's memory of the section.
void graph_inputs_section(const Graph& graph, vrell::tk::Ui& ui, vrell::tk::Color32 hint_color,
                          PendingGraphCommands& pending);
// The "Presets" combo (its face always "Presets"), the "Preset name" field
// (90 points), "Save preset" and "Delete preset" ({"name"} as typed; a
// blank name sends nothing).
void preset_bar(const Graph& graph, PendingGraphCommands& pending, std::string& name, vrell::tk::Ui& ui);
// The presets combo's list: "No presets yet", else one button per preset,
// a click queues "graph.preset.apply" {"name"}.
void preset_list(vrell::tk::Ui& ui, const Graph& graph, PendingGraphCommands& pending);
// The order inputs are drawn in: by group in order of first appearance,
// within a group in list order.
std::vector<std::size_t> grouped_input_order(std::span<const ExposedParameter> inputs);

// ---- "Input previews"
//
// One row per image input: its identifier, a 120-point combo box ("None"
// or the bound resource; the list offers "None", which queues
// "graph.input.unbind" {"identifier"}, then every resource of the package,
// which queues "graph.input.bind" {"identifier", "resource"}, also when it
// is the selected one) and the pick button, which queues
// "ui.pickInputImage" {"identifier"}.
void input_preview_picker(vrell::tk::Ui& ui, const ImageInput& input, const std::string* assigned,
                          std::span<const Resource> resources, PendingGraphCommands& pending);
void input_preview_rows(std::span<const ImageInput> inputs, const Graph& graph, std::span<const Resource> resources,
                        PendingGraphCommands& pending, vrell::tk::Ui& ui);

// ---- "Outputs"
//
// One selectable row per "output" node, "{U+E42A}  {usage label} |
// {identifier}", selected while the 2D view shows it; a click queues
// "view.2d" {"node"}.
void output_usage_rows(const Graph& graph, std::optional<std::uint64_t> shown_node, PendingGraphCommands& pending,
                       vrell::tk::Ui& ui);
// The usage number of an output node's "usage" parameter: an integer's
// first component, a float rounded (halves away from zero; not finite: 0),
// an enum's index (negative: 0), a bool 0 or 1; else 0.
std::int32_t output_usage_number(const Node& node);
// The usage table's label of that number, "Any" outside 0..47.
std::string_view output_usage_label(const Node& node);

}  // namespace olv::gui
