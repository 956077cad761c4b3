/*
 * Declares a record that nests RunParams in a list, so its schema describes the items by a "$ref"
 * to a single "RunParams" entry in "$defs".
 */
#pragma once
// Several engine commands run in order.
#include <vector>

#include "automation/server/parameter/run_params.hpp"
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct BatchParams {
  // Not std::optional, so arguments without it fail with "missing field `steps`".
  std::vector<RunParams> steps;
};

template <>
struct JsonRecord<BatchParams> {
  static constexpr std::string_view name = "BatchParams";
  static constexpr auto fields = std::tuple{
      param_field("steps", &BatchParams::steps,
                  "Commands run in order; the batch stops at the first error and reports its index"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, BatchParams);

}  // namespace olv
