/*
 * Capitalises a label by decoding its first UTF-8 character, mapping that alone and copying the
 * remaining bytes.
 */
#include "engine/library_labels.hpp"

#include "core/text.hpp"
#include "eval/ports.hpp"

namespace olv {

std::string capitalize_first(std::string_view text) {
  std::string out;
  if (text.empty()) return out;
  const Utf8Char first = decode_utf8(text, 0);
  // A zero length leaves no character to map, so the text is returned whole.
  if (first.length == 0) return std::string(text);
  out.reserve(text.size() + 2);
  if (first.code >= 0xB5 || (first.code >= 'a' && first.code <= 'z')) append_upper_case(out, first.code);
  else out.append(text.substr(0, first.length));
  out.append(text.substr(first.length));
  return out;
}

}  // namespace olv
