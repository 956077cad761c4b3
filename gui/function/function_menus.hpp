#pragma once
// The function editor's context menus: the node menu (right-click on a
// node) and the canvas menu (right-click on the background). Both end with
// the same block of selection entries, which go through the editor's
// action rules so that they are enabled and run exactly like the same ids
// from the main menu or a shortcut.
//
// Node menu: "Add Comment", "Add Frame", "Copy info to clipboard",
// separator, "Open reference" (function instances), "Set as output node"
// and a separator (function operations and instances; enabled only for a
// lone selected node that may be the output and is not already), the
// disabled "Create graph from selection (k)", then the shared entries.
//
// Canvas menu: "Add node" (the operation list with its type-ahead
// letter), "Add Comment", "Add Frame", "Add Navigation pin", "Add Dot
// node", separator, "Save package", "Paste", "Paste without link",
// "Select all", "Previous pin", "Next pin", separator, then the shared
// entries. The pin jumps move the function editor's own camera.
//
// Positions are the editor's menu position; a coordinate that is not
// finite travels as null. Comments, frames and pins are made on the edited
// function (the dispatcher adds the edit target to annotation commands);
// the node selection is emptied after each.
#include <cstdint>
#include <string_view>

#include "gui/function/function_edits.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

class OlvenicApp;

enum class FunctionMenuKind : std::uint8_t { Node, Canvas };

// One frame of either menu's content; `node` is the node of a Node menu.
void function_context_menu(OlvenicApp& app, FunctionEditorState& state, vrell::tk::Ui& ui, FunctionMenuKind kind,
                           std::uint32_t node);
// The canvas menu's leading entries (nothing without a target).
void function_canvas_menu(OlvenicApp& app, FunctionEditorState& state, vrell::tk::Ui& ui);
// "Add Comment" and "Add Frame" at the menu position.
void function_annotation_items(OlvenicApp& app, FunctionEditorState& state, vrell::tk::Ui& ui);
// An entry for an action id, enabled by the editor's rules (the shell's when
// they leave it undecided); a click runs it through the rules, else as a
// document command with {}.
void function_menu_action_item(OlvenicApp& app, FunctionEditorState& state, vrell::tk::Ui& ui,
                               std::string_view label, std::string_view id);

// Installs the node menu into the function canvas.
void install_function_menus(OlvenicApp& app);

}  // namespace olv::gui
