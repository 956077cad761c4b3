#pragma once
// The evaluation environment that the session passes to every cook.
#include <cstdint>
#include <string>

#include "core/vector_types.hpp"

namespace olv {

struct EvaluationEnvironment {
  Int2 uvTile{0, 0};
  float timeSeconds = 0.0f;
  std::int32_t normalFormat = 0;

  bool operator==(const EvaluationEnvironment&) const = default;
};

}  // namespace olv
