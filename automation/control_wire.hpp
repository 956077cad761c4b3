#pragma once
// The control protocol's wire format, shared by every program that serves
// or speaks it: the checks of a request line (UTF-8, blank lines; the lines
// themselves are read by LineReader with MAX_REQUEST_BYTES as the limit), the
// line-level failure texts, and the authentication of a TCP connection.
//
// A TCP connection must first send {"method": "auth", "params": {"token":
// ...}}; any other first request is answered with kAuthenticateFirst and the
// connection is closed. Tokens are compared over their whole length, so the
// time taken does not tell where a wrong token first differs.
#include <string>
#include <string_view>

#include "automation/rpc.hpp"

namespace olv {

// Texts of the line-level failure replies (their "id" is null).
inline constexpr std::string_view kRequestTooLarge = "request too large";
inline constexpr std::string_view kRequestNotUtf8 = "request is not UTF-8";
inline constexpr std::string_view kTooManyConnections = "too many connections";
// The reply to a failed authentication attempt (U+2026 before the braces).
inline constexpr std::string_view kAuthenticateFirst =
    "authenticate first: {\"method\":\"auth\",\"params\":{\"token\":\xE2\x80\xA6}}";

enum class LineKind {
  NotUtf8,  // answer kRequestNotUtf8
  Blank,    // empty or only Unicode white space: skipped, no reply
  Request,  // parse and answer it
};
LineKind classify_request_line(std::string_view line) noexcept;

// Equal texts, compared over every byte once the lengths agree.
bool tokens_equal(std::string_view a, std::string_view b) noexcept;
// The "token" of the request's "params" when it is a string, else empty.
std::string_view presented_token(const Json& request) noexcept;
// True when `request` (a parsed line; null for a line that is not JSON)
// has the method "auth" and presents `token`.
bool is_valid_auth_request(const Json& request, std::string_view token) noexcept;

}  // namespace olv
