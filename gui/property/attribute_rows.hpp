#pragma once
// The "Attributes" rows of a graph and of a package folder: each row is a
// translated label above a text field. Typing never sends a command: the
// text lives in the shell's pending edit (`pending_graph_attribute_edit`,
// `pending_folder_attribute_edit`), which the shell commits later as one
// command ("graph.rename" for a graph's "name", "graph.attributes" for its
// other keys, "folder.attributes" for a folder).
//
// A graph shows "Identifier" (name) and "Label"; a Function Graph shows all
// nine rows: Identifier, Description (six lines), Category, Label, Author,
// Author URL, Tags, Group, User Data. A folder shows Identifier and
// Description (six lines); the Identifier of the package's root Resources
// folder ("resources", any case) cannot be edited.
//
// The field that owns the pending edit shows the edited text while the
// attribute still holds the text the edit began from; when the attribute
// changed underneath (undo, a control request), the edit is dropped and the
// current value shown. A field's first change makes its row the pending
// edit; in the folder list a pending edit of another row is committed
// first, in the graph list it is replaced.
#include <cstdint>
#include <string_view>

#include "core/graph.hpp"
#include "gui/shell/app_shell.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

void graph_attribute_rows(vrell::tk::Ui& ui, const Graph& graph, std::uint64_t document, std::uint64_t graph_index,
                          AppShell& app);

void folder_attribute_rows(vrell::tk::Ui& ui, std::string_view identifier, std::string_view description,
                           std::string_view path, std::uint64_t document, AppShell& app);

// The attribute of `graph` under `key` ("name", "description", "category",
// "label", "author", "authorUrl", "tags", "group", "userData"); empty for
// another key.
std::string_view graph_attribute(const Graph& graph, std::string_view key);

}  // namespace olv::gui
