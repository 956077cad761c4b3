#include "formats/archive/adjacent_resources.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/file_descriptor.hpp"
#include "formats/archive/entry_reading.hpp"
#include "formats/files/atomic_write.hpp"
#include "formats/files/file_read.hpp"

namespace olv {

namespace {

// A failure of the file system, "I/O: {path}: {system error}" when shown.
FormatError os_failure(const std::filesystem::path& path, int code) {
  return FormatError::io(display_path(path) + ": " + os_error_text(code));
}

FormatError not_a_directory(const std::filesystem::path& path) {
  return FormatError::package("Resource directory is not a regular directory: " + display_path(path));
}

// A name that stays in its folder.
bool plain_component(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// Opens (creating it when missing) each folder along `relative` below the
// folder `root_fd`, never through a symbolic link; the last one stays open.
std::expected<Fd, FormatError> open_resource_dir(int root_fd, const std::filesystem::path& root,
                                                 std::string_view relative) {
  Fd current(::dup(root_fd));
  if (current.get() < 0) return std::unexpected(os_failure(root, errno));
  std::filesystem::path path = root;
  for (;;) {
    const std::size_t slash = relative.find('/');
    const std::string component(relative.substr(0, slash));
    if (!plain_component(component)) return std::unexpected(FormatError::package("Invalid archive resource path"));
    path /= component;
    struct stat st;
    if (::fstatat(current.get(), component.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return std::unexpected(os_failure(path, errno));
      // Another process may create it in between; what is there then is
      // checked like any existing object.
      if (::mkdirat(current.get(), component.c_str(), 0777) != 0 && errno != EEXIST)
        return std::unexpected(os_failure(path, errno));
      if (::fstatat(current.get(), component.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(os_failure(path, errno));
    }
    if (!S_ISDIR(st.st_mode)) return std::unexpected(not_a_directory(path));
    Fd next(::openat(current.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      // Swapped for a link or a file since it was examined.
      if (errno == ELOOP || errno == ENOTDIR) return std::unexpected(not_a_directory(path));
      return std::unexpected(os_failure(path, errno));
    }
    current = std::move(next);
    if (slash == std::string_view::npos) return current;
    relative.remove_prefix(slash + 1);
  }
}

// The folder `root`; a failure names `named`.
std::expected<Fd, FormatError> open_root(const std::filesystem::path& root, const std::filesystem::path& named) {
  Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(os_failure(named, errno));
  return fd;
}

// Whether the existing object `name` in `dir_fd` is a regular file holding
// exactly `bytes`; an error text when it cannot be examined.
std::expected<bool, FormatError> holds_same_bytes(int dir_fd, const char* name, const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes) {
  struct stat st;
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(os_failure(path, errno));
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != bytes.size()) return false;
  Fd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(os_failure(path, errno));
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_failure(path, errno));
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != bytes.size()) return false;
  std::array<std::uint8_t, 65536> chunk;
  std::size_t at = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_failure(path, errno));
    }
    if (n == 0) return at == bytes.size();
    const auto got = static_cast<std::size_t>(n);
    if (got > bytes.size() - at || std::memcmp(chunk.data(), bytes.data() + at, got) != 0) return false;
    at += got;
  }
}

std::expected<void, FormatError> write_resource_file(int dir_fd, const std::string& name,
                                                     const std::filesystem::path& path,
                                                     std::span<const std::uint8_t> bytes) {
  Fd fd(::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    if (errno != EEXIST) return std::unexpected(os_failure(path, errno));
    auto same = holds_same_bytes(dir_fd, name.c_str(), path, bytes);
    if (!same) return std::unexpected(std::move(same.error()));
    if (!*same)
      return std::unexpected(FormatError::package("Refusing to overwrite a different resource: " + display_path(path)));
    return {};
  }
  int code = write_fully_and_sync(fd.get(), bytes);
  if (const int closed = fd.close(); code == 0) code = closed;
  if (code != 0) {
    ::unlinkat(dir_fd, name.c_str(), 0);
    return std::unexpected(os_failure(path, code));
  }
  return {};
}

// The note of the resource files a save creates, beside the target:
// ".{target name}.saving", one entry name a line. It is written before the
// first of them and removed once the SBS text is in place, so a save killed
// in between leaves the list of what it added.
std::filesystem::path pending_note(const std::filesystem::path& target) {
  return std::filesystem::path(target).replace_filename("." + target.filename().string() + ".saving");
}

// A name the note may list: below the folder, no step out of it.
bool listed_entry(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    if (!plain_component(name.substr(start, slash - start))) return false;
    start = slash + 1;
  }
  return true;
}

// What an earlier save of the same target added before it was killed goes
// (never through a symbolic link), then its note.
void remove_killed_save_leftovers(int root_fd, const std::filesystem::path& root, const std::filesystem::path& note) {
  auto text = read_regular_file(note);
  if (!text) return;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view name = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!listed_entry(name)) continue;
    const std::size_t slash = name.rfind('/');
    Fd dir;
    if (slash != std::string_view::npos) {
      auto opened = open_resource_dir(root_fd, root, name.substr(0, slash));
      if (!opened) continue;
      dir = std::move(*opened);
    } else {
      dir = Fd(::dup(root_fd));
    }
    if (dir.get() < 0) continue;
    const std::string leaf(slash == std::string_view::npos ? name : name.substr(slash + 1));
    struct stat st;
    if (::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(dir.get(), leaf.c_str(), 0);
  }
  std::error_code ec;
  std::filesystem::remove(note, ec);
}

}  // namespace

std::expected<void, FormatError> check_resource_dir(const std::filesystem::path& root, std::string_view relative) {
  auto root_fd = open_root(root, root);
  if (!root_fd) return std::unexpected(std::move(root_fd.error()));
  auto dir = open_resource_dir(root_fd->get(), root, relative);
  if (!dir) return std::unexpected(std::move(dir.error()));
  return {};
}

std::expected<void, FormatError> write_adjacent_resources(const std::filesystem::path& target,
                                                          const PackageFiles& files) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // A folder that cannot be reached fails naming the file being saved.
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(folder, error);
  if (error) return std::unexpected(os_failure(target, error.value()));
  auto root_fd = open_root(root, target);
  if (!root_fd) return std::unexpected(std::move(root_fd.error()));
  if (auto dir = open_resource_dir(root_fd->get(), root, "resources"); !dir)
    return std::unexpected(std::move(dir.error()));

  // A save of this target killed midway left resources no package names.
  const std::filesystem::path note = pending_note(target);
  remove_killed_save_leftovers(root_fd->get(), root, note);
  {
    std::string added;
    for (const auto& [name, data] : files.entries) {
      if (name == files.main_entry || !listed_entry(name)) continue;
      struct stat st;
      if (::fstatat(root_fd->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        added.append(name).push_back('\n');
    }
    if (!added.empty())
      if (auto w = write_file_atomically(note, added); !w) return std::unexpected(FormatError::io(std::move(w.error())));
  }

  static const std::vector<std::uint8_t> none;
  for (const auto& [name, data] : files.entries) {
    if (name == files.main_entry) continue;
    const std::size_t slash = name.rfind('/');
    Fd dir;
    if (slash != std::string::npos) {
      auto opened = open_resource_dir(root_fd->get(), root, std::string_view(name).substr(0, slash));
      if (!opened) return std::unexpected(std::move(opened.error()));
      dir = std::move(*opened);
    } else {
      dir = Fd(::dup(root_fd->get()));
      if (dir.get() < 0) return std::unexpected(os_failure(root, errno));
    }
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!plain_component(leaf)) return std::unexpected(FormatError::package("Invalid archive resource path"));
    if (auto r =
            write_resource_file(dir.get(), leaf, root / name, data.bytes ? std::span(*data.bytes) : std::span(none));
        !r)
      return r;
  }

  auto text = package_entry_sbs_text(files);
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto r = write_file_atomically(target, text->bytes ? std::span(*text->bytes) : std::span(none)); !r)
    return std::unexpected(FormatError::io(std::move(r.error())));
  std::error_code ec;
  std::filesystem::remove(note, ec);
  return {};
}

}  // namespace olv
