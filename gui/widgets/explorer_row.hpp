#pragma once
// One row of the Explorer tree (and of the graph port list): 22 points high
// across the available width, sensing clicks and drags, published as a
// tree item named by its name with its selected state.
//
// Selected: the theme's selection fill, outlined 1 point in the accent
// colour, corners 4; else hovered: the hover fill, corners 4. The label is
// the icon, two spaces and the name ("{}  {}") at 12 points, strong text
// colour when selected, 4 points from the left edge, vertically centred,
// clipped to the row; a label wider than the row ends in "…" 4 points
// before its end, and the row's hover text then shows the whole name. With a warnings text (even an empty one) a 20 x 20
// badge centred 12 points left of the right edge shows U+E4E0 at 14 points
// in the warning colour, is published as a label "Warnings for {name}" and
// shows the text as its tooltip; the label then ends 24 points before the
// right edge.
//
// A row that lies wholly outside the region's clip takes its place and
// nothing else: no paint, no interaction, no accessibility node.
#include <optional>
#include <string_view>

#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

inline constexpr float kExplorerRowHeight = 22.f;
inline constexpr std::string_view kWarningGlyph = "\xEE\x93\xA0";  // U+E4E0

vrell::tk::Response explorer_row(vrell::tk::Ui& ui, std::string_view name, std::string_view icon, bool selected,
                                 std::optional<std::string_view> warnings);

// Names are shown up to kMaxShownNameBytes (cut between characters and
// ended by "…"): far wider than any panel. `name` itself when it is
// shorter, else the cut copy written to `scratch`.
inline constexpr std::size_t kMaxShownNameBytes = 1024;
std::string_view shown_name(std::string_view name, std::string& scratch);

// The id of a row's warnings badge.
vrell::tk::Id explorer_row_badge_id(vrell::tk::Id row);

}  // namespace olv::gui
