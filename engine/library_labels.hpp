#pragma once
// Capitalisation of the words of library labels.
#include <string>
#include <string_view>

namespace olv {

// The text with its first character in upper case: a .. z as ASCII, from
// U+00B5 on by the full Unicode mapping (U+00DF gives "SS"); anything else,
// and the rest of the text, unchanged.
std::string capitalize_first(std::string_view text);

}  // namespace olv
