#pragma once
// Resources of a package: importing bitmap and SVG files (file.importBitmap,
// file.importVector) and placing a resource in a graph (graph.resource.add).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/package.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

enum class ImportKind : std::uint8_t { Bitmap, Vector };

// The limits on the resources of one package.
inline constexpr std::uint64_t kMaxResourceBytes = 67108864;  // 64 MiB
inline constexpr std::size_t kMaxPackageResources = 4096;

// Refuses a file name whose extension the kind does not accept:
// "Choose a supported bitmap format" under file.importBitmap, "Choose an SVG
// file" under file.importVector.
std::expected<void, CommandError> check_import_extension(std::string_view file_name, ImportKind kind);

// Appends a resource in "Resources" named `wanted`, or "{wanted}_{i}" for the
// first i = 1, 2, ... that no resource of the package has, with the file
// name "{name}_{sanitized file name}"; returns the name.
std::string add_package_resource(PackageDocument& document, std::string_view file_name,
                                 std::vector<std::uint8_t> bytes, std::string_view wanted);

// Imports the bytes of a bitmap or SVG file into `folder` (Resources or
// below) of the active package as one undoable edit, after proving that they
// decode. Returns the resource's name, made free in the folder.
std::expected<std::string, EngineError> import_resource_file(Session& session, std::string_view file_name,
                                                             std::vector<std::uint8_t> bytes,
                                                             std::optional<std::string_view> wanted,
                                                             std::string_view folder);

// The body of both import commands: {path, name?, folder?}.
std::expected<Json, EngineError> import_resource_command(Session& session, const Json& args, ImportKind kind);

std::expected<Json, EngineError> handle_file_import_bitmap(Session& session, const Json& args);
std::expected<Json, EngineError> handle_file_import_vector(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_resource_add(Session& session, const Json& args);

}  // namespace olv
