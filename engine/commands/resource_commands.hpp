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
#include "core/vector_types.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/commands/edit_commands.hpp"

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
// name "{name}_{sanitized file name}" (its extension in lower case);
// returns the name.
std::string add_package_resource(PackageDocument& document, std::string_view file_name,
                                 std::vector<std::uint8_t> bytes, std::string_view wanted);

// Imports the bytes of a bitmap or SVG file into `folder` (Resources or
// below) of the active package as one undoable edit, after proving that they
// decode. Returns the resource's name, made free in the folder.
std::expected<std::string, EngineError> import_resource_file(Session& session, std::string_view file_name,
                                                             std::vector<std::uint8_t> bytes,
                                                             std::optional<std::string_view> wanted,
                                                             std::string_view folder);

// file.importBitmap and file.importVector: the file, and the resource's
// name and folder (texts; others read as absent).
struct ImportResourceArgs {
  std::optional<std::string> path;
  std::optional<std::string> name;
  std::optional<std::string> folder;
};
template <>
struct JsonRecord<ImportResourceArgs> {
  static constexpr std::string_view name = "ImportResourceArgs";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("path", &ImportResourceArgs::path),
      arg_field<TextArg>("name", &ImportResourceArgs::name, "?"),
      arg_field<TextArg>("folder", &ImportResourceArgs::folder, "?"),
  };
};

// graph.resource.add: the resource by name (text), the open package it is in
// (a whole number; absent or null the active one, checked by the command)
// and where the node goes.
struct GraphResourceAddArgs {
  std::optional<std::string> resource;
  const Json* document = nullptr;
  std::optional<Float2> at;
};
template <>
struct JsonRecord<GraphResourceAddArgs> {
  static constexpr std::string_view name = "GraphResourceAddArgs";
  static constexpr std::string_view summary =
      "adds a node that shows a package resource (copied in from another open package)";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("resource", &GraphResourceAddArgs::resource),
      arg_field<DocumentArg>("document", &GraphResourceAddArgs::document, "?"),
      arg_field<PositionArg>("at", &GraphResourceAddArgs::at, "? [x, y]"),
  };
};

// The body of both import commands: {path, name?, folder?}.
std::expected<Json, EngineError> import_resource_command(Session& session, const Json& args, ImportKind kind);

std::expected<Json, EngineError> handle_file_import_bitmap(Session& session, const Json& args);
std::expected<Json, EngineError> handle_file_import_vector(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_resource_add(Session& session, const Json& args);

}  // namespace olv
