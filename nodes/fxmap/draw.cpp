// Drawing of pattern instances: each instance visits only the pixels of its
// rotated rectangle's bounding box, evaluates its shape (or samples its image
// input) in pattern-local coordinates and composites into the output.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "core/numeric.hpp"
#include "core/parallel.hpp"
#include "nodes/fxmap/fx_map.hpp"
#include "core/text.hpp"

namespace olv {
namespace {

using text_failure::fail;

// Value of built-in shape `Kind` at pattern-local (u, v), |u|, |v| <= 1.
template <int Kind>
inline float shape_value(float u, float v, float var) noexcept {
  // Squared distance from the centre. It reaches 2 in the corners of the square, so the round
  // shapes clamp 1 - r2 at zero.
  const float r2 = u * u + v * v;
  if constexpr (Kind == 2) {
    return 1.0f;
  } else if constexpr (Kind == 3) {
    return r2 <= 1.0f ? 1.0f : 0.0f;
  } else if constexpr (Kind == 4) {
    return fmax_num(1.0f - r2, 0.0f);
  } else if constexpr (Kind == 5) {
    const float p = fmax_num(1.0f - r2, 0.0f);
    return p * p;
  } else if constexpr (Kind == 6) {
    // This falloff is not cut at the rim: at r2 = 1 it is still about 0.018, so the rectangle's
    // edge bounds it.
    return std::exp(-4.0f * r2);
  } else if constexpr (Kind == 7) {
    // A cone raised to the fourth power: halfway out t is 0.5 and the value 0.0625.
    const float t = fmax_num(1.0f - std::sqrt(r2), 0.0f);
    const float t2 = t * t;
    return t2 * t2;
  } else if constexpr (Kind == 8) {
    return fmax_num(1.0f - fmax_num(std::fabs(u), std::fabs(v)), 0.0f);
  } else if constexpr (Kind == 9) {
    // A full-height bar that narrows as var grows: 0.25 keeps |u| <= 0.75. The cap of 0.99 leaves
    // a sliver instead of nothing.
    return std::fabs(u) <= 1.0f - fmin_num(fmax_num(var, 0.0f), 0.99f) ? 1.0f : 0.0f;
  } else if constexpr (Kind == 10) {
    return (u + 1.0f) * 0.5f;
  } else if constexpr (Kind == 11) {
    return std::cos(u * 3.1415927f) * 0.5f + 0.5f;
  } else if constexpr (Kind == 12) {
    const float p = fmax_num(1.0f - r2, 0.0f);
    return u >= 0.0f ? p * p : 0.0f;
  } else if constexpr (Kind == 13) {
    const float t = fmax_num(1.0f - std::fabs(u), 0.0f);
    return t * t;
  } else if constexpr (Kind == 14) {
    // A crescent: the unit disc minus an equal disc moved along u by var, or by 0.05 if var is
    // smaller.
    const float cu = u - fmax_num(var, 0.05f);
    return (r2 <= 1.0f && cu * cu + v * v > 1.0f) ? 1.0f : 0.0f;
  } else if constexpr (Kind == 15) {
    // A capsule: the points within 0.5 of the segment from u = -0.5 to u = 0.5, so its round ends
    // just touch |u| = 1.
    const float t = fmax_num(std::fabs(u) - 0.5f, 0.0f);
    return t * t + v * v <= 0.25f ? 1.0f : 0.0f;
  } else if constexpr (Kind == 16) {
    return fmax_num(1.0f - std::sqrt(r2), 0.0f);
  } else if constexpr (Kind == 17) {
    return std::sqrt(fmax_num(1.0f - r2, 0.0f));
  } else {
    static_assert(Kind == 18);
    // A ramp along u shifted by var and wrapped: u = 0.5 with var = 0.5 gives 1.25, hence 0.25.
    // trunc rounds toward zero, so a negative t keeps its sign.
    const float t = (u + 1.0f) * 0.5f + var;
    return t - std::trunc(t);
  }
}

// Everything one instance's pixels need, fixed before its pixels are drawn.
struct InstanceSetup {
  // The centre and the full size are fractions of the image, not pixels; sn and cs are the sine
  // and cosine of the rotation.
  float px, py, sx, sy, sn, cs, var, opacity;
  Float4 color;
  std::int32_t blending;
  bool premultiplied;
  bool nearest;
  const Image* image;  // image patterns: the input read, or null (transparent)
};

// Samples S for image patterns at (u, v).
inline Rgba image_sample(const InstanceSetup& s, float u, float v) noexcept {
  if (s.image == nullptr) return {0.0f, 0.0f, 0.0f, 0.0f};
  const float su = u * 0.5f + 0.5f;
  const float tv = v * 0.5f + 0.5f;
  if (!s.nearest) return s.image->sample_bilinear(su, tv, false);
  const std::int64_t w = s.image->width();
  const std::int64_t h = s.image->height();
  // At u = 1 the product equals the width, one past the last column, so the clamp is needed: with
  // 4 columns, 4 becomes 3.
  const std::int64_t ix = std::clamp<std::int64_t>(
      saturating_cast<std::int64_t>(su * static_cast<float>(w)), 0, w - 1);
  const std::int64_t iy = std::clamp<std::int64_t>(
      saturating_cast<std::int64_t>(tv * static_cast<float>(h)), 0, h - 1);
  return s.image->pixel_rgba(static_cast<std::size_t>(ix + iy * w));
}

// Mode 0 adds, 1 lays the source over the target, and the remaining mode 2 keeps the larger. src
// must already be weighted by its coverage, because no mode multiplies it by a. In mode 1 the
// clamp keeps the target's weight within 0..1 even if a is above 1.
inline float blend(float d, float src, float a, std::int32_t mode) noexcept {
  switch (mode) {
    case 0: return d + src;
    case 1: return src + d * (1.0f - fclamp_num(a, 0.0f, 1.0f));
    default: return fmax_num(d, src);
  }
}

// Four-float vectors (plain SSE on x86-64): lane-wise IEEE operations, so the
// coordinates come out exactly as the scalar expressions would give them.
using Float4v = float __attribute__((vector_size(16)));

// Pattern-local coordinates are worked out this many columns at a time.
constexpr std::size_t kChunk = 64;

// Draws source row y (target row `out`) for columns x0 .. x1 - 1; false when
// a written value is not finite. Kind 0 stands for image patterns.
template <int Kind>
bool draw_row(const InstanceSetup& s, float* out, std::uint32_t width,
              std::uint32_t height, bool color, std::int64_t y, std::int64_t x0,
              std::int64_t x1) noexcept {
  // y is the row before wrapping, so a box that crosses the image edge keeps continuous
  // coordinates; only the target row and column wrap.
  const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height) - s.py;
  const std::int64_t w = width;
  // The wrapped target column of x0, which can be negative when tiling: -3 in a width of 8 gives
  // 5.
  std::int64_t tx = x0 % w;
  if (tx < 0) tx += w;
  const std::size_t n = static_cast<std::size_t>(x1 - x0);
  alignas(16) float xs[kChunk];
  alignas(16) float us[kChunk];
  alignas(16) float vs[kChunk];
  const Float4v vcs = {s.cs, s.cs, s.cs, s.cs};
  const Float4v vsn = {s.sn, s.sn, s.sn, s.sn};
  const Float4v vdy = {dy, dy, dy, dy};
  const Float4v vsx = {s.sx, s.sx, s.sx, s.sx};
  const Float4v vsy = {s.sy, s.sy, s.sy, s.sy};
  const Float4v two = {2.0f, 2.0f, 2.0f, 2.0f};
  const Float4v half = {0.5f, 0.5f, 0.5f, 0.5f};
  const float fw = static_cast<float>(width);
  const Float4v vfw = {fw, fw, fw, fw};
  const Float4v vpx = {s.px, s.px, s.px, s.px};
  for (std::size_t base = 0; base < n; base += kChunk) {
    const std::size_t m = std::min(kChunk, n - base);
    // Rounded up to whole vectors, so 5 columns compute 8. kChunk is a multiple of four, so the
    // padding fits the buffers, and the pixel loop stops at m.
    const std::size_t padded = (m + 3) & ~std::size_t{3};
    for (std::size_t i = 0; i < padded; ++i)
      xs[i] = static_cast<float>(x0 + static_cast<std::int64_t>(base + i));
    for (std::size_t i = 0; i < padded; i += 4) {
      Float4v x;
      std::memcpy(&x, xs + i, sizeof x);
      const Float4v dx = (x + half) / vfw - vpx;
      // Turns the offset from the centre back by the pattern's rotation and scales it so the
      // rectangle's edges lie at -1 and 1. A negative size mirrors the pattern. The division
      // relies on the caller having skipped sizes near zero.
      const Float4v u = two * (vcs * dx + vsn * vdy) / vsx;
      const Float4v v = two * (vcs * vdy - vsn * dx) / vsy;
      std::memcpy(us + i, &u, sizeof u);
      std::memcpy(vs + i, &v, sizeof v);
    }
    // The target column advances in the loop header so that skipped pixels move it too.
    for (std::size_t i = 0; i < m; ++i, tx = (tx + 1 == w ? 0 : tx + 1)) {
      const float u = us[i];
      const float v = vs[i];
      // The bounding box of a turned rectangle has corners outside the rectangle itself.
      if (std::fabs(u) > 1.0f || std::fabs(v) > 1.0f) continue;
      Rgba sample;
      float f = 1.0f;
      if constexpr (Kind == 0) {
        sample = image_sample(s, u, v);
        // Straight-alpha images get their colour weighted by alpha here; premultiplied ones
        // already have that in their colour.
        if (!s.premultiplied) f = sample[3];
      } else {
        const float k = shape_value<Kind>(u, v, s.var);
        // The shape's value serves as colour and alpha alike, so f stays 1 and the colour is
        // weighted by coverage just once.
        sample = {k, k, k, k};
      }
      const float a = sample[3] * s.color[3] * s.opacity;
      if (color) {
        float* d = out + 4 * tx;
        for (int c = 0; c < 3; ++c) {
          d[c] = blend(d[c], f * sample[c] * s.color[c] * s.opacity, a, s.blending);
          // Stopping here leaves the row half drawn; the caller then fails and drops the whole
          // buffer.
          if (!std::isfinite(d[c])) return false;
        }
        d[3] = blend(d[3], a, a, s.blending);
        if (!std::isfinite(d[3])) return false;
      } else {
        // Grayscale output has one float per pixel and takes only the first channel of the sample
        // and of the pattern colour.
        float& d = out[tx];
        d = blend(d, f * sample[0] * s.color[0] * s.opacity, a, s.blending);
        if (!std::isfinite(d)) return false;
      }
    }
  }
  return true;
}

using RowFn = bool (*)(const InstanceSetup&, float*, std::uint32_t, std::uint32_t, bool,
                       std::int64_t, std::int64_t, std::int64_t) noexcept;

// Picks the row routine once per instance, so the shape is fixed at compile time inside the pixel
// loop. A new shape needs a branch in shape_value and a case here, or it would be drawn as an
// image pattern.
RowFn row_function(std::int32_t kind) {
  switch (kind) {
    case 2: return &draw_row<2>;
    case 3: return &draw_row<3>;
    case 4: return &draw_row<4>;
    case 5: return &draw_row<5>;
    case 6: return &draw_row<6>;
    case 7: return &draw_row<7>;
    case 8: return &draw_row<8>;
    case 9: return &draw_row<9>;
    case 10: return &draw_row<10>;
    case 11: return &draw_row<11>;
    case 12: return &draw_row<12>;
    case 13: return &draw_row<13>;
    case 14: return &draw_row<14>;
    case 15: return &draw_row<15>;
    case 16: return &draw_row<16>;
    case 17: return &draw_row<17>;
    case 18: return &draw_row<18>;
    default: return &draw_row<0>;
  }
}

// Overflow happens only when the operands differ in sign, so the sign of b tells which end was
// passed: subtracting a negative runs over the top.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The % operator keeps the sign of a, so -1 % 8 is -1 and needs n added to become row 7. n must be
// positive.
std::int64_t mod(std::int64_t a, std::int64_t n) noexcept {
  const std::int64_t m = a % n;
  return m < 0 ? m + n : m;
}

bool finite(const PatternInstance& p) noexcept {
  const float all[] = {p.position[0], p.position[1], p.size[0],  p.size[1],  p.color[0],
                       p.color[1],    p.color[2],    p.color[3], p.rotation, p.variation};
  for (float f : all)
    if (!std::isfinite(f)) return false;
  return true;
}

// Boxes of at least this many pixels are drawn with rows in parallel.
constexpr std::uint64_t kParallelArea = 1u << 16;

}  // namespace

std::expected<Image, std::string> draw_pattern_instances(
    const CookContext& context, const std::vector<PatternInstance>& instances) {
  const std::uint32_t width = clamp_image_side(context.width);
  const std::uint32_t height = clamp_image_side(context.height);
  const Value* mode = context.parameter("color_mode");
  const bool color = mode != nullptr && value_truth(*mode);
  const bool tiling = context.tiling;

  // The background goes straight into the cook's own buffer.
  std::optional<Image> input;
  // Input 0 is the background. It is brought to the output's size and channel layout first, so the
  // rows can be copied byte for byte below.
  if (!context.inputs.empty() && context.inputs[0]) {
    input = resample_image(*context.inputs[0], width, height, tiling);
    input = color ? input->to_color() : input->to_grayscale();
  }
  const Float4 fill = context.float4("background").value_or(Float4{0.0f, 0.0f, 0.0f, 0.0f});
  const Rgba rgba = color ? Rgba{fill[0], fill[1], fill[2], fill[3]}
                          : Rgba{luma(fill[0], fill[1], fill[2]), 0.0f, 0.0f, 0.0f};
  if (instances.empty()) return input ? *input : new_filled_image(width, height, color, rgba);

  ImageBuffer out(width, height, color);
  par::for_each_index(height, [&](std::size_t y) {
    float* row = out.row(static_cast<std::uint32_t>(y));
    const std::size_t n = out.row_floats();
    if (input) {
      std::memcpy(row, input->row(static_cast<std::uint32_t>(y)), n * sizeof(float));
    } else if (color) {
      for (std::size_t i = 0; i < n; i += 4) std::memcpy(row + i, rgba.data(), 4 * sizeof(float));
    } else {
      std::fill(row, row + n, rgba[0]);
    }
  });
  input.reset();

  // A negative opacity counts as 0, which still lets the instances be checked and composited.
  const float opacity = fmax_num(context.float_("opacity"), 0.0f);
  const float fw = static_cast<float>(width);
  const float fh = static_cast<float>(height);
  // One budget is shared by the whole list, so many small patterns can use it up just as one huge
  // pattern can.
  std::uint64_t budget = kPatternPixelBudget;

  for (const PatternInstance& p : instances) {
    if (context.cancelled()) return fail("cancelled");
    if (!finite(p)) return fail("pattern parameters must be finite");
    // Skipped before the blending and kind tests, so an instance this thin draws nothing and
    // reports no unsupported mode either.
    if (std::fabs(p.size[0]) < 1e-8f || std::fabs(p.size[1]) < 1e-8f) continue;
    if (p.blending < 0 || p.blending > 2)
      return fail("unsupported pattern blending mode " + std::to_string(p.blending));
    const bool shape = p.kind >= kFirstShapeKind && p.kind <= kLastShapeKind;
    if (!shape && !(p.kind >= kFirstImageKind && p.kind <= kLastImageKind))
      return fail("unsupported pattern " + std::to_string(p.kind));

    // Rotation is given in turns: 0.25 is a quarter turn, with a sine of 1 and a cosine of about
    // 0.
    const float turn = p.rotation * 6.2831855f;
    InstanceSetup s;
    s.sn = std::sin(turn);
    s.cs = std::cos(turn);
    s.px = p.position[0];
    s.py = p.position[1];
    if (tiling) {
      // fmod keeps the sign of its operand, so a centre at -0.25 stays there until 1 is added and
      // becomes 0.75. The wrap keeps the pixel box near the image however far away the position
      // was.
      s.px = std::fmod(s.px, 1.0f);
      if (s.px < 0.0f) s.px += 1.0f;
      s.py = std::fmod(s.py, 1.0f);
      if (s.py < 0.0f) s.py += 1.0f;
    }
    s.sx = p.size[0];
    s.sy = p.size[1];
    s.var = p.variation;
    s.opacity = opacity;
    s.color = p.color;
    s.blending = p.blending;
    s.premultiplied = p.premultiplied;
    s.nearest = p.filtering == 0;
    s.image = nullptr;
    if (!shape) {
      // An image kind selects its input by subtracting 255, so 257 reads input 2. With no such
      // input the pointer stays null and the samples are transparent. The pointer refers into the
      // context, which must outlive the drawing.
      const std::size_t k = static_cast<std::size_t>(p.kind - 255);
      if (k < context.inputs.size() && context.inputs[k]) s.image = &*context.inputs[k];
    }

    // Half the width and height of the box around the turned rectangle. A size of 0.4 by 0.2 at a
    // quarter turn gives ex = 0.1 and ey = 0.2.
    const float ex = std::fabs(s.sx * s.cs) * 0.5f + std::fabs(s.sy * s.sn) * 0.5f;
    const float ey = std::fabs(s.sx * s.sn) * 0.5f + std::fabs(s.sy * s.cs) * 0.5f;
    // Rounded outward to whole pixels, with x1 and y1 exclusive: a centre of 0.5 and ex of 0.125
    // in a width of 256 cover columns 96 to 159. The saturating casts keep huge sizes within the
    // integer range.
    std::int64_t x0 = saturating_cast<std::int64_t>(std::floor((s.px - ex) * fw));
    std::int64_t x1 = saturating_cast<std::int64_t>(std::ceil((s.px + ex) * fw));
    std::int64_t y0 = saturating_cast<std::int64_t>(std::floor((s.py - ey) * fh));
    std::int64_t y1 = saturating_cast<std::int64_t>(std::ceil((s.py + ey) * fh));
    // When tiling, the box may reach past the image and is wrapped during drawing; otherwise it is
    // cropped. A box wholly outside ends up with x1 below x0, which the next step turns into zero
    // width.
    if (!tiling) {
      x0 = std::max<std::int64_t>(x0, 0);
      x1 = std::min<std::int64_t>(x1, width);
      y0 = std::max<std::int64_t>(y0, 0);
      y1 = std::min<std::int64_t>(y1, height);
    }
    const std::int64_t bw = std::max<std::int64_t>(saturating_sub(x1, x0), 0);
    const std::int64_t bh = std::max<std::int64_t>(saturating_sub(y1, y0), 0);
    std::int64_t signed_area;
    if (__builtin_mul_overflow(bw, bh, &signed_area))
      return fail("pattern bounds exceed the pixel budget");
    const auto area = static_cast<std::uint64_t>(signed_area);
    // The charge is the box's area, including pixels outside the turned rectangle. Testing before
    // subtracting keeps the unsigned budget from wrapping.
    if (area > budget) return fail("pattern rendering exceeded its pixel budget");
    budget -= area;
    if (area == 0) continue;

    // Rows that land on the same target row (a tiled box taller than the
    // image) are drawn by one task in increasing order, so every pixel sees
    // its writes in the same order as a plain row-by-row pass.
    const RowFn row = row_function(shape ? p.kind : 0);
    const std::int64_t h = height;
    // At most one group per target row, so no two tasks write the same row. With h = 4, y0 = -1
    // and y1 = 5 there are four groups, and the first draws source rows -1 and 3, both onto row 3.
    const std::int64_t groups = std::min<std::int64_t>(bh, h);
    auto draw_group = [&](std::int64_t g) -> bool {
      const std::int64_t first = y0 + g;
      float* target = out.row(static_cast<std::uint32_t>(mod(first, h)));
      for (std::int64_t y = first; y < y1; y += h) {
        if (!row(s, target, width, height, color, y, x0, x1)) return false;
        // Leaves before y += h when no further row is due, since that addition could overflow for
        // a y1 near the integer limit.
        if (y1 - y <= h) break;
      }
      return true;
    };
    // Instances are still drawn one after another in list order; only the rows of a single large
    // one run in parallel, because blending depends on what was drawn before.
    if (area < kParallelArea || groups < 2) {
      for (std::int64_t g = 0; g < groups; ++g)
        if (!draw_group(g)) return fail("pattern accumulation overflowed");
    } else {
      std::optional<std::string> err = par::try_for_each_index(
          static_cast<std::size_t>(groups),
          [&](std::size_t g) -> std::optional<std::string> {
            if (draw_group(static_cast<std::int64_t>(g))) return std::nullopt;
            return std::string("pattern accumulation overflowed");
          },
          context.cancel);
      if (err) return fail(std::move(*err));
    }
  }
  return std::move(out).publish();
}

// Walks the graph into a complete list of instances before any pixel is drawn, so an error in the
// walk is returned without allocating an output image.
std::expected<Image, std::string> rasterize_fx_map(const CookContext& context) {
  std::expected<std::vector<PatternInstance>, std::string> instances = walk_pattern_graph(context);
  if (!instances) return std::unexpected(std::move(instances.error()));
  return draw_pattern_instances(context, *instances);
}

CookResult cook_fx_map(const CookContext& context) {
  std::expected<Image, std::string> image = rasterize_fx_map(context);
  if (!image) return std::unexpected(std::move(image.error()));
  return single_output(std::move(*image));
}

}  // namespace olv
