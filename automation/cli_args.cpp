/*
 * Turns parsed options and positionals into values the subcommands can use. The three typed
 * lookups fetch text through option_value, so the last occurrence decides, and pass it to
 * parse_cli_count or parse_cli_f32; a refused text becomes the message built by not_a_number. An
 * absent option is a successful result holding an empty optional, so callers can tell it from a
 * bad value. Returned string views point into the caller's vectors, which must outlive them.
 */
#include "automation/cli_args.hpp"

#include <cstdlib>

#include "core/text.hpp"

namespace olv {

std::optional<std::string_view> option_value(const std::vector<CliOption>& options, std::string_view name) {
  // Walking backwards makes the first match the last occurrence. A match without a value yields an
  // empty view rather than none, so a numeric lookup reports it as not a number instead of
  // treating it as absent.
  for (auto it = options.rbegin(); it != options.rend(); ++it)
    if (it->name == name) return it->value ? std::optional<std::string_view>(*it->value) : std::string_view();
  return std::nullopt;
}

bool has_flag(const std::vector<CliOption>& options, std::string_view name) {
  for (const CliOption& o : options)
    if (o.name == name) return true;
  return false;
}

std::expected<std::string_view, std::string> positional_arg(const std::vector<std::string>& positionals,
                                                            std::size_t index, std::string_view label) {
  if (index >= positionals.size()) return std::unexpected("missing " + std::string(label));
  return std::string_view(positionals[index]);
}

std::optional<std::uint64_t> parse_cli_count(std::string_view text) noexcept {
  // One plus is dropped: "+" alone is then empty and refused, and "++5" fails at the second plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap silently. With v =
    // 1844674407370955161, a next digit of 5 gives exactly UINT64_MAX and passes, while 6 lowers
    // the bound to 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

namespace {

std::size_t digits(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  return j - i;
}

// Optional sign, then digits with an optional fraction (at least one digit
// on either side of the point) and an optional exponent, or a special name.
bool is_float_text(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  if (ascii_iequal(s, "inf") || ascii_iequal(s, "infinity") || ascii_iequal(s, "nan")) return true;
  std::size_t i = 0;
  std::size_t whole = digits(s, i);
  i += whole;
  std::size_t fraction = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    fraction = digits(s, i);
    i += fraction;
  }
  // "5." and ".5" pass; "." has no digit on either side and fails.
  if (whole + fraction == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = digits(s, i);
    if (exp == 0) return false;
    i += exp;
  }
  // Leftover text refuses the whole value: "1.5x" stops at index 3 of 4, and "0x10" at the x.
  return i == s.size();
}

std::string not_a_number(std::string_view name, std::string_view value) {
  return std::string(name) + ": `" + std::string(value) + "` is not a valid number";
}

}  // namespace

std::optional<float> parse_cli_f32(std::string_view text) {
  // The check comes first because strtof skips leading blanks and stops quietly at the first
  // character it cannot use.
  if (!is_float_text(text)) return std::nullopt;
  // strtof in the C locale reads exactly this grammar, rounding to nearest
  // and giving infinity or zero outside the range.
  std::string copy(text);
  return std::strtof(copy.c_str(), nullptr);
}

std::expected<std::optional<std::uint64_t>, std::string> option_count(const std::vector<CliOption>& options,
                                                                       std::string_view name) {
  auto v = option_value(options, name);
  if (!v) return std::optional<std::uint64_t>();
  auto n = parse_cli_count(*v);
  if (!n) return std::unexpected(not_a_number(name, *v));
  return n;
}

std::expected<std::optional<std::uint16_t>, std::string> option_port(const std::vector<CliOption>& options,
                                                                     std::string_view name) {
  auto v = option_value(options, name);
  if (!v) return std::optional<std::uint16_t>();
  auto n = parse_cli_count(*v);
  // The range is checked on the 64-bit value, since narrowing 65536 first would turn it into port
  // 0.
  if (!n || *n > 65535) return std::unexpected(not_a_number(name, *v));
  return std::optional<std::uint16_t>(static_cast<std::uint16_t>(*n));
}

std::expected<std::optional<float>, std::string> option_f32(const std::vector<CliOption>& options,
                                                            std::string_view name) {
  auto v = option_value(options, name);
  if (!v) return std::optional<float>();
  auto f = parse_cli_f32(*v);
  if (!f) return std::unexpected(not_a_number(name, *v));
  return f;
}

}  // namespace olv
