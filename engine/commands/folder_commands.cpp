/*
 * Creates, removes, renames, moves, describes and reports on package folders, and moves single
 * graphs or resources between folders. Each handler reads its JSON arguments, checks them against
 * the open document and only then starts a transaction that edits the package state. Renaming and
 * moving a folder share one routine, which carries graphs, resources, descriptions and graph
 * references along to the new path. The attribute and property handlers may address an open
 * package other than the active one, and reading the properties changes nothing.
 */
#include "engine/commands/folder_commands.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "engine/commands/explorer_names.hpp"
#include "engine/commands/graph_attribute_commands.hpp"
#include "engine/document_walks.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/graph_edit_steps.hpp"
#include "engine/graph_references.hpp"
#include "engine/listing_filters.hpp"
#include "engine/session.hpp"

namespace olv {

using namespace explorer_names;

namespace {

// Compared with the size of folder_paths() before a folder is added, so a package holding 16383
// may gain one more and one holding 16384 may not. The refusal text in handle_folder_create spells
// the number out, so the two must change together.
constexpr std::size_t kFolderLimit = 16384;
// Counts bytes of the string, not characters: 65536 bytes pass and 65537 are refused. The message
// in handle_folder_attributes states the same limit as 64 KiB.
constexpr std::size_t kMaxDescriptionBytes = 65536;

using command_helpers::fail;

std::unexpected<CommandError> refuse(std::string_view command, std::string_view message) {
  return std::unexpected(command_error(command, message));
}

// Turns a failed check into the error type the handlers return. A success would lose its value and
// become a null Json, so the handlers call this only once they know the check has failed.
template <class T>
std::expected<Json, EngineError> lift(std::expected<T, CommandError> r) {
  if (!r) return std::unexpected(EngineError(std::move(r.error())));
  return Json();
}

Json folder_reply(std::string_view key, Json value) {
  JsonObject o;
  o.insert_or_assign(key, std::move(value));
  return Json(std::move(o));
}

}  // namespace

// Moves a folder with everything below it from one path to another; a rename is a move under the
// same parent. All checks and all new paths are worked out before the first write, so a refusal
// leaves the document as it was.
std::expected<Json, CommandError> move_folder_in_document(PackageDocument& document, std::string_view from,
                                                          std::string_view to) {
  if (auto r = require_folder(document, from); !r) return std::unexpected(std::move(r.error()));
  if (auto r = validate_folder_path(to); !r) return std::unexpected(std::move(r.error()));
  if (auto r = check_not_resources_root(from); !r) return std::unexpected(std::move(r.error()));
  if (auto r = check_not_resources_root(to); !r) return std::unexpected(std::move(r.error()));
  // Both paths must lie on the same side of the asset boundary, since a folder crossing it would
  // take graphs into Resources or assets out of it.
  if (is_asset_folder_path(from) != is_asset_folder_path(to))
    return refuse("folder", "Asset folders must stay within Resources, and graph folders outside it");
  const std::string target(to);
  // An unchanged path succeeds here; the next test would refuse it because the folder itself
  // already has that path.
  if (to == from) return folder_reply("folder", Json(target));
  const std::set<std::string, std::less<>> folders = document.folder_paths();
  // Moving "a" to "a/b" would put the folder inside itself. A destination also counts as taken
  // when a graph or a resource has that path, not just another folder.
  if (is_same_or_inside_folder(from, to) || folders.contains(to) || graphs_contain_path(document.graphs, to) ||
      resources_contain_path(document.resources, to))
    return refuse("folder", "the destination already exists or is inside the source folder");

  std::vector<std::string> new_folders;
  new_folders.reserve(folders.size());
  // Builds the complete new list, with the paths under the source rewritten: for a move of "a/b"
  // to "c", "a/b/x" becomes "c/x" and "a/d" stays. Each result is validated again because a longer
  // prefix can make a deep path invalid even though the destination itself was accepted.
  for (const std::string& f : folders) {
    std::string path = is_same_or_inside_folder(from, f) ? replace_path_prefix(f, from, to) : f;
    if (auto r = validate_folder_path(path); !r) return std::unexpected(std::move(r.error()));
    new_folders.push_back(std::move(path));
  }

  // Old and new graph paths are collected while the graphs still have their old folders; after the
  // loop below the old paths could no longer be read from them.
  GraphRenames renames;
  for (auto& [old_path, new_path] : moved_graph_paths(document.graphs, from, to))
    renames.insert_or_assign(std::move(old_path), std::move(new_path));
  renames = extend_graph_renames(document, renames);

  // The test reads through a const view, so the non-const element access happens only for graphs
  // that really move.
  for (std::size_t i = 0; i < document.graphs.size(); ++i)
    if (is_same_or_inside_folder(from, std::as_const(document).graphs[i].folder)) {
      Graph& g = document.graphs[i];
      g.folder = replace_path_prefix(g.folder, from, to);
    }
  document.folders = std::move(new_folders);

  // Keys of a map can't be changed in place, so the map is rebuilt. The texts are moved out of the
  // old one, which is then replaced as a whole.
  std::map<std::string, std::string, std::less<>> descriptions;
  for (auto& [key, text] : document.folder_descriptions)
    descriptions.insert_or_assign(is_same_or_inside_folder(from, key) ? replace_path_prefix(key, from, to) : key,
                                  std::move(text));
  document.folder_descriptions = std::move(descriptions);

  for (Resource& r : document.resources)
    if (is_same_or_inside_folder(from, r.folder)) r.folder = replace_path_prefix(r.folder, from, to);

  // Goes over all graphs, not just the moved ones, because a graph outside the folder may refer to
  // one inside it.
  rewrite_graph_references(document.graphs, renames);
  return folder_reply("folder", Json(target));
}

// Runs the move as one transaction on the active package and converts a refusal into the error
// type that the transaction expects.
std::expected<Json, EngineError> transact_move_folder(Session& session, std::string_view from, std::string_view to) {
  return EditTransaction::run(session, "Move or rename folder", std::nullopt,
                              [&](PackageState& p) -> std::expected<Json, EngineError> {
                                auto r = move_folder_in_document(p.document, from, to);
                                if (!r) return std::unexpected(EngineError(std::move(r.error())));
                                return std::move(*r);
                              });
}

// Adds a folder below the given parent, or at the top level when no parent is given. A name
// already in use isn't refused: make_unique_name supplies the one that is used.
std::expected<Json, EngineError> handle_folder_create(Session& session, const Json& json) {
  auto args = read_arguments<FolderCreateArgs>("folder.create", json);
  if (!args) return std::unexpected(std::move(args.error()));
  const PackageDocument& document = session.package.document;
  const std::string parent = args->parent.value_or(std::string());
  if (auto r = require_folder(document, parent); !r) return lift(std::move(r));
  auto name = validate_item_name(args->name ? std::string_view(*args->name) : std::string_view("Untitled_Folder"));
  if (!name) return std::unexpected(EngineError(std::move(name.error())));
  // Tests the name as it was asked for, before make_unique_name could turn a reserved name into a
  // different one that passes.
  if (auto r = check_not_resources_root(join_folder_path(parent, *name)); !r) return lift(std::move(r));
  if (document.folder_paths().size() >= kFolderLimit)
    return std::unexpected(EngineError(command_error("folder.create", "A package supports at most 16384 folders")));
  const std::string path = join_folder_path(parent, make_unique_name(document, parent, *name));
  // A valid name doesn't make the whole path valid, so the joined path is checked too.
  if (auto r = validate_folder_path(path); !r) return lift(std::move(r));
  return transact_new_folder(session, path);
}

std::expected<Json, EngineError> handle_folder_remove(Session& session, const Json& json) {
  // The folder's rules are require_folder_arg's, shared with other commands.
  auto folder = require_folder_arg(session, json);
  if (!folder) return std::unexpected(EngineError(std::move(folder.error())));
  const std::string f(*folder);
  auto result = EditTransaction::run(session, "Remove folder", std::nullopt,
                                     [&](PackageState& p) -> std::expected<Json, EngineError> {
    PackageDocument& d = p.document;
    std::vector<std::string> kept;
    for (const std::string& path : d.folder_paths())
      if (!is_same_or_inside_folder(f, path)) kept.push_back(path);
    d.folders = std::move(kept);

    // Indexes are gathered in ascending order and erased from the last to the first, so those
    // still to be erased, and the ones given to forget_graph, stay correct.
    std::vector<std::size_t> removed;
    for (std::size_t i = 0; i < d.graphs.size(); ++i)
      if (is_same_or_inside_folder(f, std::as_const(d).graphs[i].folder)) removed.push_back(i);
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
      d.graphs.erase(d.graphs.begin() + static_cast<std::ptrdiff_t>(*it));
      p.material_assignment.forget_graph(*it);
      // Keeps the active index on the same graph when an earlier one goes. With graphs 0 to 4, 1
      // and 3 removed and 4 active, it drops to 3 and then to 2, where old graph 4 now stands.
      if (*it < p.active_graph) --p.active_graph;
    }
    std::erase_if(d.resources, [&](const Resource& r) { return is_same_or_inside_folder(f, r.folder); });
    std::erase_if(d.folder_descriptions, [&](const auto& e) { return is_same_or_inside_folder(f, e.first); });

    // If the active graph itself was removed, the index now points at the graph that followed it,
    // or past the end when none did; the clamp then picks the last graph. An empty package uses 0.
    if (d.graphs.empty()) p.active_graph = 0;
    else p.active_graph = std::min(p.active_graph, d.graphs.size() - 1);
    // These are cleared even when the active graph survives the removal.
    p.selection.clear();
    p.view_2d.node.reset();
    p.selected_annotation.reset();
    return Json();
  });
  if (result) {
    // Every graph index after a removed one moved: the cooked images go.
    session.cooked_graph.reset();
    session.extra_cook_results.clear();
    session.cook_pending = true;
  }
  return result;
}

// Keeps the parent and replaces the last segment, so "a/b" renamed to "c" becomes "a/c". Unlike
// creation, a name already taken is refused by the move.
std::expected<Json, EngineError> handle_folder_rename(Session& session, const Json& json) {
  auto args = read_arguments<FolderRenameArgs>("folder.rename", json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto folder = require_folder_arg(session, json);
  if (!folder) return std::unexpected(EngineError(std::move(folder.error())));
  if (!args->name) return std::unexpected(EngineError(command_error("folder.rename", "name is required")));
  auto name = validate_item_name(*args->name);
  if (!name) return std::unexpected(EngineError(std::move(name.error())));
  return transact_move_folder(session, *folder, join_folder_path(parent_folder(*folder), *name));
}

// Moves one item, tried in the order resource, graph, folder; the first one given decides and the
// others are ignored. Without a parent the destination is the top level.
std::expected<Json, EngineError> handle_explorer_move(Session& session, const Json& json) {
  auto args = read_arguments<ExplorerMoveArgs>("explorer.move", json);
  if (!args) return std::unexpected(std::move(args.error()));
  const PackageDocument& document = session.package.document;
  const std::string parent = args->parent.value_or(std::string());
  if (auto r = require_folder(document, parent); !r) return lift(std::move(r));

  if (args->resource) {
    const std::string& name = *args->resource;
    if (!is_asset_folder_path(parent))
      return std::unexpected(EngineError(command_error("explorer", "Assets belong in Resources or one of its subfolders")));
    // Resources are looked up by name alone, without a folder, so the clash tested below is with a
    // folder of that name.
    const Resource* resource = document.find_resource(name);
    if (resource == nullptr) return std::unexpected(EngineError(command_error("explorer.move", "Resource not found")));
    if (resource->folder == parent) return folder_reply("resource", Json(name));
    if (document.folder_paths().contains(join_folder_path(parent, name)))
      return std::unexpected(
          EngineError(command_error("explorer.move", "The destination already contains a folder with this name")));
    return transact_move_resource(session, name, parent);
  }

  // A graph value that isn't an unsigned integer is passed over, and the folder argument decides
  // instead.
  if (const Json* v = args->graph; v != nullptr && v->type() == JsonType::UInt) {
    const std::uint64_t index = v->uint_unchecked();
    if (is_asset_folder_path(parent))
      return std::unexpected(EngineError(command_error("explorer", "Resources is reserved for assets")));
    if (index >= document.graphs.size())
      return std::unexpected(EngineError(GraphError::no_graph(std::to_string(index))));
    const Graph& graph = document.graphs[index];
    const std::string new_path = join_folder_path(parent, graph.name);
    // Must come before the clash test, which would find the graph's own path and refuse a move
    // that changes nothing.
    if (graph.folder == parent) return folder_reply("graph", Json(index));
    if (graphs_contain_path(document.graphs, new_path) || document.folder_paths().contains(new_path) ||
        resources_contain_path(document.resources, new_path))
      return std::unexpected(
          EngineError(command_error("explorer.move", "the destination already contains an item with this name")));
    // Prepared before the transaction, while graph.path() still gives the old path.
    GraphRenames renames{{graph.path(), new_path}};
    renames = extend_graph_renames(document, renames);
    return EditTransaction::run(session, "Move graph", std::nullopt,
                                [&](PackageState& p) -> std::expected<Json, EngineError> {
      PackageDocument& d = p.document;
      // The full folder list is stored before the graph leaves, so a folder that folder_paths()
      // reports only because of this graph stays in the package.
      const std::set<std::string, std::less<>> all = d.folder_paths();
      d.folders.assign(all.begin(), all.end());
      d.graphs[index].folder = parent;
      rewrite_graph_references(d.graphs, renames);
      return folder_reply("graph", Json(index));
    });
  }

  // Keeps the folder's own name under the new parent: "a/b" moved to "c" becomes "c/b". Dropping
  // it on its current parent gives the same path, which the move accepts as no change.
  auto folder = require_folder_arg(session, json);
  if (!folder) return std::unexpected(EngineError(std::move(folder.error())));
  return transact_move_folder(session, *folder, join_folder_path(parent, last_segment(*folder)));
}

// Finds the package and folder that a command addresses, with the active package as default. An
// empty folder is refused, so the top level can't be addressed here. The result holds its own copy
// of the path.
std::expected<std::pair<std::uint64_t, std::string>, CommandError> resolve_folder_arg(
    const Session& session, std::optional<std::uint64_t> document, const std::optional<std::string>& folder) {
  const std::uint64_t document_id = document.value_or(session.package.document_id);
  if (!folder || folder->empty()) return std::unexpected(command_error("folder", "folder is required"));
  const PackageState* p = open_package_state(session, document_id);
  if (p == nullptr) return std::unexpected(package_not_open_error());
  if (auto r = require_folder(p->document, *folder); !r) return std::unexpected(std::move(r.error()));
  return std::pair{document_id, *folder};
}

std::expected<Json, EngineError> handle_folder_attributes(Session& session, const Json& json) {
  auto args = read_arguments<FolderAttributesArgs>("folder", json);
  if (!args) return std::unexpected(EngineError(std::move(args.error())));
  auto target = resolve_folder_arg(session, args->document, args->folder);
  if (!target) return std::unexpected(EngineError(std::move(target.error())));
  const auto& [document_id, folder] = *target;

  // Both values stay unset when their argument is absent, which lets apply_folder_attributes tell
  // "not given" from an empty description.
  std::optional<std::string> description;
  if (const Json* d = args->description) {
    const JsonString* text = d->if_string();
    if (text == nullptr || text->size() > kMaxDescriptionBytes)
      return fail("folder.attributes", "description must be text of at most 64 KiB");
    description = *text;
  }
  std::optional<std::string> new_path;
  // The identifier is the last path segment only, so changing it keeps the folder under its
  // present parent.
  if (const Json* id = args->identifier) {
    const JsonString* text = id->if_string();
    if (text == nullptr) return fail("folder.attributes", "identifier must be text");
    auto name = validate_item_name(*text);
    if (!name) return std::unexpected(EngineError(std::move(name.error())));
    new_path = join_folder_path(parent_folder(folder), *name);
  }

  return EditTransaction::run_on_document(session, document_id, "Folder attributes",
                                          [&](PackageState& p) -> std::expected<Json, EngineError> {
    return apply_folder_attributes(p.document, folder, new_path, description);
  });
}

std::expected<Json, EngineError> handle_folder_properties(Session& session, const Json& json) {
  auto args = read_arguments<FolderPropertiesArgs>("folder", json);
  if (!args) return std::unexpected(EngineError(std::move(args.error())));
  auto target = resolve_folder_arg(session, args->document, args->folder);
  if (!target) return std::unexpected(EngineError(std::move(target.error())));
  const auto& [document_id, folder] = *target;
  // Can't be null here: resolve_folder_arg has just found the package under this id, and nothing
  // has run in between.
  const PackageState* p = open_package_state(session, document_id);
  std::string description;
  if (const auto it = p->document.folder_descriptions.find(folder); it != p->document.folder_descriptions.end())
    description = it->second;
  JsonObject o;
  o.insert_or_assign("description", Json(std::move(description)));
  o.insert_or_assign("document", Json(document_id));
  o.insert_or_assign("folder", Json(folder));
  o.insert_or_assign("identifier", Json(std::string(last_segment(folder))));
  // True for the Resources root alone, in any ASCII case, and not for folders below it, since the
  // whole path is compared.
  o.insert_or_assign("reserved", Json(ascii_iequal(folder, resources_root_name())));
  return Json(std::move(o));
}

}  // namespace olv
