// The eight-lane levels kernels (see tone_levels.hpp), for processors with
// AVX2 and FMA.
#include <utility>

#include "nodes/atomic/tone_levels.hpp"

namespace olv::tone_detail {

#if defined(__x86_64__)
namespace levels_wide {

template <unsigned Pows, bool Color, bool Step>
[[gnu::target("avx2,fma")]] void row(const float* in, float* out, std::size_t n, const LevelsLanes<v4f>& k) {
  if constexpr (Color) levels_row_color<Pows, Step, lanes::v8f>(in, out, n, k);
  else levels_row_grey<(Pows > 0), Step, lanes::v8f>(in, out, n, k);
}

}  // namespace levels_wide

LevelsRow levels_row_wide(unsigned pows, bool color, bool step) {
  using namespace levels_wide;
  if (!color) {
    if (pows > 0) return step ? &row<1, false, true> : &row<1, false, false>;
    return step ? &row<0, false, true> : &row<0, false, false>;
  }
  return [&]<unsigned... M>(std::integer_sequence<unsigned, M...>) {
    constexpr LevelsRow with_step[] = {&row<M, true, true>...};
    constexpr LevelsRow without_step[] = {&row<M, true, false>...};
    return step ? with_step[pows] : without_step[pows];
  }(std::make_integer_sequence<unsigned, 16>{});
}
#else
LevelsRow levels_row_wide(unsigned, bool, bool) { return nullptr; }
#endif

}  // namespace olv::tone_detail
