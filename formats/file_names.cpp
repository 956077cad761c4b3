#include "formats/file_names.hpp"

#include <unicode/uchar.h>

#include "core/text.hpp"

namespace olv {

namespace {

bool is_letter_or_digit(char32_t c) noexcept {
  const auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  const std::int8_t type = u_charType(u);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  if (const std::size_t sep = text.rfind('/'); sep != std::string_view::npos) text.remove_prefix(sep + 1);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char u = decode_utf8(text, i);
    const std::size_t len = u.length ? u.length : 1;
    const bool keep = u.length && (u.code == '.' || u.code == '_' || u.code == '-' || u.code == ' ' ||
                                   is_letter_or_digit(u.code));
    if (keep)
      out.append(text.substr(i, len));
    else
      out += '_';
    i += len;
  }
  const std::size_t first = out.find_first_not_of('.');
  out.erase(0, first == std::string::npos ? out.size() : first);
  if (out.empty()) return "resource";
  return out;
}

}  // namespace olv
