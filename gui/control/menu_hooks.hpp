#pragma once
// What the control methods "ui.menu.list" and "ui.menu.invoke" need of the
// shell's action table and gate. The table itself comes with the menus;
// until then the list is empty, nothing blocks, and an action that is not
// a "ui." one runs as a document command.
#include <cstdint>
#include <string_view>

#include "core/json.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

class OlvenicApp;

// Gate values: 0 the unsaved-changes prompt, 1 a file dialog, 2 an update
// window, 3 another dialog, 4 a modal window, 255 nothing blocks.
inline constexpr std::uint8_t kGateOpen = 255;

std::uint8_t app_action_gate(const OlvenicApp& app, const vrell::tk::Context& ctx);
bool action_gate_allows(std::uint8_t gate, std::string_view id);
// The name a gate has in "menu item `{}` cannot run while {} is open".
std::string_view gate_name(std::uint8_t gate);
// Ids beginning with "ui.", and the exact id of a command of the catalogue.
bool is_menu_item_known(std::string_view id);
// One object per row of the menu table.
Json menu_list_reply(OlvenicApp& app, vrell::tk::Context& ctx);
// Runs an action after the gate allowed it.
void run_ui_action(OlvenicApp& app, vrell::tk::Context& ctx, std::string_view id);

}  // namespace olv::gui
