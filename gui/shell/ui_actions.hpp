#pragma once
// Running actions by id, the action gate that holds them while a window,
// prompt or file dialog has the application, and the enabled state of an
// action for menus, buttons and "ui.menu.list".
//
// Gate values, tested in this order: 0 an unsaved-changes decision is
// pending; 2 the updater is busy; 3 one of the app's windows or dialogs is
// open (New graph, Export, About, Preferences, the expose dialog, Rename);
// 4 a modal layer of the toolkit is open; 1 a native file dialog is open or
// waiting; 255 nothing holds the application. 255 allows every id, 1 only
// "file.open", "file.saveAs", "file.saveCopyAs", "file.importBitmap" and
// "file.importVector", every other value nothing (see `action_gate_allows`).
#include <cstdint>
#include <string_view>

#include "gui/shell/app_shell.hpp"

namespace vrell::tk {
class Context;
class Ui;
}  // namespace vrell::tk

namespace olv::gui {

std::uint8_t action_gate(const AppShell& app, const vrell::tk::Context& ctx);

// Runs one action id after the gate allows it; a refused gate is silent.
// "ui." ids the shell knows run here; the rest go to the active editor,
// the graph editor, the file actions and last to the engine as a command
// ("unknown command `{}`" for an id nobody knows).
void run_ui_action(AppShell& app, vrell::tk::Context& ctx, std::string_view id);

// Whether an action is enabled now; callers test the gate first.
bool action_enabled(const AppShell& app, std::string_view id);

// "ui.preview." followed by an unsigned 32-bit decimal number, with one
// optional leading "+": the number; anything else gives none.
std::optional<std::uint32_t> preview_size_of_action(std::string_view id);

// The Undo and Redo buttons at the foot of the History panel: enabled as
// "edit.undo" and "edit.redo" are, run without the gate.
void show_history_buttons(AppShell& app, vrell::tk::Ui& ui);

}  // namespace olv::gui
