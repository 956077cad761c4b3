#pragma once
// Edit steps that several package and graph commands share. Each changes one
// graph or folder of a package document and gives the command's reply; the
// command runs it inside its undoable edit, so a step that fails half-way
// leaves no trace. Also the naming rules of those commands: when a name is
// free in a folder, how a pasted resource gets a name of its own, and how
// folder paths follow a moved folder.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/cow_vector.hpp"
#include "core/json.hpp"
#include "core/package.hpp"
#include "engine/command_error.hpp"

namespace olv {

// Stores the size exponents (unchanged) on graph `index`; {"height": 2^h,
// "width": 2^w} in pixels. "no graph {index}" past the end.
std::expected<Json, EngineError> apply_graph_size(CowVector<Graph>& graphs, std::size_t index, std::int32_t width_log2,
                                                  std::int32_t height_log2);

// Renaming a graph and setting its attributes are rename_graph_in_document
// and apply_graph_attributes (engine/commands/graph_attribute_commands.hpp).

// Moves `folder` to `new_path` when one is given and differs
// (move_folder_in_document, engine/commands/folder_commands.hpp, whose
// refusal ends the step), then stores a non-empty description for the
// folder's path, removes it for an empty one, and leaves it without one.
// {"folder": the path after the step}.
std::expected<Json, EngineError> apply_folder_attributes(PackageDocument& document, std::string_view folder,
                                                         std::optional<std::string_view> new_path,
                                                         std::optional<std::string_view> description);

// `new_prefix` followed by what follows `old_prefix` in `path` (which begins
// with it).
std::string replace_path_prefix(std::string_view path, std::string_view old_prefix, std::string_view new_prefix);

// Whether a new item of the package may be called `name` in `folder`: never
// "resources" (any letter case) at the root; not when "{folder}/{name}" is a
// folder; not when a graph or a resource of that folder has the name.
bool name_is_free(const PackageDocument& document, std::string_view folder, std::string_view name);
// The same with the document's folder paths (PackageDocument::folder_paths)
// already at hand, for callers that try several names.
bool name_is_free(const PackageDocument& document, const std::set<std::string, std::less<>>& folder_paths,
                  std::string_view folder, std::string_view name);

// Adds a copied resource unless the package holds an identical one (false).
// A taken name becomes "{name}_{n}" with the first free n from 1.
bool add_pasted_resource(PackageDocument& target, Resource resource);

}  // namespace olv
