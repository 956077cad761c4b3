/*
 * Finds, creates and removes the token that a control server and its clients share. A server calls
 * obtain(), which clears stale files and then uses the environment variable or writes a generated
 * token to a file named after the port; a client calls for_client(), which can read that file
 * back. Both sides derive the path from token_file_path(), so they must see the same TMPDIR. The
 * writer's lock on its file lets a later start tell a running server from a dead one. Removal at
 * exit is separate and has to be requested through remove_token_file_on_exit().
 */
#include "automation/control_token.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "automation/socket_io.hpp"
#include "core/text.hpp"

namespace olv {

namespace {

constexpr std::size_t kMinTokenBytes = 16;
constexpr std::size_t kMaxTokenBytes = 1024;

// The variable's value when it is set to UTF-8 text; other values count as
// unset.
std::optional<std::string_view> token_variable() {
  const char* value = std::getenv(std::string(kControlTokenVariable).c_str());
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// Replaces the token file at path with one holding token; the errno of the
// failing step. The file stays open and locked for the life of the process:
// the lock tells a later start that its writer is alive.
std::optional<int> write_token_file(const std::string& path, std::string_view token) {
  // The old file has to go first because O_EXCL refuses an existing name; a name that was not
  // there is fine.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  // The mode applies just to a file this call creates, so a fresh file is private from its first
  // moment, while reusing an old one would keep the old permissions. O_EXCL also refuses a
  // symbolic link at the name.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return errno;
  (void)::flock(fd.get(), LOCK_EX | LOCK_NB);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(token.data()), token.size());
  if (const int err = write_fully_and_sync(fd.get(), bytes); err != 0) return err;
  // Held, never closed.
  static_cast<void>(fd.release());
  return std::nullopt;
}

// The port of a token file's name "olvenic-control-{port}.token".
std::optional<std::uint16_t> token_file_port(std::string_view name) {
  constexpr std::string_view kPrefix = "olvenic-control-";
  constexpr std::string_view kSuffix = ".token";
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  // The subtraction cannot wrap: the prefix contains no point, so a suffix that starts with one
  // cannot overlap it.
  const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // Refusing a leading zero leaves one spelling per port, the one token_file_path() writes: "9000"
  // is read, "09000" is not. Five digits at most keep the sum below 100000, far from overflow.
  if (digits.empty() || digits.size() > 5 || digits.front() == '0') return std::nullopt;
  unsigned port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  if (port == 0 || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

// Whether the token file at `path` was left by a server that is gone: a
// regular file of this user, mode 0600, at most 1024 bytes, locked by no
// live writer, its port refusing connections.
bool is_stale_token_file(const std::string& path, std::uint16_t port, struct stat& st) {
  // O_NONBLOCK keeps the open from hanging on a named pipe. The checks that follow use the open
  // descriptor, so they and the lock concern the same file even if the name changes meanwhile; st
  // goes back to the caller for comparing.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0600 || st.st_size > 1024)
    return false;
  // A live writer still holds the lock, so failing to get it means the file is in use. A lock
  // gained here is dropped when fd closes.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  auto connected = connect_loopback(port, std::chrono::milliseconds(250));
  // A time-out does not count as gone, since a busy server may just be slow to answer.
  return !connected && !connected.error().timed_out;
}

}  // namespace

void remove_stale_token_files() {
  // The directory is cut out of a sample path so that the scan follows the same TMPDIR rule as the
  // writer: "/tmp/olvenic-control-1.token" leaves "/tmp/".
  std::string dir = token_file_path(1);
  dir.resize(dir.size() - std::string_view("olvenic-control-1.token").size());
  // An empty TMPDIR gives a bare file name, which means the current directory.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;
  // Names are gathered first, so the directory is closed before files are removed from it and
  // before the connection probes, which may take 250 ms apiece.
  std::vector<std::pair<std::string, std::uint16_t>> found;
  while (const dirent* e = ::readdir(d))
    if (auto port = token_file_port(e->d_name)) found.emplace_back(dir + e->d_name, *port);
  ::closedir(d);
  for (const auto& [path, port] : found) {
    struct stat st{};
    if (!is_stale_token_file(path, port, st)) continue;
    // Only the file that was looked at goes, not one put in its place since.
    struct stat now{};
    if (::lstat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev) ::unlink(path.c_str());
  }
}

namespace {

// The text of the token file after its checks, or why it cannot be used.
std::expected<std::string, std::string> read_token_file(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(errno_text(errno));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected("refusing the token file: not a regular file");
  if (st.st_uid != ::geteuid()) return std::unexpected("refusing the token file: owned by another user");
  // Any permission bit for group or others refuses the file: 0600 and 0400 pass, 0640 does not.
  if ((st.st_mode & 0077) != 0)
    return std::unexpected("refusing the token file: readable or writable by other users");
  std::string text(MAX_TOKEN_FILE_BYTES, '\0');
  std::size_t size = 0;
  while (size < text.size()) {
    // One read may deliver less than asked, so reading goes on to the end of the file or a full
    // buffer.
    const ssize_t n = ::read(fd.get(), text.data() + size, text.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  text.resize(size);
  if (!is_valid_utf8(text)) return std::unexpected("the token file is not UTF-8 text");
  return text;
}

}  // namespace

namespace {

// The token files to remove at the end, as fixed buffers a signal handler
// may read.
constexpr int kMaxExitFiles = 8;
constexpr std::size_t kMaxExitPath = 4096;
// Static storage, because a signal handler must not allocate memory or touch a string that may be
// halfway through a change.
char g_exit_files[kMaxExitFiles][kMaxExitPath];
std::atomic<int> g_exit_file_count = 0;

void unlink_exit_files() noexcept {
  const int n = g_exit_file_count.load();
  for (int i = 0; i < n; ++i) ::unlink(g_exit_files[i]);
}

extern "C" void unlink_exit_files_at_exit() { unlink_exit_files(); }

extern "C" void unlink_exit_files_on_signal(int sig) {
  // unlink may change errno, which the interrupted code could be about to read.
  const int saved = errno;
  unlink_exit_files();
  std::signal(sig, SIG_DFL);
  // With the default action restored, raising the signal again makes the process end by that
  // signal, as its parent expects. The signal is blocked while its handler runs, so the raised one
  // takes effect on return.
  std::raise(sig);
  errno = saved;
}

}  // namespace

void remove_token_file_on_exit(const std::string& path, bool on_termination_signals) {
  static std::atomic<bool> at_exit_installed = false;
  // A path that does not fit with its terminator, or that comes after the eighth, is skipped
  // silently and its file is not removed at exit.
  if (path.empty() || path.size() >= kMaxExitPath) return;
  const int slot = g_exit_file_count.load();
  if (slot >= kMaxExitFiles) return;
  std::memcpy(g_exit_files[slot], path.c_str(), path.size() + 1);
  // The count goes up after the path is copied, so a signal arriving in between does not see a
  // half-written entry.
  g_exit_file_count.store(slot + 1);
  // One registration is enough, as the exit function goes through the whole table.
  if (!at_exit_installed.exchange(true)) std::atexit(unlink_exit_files_at_exit);
  if (on_termination_signals)
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      // A signal the program was started to ignore (nohup) does not end it.
      struct sigaction now {};
      if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = unlink_exit_files_on_signal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND;
      ::sigaction(sig, &action, nullptr);
    }
}

std::string token_file_path(std::uint16_t port) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = tmp != nullptr ? std::string(tmp) : std::string("/tmp");
  // TMPDIR "/var/tmp" and port 9000 give "/var/tmp/olvenic-control-9000.token". An empty TMPDIR
  // gets no slash, which would otherwise point at the root directory.
  if (!path.empty() && path.back() != '/') path += '/';
  path += "olvenic-control-" + std::to_string(port) + ".token";
  return path;
}

std::expected<std::string, AutomationError> ControlToken::validate(std::string_view candidate) {
  // Trimming comes before the length check, so a token file ending in a line feed is accepted and
  // the blanks do not count towards the 16 bytes.
  const std::string_view text = trim_unicode(candidate);
  bool ok = text.size() >= kMinTokenBytes && text.size() <= kMaxTokenBytes;
  for (std::size_t i = 0; ok && i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The range 33 to 126 leaves out the space, control characters and all non-ASCII bytes.
    ok = c >= 33 && c <= 126;
  }
  if (!ok)
    return std::unexpected(AutomationError::request("control token must be 16 to 1024 printable ASCII characters"));
  return std::string(text);
}

std::expected<std::string, AutomationError> ControlToken::generate() {
  unsigned char bytes[32];
  std::size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so the loop continues from what
  // it already has.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(AutomationError::internal("cannot generate a control token: " + errno_text(errno)));
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(2 * sizeof bytes);
  // Two digits per byte, high half first: 0xA7 becomes "a7". The 32 bytes make 64 characters,
  // which validate() accepts when a client reads them back.
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

std::expected<ControlToken, AutomationError> ControlToken::obtain(std::uint16_t port) {
  // Runs before the variable is looked at, so old files are cleared even when this server writes
  // none.
  remove_stale_token_files();
  if (auto value = token_variable()) {
    auto token = validate(*value);
    // A variable holding an unusable token is an error; falling back to a generated one would
    // leave clients that use the variable with a different token. On success the path stays empty,
    // as there is no file to remove.
    if (!token) return std::unexpected(std::move(token.error()));
    return ControlToken{std::move(*token), std::nullopt};
  }
  auto token = generate();
  if (!token) return std::unexpected(std::move(token.error()));
  std::string path = token_file_path(port);
  if (auto err = write_token_file(path, *token))
    return std::unexpected(AutomationError::io("cannot write the control token to " + path + " (" +
                                               errno_text(*err) + "); set " + std::string(kControlTokenVariable) +
                                               " to a token of your own instead"));
  return ControlToken{std::move(*token), std::move(path)};
}

std::expected<std::string, AutomationError> ControlToken::for_client(std::uint16_t port,
                                                                     std::optional<std::string_view> explicit_token) {
  // The first source present decides: an explicit token or variable that fails validation is
  // reported, and the later sources are not tried.
  if (explicit_token) return validate(*explicit_token);
  if (auto value = token_variable()) return validate(*value);
  const std::string path = token_file_path(port);
  auto text = read_token_file(path);
  if (!text)
    return std::unexpected(AutomationError::request(
        "no control token: set " + std::string(kControlTokenVariable) + " or start the app with `--control " +
        std::to_string(port) + "` so it writes " + path + " (" + text.error() + ")"));
  return validate(*text);
}

}  // namespace olv
