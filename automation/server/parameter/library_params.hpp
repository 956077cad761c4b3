#pragma once
// A filter over the node library.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct LibraryParams {
  std::optional<std::string> filter;
  std::optional<std::string> category;
};

template <>
struct JsonRecord<LibraryParams> {
  static constexpr std::string_view name = "LibraryParams";
  static constexpr auto fields = std::tuple{
      param_field("filter", &LibraryParams::filter, "Only nodes whose id or label contains this text"),
      param_field("category", &LibraryParams::category, "Library category, such as \"Atomic nodes\" or \"Graph items\""),
  };
};

}  // namespace olv
