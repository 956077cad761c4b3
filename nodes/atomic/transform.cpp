#include "nodes/atomic/transform.hpp"

#include <cmath>
#include <cstdint>
#include <span>

#include "core/numeric.hpp"
#include "nodes/atomic/lanes.hpp"
#include "nodes/atomic/sampling.hpp"

namespace olv {
namespace {

using lanes::v4f;

struct Mapping {
  float ox, oy, m0, m1, m2, m3, det, iw, ih, in_w, in_h;
};

template <bool Tiling, bool Nearest, bool Color>
Image transform_rows(const Image& input, const Mapping& k, const Rgba& matte) {
  const std::uint32_t w = input.width();
  const v4f matte_lanes{matte[0], matte[1], matte[2], matte[3]};
  return Image::from_row_fn(w, input.height(), Color, [&](std::uint32_t y, std::span<float> out) {
    float* d = out.data();
    const float v = ((static_cast<float>(y) + 0.5f) * k.ih - 0.5f) - k.oy;
    for (std::uint32_t x = 0; x < w; ++x) {
      const float u = ((static_cast<float>(x) + 0.5f) * k.iw - 0.5f) - k.ox;
      const float sx = (k.m3 * u - k.m1 * v) / k.det + 0.5f;
      const float sy = (k.m0 * v - k.m2 * u) / k.det + 0.5f;
      v4f p;
      if (!Tiling && !(sx >= 0.0f && sx < 1.0f && sy >= 0.0f && sy < 1.0f)) {
        p = matte_lanes;
      } else if constexpr (Nearest) {
        const float fx = std::floor(sx * k.in_w), fy = std::floor(sy * k.in_h);
        if (!std::isfinite(fx) || !std::isfinite(fy)) {
          p = v4f{0.f, 0.f, 0.f, 1.f};
        } else {
          const Rgba t = input.texel(saturating_cast<std::int64_t>(fx),
                                     saturating_cast<std::int64_t>(fy), Tiling);
          p = v4f{t[0], t[1], t[2], t[3]};
        }
      } else {
        alignas(16) float s[4] = {0.f, 0.f, 0.f, 1.f};
        detail::read_bilinear<Color ? 4 : 1>(input, sx, sy, Tiling, s);
        p = lanes::load<v4f>(s);
      }
      if constexpr (Color) {
        lanes::store<v4f>(d + 4 * x, p);
      } else {
        d[x] = p[0];
      }
    }
  });
}

template <bool Tiling, bool Nearest>
Image transform_color(const Image& input, const Mapping& k, const Rgba& matte) {
  return input.color() ? transform_rows<Tiling, Nearest, true>(input, k, matte)
                       : transform_rows<Tiling, Nearest, false>(input, k, matte);
}

}  // namespace

std::expected<Image, std::string> transform_image(const Image& input, const TransformParams& p,
                                                  bool tiling) {
  const auto& m = p.matrix;
  const float det = m[0] * m[3] - m[1] * m[2];
  if (!std::isfinite(det) || std::fabs(det) < 1e-8f) {
    return std::unexpected(std::string("transform matrix is singular"));
  }
  const float in_w = static_cast<float>(input.width()), in_h = static_cast<float>(input.height());
  const Mapping k{p.offset_x, p.offset_y, m[0], m[1], m[2], m[3], det,
                  1.0f / in_w, 1.0f / in_h, in_w, in_h};
  if (tiling) {
    return p.nearest ? transform_color<true, true>(input, k, p.matte)
                     : transform_color<true, false>(input, k, p.matte);
  }
  return p.nearest ? transform_color<false, true>(input, k, p.matte)
                   : transform_color<false, false>(input, k, p.matte);
}

}  // namespace olv
