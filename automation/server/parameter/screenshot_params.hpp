#pragma once
// Which view of the running application to capture.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct ScreenshotParams {
  std::optional<std::string> view;
};

template <>
struct JsonRecord<ScreenshotParams> {
  static constexpr std::string_view name = "ScreenshotParams";
  static constexpr auto fields = std::tuple{
      param_field("view", &ScreenshotParams::view, "`3d` (default) or `2d`"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, ScreenshotParams);

}  // namespace olv
