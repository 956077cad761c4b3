#pragma once
// RFC 3339 date-times ("2024-05-01T12:34:56Z", "2024-05-01t12:34:56.5+02:00").

#include <cstdint>
#include <optional>
#include <string_view>

namespace vrell::update {

// Whole seconds since the Unix epoch (UTC; fractions dropped toward the past)
// of an RFC 3339 date-time; none for any other text. The date and time are
// separated by "T", "t" or a space; the offset is "Z", "z" or +hh:mm / -hh:mm;
// a leap second (:60) counts as the second before it.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

}  // namespace vrell::update
