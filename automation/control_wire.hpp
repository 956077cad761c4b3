#pragma once
// The control protocol's wire format, shared by every program that serves
// or speaks it: request lines of at most MAX_REQUEST_BYTES read from a
// descriptor, the line checks (UTF-8, blank lines), the line-level failure
// texts, and the authentication of a TCP connection.
//
// A TCP connection must first send {"method": "auth", "params": {"token":
// ...}}; any other first request is answered with kAuthenticateFirst and the
// connection is closed. Tokens are compared over their whole length, so the
// time taken does not tell where a wrong token first differs.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "automation/rpc.hpp"

namespace olv {

// Bytes a line reader takes of one line before giving up on it.
inline constexpr std::size_t kMaxLineRead = MAX_REQUEST_BYTES + 1;

// Texts of the line-level failure replies (their "id" is null).
inline constexpr std::string_view kRequestTooLarge = "request too large";
inline constexpr std::string_view kRequestNotUtf8 = "request is not UTF-8";
inline constexpr std::string_view kTooManyConnections = "too many connections";
// The reply to a failed authentication attempt (U+2026 before the braces).
inline constexpr std::string_view kAuthenticateFirst =
    "authenticate first: {\"method\":\"auth\",\"params\":{\"token\":\xE2\x80\xA6}}";

// Reads request lines from a descriptor through a buffer of its own; bytes
// after a line stay buffered for the next call.
class RequestLineReader {
 public:
  enum class Status {
    Line,      // `line` holds one line, its line feed included when it had one
    End,       // end of input (or the peer closed its side) before any byte
    TooLarge,  // more than MAX_REQUEST_BYTES; the rest of the line was read and dropped
    Error,     // a read failed (time-outs included); `error` holds errno
  };
  struct Result {
    Status status;
    int error = 0;
  };

  explicit RequestLineReader(int fd, std::size_t buffer_size = 8192);
  // Reads the next line into `line` (emptied first), taking at most
  // kMaxLineRead bytes of it. A last line without a line feed is a line.
  // Interrupted reads are repeated.
  Result next(std::string& line);

 private:
  bool fill(Result& failure);
  int fd_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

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
