// The library tests' walks over every pixel of a cooked image: its range,
// spread, neighbour differences and seams, and comparisons of two images.
// They run over images of up to 1024 x 1024 pixels, for every graph of the
// folder, and are compiled optimised in a unit of their own
// (image_measures.cpp), unlike the rest of the test code.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.hpp"

namespace olv::library {

// Mean absolute difference of channel 0 between columns a and b (or rows,
// `rows`).
double line_difference(const Image& im, std::uint32_t a, std::uint32_t b, bool rows);

// The differences of channel 0 between neighbouring columns (or rows):
// their mean and largest inside the image, and the seam's, the last line
// against the first.
struct LineSteps {
  double interior = 0, sharpest = 0, seam = 0;
};
LineSteps line_steps(const Image& im, bool rows);

// The smallest and largest value of channel 0, and the first pixel (row by
// row) that is not finite, if any.
struct ValueRange {
  float lo = 0, hi = 0;
  bool finite = true;
  std::uint32_t x = 0, y = 0;
};
ValueRange first_channel_range(const Image& im);

// Mean and standard deviation of channel 0 (`spread_of`), or of the grey
// value, the mean of the first three channels of a colour image
// (`spread_of_first_channels`).
struct Spread {
  double mean = 0, deviation = 0;
};
Spread spread_of(const Image& im);
Spread spread_of_first_channels(const Image& im);
// Mean and standard deviation of a list of measures (0 and 0 for none).
Spread spread_of(const std::vector<double>& values);

// Largest difference of any channel of two images of one size (1e30 for
// images of other sizes).
float largest_difference(const Image& a, const Image& b);

// Channel c's summed absolute differences between each pixel and its
// neighbour along the rows (down the columns, `rows`), wrapping around:
// inside the image, and across the seam; false `finite` when a value of the
// channel is not finite.
struct WrapSteps {
  double interior = 0, seam = 0;
  bool finite = true;
};
WrapSteps wrap_steps(const Image& im, std::uint32_t c, bool rows);

// How much a normal map's normals vary: the spread of their unit x and y
// about their mean, the normals first averaged over blocks of `block`
// pixels (as a large map is seen at a smaller size).
double normal_variation(const Image& normal, std::uint32_t block);

// The share of a normal map's pixels whose normal leans further than
// `degrees` from straight up.
double share_tilted_past(const Image& normal, double degrees);

// Channel 0 of `small` against `large` averaged down to its size: the
// mean absolute difference per pixel, the difference of the two means, and
// the correlation (1 when the small map shows the large one's features
// where it does).
struct SeenSmall {
  double difference = 0, brightness = 0, correlation = 0;
};
SeenSmall seen_small(const Image& small, const Image& large);
inline double seen_small_correlation(const Image& small, const Image& large) {
  return seen_small(small, large).correlation;
}

// The correlation of channel 0 of two images of one size: of their values,
// or (`folded`) of each value's distance from its image's mean, which is
// high for two noises folded from the same shapes (a noise and its ridges,
// or two ridged noises) even where the values themselves are not.
double correlation(const Image& a, const Image& b, bool folded);

// The spread (standard deviation) of channel 0 in the flattest block of
// `block` x `block` pixels (the image cut into such blocks), as a share of
// the whole image's: near 0 where a noise has a flat patch.
double flattest_block(const Image& im, std::uint32_t block);

// The share of pixels whose channel 0 is exactly the same as the next one
// along the row (wrapping around): near 1 for flat cells of one value.
double level_share(const Image& im);

// Channel 0 of every pixel, from darkest to brightest: its quantiles.
std::vector<float> sorted_first_channel(const Image& im);

// The luminance of each pixel of a linear colour image, row by row.
std::vector<double> luminances(const Image& colour);

}  // namespace olv::library
