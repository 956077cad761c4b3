#pragma once
// The FX-map cook in two stages: the pattern graph is walked from its root
// into an ordered list of pattern instances (each visit evaluates the node's
// parameters, constants or function graphs), then the instances are drawn
// over the background one after the other.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "image/image.hpp"
#include "nodes/cook.hpp"

namespace olv {

// Limits of one FX-map cook.
inline constexpr std::uint32_t kPatternVisitBudget = 65536;
inline constexpr std::int32_t kPatternIterationLimit = 10000;
inline constexpr std::uint64_t kPatternPixelBudget = 256000000;

// Pattern kinds: 2..18 the built-in shapes, 256..511 image input (kind - 255).
inline constexpr std::int32_t kFirstShapeKind = 2;
inline constexpr std::int32_t kLastShapeKind = 18;
inline constexpr std::int32_t kFirstImageKind = 256;
inline constexpr std::int32_t kLastImageKind = 511;

// One placed pattern, in normalized image coordinates (y down).
struct PatternInstance {
  Float2 position{0.5f, 0.5f};
  Float2 size{1.0f, 1.0f};
  float rotation = 0.0f;  // turns
  Float4 color{1.0f, 1.0f, 1.0f, 1.0f};
  std::int32_t kind = 2;
  float variation = 0.0f;
  std::int32_t blending = 0;  // 0 add, 1 blend, 2 max
  std::int32_t filtering = 1;  // 0 nearest, otherwise bilinear
  bool premultiplied = false;
};

// Walks the "pattern" parameter's graph into the patterns it places, in
// drawing order. Fails on a missing or invalid graph, a function that does
// not compile or fails to run, an exhausted visit or iteration budget, and
// with "cancelled" when the context's cancel flag is raised.
std::expected<std::vector<PatternInstance>, std::string> walk_pattern_graph(
    const CookContext& context);

// Prepares the background (input 0, else the "background" colour) at the
// clamped output size in the "color_mode" mode and draws `instances` into it
// in order, within the per-cook pixel budget.
std::expected<Image, std::string> draw_pattern_instances(const CookContext& context,
                                                         const std::vector<PatternInstance>& instances);

// Both stages: the FX-map node's one output image.
std::expected<Image, std::string> rasterize_fx_map(const CookContext& context);

}  // namespace olv
