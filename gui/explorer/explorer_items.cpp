/*
 * Turns the Explorer's items into what its rows, menus and commands need: labels, folders, command
 * arguments, action flags and menu tables. The functions mostly switch on the item's kind and look
 * the rest up in a document, either passed in or found in the session by `explorer_document`. They
 * keep no state between calls. An item names its graph by index and its folder by path, so it can
 * outlast what it names; lookups of graphs and nodes therefore check first and answer with an
 * empty result. The problem texts are made in two steps: `graph_problem_texts` fills one text per
 * graph and `package_warnings_text` joins them.
 */
#include "gui/explorer/explorer_items.hpp"

#include <array>

#include "core/package.hpp"
#include "engine/function_warnings.hpp"
#include "engine/session.hpp"
#include "gui/graph/node_title.hpp"
#include "gui/widgets/explorer_row.hpp"

namespace olv::gui {

namespace explorer_items_detail {

// Folds only A to Z, so the result does not depend on the locale, and bytes outside ASCII must
// match exactly. The size check comes first because the loop reads `b` with indices of `a`.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// "Resources/wood/oak" gives "Resources"; a path without a slash is its own first component. The
// result is a view into the argument and must not outlive it.
std::string_view first_component(std::string_view path) {
  const std::size_t slash = path.find('/');
  return slash == std::string_view::npos ? path : path.substr(0, slash);
}

// "wood/oak" gives "oak" and "wood" gives "wood". Like `first_component`, it returns a view into
// the argument.
std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The bounds check turns a stale index into null. The pointer leads into `document.graphs`, so it
// must not be kept across a change of that vector.
const Graph* graph_at(const PackageDocument& document, std::size_t index) {
  return index < document.graphs.size() ? &document.graphs[index] : nullptr;
}

using K = ExplorerItem::Kind;

// The array size has to be kept equal to the number of rows. Too small a size does not compile;
// too large a one leaves default entries at the end, which count as items without label or action.
constexpr std::array<MenuEntry, 21> kPackageMenu{{
    MenuEntry::submenu("New", EXPLORER_NEW_CHILDREN),
    MenuEntry::submenu("Import", EXPLORER_IMPORT_CHILDREN),
    MenuEntry::submenu("Link", EXPLORER_LINK_CHILDREN),
    MenuEntry::separator(),
    MenuEntry::item("Reload", "file.reload"),
    MenuEntry::item("Save", "file.save", "Ctrl+S"),
    MenuEntry::item("Save as...", "file.saveAs", "Ctrl+Shift+S"),
    MenuEntry::item("Save a copy as...", "file.saveCopyAs"),
    MenuEntry::separator(),
    MenuEntry::item("Export material...", "file.exportMaterial"),
    MenuEntry::item("Export with dependencies...", ""),
    MenuEntry::submenu("Send to", EXPLORER_SEND_TO_CHILDREN),
    MenuEntry::separator(),
    MenuEntry::item("Copy", "explorer.copy"),
    MenuEntry::item("Paste", "explorer.paste"),
    MenuEntry::item("Close package", "package.close"),
    MenuEntry::separator(),
    MenuEntry::item("Compute outputs", "ui.explorer.computeOutputs"),
    MenuEntry::item("Show in folder...", "ui.explorer.showInFolder"),
    MenuEntry::item("Dependency manager...", ""),
    MenuEntry::item("Open dependencies", "ui.explorer.openDependencies"),
}};

// For folders outside the resources tree. It has no "Import" submenu, unlike the tables for
// packages and resources folders.
constexpr std::array<MenuEntry, 6> kFolderMenu{{
    MenuEntry::submenu("New", EXPLORER_NEW_CHILDREN),
    MenuEntry::separator(),
    MenuEntry::item("Copy", "explorer.copy"),
    MenuEntry::item("Paste", "explorer.paste"),
    MenuEntry::item("Remove", "folder.remove", "Delete"),
    MenuEntry::item("Rename", "folder.rename", "F2"),
}};

// Drawn with the resources-tree filter ("New" offers only "Folder"). The
// root resources folder stops after "Import".
constexpr std::array<MenuEntry, 5> kResourcesFolderMenu{{
    MenuEntry::submenu("New", EXPLORER_NEW_CHILDREN),
    MenuEntry::submenu("Import", EXPLORER_IMPORT_CHILDREN),
    MenuEntry::separator(),
    MenuEntry::item("Rename", "folder.rename", "F2"),
    MenuEntry::item("Remove", "folder.remove", "Delete"),
}};

// Graphs and function graphs share this table. For a function graph the four "ui.explorer" rows
// are greyed, because `explorer_action_flags` leaves `outputs` false for it.
constexpr std::array<MenuEntry, 10> kGraphMenu{{
    MenuEntry::item("Open", "graph.open", "Enter"),
    MenuEntry::item("Copy", "explorer.copy"),
    MenuEntry::item("Paste", "explorer.paste"),
    MenuEntry::item("Remove", "graph.delete", "Delete"),
    MenuEntry::item("Rename", "graph.rename", "F2"),
    MenuEntry::separator(),
    MenuEntry::item("View outputs in 3D view", "ui.explorer.viewOutputs"),
    MenuEntry::item("Compute outputs", "ui.explorer.computeOutputs"),
    MenuEntry::item("Export outputs...", "ui.explorer.exportOutputs"),
    MenuEntry::item("Export material...", "ui.explorer.exportMaterial"),
}};

constexpr std::array<MenuEntry, 1> kResourceMenu{{MenuEntry::item("Add to graph", "graph.resource.add")}};

}  // namespace explorer_items_detail
using namespace explorer_items_detail;

ExplorerItem explorer_package_item(std::uint64_t document) {
  ExplorerItem i;
  i.kind = K::Package;
  i.document = document;
  return i;
}
ExplorerItem explorer_folder_item(std::uint64_t document, std::string path) {
  ExplorerItem i;
  i.kind = K::Folder;
  i.document = document;
  i.folder = std::move(path);
  return i;
}
// The index is stored unchecked; functions that read it later have to test it against the
// document.
ExplorerItem explorer_graph_item(std::uint64_t document, std::size_t graph) {
  ExplorerItem i;
  i.kind = K::Graph;
  i.document = document;
  i.graph = graph;
  return i;
}
ExplorerItem explorer_resource_item(std::uint64_t document, std::string name) {
  ExplorerItem i;
  i.kind = K::Resource;
  i.document = document;
  i.resource = std::move(name);
  return i;
}

Json explorer_item_to_json(const ExplorerItem& item) {
  JsonObject o;
  switch (item.kind) {
    // Both kinds give an empty object. The object does not name the kind, so a command tells items
    // apart by the keys that are present.
    case K::None:
    case K::Package: break;
    case K::Folder: o.insert_or_assign("folder", Json(item.folder)); break;
    case K::Graph: o.insert_or_assign("graph", Json(static_cast<std::uint64_t>(item.graph))); break;
    case K::Node:
      o.insert_or_assign("graph", Json(static_cast<std::uint64_t>(item.graph)));
      o.insert_or_assign("id", Json(item.node));
      break;
    case K::Resource: o.insert_or_assign("resource", Json(item.resource)); break;
  }
  return Json(std::move(o));
}

// Only graphs and nodes are checked against the document. A folder or resource gets its label from
// the item alone, even when the document no longer has it.
std::optional<std::string> explorer_item_label(const ExplorerItem& item, const PackageDocument& document) {
  switch (item.kind) {
    case K::None: return std::nullopt;
    case K::Package: return document.name;
    case K::Folder: return std::string(last_component(item.folder));
    case K::Graph: {
      const Graph* g = graph_at(document, item.graph);
      if (g == nullptr) return std::nullopt;
      return g->name;
    }
    case K::Node: {
      const Graph* g = graph_at(document, item.graph);
      const Node* n = g != nullptr ? g->find_node(item.node) : nullptr;
      if (n == nullptr) return std::nullopt;
      return node_title(document, *n);
    }
    case K::Resource: return item.resource;
  }
  // Reached only if `kind` holds no listed enumerator, since each case above returns.
  return std::nullopt;
}

std::optional<std::string> explorer_item_folder(const ExplorerItem& item, const PackageDocument& document) {
  switch (item.kind) {
    case K::None: return std::nullopt;
    // An empty string means the package's root folder and is a valid target; nullopt means that
    // there is no folder to land in.
    case K::Package: return std::string();
    case K::Folder: {
      // The item may name a folder that has been removed or renamed since it was made, so the path
      // is looked up before it is handed out as a target.
      const auto paths = document.folder_paths();
      if (!paths.contains(item.folder)) return std::nullopt;
      return item.folder;
    }
    case K::Graph:
    case K::Node: {
      const Graph* g = graph_at(document, item.graph);
      if (g == nullptr) return std::nullopt;
      return g->folder;
    }
    case K::Resource:
      // With two resources of the same name, the earlier one in the document decides.
      for (const Resource& r : document.resources)
        if (r.name == item.resource) return r.folder;
      return std::nullopt;
  }
  return std::nullopt;
}

// Compares the whole component: "Resources/wood" is in the tree, "resources2/wood" is not. Other
// kinds give false, so a resource stored in the tree does not count as being in it here.
bool is_in_resources_tree(const ExplorerItem& item) {
  return item.kind == K::Folder && equals_ascii_nocase(first_component(item.folder), "resources");
}

bool is_resources_folder(const ExplorerItem& item) {
  return item.kind == K::Folder && equals_ascii_nocase(item.folder, "resources");
}

// The active package is held apart from the parked ones, so both places are searched, and the
// active one counts only while `package_open` is set. The pointer leads into the session and is
// good only as long as that package stays where it is.
const PackageDocument* explorer_document(const Session& session, std::uint64_t document) {
  if (session.package_open && session.package.document_id == document) return &session.package.document;
  const auto it = session.parked.find(document);
  return it == session.parked.end() ? nullptr : &it->second.document;
}

// Appends without clearing, so a caller that reuses the string has to empty it first. A modified
// package at "/a/oak.pkg" adds "oak.pkg*".
void append_package_section_label(std::string& out, const std::string* path, std::string_view name, bool modified) {
  if (path != nullptr) {
    const std::size_t cut = path->find_last_of("/\\");
    out.append(cut == std::string::npos ? std::string_view(*path) : std::string_view(*path).substr(cut + 1));
  } else {
    // The row shows no more than this; a long name is not copied whole.
    std::string cut;
    // `cut` is handed over as storage for a shortened name, so it has to live until `append` has
    // copied the text.
    out.append(shown_name(name, cut));
  }
  if (modified) out += '*';
}

void graph_problem_texts(const PackageDocument& document, FunctionWarningMemo& memo, std::vector<std::string>& out) {
  // Has to run before `found` is asked, so that the answers belong to the present graphs.
  memo.update(document.graphs);
  out.clear();
  out.reserve(document.graphs.size());
  for (std::size_t g = 0; g < document.graphs.size(); ++g) {
    std::string text;
    for (const FunctionWarning& w : memo.found(g))
      for (const std::string& m : w.messages) {
        if (!text.empty()) text += '\n';
        text += m;
      }
    // An empty text is pushed too, so that `out[g]` belongs to graph `g`.
    out.push_back(std::move(text));
  }
}

// Skips empty texts, so no blank lines appear: "a", "" and "b" give "a", a line break and "b".
std::string package_warnings_text(const std::vector<std::string>& per_graph) {
  std::string out;
  for (const std::string& t : per_graph) {
    if (t.empty()) continue;
    if (!out.empty()) out += '\n';
    out += t;
  }
  return out;
}

// Compares whole paths: a package whose sole content is the folder "Resources" is not collapsible,
// but one with the folder "resources/wood" is.
bool package_section_collapsible(const PackageDocument& document) {
  if (!document.graphs.empty() || !document.resources.empty()) return true;
  for (const std::string& f : document.folders)
    if (!equals_ascii_nocase(f, "resources")) return true;
  return false;
}

ExplorerActionFlags explorer_action_flags(const Session& session, const ExplorerItem& item, bool package_file) {
  ExplorerActionFlags flags;
  // Set before the document is looked up, so these two flags hold even when the package is no
  // longer open; the other two then stay false.
  flags.clipboard = session.explorer_clipboard != nullptr;
  flags.package_file = package_file;
  const PackageDocument* doc = explorer_document(session, item.document);
  if (doc == nullptr) return flags;
  for (const auto& [reference, loaded] : doc->dependencies)
    if (!reference.empty() && !reference.starts_with("sbs://") && !reference.starts_with("unsaved:"))
      flags.external_dependencies = true;
  // For a graph the flag speaks of that graph alone. For other kinds one graph that is no function
  // graph, anywhere in the package, is enough.
  if (item.kind == K::Graph) {
    const Graph* g = graph_at(*doc, item.graph);
    flags.outputs = g != nullptr && !g->function.has_value();
  } else {
    for (const Graph& g : doc->graphs) flags.outputs = flags.outputs || !g.function.has_value();
  }
  return flags;
}

// The spans view constant tables with static storage, so they stay valid after the call.
std::span<const MenuEntry> explorer_menu_table(const ExplorerItem& item) {
  switch (item.kind) {
    case K::Package: return kPackageMenu;
    case K::Folder:
      // The root folder also passes the test on the next line, so it has to be asked about first.
      // `first(2)` keeps "New" and "Import" and drops the separator, "Rename" and "Remove".
      if (is_resources_folder(item)) return std::span<const MenuEntry>(kResourcesFolderMenu).first(2);
      if (is_in_resources_tree(item)) return kResourcesFolderMenu;
      return kFolderMenu;
    case K::Graph: return kGraphMenu;
    case K::Resource: return kResourceMenu;
    case K::None:
    case K::Node: break;
  }
  return {};
}

}  // namespace olv::gui
