/*
 * Decodes and validates UTF-8 and trims Unicode white space. The decoder reports a bad sequence as
 * length 0, which makes validation fail and makes trimming stop. Trimmed results are views into
 * the caller's text and must not outlive it.
 */
#include "core/text.hpp"

#include <cstdint>
#include <cstring>

namespace olv {

Utf8Char decode_utf8(std::string_view s, std::size_t i) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  if (i >= s.size()) return {0, 0};
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len;
  char32_t code;
  // The smallest code that needs this many bytes. Anything lower is an overlong form: C0 80
  // decodes to 0, which is below 0x80, and is refused.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, code = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, code = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  if (i + len > s.size()) return {0, 0};
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (b & 0x3F);
  }
  // Surrogates, D800 to DFFF, are not characters of their own and are invalid in UTF-8 even when
  // their bytes are well formed.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 0};
  return {code, len};
}

bool is_valid_utf8(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    // Runs of ASCII bytes are skipped eight at a time.
    while (s.size() - i >= 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      // A set top bit means that one of the eight bytes is not ASCII; the steps below then advance
      // to it one byte at a time.
      if ((w & 0x8080808080808080u) != 0) break;
      i += 8;
    }
    if (i == s.size()) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(s, i);
    if (c.length == 0) return false;
    i += c.length;
  }
  return true;
}

std::string_view trim_unicode_start(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    const Utf8Char c = decode_utf8(s, i);
    if (c.length == 0 || !is_unicode_white_space(c.code)) break;
    i += c.length;
  }
  return s.substr(i);
}

std::string_view trim_unicode_end(std::string_view s) noexcept {
  std::size_t end = s.size();
  while (end > 0) {
    // Find the start of the last sequence (at most 4 bytes back).
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    const Utf8Char c = decode_utf8(s, start);
    // The decoded length must cover exactly the bytes stepped over. A stray continuation byte at
    // the end fails this test, so trimming stops there and keeps it.
    if (c.length != end - start || !is_unicode_white_space(c.code)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim_unicode(std::string_view s) noexcept {
  return trim_unicode_end(trim_unicode_start(s));
}

}  // namespace olv
