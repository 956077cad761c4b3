#pragma once
// Synthetic input for the running application; the events are passed on unread.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct InputParams {
  std::vector<Json> events;
};

template <>
struct JsonRecord<InputParams> {
  static constexpr std::string_view name = "InputParams";
  static constexpr auto fields = std::tuple{
      param_field("events", &InputParams::events, "Input events in window points, applied in order on the next frames"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, InputParams);

}  // namespace olv
