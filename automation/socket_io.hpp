#pragma once
// Blocking loopback TCP and descriptor helpers of the control protocol's
// servers and client: listening and connecting on
// 127.0.0.1, whole writes that never raise SIGPIPE, a buffered line reader
// with a byte limit and an optional deadline, and thread names.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_descriptor.hpp"

namespace olv {

// The text of an errno value.
std::string errno_text(int err);

// A duplicate of fd, closed on exec; the errno text on failure.
std::expected<Fd, std::string> duplicate_fd(int fd);

// A TCP listener on 127.0.0.1:port (port 0: the system chooses); the errno
// text on failure.
std::expected<Fd, std::string> listen_loopback(std::uint16_t port);
// The port a socket is bound to locally.
std::expected<std::uint16_t, std::string> local_port(int fd);

// Connecting to 127.0.0.1:port within a time limit.
struct ConnectFailure {
  bool timed_out = false;
  std::string text;  // the system's error text when not timed out
};
std::expected<Fd, ConnectFailure> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Outcome of an I/O step that can run into a deadline.
enum class IoStatus : std::uint8_t { Ok, TimedOut, Error };
struct IoResult {
  IoStatus status = IoStatus::Ok;
  int error = 0;  // errno when status is Error
};

// Writes all bytes (repeating interrupted and short writes); a write that
// takes nothing fails with EPIPE. A peer that went away fails the write
// instead of signalling the process.
IoResult write_all(int fd, std::string_view bytes, Deadline deadline = std::nullopt);

// Sets the receive time-out of a socket.
bool set_receive_timeout(int fd, std::chrono::milliseconds timeout);

// Reads lines from a descriptor through a buffer of its own (8192 bytes
// unless said otherwise); bytes after a line stay buffered for the next call.
class LineReader {
 public:
  enum class Status : std::uint8_t {
    Line,      // `line` holds the bytes through the line feed, or to end of input
    End,       // end of input with nothing read
    OverLimit, // more than max_bytes bytes without a line feed
    TimedOut,  // the deadline passed
    Error,     // a read error (error() holds errno; a receive time-out is EAGAIN)
  };

  explicit LineReader(int fd, std::size_t buffer_size = 8192)
      : fd_(fd), buffer_(std::max<std::size_t>(buffer_size, 1)) {}

  // Reads the next line into `line` (cleared first), taking at most
  // max_bytes + 1 bytes. With discard_rest, an over-limit line's remaining
  // bytes are read and dropped up to and including its line feed (or to end
  // of input) before OverLimit is returned; a read that fails or times out
  // meanwhile is returned instead. Interrupted reads are repeated.
  Status read_line(std::string& line, std::size_t max_bytes, bool discard_rest = false,
                   Deadline deadline = std::nullopt);
  int error() const noexcept { return error_; }

 private:
  // Refills the buffer; false on end of input, error or time-out (status set).
  bool fill(Deadline deadline, Status& status);

  int fd_;
  int error_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::vector<char> buffer_;
};

// Names the calling thread (the system keeps the first 15 bytes).
void set_thread_name(std::string_view name);

}  // namespace olv
