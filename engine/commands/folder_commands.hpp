#pragma once
// The explorer's folder operations on the active package: creating,
// renaming, moving and removing folders, and moving graphs and resources
// between folders. Each change is one undoable edit; graphs that move keep
// the same-package references to them working.
#include <expected>
#include <string_view>

#include "core/json.hpp"
#include "core/package.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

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

}  // namespace olv
