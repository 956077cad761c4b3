#pragma once
// A text filter over the command list.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct FilterParams {
  std::optional<std::string> filter;
};

template <>
struct JsonRecord<FilterParams> {
  static constexpr std::string_view name = "FilterParams";
  static constexpr auto fields = std::tuple{
      param_field("filter", &FilterParams::filter, "Only entries whose id or label contains this text (case-insensitive)"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, FilterParams);

}  // namespace olv
