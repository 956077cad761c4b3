#pragma once
// The Explorer's items and what the panel, its menus and its actions ask of
// them. An item is one row of the tree: a package, a folder (its
// "/"-separated path), a graph (its index), a graph's input or output node
// (graph index and node id) or a resource (its name), always with the
// document id of its package. The explorer selection holds one (kind None:
// nothing selected).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "gui/explorer/explorer_menus.hpp"
#include "gui/shell/app_shell.hpp"

namespace olv {
class FunctionWarningMemo;
struct PackageDocument;
class Session;
}  // namespace olv

namespace olv::gui {

using ExplorerItem = ExplorerSelection;

ExplorerItem explorer_package_item(std::uint64_t document);
ExplorerItem explorer_folder_item(std::uint64_t document, std::string path);
ExplorerItem explorer_graph_item(std::uint64_t document, std::size_t graph);
ExplorerItem explorer_resource_item(std::uint64_t document, std::string name);

// The argument object of explorer commands (the document id never is part
// of it): package {}, folder {"folder": path}, graph {"graph": index}, node
// {"graph": index, "id": node id}, resource {"resource": name}.
Json explorer_item_to_json(const ExplorerItem& item);

// The item's current name: the document's name, a folder's last path
// component, a graph's name, a node's title, a resource's name; none when
// the graph index or the node id does not resolve.
std::optional<std::string> explorer_item_label(const ExplorerItem& item, const PackageDocument& document);

// The folder an item lives in (where a drop or a paste on it lands): ""
// for the package; a folder's own path when the document has it; a graph's
// (or its node's) folder; the folder of the first resource of that name.
std::optional<std::string> explorer_item_folder(const ExplorerItem& item, const PackageDocument& document);

// A folder whose first path component is "resources" (ASCII case ignored).
bool is_in_resources_tree(const ExplorerItem& item);
// The root resources folder itself.
bool is_resources_folder(const ExplorerItem& item);

// The document of an open package; null when it is not open.
const PackageDocument* explorer_document(const Session& session, std::uint64_t document);

// ---- the package section ----

// Appends the file name of the package (the text after the last "/" or
// "\"), else the document's name; then "*" when it is modified.
void append_package_section_label(std::string& out, const std::string* path, std::string_view name, bool modified);
// Per graph index, the graph's function warnings one per line ("" for
// none), into `out`. Scans only the graphs and nodes that changed since the
// memo's last pass.
void graph_problem_texts(const PackageDocument& document, FunctionWarningMemo& memo,
                         std::vector<std::string>& out);
// The non-empty texts of `graph_problem_texts` joined by line breaks.
std::string package_warnings_text(const std::vector<std::string>& per_graph);
// Whether the package shows as a collapsible section: it has a graph, a
// resource, or a folder other than "resources" (ASCII case ignored).
bool package_section_collapsible(const PackageDocument& document);

// ---- menus ----

// The flags of the item's context menu (`package_file` is the row's).
ExplorerActionFlags explorer_action_flags(const Session& session, const ExplorerItem& item, bool package_file);

// The menu table of an item kind; empty for nodes.
std::span<const MenuEntry> explorer_menu_table(const ExplorerItem& item);

}  // namespace olv::gui
