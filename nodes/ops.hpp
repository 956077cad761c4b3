#pragma once
// Separable line operations on images: the Gaussian blur (exact kernels for
// small deviations, three box passes of running sums from a deviation of 3
// up) and the exact Euclidean distance transform with nearest-seed tracking.
// Every pass runs its lines on the data-parallel pool; each output float is
// written by one task, so results never depend on the number of threads.
//
// All functions may throw std::bad_alloc when an image or line buffer cannot
// be allocated; nothing here catches it.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "image/image.hpp"

namespace olv {

// ------------------------------------------------------------------ blur

// Radii of the three box passes that approximate a Gaussian of deviation
// sigma (meant for sigma ≥ 3).
std::array<std::int64_t, 3> box_blur_radii(float sigma);

// Exact Gaussian kernel of radius ceil(3 sigma): 2r + 1 weights for offsets
// −r .. r, normalized to sum 1 (meant for 0.05 < sigma < 3).
std::vector<float> gaussian_kernel(float sigma);

// Rows from one fresh start of the box filter's column sum to the next: at
// row 0 and at the rows y with (y + phase) a multiple of it, the running sum
// is taken anew over its window instead of carried, so that stretches of rows
// filter apart from each other with the same bits, and the rounding a
// running sum gathers stays within one stretch. A power of two, at least 16
// and at least 2r + 2.
std::int64_t box_restart_period(std::int64_t r);

// The phases of the column sums of the blur's three box radii r1, r2, r3:
// r2 + r3, r3 and 0. The last radius' sums start anew at multiples of its
// period, and each earlier radius' as many rows above those as the later
// radii reach: a band of rows starting at a multiple of the last period,
// carried through all six passes, then begins each at a fresh sum, without
// rows run only to reach one.
std::array<std::int64_t, 3> box_blur_phases(const std::array<std::int64_t, 3>& radii);

// Blurs by deviation sigma in pixels, keeping size and colour mode. Returns
// the image shared when sigma is not above 0.05 or not finite; sigma is
// limited to the image's larger side. The result is bit for bit that of the
// separate passes below (rows, then columns, per box radius with the phase
// box_blur_phases gives it, or per kernel), which the blur streams through
// rings of rows instead of whole images: with box radii up to 15 each band
// of output rows is carried through all six box passes before it is written.
Image blur_image(const Image& image, bool wrap, float sigma);

// The number of runners among which blur_image shares the rows of its box
// passes (par::for_each_stretch): 0, the default, for one per thread a loop
// may use (and at least 128 rows each). Tests set more to have bands start
// and end at other rows on any number of threads, which must change no bit.
extern std::atomic<std::size_t> blur_runners;

// Convolves rows (horizontal) or columns with `kernel` (2r + 1 weights).
Image gaussian_blur_pass(const Image& image, std::span<const float> kernel, std::int64_t r,
                         bool horizontal, bool wrap);

// Running-sum box filter of window 2r + 1 along rows or columns; returns the
// image shared when r is 0 (a negative r counts as 0). Along columns the sum
// starts anew at row 0 and where box_restart_period(r) and the phase say.
Image box_blur_pass(const Image& image, std::int64_t r, bool horizontal, bool wrap, std::int64_t phase = 0);

// Unsharp mask with strength k against a blur of deviation 1: k · (s − b) + s
// per colour channel, alpha kept.
Image sharpen_image(const Image& image, bool wrap, float k);

// ------------------------------------------------------------------ distance

// "No seed" in nearest-seed indices (line positions and pixel indices both
// fit 32 bits: lines are at most 3 · 8192 long, images 8192²).
inline constexpr std::uint32_t kNoSeed = std::numeric_limits<std::uint32_t>::max();
// The squared distance of samples without a seed: 1e20 as a 32-bit float.
inline constexpr double kDistanceFar = static_cast<double>(1e20f);

// One line through the squared-distance transform.
struct DistanceLine {
  std::vector<float> d;              // squared distances
  std::vector<std::uint32_t> nearest;  // index of the nearest seed, or kNoSeed; empty when untracked
};

// d[q] = min over p of (q − p)² + f[p], arithmetic in 64-bit floats.
std::vector<float> squared_distance_line(std::span<const float> f);
// The same, also giving for each q the p that achieves it (kNoSeed where f[p]
// is the far value); equally near seeds resolve to the lower index.
DistanceLine squared_distance_line_nearest(std::span<const float> f);

// Squared distance of every pixel to the nearest seed (grey value above 0.5)
// of a grey mask, and optionally the flat index x + W·y of that seed. With
// `tiling` distances are measured around the torus.
struct DistanceField {
  std::uint32_t width = 0, height = 0;
  std::vector<float> d;
  std::vector<std::uint32_t> nearest;  // empty unless tracked
};
DistanceField distance_field(const Image& grey_mask, bool tiling, bool track_nearest);

// Grey falloff clamp(1 − √d / radius, 0, 1).
Image distance_falloff_image(const DistanceField& field, float radius);

// Each pixel within `radius` of a seed takes the source colour at its nearest
// seed (darkened by the falloff, alpha kept, when `combine`); pixels farther
// away or without a seed are 0. The result has the source's colour mode.
// Needs a field with tracked nearest seeds.
Image distance_spread_image(const DistanceField& field, const Image& source, float radius,
                            bool combine);

}  // namespace olv
