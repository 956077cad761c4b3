#pragma once
// An owned POSIX file descriptor and whole writes to one.
#include <cstdint>
#include <span>
#include <utility>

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

}  // namespace olv
