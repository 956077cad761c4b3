#pragma once
// A package to open.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct PathParams {
  std::string path;
};

template <>
struct JsonRecord<PathParams> {
  static constexpr std::string_view name = "PathParams";
  static constexpr auto fields = std::tuple{
      param_field("path", &PathParams::path, "Forward-slash path relative to the workspace root"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, PathParams);

}  // namespace olv
