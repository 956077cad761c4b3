/*
 * Starts a program as a child process, talks to it over a loopback TCP connection that carries one
 * JSON object per line, and compares the pictures it returns with stored PNG files. App::launch
 * prepares a private environment, starts a Process, waits for the port line on standard error and
 * signs in through ControlConnection; App's calls then send a request and block for its reply. A
 * reader thread in Process gathers both output streams under a mutex, and the test thread waits on
 * its condition variable. Frames announced for input add up in App until settle works them off, so
 * a scenario sends input, settles, then inspects or captures.
 */
#include "apps/olvenic/tests/e2e/e2e_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <random>
#include <sstream>

#include "formats/codecs/bitmap_codecs.hpp"
#include "formats/codecs/export_image.hpp"
#include "formats/sbs/embedded_data.hpp"

// POSIX leaves this declaration to the program; Process::start reads the inherited environment
// through it.
extern char** environ;

namespace olv::e2e {

namespace {

// Reads errno at the moment of the call, so it has to come before anything else that may change
// errno. Callers that close descriptors first save errno and put it back.
std::string errno_text(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Turns a deadline into a timeout for poll. A deadline in the past gives 0, because poll takes a
// negative timeout as "wait without limit". The cap of 1 << 30 ms, about twelve days, keeps the
// cast to int in range.
int millis_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Setting the descriptor to -1 makes a second call harmless, so destructors and move operations
// can call this on a descriptor that was given away or never opened.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A file that is missing or unreadable gives an empty string, not an error; callers that care must
// check for it themselves.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The first complete line of `text` starting with `prefix`; at the end of
// the streams a last line without its line end counts too.
std::optional<std::string> find_line(const std::string& text, std::string_view prefix, bool ended) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos && !ended) return std::nullopt;
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (line.starts_with(prefix)) return std::string(line);
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

// ------------------------------------------------------------------ TempDir

TempDir::TempDir(std::string_view tag) {
  std::random_device rd;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  // create_directory returns false without an error when the directory is already there. A name in
  // use therefore leads to another random draw instead of two tests sharing a directory; errors
  // other than file_exists throw.
  for (;;) {
    char name[96];
    std::snprintf(name, sizeof name, "%.*s-%d-%08x", static_cast<int>(tag.size()), tag.data(),
                  static_cast<int>(::getpid()), static_cast<unsigned>(rd()));
    path_ = base / name;
    std::error_code ec;
    if (std::filesystem::create_directory(path_, ec)) break;
    if (ec && ec != std::errc::file_exists) throw std::runtime_error("cannot make " + path_.string());
  }
}

// The error_code overload keeps remove_all from throwing out of a destructor; files that cannot be
// removed stay behind without a report.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// ------------------------------------------------------------------ Process

std::string ExitStatus::describe() const {
  if (exited) return "exit status " + std::to_string(code);
  if (signal != 0) return std::string("killed by signal ") + strsignal(signal);
  return "no exit status";
}

// Success here means that the fork worked, not that the program ran. A failed chdir or execve
// happens in the child and shows up later as exit status 127.
std::expected<std::unique_ptr<Process>, std::string> Process::start(const ProcessOptions& options) {
  if (options.argv.empty()) return std::unexpected(std::string("no program given"));
  // Everything the child needs is made before the fork: it only calls what
  // is safe between fork and exec.
  std::map<std::string, std::string> env;
  // Splits at the first '=', so a value may itself contain '='. The map gives each name one entry,
  // which lets the options below replace or remove an inherited variable by name.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv(*e);
    std::size_t eq = kv.find('=');
    if (eq != std::string_view::npos) env[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
  }
  // An option without a value removes the inherited variable, which is different from setting it
  // to an empty string.
  for (const auto& [k, v] : options.env) {
    if (v) env[k] = *v;
    else env.erase(k);
  }
  std::vector<std::string> env_lines;
  for (const auto& [k, v] : env) env_lines.push_back(k + "=" + v);
  // These pointers aim into the strings of env_lines, so that vector must be complete before they
  // are taken and must not change until execve has used them. The same holds for args and argv
  // below.
  std::vector<char*> envp;
  for (std::string& s : env_lines) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::string cwd = options.cwd.string();

  // O_CLOEXEC keeps the pipe ends out of the started program and of other children that exec. A
  // stray write end would keep read_loop from seeing the end of a stream. The dup2 copies on 0, 1
  // and 2 do not inherit the flag, so those stay open across execve.
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe"));
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    // close may overwrite errno, so the pipe2 error is kept aside and restored for the message.
    int e = errno;
    ::close(out_pipe[0]), ::close(out_pipe[1]);
    errno = e;
    return std::unexpected(errno_text("pipe"));
  }
  int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Taken before the fork, so that the child has a value to compare its own parent with.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], null_in}) ::close(fd);
    errno = e;
    return std::unexpected(errno_text("fork"));
  }
  if (pid == 0) {
    // The child dies with the test process, whatever ends it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers a parent that ends after the prctl call. If the parent was gone
    // before it, getppid already names another process, and the child leaves by itself.
    if (::getppid() != parent) ::_exit(127);
    // The signal mask and ignored signals survive execve. Clearing the mask and restoring SIGPIPE
    // gives the program the usual start whatever the test process had set.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(null_in, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // The directory changes before execve, so a relative argv[0] is looked up from cwd. execve
    // does not search PATH.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    // Descriptor 2 is the error pipe by now, so this text reaches the test through err(). _exit
    // leaves without running the exit handlers or flushing the stdio buffers copied from the test
    // process.
    const char* msg = "e2e client: the program could not be started\n";
    (void)!::write(2, msg, std::strlen(msg));
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(null_in);
  // The parent's write ends had to be closed above: as long as it held one, that stream would not
  // end. From here the Process owns the child, so an early return kills and reaps it through the
  // destructor.
  std::unique_ptr<Process> p(new Process());
  p->pid_ = pid;
  // The child has not been reaped yet, so its pid cannot have passed to another process. A failed
  // call leaves -1, for which wait has its own branch.
  p->pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  p->out_fd_ = out_pipe[0];
  p->err_fd_ = err_pipe[0];
  if (::pipe2(p->wake_, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe"));
  // The thread keeps a raw pointer, so the object must stay at its address and outlive the thread.
  // The unique_ptr gives it a fixed address, and the destructor joins before the members go.
  p->reader_ = std::thread([raw = p.get()] { raw->read_loop(); });
  return p;
}

// Runs on the reader thread until both streams have ended or the destructor writes to wake_.
// Reading both at once, whether or not a test is waiting, keeps the program from blocking on a
// full pipe.
void Process::read_loop() {
  char buf[16384];
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    // poll skips an entry whose descriptor is negative and sets its revents to 0. A finished
    // stream thus drops out while the indices keep their meaning: 0 for output, 1 for errors, 2
    // for the wake pipe.
    pollfd fds[3] = {{out_open ? out_fd_ : -1, POLLIN, 0}, {err_open ? err_fd_ : -1, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The wake pipe goes first, so output still in the pipes is given up; its one writer is the
    // destructor, after which no one can ask for that text.
    if (fds[2].revents != 0) break;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a closed write end may show as POLLHUP alone,
      // and the read then returns 0.
      if (fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      // Locked after the read, so out(), err() and the waiting calls are held up for the append
      // and not for the system call.
      std::lock_guard lock(mu_);
      // A read error counts as the end of the stream, just like 0; otherwise the loop would poll
      // the same failing descriptor again and again.
      if (n <= 0) {
        (i == 0 ? out_open : err_open) = false;
      } else {
        (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
      }
      cv_.notify_all();
    }
  }
  // Reached on each way out of the loop, including a failed poll, so that waiting threads learn at
  // once that no more text will come.
  std::lock_guard lock(mu_);
  streams_closed_ = true;
  cv_.notify_all();
}

// The order matters: end and reap the child, then join the reader, then close the descriptors the
// reader was polling. A child that wait has already reaped is not signalled, because its pid may
// belong to another process by now.
Process::~Process() {
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
  }
  if (reader_.joinable()) {
    // Killing the child need not end its streams, since a process it started may still hold the
    // write ends. The wake byte ends the reader's poll in that case too.
    char c = 1;
    (void)!::write(wake_[1], &c, 1);
    reader_.join();
  }
  close_fd(pidfd_);
  close_fd(out_fd_);
  close_fd(err_fd_);
  close_fd(wake_[0]);
  close_fd(wake_[1]);
}

// Hands out a copy, because the reader thread may append to out_ as soon as the lock is released.
std::string Process::out() const {
  std::lock_guard lock(mu_);
  return out_;
}

std::string Process::err() const {
  std::lock_guard lock(mu_);
  return err_;
}

// Searches the whole error text from its start each time. A line printed before the call is found,
// and a second call with the same prefix returns the same line again.
std::optional<std::string> Process::wait_for_err_line(std::string_view prefix, Clock::time_point deadline) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (auto line = find_line(err_, prefix, streams_closed_)) return line;
    // Comes after the search, so a line that arrived together with the end of the streams is still
    // found.
    if (streams_closed_) return std::nullopt;
    if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last look, for text that was appended just as the deadline passed.
      return find_line(err_, prefix, streams_closed_);
    }
  }
}

// Returns false when the deadline passes first. The streams end when the last holder of their
// write ends closes them, which can be later than the program's own exit.
bool Process::wait_for_output_end(Clock::time_point deadline) {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadline, [&] { return streams_closed_; });
}

// Once the child has been reaped its pid may be given to another process, so a known status turns
// this into a no-op.
void Process::send_signal(int sig) {
  if (!status_) ::kill(pid_, sig);
}

// A child can be reaped once, so the status is kept and later calls return it. nullopt means that
// the deadline passed or waitpid failed. A deadline already in the past still gets one check,
// which makes this usable as a plain query.
std::optional<ExitStatus> Process::wait(Clock::time_point deadline) {
  if (status_) return status_;
  int st = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) break;
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (r == 0) {
      if (Clock::now() >= deadline) return std::nullopt;
      if (pidfd_ < 0) {
        // No process descriptor (a kernel before 5.3): wait without a limit.
        if (::waitpid(pid_, &st, 0) == pid_) break;
        continue;
      }
      // A process descriptor becomes readable when its process ends, so this sleeps until the exit
      // or the deadline. The result of poll is not needed, as the loop asks waitpid again either
      // way.
      pollfd p{pidfd_, POLLIN, 0};
      ::poll(&p, 1, millis_until(deadline));
    }
  }
  ExitStatus s;
  // An exit with status 3 becomes {true, 3, 0}; a death by SIGTERM, signal 15 on Linux, becomes
  // {false, -1, 15}.
  if (WIFEXITED(st)) s = ExitStatus{true, WEXITSTATUS(st), 0};
  else if (WIFSIGNALED(st)) s = ExitStatus{false, -1, WTERMSIG(st)};
  status_ = s;
  return status_;
}

Ran run_to_end(const ProcessOptions& options) {
  Ran r;
  auto p = Process::start(options);
  if (!p) {
    ADD_FAILURE() << "cannot start " << options.argv.front() << ": " << p.error();
    return r;
  }
  // p lives until finish has returned, so a program that ran out of time is killed when this
  // function ends.
  return finish(**p);
}

// The exit and the end of the output share one deadline, so the two waits together take no longer
// than kPatience. On a timeout the text gathered so far is still returned.
Ran finish(Process& process) {
  Ran r;
  const auto deadline = Clock::now() + kPatience;
  auto status = process.wait(deadline);
  // The exit can be seen before the reader thread has taken the last bytes from the pipes; copying
  // the text without this wait could lose the program's final lines.
  process.wait_for_output_end(deadline);
  if (!status) ADD_FAILURE() << "process " << process.pid() << " did not end within " << kPatience.count() << " s";
  else r.status = *status;
  r.out = process.out();
  r.err = process.err();
  return r;
}

// ------------------------------------------------------------------ ControlConnection

std::expected<ControlConnection, std::string> ControlConnection::open(std::uint16_t port, std::string_view token) {
  // Connecting and signing in are one step, so a caller that gets a connection can send requests
  // at once.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno_text("socket"));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // The message is built before close, which may change errno.
    std::string e = errno_text("connect to 127.0.0.1:" + std::to_string(port));
    ::close(fd);
    return std::unexpected(e);
  }
  // c owns the descriptor from here on, so each early return below closes it.
  ControlConnection c(fd);
  JsonObject params;
  params.insert_or_assign("token", Json(token));
  auto reply = c.request("auth", Json(std::move(params)));
  if (!reply) return std::unexpected("sign-in: " + reply.error());
  const Json* ok = reply->get("ok");
  // A reply counts as a refusal when "ok" is absent, is not a boolean or is false.
  if (ok == nullptr || ok->as_bool() != true) return std::unexpected("sign-in refused: " + json_text(*reply));
  return c;
}

// The source gets -1 so that its destructor does not close the descriptor that now belongs here.
// The buffered bytes move along, as they may hold the start of the next reply.
ControlConnection::ControlConnection(ControlConnection&& other) noexcept
    : fd_(other.fd_), next_id_(other.next_id_), buffered_(std::move(other.buffered_)) {
  other.fd_ = -1;
}

ControlConnection& ControlConnection::operator=(ControlConnection&& other) noexcept {
  // Without this check a self-assignment would close the very descriptor it is meant to keep.
  if (this != &other) {
    close_fd(fd_);
    fd_ = other.fd_;
    next_id_ = other.next_id_;
    buffered_ = std::move(other.buffered_);
    other.fd_ = -1;
  }
  return *this;
}

ControlConnection::~ControlConnection() { close_fd(fd_); }

// The line end marks the end of a message, so `line` must not contain one. send may accept part of
// the data, hence the loop, and MSG_NOSIGNAL turns a closed peer into an error instead of a
// SIGPIPE that would end the test process.
std::expected<void, std::string> ControlConnection::send_line(std::string_view line) {
  std::string data(line);
  data.push_back('\n');
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(errno_text("send"));
    sent += static_cast<std::size_t>(n);
  }
  return {};
}

// Returns one line without its line end and keeps the rest for the next call: after receiving
// "a\nb" it returns "a" and leaves "b" in buffered_. Buffered lines are served before the clock is
// looked at.
std::expected<std::string, std::string> ControlConnection::read_line(Clock::time_point deadline) {
  for (;;) {
    std::size_t nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, millis_until(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return std::unexpected(std::string("no reply within ") + std::to_string(kPatience.count()) + " s");
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_text("recv"));
    if (n == 0) return std::unexpected(std::string("the server closed the connection"));
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

// Sends one request and blocks for its reply, so one request is under way at a time. A reply with
// "ok": false is still a value here; judging it is left to the caller.
std::expected<Json, std::string> ControlConnection::request(std::string_view method, const Json& params) {
  const std::uint64_t id = next_id_++;
  JsonObject req;
  req.insert_or_assign("id", Json(id));
  req.insert_or_assign("method", Json(method));
  req.insert_or_assign("params", params);
  if (auto sent = send_line(json_text(Json(std::move(req)))); !sent) return std::unexpected(sent.error());
  auto line = read_line(Clock::now() + kPatience);
  if (!line) return std::unexpected(line.error());
  auto reply = parse_json(*line);
  if (!reply) return std::unexpected("reply is not JSON (" + reply.error() + "): " + line->substr(0, 200));
  if (!reply->is_object()) return std::unexpected("reply is not an object: " + line->substr(0, 200));
  const Json* rid = reply->get("id");
  // Keeps requests and replies in step. If request 5 timed out and its reply came late, request 6
  // would read that reply, and the differing id shows it instead of passing off an old result as
  // the new one.
  if (rid == nullptr || rid->as_u64() != id)
    return std::unexpected("reply to request " + std::to_string(id) + " has another id: " + line->substr(0, 200));
  return std::move(*reply);
}

// ------------------------------------------------------------------ images

Rgb Rgb::hex(std::string_view text) {
  Rgb c;
  if (text.size() == 7 && text[0] == '#') {
    // For "#1e2a3b" v is 0x1e2a3b: the shift by 16 leaves 0x1e, the shift by 8 cut to eight bits
    // leaves 0x2a, and the low byte is 0x3b. Text of another length or without '#' gives a default
    // Rgb.
    unsigned v = static_cast<unsigned>(std::strtoul(std::string(text.substr(1)).c_str(), nullptr, 16));
    c.r = static_cast<std::uint8_t>(v >> 16), c.g = static_cast<std::uint8_t>(v >> 8), c.b = static_cast<std::uint8_t>(v);
  }
  return c;
}

std::string Rgb::str() const {
  // Exactly '#', six digits and the closing zero.
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", r, g, b);
  return s;
}

// The size is cut to the capture first, so width - w cannot wrap. In a capture 1600 wide, w = 200
// gives x = 1400.
PixelRect Capture::top_right(std::uint32_t w, std::uint32_t h) const {
  w = std::min(w, width), h = std::min(h, height);
  return {width - w, 0, w, h};
}

Capture Capture::crop(PixelRect r) const {
  Capture c;
  // The origin is limited before the sizes, because width - r.x is unsigned and would wrap for an
  // origin beyond the edge. With a width of 1600, x = 1500 and a requested width of 200, 100
  // columns remain; an origin outside gives an empty capture.
  r.x = std::min(r.x, width), r.y = std::min(r.y, height);
  c.width = std::min(r.width, width - r.x);
  c.height = std::min(r.height, height - r.y);
  c.rgba.resize(std::size_t{c.width} * c.height * 4);
  for (std::uint32_t y = 0; y < c.height; ++y) {
    // The arithmetic runs in size_t and steps by the full width of the source, while the target's
    // rows are as wide as the crop.
    const std::uint8_t* src = rgba.data() + ((std::size_t{r.y} + y) * width + r.x) * 4;
    std::copy_n(src, std::size_t{c.width} * 4, c.rgba.data() + std::size_t{y} * c.width * 4);
  }
  return c;
}

// Does no range check: x must be below width and y below height. The alpha value is left out.
Rgb Capture::at(std::uint32_t x, std::uint32_t y) const {
  const std::uint8_t* p = rgba.data() + (std::size_t{y} * width + x) * 4;
  return {p[0], p[1], p[2]};
}

namespace {

std::expected<Capture, std::string> decode_png_bytes(std::vector<std::uint8_t> bytes) {
  auto raw = codecs::decode_png(bytes, [](std::uint64_t w, std::uint64_t h) -> std::expected<void, std::string> {
    // 2^28 pixels would take 1 GiB as RGBA. The product is formed in 64 bits.
    if (w * h > (std::uint64_t{1} << 28)) return std::unexpected(std::string("image too large"));
    return {};
  });
  if (!raw) return std::unexpected(raw.error());
  if (raw->depth != codecs::SampleDepth::U8) return std::unexpected(std::string("not an 8-bit image"));
  Capture c;
  c.width = raw->width;
  c.height = raw->height;
  const std::size_t n = std::size_t{c.width} * c.height;
  c.rgba.resize(n * 4);
  const std::uint32_t ch = raw->channels;
  // Widens each pixel to RGBA. With one or two channels the grey value goes into all three
  // colours; alpha comes from the second of two or the fourth of four channels and is 255
  // otherwise.
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* s = raw->u8.data() + i * ch;
    std::uint8_t* d = c.rgba.data() + i * 4;
    if (ch >= 3) d[0] = s[0], d[1] = s[1], d[2] = s[2];
    else d[0] = d[1] = d[2] = s[0];
    d[3] = ch == 4 ? s[3] : ch == 2 ? s[1] : 255;
  }
  c.png = std::move(bytes);
  return c;
}

// PNG stores its integers with the highest byte first: 00 00 06 40 is 1600. p must point to at
// least four bytes.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

// Checks the PNG header by itself before decoding. decode_png_bytes also takes grey and RGB
// pictures and widens them, which would hide that a reply was not RGBA.
std::expected<Capture, std::string> decode_screenshot(const Json& result) {
  const Json* w = result.get("width");
  const Json* h = result.get("height");
  const Json* png = result.get("png");
  if (w == nullptr || h == nullptr || png == nullptr || !w->as_u64() || !h->as_u64() || !png->is_string())
    return std::unexpected("not a screenshot: " + json_text(result).substr(0, 200));
  auto bytes = decode_base64(png->if_string()->view());
  if (!bytes) return std::unexpected("\"png\" is not Base64: " + bytes.error());
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 33 bytes are the 8 of the signature and the 25 of the IHDR chunk: length 4, type 4, data 13,
  // checksum 4. The type therefore starts at 12 and the data at 16, and the reads below stay
  // inside.
  if (bytes->size() < 33 || !std::equal(kSignature, kSignature + 8, bytes->begin()) ||
      std::string_view(reinterpret_cast<const char*>(bytes->data()) + 12, 4) != "IHDR")
    return std::unexpected(std::string("\"png\" is not a PNG file"));
  const std::uint8_t* ihdr = bytes->data() + 16;
  if (be32(ihdr) != *w->as_u64() || be32(ihdr + 4) != *h->as_u64())
    return std::unexpected("the PNG is " + std::to_string(be32(ihdr)) + "x" + std::to_string(be32(ihdr + 4)) +
                           ", the reply says " + std::to_string(*w->as_u64()) + "x" + std::to_string(*h->as_u64()));
  // After width and height, byte 8 of the IHDR data is the bit depth and byte 9 the colour type,
  // where 6 means colour with alpha.
  if (ihdr[8] != 8 || ihdr[9] != 6)
    return std::unexpected("the PNG has bit depth " + std::to_string(ihdr[8]) + " and colour type " +
                           std::to_string(ihdr[9]) + ", not 8-bit RGBA");
  return decode_png_bytes(std::move(*bytes));
}

std::expected<Capture, std::string> read_png_file(const std::filesystem::path& path) {
  std::string text = read_file(path);
  if (text.empty()) return std::unexpected(path.string() + ": missing or empty");
  auto c = decode_png_bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
  if (!c) return std::unexpected(path.string() + ": " + c.error());
  return c;
}

// Encodes from rgba instead of writing capture.png, because crop leaves png empty and the
// difference picture in Goldens::match changes its pixels after the copy.
std::expected<void, std::string> write_png_file(const std::filesystem::path& path, const Capture& capture) {
  auto png = encode_rgba8_png(capture.rgba, capture.width, capture.height);
  if (!png) return std::unexpected(png.error());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // A path that could not be opened also ends here, since the stream is then in a failed state
  // from the start.
  if (!out) return std::unexpected(path.string() + ": cannot write");
  return {};
}

::testing::AssertionResult region_is(const Capture& capture, PixelRect rect, Rgb colour, int tolerance) {
  // An empty rectangle is a failure: it has no pixel to compare, and the check would otherwise
  // pass without looking at anything.
  if (rect.width == 0 || rect.height == 0 || rect.x + rect.width > capture.width ||
      rect.y + rect.height > capture.height)
    return ::testing::AssertionFailure() << "rectangle [" << rect.x << ", " << rect.y << ", " << rect.width << ", "
                                         << rect.height << "] is not inside the " << capture.width << "x"
                                         << capture.height << " capture";
  std::size_t off = 0;
  std::ostringstream first;
  for (std::uint32_t y = rect.y; y < rect.y + rect.height; ++y) {
    for (std::uint32_t x = rect.x; x < rect.x + rect.width; ++x) {
      Rgb p = capture.at(x, y);
      // Each colour channel is held to the tolerance on its own, and alpha is not compared.
      if (std::abs(p.r - colour.r) > tolerance || std::abs(p.g - colour.g) > tolerance ||
          std::abs(p.b - colour.b) > tolerance) {
        // The message names the first three wrong pixels in reading order and counts the rest.
        if (off < 3) first << " (" << x << ", " << y << ") " << p.str();
        ++off;
      }
    }
  }
  if (off == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << off << " of " << std::size_t{rect.width} * rect.height
                                       << " pixels of [" << rect.x << ", " << rect.y << ", " << rect.width << ", "
                                       << rect.height << "] are not " << colour.str() << " ±" << tolerance
                                       << "; first:" << first.str();
}

// ------------------------------------------------------------------ goldens

std::optional<Point> GoldenResult::point(const std::string& name) const {
  // Points are filled in when match succeeds or writes a golden, so asking after a mismatch
  // records a second failure here instead of giving a position from an outdated picture.
  auto it = points.find(name);
  if (it == points.end()) {
    ADD_FAILURE() << "no click point `" << name << "` is served: the golden did not match or does not keep it";
    return std::nullopt;
  }
  return it->second;
}

namespace {

// Appends to the name instead of replacing an extension, so a name with a dot in it stays whole.
std::filesystem::path with_suffix(const std::filesystem::path& dir, const std::string& name, std::string_view suffix) {
  return dir / (name + std::string(suffix));
}

std::expected<std::map<std::string, Point>, std::string> read_points(const std::filesystem::path& path) {
  std::map<std::string, Point> out;
  // No points file is a normal case, a golden saved without points, and gives an empty map. A file
  // that is there but malformed is an error.
  if (!std::filesystem::exists(path)) return out;
  auto doc = parse_json(read_file(path));
  if (!doc || !doc->is_object()) return std::unexpected(path.string() + ": not a JSON object");
  for (const auto& [name, v] : *doc->if_object()) {
    const JsonArray* a = v.if_array();
    if (a == nullptr || a->size() != 2 || !(*a)[0].as_f64() || !(*a)[1].as_f64())
      return std::unexpected(path.string() + ": `" + name.str() + "` is not [x, y]");
    out[name.str()] = Point{*(*a)[0].as_f64(), *(*a)[1].as_f64()};
  }
  return out;
}

void write_points(const std::filesystem::path& path, const std::map<std::string, Point>& points) {
  std::vector<JsonObject::Entry> entries;
  for (const auto& [name, p] : points) entries.emplace_back(JsonString(name), Json(JsonArray{Json(p.x), Json(p.y)}));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << json_text(Json(JsonObject::from_entries(std::move(entries))), JsonStyle::Pretty) << "\n";
}

}  // namespace

// Either compares the capture, cropped to options.region if that is set, with the stored picture,
// or replaces the stored picture when the environment asks for it. It records no test failure
// itself: the verdict is in result.matched, which the caller has to check.
GoldenResult Goldens::match(const std::string& name, const Capture& full, const GoldenOptions& options) const {
  GoldenResult result;
  const Capture capture = options.region ? full.crop(*options.region) : full;
  const std::filesystem::path golden = with_suffix(dir_, name, ".png");
  const std::filesystem::path points_file = with_suffix(dir_, name, ".points.json");
  const char* update = std::getenv("OLVENIC_UPDATE_GOLDENS");
  // Exactly "1" switches to writing; other values compare as usual. A written golden counts as a
  // success without any comparison.
  if (update != nullptr && std::string_view(update) == "1") {
    std::filesystem::create_directories(dir_);
    if (auto w = write_png_file(golden, capture); !w) {
      result.matched = ::testing::AssertionFailure() << "cannot write the golden: " << w.error();
      return result;
    }
    std::error_code ec;
    // A points file from an earlier run is removed when no points are given now, as it would
    // otherwise be served with the new picture.
    if (options.points.empty()) std::filesystem::remove(points_file, ec);
    else write_points(points_file, options.points);
    result.matched = ::testing::AssertionSuccess() << "golden " << golden << " written";
    result.points = options.points;
    return result;
  }
  std::error_code ec;
  // An error here is passed over, since this directory takes the pictures kept for a person to
  // look at and does not decide the result.
  std::filesystem::create_directories(out_dir_, ec);
  const std::filesystem::path actual = with_suffix(out_dir_, name, ".actual.png");
  auto want = read_png_file(golden);
  if (!want) {
    (void)write_png_file(actual, capture);
    result.matched = ::testing::AssertionFailure()
                     << "no golden " << golden << " (" << want.error() << "); this capture is in " << actual
                     << "; look at it, then run with OLVENIC_UPDATE_GOLDENS=1 to keep it";
    return result;
  }
  // The loop below uses one index for both pictures, so equal sizes are a condition for it and not
  // just a nicer message.
  if (want->width != capture.width || want->height != capture.height) {
    (void)write_png_file(actual, capture);
    result.matched = ::testing::AssertionFailure() << "golden " << golden << " is " << want->width << "x"
                                                   << want->height << ", the capture " << capture.width << "x"
                                                   << capture.height << " (kept in " << actual << ")";
    return result;
  }
  // Starts as a copy to get the right size. Each pixel is then overwritten: red where it differs
  // too much, a third of its brightness where it matches, so the red stands out.
  Capture diff = capture;
  std::size_t off = 0;
  std::ostringstream first;
  for (std::uint32_t y = 0; y < capture.height; ++y) {
    for (std::uint32_t x = 0; x < capture.width; ++x) {
      const std::size_t i = (std::size_t{y} * capture.width + x) * 4;
      int worst = 0;
      // The pixel's largest difference over all four channels, alpha included. The bytes are
      // widened to int before the subtraction, so 10 against 250 gives 240 and does not wrap.
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(capture.rgba[i + c] - want->rgba[i + c]));
      std::uint8_t* d = diff.rgba.data() + i;
      // A difference equal to the tolerance still passes: with 6, a difference of 6 is accepted
      // and 7 counts as off.
      if (worst > options.tolerance) {
        if (off < 3) first << " (" << x << ", " << y << ") " << capture.at(x, y).str() << " for " << want->at(x, y).str();
        ++off;
        d[0] = 255, d[1] = 0, d[2] = 0, d[3] = 255;
      } else {
        d[0] /= 3, d[1] /= 3, d[2] /= 3, d[3] = 255;
      }
    }
  }
  const std::size_t total = std::size_t{capture.width} * capture.height;
  // allowed_off is a share of the compared pixels. A region of 1600 x 884 has 1414400 of them, so
  // 0.002 allows 2828.8: 2828 differing pixels pass and 2829 fail.
  if (static_cast<double>(off) > options.allowed_off * static_cast<double>(total)) {
    (void)write_png_file(actual, capture);
    (void)write_png_file(with_suffix(out_dir_, name, ".diff.png"), diff);
    result.matched = ::testing::AssertionFailure()
                     << off << " of " << total << " pixels differ from golden " << golden << " by more than "
                     << options.tolerance << "; first:" << first.str() << "; the capture and its difference are in "
                     << out_dir_;
    return result;
  }
  // Read after the picture has matched, so click points are not served for a layout that has
  // changed. A malformed points file turns the match into a failure.
  auto points = read_points(points_file);
  if (!points) {
    result.matched = ::testing::AssertionFailure() << points.error();
    return result;
  }
  result.points = std::move(*points);
  result.matched = ::testing::AssertionSuccess();
  return result;
}

// ------------------------------------------------------------------ Helpers

std::string answering_helper_script(const std::filesystem::path& fifo) {
  // Builtins only: the program's PATH holds nothing but the stand-ins.
  return "#!/bin/sh\nIFS= read -r answer < '" + fifo.string() +
         "'\n[ -n \"$answer\" ] || exit 1\nprintf '%s\\n' \"$answer\"\n";
}

// Call this before answer_helper, which opens the path without creating it. A path that already
// exists is reported as a failure by mkfifo.
bool make_answer_fifo(const std::filesystem::path& fifo) {
  if (::mkfifo(fifo.c_str(), 0600) == 0) return true;
  ADD_FAILURE() << "cannot make the FIFO " << fifo << ": " << std::strerror(errno);
  return false;
}

bool answer_helper(const std::filesystem::path& fifo, std::string_view line) {
  const std::string text = std::string(line) + "\n";
  // Opening for writing waits for the helper to open its end; a helper that
  // never comes is let go by opening the reading end here.
  auto writer = std::async(std::launch::async, [&] {
    // Runs on its own thread because opening a FIFO for writing blocks until some process opens it
    // for reading.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
  });
  if (writer.wait_for(kPatience) == std::future_status::timeout) {
    // With O_NONBLOCK this open returns at once even without a writer, and it releases the
    // writer's blocked open. The descriptor stays open until the writer is done, since a write to
    // a FIFO without a reader would raise SIGPIPE.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.wait();
    if (fd >= 0) ::close(fd);
    ADD_FAILURE() << "the helper reading " << fifo << " never asked for its answer";
    return false;
  }
  if (writer.get()) return true;
  ADD_FAILURE() << "cannot answer the helper through " << fifo << ": " << std::strerror(errno);
  return false;
}

// ------------------------------------------------------------------ App

std::expected<std::unique_ptr<App>, std::string> App::launch(const std::filesystem::path& program,
                                                             const AppOptions& options) {
  // The App owns its temporary directories and later the process, so each early return below also
  // stops the program and removes its files.
  std::unique_ptr<App> app(new App("olvenic-e2e"));
  ProcessOptions po;
  po.argv.push_back(program.string());
  po.argv.insert(po.argv.end(), options.args.begin(), options.args.end());
  po.env["OLVENIC_NO_PREFS"] = "1";
  // The token file and the settings file are looked for in this directory, so the program has to
  // be pointed at it.
  po.env["TMPDIR"] = app->tmpdir().string();
  // Floating panels stay in the main window unless a scenario opts in.
  po.env["OLVENIC_NATIVE_WINDOWS"] = "0";
  // Without a token in the options this removes an inherited variable, and the token is then taken
  // from the file the program announces.
  po.env["OLVENIC_CONTROL_TOKEN"] = options.token;
  // The desktop the program sees is the scenario's, not the host's: a PATH
  // of the scenario's stand-in helpers alone, no session bus (the portal is
  // looked for on DBUS_SESSION_BUS_ADDRESS, else in XDG_RUNTIME_DIR), and
  // an empty home (autosaves and recent files of the host's user stay out).
  const std::filesystem::path helpers = app->desktop_.path() / "helpers";
  // The XDG base directory specification wants this directory open to its owner alone, hence the
  // mode 0700 set below.
  const std::filesystem::path runtime = app->desktop_.path() / "runtime";
  const std::filesystem::path home = app->home();
  std::error_code made;
  for (const auto* dir : {&helpers, &runtime, &home}) std::filesystem::create_directory(*dir, made);
  ::chmod(runtime.c_str(), 0700);
  for (const auto& [name, script] : options.helpers) {
    const std::filesystem::path file = helpers / name;
    // The temporary stream closes the file at the end of this statement. The script is complete
    // before it is made executable, and no writer is left that could make running it fail as a
    // busy file.
    std::ofstream(file) << script;
    ::chmod(file.c_str(), 0755);
  }
  // This does not affect how the program itself is found, because Process::start runs argv[0] as a
  // path.
  po.env["PATH"] = helpers.string();
  po.env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
  po.env["XDG_RUNTIME_DIR"] = runtime.string();
  // Caches (Mesa's shaders, fonts) stay where the host keeps them.
  if (std::getenv("XDG_CACHE_HOME") == nullptr)
    if (const char* host_home = std::getenv("HOME"); host_home != nullptr && *host_home != '\0')
      po.env["XDG_CACHE_HOME"] = (std::filesystem::path(host_home) / ".cache").string();
  // The cache path had to be set above, as its default lies under HOME and would follow it into
  // the empty directory.
  po.env["HOME"] = home.string();
  // When unset, these three fall back to directories below HOME, which is the scenario's own.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) po.env[name] = std::nullopt;
  // Applied last, so a scenario can override any of the settings above, or remove one by giving no
  // value.
  for (const auto& [k, v] : options.env) po.env[k] = v;
  auto process = Process::start(po);
  if (!process) return std::unexpected("cannot start " + program.string() + ": " + process.error());
  app->process_ = std::move(*process);
  Process& p = *app->process_;
  // One deadline covers both lines that are awaited on standard error.
  const auto deadline = Clock::now() + kPatience;
  static constexpr std::string_view kListening = "olvenic: control server listening on 127.0.0.1:";
  auto line = p.wait_for_err_line(kListening, deadline);
  // There are two causes: the stream ended early, or the deadline passed. In the first case the
  // program gets fresh time to end; in the second its status is checked once without waiting.
  if (!line) {
    // Standard error closed: the program is ending, and its status follows.
    auto status = p.wait(Clock::now() < deadline ? Clock::now() + kPatience : Clock::now());
    return std::unexpected("no line \"" + std::string(kListening) + "{port}\" (" +
                           (status ? status->describe() : std::string("still running")) + "); stderr:\n" + p.err());
  }
  const std::string port_text = line->substr(kListening.size());
  char* end = nullptr;
  unsigned long port = std::strtoul(port_text.c_str(), &end, 10);
  // The whole rest of the line must be a number from 1 to 65535. "8080" passes; "8080x" stops at
  // the 'x', and 0 and 70000 are out of range.
  if (port_text.empty() || *end != '\0' || port == 0 || port > 65535)
    return std::unexpected("no port in \"" + *line + "\"");
  app->port_ = static_cast<std::uint16_t>(port);
  if (options.token) {
    app->token_ = *options.token;
  } else {
    static constexpr std::string_view kWritten = "olvenic: control token written to ";
    auto written = p.wait_for_err_line(kWritten, deadline);
    const std::filesystem::path expected = app->tmpdir() / ("olvenic-control-" + std::to_string(port) + ".token");
    if (!written) return std::unexpected("no line \"" + std::string(kWritten) + "{path}\"; stderr:\n" + p.err());
    // The port in the file name ties the token to this server, and comparing the full path shows
    // that the program used the private TMPDIR.
    if (written->substr(kWritten.size()) != expected.string())
      return std::unexpected("the token file is not " + expected.string() + ": \"" + *written + "\"");
    app->token_ = read_file(expected);
  }
  auto conn = ControlConnection::open(app->port_, app->token_);
  if (!conn) return std::unexpected(conn.error() + "; stderr:\n" + p.err());
  app->conn_.emplace(std::move(*conn));
  return app;
}

// Closes the connection before ~Process kills a program that is still running. Both happen before
// the members holding the temporary directories are destroyed, so the files are not removed under
// a running program.
App::~App() {
  conn_.reset();
  process_.reset();
}

// The name contains the process id, which stays known after the exit, so the file can still be
// found once the program has ended.
std::filesystem::path App::settings_file() const {
  return tmpdir() / ("olvenic-noprefs-" + std::to_string(process_->pid()) + ".ron");
}

// Records a test failure when no usable reply came. A reply that says "ok" is false is returned
// without one, because ok and fails judge it in opposite ways.
Reply App::call(std::string_view method, const Json& params) {
  Reply r;
  if (!conn_) {
    r.error = "not connected";
    ADD_FAILURE() << method << ": not connected";
    return r;
  }
  auto reply = conn_->request(method, params);
  if (!reply) {
    r.error = reply.error();
    ADD_FAILURE() << method << ": " << reply.error() << "\nstderr of the program:\n" << process_->err();
    return r;
  }
  const Json* ok = reply->get("ok");
  r.ok = ok != nullptr && ok->as_bool() == true;
  if (const Json* res = reply->get("result")) r.result = *res;
  if (const Json* e = reply->get("error"); e != nullptr && e->is_string()) r.error = e->if_string()->str();
  return r;
}

// Records a refusal but does not stop the test, so callers still have to check the shape of what
// they get.
Json App::ok(std::string_view method, const Json& params) {
  Reply r = call(method, params);
  if (!r.ok) ADD_FAILURE() << method << " " << json_text(params) << " failed: " << r.error;
  return r.result;
}

// For requests that must be refused; returns the error text for the test to check. A broken
// connection also leaves r.ok false, but call has recorded that already.
std::string App::fails(std::string_view method, const Json& params) {
  Reply r = call(method, params);
  if (r.ok) ADD_FAILURE() << method << " " << json_text(params) << " succeeded: " << json_text(r.result);
  return r.error;
}

std::uint64_t App::input(JsonArray events) {
  Json params = json_object({{"events", Json(std::move(events))}});
  Json res = ok("ui.input", params);
  const Json* frames = res.get("frames");
  if (frames == nullptr || !frames->as_u64()) {
    ADD_FAILURE() << "ui.input answered " << json_text(res) << ", not {\"frames\": n}";
    return 0;
  }
  // Adds up over several calls, so one settle after a series of inputs accounts for all of their
  // frames.
  queued_ += *frames->as_u64();
  return *frames->as_u64();
}

// Sends one ping for each frame announced since the last call, and one more. Two inputs that
// answered 3 and 2 frames lead to 6 pings; with no input there is still one.
void App::settle() {
  const std::uint64_t n = queued_ + 1;
  // Reset before the loop, so a ping that fails does not carry its count into the next call.
  queued_ = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    Json pong = ok("ping");
    if (!pong.is_string() || pong.if_string()->view() != "pong") {
      ADD_FAILURE() << "ping answered " << json_text(pong);
      return;
    }
  }
}

Json App::inspect() { return ok("ui.inspect"); }

// Repeats until "cooking" is present and false; a report without it counts as not finished. When
// the time is up the last report is returned with no failure recorded, so the caller must check
// what it needs.
Json App::inspect_settled() {
  const auto until = Clock::now() + kPatience;
  Json report = inspect();
  while (Clock::now() < until) {
    const Json* cooking = report.get("cooking");
    if (cooking != nullptr && cooking->as_bool() == false) break;
    settle();
    report = inspect();
  }
  return report;
}

Capture App::screenshot() {
  // A capture shows the 3D view's final picture: one still rendering (after
  // a resize, say) would make the capture depend on timing. (Its render
  // takes seconds in the checked build on a busy machine.)
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    const Json report = inspect();
    const Json* settled = report.get("render3dSettled");
    // Unlike "cooking", a missing or non-boolean value counts as settled here. When the time runs
    // out the capture is taken anyway.
    if (settled == nullptr || settled->as_bool().value_or(true)) break;
    settle();
  }
  Json res = ok("ui.screenshot");
  if (res.is_null()) return {};
  auto c = decode_screenshot(res);
  if (!c) {
    ADD_FAILURE() << "ui.screenshot: " << c.error();
    return {};
  }
  return std::move(*c);
}

std::optional<ExitStatus> App::terminate() {
  process_->send_signal(SIGTERM);
  return wait_exit();
}

// The connection stays open during the wait and is dropped afterwards, even on a timeout, so later
// calls report "not connected". process_ is kept, and the program's output can still be read.
std::optional<ExitStatus> App::wait_exit() {
  auto status = process_->wait(Clock::now() + kPatience);
  if (!status) ADD_FAILURE() << "the program did not end within " << kPatience.count() << " s";
  conn_.reset();
  return status;
}

// ------------------------------------------------------------------ builders

Json json_object(std::initializer_list<std::pair<std::string_view, Json>> members) {
  std::vector<JsonObject::Entry> entries;
  // The elements of an initializer_list are const, so the values are copied and cannot be moved
  // out.
  for (const auto& [k, v] : members) entries.emplace_back(JsonString(k), v);
  return Json(JsonObject::from_entries(std::move(entries)));
}

Json click_at(double x, double y) {
  return json_object({{"type", Json("click")}, {"pos", Json(JsonArray{Json(x), Json(y)})}});
}

Json point_json(double x, double y) { return Json(JsonArray{Json(x), Json(y)}); }

Json move_to_event(double x, double y) { return json_object({{"type", Json("move")}, {"pos", point_json(x, y)}}); }

Json drag_event(double x0, double y0, double x1, double y1) {
  return json_object(
      {{"type", Json("drag")}, {"from", point_json(x0, y0)}, {"to", point_json(x1, y1)}, {"steps", Json(8u)}});
}

double number_or_nan(const Json& v) { return v.as_f64().value_or(std::nan("")); }

// Takes a pointer so that the result of get can be passed straight in; null and a value that is
// not a string both give "".
std::string string_or_empty(const Json* v) {
  const JsonString* s = v != nullptr ? v->if_string() : nullptr;
  return s != nullptr ? std::string(s->view()) : std::string();
}

// "modifiers" is sent in each key event, as an empty array when none are given.
Json key_event(std::string_view key, std::initializer_list<std::string_view> modifiers) {
  JsonArray mods;
  for (std::string_view m : modifiers) mods.push_back(Json(m));
  return json_object({{"type", Json("key")}, {"key", Json(key)}, {"modifiers", Json(std::move(mods))}});
}

// For JSON literals in tests: a typing error is recorded as a failure and the test goes on with
// null.
Json parse_or_null(std::string_view text) {
  auto v = parse_json(text);
  if (!v) {
    ADD_FAILURE() << "bad JSON in the test: " << v.error();
    return Json();
  }
  return std::move(*v);
}

}  // namespace olv::e2e
