/*
 * Resamples an image through an inverse affine mapping: for each output pixel it works out the
 * input position and reads there. transform_image rejects matrices it can't invert, packs the
 * constants into one Mapping and turns the run-time flags into template arguments, so the pixel
 * loops are compiled separately for each combination. A lambda then fills one row at a time,
 * reading the shared input and constants and writing just its own span. Bilinear rows advance in
 * batches of up to four pixels, nearest rows one pixel at a time.
 */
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

// Constants of one transform, filled positionally in transform_image, so the order of the fields
// must match that initialiser; iw and ih are the reciprocals of in_w and in_h.
struct Mapping {
  float ox, oy, m0, m1, m2, m3, det, iw, ih, in_w, in_h;
};

// Bilinear output pixels x .. x + n - 1 (n <= 4) of the row whose centred
// position is v. The positions and the steps of Image::sample_bilinear up to
// the integer coordinates and fractions are computed four pixels at a time,
// lane by lane exactly as the scalar steps; the reads and the interpolation
// follow pixel by pixel.
template <bool Tiling, bool Color>
inline void bilinear_pixels(const Image& input, const Mapping& k, float v, std::uint32_t x,
                            std::uint32_t n, const v4f& matte, float* d) {
  using namespace lanes;
  using v4i = mask_t<v4f>;
  const float fx0 = static_cast<float>(x);
  const v4f xs{fx0, static_cast<float>(x + 1), static_cast<float>(x + 2), static_cast<float>(x + 3)};
  const v4f half = splat<v4f>(0.5f);
  // Pixel centres become positions relative to the image centre: with a width of 4, x = 0 gives
  // 0.5 / 4 - 0.5 = -0.375 before the offset is taken off.
  const v4f u = ((xs + half) * splat<v4f>(k.iw) - half) - splat<v4f>(k.ox);
  const v4f vv = splat<v4f>(v), det = splat<v4f>(k.det);
  // This applies the inverse matrix, [[m3, -m1], [-m2, m0]] / det, to (u, v); adding a half moves
  // the origin from the centre back to the corner.
  const v4f sx = (splat<v4f>(k.m3) * u - splat<v4f>(k.m1) * vv) / det + half;
  const v4f sy = (splat<v4f>(k.m0) * vv - splat<v4f>(k.m2) * u) / det + half;
  const v4f zero = splat<v4f>(0.0f), one = splat<v4f>(1.0f);
  const v4i inside = (sx >= zero) & (sx < one) & (sy >= zero) & (sy < one);
  // Image::sample_bilinear: x = W · u - 0.5, y = H · v - 0.5.
  const v4f X = splat<v4f>(k.in_w) * sx - half, Y = splat<v4f>(k.in_h) * sy - half;
  // Infinity or NaN minus itself is NaN, which never equals zero, so only finite lanes pass.
  const v4i finite = ((X - X) == zero) & ((Y - Y) == zero);
  auto clamp_floor = [&](v4f c, v4f& fl, v4i& ic) {
    // The bounds keep the conversion to 32-bit integers in range, since 1e9 is below 2^31.
    const v4f lo = splat<v4f>(-1e9f), hi = splat<v4f>(1e9f);
    c = select<v4f>(finite, c, zero);
    c = select<v4f>(c < lo, lo, select<v4f>(hi < c, hi, c));
    const v4f t = __builtin_convertvector(__builtin_convertvector(c, v4i), v4f);
    // Conversion truncates towards zero, so negative fractions need one step down: -2.3 truncates
    // to -2, becomes -3 and leaves a fraction of 0.7.
    fl = select<v4f>(t > c, t - one, t);
    fl = select<v4f>(c == zero, c, fl);  // floor keeps the sign of a zero
    ic = __builtin_convertvector(fl, v4i);
    return c - fl;
  };
  v4f flx, fly;
  v4i ix, iy;
  const v4f fx = clamp_floor(X, flx, ix), fy = clamp_floor(Y, fly, iy);
  const std::uint32_t w = input.width(), h = input.height();
  // Each branch stores its own pixel (merging them into one variable makes
  // the compiler pass the matte through integer registers and memory).
  auto put = [&](std::uint32_t i, v4f p) {
    if constexpr (Color) store<v4f>(d + 4 * (x + i), p);
    else d[x + i] = p[0];
  };
  // The rare colours live in vector registers before the loop: built inside
  // it, the compiler assembles them through memory on every pixel.
  v4f opaque_black{0.f, 0.f, 0.f, 1.f}, outside = matte;
#if defined(__x86_64__)
  // An empty instruction that claims to read and write both values in SSE registers, so the
  // compiler must have them there at this point.
  __asm__("" : "+x"(opaque_black), "+x"(outside));
#endif
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!Tiling && !inside[i]) {
      put(i, outside);
      continue;
    }
    if (!finite[i]) {
      put(i, opaque_black);
      continue;
    }
    std::int64_t x0 = ix[i], y0 = iy[i], x1 = x0 + 1, y1 = y0 + 1;
    // Interior pixels skip the edge handling: with w = 256, x0 from 0 to 254 stays as it is, while
    // -1 and 255 send both neighbours through edge_coord.
    if (x0 < 0 || x1 >= std::int64_t{w}) {
      x0 = Image::edge_coord(x0, w, Tiling);
      x1 = Image::edge_coord(x1, w, Tiling);
    }
    if (y0 < 0 || y1 >= std::int64_t{h}) {
      y0 = Image::edge_coord(y0, h, Tiling);
      y1 = Image::edge_coord(y1, h, Tiling);
    }
    const float* r0 = input.row(static_cast<std::uint32_t>(y0));
    const float* r1 = input.row(static_cast<std::uint32_t>(y1));
    if constexpr (Color) {
      const v4f p00 = load<v4f>(r0 + 4 * x0), p10 = load<v4f>(r0 + 4 * x1);
      const v4f p01 = load<v4f>(r1 + 4 * x0), p11 = load<v4f>(r1 + 4 * x1);
      const v4f ax = splat<v4f>(fx[i]), ay = splat<v4f>(fy[i]);
      const v4f top = (p10 - p00) * ax + p00;
      const v4f bottom = (p11 - p01) * ax + p01;
      store<v4f>(d + 4 * (x + i), (bottom - top) * ay + top);
    } else {
      const float top = (r0[x1] - r0[x0]) * fx[i] + r0[x0];
      const float bottom = (r1[x1] - r1[x0]) * fx[i] + r1[x0];
      d[x + i] = (bottom - top) * fy[i] + top;
    }
  }
}

template <bool Tiling, bool Nearest, bool Color>
Image transform_rows(const Image& input, const Mapping& k, const Rgba& matte) {
  const std::uint32_t w = input.width();
  const v4f matte_lanes{matte[0], matte[1], matte[2], matte[3]};
  return Image::from_row_fn(w, input.height(), Color, [&](std::uint32_t y, std::span<float> out) {
    float* d = out.data();
    const float v = ((static_cast<float>(y) + 0.5f) * k.ih - 0.5f) - k.oy;
    if constexpr (!Nearest) {
      // The last batch is shorter when w isn't a multiple of four; w = 10 gives 4, 4 and 2.
      for (std::uint32_t x = 0; x < w; x += 4)
        bilinear_pixels<Tiling, Color>(input, k, v, x, std::min<std::uint32_t>(4, w - x), matte_lanes, d);
      return;
    }
    for (std::uint32_t x = 0; x < w; ++x) {
      const float u = ((static_cast<float>(x) + 0.5f) * k.iw - 0.5f) - k.ox;
      const float sx = (k.m3 * u - k.m1 * v) / k.det + 0.5f;
      const float sy = (k.m0 * v - k.m2 * u) / k.det + 0.5f;
      v4f p;
      // The range test is negated as a whole so that a NaN position counts as outside, as it does
      // in the bilinear path.
      if (!Tiling && !(sx >= 0.0f && sx < 1.0f && sy >= 0.0f && sy < 1.0f)) {
        p = matte_lanes;
      } else {
        const float fx = std::floor(sx * k.in_w), fy = std::floor(sy * k.in_h);
        if (!std::isfinite(fx) || !std::isfinite(fy)) {
          p = v4f{0.f, 0.f, 0.f, 1.f};
        } else {
          // Converting a float beyond the 64-bit range with a plain cast would be undefined, hence
          // the saturating one.
          const Rgba t = input.texel(saturating_cast<std::int64_t>(fx),
                                     saturating_cast<std::int64_t>(fy), Tiling);
          p = v4f{t[0], t[1], t[2], t[3]};
        }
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
  // A NaN determinant would slip past the comparison with 1e-8, so the finite test is needed as
  // well.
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
