/*
 * Runs the vector power kernels over plain float arrays: pow_narrow fills the four-lane results,
 * which first_unfaithful then measures with ulps against std::pow in double.
 */
#include "nodes/tests/atomic_tone_powers.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "nodes/atomic/lanes_pow.hpp"

namespace olv::atomic_tone_test {

// Neighbouring non-negative floats have consecutive bit patterns, so the integer difference counts
// steps: 0x3f7fffff (0.99999994) against 0x3f800000 (1.0) gives 1.
int ulps(float a, float b) { return std::abs(std::bit_cast<std::int32_t>(a) - std::bit_cast<std::int32_t>(b)); }

bool pow_narrow(const std::vector<float>& ts, const lanes::PowTable& table, std::vector<float>& out) {
  using lanes::v4f;
  const lanes::PowTable* const tables[3] = {&table, &table, &table};
  bool same = true;
  for (std::size_t i = 0; i < ts.size(); i += 12) {
    v4f t[3];
    for (std::size_t j = 0; j < 3; ++j) t[j] = lanes::load<v4f>(&ts[i + 4 * j]);
    // Taken before the grouped call, which overwrites t in place.
    const v4f alone = lanes::pow_unit(t[1], table);
    lanes::pow_unit(t, tables);
    for (std::size_t j = 0; j < 3; ++j) lanes::store<v4f>(&out[i + 4 * j], t[j]);
    // Compares bits, so +0 and -0 differ; a mismatch doesn't end the loop, and out is still filled
    // completely.
    same = same && std::memcmp(&alone, &t[1], sizeof alone) == 0;
  }
  return same;
}

std::size_t first_unfaithful(const std::vector<float>& ts, float e, const std::vector<float>& got) {
  for (std::size_t i = 0; i < ts.size(); ++i) {
    const float want = static_cast<float>(std::pow(static_cast<double>(ts[i]), static_cast<double>(e)));
    if (ulps(got[i], want) > 1) return i;
  }
  return ts.size();
}

#if defined(__x86_64__)
// Copies 3 × 8 floats (96 bytes) each way, so t and out need no vector alignment.
[[gnu::target("avx2,fma")]] void pow_wide(const float* t, const lanes::PowTable& table, float* out) {
  lanes::v8f tv[3];
  const lanes::PowTable* const tables[3] = {&table, &table, &table};
  std::memcpy(tv, t, sizeof tv);
  lanes::pow_unit(tv, tables);
  std::memcpy(out, tv, sizeof tv);
}
[[gnu::target(OLV_LANES_WIDEST_TARGET)]] void pow_widest(const float* t, const lanes::PowTable& table, float* out) {
  lanes::v16f tv[3];
  const lanes::PowTable* const tables[3] = {&table, &table, &table};
  std::memcpy(tv, t, sizeof tv);
  lanes::pow_unit(tv, tables);
  std::memcpy(out, tv, sizeof tv);
}
#endif

}  // namespace olv::atomic_tone_test
