#pragma once
// The system variables a function graph can read, by the context the
// function runs in.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/value.hpp"
#include "engine/reply_records.hpp"

namespace olv {

// Where a function runs: a value function ("$normalformat" to "$time"), the
// per-pixel function of a pixel processor (also "$pos"), or a function of an
// FX-map pattern (every system variable).
enum class FunctionVariableContext : std::uint8_t { Value, PixelProcessor, FxMap };

// The system variables the context offers, in their fixed order, each kept
// when no type is requested or its type is the requested one; system flag set.
std::vector<FunctionVariable> system_variable_entries(FunctionVariableContext context,
                                                      std::optional<TypeCode> requested);

}  // namespace olv
