// The eight-lane levels kernels (see tone_levels.hpp), for processors with
// AVX2 and FMA.
#include "nodes/atomic/tone_levels.hpp"

namespace olv::tone_detail {

#if defined(__x86_64__)
namespace {

struct WideLevels {
  // The attribute enables AVX2 and FMA for this function, so a pointer to it may be called only on
  // a processor that has both.
  template <unsigned Pows, bool Color, Ramp R>
  [[gnu::target("avx2,fma")]] static void row(const float* in, float* out, std::size_t n, const LevelsLanes<v4f>& k,
                                               bool streamed) {
    if constexpr (Color) levels_row_color<Pows, R, lanes::v8f>(in, out, n, k, streamed);
    else levels_row_grey<(Pows > 0), R, lanes::v8f>(in, out, n, k, streamed);
  }
};

}  // namespace

LevelsRow levels_row_wide(unsigned pows, bool color, Ramp ramp) {
  return pick_levels_row<WideLevels>(pows, color, ramp);
}
#else
// Off x86-64 there is no eight-lane kernel and the result is null, so a caller has to test it
// before calling through it.
LevelsRow levels_row_wide(unsigned, bool, Ramp) { return nullptr; }
#endif

}  // namespace olv::tone_detail
