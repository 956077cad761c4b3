#pragma once
// The "Add node" lists of the FX-map and function canvas menus: the user
// picks one pattern node kind or one function operation, which the caller
// adds at the menu position.
//
// Typing a letter (no Alt, Ctrl or Command held) keeps only the items
// whose translated label starts with it (ASCII case ignored); Backspace
// clears it; Enter, while a letter is set, picks the first enabled item.
// The letter is kept in the toolkit's memory under the list's id together
// with the frame it was stored in, and lapses when the list was not drawn
// in the previous frame. A pick removes it and closes the menus. While the
// action gate holds the application every item is disabled and no key is
// read. The list is at least 220 points wide and scrolls within the screen
// height less 16 points (at least 100 points).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "gui/graph/pick_rows.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

// Pattern node kind codes written by `fxmap_add_node_list`.
inline constexpr std::uint8_t kPatternKindParamset = 0;
inline constexpr std::uint8_t kPatternKindMarkov2 = 1;
inline constexpr std::uint8_t kPatternKindAddnode = 2;
inline constexpr std::uint8_t kPatternKindPassthrough = 3;

// Quadrant, Switch, Iterate; a pick writes its kind code to `chosen_kind`
// (left alone otherwise).
void fxmap_add_node_list(AppShell& app, vrell::tk::Ui& ui, std::uint8_t& chosen_kind);
// The function operation table without "passthrough"; `chosen` is written
// every frame: the picked operation id, or none.
void function_add_node_list(AppShell& app, vrell::tk::Ui& ui, std::optional<std::string>& chosen);

// The quick-pick host of a list kept under `key` for this frame (gate,
// letter, Enter), and the list drawn in its scroll area with the letter
// stored or, after a pick, removed and the menus closed.
QuickPickHost begin_quick_pick(const AppShell& app, vrell::tk::Ui& ui, vrell::tk::Id key);
void show_quick_pick(vrell::tk::Ui& ui, vrell::tk::Id key, QuickPickHost& host,
                     const std::function<void(vrell::tk::Ui&)>& rows);

// The kind code of a pattern node id ("paramset" 0 .. "passthrough" 3).
std::optional<std::uint8_t> pattern_kind_code(std::string_view id);

}  // namespace olv::gui
