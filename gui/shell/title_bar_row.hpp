#pragma once
// The menu row at the top of the main window. With the system's title bar
// it holds the five main menus. With the application's own title bar the
// whole strip is first made the window's drag area (`vrell::TitleBar`),
// then the row adds the desktop's window buttons: the layout's left group
// before "File", its right group at the right edge, each group reading in
// its configured order from left to right.
//
// Window buttons: Minimize (U+E32A) minimises the window; Maximize (U+E45E)
// restores a window that reports itself maximised and maximises any other;
// Close (U+E4F6) asks the window to close the way "Exit" does, so unsaved
// packages lead to the unsaved-changes prompt instead of a closed window.
// Each is an 18-point icon button whose hover text is translated and whose
// accessible name stays English.
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "gui/shell/app_shell.hpp"
#include "vrell-libs/window/chrome.hpp"

namespace vrell::tk {
class Frame;
class Ui;
}  // namespace vrell::tk

namespace olv::gui {

inline constexpr float kWindowButtonSize = 18.f;

struct WindowButtonLook {
  std::string_view glyph;  // UTF-8 of the icon font's code point
  std::string_view label;  // English: the accessible name, translated for the hover text
};
const WindowButtonLook& window_button_look(vrell::WindowButton kind);

// The hover text of a button in the interface language.
std::string_view window_button_hover_text(vrell::WindowButton kind);

// One button per kind, in the given order, into the current layout; a
// click sends its command to `frame`'s window (Close calls `request_close`).
void window_buttons(vrell::tk::Ui& ui, vrell::tk::Frame& frame, std::span<const vrell::WindowButton> kinds,
                    const std::function<void()>& request_close);

// The whole row over `ui`'s rectangle (the top panel): the drag area when
// `layout` is present, then the buttons and menus 6 points in from the
// panel's sides.
void menu_bar_row(vrell::tk::Ui& ui, AppShell& app, vrell::tk::Frame& frame,
                  const std::optional<vrell::ButtonLayout>& layout);

}  // namespace olv::gui
