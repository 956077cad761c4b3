#pragma once
// An owned POSIX file descriptor, and whole reads and writes of one.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace olv {

// An owned file descriptor, closed on destruction.
class Fd {
 public:
  Fd() noexcept = default;
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset() noexcept;
  // Closes the descriptor now: 0, or the errno of a failing close.
  int close() noexcept;

 private:
  int fd_ = -1;
};

// Writes all bytes, repeating interrupted and short writes: 0, or the errno
// of the failing write (EIO for a write that takes nothing).
int write_fully(int fd, std::span<const std::uint8_t> bytes) noexcept;
// write_fully, then flushes the file to its device (repeating an
// interrupted flush): 0, or the errno of the failing step.
int write_fully_and_sync(int fd, std::span<const std::uint8_t> bytes) noexcept;

// Appends what is left to read of `fd` to `out`, repeating interrupted
// reads; room for `size_hint` bytes is made first. 0, or the errno of the
// failing read (ENOMEM when memory runs out, EFBIG past the container's
// largest size or when more than `limit` bytes are left: then no more than
// one byte past the limit has been read).
int read_to_end(int fd, std::string& out, std::uint64_t size_hint = 0,
                std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - 1) noexcept;
int read_to_end(int fd, std::vector<std::uint8_t>& out, std::uint64_t size_hint = 0,
                std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - 1) noexcept;

}  // namespace olv
