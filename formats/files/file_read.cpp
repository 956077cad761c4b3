/*
 * Reads a regular file whole and later puts a failed read's code into words. Kind and size are
 * taken from the open descriptor, so the file checked is the file read even if the path is
 * replaced meanwhile. Failures travel as errno values, which read_failure_text words without
 * needing the file open.
 */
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
  // A negative size would turn into a huge unsigned one and be refused as too large.
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  if (size > limit) return std::unexpected(EFBIG);
  // A file that grows while it is read is refused once it is past the limit.
  std::string bytes;
  if (const int error = read_to_end(fd.get(), bytes, size, limit); error != 0) return std::unexpected(error);
  return bytes;
}

std::string read_failure_text(const std::filesystem::path& path, int error, std::uint64_t limit) {
  // A limit of 1 << 30 reads "larger than 1024 MiB", one of 1000 "larger than 1000 bytes".
  if (error == EFBIG)
    return limit % (std::uint64_t{1} << 20) == 0 ? "larger than " + std::to_string(limit >> 20) + " MiB"
                                                 : "larger than " + std::to_string(limit) + " bytes";
  // EINVAL covers several kinds of file, so the path is looked up again; if that fails, the
  // general wording is used.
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
