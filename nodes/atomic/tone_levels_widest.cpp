// The sixteen-lane levels kernels (see tone_levels.hpp), for processors with
// AVX-512.
#include "nodes/atomic/tone_levels.hpp"

namespace olv::tone_detail {

#if defined(__x86_64__)
namespace {

struct WidestLevels {
  // The kernels are instantiated for v16f, yet their constants still arrive as LevelsLanes<v4f>,
  // which keeps the row signature equal to that of the narrower versions.
  template <unsigned Pows, bool Color, Ramp R>
  [[gnu::target(OLV_LANES_WIDEST_TARGET)]] static void row(const float* in, float* out, std::size_t n,
                                                           const LevelsLanes<v4f>& k, bool streamed) {
    if constexpr (Color) levels_row_color<Pows, R, lanes::v16f>(in, out, n, k, streamed);
    else levels_row_grey<(Pows > 0), R, lanes::v16f>(in, out, n, k, streamed);
  }
};

}  // namespace

LevelsRow levels_row_widest(unsigned pows, bool color, Ramp ramp) {
  return pick_levels_row<WidestLevels>(pows, color, ramp);
}
#else
// Elsewhere the answer is null whatever the arguments, so it must be checked before it is used as
// a row function.
LevelsRow levels_row_widest(unsigned, bool, Ramp) { return nullptr; }
#endif

}  // namespace olv::tone_detail
