#pragma once
// The "Recent packages" submenu of the File menu, drawn right after
// "Open...": the stored paths of `UiState::recent`, most recent first,
// whole and untranslated, then a separator and "Clear recent packages".
// A clicked path is opened with `open_recent_package` and the menu closes
// (also when the open fails); the items of one frame are drawn from a copy
// of the list, so an open that reorders it shows from the next frame on.
// "Clear recent packages" empties the list and closes the menu.
//
// GUI thread only.
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

class OlvenicApp;

// The entry; `enabled` is the caller's: the action gate at 255 and at least
// one stored path. Disabled, it is drawn dimmed and cannot open.
void recent_packages_submenu(vrell::tk::Ui& ui, bool enabled, OlvenicApp& app);
// The content of the open submenu.
void recent_packages_list(OlvenicApp& app, vrell::tk::Ui& ui);

}  // namespace olv::gui
