/*
 * Takes a snapshot of the active package on copy, and on paste turns it into a payload that fits
 * the target. The paste works in a fixed order: cut the payload down to the copied graphs, choose
 * new folder paths, name the graphs inside them, rewrite graph references with the resulting
 * renames, then settle the resources. Each step needs the maps built by those before it. The
 * target package is handed the result in one call to transact_paste_explorer_item, so a refusal
 * before that call leaves it unchanged.
 */
#include "engine/commands/explorer_clipboard_commands.hpp"

#include <algorithm>
#include <memory>
#include <ranges>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/commands/explorer_names.hpp"
#include "engine/document_walks.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/graph_references.hpp"
#include "engine/listing_filters.hpp"
#include "engine/session.hpp"
#include "formats/sbs/package_references.hpp"

namespace olv {

using namespace explorer_names;

namespace {

// The refusal text in handle_explorer_paste spells out both limits, so they have to change
// together.
constexpr std::size_t kMaxGraphs = 4096;
constexpr std::size_t kMaxFolders = 16384;
constexpr std::string_view kExplorerCopy = "explorer.copy";
constexpr std::string_view kExplorerPaste = "explorer.paste";

using command_helpers::fail;

// Visits every resource name the payload's graphs use: the text "resource"
// parameters and the input preview images.
template <class Visit>
void for_each_resource_reference(CowVector<Graph>& graphs, Visit&& visit) {
  for (Graph& g : graphs) {
    for (Node& n : g.nodes)
      if (const auto it = n.params.find("resource"); it != n.params.end())
        if (std::string* text = it->second.as_text()) visit(*text);
    for (auto& [input, resource] : g.inputImages) visit(resource);
  }
}

}  // namespace

// Translates the clipboard's state into the two optional selectors of the overload that does the
// filtering. The index is passed for State::Graph alone, since `graph` is 0 by default and would
// otherwise select the first graph.
std::vector<Graph> clipboard_graphs(const ExplorerClipboard& clipboard) {
  std::optional<std::size_t> single;
  if (clipboard.state == ExplorerClipboard::State::Graph) single = clipboard.graph;
  std::optional<std::string_view> folder;
  if (clipboard.folder) folder = *clipboard.folder;
  return clipboard_graphs(clipboard.document.graphs, single, folder);
}

// Expects payload.graphs to hold just the pasted graphs and the resources' folders to be mapped to
// the target already. `taken` comes by value because it grows as names are handed out.
void paste_resources(PackageDocument& payload, const PackageDocument& target, TakenResourceNames taken, bool whole,
                     const std::optional<std::string>& folder) {
  std::set<std::string, std::less<>> referenced;
  for (const Graph& g : std::as_const(payload).graphs)
    resource_references(g.inputImages | std::views::values, g.nodes,
                        [&](std::string name) { referenced.insert(std::move(name)); });
  // The keys are views of names in `target`, which must stay unchanged while this map is used.
  // Each name maps to a list, so several resources sharing it are all compared.
  std::map<std::string_view, std::vector<const Resource*>, std::less<>> existing;
  for (const Resource& r : target.resources) existing[r.name].push_back(&r);

  std::vector<Resource> kept;
  std::map<std::string, std::string, std::less<>> renames;
  for (Resource& r : payload.resources) {
    const bool wanted = whole || referenced.contains(r.name) || (folder && is_same_or_inside_folder(*folder, r.folder));
    if (!wanted) continue;
    // An equal resource is dropped without a rename, so the pasted graphs' references to its name
    // now mean the target's own.
    if (const auto it = existing.find(r.name); it != existing.end())
      if (std::ranges::any_of(it->second, [&](const Resource* e) { return *e == r; })) continue;
    // A name must be unused among the resources, and its full path must not coincide with a folder
    // or graph.
    auto is_free = [&](std::string_view name) {
      return !taken.names.contains(name) && !taken.paths.contains(join_folder_path(r.folder, name));
    };
    if (!is_free(r.name)) {
      // With "wood" and "wood_1" taken, n = 1 is skipped and n = 2 gives "wood_2".
      for (std::uint64_t n = 1;; ++n) {
        std::string candidate = r.name + "_" + std::to_string(n);
        if (!is_free(candidate)) continue;
        // Recorded before the next line overwrites r.name, which is the old name the graphs still
        // use.
        renames.insert_or_assign(r.name, candidate);
        r.name = std::move(candidate);
        break;
      }
    }
    // Later payload resources must avoid this name too.
    taken.names.insert(r.name);
    kept.push_back(std::move(r));
  }
  payload.resources = std::move(kept);
  if (renames.empty()) return;
  // Each reference is looked up once, so renames do not chain. If the target holds "a" and the
  // payload holds "a" then "a_1", they become "a_1" and "a_1_1"; a reference to "a" ends as "a_1"
  // and is not moved on to "a_1_1".
  for_each_resource_reference(payload.graphs, [&](std::string& name) {
    if (const auto it = renames.find(name); it != renames.end()) name = it->second;
  });
}

std::expected<Json, EngineError> handle_explorer_copy(Session& session, const Json& json) {
  auto args = read_arguments<ExplorerCopyArgs>(kExplorerCopy, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const Json* graph = args->graph;
  const std::optional<std::string>& folder = args->folder;
  // Refusing other JSON types here is what permits uint_unchecked below.
  if (graph != nullptr && graph->type() != JsonType::UInt) return fail(kExplorerCopy, "graph must be an index");
  if (graph != nullptr && folder) return fail(kExplorerCopy, "select one graph or folder");

  const PackageState& p = session.package;
  // Filled aside and stored in the session at the end, so a refused copy keeps the previous
  // clipboard.
  auto clipboard = std::make_shared<ExplorerClipboard>();
  if (graph != nullptr) {
    const std::uint64_t index = graph->uint_unchecked();
    if (index >= p.document.graphs.size())
      return std::unexpected(EngineError(GraphError::no_graph(std::to_string(index))));
    clipboard->state = ExplorerClipboard::State::Graph;
    clipboard->graph = static_cast<std::size_t>(index);
  } else if (folder) {
    if (auto r = require_folder(p.document, *folder); !r) return std::unexpected(EngineError(std::move(r.error())));
    if (is_asset_folder_path(*folder)) return fail("explorer", "Resources is reserved for assets");
    clipboard->folder = *folder;
  }
  clipboard->document = p.document;
  clipboard->source_path = p.path;
  clipboard->source_document_id = p.document_id;
  session.explorer_clipboard = std::move(clipboard);
  return Json();
}

std::expected<Json, EngineError> handle_explorer_paste(Session& session, const Json& json) {
  auto args = read_arguments<ExplorerPasteArgs>(kExplorerPaste, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const PackageDocument& active = session.package.document;
  const std::string target_folder = args->folder.value_or(std::string());
  const FolderSet active_folders = active.folder_paths();
  if (auto r = require_folder(active_folders, target_folder); !r)
    return std::unexpected(EngineError(std::move(r.error())));
  if (is_asset_folder_path(target_folder)) return fail("explorer", "Resources is reserved for assets");
  const std::shared_ptr<const ExplorerClipboard> clip = session.explorer_clipboard;
  if (!clip) return fail(kExplorerPaste, "the Explorer clipboard is empty");
  const bool folder_state = clip->state == ExplorerClipboard::State::Folder;

  // The payload: the clipboard's package with only the pasted graphs.
  PackageDocument payload = clip->document;
  // Only the payload is cut down. clip->document keeps all its graphs, which the rename and lookup
  // steps below still need.
  payload.graphs.clear();
  for (Graph& g : clipboard_graphs(*clip)) payload.graphs.push_back(std::move(g));

  std::vector<std::string> copied_folders;
  // A single copied graph brings no folders: folder_map stays empty and the graph lands directly
  // in target_folder.
  if (folder_state)
    for (const std::string& f : clip->document.folder_paths())
      if (!clip->folder || clip->folder->empty() || is_same_or_inside_folder(*clip->folder, f))
        copied_folders.push_back(f);

  // Reaching a limit exactly is allowed: 4000 graphs plus 96 pass, plus 97 are refused.
  if (active.graphs.size() + payload.graphs.size() > kMaxGraphs ||
      active_folders.size() + copied_folders.size() > kMaxFolders)
    return fail(kExplorerPaste, "a package supports at most 4096 graphs and 16384 folders");

  // Free names are chosen against the target as it fills up.
  TakenNames names(active, active_folders);
  std::map<std::string, std::string, std::less<>> folder_map;
  for (const std::string& f : copied_folders) {
    // Asset folders map to themselves, so resources inside them keep their folder wherever the
    // paste goes.
    if (is_asset_folder_path(f)) {
      folder_map.insert_or_assign(f, f);
      continue;
    }
    // A folder whose parent has no entry yet goes directly under target_folder, so parents must
    // come before their children. When folder b is copied out of a, a has no entry and b lands in
    // the target; b's subfolder c then finds b's new path and follows it.
    const auto parent = folder_map.find(parent_folder(f));
    const std::string new_parent = parent != folder_map.end() ? parent->second : target_folder;
    std::string path = join_folder_path(new_parent, names.unique_name(new_parent, last_segment(f)));
    if (auto r = validate_folder_path(path); !r) return std::unexpected(EngineError(std::move(r.error())));
    // Registered at once, so that the next folder with the same parent cannot get the same name.
    names.add_folder(path);
    folder_map.insert_or_assign(f, std::move(path));
  }
  // Rebuilt from folder_map, which drops the source's folders and descriptions that were not
  // copied; for a single graph both end up empty.
  payload.folders.clear();
  for (const auto& [old_path, new_path] : folder_map) payload.folders.push_back(new_path);
  std::map<std::string, std::string, std::less<>> descriptions;
  for (auto& [f, text] : payload.folder_descriptions)
    if (const auto it = folder_map.find(f); it != folder_map.end()) descriptions.insert_or_assign(it->second, text);
  payload.folder_descriptions = std::move(descriptions);

  TakenResourceNames taken;
  for (const Resource& r : active.resources) taken.names.insert(r.name);
  taken.paths = active_folders;
  for (const std::string& f : payload.folders) taken.paths.insert(f);
  for (const Graph& g : active.graphs) taken.paths.insert(g.path());

  GraphRenames renames;
  for (Graph& g : payload.graphs) {
    // Read before the folder and name change, because references in the payload still use this
    // path.
    std::string old_path = g.path();
    const auto mapped = folder_map.find(g.folder);
    g.folder = mapped != folder_map.end() ? mapped->second : target_folder;
    g.name = names.unique_name(g.folder, g.name);
    names.add_graph(g.folder, g.name);
    std::string new_path = g.path();
    taken.paths.insert(new_path);
    renames.insert_or_assign(std::move(old_path), std::move(new_path));
  }
  renames = extend_graph_renames(clip->document, renames);

  // References: to pasted graphs follow them; to graphs left behind stay
  // within the same package, and across packages name the source's file.
  const bool cross = session.package.document_id != clip->source_document_id;
  const GraphLookup source_graphs(clip->document);
  bool unsaved_source = false;
  for (Graph& g : payload.graphs) {
    for_each_instance_record(g, [&](GraphInstance& inst) {
      // A reference that already names a package does not depend on where the graph is pasted.
      if (!inst.package.empty()) return;
      if (const auto it = renames.find(inst.graph); it != renames.end()) {
        inst.graph = it->second;
      } else if (cross) {
        if (!clip->source_path) {
          // The lambda cannot return from the handler, so it sets a flag that is tested after the
          // loop, still before the transaction.
          unsaved_source = true;
          return;
        }
        inst.package = *clip->source_path;
        if (const std::optional<std::size_t> found = source_graphs.find(inst.graph))
          inst.graph = source_graphs.path(*found);
      }
    });
    // Instance nodes without an instance record name their graph in the "graph" text parameter.
    // That text has no field for a package, so a reference across packages gets a GraphInstance
    // carrying both.
    for (Node& n : g.nodes) {
      if (n.instance || std::string_view(n.def) != "graph_instance") continue;
      const auto it = n.params.find("graph");
      std::string* text = it != n.params.end() ? it->second.as_text() : nullptr;
      if (text == nullptr) continue;
      if (const auto r = renames.find(*text); r != renames.end()) {
        *text = r->second;
      } else if (cross) {
        if (!clip->source_path) {
          unsaved_source = true;
          continue;
        }
        GraphInstance inst;
        inst.package = *clip->source_path;
        inst.graph = *text;
        n.instance = std::move(inst);
      }
    }
  }
  if (unsaved_source) return fail(kExplorerPaste, "save the source package or copy the referenced graphs together");

  // Has to precede paste_resources, which tests these folders against the new path of the copied
  // folder. Resources at the root move to target_folder with a folder or package copy; with a
  // single graph, resources keep their folder as it was.
  for (Resource& r : payload.resources) {
    if (const auto it = folder_map.find(r.folder); it != folder_map.end()) r.folder = it->second;
    else if (folder_state && r.folder.empty()) r.folder = target_folder;
  }
  std::optional<std::string> pasted_folder;
  if (clip->folder)
    if (const auto it = folder_map.find(*clip->folder); it != folder_map.end()) pasted_folder = it->second;
  paste_resources(payload, active, std::move(taken), folder_state && !clip->folder, pasted_folder);

  PreparedPaste paste;
  paste.graphs.reserve(payload.graphs.size());
  for (Graph& g : payload.graphs) paste.graphs.push_back(std::move(g));
  paste.folders = std::move(payload.folders);
  paste.resources = std::move(payload.resources);
  paste.folder_descriptions = std::move(payload.folder_descriptions);
  auto result = transact_paste_explorer_item(session, std::move(paste));
  // Returning here keeps a failed paste from changing the session's package links.
  if (!result) return result;

  // The packages the copied graphs were resolved against join the session.
  if (!clip->document.dependencies.empty()) {
    // For a key the session already has, the clipboard's package replaces the linked one.
    for (const auto& [key, package] : clip->document.dependencies) session.package_links.insert_or_assign(key, package);
    session.refresh_package_links();
  }
  return result;
}

}  // namespace olv
