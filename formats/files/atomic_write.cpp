#include "formats/files/atomic_write.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/file_descriptor.hpp"
#include "core/text.hpp"

namespace olv {

namespace fs = std::filesystem;

fs::path atomic_write_temporary(const fs::path& target) {
  const std::string name = target.filename().string();
  const std::size_t dot = name.rfind('.');
  std::string temp;
  if (name != ".." && dot != std::string::npos && dot != 0 && is_valid_utf8(std::string_view(name).substr(dot + 1)))
    temp = name + ".tmp";  // the extension stays and gains ".tmp"
  else
    temp = name + ".out.tmp";
  fs::path out = target;
  out.replace_filename(temp);
  return out;
}

std::string display_path(const fs::path& path) {
  const std::string& raw = path.native();
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const Utf8Char c = decode_utf8(raw, i);
    if (c.length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(raw, i, c.length);
      i += c.length;
    }
  }
  return out;
}

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

namespace {

std::unexpected<std::string> path_failure(const fs::path& p, int code) {
  return std::unexpected(display_path(p) + ": " + os_error_text(code));
}

// Writes the bytes to `temp`, created afresh (a stale entry of that name goes
// first, and no symlink is followed) and flushed to storage. No temporary
// remains on failure.
std::expected<void, std::string> write_temporary(const fs::path& temp, std::span<const std::uint8_t> bytes) {
  ::unlink(temp.c_str());
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) return path_failure(temp, errno);
  int code = write_fully_and_sync(fd.get(), bytes);
  if (const int closed = fd.close(); code == 0) code = closed;
  if (code != 0) {
    ::unlink(temp.c_str());
    return path_failure(temp, code);
  }
  return {};
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const fs::path& target, std::span<const std::uint8_t> bytes) {
  const fs::path temp = atomic_write_temporary(target);
  if (auto w = write_temporary(temp, bytes); !w) return w;
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return path_failure(target, code);
  }
  return {};
}

std::expected<bool, std::string> write_new_file_atomically(const fs::path& target,
                                                           std::span<const std::uint8_t> bytes) {
  const fs::path temp = atomic_write_temporary(target);
  if (auto w = write_temporary(temp, bytes); !w) return std::unexpected(std::move(w.error()));
  int code = 0;
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    code = errno;
    // File systems without the no-replace rename still refuse to link over
    // an existing name.
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP) code = ::link(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
  }
  ::unlink(temp.c_str());
  if (code == EEXIST) return false;
  if (code != 0) return path_failure(target, code);
  return true;
}

std::expected<void, std::string> write_file_atomically(const fs::path& target, std::string_view bytes) {
  return write_file_atomically(target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace olv
