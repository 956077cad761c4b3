#include "vrell-libs/update/text.hpp"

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
    olv::Utf8Char ch = olv::decode_utf8(link, i);
    // Bytes that form no character are no link the browser should get.
    if (ch.length == 0) return false;
    if (link_char_refused(ch.code)) return false;
    i += ch.length;
  }
  return true;
}

}  // namespace vrell::update
