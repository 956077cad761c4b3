/*
 * Fills a PowTable for one exponent. The choice of way and the reduced exponent come first, since
 * entries, coefficients and floor all follow from them.
 */
#include "nodes/atomic/lanes_pow.hpp"

#include <cmath>

namespace olv::lanes {

void make_pow_table(float e, PowTable& table) {
  table.single = e <= 4.0f;
  double reduced = e;
  int squarings = 0;
  // Each halving is undone by one squaring at the end: e = 10 goes through 5 and 2.5 to 1.25, with
  // squarings = 3.
  while (!table.single && reduced > 2.0 && squarings < 64) {
    reduced /= 2.0;
    ++squarings;
  }
  table.squarings = squarings;
  // c_j^-e' for the buckets' six-bit reciprocals (see lanes_pow.hpp).
  double inverse[PowTable::kBuckets];
  for (std::uint32_t j = 0; j < PowTable::kBuckets; ++j) {
    const double centre = 1.0 + (j + 0.5) / PowTable::kBuckets;
    // Must be the same c_j that pow_reduce finds, or r would not fit the entry: for j = 0, 64 /
    // 1.015625 rounds to 63, so c_0 = 63/64.
    inverse[j] = std::pow(std::nearbyint(64.0 / centre) / 64.0, -reduced);
  }
  const double scale = table.single ? 64.0 : 0.0;
  for (std::uint32_t row = 0; row < PowTable::kRows; ++row) {
    // (2^(row - 151))^e': the power of two's exponent times e' is exact.
    const double power = row == 0 ? 0.0 : std::exp2(reduced * (static_cast<double>(row) - 151.0) + scale);
    double* entries = table.entries + row * PowTable::kBuckets;
    for (std::uint32_t j = 0; j < PowTable::kBuckets; ++j) {
      const double entry = power * inverse[j];
      if (table.single) {
        const float pair[2] = {static_cast<float>(entry), static_cast<float>(entry - static_cast<float>(entry))};
        std::memcpy(&entries[j], pair, sizeof pair);
      } else {
        entries[j] = entry;
      }
    }
  }
  // C(e', k) for k = 0 .. 5, stored from the highest.
  double binomial = 1.0;
  for (int k = 0; k < 6; ++k) {
    for (double& lane : table.coef[5 - k]) lane = binomial;
    // The single way adds the term for k = 0 as the high float itself, and coef_single has no row
    // for k = 5.
    if (k > 0 && k < 5)
      for (float& lane : table.coef_single[4 - k]) lane = static_cast<float>(binomial);
    binomial = binomial * (reduced - k) / (k + 1);
  }
  // Three squarings give 2^-19, whose eighth power is 2^-152.
  const double floor = squarings > 0 ? std::exp2(-152.0 / std::ldexp(1.0, squarings)) : 0.0;
  for (double& lane : table.floor) lane = floor;
}

}  // namespace olv::lanes
