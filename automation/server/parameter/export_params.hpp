/*
 * Carries the export options with only the folder required. An absent option stays empty and is
 * left out when the record is written, so the defaults named in the descriptions are not filled in
 * here.
 */
#pragma once
// Cooked outputs to write as bitmap files.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct ExportParams {
  std::string dir;
  std::optional<std::string> format;
  std::optional<std::string> pattern;
  // The published type is an unsigned 32-bit integer or null; the choice of 8, 16 or 32 is stated
  // only in the description.
  std::optional<std::uint32_t> depth;
  std::optional<std::uint32_t> size;
  std::optional<std::uint32_t> graph;
  // Absent and an empty list are different values: only the absent one is dropped on writing.
  std::optional<std::vector<std::string>> outputs;
  // Published as an object with string "additionalProperties", for example {"height": "raw"}.
  std::optional<std::map<std::string, std::string>> colorSpaces;
};

template <>
struct JsonRecord<ExportParams> {
  static constexpr std::string_view name = "ExportParams";
  static constexpr auto fields = std::tuple{
      param_field("dir", &ExportParams::dir, "Output folder relative to the write root (created if missing; `.` = the root)"),
      param_field("format", &ExportParams::format, "png (default), jpg, tga, tif, bmp, webp, exr, hdr"),
      param_field("pattern", &ExportParams::pattern, "File name pattern with $(graph), $(identifier) and $(usage) (default `$(graph)_$(identifier)`)"),
      param_field("depth", &ExportParams::depth, "8, 16 or 32 bits (default: the graph's output format)"),
      param_field("size", &ExportParams::size, "Pixels of the larger side, rounded down to a power of two, 16 to 8192 (default: the graph's size)"),
      param_field("graph", &ExportParams::graph, "Graph index (default: the open graph)"),
      param_field("outputs", &ExportParams::outputs, "Output identifiers to write (default: every connected output)"),
      param_field("colorSpaces", &ExportParams::colorSpaces, "Color space per output identifier: srgb, linear or raw (default: sRGB for color usages, raw for data)"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, ExportParams);

}  // namespace olv
