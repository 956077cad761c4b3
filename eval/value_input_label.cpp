// Readable labels made from identifiers.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <string>

#include "core/text.hpp"
#include "eval/ports.hpp"

namespace olv {

// Appends the upper-case form of one character as UTF-8. The full mapping is used, so one
// character can become several; if it cannot be mapped, it is appended unchanged.
void append_upper_case(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c));
    return;
  }
  UChar src[2] = {};
  int32_t n = 0;
  UBool error = false;
  // ICU works on UTF-16, where a character beyond 0xFFFF takes two units; `n` becomes 1 or 2.
  U16_APPEND(src, n, 2, static_cast<UChar32>(c), error);
  UChar dst[16];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t len = u_strToUpper(dst, 16, src, n, "", &status);
  // The returned length is the one needed, which may exceed the buffer, so it must be checked
  // before `dst` is read.
  if (error || U_FAILURE(status) || len > 16) {
    append_utf8(out, c);
    return;
  }
  // U16_NEXT advances `i` itself, by two units for a surrogate pair.
  for (int32_t i = 0; i < len;) {
    UChar32 u;
    U16_NEXT(dst, i, len, u);
    append_utf8(out, static_cast<char32_t>(u));
  }
}

namespace {

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
bool is_lowercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }
bool is_uppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }

}  // namespace

// Works in one pass: `baseColor` gives `Base Color` and `layer2` gives `Layer 2`.
std::string input_label_from_identifier(std::string_view identifier) {
  std::string out;
  out.reserve(identifier.size() + 8);
  // A separator only notes that a space is due. It is written when another character follows, so
  // runs give one space and trailing separators give none.
  bool pending_space = false;
  bool have_prev = false;
  char32_t prev = 0;
  for (std::size_t i = 0; i < identifier.size();) {
    const Utf8Char d = decode_utf8(identifier, i);
    if (d.length == 0) {
      // A byte that is not valid UTF-8 is copied as it is.
      if (pending_space) out.push_back(' ');
      pending_space = false;
      out.push_back(identifier[i]);
      // The letter and case rules need a decoded neighbour, so they skip the character after an
      // invalid byte.
      have_prev = false;
      ++i;
      continue;
    }
    i += d.length;
    const char32_t c = d.code;
    if (c == '_' || c == '-') {
      // Separators at the start are dropped.
      if (!out.empty()) pending_space = true;
      continue;
    }
    if (pending_space) {
      out.push_back(' ');
      pending_space = false;
    } else if (have_prev && ((c >= '0' && c <= '9' && is_alphabetic(prev)) ||
                             (is_lowercase(prev) && is_uppercase(c)))) {
      out.push_back(' ');
    }
    // A space already present in the identifier also starts a word, so `a b` becomes `A B`.
    if (out.empty() || out.back() == ' ')
      append_upper_case(out, c);
    else
      append_utf8(out, c);
    // Keeps the original character, not its upper-case form; otherwise `aB` would lose its split.
    prev = c;
    have_prev = true;
  }
  out.resize(trim_unicode_end(out).size());
  return out;
}

}  // namespace olv
