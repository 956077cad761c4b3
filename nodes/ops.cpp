#include "nodes/ops.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "core/numeric.hpp"
#include "core/parallel.hpp"
#include "image/buffer_pool.hpp"
#include "nodes/atomic/lanes.hpp"

namespace olv {

namespace {

// Radii beyond this are far past any image side; capping keeps the line
// buffers' sizes from overflowing.
constexpr std::int64_t kMaxRadius = std::int64_t{1} << 30;

std::int64_t sane_radius(std::int64_t r) { return std::clamp<std::int64_t>(r, 0, kMaxRadius); }

// Four floats side by side. Arithmetic on it is IEEE per lane: the same bits
// as the scalar operations, on any machine.
using F4 = float __attribute__((vector_size(16)));

F4 load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store4(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }
F4 splat4(float s) { return F4{s, s, s, s}; }

// Transposes the 4 × 4 matrix whose rows are m0 .. m3.
inline void transpose4(F4& m0, F4& m1, F4& m2, F4& m3) {
  const F4 t0 = __builtin_shufflevector(m0, m1, 0, 4, 1, 5);
  const F4 t1 = __builtin_shufflevector(m2, m3, 0, 4, 1, 5);
  const F4 t2 = __builtin_shufflevector(m0, m1, 2, 6, 3, 7);
  const F4 t3 = __builtin_shufflevector(m2, m3, 2, 6, 3, 7);
  m0 = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
  m1 = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
  m2 = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
  m3 = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

// A column block: 32 neighbouring floats of a row, whose running sums or
// accumulators stay in eight vector registers while the block walks down.
constexpr std::size_t kLanes = 32;
// Rows of a tile of the exact-kernel blur.
constexpr std::uint32_t kBand = 64;
// Floats of a column strip of the exact-kernel blur (a multiple of kLanes).
constexpr std::size_t kStrip = 1024;

// Pixel layout of a pass: W × H pixels of C floats, rows back to back.
struct Layout {
  std::uint32_t width, height;
  unsigned channels;
  std::size_t row_floats() const { return std::size_t{width} * channels; }
};

Layout layout_of(const Image& image) { return {image.width(), image.height(), image.channels()}; }

// Floats of one step of a streamed box pass: the row pass fills a band of
// rows of a ring, then the column pass advances over them. Every step ends
// with all threads waiting for the slowest, so a band is as tall as keeps
// the ring within the outer cache (narrow, grey rows get taller bands) and
// an eighth of the image at most, so that the ring stays smaller than it.
constexpr std::size_t kSweepBandFloats = std::size_t{1} << 19;
constexpr std::size_t kMinSweepBand = 64, kMaxSweepBand = 512;
std::uint32_t sweep_band(Layout lay) {
  const std::size_t rows = std::min(kSweepBandFloats / lay.row_floats(), std::size_t{lay.height} / 8);
  return static_cast<std::uint32_t>(std::clamp(rows, kMinSweepBand, kMaxSweepBand));
}

// Scratch floats from the image buffer pool: pages a cook has faulted in
// already serve the next pass instead of fresh ones.
class PooledFloats {
 public:
  explicit PooledFloats(std::size_t n) : n_(n), p_(n > 0 ? detail::acquire_pixel_buffer(n) : nullptr) {}
  PooledFloats(const PooledFloats&) = delete;
  PooledFloats& operator=(const PooledFloats&) = delete;
  ~PooledFloats() {
    if (p_ != nullptr) detail::release_pixel_buffer(p_, n_);
  }
  float* get() const noexcept { return p_; }

 private:
  std::size_t n_;
  float* p_;
};

// Floats from one ring row to the next: a row rounded up to whole cache
// lines, and one line more, so that the same column of successive rows
// falls in different cache sets (rows of a power-of-two size would all
// share a few).
std::size_t ring_stride(std::size_t row_floats) { return (row_floats + 15) / 16 * 16 + 16; }

// Image::edge_coord with the division skipped for positions inside the
// line, which most are: the same coordinate.
inline std::int64_t line_coord(std::int64_t p, std::uint32_t size, bool wrap) {
  return p >= 0 && p < std::int64_t{size} ? p : Image::edge_coord(p, size, wrap);
}

float box_scale(std::int64_t r) { return 1.f / static_cast<float>(2 * r + 1); }

#if defined(__x86_64__)
using F8 = lanes::v8f;

// (Vectors of eight by value only between functions for AVX: the lane
// helpers' loads and stores, which take no target, would pass them the way
// of processors without it.)
__attribute__((target("avx2"))) inline F8 load8(const float* p) {
  F8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
__attribute__((target("avx2"))) inline void store8(float* p, F8 v) { std::memcpy(p, &v, sizeof v); }

// The interior of four grey rows in box_rows, eight pixels of each a step
// with AVX2, from pixel i while i + 8 <= hi; returns the pixel it stopped
// at. The steps of the four-pixel loop there, in the same order: the
// differences of eight pixels of each row are turned, in each half of the
// vectors, into vectors of one pixel per row, and back, with three shuffles
// where the four-pixel loop takes four (about a third faster, measured), and
// each lane steps through its row as the scalar loop would.
__attribute__((target("avx2"))) std::int64_t box_grey_rows_avx2(const float* const* s, float* const* out, std::int64_t i,
                                                             std::int64_t hi, std::int64_t r, std::size_t enter,
                                                             float scale, F4& sum4) {
  const float *s0 = s[0], *s1 = s[1], *s2 = s[2], *s3 = s[3];
  float *out0 = out[0], *out1 = out[1], *out2 = out[2], *out3 = out[3];
  const F8 sc = {scale, scale, scale, scale, scale, scale, scale, scale};
  F4 sum = sum4;
  for (; i + 8 <= hi; i += 8) {
    const auto b = static_cast<std::size_t>(i - r);
    F8 e0 = load8(s0 + b + enter) - load8(s0 + b), e1 = load8(s1 + b + enter) - load8(s1 + b);
    F8 e2 = load8(s2 + b + enter) - load8(s2 + b), e3 = load8(s3 + b + enter) - load8(s3 + b);
    lanes::transpose4(e0, e1, e2, e3);  // e_j: pixel j of the rows, then pixel j + 4
    F4 o[8];
    const F8* e[4] = {&e0, &e1, &e2, &e3};
#pragma GCC unroll 4
    for (unsigned j = 0; j < 4; ++j) {
      o[j] = sum;
      sum += __builtin_shufflevector(*e[j], *e[j], 0, 1, 2, 3);
    }
#pragma GCC unroll 4
    for (unsigned j = 0; j < 4; ++j) {
      o[4 + j] = sum;
      sum += __builtin_shufflevector(*e[j], *e[j], 4, 5, 6, 7);
    }
    F8 p0 = sc * __builtin_shufflevector(o[0], o[4], 0, 1, 2, 3, 4, 5, 6, 7);
    F8 p1 = sc * __builtin_shufflevector(o[1], o[5], 0, 1, 2, 3, 4, 5, 6, 7);
    F8 p2 = sc * __builtin_shufflevector(o[2], o[6], 0, 1, 2, 3, 4, 5, 6, 7);
    F8 p3 = sc * __builtin_shufflevector(o[3], o[7], 0, 1, 2, 3, 4, 5, 6, 7);
    lanes::transpose4(p0, p1, p2, p3);  // p_k: pixels i .. i + 7 of row k
    store8(out0 + i, p0), store8(out1 + i, p1), store8(out2 + i, p2), store8(out3 + i, p3);
  }
  sum4 = sum;
  return i;
}
// Whether the processor has AVX2, for the kernels above and column_run.
// Asked on first use, not in a static initialiser of this unit: a blur may
// run before main (from another unit's static object), when such an
// initialiser may not have run yet.
bool has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
  }();
  return yes;
}
#endif

// Box filter of window 2r + 1 along K rows of L pixels of C floats, each a
// running sum: out = scale · sum, then sum += s[i + r + 1] − s[i − r];
// positions outside a row follow the edge mode. The rows' interiors run side
// by side so that their sums do not wait on each other; each row's
// arithmetic is that of a row on its own. out must not be s. The row
// pointers are copied to locals: the stores could change the caller's
// arrays, as far as the compiler knows, and it would reload them every pixel.
template <unsigned C, unsigned K>
void box_rows(const float* const* rows, float* const* outs, std::uint32_t L, std::int64_t r, bool wrap, float scale) {
  const float* s[K];
  float* out[K];
  for (unsigned k = 0; k < K; ++k) s[k] = rows[k], out[k] = outs[k];
  using T = std::conditional_t<C == 4, F4, float>;
  auto ld = [](const float* p) -> T {
    if constexpr (C == 4) return load4(p);
    else return *p;
  };
  auto st = [](float* p, T v) {
    if constexpr (C == 4) store4(p, v);
    else *p = v;
  };
  T sc;
  if constexpr (C == 4) sc = splat4(scale);
  else sc = scale;
  const auto n = static_cast<std::int64_t>(L);
  // Between lo and hi both ends of the window lie inside the row.
  const std::int64_t lo = std::min(r, n);
  const std::int64_t hi = std::max(lo, n - r - 1);
  T sum[K];
  for (unsigned k = 0; k < K; ++k) {
    auto at = [&](std::int64_t p) { return ld(s[k] + static_cast<std::size_t>(line_coord(p, L, wrap)) * C); };
    sum[k] = at(-r);
    for (std::int64_t p = -r + 1; p <= r; ++p) sum[k] += at(p);
    for (std::int64_t i = 0; i < lo; ++i) {
      st(out[k] + i * C, sc * sum[k]);
      sum[k] += at(i + r + 1) - at(i - r);
    }
  }
  if (lo < hi) {
    // Here lo = r: the window leaves at pixel 0 and enters at 2r + 1.
    const auto enter = static_cast<std::size_t>(2 * r + 1) * C;
    std::int64_t i = lo;
    if constexpr (C == 1 && K == 4) {
      // Four grey rows at once, one per lane: the differences of four
      // pixels of each row are taken side by side and turned into four
      // vectors of one pixel per row, so each lane steps through its row as
      // the scalar loop would.
      const F4 sc4 = splat4(scale);
      F4 sum4{sum[0], sum[1], sum[2], sum[3]};
#if defined(__x86_64__)
      if (has_avx2()) i = box_grey_rows_avx2(s, out, i, hi, r, enter, scale, sum4);
#endif
      const float *s0 = s[0], *s1 = s[1], *s2 = s[2], *s3 = s[3];
      float *out0 = out[0], *out1 = out[1], *out2 = out[2], *out3 = out[3];
      for (; i + 4 <= hi; i += 4) {
        const auto b = static_cast<std::size_t>(i - r);
        F4 e0 = load4(s0 + b + enter) - load4(s0 + b), e1 = load4(s1 + b + enter) - load4(s1 + b);
        F4 e2 = load4(s2 + b + enter) - load4(s2 + b), e3 = load4(s3 + b + enter) - load4(s3 + b);
        transpose4(e0, e1, e2, e3);
        F4 o0 = sc4 * sum4;
        sum4 += e0;
        F4 o1 = sc4 * sum4;
        sum4 += e1;
        F4 o2 = sc4 * sum4;
        sum4 += e2;
        F4 o3 = sc4 * sum4;
        sum4 += e3;
        transpose4(o0, o1, o2, o3);
        store4(out0 + i, o0), store4(out1 + i, o1), store4(out2 + i, o2), store4(out3 + i, o3);
      }
      for (unsigned k = 0; k < 4; ++k) sum[k] = sum4[k];
    }
    for (; i < hi; ++i) {
      const auto o = static_cast<std::size_t>(i) * C;
      const auto b = static_cast<std::size_t>(i - r) * C;
#pragma GCC unroll 4
      for (unsigned k = 0; k < K; ++k) {
        st(out[k] + o, sc * sum[k]);
        sum[k] += ld(s[k] + b + enter) - ld(s[k] + b);
      }
    }
  }
  for (unsigned k = 0; k < K; ++k) {
    auto at = [&](std::int64_t p) { return ld(s[k] + static_cast<std::size_t>(line_coord(p, L, wrap)) * C); };
    for (std::int64_t i = hi; i < n; ++i) {
      st(out[k] + i * C, sc * sum[k]);
      sum[k] += at(i + r + 1) - at(i - r);
    }
  }
}

// Rows run through the box filter together.
constexpr unsigned kRowGroup = 4;

// The row pass over `count` ≤ kRowGroup rows.
void box_row_group(const float* const* s, float* const* out, std::size_t count, Layout lay, std::int64_t r, bool wrap,
                   float scale) {
  const bool c4 = lay.channels == 4;
  if (count == kRowGroup) {
    if (c4) box_rows<4, kRowGroup>(s, out, lay.width, r, wrap, scale);
    else box_rows<1, kRowGroup>(s, out, lay.width, r, wrap, scale);
    return;
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (c4) box_rows<4, 1>(s + k, out + k, lay.width, r, wrap, scale);
    else box_rows<1, 1>(s + k, out + k, lay.width, r, wrap, scale);
  }
}

// Column pass of the box filter over floats [j, j + n) of the rows, n ≤
// kLanes: for y in [y0, y1), row y of out = scale · sum, then sum += add[y]
// − sub[y] (add and sub hold the rows entering and leaving the window).
// `sum` keeps the block's running sums between calls.
void box_column_block(const float* const* add, const float* const* sub, float* out, std::size_t row_floats,
                      std::size_t j, std::size_t n, std::uint32_t y0, std::uint32_t y1, float scale, float* sum) {
  if (n < kLanes) {
    for (std::uint32_t y = y0; y < y1; ++y) {
      float* d = out + row_floats * y + j;
      const float* a = add[y] + j;
      const float* b = sub[y] + j;
      for (std::size_t i = 0; i < n; ++i) {
        d[i] = scale * sum[i];
        sum[i] += a[i] - b[i];
      }
    }
    return;
  }
  constexpr std::uint32_t kAhead = 6;
  const F4 sc = splat4(scale);
  F4 s0 = load4(sum), s1 = load4(sum + 4), s2 = load4(sum + 8), s3 = load4(sum + 12);
  F4 s4 = load4(sum + 16), s5 = load4(sum + 20), s6 = load4(sum + 24), s7 = load4(sum + 28);
  for (std::uint32_t y = y0; y < y1; ++y) {
    float* d = out + row_floats * y + j;
    const float* a = add[y] + j;
    const float* b = sub[y] + j;
    if (y + kAhead < y1) {
      // Rows lie a long stride apart: ask for the lines of a later row now.
      const float* pa = add[y + kAhead] + j;
      const float* pb = sub[y + kAhead] + j;
      float* pd = d + row_floats * kAhead;
      __builtin_prefetch(pa), __builtin_prefetch(pa + 16), __builtin_prefetch(pb), __builtin_prefetch(pb + 16);
      __builtin_prefetch(pd, 1), __builtin_prefetch(pd + 16, 1);
    }
    store4(d, sc * s0);
    store4(d + 4, sc * s1);
    store4(d + 8, sc * s2);
    store4(d + 12, sc * s3);
    store4(d + 16, sc * s4);
    store4(d + 20, sc * s5);
    store4(d + 24, sc * s6);
    store4(d + 28, sc * s7);
    s0 += load4(a) - load4(b);
    s1 += load4(a + 4) - load4(b + 4);
    s2 += load4(a + 8) - load4(b + 8);
    s3 += load4(a + 12) - load4(b + 12);
    s4 += load4(a + 16) - load4(b + 16);
    s5 += load4(a + 20) - load4(b + 20);
    s6 += load4(a + 24) - load4(b + 24);
    s7 += load4(a + 28) - load4(b + 28);
  }
  store4(sum, s0), store4(sum + 4, s1), store4(sum + 8, s2), store4(sum + 12, s3);
  store4(sum + 16, s4), store4(sum + 20, s5), store4(sum + 24, s6), store4(sum + 28, s7);
}

// Where the column sums of a box pass start anew: at image row 0 and at
// the rows a with (a + phase) % period == 0 (phase below period).
struct RestartGrid {
  std::int64_t period = 16, phase = 0;
  RestartGrid() = default;
  RestartGrid(std::int64_t r, std::int64_t phase_rows)
      : period(box_restart_period(r)), phase(((phase_rows % period) + period) % period) {}
  // Rows from the last fresh start at or before image row a >= 0 to a.
  std::int64_t back(std::int64_t a) const { return std::min((a + phase) % period, a); }
  bool at(std::int64_t a) const { return back(a) == 0; }
  // The next fresh start after image row a, or `rows` (the image's end).
  std::int64_t next(std::int64_t a, std::int64_t rows) const {
    return std::min(a + period - (a + phase) % period, rows);
  }
};

// The box filter of radius r > 0 along columns, reading row p of its input
// at rows[p], optionally after the same filter along rows. With the row pass
// the rows are filled as the column pass needs them and go round a ring, so
// no intermediate image is held; with wrapped edges rows 0 .. r and
// H − r .. H − 1 (the edges come back to them) are kept throughout instead. Each step
// runs, side by side, the column pass over one band of sweep_band() output rows and
// the row pass over the rows the next band brings into the window. Every
// source row is read before the output row of the same index is written, so
// out may be src. The column sums start anew where RestartGrid(r, phase)
// says, as in the banded blur.
void box_sweep(const float* src, float* out, Layout lay, std::int64_t r, std::int64_t phase, bool wrap,
               bool row_pass) {
  const std::size_t rf = lay.row_floats();
  const std::uint32_t H = lay.height;
  const float scale = box_scale(r);
  const RestartGrid grid(r, phase);
  const auto ur = static_cast<std::size_t>(r);
  const std::size_t kept = wrap ? 2 * ur + 1 : 0;
  const std::size_t last_ring_row = wrap ? H - ur - 1 : H - 1;  // in ring mode
  // The rows of the window of one band and of the band filled beside it.
  const std::uint32_t step = sweep_band(lay);
  const std::size_t slots = 2 * std::size_t{step} + 2 * ur + 1;
  const bool ring = row_pass && kept + slots < H;
  const std::size_t stride = ring_stride(rf);
  const PooledFloats held(row_pass ? (ring ? kept + slots : H) * stride : 0);
  std::vector<float*> rows(H);
  for (std::size_t p = 0; p < H; ++p) {
    std::size_t slot = p;
    if (ring) slot = wrap && p <= ur ? p : (wrap && p + ur >= H ? p + ur + 1 - H + ur : kept + p % slots);
    rows[p] = row_pass ? held.get() + stride * slot : const_cast<float*>(src) + rf * p;
  }
  auto row_at = [&](std::int64_t p) -> const float* {
    return rows[static_cast<std::size_t>(Image::edge_coord(p, H, wrap))];
  };
  std::vector<const float*> add(H), sub(H);
  for (std::uint32_t y = 0; y < H; ++y) {
    add[y] = row_at(static_cast<std::int64_t>(y) + r + 1);
    sub[y] = row_at(static_cast<std::int64_t>(y) - r);
  }
  std::vector<float> sums(rf);
  const std::size_t blocks = (rf + kLanes - 1) / kLanes;
  const std::uint32_t band = ring ? step : H;

  // Rows to fill: source and destination pointers, in groups of kRowGroup.
  std::vector<const float*> fill_src;
  std::vector<float*> fill_dst;
  auto to_fill = [&](std::size_t p) {
    fill_src.push_back(src + rf * p);
    fill_dst.push_back(rows[p]);
  };
  std::size_t filled = 0;  // rows [0, filled) are filled or kept
  auto fill_through = [&](std::uint64_t y1) {  // the rows output rows below y1 read
    const std::uint64_t need = std::min<std::uint64_t>(y1 + ur, last_ring_row);
    for (; filled <= need; ++filled) to_fill(filled);
  };
  if (ring) {
    if (wrap) {
      for (std::size_t p = 0; p <= ur; ++p) to_fill(p);
      for (std::size_t p = H - ur; p < H; ++p) to_fill(p);
      filled = ur + 1;
    }
    fill_through(std::min(H, band));
  } else if (row_pass) {
    for (std::size_t p = 0; p < H; ++p) to_fill(p);
  }
  // Step s fills the rows of band s and runs the column pass over band s − 1.
  for (std::uint32_t y0 = 0;; y0 += band) {
    const bool columns = y0 > 0;
    const std::uint32_t c0 = y0 - band;
    const std::uint32_t c1 = std::min(H, y0);
    const std::size_t groups = (fill_src.size() + kRowGroup - 1) / kRowGroup;
    par::for_each_index(groups + (columns ? blocks : 0), [&](std::size_t i) {
      if (i < groups) {
        const std::size_t k = i * kRowGroup;
        box_row_group(fill_src.data() + k, fill_dst.data() + k, std::min<std::size_t>(kRowGroup, fill_src.size() - k),
                      lay, r, wrap, scale);
        return;
      }
      const std::size_t j = (i - groups) * kLanes;
      const std::size_t n = std::min(kLanes, rf - j);
      float* sum = sums.data() + j;
      for (std::uint32_t y = c0; y < c1;) {
        if (grid.at(y)) {
          const auto at = static_cast<std::int64_t>(y);
          std::copy_n(row_at(at - r) + j, n, sum);
          for (std::int64_t p = at - r + 1; p <= at + r; ++p) {
            const float* s = row_at(p) + j;
            for (std::size_t k = 0; k < n; ++k) sum[k] += s[k];
          }
        }
        const auto y1 = static_cast<std::uint32_t>(std::min<std::int64_t>(c1, grid.next(y, H)));
        box_column_block(add.data(), sub.data(), out, rf, j, n, y, y1, scale, sum);
        y = y1;
      }
    });
    fill_src.clear();
    fill_dst.clear();
    if (y0 >= H) break;
    if (ring) fill_through(std::min<std::uint64_t>(H, std::uint64_t{y0} + 2 * band));
  }
}

// ------------------------------------------------------------ banded blur

// Box radii up to which the blur carries bands through all its passes;
// beyond, the fresh sums of the column passes lie so far apart that a band's
// margins would cost more than the sweeps over whole images.
constexpr std::int64_t kMaxBandRadius = 15;
// Rows in a run of the column pass: the running sums stay in registers over
// them, and the row pass after it takes them as one group.
constexpr unsigned kColumnRun = 4;

// One run of at most kColumnRun rows of a column pass over `floats` floats of
// each row: out[i] = scale · sum, then, for i < updates, sum += add[i] −
// sub[i]. With `taps` > 0 the sum is first taken anew over window[0 .. taps),
// else it is read from `sum`; it is left in `sum`.
struct ColumnRun {
  const float* const* window;
  std::size_t taps;
  const float* const* add;
  const float* const* sub;
  float* const* out;
  unsigned rows, updates;
  std::size_t floats;
  float scale;
  float* sum;
};

template <class T>
[[gnu::always_inline]] inline T load_lanes(const float* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
[[gnu::always_inline]] inline void store_lanes(float* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// T holds the lanes of one step along the row; each lane does what the
// scalar tail does, so every lane count gives the same bits. The run's
// pointers are copied to locals first: stores through them could otherwise
// change them, as far as the compiler knows, and it would reload them for
// every step.
template <class T, unsigned N>
[[gnu::always_inline]] inline void column_run_rows(const ColumnRun& g) {
  constexpr std::size_t W = sizeof(T) / sizeof(float);
  const float* add[N];
  const float* sub[N];
  float* out[N];
  for (unsigned i = 0; i < N; ++i) add[i] = g.add[i], sub[i] = g.sub[i], out[i] = g.out[i];
  const bool carry = g.updates == N;
  const std::size_t taps = g.taps, floats = g.floats;
  const float* const* window = g.window;
  float* const sum = g.sum;
  const float scale = g.scale;
  T sc;
  for (std::size_t l = 0; l < W; ++l) sc[l] = scale;
  auto step = [&](std::size_t j, T s) __attribute__((always_inline)) {
#pragma GCC unroll 4
    for (unsigned i = 0; i < N; ++i) {
      store_lanes(out[i] + j, sc * s);
      if (i + 1 < N || carry) s += load_lanes<T>(add[i] + j) - load_lanes<T>(sub[i] + j);
    }
    store_lanes(sum + j, s);
  };
  std::size_t j = 0;
  if (taps > 0) {
    for (; j + W <= floats; j += W) {
      T s = load_lanes<T>(window[0] + j);
      for (std::size_t l = 1; l < taps; ++l) s += load_lanes<T>(window[l] + j);
      step(j, s);
    }
  } else {
    for (; j + W <= floats; j += W) step(j, load_lanes<T>(sum + j));
  }
  for (; j < floats; ++j) {
    float s = taps > 0 ? window[0][j] : sum[j];
    for (std::size_t l = 1; l < taps; ++l) s += window[l][j];
    for (unsigned i = 0; i < N; ++i) {
      out[i][j] = scale * s;
      if (i + 1 < N || carry) s += add[i][j] - sub[i][j];
    }
    sum[j] = s;
  }
}

template <class T>
[[gnu::always_inline]] inline void column_run_lanes(const ColumnRun& g) {
  static_assert(kColumnRun == 4);
  switch (g.rows) {
    case 1: column_run_rows<T, 1>(g); break;
    case 2: column_run_rows<T, 2>(g); break;
    case 3: column_run_rows<T, 3>(g); break;
    default: column_run_rows<T, 4>(g); break;
  }
}

void column_run_plain(const ColumnRun& g) { column_run_lanes<F4>(g); }

#if defined(__x86_64__)
__attribute__((target("avx2"))) void column_run_avx2(const ColumnRun& g) { column_run_lanes<F8>(g); }
void column_run(const ColumnRun& g) {
  if (has_avx2())
    column_run_avx2(g);
  else
    column_run_plain(g);
}
#else
constexpr auto column_run = column_run_plain;
#endif

// One box radius of a band: its row pass fills a ring of rows, which its
// column pass reads. Rows are virtual: with wrapped edges they run on past
// the image's ends (row −1 is row H − 1), without they are image rows and
// reads beyond the ends are clamped.
struct BandStage {
  std::int64_t r;
  RestartGrid grid;
  float scale;
  std::size_t slots;
  float* ring;
  float* sum;
  std::int64_t col_begin, col_end, col_next;  // rows the column pass gives
  std::int64_t row_begin, row_end, row_next;  // rows the row pass fills
};

// The three box passes of one band of output rows [b0, b1), rows, then
// columns, per radius, with rows handed from pass to pass in runs of
// kColumnRun. The column pass of each radius starts at a fresh sum at or
// before the first row the next radius needs, so the band's results are those
// of the separate passes. A band may stop short of b1 (at a fresh sum of the
// last radius), its earlier passes having run at most a few rows on past
// what its last rows read.
class BoxBand {
 public:
  BoxBand(const float* src, float* out, Layout lay, const std::array<std::int64_t, 3>& radii,
          const std::array<std::int64_t, 3>& phases, bool wrap,
          std::span<float> scratch, std::uint32_t b0, std::uint32_t b1)
      : src_(src), out_(out), lay_(lay), rf_(lay.row_floats()), stride_(ring_stride(rf_)), wrap_(wrap) {
    float* at = scratch.data();
    temp_ = at;
    at += stride_ * kColumnRun;
    std::int64_t lo = b0, hi = b1;  // rows the next radius reads
    for (std::size_t k = 3; k-- > 0;) {
      BandStage& s = stages_[k];
      s.r = radii[k];
      s.grid = RestartGrid(s.r, phases[k]);
      s.scale = box_scale(s.r);
      s.slots = static_cast<std::size_t>(2 * s.r) + 2 * kColumnRun;
      s.sum = at;
      at += stride_;
      s.ring = at;
      at += stride_ * s.slots;
      s.col_begin = s.col_next = restart_at_or_before(lo, s.grid);
      s.col_end = hi;
      s.row_begin = s.col_begin - s.r;
      s.row_end = s.col_end + s.r;
      if (!wrap_) s.row_begin = std::max<std::int64_t>(s.row_begin, 0), s.row_end = std::min<std::int64_t>(s.row_end, H());
      s.row_next = s.row_begin;
      lo = s.row_begin, hi = s.row_end;
    }
  }

  // Floats of scratch a band needs.
  static std::size_t scratch_floats(Layout lay, const std::array<std::int64_t, 3>& radii) {
    std::size_t rows = kColumnRun;
    for (std::int64_t r : radii) rows += 1 + static_cast<std::size_t>(2 * r) + 2 * kColumnRun;
    return rows * ring_stride(lay.row_floats());
  }

  // Writes the output rows from b0 up to `limit`, then on to each further
  // limit more() gives, until it gives 0. Limits lie on fresh sums of the
  // last radius (or at b1) and never past b1.
  template <class More>
  void run(std::uint32_t limit, More&& more) {
    BandStage& last = stages_[2];
    float* rows[kColumnRun];
    for (; limit != 0; limit = more()) {
      last.col_end = limit;
      while (last.col_next < last.col_end) {
        for (unsigned i = 0; i < kColumnRun; ++i)
          rows[i] = out_ + rf_ * static_cast<std::size_t>(std::min(last.col_next + i, last.col_end - 1));
        column(2, rows);
      }
    }
  }

 private:
  std::int64_t H() const { return lay_.height; }
  std::int64_t image_row(std::int64_t v) const { return wrap_ ? Image::edge_coord(v, lay_.height, true) : v; }
  bool restarts(std::int64_t v, const RestartGrid& grid) const { return grid.at(image_row(v)); }
  std::int64_t restart_at_or_before(std::int64_t v, const RestartGrid& grid) const {
    return v - grid.back(image_row(v));
  }
  std::int64_t next_restart_after(std::int64_t v, const RestartGrid& grid) const {
    const std::int64_t a = image_row(v);
    return v + grid.next(a, H()) - a;
  }

  // Row v of the ring of stage k (filled already).
  float* ring_row(const BandStage& s, std::int64_t v) const {
    if (!wrap_) v = std::clamp<std::int64_t>(v, 0, H() - 1);
    const auto slot = static_cast<std::size_t>(((v % static_cast<std::int64_t>(s.slots)) + static_cast<std::int64_t>(s.slots)) %
                                               static_cast<std::int64_t>(s.slots));
    return s.ring + stride_ * slot;
  }

  // Runs the row pass of stage k until row v is in its ring.
  void fill_through(std::size_t k, std::int64_t v) {
    BandStage& s = stages_[k];
    const float* from[kColumnRun];
    float* to[kColumnRun];
    while (s.row_next <= v && s.row_next < s.row_end) {
      std::int64_t first = s.row_next, count = 0;
      if (k == 0) {
        count = std::min<std::int64_t>(kColumnRun, s.row_end - first);
        for (std::int64_t i = 0; i < count; ++i)
          from[i] = src_ + rf_ * static_cast<std::size_t>(Image::edge_coord(first + i, lay_.height, wrap_));
      } else {
        float* runs[kColumnRun];
        for (unsigned i = 0; i < kColumnRun; ++i) runs[i] = temp_ + stride_ * i;
        const BandStage& prev = stages_[k - 1];
        const std::int64_t at = prev.col_next;
        const unsigned n = column(k - 1, runs);
        // Rows before the first this stage reads come of the column pass's fresh start only.
        first = std::max(at, s.row_begin);
        count = at + n - first;
        for (std::int64_t i = 0; i < count; ++i) from[i] = runs[first - at + i];
      }
      for (std::int64_t i = 0; i < count; ++i) to[i] = ring_row(s, first + i);
      if (count > 0) box_row_group(from, to, static_cast<std::size_t>(count), lay_, s.r, wrap_, s.scale);
      s.row_next = std::max(s.row_next, first + count);
    }
  }

  // The next run of the column pass of stage k into rows[0 ..); returns its length.
  unsigned column(std::size_t k, float* const* rows) {
    BandStage& s = stages_[k];
    const std::int64_t v = s.col_next;
    const std::int64_t end = std::min({s.col_end, next_restart_after(v, s.grid), v + std::int64_t{kColumnRun}});
    const auto n = static_cast<unsigned>(end - v);
    const bool fresh = v == s.col_begin || restarts(v, s.grid);
    const bool carry = end < s.col_end && !restarts(end, s.grid);
    fill_through(k, (carry ? end : end - 1) + s.r);
    const float* window[2 * kMaxBandRadius + 1];
    const float* add[kColumnRun];
    const float* sub[kColumnRun];
    if (fresh)
      for (std::int64_t l = 0; l <= 2 * s.r; ++l) window[l] = ring_row(s, v - s.r + l);
    for (unsigned i = 0; i < n; ++i) {
      add[i] = ring_row(s, v + i + s.r + 1);
      sub[i] = ring_row(s, v + i - s.r);
    }
    column_run({.window = window, .taps = fresh ? static_cast<std::size_t>(2 * s.r + 1) : 0, .add = add, .sub = sub,
                .out = rows, .rows = n, .updates = carry ? n : n - 1, .floats = rf_, .scale = s.scale, .sum = s.sum});
    s.col_next = end;
    return n;
  }

  const float* src_;
  float* out_;
  Layout lay_;
  std::size_t rf_, stride_;
  bool wrap_;
  float* temp_;
  std::array<BandStage, 3> stages_;
};

// Bands start on multiples of the last radius' restart period, where its
// column sums start anew; where bands begin and end changes no bit of the
// result. Their earlier passes start the later radii's reach above their
// first row, where the phases of box_blur_phases put a fresh sum of each,
// and run on a few rows past their last; bands are tall: the threads share
// the image out in chunks of that period, each starting on a part of at
// least kMinBand rows and walking down it as one band; a thread whose part
// is done takes over half of what is left of the largest other part, as a
// band of its own (par::for_each_stretch). A thread held up by other work
// so leaves its rows to the others, and on one thread the whole image is
// one band.
constexpr std::size_t kMinBand = 128;

// The threads that a parallel loop started here may use.
std::size_t loop_threads() {
  return std::min(par::worker_slots(), tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
}

}  // namespace

std::atomic<std::size_t> blur_runners{0};

namespace {

// The blur of the three box radii (each 1 .. kMaxBandRadius) in bands of
// output rows.
void box_bands(const float* src, float* out, Layout lay, const std::array<std::int64_t, 3>& radii, bool wrap) {
  const std::array<std::int64_t, 3> phases = box_blur_phases(radii);
  const std::uint32_t H = lay.height;
  const auto align = static_cast<std::size_t>(box_restart_period(radii[2]));
  const std::size_t chunks = (std::size_t{H} + align - 1) / align;
  const std::size_t set = blur_runners.load(std::memory_order_relaxed);
  const std::size_t runners = set > 0 ? set : std::clamp<std::size_t>(chunks * align / kMinBand, 1, loop_threads());
  const std::size_t scratch = BoxBand::scratch_floats(lay, radii);
  auto rows_to = [&](std::size_t chunk_end) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(H, chunk_end * align));
  };
  par::for_each_stretch(chunks, runners, [&](std::size_t first, auto&& next) {
    const PooledFloats held(scratch);
    // The band is laid out as if it ran to the last row: where it ends
    // depends on the other threads.
    BoxBand band(src, out, lay, radii, phases, wrap, {held.get(), scratch}, rows_to(first), H);
    band.run(rows_to(first + 1), [&] {
      const std::size_t c = next();
      return c < chunks ? rows_to(c + 1) : 0u;
    });
  });
}

// Σ kernel[l] · tap(l)[i] over l in [0, taps), accumulated from 0 in order of
// l, into dst[i] for i < n ≤ kLanes.
template <class Tap>
void dot_block(Tap tap, const float* kernel, std::size_t taps, float* dst, std::size_t n) {
  if (n < kLanes) {
    for (std::size_t i = 0; i < n; ++i) {
      float a = 0.f;
      for (std::size_t l = 0; l < taps; ++l) a += kernel[l] * tap(l)[i];
      dst[i] = a;
    }
    return;
  }
  F4 a0{}, a1{}, a2{}, a3{}, a4{}, a5{}, a6{}, a7{};
  for (std::size_t l = 0; l < taps; ++l) {
    const F4 w = splat4(kernel[l]);
    const float* p = tap(l);
    a0 += w * load4(p);
    a1 += w * load4(p + 4);
    a2 += w * load4(p + 8);
    a3 += w * load4(p + 12);
    a4 += w * load4(p + 16);
    a5 += w * load4(p + 20);
    a6 += w * load4(p + 24);
    a7 += w * load4(p + 28);
  }
  store4(dst, a0), store4(dst + 4, a1), store4(dst + 8, a2), store4(dst + 12, a3);
  store4(dst + 16, a4), store4(dst + 20, a5), store4(dst + 24, a6), store4(dst + 28, a7);
}

// The kernel along one row (tap l at offset l − r pixels) over its floats
// [f0, f1), written to dst[0 .. f1 − f0); positions outside the row follow
// the edge mode.
void convolve_row(const float* s, float* dst, Layout lay, std::size_t f0, std::size_t f1,
                  std::span<const float> kernel, std::size_t taps, std::int64_t r, bool wrap) {
  const unsigned C = lay.channels;
  const auto L = static_cast<std::int64_t>(lay.width);
  // Floats whose whole window lies inside the row.
  const std::size_t in0 = static_cast<std::size_t>(std::min(r, L)) * C;
  const auto last = static_cast<std::int64_t>(taps) - 1 - r;  // offset of the last tap
  const std::size_t in1 = static_cast<std::size_t>(std::max<std::int64_t>(L - std::max<std::int64_t>(last, 0), 0)) * C;
  for (std::size_t j = f0; j < f1;) {
    const std::size_t n = std::min(kLanes, f1 - j);
    if (j >= in0 && j + n <= in1) {
      const float* base = s + j - static_cast<std::size_t>(r) * C;
      dot_block([&](std::size_t l) { return base + l * C; }, kernel.data(), taps, dst + (j - f0), n);
    } else {
      for (std::size_t i = j; i < j + n; ++i) {
        const auto x = static_cast<std::int64_t>(i / C);
        const std::size_t c = i % C;
        float a = 0.f;
        for (std::size_t l = 0; l < taps; ++l) {
          const std::int64_t q = line_coord(x + static_cast<std::int64_t>(l) - r, lay.width, wrap);
          a += kernel[l] * s[static_cast<std::size_t>(q) * C + c];
        }
        dst[i - f0] = a;
      }
    }
    j += n;
  }
}

// The exact kernel along rows, then along columns, in tiles of kBand rows by
// kStrip floats: a tile runs its input rows (its own rows and r beyond each
// side) through the row pass into a ring of 2r + 1 strip rows, and each
// output row reads its column window from the ring. Tiles are independent;
// rows near a tile's edge go through the row pass once per tile that needs
// them, with the same results.
void gaussian_tiles(const float* src, float* out, Layout lay, std::span<const float> kernel, std::int64_t r,
                    bool wrap) {
  const std::size_t rf = lay.row_floats();
  const std::uint32_t H = lay.height;
  const std::size_t taps = kernel.size();
  const std::size_t strips = (rf + kStrip - 1) / kStrip;
  const std::size_t bands = (H + kBand - 1) / kBand;
  par::for_each_index(strips * bands, [&](std::size_t t) {
    const std::size_t f0 = (t % strips) * kStrip;
    const std::size_t f1 = std::min(rf, f0 + kStrip);
    const std::size_t w = f1 - f0;
    const auto y0 = static_cast<std::int64_t>(t / strips) * kBand;
    const std::int64_t y1 = std::min<std::int64_t>(H, y0 + kBand);
    const std::size_t stride = ring_stride(w);
    std::vector<float> ring(taps * stride);
    std::vector<const float*> window(taps);
    for (std::int64_t q = 0; q < y1 - y0 + static_cast<std::int64_t>(taps) - 1; ++q) {
      const std::int64_t p = y0 - r + q;
      const float* s = src + rf * static_cast<std::size_t>(Image::edge_coord(p, H, wrap));
      convolve_row(s, ring.data() + static_cast<std::size_t>(q) % taps * stride, lay, f0, f1, kernel, taps, r, wrap);
      const std::int64_t first = q - static_cast<std::int64_t>(taps) + 1;  // window start of output row y0 + first
      if (first < 0) continue;
      for (std::size_t l = 0; l < taps; ++l)
        window[l] = ring.data() + (static_cast<std::size_t>(first) + l) % taps * stride;
      float* d = out + rf * static_cast<std::size_t>(y0 + first) + f0;
      for (std::size_t j = 0; j < w; j += kLanes)
        dot_block([&](std::size_t l) { return window[l] + j; }, kernel.data(), taps, d + j, std::min(kLanes, w - j));
    }
  });
}

}  // namespace

// ------------------------------------------------------------------ blur

std::int64_t box_restart_period(std::int64_t r) {
  const auto window = static_cast<std::uint64_t>(2 * sane_radius(r) + 2);
  return static_cast<std::int64_t>(std::max<std::uint64_t>(16, std::bit_ceil(window)));
}

std::array<std::int64_t, 3> box_blur_phases(const std::array<std::int64_t, 3>& radii) {
  return {radii[1] + radii[2], radii[2], 0};
}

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
  const Layout lay = layout_of(image);
  if (sigma >= 3.f) {
    std::array<std::int64_t, 3> radii = box_blur_radii(sigma);
    for (std::int64_t& r : radii) r = sane_radius(r);
    if (std::ranges::all_of(radii, [](std::int64_t r) { return r >= 1 && r <= kMaxBandRadius; })) {
      ImageBuffer out(image.width(), image.height(), image.color());
      box_bands(image.data(), out.data(), lay, radii, wrap);
      return std::move(out).publish();
    }
    // Three sweeps of a row pass streamed into a column pass; the first
    // writes the result buffer, the others work in it in place.
    std::optional<ImageBuffer> out;
    const float* src = image.data();
    const std::array<std::int64_t, 3> phases = box_blur_phases(radii);
    for (std::size_t k = 0; k < 3; ++k) {
      if (radii[k] == 0) continue;
      if (!out) out.emplace(image.width(), image.height(), image.color());
      box_sweep(src, out->data(), lay, radii[k], phases[k], wrap, true);
      src = out->data();
    }
    if (!out) return image;
    return std::move(*out).publish();
  }
  const std::vector<float> kernel = gaussian_kernel(sigma);
  ImageBuffer out(image.width(), image.height(), image.color());
  gaussian_tiles(image.data(), out.data(), lay, kernel, static_cast<std::int64_t>(kernel.size() / 2), wrap);
  return std::move(out).publish();
}

Image gaussian_blur_pass(const Image& image, std::span<const float> kernel, std::int64_t r,
                         bool horizontal, bool wrap) {
  r = sane_radius(r);
  const std::size_t taps = std::min<std::size_t>(kernel.size(), 2 * static_cast<std::size_t>(r) + 1);
  const Layout lay = layout_of(image);
  const std::size_t rf = lay.row_floats();
  if (horizontal)
    return Image::from_row_fn(image.width(), image.height(), image.color(), [&](std::uint32_t y, std::span<float> dst) {
      convolve_row(image.row(y), dst.data(), lay, 0, rf, kernel, taps, r, wrap);
    });
  const std::uint32_t H = image.height();
  return Image::from_row_fn(image.width(), H, image.color(), [&](std::uint32_t y, std::span<float> dst) {
    std::vector<const float*> window(taps);
    for (std::size_t l = 0; l < taps; ++l)
      window[l] = image.row(static_cast<std::uint32_t>(Image::edge_coord(
          static_cast<std::int64_t>(y) + static_cast<std::int64_t>(l) - r, H, wrap)));
    for (std::size_t j = 0; j < rf; j += kLanes)
      dot_block([&](std::size_t l) { return window[l] + j; }, kernel.data(), taps, dst.data() + j,
                std::min(kLanes, rf - j));
  });
}

Image box_blur_pass(const Image& image, std::int64_t r, bool horizontal, bool wrap, std::int64_t phase) {
  r = sane_radius(r);
  if (r == 0) return image;
  const Layout lay = layout_of(image);
  if (horizontal) {
    const float scale = box_scale(r);
    return Image::from_row_fn(image.width(), image.height(), image.color(), [&](std::uint32_t y, std::span<float> dst) {
      const float* s = image.row(y);
      float* d = dst.data();
      box_row_group(&s, &d, 1, lay, r, wrap, scale);
    });
  }
  ImageBuffer out(image.width(), image.height(), image.color());
  box_sweep(image.data(), out.data(), lay, r, phase, wrap, false);
  return std::move(out).publish();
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
void line_transform(std::span<const float> f, float* d, std::uint32_t* nearest, std::vector<double>& fd,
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
    if constexpr (Nearest) nearest[q] = fd[v[k]] < kDistanceFar ? static_cast<std::uint32_t>(v[k]) : kNoSeed;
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
  DistanceLine out{std::vector<float>(f.size()), std::vector<std::uint32_t>(f.size(), kNoSeed)};
  std::vector<double> fd, z;
  std::vector<std::size_t> v;
  line_transform<true>(f, out.d.data(), out.nearest.data(), fd, v, z);
  return out;
}

namespace {

// Columns go through the line transform in groups of this many neighbours,
// so that the mask is read and the results are written a row segment at a
// time instead of one float per row.
constexpr std::size_t kColumnGroup = 16;

template <bool Nearest>
DistanceField distance_field_impl(const Image& mask, bool tiling) {
  const std::uint32_t W = mask.width(), H = mask.height();
  const std::size_t C = tiling ? 3 : 1;
  const std::size_t count = std::size_t{W} * H;
  const float far = static_cast<float>(kDistanceFar);
  // Column results, row-major like the image: the row pass reads a row of
  // them contiguously. Nearest positions along a column line (< 3 · 8192)
  // and pixel indices (< 8192²) fit 32 bits.
  std::vector<float> col_d(count);
  std::vector<std::uint32_t> col_n(Nearest ? count : 0);
  const std::size_t groups = (W + kColumnGroup - 1) / kColumnGroup;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, groups), [&](const tbb::blocked_range<std::size_t>& range) {
    const std::size_t L = C * H;
    std::vector<float> block(kColumnGroup * H), block_d(kColumnGroup * H), f(L), d(L);
    std::vector<std::uint32_t> block_n(Nearest ? kColumnGroup * H : 0);
    std::vector<std::uint32_t> nn(Nearest ? L : 0);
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
          std::copy_n(nn.begin() + static_cast<std::ptrdiff_t>(keep), H,
                      block_n.begin() + static_cast<std::ptrdiff_t>(k * H));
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
    std::vector<std::uint32_t> nn(Nearest ? L : 0);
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
          const std::uint32_t m = nn[keep + x];
          std::uint32_t result = kNoSeed;
          if (m != kNoSeed) {
            const std::uint32_t xs = m % W;
            const std::uint32_t t = col_row[xs];
            if (t != kNoSeed) result = xs + W * (t % H);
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
    const std::uint32_t n = tracked ? field.nearest[i] : kNoSeed;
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
