#pragma once
// The explorer's folder operations on the active package: creating,
// renaming, moving and removing folders, and moving graphs and resources
// between folders. Each change is one undoable edit; graphs that move keep
// the same-package references to them working.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "core/package.hpp"
#include "engine/command_error.hpp"
#include "engine/command_args.hpp"

namespace olv {

class Session;

// folder.create: the new folder's name (default "Untitled_Folder") and the
// folder it goes into (default the root); non-text values read as absent.
struct FolderCreateArgs {
  std::optional<std::string> name;
  std::optional<std::string> parent;
};
template <>
struct JsonRecord<FolderCreateArgs> {
  static constexpr std::string_view name = "FolderCreateArgs";
  static constexpr std::string_view summary = "adds a folder to the package";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("name", &FolderCreateArgs::name, "?"),
      arg_field<TextArg>("parent", &FolderCreateArgs::parent, "?"),
  };
};

// folder.rename: the folder (read by require_folder_arg) and its new name.
struct FolderRenameArgs {
  const Json* folder = nullptr;
  std::optional<std::string> name;
};
template <>
struct JsonRecord<FolderRenameArgs> {
  static constexpr std::string_view name = "FolderRenameArgs";
  static constexpr std::string_view summary = "renames a folder";
  static constexpr auto fields = std::tuple{
      arg_field<ArgJson>("folder", &FolderRenameArgs::folder),
      arg_field<TextArg>("name", &FolderRenameArgs::name),
  };
};

// folder.remove: the folder (read by require_folder_arg).
struct FolderRemoveArgs {
  const Json* folder = nullptr;
};
template <>
struct JsonRecord<FolderRemoveArgs> {
  static constexpr std::string_view name = "FolderRemoveArgs";
  static constexpr std::string_view summary = "removes a folder and what it holds";
  static constexpr auto fields = std::tuple{
      arg_field<ArgJson>("folder", &FolderRemoveArgs::folder),
  };
};

// explorer.move: one of a resource (by name), a graph (by index, a JSON
// integer) or a folder, tried in that order, and the folder to move it into.
struct ExplorerMoveArgs {
  std::optional<std::string> resource;
  const Json* graph = nullptr;
  const Json* folder = nullptr;
  std::optional<std::string> parent;
};
template <>
struct JsonRecord<ExplorerMoveArgs> {
  static constexpr std::string_view name = "ExplorerMoveArgs";
  static constexpr std::string_view summary =
      "moves a resource, graph or folder into the folder `parent` (default the root) of the active package";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("resource", &ExplorerMoveArgs::resource, "? name"),
      arg_field<ArgJson>("graph", &ExplorerMoveArgs::graph, "? index").led_by(" | "),
      arg_field<ArgJson>("folder", &ExplorerMoveArgs::folder, "?").led_by(" | "),
      arg_field<TextArg>("parent", &ExplorerMoveArgs::parent, "?"),
  };
};

// folder.properties and folder.attributes: a folder of any open package.
// `document` absent or null is the active package, else a JSON integer.
using FolderDocumentArg = UIntArg<"document must be an open document id", 0, ~std::uint64_t{0}, ArgNull::Absent>;

struct FolderPropertiesArgs {
  std::optional<std::string> folder;
  std::optional<std::uint64_t> document;
};
template <>
struct JsonRecord<FolderPropertiesArgs> {
  static constexpr std::string_view name = "FolderPropertiesArgs";
  static constexpr std::string_view summary =
      "reports a folder's description, identifier and whether it is reserved";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("folder", &FolderPropertiesArgs::folder),
      arg_field<FolderDocumentArg>("document", &FolderPropertiesArgs::document, "?"),
  };
};

// The new last segment and description (empty: none) are checked by the
// command, after the folder.
struct FolderAttributesArgs {
  std::optional<std::string> folder;
  std::optional<std::uint64_t> document;
  const Json* identifier = nullptr;
  const Json* description = nullptr;
};
template <>
struct JsonRecord<FolderAttributesArgs> {
  static constexpr std::string_view name = "FolderAttributesArgs";
  static constexpr std::string_view summary =
      "renames a folder's last segment and sets (empty: clears) its description";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("folder", &FolderAttributesArgs::folder),
      arg_field<FolderDocumentArg>("document", &FolderAttributesArgs::document, "?"),
      arg_field<ArgJson>("identifier", &FolderAttributesArgs::identifier, "?"),
      arg_field<ArgJson>("description", &FolderAttributesArgs::description, "?"),
  };
};

// Moves folder `from` to `to` with everything inside it: sub-folders,
// graphs, resources, folder descriptions, and the same-package references
// to the moved graphs. {"folder": to}, or the refusal with nothing changed.
std::expected<Json, CommandError> move_folder_in_document(PackageDocument& document, std::string_view from,
                                                          std::string_view to);
// "Move or rename folder": move_folder_in_document on the active package.
std::expected<Json, EngineError> transact_move_folder(Session& session, std::string_view from, std::string_view to);

// folder.create {parent?, name?} -> {"folder": path}
// folder.remove {folder} -> null (the graphs and resources inside go too)
// folder.rename {folder, name} -> {"folder": path}
// explorer.move {parent?, resource | graph | folder} -> {"resource": name} |
//   {"graph": index} | {"folder": path}
std::expected<Json, EngineError> handle_folder_create(Session& session, const Json& args);
std::expected<Json, EngineError> handle_folder_remove(Session& session, const Json& args);
std::expected<Json, EngineError> handle_folder_rename(Session& session, const Json& args);
std::expected<Json, EngineError> handle_explorer_move(Session& session, const Json& args);

// The document (none: the active package) and folder of folder.properties
// and folder.attributes, the folder checked to exist.
std::expected<std::pair<std::uint64_t, std::string>, CommandError> resolve_folder_arg(
    const Session& session, std::optional<std::uint64_t> document, const std::optional<std::string>& folder);

// Descriptive data of a folder in any open package (the active one or a
// parked one named by "document"):
// folder.attributes {folder, document?, identifier?, description?} -> {"folder": final path}
// folder.properties {folder, document?} -> {"description", "document", "folder", "identifier", "reserved"}
std::expected<Json, EngineError> handle_folder_attributes(Session& session, const Json& args);
std::expected<Json, EngineError> handle_folder_properties(Session& session, const Json& args);

}  // namespace olv
