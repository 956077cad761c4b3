#pragma once
// The row kernels of levels, one for every choice that is constant for a
// cook. They are many (a colour kernel for each set of channels with a
// midtone power), so the four-lane and the eight-lane ones are compiled in
// files of their own, apart from the rest of the tonal nodes.
#include <cstddef>
#include <utility>

#include "nodes/atomic/tone_kernels.hpp"

namespace olv::tone_detail {

using LevelsRow = void (*)(const float*, float*, std::size_t, const LevelsLanes<v4f>&);

// The kernel of four lanes (any x86-64) or of eight (AVX2 and FMA; null
// where there is none). Pows: the mask of channels with a midtone power,
// bit 1 << c for channel c (colour, below 16), or whether there is one
// (grey, 0 or 1). Step: whether some channel's input range is empty.
LevelsRow levels_row_narrow(unsigned pows, bool color, bool step);
LevelsRow levels_row_wide(unsigned pows, bool color, bool step);

// The choice among one lane width's kernels, Kernels::row<Pows, Color, Step>,
// for the two functions above.
template <class Kernels>
LevelsRow pick_levels_row(unsigned pows, bool color, bool step) {
  if (!color) {
    if (pows > 0) return step ? &Kernels::template row<1, false, true> : &Kernels::template row<1, false, false>;
    return step ? &Kernels::template row<0, false, true> : &Kernels::template row<0, false, false>;
  }
  return [&]<unsigned... M>(std::integer_sequence<unsigned, M...>) {
    constexpr LevelsRow with_step[] = {&Kernels::template row<M, true, true>...};
    constexpr LevelsRow without_step[] = {&Kernels::template row<M, true, false>...};
    return step ? with_step[pows] : without_step[pows];
  }(std::make_integer_sequence<unsigned, 16>{});
}

}  // namespace olv::tone_detail
