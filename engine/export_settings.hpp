#pragma once
// The arguments of an export of a graph's outputs (`file.export`), read and
// checked into one settings record, and the colour space each exported
// output is written in.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// Only srgb makes the exporter convert linear values to sRGB; linear and raw
// write the values unchanged.
enum class ColorSpace : std::uint8_t { srgb, linear, raw };

// One of the three names, ASCII case ignored, nothing around it.
std::optional<ColorSpace> parse_color_space(std::string_view text) noexcept;

enum class ExportBitDepth : std::uint8_t { Bits8, Bits16, Bits32 };

// The size to cook at.
struct ExportSize {
  // The graph's own output size.
  struct GraphSize {
    bool operator==(const GraphSize&) const = default;
  };
  // The larger side in pixels (at least 1); the exporter rounds it down to a
  // power of two within 16..8192 and keeps the graph's proportions.
  struct LargerSide {
    std::uint32_t count = 0;
    bool operator==(const LargerSide&) const = default;
  };
  // Each side rounded down to a power of two within 16..8192 by the exporter.
  struct Exact {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Exact&) const = default;
  };
  std::variant<GraphSize, LargerSide, Exact> size;
  bool operator==(const ExportSize&) const = default;
};

struct OutputExportSettings {
  // Always a valid index into the active package's graphs when read.
  std::uint64_t graph = 0;
  // Lower case, no leading dot: png, jpg, tga, tif, bmp, webp, exr or hdr.
  std::string format = "png";
  std::string pattern = "$(graph)_$(identifier)";
  // None: the exporter's default set. Else not empty, each an output
  // identifier of the graph, in the order given, repeats kept.
  std::optional<std::vector<std::string>> outputs;
  // Keys are output identifiers of the graph, selected or not.
  std::map<std::string, ColorSpace, std::less<>> colorSpaces;
  ExportSize size;
  // None: taken from each output's format by the exporter.
  std::optional<ExportBitDepth> depth;

  bool operator==(const OutputExportSettings&) const = default;
};

// The arguments of file.export. Texts and whole counts as the record reads
// them (other values read as absent: the format "png", the pattern
// "$(graph)_$(identifier)", the graph the active one, the depth each
// output's own); `size`, `outputs` and `colorSpaces` are held as given,
// since parse_export_settings checks them after the graph, whose outputs
// their refusals name, in its own order.
struct FileExportArgs {
  std::optional<std::string> dir;
  std::optional<std::string> format;
  std::optional<std::string> pattern;
  std::optional<std::uint64_t> depth;
  const Json* size = nullptr;
  const Json* outputs = nullptr;
  const Json* colorSpaces = nullptr;
  std::optional<std::uint64_t> graph;
};
template <>
struct JsonRecord<FileExportArgs> {
  static constexpr std::string_view name = "FileExportArgs";
  static constexpr std::string_view summary = "cooks the graph at full size and writes the outputs";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("dir", &FileExportArgs::dir),
      arg_field<TextArg>("format", &FileExportArgs::format, "? (png|jpg|tga|tif|bmp|webp|exr|hdr)"),
      arg_field<TextArg>("pattern", &FileExportArgs::pattern, "? ($(graph)_$(identifier))"),
      arg_field<WholeCountArg>("depth", &FileExportArgs::depth, "? (8|16|32)"),
      arg_field<ArgJson>("size", &FileExportArgs::size,
                         "? (px of the larger side, or [width, height]; rounded down to powers of two, 16..8192; "
                         "default the graph's size, keeping its proportions)"),
      arg_field<ArgJson>("outputs", &FileExportArgs::outputs, "? ([identifier]: default every connected output)"),
      arg_field<ArgJson>("colorSpaces", &FileExportArgs::colorSpaces,
                         "? ({identifier: srgb|linear|raw}: default sRGB for color usages, raw for data; linear and "
                         "raw write values unchanged)"),
      arg_field<WholeCountArg>("graph", &FileExportArgs::graph, "?"),
  };
};

// Checks every argument of `file.export` but `dir`, in a fixed order,
// stopping at the first failure: the graph, format, depth, outputs, pattern,
// size and colour spaces. Reads the session only.
std::expected<OutputExportSettings, EngineError> parse_export_settings(const Session& session,
                                                                       const FileExportArgs& args);

// The graph index of an export command's `graph` argument (none: the active
// graph), checked against the active package's graphs: "no graph {}".
std::expected<std::size_t, EngineError> export_graph_index(const Session& session, std::optional<std::uint64_t> graph);

// The colour space to write output `identifier` of usage `usage` in: its
// entry in `colorSpaces` (exact match), else srgb for the usages written as
// sRGB colour maps and raw for every other.
ColorSpace export_color_space(const OutputExportSettings& settings, std::string_view identifier,
                              std::string_view usage);

// The first identifier of `outputs` equal to `identifier` byte for byte, else
// "graph `{graph}` has no output `{identifier}`" under "file.export".
std::expected<std::string_view, CommandError> require_graph_output(std::string_view identifier,
                                                                   std::span<const std::string> outputs,
                                                                   std::string_view graph);

}  // namespace olv
