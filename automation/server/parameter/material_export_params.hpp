/*
 * Names the material file to write, the one required field, along with optional overrides for
 * graph, size and input values.
 */
#pragma once
// A portable material to write.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct MaterialExportParams {
  std::string path;
  // Optional so that index 0 stays distinct from no index given.
  std::optional<std::uint32_t> graph;
  std::optional<std::uint32_t> size;
  // Free-form JSON: its schema starts as plain true, which cannot hold a description, so it is
  // published as an object with only "description" and no "type".
  std::optional<Json> values;
};

template <>
struct JsonRecord<MaterialExportParams> {
  static constexpr std::string_view name = "MaterialExportParams";
  static constexpr auto fields = std::tuple{
      param_field("path", &MaterialExportParams::path, "Forward-slash path relative to the write root (`.olvmat` is appended if missing). The\nparent folder must exist"),
      param_field("graph", &MaterialExportParams::graph, "Graph index (default: the open graph)"),
      param_field("size", &MaterialExportParams::size, "Square size in pixels, rounded to a power of two from 16 to 8192 (default: the graph's size)"),
      param_field("values", &MaterialExportParams::values, "Exposed input values to cook with and embed, by input id (see `session_inspect`)"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, MaterialExportParams);

}  // namespace olv
