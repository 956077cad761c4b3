#pragma once
// Resource bytes embedded in an SBS document: Base64 of the byte count (four
// bytes, big-endian) followed by the zlib stream of the bytes.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace olv {

// Standard Base64 alphabet with padding, no line breaks.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);

// The embedded form of `bytes` (fewer than 2^32 of them), compressed at zlib
// level 6; an error text when compression fails.
std::expected<std::string, std::string> encode_embedded_data(std::span<const std::uint8_t> bytes);

// Strict standard Base64: padding required, trailing bits zero, nothing but
// the alphabet. The error text describes the first fault.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

// Most bytes one embedded resource may unpack to.
inline constexpr std::uint64_t kMaxEmbeddedResourceBytes = 268435456;

// The bytes of an embedded `strdata` text (white space anywhere is ignored).
// The declared length must not exceed `limit`; inflation never produces more
// than the declared length plus one byte. The error text is the reason inside
// "its embedded data is damaged ({})".
std::expected<std::vector<std::uint8_t>, std::string> decode_embedded_data(std::string_view strdata,
                                                                           std::uint64_t limit);

}  // namespace olv
