#pragma once
// The action table behind the main menu, the default key bindings built
// from it and from the command catalogue, the shortcut texts shown beside
// menu items, and the rows of the control method "ui.menu.list".
//
// An action id that begins with "ui." names what only the GUI does; every
// other id is an engine command id.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "vrell-libs/keymap/keymap.hpp"

namespace vrell::tk {
enum class OperatingSystem : std::uint8_t;
}

namespace olv::gui {

// One row of the action table. A row labelled "-" is a separator; its other
// fields are empty.
struct MenuItemSpec {
  std::string_view menu;
  std::string_view label;
  std::string_view id;
  std::optional<std::string_view> submenu;
  // In the chord text of the keymap, "Ctrl" standing for the platform's
  // command modifier.
  std::optional<std::string_view> shortcut;
};

// The 66 rows, in main-menu order (8 of them separators).
std::span<const MenuItemSpec> action_table();

// Apple (Mac, iOS), Windows, and every other system (Linux, Android, unknown).
enum class PlatformKind : std::uint8_t { Apple, Windows, Other };
// The kind of the system the toolkit reports.
PlatformKind platform_kind(vrell::tk::OperatingSystem os) noexcept;
// The keymap's platform for a kind.
vrell::KeyPlatform key_platform(PlatformKind kind) noexcept;

// A default shortcut text as a chord: every "Ctrl" read as "Cmd" first.
// None when the text does not parse.
std::optional<vrell::KeyChord> parse_menu_chord(std::string_view text);

// (action id, shortcut text): the table's rows with a shortcut in table
// order, then the catalogue's commands with a shortcut whose id is not yet
// listed, in catalogue order.
std::vector<std::pair<std::string, std::string>> default_shortcut_pairs();
// One keymap action per pair that parses: the id as id and title, the
// context "Application" and the chord as its only binding.
std::vector<vrell::Action> default_binding_entries(const std::vector<std::pair<std::string, std::string>>& pairs);
vrell::Keymap default_key_bindings(PlatformKind kind);

// The text shown beside a menu item for a default shortcut: on Apple
// systems "Cmd+", "Ctrl+", "Alt+", "Shift+" and the key's name; elsewhere
// the keymap's words ("Alt+ArrowLeft" shows "Alt+Left"). A text that does
// not parse is shown as written.
std::string shortcut_text(PlatformKind kind, std::string_view text);

// True for an id of three or more characters beginning with "ui.", and for
// the id of a catalogue command.
bool action_implemented(std::string_view id);

// The "ui.menu.list" rows: one object per non-separator row, in table
// order, with "menu", "submenu", "label", "id", "shortcut", "implemented"
// and "enabled". `enabled` is asked only for the ids the gate allows.
template <class Enabled>
Json menu_list_entries(std::uint8_t gate, Enabled&& enabled);

bool action_gate_allows(std::uint8_t gate, std::string_view id);

// ---- implementation of the template

Json menu_list_entry(const MenuItemSpec& row, bool enabled);

template <class Enabled>
Json menu_list_entries(std::uint8_t gate, Enabled&& enabled) {
  JsonArray out;
  for (const MenuItemSpec& row : action_table()) {
    if (row.label == "-") continue;
    const bool on = action_gate_allows(gate, row.id) && enabled(row.id);
    out.push_back(menu_list_entry(row, on));
  }
  return Json(std::move(out));
}

}  // namespace olv::gui
