/*
 * Lower-cases UTF-8 in two phases sharing one index: a scan over the copy in the output, then a
 * rebuild of the tail from the source.
 */
#include "engine/text_case.hpp"

#include <unicode/uchar.h>

#include "core/text.hpp"

namespace olv {

std::string unicode_lower(std::string_view text) {
  std::string out;
  unicode_lower_into(text, out);
  return out;
}

// `text` must not view `out`: the tail is read from `text` after `out` has been cut.
void unicode_lower_into(std::string_view text, std::string& out) {
  out.assign(text);
  std::size_t i = 0;
  // ASCII in place; the rest, from the first other byte, character by
  // character.
  for (; i < out.size(); ++i) {
    const char c = out[i];
    if (static_cast<unsigned char>(c) >= 0x80) break;
    if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
  }
  if (i == out.size()) return;
  // Lower case can differ in byte length (U+0130, two bytes, becomes a one-byte i), so the tail is
  // appended, not overwritten.
  out.resize(i);
  while (i < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(text, i);
    // Stepping one byte guarantees progress and retries decoding at the next.
    if (c.length == 0) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c.code))));
    i += c.length;
  }
}

}  // namespace olv
