#pragma once
// Where to save the package.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct SaveParams {
  std::optional<std::string> path;
};

template <>
struct JsonRecord<SaveParams> {
  static constexpr std::string_view name = "SaveParams";
  static constexpr auto fields = std::tuple{
      param_field("path", &SaveParams::path, "Optional path relative to the write root, with an .sbs or .olvx extension"),
  };
};

}  // namespace olv
