#pragma once
// The shell's action ids while the function editor is the active editor:
// the same ids (menus, shortcuts, the control protocol) act on the edited
// function graph instead of the active graph.
//
// `function_action_state`, first match wins:
//   - "graph.node.edit": enabled for one selected function instance of the
//     resolved graph, else disabled;
//   - the wire rules on the selected wires (enabled only while the
//     function resolves);
//   - "edit.delete" and "edit.deleteRelink" with a selected annotation are
//     left to the shell (it deletes the annotation);
//   - the engine's canvas-command rule on the node selection and the
//     function clipboard (enabled only while the function resolves);
//   - "edit.undo", "edit.redo", "edit.finish", "graph.cook", "graph.pin.add",
//     "graph.frame.add", "graph.comment.add", "ui.graph.nextPin",
//     "ui.graph.previousPin", "ui.graph.snapToGrid" and "ui.graph.parent"
//     are left to the shell; any other "graph.", "ui.graph." or "edit." id
//     is disabled; anything else is left to the shell.
#include <cstdint>
#include <string_view>

#include "gui/function/function_edits.hpp"

namespace olv::gui {

struct AppShell;
class OlvenicApp;

enum class FunctionActionState : std::uint8_t { Enabled, Disabled, Undecided };

FunctionActionState function_action_state(const AppShell& app, const FunctionEditorState& state, std::string_view id);

// Runs `id` on the editor; true when the editor handled it (it ran it, or
// swallowed a disabled id). "graph.wire." ids, and "edit.delete" with wires
// selected, act on the selected wires; "graph.node.edit" asks for the
// selected instance's reference (carried out by
// `run_function_editor_actions`); any other id runs as a canvas command
// {"graph", "function", "ids", "at"} whose reply's "ids" become the
// selection. Pastes, duplicates and the select-all/none pair empty the
// wire selection.
bool run_function_action(AppShell& app, FunctionEditorState& state, std::string_view id);

// Runs the pending reference request ("graph.instance.reference"
// {"id", "function"}), puts the state back on the application, then opens
// the graph the reply names, remembering the place left.
void run_function_editor_actions(OlvenicApp& app, FunctionEditorState&& state);

// Installs the rules on the shell and the input and actions on the
// function canvas.
void install_function_editor_input(OlvenicApp& app);

}  // namespace olv::gui
