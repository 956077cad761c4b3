#pragma once
// The code points the toolkit draws as icons, ascending: the private-use
// characters it has a picture for.
#include <vector>

#include "vrell-libs/toolkit/text/icons.hpp"

namespace vrell::tk::text {

inline std::vector<char32_t> drawn_icons() {
  std::vector<char32_t> out;
  for (char32_t c = 0xE000; c <= 0xF8FF; ++c)
    if (has_icon(c)) out.push_back(c);
  return out;
}

}  // namespace vrell::tk::text
