#include "image/image.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// The display bytes of four values of one colour channel, as 32-bit lanes,
// with the same result as SrgbThresholds::byte but without a branch: the
// value is clamped to 0 .. the float below 1.0 first (maxps returns its
// second operand when the first is NaN, so NaN gives 0), where 0 reads
// bucket 0, whose byte is 0, and the top reads the last bucket, whose byte
// is 255. Only for a table whose buckets hold one step at most.
inline __m128i srgb_bytes(const std::uint32_t* entry, __m128 f) {
  const __m128 below_one = _mm_castsi128_ps(_mm_set1_epi32(0x3f7fffff));
  const __m128i u = _mm_castps_si128(_mm_min_ps(_mm_max_ps(f, _mm_setzero_ps()), below_one));
  alignas(16) std::uint32_t bucket[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(bucket), _mm_srli_epi32(u, SrgbThresholds::kShift));
  alignas(16) const std::uint32_t read[4] = {entry[bucket[0]], entry[bucket[1]], entry[bucket[2]],
                                             entry[bucket[3]]};
  const __m128i e = _mm_load_si128(reinterpret_cast<const __m128i*>(read));
  // byte + (low bits >= offset), the comparison as 1 + (offset > low ? -1 : 0).
  const __m128i past = _mm_cmpgt_epi32(_mm_and_si128(e, _mm_set1_epi32((1 << SrgbThresholds::kOffsetBits) - 1)),
                                       _mm_and_si128(u, _mm_set1_epi32((1 << SrgbThresholds::kShift) - 1)));
  return _mm_add_epi32(_mm_srli_epi32(e, SrgbThresholds::kOffsetBits), _mm_add_epi32(_mm_set1_epi32(1), past));
}

// quantize_byte of four values as 32-bit lanes (maxps returns its second
// operand when the first is NaN, which gives 0).
inline __m128i quantized_bytes(__m128 v) {
  const __m128 c = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.f));
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255.f)), _mm_set1_ps(0.5f)));
}

// Colour pixels four at a time: their channels transposed into one vector
// each, converted, and joined back into four RGBA pixels.
void color_to_rgba8_sse2(const std::uint32_t* entry, const float* src, std::size_t count, std::uint8_t* dst) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4, src += 16, dst += 16) {
    __m128 r = _mm_loadu_ps(src), g = _mm_loadu_ps(src + 4), b = _mm_loadu_ps(src + 8), a = _mm_loadu_ps(src + 12);
    _MM_TRANSPOSE4_PS(r, g, b, a);
    const __m128i rg = _mm_or_si128(srgb_bytes(entry, r), _mm_slli_epi32(srgb_bytes(entry, g), 8));
    const __m128i ba = _mm_or_si128(_mm_slli_epi32(srgb_bytes(entry, b), 16), _mm_slli_epi32(quantized_bytes(a), 24));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(rg, ba));
  }
  if (i < count) {
    // The last one to three pixels through a padded copy.
    alignas(16) float rest[16] = {};
    alignas(16) std::uint8_t bytes[16];
    std::memcpy(rest, src, 4 * (count - i) * sizeof(float));
    color_to_rgba8_sse2(entry, rest, 4, bytes);
    std::memcpy(dst, bytes, 4 * (count - i));
  }
}

// Two colour pixels, as they lie in memory, in one vector: all lanes are
// clamped and looked up as in srgb_bytes (the table read of the alpha lanes
// is wasted), the alpha lanes quantised instead.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i two_pixels_avx2(const std::uint32_t* entry,
                                                                         const float* p) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256 f = _mm256_loadu_ps(p);
  const __m256 below_one = _mm256_castsi256_ps(_mm256_set1_epi32(0x3f7fffff));
  const __m256i u = _mm256_castps_si256(_mm256_min_ps(_mm256_max_ps(f, zero), below_one));
  const __m256i e =
      _mm256_i32gather_epi32(reinterpret_cast<const int*>(entry), _mm256_srli_epi32(u, SrgbThresholds::kShift), 4);
  const __m256i past = _mm256_cmpgt_epi32(_mm256_and_si256(e, _mm256_set1_epi32((1 << SrgbThresholds::kOffsetBits) - 1)),
                                          _mm256_and_si256(u, _mm256_set1_epi32((1 << SrgbThresholds::kShift) - 1)));
  const __m256i colour =
      _mm256_add_epi32(_mm256_srli_epi32(e, SrgbThresholds::kOffsetBits), _mm256_add_epi32(_mm256_set1_epi32(1), past));
  const __m256 a = _mm256_min_ps(_mm256_max_ps(f, zero), _mm256_set1_ps(1.f));
  const __m256i alpha = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(a, _mm256_set1_ps(255.f)), _mm256_set1_ps(0.5f)));
  return _mm256_blend_epi32(colour, alpha, 0x88);
}

// Eight colour pixels at a time, packed back into pixel order: the same
// bytes as the four-lane form.
[[gnu::target("avx2")]] void color_to_rgba8_avx2(const std::uint32_t* entry, const float* src, std::size_t count,
                                                 std::uint8_t* dst) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8, src += 32, dst += 32) {
    // Each 128-bit half packs the pixels of its own half: 0 2 4 6 | 1 3 5 7.
    const __m256i p01 = _mm256_packs_epi32(two_pixels_avx2(entry, src), two_pixels_avx2(entry, src + 8));
    const __m256i p23 = _mm256_packs_epi32(two_pixels_avx2(entry, src + 16), two_pixels_avx2(entry, src + 24));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(p01, p23), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), bytes);
  }
  if (i < count) color_to_rgba8_sse2(entry, src, count - i, dst);
}

bool use_avx2() noexcept {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has;
}

// Grey pixels four at a time: (b, b, b, 255) with b = quantize_byte(v).
void grey_to_rgba8_sse2(const float* src, std::size_t count, std::uint8_t* dst) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4, src += 4, dst += 16) {
    const __m128i b = quantized_bytes(_mm_loadu_ps(src));
    const __m128i rgb = _mm_or_si128(b, _mm_or_si128(_mm_slli_epi32(b, 8), _mm_slli_epi32(b, 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(rgb, opaque));
  }
  for (; i < count; ++i, ++src, dst += 4) {
    const std::uint8_t b = quantize_byte(*src);
    dst[0] = b;
    dst[1] = b;
    dst[2] = b;
    dst[3] = 255;
  }
}
#endif

}  // namespace

void image_to_rgba8_range(const Image& image, std::size_t first, std::size_t count, std::uint8_t* dst) {
  image_to_rgba8_range(image, first, count, dst, DisplayLanes::widest);
}

void image_to_rgba8_range(const Image& image, std::size_t first, std::size_t count, std::uint8_t* dst,
                          DisplayLanes lanes) {
  const float* src = image.data();
  const SrgbThresholds& t = srgb_thresholds();
  const std::size_t end = first + count;
  if (image.color()) {
#if defined(__x86_64__)
    if (t.one_step) {
      if (lanes == DisplayLanes::widest && use_avx2())
        color_to_rgba8_avx2(t.entry, src + 4 * first, count, dst);
      else
        color_to_rgba8_sse2(t.entry, src + 4 * first, count, dst);
      return;
    }
#endif
    for (std::size_t i = first; i != end; ++i, dst += 4) {
      const float* p = src + 4 * i;
      dst[0] = t.byte(p[0]);
      dst[1] = t.byte(p[1]);
      dst[2] = t.byte(p[2]);
      dst[3] = quantize_byte(p[3]);
    }
  } else {
#if defined(__x86_64__)
    grey_to_rgba8_sse2(src + first, count, dst);
#else
    for (std::size_t i = first; i != end; ++i, dst += 4) {
      const std::uint8_t b = quantize_byte(src[i]);
      dst[0] = b;
      dst[1] = b;
      dst[2] = b;
      dst[3] = 255;
    }
#endif
  }
}

DisplayBytes image_to_rgba8(const Image& image) {
  const std::size_t n = image.pixel_count();
  DisplayBytes out(n * 4);  // every byte is written below
  std::uint8_t* dst = out.data();
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& r) {
    image_to_rgba8_range(image, r.begin(), r.size(), dst + 4 * r.begin(), DisplayLanes::widest);
  });
  return out;
}

}  // namespace olv
