/*
 * Small text helpers that hold no state of their own. The longer ones walk their input once from
 * left to right, and odd input has a defined outcome instead of an exception: it stays as written,
 * is replaced, or gives an empty or false answer.
 */
#include "vrell-libs/update/text.hpp"

#include <cstring>

#include "core/text.hpp"

namespace vrell::update {

std::string fill_update_placeholders(std::string_view templ, const TextPairs& pairs) {
  std::string out;
  out.reserve(templ.size());
  std::string_view rest = templ;
  for (;;) {
    std::size_t open = rest.find('{');
    if (open == std::string_view::npos) {
      out += rest;
      return out;
    }
    out += rest.substr(0, open);
    // The name runs to the first closing brace, even over another opening one: "{a{b}" asks for
    // the name "a{b", and "{b}" is not looked up by itself.
    std::size_t close = rest.find('}', open + 1);
    if (close == std::string_view::npos) {
      out += rest.substr(open);
      return out;
    }
    std::string_view name = rest.substr(open + 1, close - open - 1);
    const std::string* value = nullptr;
    for (const auto& [n, v] : pairs) {
      if (n == name) {
        value = &v;
        break;
      }
    }
    if (value != nullptr) {
      out += *value;
    } else {
      out += rest.substr(open, close - open + 1);
    }
    rest = rest.substr(close + 1);
  }
}

namespace {

bool link_char_refused(char32_t c) {
  if (c <= 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (olv::is_unicode_white_space(c)) return true;
  switch (c) {
    case '!': case '"': case '$': case '%': case '&': case '\'': case '(': case ')': case '*':
    case ';': case '<': case '>': case '[': case ']': case '^': case '`': case '{': case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_safe_web_link(std::string_view link) {
  constexpr std::string_view scheme = "https://";
  if (link.size() < scheme.size() || !link.starts_with(scheme)) return false;
  std::string_view after = link.substr(scheme.size());
  std::string_view host = after.substr(0, after.find_first_of("/?#"));
  if (host.empty() || link.size() > 2000) return false;
  if (host.find_first_of("@\\") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < link.size();) {
    // A length of 0 must end the loop, as the index would otherwise stay where it is.
    olv::Utf8Char ch = olv::decode_utf8(link, i);
    // Bytes that form no character are no link the browser should get.
    if (ch.length == 0) return false;
    if (link_char_refused(ch.code)) return false;
    i += ch.length;
  }
  return true;
}

// Invalid UTF-8 becomes U+FFFD, one for each maximal bad subpart.
std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    std::size_t len = 0;
    // These bounds apply to the second byte only. The lead bytes below narrow them to shut out
    // overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      const unsigned char b = p[i + k];
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
    }
    if (k == len) out.append(s.substr(i, len));
    else out += "\xEF\xBF\xBD";
    // Skips only the bytes that fitted, so the one that broke the sequence is read again as a
    // start: E2 82 41 gives one U+FFFD and then "A".
    i += k;
  }
  return out;
}

std::string trim_space(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string os_error_text(int err) { return std::strerror(err); }

std::optional<std::uint64_t> parse_decimal_u64(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, as the product could wrap. With v = 1844674407370955161, a last
    // digit 5 still fits and 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace vrell::update
