#pragma once
// Case folding for the filters of the library listings.
#include <string>
#include <string_view>

namespace olv {

// The text with every character mapped to its simple Unicode lower case (one
// character for one, as u_tolower does); ASCII takes a fast path and bytes
// that form no valid UTF-8 sequence are kept as they are.
std::string unicode_lower(std::string_view text);
// The same into `out`, replacing its content (its capacity is reused).
void unicode_lower_into(std::string_view text, std::string& out);

}  // namespace olv
