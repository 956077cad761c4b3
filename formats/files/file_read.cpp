#include "formats/files/file_read.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_descriptor.hpp"
#include "formats/files/atomic_write.hpp"

namespace olv {

std::expected<std::string, int> read_regular_file(const std::filesystem::path& path, std::uint64_t limit) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));  // a FIFO must not block the open
  if (!fd.valid()) return std::unexpected(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  if (size > limit) return std::unexpected(EFBIG);
  // A file that grows while it is read is taken up to one byte past the
  // limit, which tells it from one of exactly the limit.
  std::string bytes;
  try {
    bytes.reserve(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return std::unexpected(ENOMEM);
  }
  char buffer[65536];
  for (;;) {
    const std::uint64_t room = limit + 1 - bytes.size();
    const ssize_t n = ::read(fd.get(), buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, room)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    try {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      return std::unexpected(ENOMEM);
    }
    if (bytes.size() > limit) return std::unexpected(EFBIG);
  }
  return bytes;
}

std::string read_failure_text(const std::filesystem::path& path, int error, std::uint64_t limit) {
  if (error == EFBIG)
    return limit % (std::uint64_t{1} << 20) == 0 ? "larger than " + std::to_string(limit >> 20) + " MiB"
                                                 : "larger than " + std::to_string(limit) + " bytes";
  if (error == EINVAL) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a regular file";
      if (S_ISFIFO(st.st_mode)) return "a FIFO, not a regular file";
      if (S_ISSOCK(st.st_mode)) return "a socket, not a regular file";
    }
    return "not a regular file";
  }
  return os_error_text(error);
}

}  // namespace olv
