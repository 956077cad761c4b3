#include "nodes/ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/numeric.hpp"
#include "core/parallel.hpp"

namespace olv {

namespace {

// Radii beyond this are far past any image side; capping keeps the line
// buffers' sizes from overflowing.
constexpr std::int64_t kMaxRadius = std::int64_t{1} << 30;

std::int64_t sane_radius(std::int64_t r) { return std::clamp<std::int64_t>(r, 0, kMaxRadius); }

// Copies the samples at positions −before .. L − 1 + after of one line of L
// pixels (ch floats each, contiguous) into ext, positions outside the line
// following the edge mode.
void fill_extended(const float* line, std::size_t L, std::int64_t before, std::int64_t after, bool wrap,
                   unsigned ch, float* ext) {
  auto copy_px = [&](std::int64_t p, float* dst) {
    const auto q = static_cast<std::size_t>(Image::edge_coord(p, static_cast<std::uint32_t>(L), wrap));
    std::memcpy(dst, line + q * ch, ch * sizeof(float));
  };
  float* dst = ext;
  for (std::int64_t p = -before; p < 0; ++p, dst += ch) copy_px(p, dst);
  std::memcpy(dst, line, L * ch * sizeof(float));
  dst += L * ch;
  const auto end = static_cast<std::int64_t>(L) + after;
  for (std::int64_t p = static_cast<std::int64_t>(L); p < end; ++p, dst += ch) copy_px(p, dst);
}

// Columns of a row-major image are processed in blocks of this many floats:
// every float column is its own line, and a block runs its lines side by side.
constexpr std::size_t kColumnBlock = 1024;

// Pixel layout of a pass: W × H pixels of C floats, rows back to back.
struct Layout {
  std::uint32_t width, height;
  unsigned channels;
  std::size_t row_floats() const { return std::size_t{width} * channels; }
};

template <unsigned C>
void box_rows(const float* src, float* out, Layout lay, std::int64_t r, bool wrap, float scale) {
  const std::size_t L = lay.width;
  const std::size_t row_floats = lay.row_floats();
  const std::size_t window = 2 * static_cast<std::size_t>(r) + 1;
  const std::size_t ext_len = (L + window) * C;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, lay.height),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      std::vector<float> ext(ext_len);
                      for (std::size_t y = range.begin(); y != range.end(); ++y) {
                        fill_extended(src + row_floats * y, L, r, r + 1, wrap, C, ext.data());
                        float* dst = out + row_floats * y;
                        float sum[C];
                        for (unsigned c = 0; c < C; ++c) sum[c] = ext[c];
                        for (std::size_t k = 1; k < window; ++k)
                          for (unsigned c = 0; c < C; ++c) sum[c] += ext[k * C + c];
                        const float* add = ext.data() + window * C;
                        const float* sub = ext.data();
                        for (std::size_t i = 0; i < L; ++i) {
                          for (unsigned c = 0; c < C; ++c) {
                            dst[i * C + c] = scale * sum[c];
                            sum[c] += add[i * C + c] - sub[i * C + c];
                          }
                        }
                      }
                    });
}

// Columns in blocks of floats side by side; narrower blocks when the rows are
// too short to give every thread some.
std::size_t column_block(std::size_t row_floats) {
  std::size_t block = kColumnBlock;
  while (block > 64 && row_floats / block < 16) block /= 2;
  return block;
}

void box_columns(const float* src, float* out, Layout lay, std::int64_t r, bool wrap, float scale) {
  const std::size_t row_floats = lay.row_floats();
  const std::uint32_t H = lay.height;
  const std::size_t bw = column_block(row_floats);
  const std::size_t blocks = (row_floats + bw - 1) / bw;
  auto src_row = [&](std::int64_t p) { return src + row_floats * static_cast<std::size_t>(Image::edge_coord(p, H, wrap)); };
  par::for_each_index(blocks, [&](std::size_t b) {
    const std::size_t j0 = b * bw;
    const std::size_t n = std::min(bw, row_floats - j0);
    float sum[kColumnBlock];
    const float* first = src_row(-r) + j0;
    for (std::size_t j = 0; j < n; ++j) sum[j] = first[j];
    for (std::int64_t p = -r + 1; p <= r; ++p) {
      const float* s = src_row(p) + j0;
      for (std::size_t j = 0; j < n; ++j) sum[j] += s[j];
    }
    for (std::uint32_t y = 0; y < H; ++y) {
      float* dst = out + row_floats * y + j0;
      const float* add = src_row(static_cast<std::int64_t>(y) + r + 1) + j0;
      const float* sub = src_row(static_cast<std::int64_t>(y) - r) + j0;
      for (std::size_t j = 0; j < n; ++j) {
        dst[j] = scale * sum[j];
        sum[j] += add[j] - sub[j];
      }
    }
  });
}

float box_scale(std::int64_t r) { return 1.f / static_cast<float>(2 * r + 1); }

// One box pass from src into out (r > 0).
void box_pass(const float* src, float* out, Layout lay, std::int64_t r, bool horizontal, bool wrap) {
  const float scale = box_scale(r);
  if (!horizontal)
    box_columns(src, out, lay, r, wrap, scale);
  else if (lay.channels == 4)
    box_rows<4>(src, out, lay, r, wrap, scale);
  else
    box_rows<1>(src, out, lay, r, wrap, scale);
}

Layout layout_of(const Image& image) { return {image.width(), image.height(), image.channels()}; }

}  // namespace

// ------------------------------------------------------------------ blur

std::array<std::int64_t, 3> box_blur_radii(float sigma) {
  const float s12 = (sigma * 12.f) * sigma;
  auto wl = saturating_cast<std::int64_t>(std::floor(std::sqrt(s12 / 3.f + 1.f)));
  if (wl % 2 == 0) wl -= 1;
  const float wlf = static_cast<float>(wl);
  const float num = ((s12 - static_cast<float>(wl * wl) * 3.f) - wlf * 12.f) + -9.f;
  const float den = wlf * -4.f + -4.f;
  const auto m = saturating_round<std::int64_t>(num / den);
  std::array<std::int64_t, 3> radii{};
  for (std::int64_t k = 0; k < 3; ++k) {
    const std::int64_t window = k < m ? wl : wl + 2;
    radii[static_cast<std::size_t>(k)] = std::max<std::int64_t>((window - 1) / 2, 0);
  }
  return radii;
}

std::vector<float> gaussian_kernel(float sigma) {
  const auto r = saturating_cast<std::int64_t>(std::ceil(3.f * sigma));
  std::vector<float> w;
  if (r < 0 || r > (std::int64_t{1} << 20)) return {1.f};  // no usable deviation
  w.reserve(static_cast<std::size_t>(2 * r + 1));
  const float denom = (sigma + sigma) * sigma;
  float sum = 0.f;
  for (std::int64_t i = -r; i <= r; ++i) {
    w.push_back(std::exp(static_cast<float>(-(i * i)) / denom));
    sum += w.back();
  }
  for (float& v : w) v /= sum;
  return w;
}

Image blur_image(const Image& image, bool wrap, float sigma) {
  if (!(sigma > 0.05f) || !std::isfinite(sigma)) return image;
  sigma = std::min(sigma, static_cast<float>(std::max(image.width(), image.height())));
  if (sigma >= 3.f) {
    // Six passes that alternate between two private buffers: the same
    // results as chaining box_blur_pass, with a third of the allocations.
    std::optional<ImageBuffer> buffers[2];
    const float* src = image.data();
    int next = 0;
    int last = -1;
    for (std::int64_t r : box_blur_radii(sigma)) {
      r = sane_radius(r);
      if (r == 0) continue;
      for (bool horizontal : {true, false}) {
        if (!buffers[next]) buffers[next].emplace(image.width(), image.height(), image.color());
        box_pass(src, buffers[next]->data(), layout_of(image), r, horizontal, wrap);
        src = buffers[next]->data();
        last = next;
        next ^= 1;
      }
    }
    if (last < 0) return image;
    return std::move(*buffers[last]).publish();
  }
  const std::vector<float> kernel = gaussian_kernel(sigma);
  const auto r = static_cast<std::int64_t>(kernel.size() / 2);
  const Image rows = gaussian_blur_pass(image, kernel, r, true, wrap);
  return gaussian_blur_pass(rows, kernel, r, false, wrap);
}

Image gaussian_blur_pass(const Image& image, std::span<const float> kernel, std::int64_t r,
                         bool horizontal, bool wrap) {
  r = sane_radius(r);
  const auto taps = std::min<std::size_t>(kernel.size(), 2 * static_cast<std::size_t>(r) + 1);
  const unsigned ch = image.channels();
  const std::size_t row_floats = image.row_floats();
  if (horizontal) {
    const std::size_t L = image.width();
    const std::size_t ext_len = (L + 2 * static_cast<std::size_t>(r)) * ch;
    ImageBuffer out(image.width(), image.height(), image.color());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, image.height()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        std::vector<float> ext(ext_len);
                        for (std::size_t y = range.begin(); y != range.end(); ++y) {
                          const auto yy = static_cast<std::uint32_t>(y);
                          fill_extended(image.row(yy), L, r, r, wrap, ch, ext.data());
                          float* dst = out.row(yy);
                          std::fill(dst, dst + row_floats, 0.f);
                          for (std::size_t l = 0; l < taps; ++l) {
                            const float k = kernel[l];
                            const float* s = ext.data() + l * ch;
                            for (std::size_t j = 0; j < row_floats; ++j) dst[j] += k * s[j];
                          }
                        }
                      });
    return std::move(out).publish();
  }
  const std::uint32_t H = image.height();
  return Image::from_row_fn(image.width(), H, image.color(), [&](std::uint32_t y, std::span<float> dst) {
    std::fill(dst.begin(), dst.end(), 0.f);
    for (std::size_t l = 0; l < taps; ++l) {
      const float k = kernel[l];
      const auto p = static_cast<std::int64_t>(y) + static_cast<std::int64_t>(l) - r;
      const float* s = image.row(static_cast<std::uint32_t>(Image::edge_coord(p, H, wrap)));
      for (std::size_t j = 0; j < row_floats; ++j) dst[j] += k * s[j];
    }
  });
}

Image box_blur_pass(const Image& image, std::int64_t r, bool horizontal, bool wrap) {
  r = sane_radius(r);
  if (r == 0) return image;
  ImageBuffer out(image.width(), image.height(), image.color());
  box_pass(image.data(), out.data(), layout_of(image), r, horizontal, wrap);
  return std::move(out).publish();
}

std::vector<float> box_blur_line(const Image& image, std::size_t line, std::int64_t r, bool horizontal,
                                 bool wrap, float scale) {
  r = sane_radius(r);
  const unsigned ch = image.channels();
  const std::size_t L = horizontal ? image.width() : image.height();
  auto sample = [&](std::int64_t p, unsigned c) {
    const std::int64_t q = Image::edge_coord(p, static_cast<std::uint32_t>(L), wrap);
    const std::size_t x = horizontal ? static_cast<std::size_t>(q) : line;
    const std::size_t y = horizontal ? line : static_cast<std::size_t>(q);
    return image.data()[(x + y * image.width()) * ch + c];
  };
  std::vector<float> out(L * ch);
  for (unsigned c = 0; c < ch; ++c) {
    float sum = sample(-r, c);
    for (std::int64_t p = -r + 1; p <= r; ++p) sum += sample(p, c);
    for (std::size_t i = 0; i < L; ++i) {
      out[i * ch + c] = scale * sum;
      const auto ii = static_cast<std::int64_t>(i);
      sum += sample(ii + r + 1, c) - sample(ii - r, c);
    }
  }
  return out;
}

Image sharpen_image(const Image& image, bool wrap, float k) {
  const Image b = blur_image(image, wrap, 1.f);
  const float* s = image.data();
  const float* bl = b.data();
  const std::size_t row_floats = image.row_floats();
  if (!image.color()) {
    return Image::from_row_fn(image.width(), image.height(), false, [&](std::uint32_t y, std::span<float> dst) {
      const float* sr = s + row_floats * y;
      const float* br = bl + row_floats * y;
      for (std::size_t x = 0; x < row_floats; ++x) dst[x] = k * (sr[x] - br[x]) + sr[x];
    });
  }
  return Image::from_row_fn(image.width(), image.height(), true, [&](std::uint32_t y, std::span<float> dst) {
    const float* sr = s + row_floats * y;
    const float* br = bl + row_floats * y;
    for (std::size_t i = 0; i < row_floats; i += 4) {
      dst[i] = k * (sr[i] - br[i]) + sr[i];
      dst[i + 1] = k * (sr[i + 1] - br[i + 1]) + sr[i + 1];
      dst[i + 2] = (sr[i + 2] - br[i + 2]) * k + sr[i + 2];
      dst[i + 3] = sr[i + 3];
    }
  });
}

// ------------------------------------------------------------------ distance

namespace {

// Lower envelope of the parabolas (q − p)² + f[p]. Boundaries use ∓far as
// the infinities; a new parabola removes the previous one when they cross at
// or left of the previous boundary, and a sample on a boundary stays with
// the left parabola, so ties go to the lower index.
template <bool Nearest>
void line_transform(std::span<const float> f, float* d, std::size_t* nearest, std::vector<double>& fd,
                    std::vector<std::size_t>& v, std::vector<double>& z) {
  const std::size_t n = f.size();
  if (n == 0) return;
  fd.assign(f.begin(), f.end());
  v.resize(n);
  z.resize(n + 1);
  std::size_t k = 0;
  v[0] = 0;
  z[0] = -kDistanceFar;
  z[1] = kDistanceFar;
  for (std::size_t q = 1; q < n; ++q) {
    const double dq = static_cast<double>(q);
    const double fq = fd[q] + dq * dq;
    auto cross = [&] {
      const double dv = static_cast<double>(v[k]);
      return (fq - (fd[v[k]] + dv * dv)) / (2.0 * dq - 2.0 * dv);
    };
    double s = cross();
    while (k > 0 && s <= z[k]) {
      --k;
      s = cross();
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = kDistanceFar;
  }
  k = 0;
  for (std::size_t q = 0; q < n; ++q) {
    const double dq = static_cast<double>(q);
    while (k + 1 < n && z[k + 1] < dq) ++k;
    const double t = dq - static_cast<double>(v[k]);
    d[q] = static_cast<float>(t * t + fd[v[k]]);
    if constexpr (Nearest) nearest[q] = fd[v[k]] < kDistanceFar ? v[k] : kNoSeed;
  }
}

}  // namespace

std::vector<float> squared_distance_line(std::span<const float> f) {
  std::vector<float> d(f.size());
  std::vector<double> fd, z;
  std::vector<std::size_t> v;
  line_transform<false>(f, d.data(), nullptr, fd, v, z);
  return d;
}

DistanceLine squared_distance_line_nearest(std::span<const float> f) {
  DistanceLine out{std::vector<float>(f.size()), std::vector<std::size_t>(f.size(), kNoSeed)};
  std::vector<double> fd, z;
  std::vector<std::size_t> v;
  line_transform<true>(f, out.d.data(), out.nearest.data(), fd, v, z);
  return out;
}

namespace {

template <bool Nearest>
DistanceLine column_line(const Image& mask, std::uint32_t x, bool tiling) {
  const std::size_t H = mask.height(), C = tiling ? 3 : 1, L = C * H;
  const float far = static_cast<float>(kDistanceFar);
  std::vector<float> f(L);
  for (std::size_t i = 0; i < L; ++i) {
    const Rgba t = mask.texel(x, static_cast<std::int64_t>(i % H), false);
    f[i] = (mask.color() ? luma(t) : t[0]) > 0.5f ? 0.f : far;
  }
  DistanceLine line = Nearest ? squared_distance_line_nearest(f) : DistanceLine{squared_distance_line(f), {}};
  const std::size_t keep = tiling ? H : 0;
  DistanceLine out;
  out.d.assign(line.d.begin() + static_cast<std::ptrdiff_t>(keep), line.d.begin() + static_cast<std::ptrdiff_t>(keep + H));
  if constexpr (Nearest)
    out.nearest.assign(line.nearest.begin() + static_cast<std::ptrdiff_t>(keep),
                       line.nearest.begin() + static_cast<std::ptrdiff_t>(keep + H));
  return out;
}

template <bool Nearest>
DistanceLine row_line(std::span<const DistanceLine> columns, std::uint32_t y, bool tiling) {
  const std::size_t W = columns.size(), C = tiling ? 3 : 1, L = C * W;
  DistanceLine out;
  if (W == 0) return out;
  const std::size_t H = columns[0].d.size();
  std::vector<float> g(L);
  for (std::size_t i = 0; i < L; ++i) g[i] = columns[i % W].d[y];
  DistanceLine line = Nearest ? squared_distance_line_nearest(g) : DistanceLine{squared_distance_line(g), {}};
  const std::size_t keep = tiling ? W : 0;
  out.d.assign(line.d.begin() + static_cast<std::ptrdiff_t>(keep), line.d.begin() + static_cast<std::ptrdiff_t>(keep + W));
  if constexpr (Nearest) {
    out.nearest.assign(W, kNoSeed);
    for (std::size_t x = 0; x < W; ++x) {
      const std::size_t m = line.nearest[keep + x];
      if (m == kNoSeed) continue;
      const std::size_t xs = m % W;
      const std::size_t t = columns[xs].nearest[y];
      if (t != kNoSeed) out.nearest[x] = xs + W * (t % H);
    }
  }
  return out;
}

}  // namespace

DistanceLine distance_column(const Image& grey_mask, std::uint32_t x, bool tiling) {
  return column_line<false>(grey_mask, x, tiling);
}

DistanceLine distance_column_nearest(const Image& grey_mask, std::uint32_t x, bool tiling) {
  return column_line<true>(grey_mask, x, tiling);
}

DistanceLine distance_row(std::span<const DistanceLine> columns, std::uint32_t y, bool tiling) {
  return row_line<false>(columns, y, tiling);
}

DistanceLine distance_row_nearest(std::span<const DistanceLine> columns, std::uint32_t y, bool tiling) {
  return row_line<true>(columns, y, tiling);
}

namespace {

// Columns go through the line transform in groups of this many neighbours,
// so that the mask is read and the results are written a row segment at a
// time instead of one float per row.
constexpr std::size_t kColumnGroup = 16;
constexpr std::uint32_t kNoSeed32 = std::numeric_limits<std::uint32_t>::max();

template <bool Nearest>
DistanceField distance_field_impl(const Image& mask, bool tiling) {
  const std::uint32_t W = mask.width(), H = mask.height();
  const std::size_t C = tiling ? 3 : 1;
  const std::size_t count = std::size_t{W} * H;
  const float far = static_cast<float>(kDistanceFar);
  // Column results, row-major like the image: the row pass reads a row of
  // them contiguously. Nearest positions along a column line (< 3 · 8192)
  // fit 32 bits.
  std::vector<float> col_d(count);
  std::vector<std::uint32_t> col_n(Nearest ? count : 0);
  const std::size_t groups = (W + kColumnGroup - 1) / kColumnGroup;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, groups), [&](const tbb::blocked_range<std::size_t>& range) {
    const std::size_t L = C * H;
    std::vector<float> block(kColumnGroup * H), block_d(kColumnGroup * H), f(L), d(L);
    std::vector<std::uint32_t> block_n(Nearest ? kColumnGroup * H : 0);
    std::vector<std::size_t> nn(Nearest ? L : 0);
    std::vector<double> fd, z;
    std::vector<std::size_t> v;
    const std::size_t keep = tiling ? H : 0;
    for (std::size_t g = range.begin(); g != range.end(); ++g) {
      const std::size_t x0 = g * kColumnGroup;
      const std::size_t n = std::min<std::size_t>(kColumnGroup, W - x0);
      for (std::size_t y = 0; y < H; ++y) {
        const float* m = mask.data() + y * W + x0;
        for (std::size_t k = 0; k < n; ++k) block[k * H + y] = m[k];
      }
      for (std::size_t k = 0; k < n; ++k) {
        const float* col = block.data() + k * H;
        for (std::size_t y = 0; y < H; ++y) f[y] = col[y] > 0.5f ? 0.f : far;
        for (std::size_t c = 1; c < C; ++c) std::copy_n(f.begin(), H, f.begin() + static_cast<std::ptrdiff_t>(c * H));
        line_transform<Nearest>(f, d.data(), nn.data(), fd, v, z);
        std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(keep), H, block_d.begin() + static_cast<std::ptrdiff_t>(k * H));
        if constexpr (Nearest)
          for (std::size_t y = 0; y < H; ++y) {
            const std::size_t t = nn[keep + y];
            block_n[k * H + y] = t == kNoSeed ? kNoSeed32 : static_cast<std::uint32_t>(t);
          }
      }
      for (std::size_t y = 0; y < H; ++y) {
        float* dst = col_d.data() + y * W + x0;
        for (std::size_t k = 0; k < n; ++k) dst[k] = block_d[k * H + y];
        if constexpr (Nearest) {
          std::uint32_t* dn = col_n.data() + y * W + x0;
          for (std::size_t k = 0; k < n; ++k) dn[k] = block_n[k * H + y];
        }
      }
    }
  });
  DistanceField out;
  out.width = W;
  out.height = H;
  out.d.resize(count);
  if constexpr (Nearest) out.nearest.resize(count);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, H), [&](const tbb::blocked_range<std::size_t>& range) {
    const std::size_t L = C * W;
    std::vector<float> g(L), d(L);
    std::vector<std::size_t> nn(Nearest ? L : 0);
    std::vector<double> fd, z;
    std::vector<std::size_t> v;
    const std::size_t keep = tiling ? W : 0;
    for (std::size_t y = range.begin(); y != range.end(); ++y) {
      const float* row = col_d.data() + y * W;
      for (std::size_t c = 0; c < C; ++c) std::copy_n(row, W, g.begin() + static_cast<std::ptrdiff_t>(c * W));
      line_transform<Nearest>(g, d.data(), nn.data(), fd, v, z);
      std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(keep), W, out.d.begin() + static_cast<std::ptrdiff_t>(y * W));
      if constexpr (Nearest) {
        const std::uint32_t* col_row = col_n.data() + y * W;
        for (std::size_t x = 0; x < W; ++x) {
          const std::size_t m = nn[keep + x];
          std::size_t result = kNoSeed;
          if (m != kNoSeed) {
            const std::size_t xs = m % W;
            const std::uint32_t t = col_row[xs];
            if (t != kNoSeed32) result = xs + std::size_t{W} * (t % H);
          }
          out.nearest[y * W + x] = result;
        }
      }
    }
  });
  return out;
}

}  // namespace

DistanceField distance_field(const Image& grey_mask, bool tiling, bool track_nearest) {
  const Image mask = grey_mask.to_grayscale();
  return track_nearest ? distance_field_impl<true>(mask, tiling) : distance_field_impl<false>(mask, tiling);
}

Image distance_falloff_image(const DistanceField& field, float radius) {
  const std::uint32_t W = field.width;
  return Image::from_row_fn(W, field.height, false, [&](std::uint32_t y, std::span<float> dst) {
    const float* d = field.d.data() + std::size_t{W} * y;
    for (std::uint32_t x = 0; x < W; ++x) dst[x] = fclamp_num(1.f - std::sqrt(d[x]) / radius, 0.f, 1.f);
  });
}

Image distance_spread_image(const DistanceField& field, const Image& source, float radius, bool combine) {
  const std::uint32_t W = field.width;
  const bool tracked = field.nearest.size() == field.d.size();
  return Image::from_pixel_fn(W, field.height, source.color(), [&](std::uint32_t x, std::uint32_t y) -> Rgba {
    const std::size_t i = x + std::size_t{W} * y;
    const std::size_t n = tracked ? field.nearest[i] : kNoSeed;
    if (n == kNoSeed) return {0.f, 0.f, 0.f, 0.f};
    const Rgba c = source.texel(static_cast<std::int64_t>(n % W), static_cast<std::int64_t>(n / W), false);
    const float dist = std::sqrt(field.d[i]);
    if (dist > radius) return {0.f, 0.f, 0.f, 0.f};
    if (!combine) return c;
    const float a = fclamp_num(1.f - dist / radius, 0.f, 1.f);
    return {c[0] * a, c[1] * a, c[2] * a, c[3]};
  });
}

}  // namespace olv
