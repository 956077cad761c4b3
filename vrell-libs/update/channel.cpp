/*
 * Formats a release channel and quoted text for display, with to_string using quoted_text for a
 * pinned version.
 */
#include "vrell-libs/update/channel.hpp"

#include <cstdio>

namespace vrell::update {

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Unsigned, because a negative char would count as below 0x20; UTF-8 bytes from 0x80 up thus
    // pass unchanged.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string to_string(const ReleaseChannel& channel) {
  if (std::holds_alternative<ReleaseChannel::Stable>(channel.value)) return "Stable";
  if (std::holds_alternative<ReleaseChannel::Nightly>(channel.value)) return "Nightly";
  return "Pinned(" + quoted_text(std::get<ReleaseChannel::Pinned>(channel.value).version) + ")";
}

}  // namespace vrell::update
