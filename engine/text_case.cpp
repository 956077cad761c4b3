#include "engine/text_case.hpp"

#include <unicode/uchar.h>

#include "core/text.hpp"

namespace olv {

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(text, i);
    if (c.length == 0) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c.code))));
    i += c.length;
  }
  return out;
}

}  // namespace olv
