#pragma once
// The row kernels of levels, one for every choice that is constant for a
// cook. They are many (a colour kernel for each set of channels with a
// midtone power), so those of each lane width are compiled in a file of
// their own, apart from the rest of the tonal nodes.
#include <cstddef>
#include <utility>

#include "nodes/atomic/tone_kernels.hpp"

namespace olv::tone_detail {

// (in, out, width, constants, streamed: the row is written with streaming
// stores, out then 16-byte aligned.)
using LevelsRow = void (*)(const float*, float*, std::size_t, const LevelsLanes<v4f>&, bool);

// The kernel of four lanes (any x86-64), of eight (AVX2 and FMA) or of
// sixteen (AVX-512; null where there is none). Pows: the mask of channels with a midtone power,
// bit 1 << c for channel c (colour, below 16), or whether there is one
// (grey, 0 or 1). Ramp: how the input range is mapped (levels_ramp).
LevelsRow levels_row_narrow(unsigned pows, bool color, Ramp ramp);
LevelsRow levels_row_wide(unsigned pows, bool color, Ramp ramp);
LevelsRow levels_row_widest(unsigned pows, bool color, Ramp ramp);

// The choice among one lane width's kernels, Kernels::row<Pows, Color, Ramp>,
// for the functions above.
template <class Kernels>
LevelsRow pick_levels_row(unsigned pows, bool color, Ramp ramp) {
  const auto by_ramp = [ramp](LevelsRow general, LevelsRow step, LevelsRow unit) {
    return ramp == Ramp::step ? step : ramp == Ramp::unit ? unit : general;
  };
  if (!color) {
    if (pows > 0)
      return by_ramp(&Kernels::template row<1, false, Ramp::general>, &Kernels::template row<1, false, Ramp::step>,
                     &Kernels::template row<1, false, Ramp::unit>);
    return by_ramp(&Kernels::template row<0, false, Ramp::general>, &Kernels::template row<0, false, Ramp::step>,
                   &Kernels::template row<0, false, Ramp::unit>);
  }
  return [&]<unsigned... M>(std::integer_sequence<unsigned, M...>) {
    constexpr LevelsRow general[] = {&Kernels::template row<M, true, Ramp::general>...};
    constexpr LevelsRow step[] = {&Kernels::template row<M, true, Ramp::step>...};
    constexpr LevelsRow unit[] = {&Kernels::template row<M, true, Ramp::unit>...};
    return by_ramp(general[pows], step[pows], unit[pows]);
  }(std::make_integer_sequence<unsigned, 16>{});
}

}  // namespace olv::tone_detail
