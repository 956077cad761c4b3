#pragma once
// Bitmap export of graph outputs: the table of export formats, the
// "file.export" arguments of a set of graphs, and the run behind the Export
// window's action on its "From graph" and "Batch" tabs.
//
// The run (`run_bitmap_export`) checks, in this order, and stops at the
// first refusal with an important toast:
// - the format "dds": "{format} export isn't available yet" with the
//   format's display name (an unknown format is not refused here: the
//   engine answers "unknown format `{}`");
// - a destination that is empty once Unicode white space is trimmed from
//   both ends: "Choose a folder to export to";
// - no graph of the list with an included output: "Check at least one
//   output to export".
// It then builds every argument object before running any command, and runs
// one "file.export" per graph through `run_document_command`, in the order
// given. The destination is sent trimmed: " /tmp/x" would otherwise be a
// folder " " relative to the working directory while success is reported.
// The first failing command (already toasted by the runner) ends the run;
// the files earlier commands wrote stay. After the last success: the toast
// "Exported {n} files" (the two words translated separately). The settings
// are never changed. GUI thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/cow_vector.hpp"
#include "core/graph.hpp"
#include "core/json.hpp"
#include "gui/state/ui_state.hpp"

namespace olv::gui {

class OlvenicApp;

struct ExportFormatRow {
  std::string_view extension;
  std::string_view label;  // never translated
};
// In listing order; the last is listed but not available yet.
inline constexpr std::array<ExportFormatRow, 8> EXPORT_FORMATS{{
    {"png", "PNG"},
    {"jpg", "JPEG"},
    {"tga", "TGA"},
    {"bmp", "BMP"},
    {"webp", "WEBP"},
    {"exr", "OpenEXR"},
    {"hdr", "Radiance HDR"},
    {"dds", "DirectDraw Surface"},
}};

enum class ExportFormatAvailability : std::uint8_t { Available, NotYetAvailable, Unknown };

struct ExportFormatInfo {
  std::string_view extension;  // empty when unknown
  std::string_view label;      // empty when unknown
  ExportFormatAvailability availability = ExportFormatAvailability::Unknown;
};

// Byte for byte against the extensions, no trimming, case-sensitive: "PNG"
// and ".png" are unknown, "dds" not yet available.
ExportFormatInfo lookup_export_format(std::string_view text) noexcept;
// "{label} (*.{extension})", e.g. "DirectDraw Surface (*.dds)".
std::string export_format_display_name(const ExportFormatRow& row);
std::string export_format_display_name(const ExportFormatInfo& info);

// The "depth" argument: null for 0 (each output's own format), else the number.
Json export_depth_argument(std::uint32_t depth);

// The "file.export" argument objects for `indices` (positions in
// `graphs`), in their order: an index not below the graph count is skipped,
// and so is a graph without an included output. Each object holds
// "colorSpaces", "depth" (`depth`), "dir" (`destination`), "format",
// "graph" (the index), "outputs", "pattern" and "size" (`size`).
std::vector<Json> export_command_arguments(const CowVector<Graph>& graphs, std::span<const std::size_t> indices,
                                      const ExportSettings& settings, std::string_view destination,
                                      const Json& depth, const Json& size);

// The run (see above); true only when at least one command ran and every
// command succeeded. `size` is null or [width, height], the same for every
// graph of the run.
bool run_bitmap_export(OlvenicApp& app, const ExportSettings& settings, std::span<const std::size_t> indices,
                       const Json& size);

}  // namespace olv::gui
