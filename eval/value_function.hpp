#pragma once
// Single values computed by function graphs: the output of value processors
// and the values of parameter and base-parameter functions. Each call
// compiles the graph afresh (depth 0, 4096-node allowance) and runs it once
// in a value context with a fresh 100000-step budget; the variables passed
// in are read, never changed.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "core/function_graph.hpp"
#include "core/value.hpp"
#include "image/image.hpp"

namespace olv {

// The value of the function graph held in `parameters` under "function", of
// whatever kind it returns. Fails with "missing value function" when there is
// no such parameter or it is not a function graph; compile and run errors
// come back unchanged.
std::expected<Value, std::string> evaluate_value_function(
    const ValueMap& parameters, const ValueMap& variables, std::uint32_t seed,
    std::uint32_t width, std::uint32_t height, std::span<const std::optional<Image>> images,
    bool tiling);

// The value of `graph`, whose output must be declared `expected` ("output
// must be {type name}" otherwise, before anything runs). Runs with tiling on
// and no images. A float, float2, float3, float4 or colour result with a
// non-finite component fails with "function returned a non-finite value".
std::expected<Value, std::string> evaluate_typed_function(const FunctionGraph& graph,
                                                          TypeCode expected,
                                                          const ValueMap& variables,
                                                          std::uint32_t seed, std::uint32_t width,
                                                          std::uint32_t height);

}  // namespace olv
