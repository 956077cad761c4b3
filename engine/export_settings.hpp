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
#include "engine/command_error.hpp"

namespace olv {

class Session;

// Only srgb makes the exporter convert linear values to sRGB; linear and raw
// write the values unchanged.
enum class ColorSpace : std::uint8_t { srgb, linear, raw };

// "srgb", "linear", "raw".
std::string_view color_space_name(ColorSpace space) noexcept;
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

// Reads every argument of `file.export` but `dir`, in a fixed order, stopping
// at the first failure. Arguments that are no object count as {}. `graph` is
// an index when it is a number that reads as a whole count, else the active
// graph. Reads the session only.
std::expected<OutputExportSettings, EngineError> parse_export_settings(const Session& session, const Json& args);

// The graph index of an export command's `graph` argument (a whole count; any
// other value, or none, is the active graph), checked against the active
// package's graphs: "no graph {}".
std::expected<std::size_t, EngineError> export_graph_index(const Session& session, const Json* arg);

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
