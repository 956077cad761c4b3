#pragma once
// The shared checks of explorer items: what a graph, folder or resource name
// may be, which folders exist, and how a free name is found in a folder.
// Failures come under the group id "explorer".
#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/package.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// The name trimmed of Unicode white space: 1 to 256 bytes, not "." or "..",
// without "/", "\" or control characters.
std::expected<std::string, CommandError> validate_item_name(std::string_view name);
// The root (empty) or "/"-joined valid names without white space at their
// ends; at most 4096 bytes and 64 levels.
std::expected<void, CommandError> validate_folder_path(std::string_view path);
// A valid path naming the root or a folder of the document.
std::expected<void, CommandError> require_folder(const PackageDocument& document, std::string_view path);
// Refuses the root "Resources" folder itself (any ASCII case): it always
// exists and is never created, renamed, moved or removed. Paths inside pass.
std::expected<void, CommandError> check_not_resources_root(std::string_view path);
// The nonempty text argument "folder" ("folder is required" under "folder"),
// naming a folder of the active package other than the root "Resources".
std::expected<std::string_view, CommandError> require_folder_arg(const Session& session, const Json& args);
// Whether the first segment is "Resources", ignoring ASCII case.
bool is_asset_folder_path(std::string_view folder) noexcept;
// The path is the folder or lies inside it. The root folder is no parent of
// everything: with an empty folder only "" and paths starting with '/' count.
bool is_same_or_inside_folder(std::string_view folder, std::string_view path) noexcept;
// "{folder}/{name}", or the name at the root.
std::string join_folder_path(std::string_view folder, std::string_view name);
// `wanted` when no folder, graph or resource of `folder` has that name (nor,
// at the root, any case of "Resources"); else the first free of "{base}_{N+i}"
// when the name ends in "_N", or "{wanted}_{i}", for i = 1, 2, ...
std::string make_unique_name(const PackageDocument& document, std::string_view folder, std::string_view wanted);

}  // namespace olv
