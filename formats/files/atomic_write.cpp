#include "formats/files/atomic_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "core/file_descriptor.hpp"
#include "core/text.hpp"

namespace olv {

namespace fs = std::filesystem;

namespace {

// The longest part of the target's name a temporary keeps.
constexpr std::size_t kMaxKeptNameBytes = 200;
// Names drawn before a temporary that cannot be created is given up.
constexpr int kMaxTemporaryAttempts = 64;

}  // namespace

fs::path atomic_write_temporary(const fs::path& target, std::uint64_t nonce) {
  // Room for the suffix within the 255 bytes a name may have.
  std::string name = target.filename().native();
  if (name.size() > kMaxKeptNameBytes) name.resize(kMaxKeptNameBytes);
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%lld.%016llx.tmp", static_cast<long long>(::getpid()),
                static_cast<unsigned long long>(nonce));
  fs::path out = target;
  out.replace_filename(name + suffix);
  return out;
}

namespace {

// The target's name part of a temporary "{target}.{pid}.{16 hex digits}.tmp"
// written by a process that no longer runs; nothing for any other name.
std::optional<std::string_view> orphan_temporary_target(std::string_view name) {
  constexpr std::string_view tail = ".tmp";
  if (!name.ends_with(tail)) return std::nullopt;
  std::string_view rest = name.substr(0, name.size() - tail.size());
  if (rest.size() < 17 || rest[rest.size() - 17] != '.') return std::nullopt;
  if (rest.substr(rest.size() - 16).find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return std::nullopt;
  rest.remove_suffix(17);
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view digits = rest.substr(dot + 1);
  if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  long long pid = 0;
  for (const char c : digits) pid = pid * 10 + (c - '0');
  if (pid <= 0 || pid == ::getpid()) return std::nullopt;
  // A process that still runs may still be writing it.
  if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) return std::nullopt;
  return rest.substr(0, dot);
}

}  // namespace

std::size_t remove_orphan_temporaries_at(int dir_fd, const std::function<bool(std::string_view target)>& whose) {
  const int listing = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return 0;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return 0;
  }
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    const auto target = orphan_temporary_target(name);
    if (!target || !whose(*target)) continue;
    struct stat st;
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

std::size_t remove_orphan_temporaries_at(int dir_fd, std::string_view name) {
  const std::string_view kept = name.substr(0, std::min(name.size(), kMaxKeptNameBytes));
  return remove_orphan_temporaries_at(dir_fd, [&](std::string_view target) { return target == kept; });
}

std::size_t remove_orphan_temporaries(const fs::path& target) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return 0;
  return remove_orphan_temporaries_at(dir.get(), std::string_view(target.filename().native()));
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

void fail_writes_past_the_file_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

namespace {

std::unexpected<std::string> path_failure(const fs::path& p, int code) {
  return std::unexpected(display_path(p) + ": " + os_error_text(code));
}

std::uint64_t fresh_nonce() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// The regular file a write of `target` in `dir_fd` replaces, if any, or the
// error code that refuses the write: a file the caller may not write, or one
// marked read-only for everyone (also for a caller whom the system lets
// write anything), stays as it is.
std::expected<std::optional<struct stat>, int> replaced_file(int dir_fd, const fs::path& target) {
  struct stat st {};
  if (::fstatat(dir_fd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return std::optional<struct stat>();
  if ((st.st_mode & 0222) == 0) return std::unexpected(EACCES);
  if (::faccessat(dir_fd, target.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS))
    return std::unexpected(errno);
  return std::optional<struct stat>(st);
}

// Gives the replacement the owner (where the caller may) and the permission
// bits of the file it replaces, so a save neither opens a private file to
// others nor takes a shared one from its group.
void keep_owner_and_mode(int fd, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  (void)::fchmod(fd, old.st_mode & 07777);
}

// Writes the bytes to a temporary of the process's own beside the entry
// `target` of the folder `dir_fd` (AT_FDCWD: `target` is a path), created
// exclusively (an entry of the chosen name, whoever made it, is never
// opened, replaced or removed; another name is drawn instead) and flushed to
// storage. No temporary remains on failure, which gives the system's error
// code. When `replacing`, it takes what `keep_owner_and_mode` keeps of the
// file it is to replace, and a file `replaced_file` refuses is never written.
// `written`, when given, receives the temporary's status once flushed.
std::expected<fs::path, int> write_temporary(int dir_fd, const fs::path& target, std::span<const std::uint8_t> bytes,
                                             bool replacing, std::optional<struct stat>* written = nullptr) {
  std::expected<std::optional<struct stat>, int> replaced = std::optional<struct stat>();
  if (replacing) replaced = replaced_file(dir_fd, target);
  if (!replaced) return std::unexpected(replaced.error());
  for (int attempt = 0;; ++attempt) {
    fs::path temp = atomic_write_temporary(target, fresh_nonce());
    // Private until it carries the replaced file's permissions.
    Fd fd(::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   *replaced ? 0600 : 0666));
    if (!fd.valid()) {
      if (errno == EEXIST && attempt < kMaxTemporaryAttempts) continue;
      return std::unexpected(errno);
    }
    if (*replaced) keep_owner_and_mode(fd.get(), **replaced);
    int code = write_fully_and_sync(fd.get(), bytes);
    struct stat st {};
    if (code == 0 && written != nullptr && ::fstat(fd.get(), &st) != 0) code = errno;
    if (const int closed = fd.close(); code == 0) code = closed;
    if (code != 0) {
      ::unlinkat(dir_fd, temp.c_str(), 0);
      return std::unexpected(code);
    }
    if (written != nullptr) *written = st;
    return temp;
  }
}

// Makes a rename in the folder `dir_fd` last: until the folder itself is
// synced, a power cut right after a save can bring the old file back (or
// leave neither on some file systems). File systems that cannot sync a
// folder say so with EINVAL; that is no failure of the save.
int sync_folder(int dir_fd) {
  const auto synced = [](int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP; };
  if (synced(dir_fd)) return 0;
  if (errno != EBADF) return errno;
  // A folder held only by its path (O_PATH) is opened for the sync.
  Fd dir(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return errno;
  return synced(dir.get()) ? 0 : errno;
}

int sync_folder_of(const fs::path& target) {
  const fs::path parent = target.parent_path();
  Fd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return errno;
  return sync_folder(dir.get());
}

}  // namespace

namespace {

// Writes into what stands at the target without replacing it: a device, a
// FIFO or a socket is written through (a FIFO waits for its reader, as a
// shell redirection does). Nothing when the target is a regular file, a
// folder or absent: those take the atomic replacement. A link in /dev or
// /proc (such as /dev/stdout) to a regular file counts as written through
// too, so the descriptor it names gets the bytes and the link stays.
std::optional<std::expected<void, std::string>> write_through(const fs::path& target,
                                                              std::span<const std::uint8_t> bytes) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  if (S_ISREG(st.st_mode)) {
    struct stat link {};
    const std::string& text = target.native();
    const bool system_link = ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
                             (text.starts_with("/dev/") || text.starts_with("/proc/"));
    if (!system_link) return std::nullopt;
  }
  Fd fd;
  if (S_ISSOCK(st.st_mode)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (target.native().size() >= sizeof addr.sun_path) return path_failure(target, ENAMETOOLONG);
    std::memcpy(addr.sun_path, target.c_str(), target.native().size() + 1);
    fd = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return path_failure(target, errno);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
      return path_failure(target, errno);
  } else {
    const int truncate = S_ISREG(st.st_mode) ? O_TRUNC : 0;
    fd = Fd(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | truncate));
    if (!fd.valid()) return path_failure(target, errno);
  }
  int code = write_fully(fd.get(), bytes);
  if (const int closed = fd.close(); code == 0) code = closed;
  if (code != 0) return path_failure(target, code);
  return std::expected<void, std::string>();
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const fs::path& target, std::span<const std::uint8_t> bytes,
                                                       std::optional<struct stat>* written) {
  if (written != nullptr) written->reset();
  if (auto through = write_through(target, bytes)) return std::move(*through);
  if (const int code = replace_file_at(AT_FDCWD, target.native(), bytes, written); code != 0)
    return path_failure(target, code);
  return {};
}

int replace_file_at(int dir_fd, const std::string& name, std::span<const std::uint8_t> bytes,
                    std::optional<struct stat>* written) {
  if (written != nullptr) written->reset();
  std::optional<struct stat> st;
  auto temporary = write_temporary(dir_fd, name, bytes, true, &st);
  if (!temporary) return temporary.error();
  const fs::path& temp = *temporary;
  if (::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) {
    const int code = errno;
    ::unlinkat(dir_fd, temp.c_str(), 0);
    return code;
  }
  if (const int code = dir_fd == AT_FDCWD ? sync_folder_of(name) : sync_folder(dir_fd); code != 0) return code;
  if (written != nullptr) *written = st;
  return 0;
}

std::expected<void, std::string> write_file_atomically_at(int dir_fd, const std::string& name, const fs::path& shown,
                                                          std::span<const std::uint8_t> bytes,
                                                          std::optional<struct stat>* written) {
  if (const int code = replace_file_at(dir_fd, name, bytes, written); code != 0) return path_failure(shown, code);
  return {};
}

std::expected<bool, std::string> write_new_file_atomically_at(int dir_fd, const std::string& name,
                                                              const fs::path& shown,
                                                              std::span<const std::uint8_t> bytes,
                                                              const std::function<void()>& written) {
  auto temporary = write_temporary(dir_fd, name, bytes, false);
  if (!temporary) return path_failure(shown, temporary.error());
  const fs::path& temp = *temporary;
  if (written) written();
  int code = 0;
  if (::renameat2(dir_fd, temp.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE) != 0) {
    code = errno;
    // File systems without the no-replace rename still refuse to link over
    // an existing name.
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP)
      code = ::linkat(dir_fd, temp.c_str(), dir_fd, name.c_str(), 0) == 0 ? 0 : errno;
  }
  ::unlinkat(dir_fd, temp.c_str(), 0);
  if (code == EEXIST) return false;
  if (code == 0) code = dir_fd == AT_FDCWD ? sync_folder_of(name) : sync_folder(dir_fd);
  if (code != 0) return path_failure(shown, code);
  return true;
}

std::expected<bool, std::string> write_new_file_atomically(const fs::path& target,
                                                           std::span<const std::uint8_t> bytes) {
  return write_new_file_atomically_at(AT_FDCWD, target.native(), target, bytes);
}

std::expected<void, std::string> write_file_atomically(const fs::path& target, std::string_view bytes) {
  return write_file_atomically(target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace olv
