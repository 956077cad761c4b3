#pragma once
// The one door through which the GUI changes a document: a command id and
// its JSON arguments, completed with what only the GUI knows, run by the
// session without closing its undo group (a drag of many frames stays one
// undo step), then GUI state brought into line with what the command did.
//
// Arguments a caller gave are never overwritten: a "document" given to
// "edit.undo", a "snapToGrid" given to "graph.node.add", a "function" or
// "pattern" given to "graph.pin.add" reach the engine unchanged. A Null
// stays Null for ids that get no filled-in member. A failure is shown as
// an important toast with the engine's text ("unknown command `{}`") and
// gives nothing back.
#include <optional>
#include <string_view>

#include "core/json.hpp"
#include "gui/shell/app_shell.hpp"

namespace olv::gui {

std::optional<Json> run_document_command(AppShell& app, std::string_view id, Json args);

// Commits the pending folder edit, then the pending graph edit; each slot
// is emptied before its command runs, so a commit never repeats itself.
void commit_attribute_edit(AppShell& app);
void commit_folder_attribute_edit(AppShell& app);

// After a command succeeded: for the commands that replace what is shown
// ("file.open", "file.reload", "graph.open", "graph.delete",
// "graph.duplicate", "folder.remove", "explorer.paste", "file.new*",
// "package.*") the inspected item and graph, pending edits, the graph
// stack and both editor targets are emptied, and the application forgets
// the node last selected (`shown_package_replaced`); then stale references go.
void after_document_command(AppShell& app, std::string_view id);
// Drops the inspected item (and a pending folder edit) and the inspected
// graph once their package is closed or the item's path is gone.
void drop_stale_references(AppShell& app);

}  // namespace olv::gui
