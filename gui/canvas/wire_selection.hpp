#pragma once
// A press on a link of a sub-graph canvas (FX-map or function graph).
#include <cstdint>
#include <span>
#include <vector>

#include "gui/graph/canvas_state.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

// The link click rule: with Ctrl (or Command) a link outside the selection
// is appended and one inside removed; with Shift an outside link is
// appended; with neither a link outside becomes the only selected one (one
// inside keeps the selection). No link: emptied unless Shift, Ctrl or
// Command is held.
void update_link_selection(std::vector<WireRef>& links, const WireRef* clicked, const vrell::tk::Modifiers& mods);

// The link under the pointer (`hit_test_wires`, 5 points) while the canvas
// is hovered: a primary press on it applies the click rule (without Shift,
// Ctrl or Command the node selection is emptied too) and answers true, the
// press consumed; a secondary click on a link that is not selected makes it
// the only selected link, for the context menu. Otherwise false.
bool select_wire_at_pointer(std::vector<WireRef>& links, std::vector<std::uint32_t>& nodes,
                            const vrell::tk::Context& ctx, bool canvas_hovered, std::span<const WireShape> shapes);

}  // namespace olv::gui
