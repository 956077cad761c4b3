#pragma once
// The two "Base parameters" bodies of the Properties panel.
//
// A graph's: "Width  {2^w} px" and "Height  {2^h} px" (exponents 4..13),
// the "Output format" combo (its list offers the four absolute formats)
// and "Random seed" (0..1000), each a change queued on the panel's command
// list: "graph.size" {"log2": [w, h]} (the other exponent as read at the
// start of the call), "graph.format" {"format"}, "graph.seed" {"seed"}.
//
// A node's: the six base parameters in the shared parameter control row
// (with its inheritance button), each followed by its value editor, whose
// changes run "graph.node.base" {"id", "param", "value"} at once (every
// frame of a drag; the engine folds them into one undo step).
#include <cstdint>
#include <optional>
#include <string>

#include "core/base_parameters.hpp"
#include "core/graph.hpp"
#include "gui/property/expose_pieces.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

void graph_settings_rows(const Graph& graph, vrell::tk::Ui& ui, PendingGraphCommands& pending);

void node_base_parameters(AppShell& app, const Node& node, vrell::tk::Ui& ui);

// The value editor of one base parameter under its control row: nothing
// while a function drives it; the output size as two exponent rows with a
// "Link width and height" box (absolute: 4..13, "Width: 256 px"; relative:
// -12..12, "Width: ×256"); format, pixel ratio and tiling disabled while
// relatively inherited, showing the value the last cook resolved; the
// random seed with its "New random seed" button.
void base_parameter_value_editor(vrell::tk::Ui& ui, BaseParameter kind, const Node& node, AppShell& app,
                                 bool has_function);

// The size label of one exponent: "{name}: {2^c} px" (absolute, c the
// exponent clamped to 4..13) or "{name}: ×{2^c}" (relative, clamped to
// -12..12, the power written in its shortest decimal form).
std::string size_exponent_label(std::string_view name, std::int32_t exponent, bool absolute);
// The two halves of that label's value, which the size rows' fields show:
// the pixel count 2^c (c clamped to 4..13) and the factor 2^c (c clamped
// to -12..12) in its shortest decimal form.
std::string size_pixels_text(std::int32_t exponent);
std::string size_factor_text(std::int32_t exponent);
// The exponent of the power of two nearest to a typed size (pixels or a
// factor, a leading "×" or "x" allowed); none unless it is a positive
// number.
std::optional<std::int32_t> typed_size_exponent(std::string_view text);

// Milliseconds since the process's monotonic reference, XOR the node id,
// times 0x9E3779B1 (wrapping), modulo 1000.
std::uint32_t new_random_seed(NodeId node, double elapsed_ms);

// The option index shown for a node's stored format: inherit 1, u8 0,
// u16 1, f16 2, f32 3.
std::int32_t node_format_option(OutputFormat format);

}  // namespace olv::gui
