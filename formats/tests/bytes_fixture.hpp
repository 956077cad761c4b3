#pragma once
// Bytes of a text, for fixtures of every kind.
#include <cstdint>
#include <string_view>
#include <vector>

namespace olv::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

}  // namespace olv::test
