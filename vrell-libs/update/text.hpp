#pragma once
// Update texts: "{name}" placeholders and the check of links handed to the
// user's web browser.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrell::update {

// (name, value) pairs that fill a text's placeholders.
using TextPairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace vrell::update
