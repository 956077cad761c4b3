#include "formats/archive/adjacent_resources.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "core/file_descriptor.hpp"
#include "formats/archive/entry_reading.hpp"
#include "formats/files/atomic_write.hpp"

namespace olv {

std::function<void(int step)> g_adjacent_save_step_hook;

namespace {

// One step of a save that changes the folder.
struct Steps {
  int count = 0;
  void operator()() {
    if (g_adjacent_save_step_hook) g_adjacent_save_step_hook(count);
    ++count;
  }
};

}  // namespace

namespace {

// A failure of the file system, "I/O: {path}: {system error}" when shown.
FormatError os_failure(const std::filesystem::path& path, int code) {
  return FormatError::io(display_path(path) + ": " + os_error_text(code));
}

FormatError not_a_directory(const std::filesystem::path& path) {
  return FormatError::save("Resource directory is not a regular directory: " + display_path(path));
}

// A name that stays in its folder.
bool plain_component(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// Opens (creating it when missing) each folder along `relative` below the
// folder `root_fd`, never through a symbolic link; the last one stays open.
// The folders it made are added to `made` (relative to the root), when given.
std::expected<Fd, FormatError> open_resource_dir(int root_fd, const std::filesystem::path& root,
                                                 std::string_view relative,
                                                 std::vector<std::string>* made = nullptr) {
  const std::string_view whole = relative;
  Fd current(::dup(root_fd));
  if (current.get() < 0) return std::unexpected(os_failure(root, errno));
  std::filesystem::path path = root;
  for (;;) {
    const std::size_t slash = relative.find('/');
    const std::string component(relative.substr(0, slash));
    if (!plain_component(component)) return std::unexpected(FormatError::save("Invalid archive resource path"));
    path /= component;
    struct stat st;
    if (::fstatat(current.get(), component.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return std::unexpected(os_failure(path, errno));
      // Another process may create it in between; what is there then is
      // checked like any existing object.
      if (::mkdirat(current.get(), component.c_str(), 0777) == 0) {
        if (made != nullptr)
          made->emplace_back(whole.substr(0, whole.size() - relative.size() + component.size()));
      } else if (errno != EEXIST) {
        return std::unexpected(os_failure(path, errno));
      }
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

// A descriptor of its own for the open folder `fd` (which may be a path-only
// one).
std::expected<Fd, FormatError> open_root_fd(int fd, const std::filesystem::path& named) {
  Fd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!own.valid()) return std::unexpected(os_failure(named, errno));
  return own;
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

// The bytes of the regular file `name` of `dir_fd` when it holds exactly
// `size` of them; nothing for anything else.
std::optional<std::vector<std::uint8_t>> read_sized_file(int dir_fd, const char* name, std::uint64_t size) {
  Fd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) != size)
    return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (read_to_end(fd.get(), bytes, size) != 0 || bytes.size() != size) return std::nullopt;
  return bytes;
}

// A name a save list may hold: below the folder, no step out of it.
bool listed_entry(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    if (!plain_component(name.substr(start, slash - start))) return false;
    start = slash + 1;
  }
  return true;
}

// The save list of a target: ".{target name}.saving" beside it. A save
// writes it before its first new file moves in and removes it once the SBS
// text names them all, so a save killed in between leaves the list of the
// files it added. A line is "{size} {content hash, 16 hex digits} {entry}".
constexpr std::string_view kListSuffix = ".saving";

bool is_save_list_name(std::string_view name) {
  return name.size() > 1 + kListSuffix.size() && name.front() == '.' && name.ends_with(kListSuffix);
}

struct ListedFile {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  std::string entry;
};

void append_listed(std::string& out, const ListedFile& f) {
  char head[64];
  std::snprintf(head, sizeof head, "%llu %016llx ", static_cast<unsigned long long>(f.size),
                static_cast<unsigned long long>(f.hash));
  out.append(head).append(f.entry).push_back('\n');
}

// The lines of a list that have its form; others (a list cut short, one of
// an older program) name nothing.
std::vector<ListedFile> parse_list(std::string_view text) {
  std::vector<ListedFile> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) break;  // cut short
    const std::string line(text.substr(0, nl));
    text.remove_prefix(nl + 1);
    unsigned long long size = 0, hash = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%llu %16llx %n", &size, &hash, &used) != 2 || used <= 0) continue;
    ListedFile f{size, hash, line.substr(static_cast<std::size_t>(used))};
    if (line[static_cast<std::size_t>(used) - 1] != ' ' || !listed_entry(f.entry)) continue;
    out.push_back(std::move(f));
  }
  return out;
}

// Removes the folder `relative` below `root_fd` when it is empty, reaching it
// without following a link.
void remove_empty_dir(int root_fd, std::string_view relative) {
  Fd dir(::dup(root_fd));
  for (std::size_t slash; dir.valid() && (slash = relative.find('/')) != std::string_view::npos;) {
    const std::string component(relative.substr(0, slash));
    dir = Fd(::openat(dir.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    relative.remove_prefix(slash + 1);
  }
  if (dir.valid()) ::unlinkat(dir.get(), std::string(relative).c_str(), AT_REMOVEDIR);
}

// The folder of an entry below `root_fd` and the entry's own name in it.
std::expected<std::pair<Fd, std::string>, FormatError> entry_folder(int root_fd, const std::filesystem::path& root,
                                                                    std::string_view name,
                                                                    std::vector<std::string>* made) {
  const std::size_t slash = name.rfind('/');
  Fd dir;
  if (slash != std::string_view::npos) {
    auto opened = open_resource_dir(root_fd, root, name.substr(0, slash), made);
    if (!opened) return std::unexpected(std::move(opened.error()));
    dir = std::move(*opened);
  } else {
    dir = Fd(::dup(root_fd));
    if (dir.get() < 0) return std::unexpected(os_failure(root, errno));
  }
  std::string leaf(slash == std::string_view::npos ? name : name.substr(slash + 1));
  if (!plain_component(leaf)) return std::unexpected(FormatError::save("Invalid archive resource path"));
  return std::pair{std::move(dir), std::move(leaf)};
}

// The entries of an open folder, "." and ".." left out.
std::vector<std::pair<std::string, unsigned char>> folder_entries(int dir_fd) {
  std::vector<std::pair<std::string, unsigned char>> out;
  const int listing = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return out;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return out;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") out.emplace_back(std::string(name), e->d_type);
  }
  ::closedir(dir);
  return out;
}

// What killed saves left in the folder. Only a save holding the folder's
// lock runs it, so no other save is midway there.
class Leftovers {
 public:
  Leftovers(int root_fd, int resources_fd) : root_fd_(root_fd), resources_fd_(resources_fd) {}

  // Temporaries of ended writers: of save lists in the folder, and of
  // anything below "resources".
  void remove_temporaries(Steps& step) {
    remove_orphan_temporaries_at(root_fd_, is_save_list_name);
    remove_temporaries_below(resources_fd_, 0, step);
  }

  // The files the lists of killed or failed saves name, when they still hold
  // what the save put there, the current save does not write them and no
  // SBS text of the folder names them; then the lists themselves. A listed
  // file the current save writes is handed on to its own list.
  void remove_listed(const PackageFiles& files, std::vector<ListedFile>& handed_on, Steps& step) {
    for (const auto& [name, type] : folder_entries(root_fd_)) {
      if (!is_save_list_name(name)) continue;
      struct stat st;
      if (::fstatat(root_fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      auto text = read_sized_file(root_fd_, name.c_str(), static_cast<std::uint64_t>(st.st_size));
      if (!text) continue;
      for (ListedFile& f : parse_list(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()))) {
        if (const auto it = files.entries.find(f.entry); it != files.entries.end() && f.entry != files.main_entry) {
          if (it->second.size() == f.size && it->second.hash == f.hash) handed_on.push_back(std::move(f));
          continue;
        }
        remove_if_unnamed(f, step);
      }
      ::unlinkat(root_fd_, name.c_str(), 0);
      step();
    }
  }

 private:
  void remove_temporaries_below(int dir_fd, int depth, Steps& step) {
    if (remove_orphan_temporaries_at(dir_fd, [](std::string_view) { return true; }) > 0) step();
    if (depth >= 8) return;
    for (const auto& [name, type] : folder_entries(dir_fd)) {
      if (type != DT_DIR && type != DT_UNKNOWN) continue;
      Fd sub(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.valid()) remove_temporaries_below(sub.get(), depth + 1, step);
    }
  }

  void remove_if_unnamed(const ListedFile& f, Steps& step) {
    // Its folder, opened without creating anything or following a link.
    const std::size_t slash = f.entry.rfind('/');
    Fd dir(::dup(root_fd_));
    std::string_view rest = std::string_view(f.entry).substr(0, slash == std::string::npos ? 0 : slash);
    while (dir.valid() && !rest.empty()) {
      const std::size_t cut = std::min(rest.find('/'), rest.size());
      const std::string component(rest.substr(0, cut));
      dir = Fd(::openat(dir.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      rest.remove_prefix(std::min(cut + 1, rest.size()));
    }
    if (!dir.valid()) return;
    const std::string leaf = slash == std::string::npos ? f.entry : f.entry.substr(slash + 1);
    const auto bytes = read_sized_file(dir.get(), leaf.c_str(), f.size);
    if (!bytes || ResourceData(*bytes).hash != f.hash || named_by_a_package(leaf)) return;
    ::unlinkat(dir.get(), leaf.c_str(), 0);
    step();
  }

  // Whether an SBS text of the folder, or one below "resources" (a carried
  // dependency names its resources relative to itself), holds the file's
  // name. Resource names carry a digest of their bytes, so a name held by a
  // text is the file it refers to.
  bool named_by_a_package(std::string_view leaf) {
    if (!texts_) {
      texts_.emplace();
      gather_texts(root_fd_, 0);
    }
    return std::any_of(texts_->begin(), texts_->end(),
                       [&](const std::string& text) { return text.find(leaf) != std::string::npos; });
  }

  void gather_texts(int dir_fd, int depth) {
    for (const auto& [name, type] : folder_entries(dir_fd)) {
      struct stat st;
      if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (depth >= 8 || (depth == 0 && name != "resources")) continue;
        Fd sub(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.valid()) gather_texts(sub.get(), depth + 1);
        continue;
      }
      if (!S_ISREG(st.st_mode) || name.size() < 5) continue;
      std::string lower = name.substr(name.size() - 4);
      for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (lower != ".sbs") continue;
      if (auto text = read_sized_file(dir_fd, name.c_str(), static_cast<std::uint64_t>(st.st_size)))
        texts_->emplace_back(text->begin(), text->end());
    }
  }

  int root_fd_;
  int resources_fd_;
  std::optional<std::vector<std::string>> texts_;
};

}  // namespace

std::expected<void, FormatError> write_adjacent_resources(const std::filesystem::path& target,
                                                          const PackageFiles& files,
                                                          std::optional<struct stat>* written) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // A folder that cannot be reached fails naming the file being saved.
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(folder, error);
  if (error) return std::unexpected(os_failure(target, error.value()));
  auto root_fd = open_root(root, target);
  if (!root_fd) return std::unexpected(std::move(root_fd.error()));
  return write_adjacent_resources_at(root_fd->get(), root, target.filename().native(), target, files, written);
}

namespace {

// The save itself, once the folder's lock is taken (`alone` when it is).
std::expected<void, FormatError> write_locked(int root, int resources, bool alone,
                                              const std::filesystem::path& root_path, const std::string& target_name,
                                              const std::filesystem::path& shown_target, const PackageFiles& files,
                                              std::vector<std::string>& made, std::optional<struct stat>* written);

}  // namespace

std::expected<void, FormatError> write_adjacent_resources_at(int folder_fd, const std::filesystem::path& folder,
                                                             const std::string& target_name,
                                                             const std::filesystem::path& shown_target,
                                                             const PackageFiles& files,
                                                             std::optional<struct stat>* written) {
  if (written != nullptr) written->reset();
  if (!plain_component(target_name)) return std::unexpected(FormatError::save("Invalid archive resource path"));
  auto root_fd = open_root_fd(folder_fd, folder);
  if (!root_fd) return std::unexpected(std::move(root_fd.error()));
  const std::filesystem::path& root = folder;
  // The folders this save makes; a failed save takes away those it left
  // empty, so that the folder is as it was but for files a later save tidies.
  std::vector<std::string> made;
  // Saves into one folder take turns; the lock goes with the descriptor,
  // also when the process is killed. Where the file system has no locks,
  // the save goes ahead but leaves the leftovers of others alone. A folder
  // that a failed save took away while this one waited is made again.
  Fd resources;
  bool alone = false;
  for (int attempt = 0;; ++attempt) {
    auto opened = open_resource_dir(root_fd->get(), root, "resources", &made);
    if (!opened) return std::unexpected(std::move(opened.error()));
    resources = std::move(*opened);
    int locking = 0;
    while ((locking = ::flock(resources.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    alone = locking == 0;
    struct stat st {};
    if (attempt >= 8 || ::fstat(resources.get(), &st) != 0 || st.st_nlink > 0) break;
  }
  auto saved =
      write_locked(root_fd->get(), resources.get(), alone, root, target_name, shown_target, files, made, written);
  if (!saved)
    for (auto it = made.rbegin(); it != made.rend(); ++it) remove_empty_dir(root_fd->get(), *it);
  return saved;
}

namespace {

std::expected<void, FormatError> write_locked(int root, int resources, bool alone,
                                              const std::filesystem::path& root_path, const std::string& target_name,
                                              const std::filesystem::path& shown_target, const PackageFiles& files,
                                              std::vector<std::string>& made, std::optional<struct stat>* written) {
  Steps step;
  step();
  const std::string list = "." + target_name + std::string(kListSuffix);
  std::vector<ListedFile> listed;
  if (alone) {
    Leftovers leftovers(root, resources);
    leftovers.remove_temporaries(step);
    remove_orphan_temporaries_at(root, std::string_view(target_name));
    leftovers.remove_listed(files, listed, step);
  }

  static const std::vector<std::uint8_t> none;
  auto bytes_of = [](const ResourceData& d) { return d.bytes ? std::span(*d.bytes) : std::span(none); };
  {
    std::set<std::string_view> already;
    for (const ListedFile& f : listed) already.insert(f.entry);
    for (const auto& [name, data] : files.entries) {
      if (name == files.main_entry || !listed_entry(name) || already.contains(name)) continue;
      struct stat st;
      if (::fstatat(root, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        listed.push_back({data.size(), data.hash, name});
    }
    if (!listed.empty()) {
      std::string text;
      for (const ListedFile& f : listed) append_listed(text, f);
      if (auto w = write_file_atomically_at(root, list, root_path / list,
                                            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
          !w)
        return std::unexpected(FormatError::io(std::move(w.error())));
      step();
    }
  }

  for (const auto& [name, data] : files.entries) {
    if (name == files.main_entry) continue;
    auto place = entry_folder(root, root_path, name, &made);
    if (!place) return std::unexpected(std::move(place.error()));
    const auto& [dir, leaf] = *place;
    const std::filesystem::path path = root_path / name;
    // A file already there is never replaced: it is either this very
    // resource or someone else's.
    struct stat st;
    bool present = ::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!present) {
      if (errno != ENOENT) return std::unexpected(os_failure(path, errno));
      auto moved = write_new_file_atomically_at(dir.get(), leaf, path, bytes_of(data), [&] { step(); });
      if (!moved) return std::unexpected(FormatError::io(std::move(moved.error())));
      present = !*moved;
      step();
    }
    if (present) {
      auto same = holds_same_bytes(dir.get(), leaf.c_str(), path, bytes_of(data));
      if (!same) return std::unexpected(std::move(same.error()));
      if (!*same)
        return std::unexpected(FormatError::save("Refusing to overwrite a different resource: " + display_path(path)));
    }
  }

  auto text = package_entry_sbs_text(files);
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto r = write_file_atomically_at(root, target_name, shown_target, bytes_of(*text), written); !r)
    return std::unexpected(FormatError::io(std::move(r.error())));
  step();
  ::unlinkat(root, list.c_str(), 0);
  return {};
}

}  // namespace

}  // namespace olv
