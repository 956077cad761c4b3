#pragma once
// The contents of the Export window (its frame, working copy and what
// happens with the action clicked are the shell's `draw_dialog_windows`):
// the tab row "From graph", "Batch", "MaterialX", "OLVMAT" (written
// straight into the persisted tab), a separator, the tab's section and the
// row of action buttons. Every control edits the working copy.
//
// Listed graphs are graphs of the active package without a function body:
// the active graph for "From graph", "MaterialX" and "OLVMAT" (none when
// the index is out of range or names a function graph), every such graph
// in package order for "Batch".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "gui/state/ui_state.hpp"
#include "gui/windows/dialog_windows.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv {
class Session;
}

namespace olv::gui {

class OlvenicApp;

inline constexpr float kExportBodyMinWidth = 600.f;
inline constexpr float kExportActionHeight = 26.f;
inline constexpr float kBatchSizeComboWidth = 110.f;
inline constexpr float kSelectAllMinWidth = 100.f;

// Indices of the listed graphs of `tab`.
std::vector<std::size_t> export_listed_graphs(const Session& session, ExportTab tab);

// "From graph", "Batch", "MaterialX", "OLVMAT".
void export_tab_row(vrell::tk::Ui& ui, ExportTab& tab);

// "Automatic export when outputs change", and while checked the note "not
// available yet" (11 points, weak text colour). Nothing acts on the flag.
void automatic_export_row(vrell::tk::Ui& ui, bool& automatic);

// The link rule after the two size combos: `before` the sizes at the start
// of the frame, `chosen` what the combos left. A changed width wins over a
// changed height; the other edge follows while linked, or when either the
// new edge or the other one is 0.
std::pair<std::uint32_t, std::uint32_t> batch_size_link(std::pair<std::uint32_t, std::uint32_t> before,
                                                       std::pair<std::uint32_t, std::uint32_t> chosen, bool linked);

// "Output size:", the width combo ("Output width"), the link toggle
// (U+E2E2 linked, U+E2E4 not; "Link width and height") and the height
// combo ("Output height"), each combo 110 points wide.
void batch_size_row(vrell::tk::Ui& ui, BatchExportSettings& batch);

// "All" and "None" (each at least 100 points) over the listed graphs.
void outputs_select_all_row(vrell::tk::Ui& ui, const OlvenicApp& app, std::span<const std::size_t> graphs,
                            ExportSettings& settings);

// Per output of `graph`: a checkbox named by its identifier and a 110-point
// colour-space combo ("sRGB", "Linear", "Raw"; accessible "{identifier}
// color space"), in an indented two-column grid; "This graph has no
// outputs" in the weak text colour when it has none.
void export_graph_outputs(vrell::tk::Ui& ui, const Graph& graph, ExportSettings& settings);

// One collapsible section per listed graph (open the first time; two
// graphs of one name share the state): the collapse toggle, the graph's
// tri-state checkbox, the column title, then its output rows.
void export_outputs_tree(vrell::tk::Ui& ui, const OlvenicApp& app, std::span<const std::size_t> graphs,
                         ExportSettings& settings);

// The tree in a scroll area at most 240 points high, or "No graph with
// outputs" when nothing is listed.
void export_outputs_list(vrell::tk::Ui& ui, const OlvenicApp& app, std::span<const std::size_t> graphs,
                         ExportSettings& settings);

// The accent button with `label`, "Save settings" and "Close", each
// `width` by 26 points.
void export_action_row(vrell::tk::Ui& ui, std::string_view label, float width,
                       std::optional<ExportWindowAction>& action);

void export_dialog_body(OlvenicApp& app, vrell::tk::Ui& ui, ExportSettings& settings,
                        std::optional<ExportWindowAction>& action);

// Ties the body and the export run to the shell's Export window.
void install_export_window(OlvenicApp& app);

}  // namespace olv::gui
