/*
 * Builds file names by walking UTF-8 text one character at a time, a malformed byte counting as
 * one character. Export names are expanded from their pattern first and cleaned last, so the
 * inserted texts go through the same rules as the pattern.
 */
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

// Goes through `text` once and never rescans what it inserted. `from` must not be empty, or the
// position would never advance.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string lower_prefix(std::string_view text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0, n = 0; i < text.size() && n < count; ++n) {
    const Utf8Char u = decode_utf8(text, i);
    // A length of 0 marks a malformed byte; stepping over one byte keeps the loop moving.
    const std::size_t len = u.length ? u.length : 1;
    out.append(text.substr(i, len));
    i += len;
  }
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "a.tar.gz" gives "gz", while a name ending in "." gives an empty extension, not "bin".
std::string resource_file_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return "bin";
  return lower_prefix(file_name.substr(dot + 1), 16);
}

std::string sanitize_file_name(std::string_view text) {
  // Must run before the loop, which would turn the separators into "_" and keep the folders in the
  // name.
  if (const std::size_t sep = text.find_last_of("/\\"); sep != std::string_view::npos) text.remove_prefix(sep + 1);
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
  // Finding no other character means the name is empty or all dots, as in "..", so everything is
  // erased and the fallback applies.
  const std::size_t first = out.find_first_not_of('.');
  out.erase(0, first == std::string::npos ? out.size() : first);
  if (out.empty()) return "resource";
  return out;
}

std::string export_file_name(std::string_view pattern, std::string_view graph, std::string_view identifier,
                             std::string_view usage) {
  // Each step works on the previous result, so a "$(usage)" inside the graph name is expanded too.
  std::string s = replace_all(pattern, "$(graph)", graph);
  s = replace_all(s, "$(identifier)", identifier);
  s = replace_all(s, "$(usage)", usage);
  // A separator in an inserted text cuts off all before it: "$(graph)_x" with graph "a/b" gives
  // "b_x".
  return sanitize_file_name(s);
}

}  // namespace olv
