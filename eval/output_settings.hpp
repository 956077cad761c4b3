#pragma once
// Resolved output settings of a node or graph, and their resolution from a
// node's base parameters against its primary input and its parent graph.
#include <array>
#include <cstdint>

#include "core/base_parameters.hpp"
#include "core/value.hpp"
#include "core/vector_types.hpp"

namespace olv {

struct OutputSettings {
  std::uint32_t width = 1024;
  std::uint32_t height = 1024;
  Float2 pixelSize{1.0f, 1.0f};
  std::uint32_t seed = 0;        // wraps on addition
  std::uint32_t pixelRatio = 0;
  OutputFormat format = OutputFormat::Inherit;
  std::array<bool, 2> tiling{true, true};  // horizontal, vertical

  bool operator==(const OutputSettings&) const = default;
};

// The settings a node cooks with. `input` is the primary input's settings,
// null when the node has none (the parent then stands in for "input" in every
// rule). Sizes are 2^size × source, rounded half away from zero and kept in
// 16 .. 8192; pixel sizes are kept in [smallest normal float, 8192] (NaN
// stays NaN); seeds add with 32-bit wrap-around. Never fails.
OutputSettings resolve_base_parameters(const BaseParameters& base, const OutputSettings* input,
                                       const OutputSettings& parent);

// Publishes "$tiling" (int: horizontal + 2 × vertical) and "$pixelratio"
// (int) in `variables`, replacing earlier values under those names.
void set_output_variables(const OutputSettings& settings, ValueMap& variables);

}  // namespace olv
