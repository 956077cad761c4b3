#pragma once
// Resource bytes embedded in an SBS document: Base64 of the byte count (four
// bytes, big-endian) followed by the zlib stream of the bytes.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace olv {

// Standard Base64 alphabet with padding, no line breaks.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);

// The embedded form of `bytes` (fewer than 2^32 of them), compressed at zlib
// level 6; an error text when compression fails.
std::expected<std::string, std::string> encode_embedded_data(std::span<const std::uint8_t> bytes);

}  // namespace olv
