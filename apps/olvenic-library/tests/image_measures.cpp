/*
 * Walks cooked images pixel by pixel and reduces them to numbers the tests compare with limits.
 * Pixels are read through `row(y)` at `x * channels`, so channel 0 is the value measured unless a
 * function takes more channels. Sums are kept in double while the pixels are float, and the
 * spreads and correlations come from running sums of values, squares and products, mostly in a
 * single pass. The functions keep no state between calls; `line_steps` builds on
 * `line_difference`, and the others work directly on the pixels.
 */
#include "apps/olvenic-library/tests/image_measures.hpp"

#include <algorithm>
#include <cmath>

namespace olv::library {

double line_difference(const Image& im, std::uint32_t a, std::uint32_t b, bool rows) {
  const std::uint32_t n = rows ? im.width() : im.height();
  const std::uint32_t c = im.channels();
  double sum = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const float va = rows ? im.row(a)[i * c] : im.row(i)[a * c];
    const float vb = rows ? im.row(b)[i * c] : im.row(i)[b * c];
    sum += std::fabs(double(va) - double(vb));
  }
  return sum / n;
}

// Treats the lines as a ring: with 4 columns the interior pairs are 0-1, 1-2 and 2-3, and the seam
// is 3-0. `interior` holds a sum until it is divided by the n - 1 pairs, so the image needs at
// least two lines.
LineSteps line_steps(const Image& im, bool rows) {
  const std::uint32_t n = rows ? im.height() : im.width();
  LineSteps s;
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    const double d = line_difference(im, i, i + 1, rows);
    s.interior += d;
    s.sharpest = std::max(s.sharpest, d);
  }
  s.interior /= (n - 1);
  s.seam = line_difference(im, n - 1, 0, rows);
  return s;
}

ValueRange first_channel_range(const Image& im) {
  // The bounds start inverted, far outside image values, so the first finite pixel replaces both.
  ValueRange r{1e30f, -1e30f};
  for (std::uint32_t y = 0; y < im.height(); ++y)
    for (std::uint32_t x = 0; x < im.width(); ++x) {
      const float v = im.row(y)[x * im.channels()];
      // Stops at the first value that is not finite; `lo` and `hi` then cover only the pixels
      // before it.
      if (!std::isfinite(v)) {
        r.finite = false;
        r.x = x;
        r.y = y;
        return r;
      }
      r.lo = std::min(r.lo, v);
      r.hi = std::max(r.hi, v);
    }
  return r;
}

Spread spread_of(const Image& im) {
  double sum = 0, squares = 0;
  for (std::uint32_t y = 0; y < im.height(); ++y)
    for (std::uint32_t x = 0; x < im.width(); ++x) {
      const double v = im.row(y)[x * im.channels()];
      sum += v;
      squares += v * v;
    }
  const double n = double(im.width()) * im.height();
  const double mean = sum / n;
  // On a nearly flat image rounding can leave the variance slightly below 0, and the square root
  // would then be NaN; the clamp gives 0.
  return {mean, std::sqrt(std::max(squares / n - mean * mean, 0.0))};
}

Spread spread_of(const std::vector<double>& values) {
  // Returns zeros here because the mean below would otherwise be 0 / 0.
  if (values.empty()) return {};
  double sum = 0, squares = 0;
  for (const double v : values) sum += v, squares += v * v;
  const double n = double(values.size());
  const double mean = sum / n;
  return {mean, std::sqrt(std::max(squares / n - mean * mean, 0.0))};
}

Spread spread_of_first_channels(const Image& im) {
  // At most three channels are averaged, so alpha stays out of the grey value, and a one-channel
  // image gives its own value.
  const std::uint32_t c = im.channels(), used = std::min(c, 3u);
  double sum = 0, squares = 0;
  for (std::uint32_t y = 0; y < im.height(); ++y)
    for (std::uint32_t x = 0; x < im.width(); ++x) {
      double v = 0;
      for (std::uint32_t k = 0; k < used; ++k) v += im.row(y)[x * c + k];
      v /= used;
      sum += v;
      squares += v * v;
    }
  const double n = double(im.width()) * im.height(), mean = sum / n;
  return {mean, std::sqrt(std::max(squares / n - mean * mean, 0.0))};
}

float largest_difference(const Image& a, const Image& b) {
  // The huge result makes a check against an ordinary tolerance fail, and it keeps the loops from
  // reading past the smaller image.
  if (a.width() != b.width() || a.height() != b.height()) return 1e30f;
  float d = 0;
  for (std::uint32_t y = 0; y < a.height(); ++y)
    for (std::uint32_t x = 0; x < a.width(); ++x)
      for (std::uint32_t c = 0; c < std::min(a.channels(), b.channels()); ++c)
        d = std::max(d, std::fabs(a.row(y)[x * a.channels() + c] - b.row(y)[x * b.channels() + c]));
  return d;
}

// Uses the width as the extent both ways, so the image must be square. The results are sums, not
// means: at 128 pixels each line adds 127 differences to `interior` and one to `seam`, so a caller
// has to divide `interior` by n - 1 before comparing them.
WrapSteps wrap_steps(const Image& im, std::uint32_t c, bool rows) {
  const std::uint32_t n = im.width(), ch = im.channels();
  WrapSteps s;
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t j = 0; j < n; ++j) {
      const float v = rows ? im.row(j)[i * ch + c] : im.row(i)[j * ch + c];
      if (!std::isfinite(v)) {
        s.finite = false;
        return s;
      }
      // Wraps the last pixel's neighbour to 0, and k == 0 is what marks a difference as the
      // seam's.
      const std::uint32_t k = (j + 1) % n;
      const float w = rows ? im.row(k)[i * ch + c] : im.row(i)[k * ch + c];
      (k == 0 ? s.seam : s.interior) += std::fabs(double(v) - double(w));
    }
  return s;
}

// Decodes each channel from [0, 1] to [-1, 1] and sums the vectors of a block. The sum is not
// divided by the pixel count because normalising it cancels that factor. A 1024-pixel map with
// `block` 4 gives 256 x 256 normals, comparable with a 256-pixel map at `block` 1.
double normal_variation(const Image& normal, std::uint32_t block) {
  const std::uint32_t side = normal.width() / block, c = normal.channels();
  double sx = 0, sy = 0, squares = 0;
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      double v[3] = {0, 0, 0};
      for (std::uint32_t j = 0; j < block; ++j)
        for (std::uint32_t i = 0; i < block; ++i)
          for (std::uint32_t k = 0; k < 3; ++k) v[k] += 2.0 * normal.row(y * block + j)[(x * block + i) * c + k] - 1.0;
      const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      const double nx = v[0] / length, ny = v[1] / length;
      sx += nx;
      sy += ny;
      squares += nx * nx + ny * ny;
    }
  const double n = double(side) * side;
  // The variance of x plus that of y, under one root.
  return std::sqrt(std::max(squares / n - (sx / n) * (sx / n) - (sy / n) * (sy / n), 0.0));
}

double share_tilted_past(const Image& normal, double degrees) {
  // A normal leans further than the angle when its unit z is below the angle's cosine: for 37
  // degrees, below about 0.8.
  const double limit = std::cos(degrees * 3.14159265358979 / 180);
  const std::uint32_t c = normal.channels();
  std::size_t past = 0;
  for (std::uint32_t y = 0; y < normal.height(); ++y)
    for (std::uint32_t x = 0; x < normal.width(); ++x) {
      const float* p = normal.row(y) + x * c;
      const double nx = 2.0 * p[0] - 1, ny = 2.0 * p[1] - 1, nz = 2.0 * p[2] - 1;
      const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
      // A zero-length normal has no direction; it is not counted as tilted but still counts in the
      // total.
      past += length > 0 && nz / length < limit ? 1 : 0;
    }
  return double(past) / (double(normal.width()) * normal.height());
}

SeenSmall seen_small(const Image& small, const Image& large) {
  // Both images are taken as square, the large side a multiple of the small: 1024 against 128
  // gives f = 8, so 64 large pixels are averaged for each small one.
  const std::uint32_t side = small.width(), f = large.width() / side;
  double difference = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      double sum = 0;
      for (std::uint32_t j = 0; j < f; ++j)
        for (std::uint32_t i = 0; i < f; ++i) sum += large.row(f * y + j)[(f * x + i) * large.channels()];
      const double a = sum / (f * f), b = small.row(y)[x * small.channels()];
      sa += a;
      sb += b;
      saa += a * a;
      sbb += b * b;
      sab += a * b;
      difference += std::fabs(a - b);
    }
  const double n = double(side) * side;
  // `brightness` lets lighter and darker pixels cancel, while `difference` does not. The last
  // value is the covariance over the root of the two variances.
  return {difference / n, std::fabs(sa - sb) / n,
          (sab / n - sa / n * sb / n) / std::sqrt((saa / n - sa / n * sa / n) * (sbb / n - sb / n * sb / n))};
}

double correlation(const Image& a, const Image& b, bool folded) {
  const std::uint32_t side = a.width(), ca = a.channels(), cb = b.channels();
  auto mean_of = [&](const Image& im, std::uint32_t c) {
    double sum = 0;
    for (std::uint32_t y = 0; y < side; ++y)
      for (std::uint32_t x = 0; x < side; ++x) sum += im.row(y)[x * c];
    return sum / (double(side) * side);
  };
  // Folding needs each image's mean beforehand, hence the extra pass. With a mean of 0.5, the
  // values 0.2 and 0.8 both fold to 0.3.
  const double ma = folded ? mean_of(a, ca) : 0, mb = folded ? mean_of(b, cb) : 0;
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      double u = a.row(y)[x * ca], v = b.row(y)[x * cb];
      if (folded) {
        u = std::fabs(u - ma);
        v = std::fabs(v - mb);
      }
      sa += u;
      sb += v;
      saa += u * u;
      sbb += v * v;
      sab += u * v;
    }
  const double n = double(side) * side;
  const double va = saa / n - sa / n * sa / n, vb = sbb / n - sb / n * sb / n;
  // A flat image has no variance to divide by and counts as uncorrelated.
  return va > 0 && vb > 0 ? (sab / n - sa / n * sb / n) / std::sqrt(va * vb) : 0;
}

double flattest_block(const Image& im, std::uint32_t block) {
  const std::uint32_t side = im.width(), c = im.channels();
  auto deviation = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t n) {
    double sum = 0, squares = 0;
    for (std::uint32_t y = y0; y < y0 + n; ++y)
      for (std::uint32_t x = x0; x < x0 + n; ++x) {
        const double v = im.row(y)[x * c];
        sum += v;
        squares += v * v;
      }
    const double count = double(n) * n, mean = sum / count;
    return std::sqrt(std::max(squares / count - mean * mean, 0.0));
  };
  const double whole = deviation(0, 0, side);
  // Starting from the whole image's deviation keeps the ratio at 1 or less, and gives 1 when no
  // block fits.
  double flattest = whole;
  // Only complete blocks are measured; a remainder at the right or bottom is skipped.
  for (std::uint32_t y = 0; y + block <= side; y += block)
    for (std::uint32_t x = 0; x + block <= side; x += block) flattest = std::min(flattest, deviation(x, y, block));
  return whole > 0 ? flattest / whole : 0;
}

double level_share(const Image& im) {
  const std::uint32_t w = im.width(), h = im.height(), c = im.channels();
  std::size_t level = 0;
  // The comparison is exact and adds 0 or 1. A flat run of 8 pixels between other values scores 7,
  // as its last pixel differs from the next.
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) level += im.row(y)[x * c] == im.row(y)[((x + 1) % w) * c];
  return double(level) / (double(w) * h);
}

std::vector<float> sorted_first_channel(const Image& im) {
  const std::uint32_t c = im.channels();
  std::vector<float> v;
  v.reserve(std::size_t(im.width()) * im.height());
  for (std::uint32_t y = 0; y < im.height(); ++y)
    for (std::uint32_t x = 0; x < im.width(); ++x) v.push_back(im.row(y)[x * c]);
  // Sorting needs values that compare consistently, so the image must hold no NaN.
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<double> luminances(const Image& colour) {
  std::vector<double> lum;
  for (std::uint32_t y = 0; y < colour.height(); ++y)
    for (std::uint32_t x = 0; x < colour.width(); ++x) {
      const float* c = colour.row(y) + x * colour.channels();
      // The weights sum to 1, so white gives 1. They apply to linear values, and nothing is
      // decoded here; the image needs at least three channels.
      lum.push_back(0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]);
    }
  return lum;
}

}  // namespace olv::library
