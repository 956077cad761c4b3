#include "core/file_descriptor.hpp"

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
int read_rest(int fd, Bytes& out, std::uint64_t size_hint) noexcept {
  try {
    out.reserve(out.size() + static_cast<std::size_t>(size_hint));
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) return 0;
      out.insert(out.end(), chunk, chunk + n);
    }
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  } catch (const std::length_error&) {
    return EFBIG;
  }
}

}  // namespace

int read_to_end(int fd, std::string& out, std::uint64_t size_hint) noexcept { return read_rest(fd, out, size_hint); }
int read_to_end(int fd, std::vector<std::uint8_t>& out, std::uint64_t size_hint) noexcept {
  return read_rest(fd, out, size_hint);
}

}  // namespace olv
