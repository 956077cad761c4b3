/*
 * Gives automation commands file access confined to a read root and a write root. Each root is a
 * directory handle opened once; a request path is first checked as text, then resolved from that
 * handle through openat2, or one component at a time without following links where openat2 is
 * unavailable. Writes resolve the parent folder and leave the last name to replace_file_at.
 * FileAccess::read chooses between refusal, the rooted route and a plain host read. The helpers
 * report failure through errno or an error number, which the outer functions turn into an
 * AutomationError, so errno has to be saved before a cleanup call can change it.
 */
#include "automation/host_files.hpp"

#include "formats/files/file_read.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/file_descriptor.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "formats/files/atomic_write.hpp"

namespace olv {

// Owns the descriptor. Roots are passed around as shared pointers, so it closes when the last
// holder lets go.
RootHandle::~RootHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// When false, openat2_beneath reports ENOSYS and its callers take the component walk. Relaxed
// order is enough because no other data is published through the flag.
std::atomic<bool> g_beneath_openat2{true};

namespace {

std::string sys_error(int error) { return os_error_text(error); }

// EXDEV stands for a path that leads out of its root (a symbolic link to
// outside it); the message says so instead of the system's words.
std::string op_failed(std::string_view op, std::string_view path, int error) {
  std::string s(op);
  s += " `";
  s.append(path);
  s += "` failed: ";
  if (error == EXDEV) {
    // Any operation other than `read`, such as `write` or `create`, is described as belonging to
    // the write root.
    s += std::string("a symbolic link in it leads out of the ") + (op == "read" ? "read" : "write") +
         " root; only files beneath the root can be reached";
    return s;
  }
  s += sys_error(error);
  return s;
}

// A step that failed on a symbolic link (refused as O_NOFOLLOW refuses it)
// counts as leaving the root, as the kernel's beneath-the-root lookup says.
int link_refusal(int dir, const char* name, int error) {
  // O_NOFOLLOW on a link gives ELOOP, or ENOTDIR when O_PATH and O_DIRECTORY are also set. ENOTDIR
  // also means an ordinary file in a folder's place, so the entry is looked at: for `a/b`, a link
  // `a` becomes EXDEV while a plain file `a` keeps ENOTDIR. The original error comes in as an
  // argument because fstatat may overwrite errno.
  if (error != ELOOP && error != ENOTDIR) return error;
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return EXDEV;
  return error;
}

std::string no_root(std::string_view kind) {
  return "file access is not granted: no " + std::string(kind) + " root (start the server with --" +
         std::string(kind) + "-root <dir>)";
}

// The components of a validated path.
std::vector<std::string_view> components(std::string_view path) {
  // The result has at least one entry, which open_parent_beneath relies on when it takes the last.
  // Doubled slashes show up as empty entries: `a//b` gives `a`, an empty one and `b`. The views
  // point into `path` and must not outlive it.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// Walks `dirs` below `root`, never following a symbolic link. Components
// are plain names (validated), so the walk cannot climb out.
int walk_dirs(int root, std::span<const std::string_view> dirs) {
  // Starts from a duplicate so that the loop can close `cur` at each step without closing the
  // root's own descriptor. The caller owns the descriptor returned.
  int cur = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
  if (cur < 0) return -1;
  for (std::string_view d : dirs) {
    std::string name(d);
    // Links are refused here even when they point inside the root, whereas the openat2 route
    // follows those.
    int next = ::openat(cur, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // link_refusal needs `cur` still open, and the error has to be kept because close may change
    // errno.
    int saved = next < 0 ? link_refusal(cur, name.c_str(), errno) : 0;
    ::close(cur);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    cur = next;
  }
  return cur;
}

// openat2 beneath `root`; -1 with errno ENOSYS when the kernel facility is
// off or missing (also when a sandbox refuses it with EPERM).
int openat2_beneath(int root, const std::string& path, int flags, mode_t mode) {
  if (!g_beneath_openat2.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  // openat2 rejects a nonzero mode with EINVAL unless the flags create a file.
  how.mode = flags & O_CREAT ? mode : 0;
  // RESOLVE_BENEATH makes the kernel fail with EXDEV when `..`, an absolute path or a link would
  // leave `root`. The second flag refuses the magic links found under /proc, which jump straight
  // to an open object.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    long r = ::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
    if (r >= 0) return static_cast<int>(r);
    if (errno == EINTR) continue;
    if (errno == EPERM) errno = ENOSYS;
    return -1;
  }
}

// The folder of `path` (everything before its last component) beneath the
// root, as a path-only handle; its last component in `name`.
int open_parent_beneath(int root, std::string_view path, std::string& name) {
  auto parts = components(path);
  name.assign(parts.back());
  std::span<const std::string_view> dirs(parts.data(), parts.size() - 1);
  // For a name directly in the root the handle is a duplicate, so the caller owns and closes the
  // result in either case.
  if (dirs.empty()) return ::fcntl(root, F_DUPFD_CLOEXEC, 0);
  // Cuts off the last name and its slash: `a/b/c.txt` has 9 characters, less 5 and 1 leaves `a/b`.
  std::string folder(path.substr(0, path.size() - name.size() - 1));
  int fd = openat2_beneath(root, folder, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  // Only ENOSYS leads to the walk. Any other error, such as EXDEV or ENOENT, is the kernel's
  // answer and is final.
  if (fd >= 0 || errno != ENOSYS) return fd;
  return walk_dirs(root, dirs);
}

// A file beneath the root opened for reading (never blocking on a FIFO).
int open_read_beneath(int root, std::string_view path) {
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  std::string p(path);
  int fd = openat2_beneath(root, p, flags, 0);
  if (fd >= 0 || errno != ENOSYS) return fd;
  std::string name;
  Fd parent(open_parent_beneath(root, path, name));
  if (!parent.valid()) return -1;
  // The walk covers the folders only, so the last component needs its own O_NOFOLLOW.
  const int file = ::openat(parent.get(), name.c_str(), flags | O_NOFOLLOW);
  if (file < 0) errno = link_refusal(parent.get(), name.c_str(), errno);
  return file;
}

// Reads an open file whole, `size` bytes expected.
std::expected<std::vector<std::uint8_t>, int> read_all(int fd, std::uint64_t size) {
  std::vector<std::uint8_t> out;
  if (const int error = read_to_end(fd, out, size); error != 0) return std::unexpected(error);
  return out;
}

// The control codes below the space, DEL, and the block from U+0080 to U+009F.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_reserved_device(std::string_view component) {
  // Windows reserves these names in any case and with any extension, so the part before the first
  // dot is compared: `Con.tar.gz` is judged as `con`. `com1.txt` is refused, while `com10` passes
  // because its stem has five characters.
  std::string stem = ascii_lower(component.substr(0, component.find('.')));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" || stem == "conin$" || stem == "conout$")
    return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' &&
         stem[3] <= '9';
}

// Returns a fixed reason text, or null when the path is acceptable. The order matters: the empty
// checks come before front() and back(), which need at least one character.
const char* path_fault(std::string_view path) {
  if (path.empty()) return "empty";
  if (path.find('\\') != std::string_view::npos) return "backslash";
  if (path.front() == '/') return "absolute";
  if (path.find(':') != std::string_view::npos) return "drive, scheme or stream prefix";
  for (std::string_view c : components(path)) {
    // A trailing slash is caught here too, since `a/` splits into `a` and an empty component.
    if (c.empty() || c == "." || c == "..") return "empty, `.` or `..` component";
    const char* odd = "component ends in a dot or space, or has control characters";
    if (c.back() == '.' || c.back() == ' ') return odd;
    for (std::size_t i = 0; i < c.size();) {
      Utf8Char ch = decode_utf8(c, i);
      // Whole code points are decoded because controls above U+007F take two bytes in UTF-8.
      // Refusing a length of 0 also keeps the loop from standing still. NUL counts as a control,
      // so the c_str() calls made later cannot cut a validated path short.
      if (ch.length == 0 || is_control(ch.code)) return odd;
      i += ch.length;
    }
    if (is_reserved_device(c)) return "reserved device name";
  }
  return nullptr;
}

}  // namespace

std::expected<std::string_view, AutomationError> validate_automation_path(std::string_view path) {
  if (const char* reason = path_fault(path))
    return std::unexpected(AutomationError::request("path rejected (" + std::string(reason) + "): `" +
                                                    std::string(path) +
                                                    "`; use a forward-slash path relative to the workspace root"));
  return path;
}

std::expected<std::shared_ptr<const RootHandle>, AutomationError> open_automation_root(
    std::optional<std::string_view> path, std::string_view kind) {
  // An absent root is a success with a null pointer, which the file operations later answer as not
  // granted. An empty string is an error instead.
  if (!path) return std::shared_ptr<const RootHandle>();
  if (path->empty())
    return std::unexpected(AutomationError::request("the automation " + std::string(kind) + " root is empty"));
  std::string p(*path);
  // The root's own path may contain links, as no O_NOFOLLOW is given. Later lookups start from
  // this handle, so renaming the folder does not redirect them.
  int fd = ::open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(AutomationError::io("cannot open " + std::string(kind) + " root `" + p +
                                               "`: " + sys_error(errno)));
  return std::make_shared<const RootHandle>(fd);
}

std::expected<AutomationRoots, AutomationError> open_automation_roots(std::optional<std::string_view> read,
                                                                      std::optional<std::string_view> write) {
  AutomationRoots roots;
  auto r = open_automation_root(read, "read");
  if (!r) return std::unexpected(std::move(r.error()));
  // If this one fails, the read root already opened is closed as `r` goes out of scope.
  auto w = open_automation_root(write, "write");
  if (!w) return std::unexpected(std::move(w.error()));
  roots.read = std::move(*r);
  roots.write = std::move(*w);
  return roots;
}

std::expected<FileAccess, AutomationError> roots_from_options(const std::vector<CliOption>& options) {
  auto read = option_value(options, "--read-root");
  auto write = option_value(options, "--write-root");
  // One option is enough for rooted access; the root left out stays null and its operations are
  // refused one by one.
  if (!read && !write) return FileAccess::denied();
  auto roots = open_automation_roots(read, write);
  if (!roots) return std::unexpected(std::move(roots.error()));
  return FileAccess::rooted(std::move(*roots));
}

AutomationError read_failed_error(std::string_view path, int error) {
  return AutomationError::io(op_failed("read", path, error));
}

std::expected<std::vector<std::uint8_t>, AutomationError> FileAccess::read(std::string_view path) const {
  switch (kind_) {
    case Kind::Denied:
      return std::unexpected(
          AutomationError::request("file access is not granted: start the server with --read-root <dir>"));
    case Kind::Rooted:
      // The read root may be null when only a write root was given; read_file_beneath turns that
      // into a refusal.
      return read_file_beneath(roots_.read.get(), path);
    case Kind::Host:
      break;
  }
  // Only a regular file (links followed), and no more of it than the
  // bound: a device or a FIFO given for a package never has the program
  // read without end or wait for a writer.
  const std::string p(path);
  auto bytes = read_regular_file(p);
  if (!bytes) return std::unexpected(AutomationError::io("cannot read " + p + ": " + read_failure_text(p, bytes.error())));
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::expected<std::vector<std::uint8_t>, AutomationError> read_file_beneath(const RootHandle* read_root,
                                                                            std::string_view path) {
  if (auto v = validate_automation_path(path); !v) return std::unexpected(std::move(v.error()));
  if (read_root == nullptr) return std::unexpected(AutomationError::request(no_root("read")));
  Fd fd(open_read_beneath(read_root->fd(), path));
  if (!fd.valid()) return std::unexpected(read_failed_error(path, errno));
  struct stat st {};
  // Type and size are taken from the open descriptor and not from the path, so they describe the
  // very file that is read even if the name is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(read_failed_error(path, errno));
  if (!S_ISREG(st.st_mode))
    return std::unexpected(AutomationError::request("not a regular file: `" + std::string(path) + "`"));
  auto bytes = read_all(fd.get(), static_cast<std::uint64_t>(st.st_size));
  if (!bytes) return std::unexpected(read_failed_error(path, bytes.error()));
  return std::move(*bytes);
}

// Returns a handle to the folder and puts the last component in `name`; the target itself need not
// exist. `name` is meaningful only on success.
std::expected<Fd, AutomationError> open_write_folder_beneath(const AutomationRoots& roots, std::string_view path,
                                                            std::string& name) {
  if (auto v = validate_automation_path(path); !v) return std::unexpected(std::move(v.error()));
  if (!roots.write) return std::unexpected(AutomationError::request(no_root("write")));
  Fd parent(open_parent_beneath(roots.write->fd(), path, name));
  if (!parent.valid()) return std::unexpected(AutomationError::io(op_failed("write", path, errno)));
  return parent;
}

std::expected<void, AutomationError> write_file_beneath(const AutomationRoots& roots, std::string_view path,
                                                        std::span<const std::uint8_t> bytes,
                                                        std::optional<struct stat>* written) {
  // Cleared before anything can fail, so a refused path or root does not leave an earlier result
  // behind.
  if (written != nullptr) written->reset();
  std::string name;
  auto folder = open_write_folder_beneath(roots, path, name);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // A temporary of our own, created exclusively (an entry of the drawn
  // name, whoever made it, is never opened or removed), renamed over the
  // target: a replaced file's permissions and owner carry over, and one
  // marked read-only stays as it is.
  if (const int error = replace_file_at(folder->get(), name, bytes, written); error != 0)
    return std::unexpected(AutomationError::io(op_failed("write", path, error)));
  return {};
}

// A missing root, a rejected path, a failed open and a non-regular file all give an empty result,
// so a caller cannot tell them apart.
std::optional<FileStamp> file_stamp_beneath(const RootHandle* root, std::string_view path) {
  if (root == nullptr || !validate_automation_path(path)) return std::nullopt;
  Fd fd(open_read_beneath(root->fd(), path));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return file_stamp_of_stat(st);
}

void remove_orphan_temporaries_beneath(const AutomationRoots& roots, std::string_view path) {
  std::string name;
  auto folder = open_write_folder_beneath(roots, path, name);
  // Cleanup is best effort: a folder that cannot be reached is passed over without an error.
  if (!folder) return;
  remove_orphan_temporaries_at(folder->get(), name);
}

// Creates each missing folder along the path from the handle of the one before. For `a/b` with `a`
// present, mkdirat reports EEXIST, `a` is opened and `b` is made inside it. Folders already
// created stay when a later step fails.
std::expected<void, AutomationError> create_dir_beneath(const AutomationRoots& roots, std::string_view path) {
  if (auto v = validate_automation_path(path); !v) return std::unexpected(std::move(v.error()));
  if (!roots.write) return std::unexpected(AutomationError::request(no_root("write")));
  Fd cur(::fcntl(roots.write->fd(), F_DUPFD_CLOEXEC, 0));
  int error = cur.valid() ? 0 : errno;
  for (std::string_view part : components(path)) {
    if (error != 0) break;
    std::string name(part);
    // EEXIST does not prove a folder is there: it may be a file or a link, which the open below
    // refuses. The mode is reduced by the process umask.
    if (::mkdirat(cur.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      error = errno;
      break;
    }
    Fd next(::openat(cur.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // errno is read before the move, which releases the previous folder's descriptor and could
    // change it.
    if (!next.valid()) error = errno;
    cur = std::move(next);
  }
  if (error != 0) return std::unexpected(AutomationError::io(op_failed("create", path, error)));
  return {};
}

std::expected<void, AutomationError> check_host_path_command(std::string_view id, const Json& args) {
  auto present = [&](std::string_view key) {
    const Json* v = args.get(key);
    // An argument given as JSON null counts as absent.
    return v != nullptr && !v->is_null();
  };
  bool host_path = present("path") || present("dir");
  // The three exceptions pass only without a host path: `file.new` alone is allowed, but with
  // `path` or `dir` it is refused, as is a command outside `file.` that carries either.
  bool file_command = id.starts_with("file.") && id != "file.new" && id != "file.newPackage" &&
                      id != "file.newAtomicSample";
  if (!host_path && !file_command) return {};
  return std::unexpected(AutomationError::request(
      "`" + std::string(id) +
      "` with host paths is disabled for automation; use package_open, package_save, bitmap_import or "
      "outputs_export"));
}

}  // namespace olv
