#pragma once
// Update texts: "{name}" placeholders and the check of links handed to the
// user's web browser.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrell::update {

// (name, value) pairs that fill a text's placeholders, in order.
using TextPairs = std::vector<std::pair<std::string, std::string>>;

// The shell's translate-and-fill function: the text of the user's language
// for the whole template (or the template itself), filled with
// `fill_update_placeholders` and the pairs. Never fails.
using UpdateTextFn = std::function<std::string(std::string_view templ, const TextPairs& pairs)>;

// Replaces every "{name}" whose name some pair carries with the first such
// pair's value. Unknown names and an unclosed brace stay as written; there is
// no escape form ("{{" is not special) and values are never filled again.
std::string fill_update_placeholders(std::string_view templ, const TextPairs& pairs);

// True when the link may be handed to the web browser: "https://", a host
// without "@" or backslash, at most 2000 bytes, no control, space or other
// white-space character, and none of ! " $ % & ' ( ) * ; < > [ ] ^ ` { | }.
bool is_safe_web_link(std::string_view link);

// The text with each invalid UTF-8 sequence (each maximal bad part)
// replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// Without ASCII white space at either end.
std::string trim_space(std::string_view s);

// The system's text for an error number.
std::string os_error_text(int err);
// An unsigned 64-bit decimal number with at most one leading "+"; none for
// anything else, a sign alone or an overflow.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view s);

}  // namespace vrell::update
