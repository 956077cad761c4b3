#include "image/image.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "image/buffer_pool.hpp"
#include "image/sampling.hpp"

namespace olv {

// ---------------------------------------------------------------- buffers

ImageBuffer::ImageBuffer(std::uint32_t width, std::uint32_t height, bool color, bool zeroed)
    : width_(clamp_image_side(width)), height_(clamp_image_side(height)), color_(color) {
  const std::size_t n = float_count();
  float* raw = detail::acquire_pixel_buffer(n);
  // Should the control block fail to allocate, the deleter still returns raw.
  pixels_ = std::shared_ptr<float[]>(raw, [n](float* p) { detail::release_pixel_buffer(p, n); });
  if (zeroed) std::fill(raw, raw + n, 0.f);
}

Image ImageBuffer::publish() && {
  return Image(std::shared_ptr<const float[]>(std::move(pixels_)), width_, height_, color_);
}

namespace {
const std::shared_ptr<const float[]>& zero_pixel() {
  static const std::shared_ptr<const float[]> p = std::make_shared<float[]>(1);
  return p;
}
}  // namespace

Image::Image() : pixels_(zero_pixel()), width_(1), height_(1), color_(false) {}

// ---------------------------------------------------------------- reads

Rgba Image::sample_bilinear(float u, float v, bool wrap) const noexcept {
  // A grey texel reads (g, g, g, 1): interpolating its constant channels
  // gives them back exactly, so only the grey channel is interpolated.
  if (color_) {
    Rgba out;
    detail::read_bilinear<4>(*this, u, v, wrap, out.data());
    return out;
  }
  float g;
  detail::read_bilinear<1>(*this, u, v, wrap, &g);
  return {g, g, g, 1.f};
}

std::pair<float, float> height_slope(const Image& image, std::int64_t x, std::int64_t y, bool wrap) {
  auto h = [&](std::int64_t p, std::int64_t q) {
    const Rgba c = image.texel(p, q, wrap);
    return image.color() ? luma(c) : c[0];
  };
  return {(h(x + 1, y) - h(x - 1, y)) * 0.5f, (h(x, y + 1) - h(x, y - 1)) * 0.5f};
}

// ---------------------------------------------------------------- builders

Image new_filled_image(std::uint32_t width, std::uint32_t height, bool color, const Rgba& fill) {
  return Image::from_row_fn(width, height, color, [&](std::uint32_t, std::span<float> row) {
    if (color) {
      for (std::size_t i = 0; i < row.size(); i += 4)
        std::copy(fill.begin(), fill.end(), row.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      std::fill(row.begin(), row.end(), fill[0]);
    }
  });
}

Image Image::to_grayscale() const {
  if (!color_) return *this;
  const float* src = data();
  const std::uint32_t w = width_;
  return from_row_fn(width_, height_, false, [&](std::uint32_t y, std::span<float> row) {
    const float* s = src + std::size_t{4} * w * y;
    for (std::uint32_t x = 0; x < w; ++x) row[x] = luma(s[4 * x], s[4 * x + 1], s[4 * x + 2]);
  });
}

Image Image::to_color() const {
  if (color_) return *this;
  const float* src = data();
  const std::uint32_t w = width_;
  return from_row_fn(width_, height_, true, [&](std::uint32_t y, std::span<float> row) {
    const float* s = src + std::size_t{w} * y;
    for (std::uint32_t x = 0; x < w; ++x) {
      const float v = s[x];
      row[4 * x] = v;
      row[4 * x + 1] = v;
      row[4 * x + 2] = v;
      row[4 * x + 3] = 1.f;
    }
  });
}

namespace {

// Block averages: each output pixel is s × the sum of an fx × fy block,
// summed row by row, left to right, from zero.
template <unsigned C>
Image reduce_exact(const Image& image, std::uint32_t W, std::uint32_t H) {
  const std::uint32_t fx = image.width() / W, fy = image.height() / H;
  const float s = 1.f / static_cast<float>(std::uint64_t{fx} * fy);
  const float* src = image.data();
  const std::size_t src_row = image.row_floats();
  return Image::from_row_fn(W, H, C == 4, [&](std::uint32_t Y, std::span<float> row) {
    std::fill(row.begin(), row.end(), 0.f);
    for (std::uint32_t r = 0; r < fy; ++r) {
      const float* line = src + src_row * (std::size_t{fy} * Y + r);
      for (std::uint32_t X = 0; X < W; ++X) {
        float* acc = row.data() + std::size_t{C} * X;
        const float* p = line + std::size_t{C} * fx * X;
        for (std::uint32_t k = 0; k < fx; ++k)
          for (unsigned c = 0; c < C; ++c) acc[c] += p[std::size_t{C} * k + c];
      }
    }
    for (float& v : row) v = s * v;
  });
}

// Where one output column or row reads the source: the two taps after the
// edge mode and the fraction between them, exactly as sample_bilinear
// computes them for the centre of that output pixel.
struct Taps {
  std::size_t i0, i1;
  float f;
};

std::vector<Taps> bilinear_taps(std::uint32_t out, std::uint32_t in, bool wrap) {
  std::vector<Taps> taps(out);
  const float inv = 1.f / static_cast<float>(out);
  for (std::uint32_t i = 0; i < out; ++i) {
    const float u = (static_cast<float>(i) + 0.5f) * inv;
    const float x = static_cast<float>(in) * u - 0.5f;  // finite and well inside ±1e9
    const float fl = std::floor(x);
    const auto x0 = saturating_cast<std::int64_t>(fl);
    taps[i] = {static_cast<std::size_t>(Image::edge_coord(x0, in, wrap)),
               static_cast<std::size_t>(Image::edge_coord(x0 + 1, in, wrap)), x - fl};
  }
  return taps;
}

template <unsigned C>
Image resample_bilinear(const Image& image, std::uint32_t W, std::uint32_t H, bool wrap) {
  const std::vector<Taps> tx = bilinear_taps(W, image.width(), wrap);
  const std::vector<Taps> ty = bilinear_taps(H, image.height(), wrap);
  const float* src = image.data();
  const std::size_t src_row = image.row_floats();
  return Image::from_row_fn(W, H, C == 4, [&](std::uint32_t Y, std::span<float> row) {
    const Taps& t = ty[Y];
    const float* r0 = src + src_row * t.i0;
    const float* r1 = src + src_row * t.i1;
    for (std::uint32_t X = 0; X < W; ++X) {
      const Taps& h = tx[X];
      const float* p00 = r0 + C * h.i0;
      const float* p10 = r0 + C * h.i1;
      const float* p01 = r1 + C * h.i0;
      const float* p11 = r1 + C * h.i1;
      for (unsigned c = 0; c < C; ++c) {
        const float top = (p10[c] - p00[c]) * h.f + p00[c];
        const float bottom = (p11[c] - p01[c]) * h.f + p01[c];
        row[std::size_t{C} * X + c] = (bottom - top) * t.f + top;
      }
    }
  });
}

}  // namespace

Image resample_image(const Image& image, std::uint32_t width, std::uint32_t height, bool wrap) {
  const std::uint32_t W = clamp_image_side(width), H = clamp_image_side(height);
  if (W == image.width() && H == image.height()) return image;
  const bool exact = W <= image.width() && H <= image.height() && image.width() % W == 0 &&
                     image.height() % H == 0;
  if (exact) return image.color() ? reduce_exact<4>(image, W, H) : reduce_exact<1>(image, W, H);
  return image.color() ? resample_bilinear<4>(image, W, H, wrap)
                       : resample_bilinear<1>(image, W, H, wrap);
}

// ---------------------------------------------------------------- display

float linear_to_srgb(float c) noexcept {
  if (c <= 0.0031308f) return 12.92f * c;
  return 1.055f * std::pow(fmax_num(c, 0.f), 1.f / 2.4f) - 0.055f;
}

namespace {

// quantize_byte(linear_to_srgb(c)) never decreases as c grows, so it is the
// number of thresholds at or below c, where threshold b is the smallest float
// that gives byte b or more; found once by bisection over the float bit
// patterns, with the curve itself deciding every step. (Checked against the
// curve for every float below 2 and its negation.)
struct SrgbThresholds {
  // Buckets of 2^16 consecutive float bit patterns below 1.0. A bucket spans
  // less than one byte step, so it holds at most one threshold: each entry
  // is the byte at the bucket's first float (above bit 17) and the offset
  // of the next threshold's bit pattern within the bucket (2^16 when it lies
  // beyond). A read is one entry and one integer comparison.
  static constexpr unsigned kShift = 16;
  static constexpr std::uint32_t kBuckets = 0x3f800000u >> kShift;
  static constexpr std::uint32_t kOffsetBits = kShift + 1;
  float t[257];  // t[1] .. t[255]; t[0] = −inf, t[256] = +inf as sentinels
  std::uint32_t entry[kBuckets];
  // Whether no bucket spans more than one byte step (else a read walks the
  // thresholds after its entry).
  bool one_step = true;

  SrgbThresholds() {
    t[0] = -std::numeric_limits<float>::infinity();
    t[256] = std::numeric_limits<float>::infinity();
    auto byte_of = [](std::uint32_t bits) { return quantize_byte(linear_to_srgb(std::bit_cast<float>(bits))); };
    for (unsigned b = 1; b < 256; ++b) {
      std::uint32_t lo = 0, hi = 0x7f800000u;  // +0 .. +inf; byte_of(+inf) is 255
      while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (byte_of(mid) >= b)
          hi = mid;
        else
          lo = mid + 1;
      }
      t[b] = std::bit_cast<float>(lo);
    }
    unsigned b = 0;
    constexpr std::uint32_t kSpan = 1u << kShift;
    for (std::uint32_t i = 0; i < kBuckets; ++i) {
      const std::uint32_t start = i << kShift;
      while (b < 255 && t[b + 1] <= std::bit_cast<float>(start)) ++b;
      const std::uint32_t next = std::bit_cast<std::uint32_t>(t[b + 1]);  // +inf past 255
      const std::uint32_t offset = next - start < kSpan ? next - start : kSpan;
      entry[i] = (b << kOffsetBits) | offset;
      // The bucket's last float: one step past its first byte at most?
      const float last = std::bit_cast<float>(start | (kSpan - 1));
      unsigned e = b;
      while (e < 255 && t[e + 1] <= last) ++e;
      one_step = one_step && e - b <= 1;
    }
  }

  std::uint8_t byte(float c) const noexcept {
    if (!(c > 0.f)) return 0;  // NaN, zero and negative values
    if (c >= t[255]) return 255;
    // Positive floats order as their bit patterns.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(c);
    const std::uint32_t e = entry[bits >> kShift];
    unsigned b = (e >> kOffsetBits) +
                 static_cast<unsigned>((bits & ((1u << kShift) - 1)) >= (e & ((1u << kOffsetBits) - 1)));
    if (!one_step) [[unlikely]] {
      while (t[b + 1] <= c) ++b;
    }
    return static_cast<std::uint8_t>(b);
  }
};

const SrgbThresholds& srgb_thresholds() {
  static const SrgbThresholds table;
  return table;
}

}  // namespace

std::uint8_t linear_to_srgb_byte(float c) noexcept { return srgb_thresholds().byte(c); }

void image_to_rgba8_range(const Image& image, std::size_t first, std::size_t count, std::uint8_t* dst) {
  const float* src = image.data();
  const SrgbThresholds& t = srgb_thresholds();
  const std::size_t end = first + count;
  if (image.color()) {
    for (std::size_t i = first; i != end; ++i, dst += 4) {
      const float* p = src + 4 * i;
      dst[0] = t.byte(p[0]);
      dst[1] = t.byte(p[1]);
      dst[2] = t.byte(p[2]);
      dst[3] = quantize_byte(p[3]);
    }
  } else {
    for (std::size_t i = first; i != end; ++i, dst += 4) {
      const std::uint8_t b = quantize_byte(src[i]);
      dst[0] = b;
      dst[1] = b;
      dst[2] = b;
      dst[3] = 255;
    }
  }
}

DisplayBytes image_to_rgba8(const Image& image) {
  const std::size_t n = image.pixel_count();
  DisplayBytes out(n * 4);  // every byte is written below
  std::uint8_t* dst = out.data();
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& r) {
    image_to_rgba8_range(image, r.begin(), r.size(), dst + 4 * r.begin());
  });
  return out;
}

}  // namespace olv
