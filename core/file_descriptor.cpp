/*
 * Closes owned descriptors and moves whole byte ranges through POSIX read and write calls. The
 * write and read loops turn short transfers into complete ones and report failure as an errno
 * value, never as an exception. Both read_to_end overloads share one template that differs only in
 * the container.
 */
#include "core/file_descriptor.hpp"

#include <algorithm>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace olv {

void Fd::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int Fd::close() noexcept {
  // Cleared before the call, so after a failing close the destructor does not close the same
  // number again, which another open may have received by then. On an empty Fd the call gives
  // EBADF.
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0 ? 0 : errno;
}

int write_fully(int fd, std::span<const std::uint8_t> bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this a write that takes nothing would loop forever.
    if (n == 0) return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

int write_fully_and_sync(int fd, std::span<const std::uint8_t> bytes) noexcept {
  if (const int error = write_fully(fd, bytes); error != 0) return error;
  while (::fsync(fd) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

namespace {

template <class Bytes>
int read_rest(int fd, Bytes& out, std::uint64_t size_hint, std::uint64_t limit) noexcept {
  try {
    // The hint is capped by the limit, so a huge hint alone cannot reserve more than could be
    // read.
    out.reserve(out.size() + static_cast<std::size_t>(std::min(size_hint, limit)));
    const std::size_t start = out.size();
    char chunk[65536];
    for (;;) {
      // One byte past the limit is asked for, which tells a file of more
      // than `limit` bytes from one of exactly that many.
      const std::uint64_t room = limit - (out.size() - start) + 1;
      const ssize_t n = ::read(fd, chunk, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, room)));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) return 0;
      out.insert(out.end(), chunk, chunk + n);
      // Bytes already appended stay in `out`, here and after the other errors.
      if (out.size() - start > limit) return EFBIG;
    }
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  } catch (const std::length_error&) {
    return EFBIG;
  }
}

}  // namespace

int read_to_end(int fd, std::string& out, std::uint64_t size_hint, std::uint64_t limit) noexcept {
  return read_rest(fd, out, size_hint, limit);
}
int read_to_end(int fd, std::vector<std::uint8_t>& out, std::uint64_t size_hint, std::uint64_t limit) noexcept {
  return read_rest(fd, out, size_hint, limit);
}

}  // namespace olv
