/*
 * Opens TCP sockets on the IPv4 loopback address and moves bytes over descriptors, optionally up
 * to a deadline. A deadline is a fixed point on the steady clock; wait_ready polls for what is
 * left of it before a read or send, so one deadline covers a whole call however many pieces the
 * data comes in. LineReader keeps bytes received beyond a newline for the next read_line, so a
 * descriptor needs to stay with one reader. Failures come back as values carrying errno or its
 * text.
 */
#include "automation/socket_io.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace olv {

std::string errno_text(int err) {
  char buf[256];
  // The GNU strerror_r returns the text (maybe not in buf).
  const char* text = ::strerror_r(err, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

std::expected<Fd, std::string> duplicate_fd(int fd) {
  // The copy gets close-on-exec in the same step, but shares status flags such as O_NONBLOCK with
  // the original.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(errno_text(errno));
  return Fd(copy);
}

namespace {

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Milliseconds left until the deadline for poll(), rounded up; 0 when past.
int poll_timeout(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // Rounded down, 0.4 ms would become 0 and wait_ready would report a timeout too early.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // The cap, about 12 days, keeps the value within int; wait_ready polls again for the rest.
  return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

// Waits until fd is ready for `events` or the deadline passes.
IoResult wait_ready(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    // Worked out anew on each pass, so interrupted polls do not stretch the wait.
    const int timeout = poll_timeout(deadline);
    const int r = ::poll(&p, 1, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      return {IoStatus::Error, errno};
    }
    // Also taken on a hang-up or socket error, which the caller's next read, send or getsockopt
    // then reports.
    if (r > 0) return {};
    // Only a poll that had no time left counts as a timeout, so even a past deadline gets one look
    // at the descriptor.
    if (timeout == 0) return {IoStatus::TimedOut, 0};
  }
}

}  // namespace

// With port 0 the system picks a free port, which local_port then tells.
std::expected<Fd, std::string> listen_loopback(std::uint16_t port) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::unexpected(errno_text(errno));
  const int one = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in addr = loopback_address(port);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd.get(), 128) != 0)
    return std::unexpected(errno_text(errno));
  return fd;
}

std::expected<std::uint16_t, std::string> local_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return std::unexpected(errno_text(errno));
  return ntohs(addr.sin_port);
}

std::expected<Fd, ConnectFailure> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Non-blocking, so that connect returns at once and the wait can be bounded by the deadline.
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return std::unexpected(ConnectFailure{false, errno_text(errno)});
  const sockaddr_in addr = loopback_address(port);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // An interrupted connect carries on in the background, so it is waited for like one in
    // progress and not started again.
    if (errno != EINPROGRESS && errno != EINTR) return std::unexpected(ConnectFailure{false, errno_text(errno)});
    const IoResult ready = wait_ready(fd.get(), POLLOUT, deadline);
    if (ready.status == IoStatus::TimedOut) return std::unexpected(ConnectFailure{true, {}});
    if (ready.status == IoStatus::Error) return std::unexpected(ConnectFailure{false, errno_text(ready.error)});
    // Being writable only means the attempt has ended; SO_ERROR tells how, for example with
    // ECONNREFUSED.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) return std::unexpected(ConnectFailure{false, errno_text(err)});
  }
  // Back to blocking mode, which reads and writes without a deadline rely on.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return std::unexpected(ConnectFailure{false, errno_text(errno)});
  return fd;
}

IoResult write_all(int fd, std::string_view bytes, Deadline deadline) {
  bool socket = true;
  while (!bytes.empty()) {
    if (deadline) {
      const IoResult ready = wait_ready(fd, POLLOUT, *deadline);
      if (ready.status != IoStatus::Ok) return ready;
    }
    // MSG_NOSIGNAL turns a broken connection into EPIPE instead of a signal. MSG_DONTWAIT is
    // needed despite the poll, since a blocking send could wait for room past the deadline.
    ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0))
                       : ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOTSOCK && socket) {
        // Not a socket, for example a pipe: the rest of this call uses write.
        socket = false;
        continue;
      }
      if (deadline && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      return {IoStatus::Error, errno};
    }
    if (n == 0) return {IoStatus::Error, EPIPE};
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

bool set_receive_timeout(int fd, std::chrono::milliseconds timeout) {
  const auto ms = timeout.count();
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  // 1500 ms becomes 1 s and 500000 µs. A timeout of 0 means waiting without limit.
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

// Replaces the buffer's content, so it may be called only once begin_ has reached end_. A timeout
// set by set_receive_timeout shows up as Error with EAGAIN, not as TimedOut.
bool LineReader::fill(Deadline deadline, Status& status) {
  for (;;) {
    if (deadline) {
      const IoResult ready = wait_ready(fd_, POLLIN, *deadline);
      if (ready.status == IoStatus::TimedOut) {
        status = Status::TimedOut;
        return false;
      }
      if (ready.status == IoStatus::Error) {
        error_ = ready.error;
        status = Status::Error;
        return false;
      }
    }
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      status = Status::Error;
      return false;
    }
    if (n == 0) {
      status = Status::End;
      return false;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

LineReader::Status LineReader::read_line(std::string& line, std::size_t max_bytes, bool discard_rest,
                                         Deadline deadline) {
  line.clear();
  for (;;) {
    if (begin_ == end_) {
      Status status{};
      if (!fill(deadline, status)) {
        // A last line without a newline still counts as a line; the next call then reports End.
        if (status == Status::End && !line.empty()) return Status::Line;
        return status;
      }
    }
    const char* start = buffer_.data() + begin_;
    // Takes at most one byte beyond the limit, enough to notice an overrun. The newline counts:
    // with max_bytes 4, "abc\n" is a line and "abcd\n" is over the limit.
    const std::size_t take = std::min(end_ - begin_, max_bytes + 1 - line.size());
    if (const void* lf = std::memchr(start, '\n', take)) {
      const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
      line.append(start, n);
      begin_ += n;
      return line.size() > max_bytes ? Status::OverLimit : Status::Line;
    }
    line.append(start, take);
    begin_ += take;
    if (line.size() > max_bytes) break;
  }
  // Skips through the next newline so that the following call starts on a fresh line; otherwise
  // the remainder would be read as a line of its own.
  if (discard_rest) {
    for (;;) {
      if (begin_ == end_) {
        Status status{};
        if (!fill(deadline, status)) {
          if (status == Status::End) break;
          return status;
        }
      }
      const char* start = buffer_.data() + begin_;
      if (const void* lf = std::memchr(start, '\n', end_ - begin_)) {
        begin_ += static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
        break;
      }
      begin_ = end_;
    }
  }
  return Status::OverLimit;
}

void set_thread_name(std::string_view name) {
  // Linux allows 15 bytes plus the terminator, which the zeroed array supplies; longer names are
  // cut.
  char buf[16] = {};
  std::memcpy(buf, name.data(), std::min<std::size_t>(name.size(), 15));
  ::pthread_setname_np(::pthread_self(), buf);
}

}  // namespace olv
