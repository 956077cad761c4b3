// The eight-lane levels kernels (see tone_levels.hpp), for processors with
// AVX2 and FMA.
#include "core/sanitizers.hpp"
#include "nodes/atomic/tone_levels.hpp"

namespace olv::tone_detail {

#if defined(__x86_64__)
namespace {

// GCC's option; clang has no such attribute and schedules on its own. The
// checked build leaves it out: it adds a sixth of the file's compile time
// there, where the kernels' speed does not matter.
#if defined(__clang__) || OLV_ADDRESS_SANITIZER
#define OLV_LEVELS_SCHEDULED
#else
#define OLV_LEVELS_SCHEDULED gnu::optimize("schedule-insns", "sched-pressure")
#endif

struct WideLevels {
  // With the first scheduling pass (off by default on x86-64), register
  // pressure in mind: it interleaves the independent chains of the power
  // before registers are allocated, where the later pass alone leaves them
  // waiting on each other's latencies. Measured about 5% faster; the same
  // operations, so the same bits.
  template <unsigned Pows, bool Color, Ramp R>
  [[gnu::target("avx2,fma"), OLV_LEVELS_SCHEDULED]] static void row(const float* in, float* out, std::size_t n,
                                                                    const LevelsLanes<v4f>& k, bool streamed) {
    if constexpr (Color) levels_row_color<Pows, R, lanes::v8f>(in, out, n, k, streamed);
    else levels_row_grey<(Pows > 0), R, lanes::v8f>(in, out, n, k, streamed);
  }
};

}  // namespace

LevelsRow levels_row_wide(unsigned pows, bool color, Ramp ramp) {
  return pick_levels_row<WideLevels>(pows, color, ramp);
}
#else
LevelsRow levels_row_wide(unsigned, bool, Ramp) { return nullptr; }
#endif

}  // namespace olv::tone_detail
