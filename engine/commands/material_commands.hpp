#pragma once
// Packing a graph into a portable material archive: file.exportMaterial,
// file.sendToDunmere, and the graph's image inputs that the archive's
// manifest and the input preview commands list.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/value.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "formats/material/manifest.hpp"
#include "image/image.hpp"

namespace olv {

class Session;

struct MaterialExportOptions {
  std::size_t graph = 0;
  // Square output size in pixels, at most 8192; none keeps the graph's.
  std::optional<std::uint32_t> size;
  ValueMap values;  // exposed input id -> value, applied to the copy
  std::map<std::string, Image, std::less<>> images;  // image input id -> image
};

// file.exportMaterial: the archive's path (".olvmat" added when missing),
// the graph (a whole count, default the active graph) and its square size (a
// whole count capped at 8192; none keeps the graph's). `values` and `inputs`
// are held as given: the values are checked against the graph's inputs, and
// the images read from their files, after the graph.
struct MaterialExportArgs {
  std::optional<std::string> path;
  std::optional<std::uint64_t> graph;
  std::optional<std::uint64_t> size;
  const Json* values = nullptr;
  const Json* inputs = nullptr;
};
template <>
struct JsonRecord<MaterialExportArgs> {
  static constexpr std::string_view name = "MaterialExportArgs";
  static constexpr std::string_view summary =
      "cooks the graph and writes a portable .olvmat material (maps, exposed inputs, source package) for Dunmere";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("path", &MaterialExportArgs::path),
      arg_field<WholeCountArg>("graph", &MaterialExportArgs::graph, "?"),
      arg_field<WholeCountArg>("size", &MaterialExportArgs::size, "? (px, power of two)"),
      arg_field<ArgJson>("values", &MaterialExportArgs::values, "? {input: value}"),
      arg_field<ArgJson>("inputs", &MaterialExportArgs::inputs, "? {identifier: image path}"),
  };
};

// file.sendToDunmere: the graph, as file.exportMaterial's.
struct SendToDunmereArgs {
  std::optional<std::uint64_t> graph;
};
template <>
struct JsonRecord<SendToDunmereArgs> {
  static constexpr std::string_view name = "SendToDunmereArgs";
  static constexpr std::string_view summary =
      "exports the graph as a portable material into Dunmere's library folder (Documents/Dunmere/library), where "
      "its shelf lists it";
  static constexpr auto fields = std::tuple{
      arg_field<WholeCountArg>("graph", &SendToDunmereArgs::graph, "?"),
  };
};

// Every input_color ("color") and input_grayscale ("gray") node of the
// graph, in node order, once per identifier (the first node wins).
std::vector<ImageInput> list_image_inputs(const Graph& graph);

// Checks `graph`, `size` and `values` of the arguments (not `inputs`); the
// value failures are reported under `command`.
std::expected<MaterialExportOptions, EngineError> parse_material_export_options(const Session& session,
                                                                                const MaterialExportArgs& args,
                                                                                std::string_view command);

// The archive of graph `graph` cooked at full size on a copy of the active
// package with the options applied: one PNG map per material usage (the
// first output of each), the manifest and the copy as SBS text.
std::expected<std::vector<std::uint8_t>, EngineError> build_portable_material(Session& session, std::size_t graph,
                                                                              const MaterialExportOptions& options);

// USERPROFILE, else HOME (each only when set and valid UTF-8), else ".",
// followed by Documents/Dunmere/library.
std::filesystem::path dunmere_library_folder();

// {path, graph?, size?, values?, inputs?} -> {"path", "bytes"}.
std::expected<Json, EngineError> handle_file_export_material(Session& session, const Json& args);
// {graph?} -> {"path"}.
std::expected<Json, EngineError> handle_file_send_to_dunmere(Session& session, const Json& args);

}  // namespace olv
