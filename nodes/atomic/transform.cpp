#include "nodes/atomic/transform.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "core/numeric.hpp"
#include "nodes/atomic/lanes.hpp"

namespace olv {
namespace {

using lanes::v4f;

struct Mapping {
  float ox, oy, m0, m1, m2, m3, det, iw, ih, in_w, in_h;
};

// The RGBA view of pixel (x, y), both already inside the image; a grey pixel
// v reads (v, v, v, 1).
template <bool Color>
inline v4f pixel(const float* data, std::size_t width, std::int64_t x, std::int64_t y) {
  const std::size_t i = static_cast<std::size_t>(x) + width * static_cast<std::size_t>(y);
  if constexpr (Color) {
    return lanes::load(data + 4 * i);
  } else {
    const float v = data[i];
    return v4f{v, v, v, 1.0f};
  }
}

// Image::sample_bilinear, step for step, with the four reads made directly
// when they lie inside the image and the edge mode applied once per
// coordinate otherwise.
template <bool Wrap, bool Color>
inline v4f sample_bilinear(const Image& img, float u, float v) {
  const std::uint32_t w = img.width(), h = img.height();
  float x = static_cast<float>(w) * u - 0.5f;
  float y = static_cast<float>(h) * v - 0.5f;
  if (!std::isfinite(x) || !std::isfinite(y)) return v4f{0.f, 0.f, 0.f, 1.f};
  x = std::clamp(x, -1e9f, 1e9f);
  y = std::clamp(y, -1e9f, 1e9f);
  const float flx = std::floor(x), fly = std::floor(y);
  std::int64_t x0 = saturating_cast<std::int64_t>(flx);
  std::int64_t y0 = saturating_cast<std::int64_t>(fly);
  std::int64_t x1 = x0 + 1, y1 = y0 + 1;
  if (x0 < 0 || x1 >= std::int64_t{w}) {
    x0 = Image::edge_coord(x0, w, Wrap);
    x1 = Image::edge_coord(x1, w, Wrap);
  }
  if (y0 < 0 || y1 >= std::int64_t{h}) {
    y0 = Image::edge_coord(y0, h, Wrap);
    y1 = Image::edge_coord(y1, h, Wrap);
  }
  const float* data = img.data();
  const v4f p00 = pixel<Color>(data, w, x0, y0), p10 = pixel<Color>(data, w, x1, y0);
  const v4f p01 = pixel<Color>(data, w, x0, y1), p11 = pixel<Color>(data, w, x1, y1);
  const v4f fx = lanes::splat(x - flx), fy = lanes::splat(y - fly);
  const v4f top = (p10 - p00) * fx + p00;
  const v4f bottom = (p11 - p01) * fx + p01;
  return (bottom - top) * fy + top;
}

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
        p = sample_bilinear<Tiling, Color>(input, sx, sy);
      }
      if constexpr (Color) {
        lanes::store(d + 4 * x, p);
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
