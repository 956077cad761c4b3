/*
 * Sorts raw request lines before parsing and matches a parsed request against the expected token.
 * is_valid_auth_request draws on both token helpers, and nothing here keeps state or reports an
 * error, so a malformed request simply yields false.
 */
#include "automation/control_wire.hpp"

#include "core/text.hpp"

namespace olv {

LineKind classify_request_line(std::string_view line) noexcept {
  if (!is_valid_utf8(line)) return LineKind::NotUtf8;
  return trim_unicode(line).empty() ? LineKind::Blank : LineKind::Request;
}

// XORs each byte pair into `diff`, which stays 0 only if every pair matches: "ab" against "ac"
// leaves 1.
bool tokens_equal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
  // Keep the compiler from turning the loop into an early exit.
  asm volatile("" : "+r"(diff));
  return diff == 0;
}

// The result is a view into `request`, which must outlive it.
std::string_view presented_token(const Json& request) noexcept {
  const Json* params = request.get("params");
  const Json* token = params != nullptr ? params->get("token") : nullptr;
  const JsonString* s = token != nullptr ? token->if_string() : nullptr;
  return s != nullptr ? std::string_view(*s) : std::string_view();
}

bool is_valid_auth_request(const Json& request, std::string_view token) noexcept {
  const Json* method = request.get("method");
  const JsonString* name = method != nullptr ? method->if_string() : nullptr;
  bool is_auth = name != nullptr && *name == "auth";
  const Json* params = request.get("params");
  const Json* presented = params != nullptr ? params->get("token") : nullptr;
  // An absent token and an empty one both come back from presented_token as an empty view, so
  // presence is checked separately.
  bool has_token = presented != nullptr && presented->is_string();
  bool equal = tokens_equal(presented_token(request), token);
  return is_auth && has_token && equal;
}

}  // namespace olv
