#pragma once
// Small pieces the property panels place inside their sections: a frame's
// colour, a row of a graph's exposed inputs, the graph's output format list
// and the colour button of a colour parameter. Each sends one engine
// command when the user changes something: through the document command
// runner, or queued on the panel's pending graph commands.
#include <array>
#include <cstdint>
#include <string_view>

#include "core/base_parameters.hpp"
#include "core/graph.hpp"
#include "core/value.hpp"
#include "gui/property/expose_pieces.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

// A frame colour as the colour button shows it: r·a, g·a, b·a, a.
Float4 premultiplied_colour(const Float4& rgba);
// The edited (premultiplied) colour stored again: r, g, b divided by a when
// a is not 0, else the stored colour's r, g, b kept.
Float4 unmultiplied_colour(const Float4& edited, const Float4& stored);

// "Frame Color", then a colour swatch of the premultiplied colour and an
// opacity slider. `colour` (unmultiplied, the panel's copy) is written back
// after an edit, and "graph.frame.edit" runs with {"id": frame, "color":
// [r, g, b, a]} (null for a component that is not finite). True when it
// changed.
bool frame_colour_row(AppShell& app, vrell::tk::Ui& ui, std::uint64_t frame, Float4& colour);

// A row of the graph's exposed inputs: the "Delete input" button (18
// points), which queues "graph.exposed.delete" with {"id"}, then the
// input's value editor; both are drawn in every frame.
void graph_input_row(vrell::tk::Ui& ui, const ExposedParameter& input, const Value& current,
                     PendingGraphCommands& pending);

// The formats offered for a graph's output, in list order: (code, label).
struct GraphFormatChoice {
  OutputFormat format;
  std::string_view code;
  std::string_view label;
};
inline constexpr std::array<GraphFormatChoice, 4> kGraphFormatChoices{{
    {OutputFormat::U8, "u8", "8 bits per channel"},
    {OutputFormat::U16, "u16", "16 bits per channel"},
    {OutputFormat::F16, "f16", "16 bits per channel float (HDR)"},
    {OutputFormat::F32, "f32", "32 bits per channel float (HDR)"},
}};

// The list of the output format combo box: a click on any entry (also the
// selected one) queues "graph.format" with {"format": code}.
void graph_format_list(vrell::tk::Ui& ui, OutputFormat current, PendingGraphCommands& pending);

}  // namespace olv::gui
