// The four-lane levels kernels (see tone_levels.hpp).
#include "nodes/atomic/tone_levels.hpp"

namespace olv::tone_detail {
namespace {

struct NarrowLevels {
  template <unsigned Pows, bool Color, Ramp R>
  static void row(const float* in, float* out, std::size_t n, const LevelsLanes<v4f>& k, bool streamed) {
    // Grey kernels learn only whether Pows is above zero, so Pows of 1 and 3 share the same grey
    // row, while colour rows get a kernel for each count.
    if constexpr (Color) levels_row_color<Pows, R, v4f>(in, out, n, k, streamed);
    else levels_row_grey<(Pows > 0), R, v4f>(in, out, n, k, streamed);
  }
};

}  // namespace

LevelsRow levels_row_narrow(unsigned pows, bool color, Ramp ramp) {
  return pick_levels_row<NarrowLevels>(pows, color, ramp);
}

}  // namespace olv::tone_detail
