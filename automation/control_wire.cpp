#include "automation/control_wire.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/text.hpp"

namespace olv {

RequestLineReader::RequestLineReader(int fd, std::size_t buffer_size)
    : fd_(fd), buffer_(std::max<std::size_t>(buffer_size, 1)) {}

bool RequestLineReader::fill(Result& failure) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = {Status::Error, errno};
      return false;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

RequestLineReader::Result RequestLineReader::next(std::string& line) {
  line.clear();
  Result failure{Status::Error, 0};
  for (;;) {
    if (begin_ == end_) {
      if (!fill(failure)) return failure;
      if (end_ == 0) return {line.empty() ? Status::End : Status::Line};
    }
    const char* start = buffer_.data() + begin_;
    std::size_t avail = end_ - begin_;
    std::size_t room = kMaxLineRead - line.size();
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', std::min(avail, room)));
    std::size_t take = lf != nullptr ? static_cast<std::size_t>(lf - start) + 1 : std::min(avail, room);
    line.append(start, take);
    begin_ += take;
    if (line.size() > MAX_REQUEST_BYTES) break;
    if (lf != nullptr) return {Status::Line};
  }
  // Over the limit: drop the rest of the line, up to its line feed or the end.
  if (line.back() != '\n') {
    for (;;) {
      if (begin_ == end_) {
        if (!fill(failure)) return failure;
        if (end_ == 0) break;
      }
      const char* start = buffer_.data() + begin_;
      const char* lf = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
      if (lf != nullptr) {
        begin_ += static_cast<std::size_t>(lf - start) + 1;
        break;
      }
      begin_ = end_;
    }
  }
  line.clear();
  line.shrink_to_fit();
  return {Status::TooLarge};
}

LineKind classify_request_line(std::string_view line) noexcept {
  if (!is_valid_utf8(line)) return LineKind::NotUtf8;
  return trim_unicode(line).empty() ? LineKind::Blank : LineKind::Request;
}

bool tokens_equal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
  // Keep the compiler from turning the loop into an early exit.
  asm volatile("" : "+r"(diff));
  return diff == 0;
}

std::string_view presented_token(const Json& request) noexcept {
  const Json* params = request.get("params");
  const Json* token = params != nullptr ? params->get("token") : nullptr;
  const std::string* s = token != nullptr ? token->if_string() : nullptr;
  return s != nullptr ? std::string_view(*s) : std::string_view();
}

bool is_valid_auth_request(const Json& request, std::string_view token) noexcept {
  const Json* method = request.get("method");
  const std::string* name = method != nullptr ? method->if_string() : nullptr;
  bool is_auth = name != nullptr && *name == "auth";
  const Json* params = request.get("params");
  const Json* presented = params != nullptr ? params->get("token") : nullptr;
  bool has_token = presented != nullptr && presented->is_string();
  bool equal = tokens_equal(presented_token(request), token);
  return is_auth && has_token && equal;
}

}  // namespace olv
