// The eight-lane levels kernels (see tone_levels.hpp), for processors with
// AVX2 and FMA.
#include "nodes/atomic/tone_levels.hpp"

namespace olv::tone_detail {

#if defined(__x86_64__)
namespace {

struct WideLevels {
  template <unsigned Pows, bool Color, bool Step>
  [[gnu::target("avx2,fma")]] static void row(const float* in, float* out, std::size_t n,
                                              const LevelsLanes<v4f>& k) {
    if constexpr (Color) levels_row_color<Pows, Step, lanes::v8f>(in, out, n, k);
    else levels_row_grey<(Pows > 0), Step, lanes::v8f>(in, out, n, k);
  }
};

}  // namespace

LevelsRow levels_row_wide(unsigned pows, bool color, bool step) {
  return pick_levels_row<WideLevels>(pows, color, step);
}
#else
LevelsRow levels_row_wide(unsigned, bool, bool) { return nullptr; }
#endif

}  // namespace olv::tone_detail
