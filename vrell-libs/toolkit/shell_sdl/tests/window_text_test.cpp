/*
 * Checks that window_system_text leaves fitting texts alone and never exceeds its byte limit or
 * splits a character.
 */
#include <gtest/gtest.h>

#include <string>

#include "vrell-libs/toolkit/shell_sdl/window_system.hpp"

namespace vrell::tk::sdl {
namespace window_text_test {

TEST(WindowSystemText, LongTextsAreCutBetweenCharactersToTheirBound) {
  const std::string ellipsis = "\u2026";
  const std::string arabic = "\xd8\xb9";  // two bytes
  struct Case {
    std::string text;
    std::size_t max;
    std::string want;
  };
  // In the fourth case 9 - 3 leaves 6 bytes, but byte 6 is the second half of the character
  // starting at 5, so 5 bytes stay and the result has 8.
  const Case cases[] = {
      {"Olvenic", 1024, "Olvenic"},
      {std::string(1024, 'x'), 1024, std::string(1024, 'x')},
      {std::string(17'000'000, 'x'), 1024, std::string(1021, 'x') + ellipsis},
      // The cut falls inside a character: the whole character goes.
      {"x" + arabic + arabic + arabic + arabic + arabic, 9, "x" + arabic + arabic + ellipsis},
      {"abcdef", 2, ""},
  };
  for (const Case& c : cases) {
    // Only 40 bytes go into the trace, so a failure does not print 17 million.
    SCOPED_TRACE(c.text.substr(0, 40));
    const std::string got = window_system_text(c.text, c.max);
    EXPECT_EQ(got, c.want);
    EXPECT_LE(got.size(), c.max);
  }
}

}  // namespace window_text_test
}  // namespace vrell::tk::sdl
