#include "vrell-libs/update/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "core/child_process.hpp"
#include "vrell-libs/update/pins.hpp"
#include "vrell-libs/update/text.hpp"

extern char** environ;

namespace vrell::update {

namespace {

constexpr std::array<std::string_view, 11> kAppImageVariables = {
    "LD_LIBRARY_PATH", "LD_PRELOAD", "APPDIR", "APPIMAGE", "ARGV0", "OWD", "GDK_PIXBUF_MODULE_FILE",
    "GIO_MODULE_DIR", "GTK_PATH", "PYTHONHOME", "QT_PLUGIN_PATH"};

constexpr auto kPollInterval = std::chrono::milliseconds(15);

std::string_view env_name(std::string_view entry) {
  const std::size_t eq = entry.find('=');
  return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

std::vector<std::string> own_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Sleeps the whole interval; nanosleep resumes after a signal.
void sleep_for(std::chrono::nanoseconds d) {
  timespec left{static_cast<time_t>(d.count() / 1'000'000'000), static_cast<long>(d.count() % 1'000'000'000)};
  while (::nanosleep(&left, &left) < 0 && errno == EINTR) {
  }
}

struct Started {
  pid_t pid = -1;
  int out_fd = -1, err_fd = -1;  // read ends of the pipes asked for
};

// Starts the command as it stands. The error is the operating system's text.
std::expected<Started, std::string> start(const ChildCommand& c) {
  std::vector<std::string> env = child_environment(c, own_environment());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(c.program.c_str()));
  for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::array<int, 2> out_pipe{-1, -1}, err_pipe{-1, -1};
  const auto close_all = [&] {
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      if (fd >= 0) ::close(fd);
  };
  const std::array<ChildStream, 3> modes{c.in, c.out, c.err};
  for (int fd = 0; fd < 3; ++fd) {
    switch (modes[static_cast<std::size_t>(fd)]) {
      case ChildStream::Inherit: break;
      case ChildStream::Null:
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        break;
      case ChildStream::Pipe: {
        if (fd == 0) {  // nothing writes to a child here: an empty input
          posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDONLY, 0);
          break;
        }
        std::array<int, 2>& p = fd == 1 ? out_pipe : err_pipe;
        if (::pipe2(p.data(), O_CLOEXEC) != 0) {
          const int err = errno;
          close_all();
          posix_spawn_file_actions_destroy(&actions);
          return std::unexpected(os_error_text(err));
        }
        posix_spawn_file_actions_adddup2(&actions, p[1], fd);
        break;
      }
    }
  }
  pid_t pid = -1;
  const int err = ::posix_spawnp(&pid, c.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : {out_pipe[1], err_pipe[1]})
    if (fd >= 0) ::close(fd);
  out_pipe[1] = err_pipe[1] = -1;
  if (err != 0) {
    close_all();
    return std::unexpected(os_error_text(err));
  }
  return Started{pid, out_pipe[0], err_pipe[0]};
}

// One output reader; shared with its thread, which may outlive the call
// after a time-out.
struct Reader {
  int fd = -1;
  std::string bytes;
  std::atomic<bool> done{false};
};

void read_pipe(Reader& r) {
  char buf[65536];
  while (r.bytes.size() < kCapturedOutputLimit) {
    const std::size_t want = std::min(sizeof buf, kCapturedOutputLimit - r.bytes.size());
    const ssize_t n = ::read(r.fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of data, or an error: keep what was read
    r.bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(r.fd);
  r.fd = -1;
  r.done.store(true, std::memory_order_release);
}

// Starts a reader thread; the error text when it cannot be started.
std::expected<std::thread, std::string> start_reader(const std::shared_ptr<Reader>& r) {
  try {
    return std::thread([r] {
      olv::set_current_thread_name("helper-output");
      read_pipe(*r);
    });
  } catch (const std::system_error& e) {
    return std::unexpected(os_error_text(e.code().value()));
  }
}

std::string status_text(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = ::sigabbrev_np(sig);
    return "signal: " + std::to_string(sig) + (name != nullptr ? " (SIG" + std::string(name) + ")" : "");
  }
  return "wait status: " + std::to_string(status);
}

}  // namespace

bool in_flatpak() {
  if (std::getenv("FLATPAK_ID") != nullptr) return true;
  struct stat st {};
  return ::stat(pins_seams().flatpak_info.c_str(), &st) == 0;
}

void sanitize_child_env(ChildCommand& command) {
  if (std::getenv("APPIMAGE") == nullptr) return;
  for (std::string_view name : kAppImageVariables) command.remove_env.emplace_back(name);
}

std::vector<std::string> child_environment(const ChildCommand& command, const std::vector<std::string>& parent) {
  std::vector<std::string> env;
  env.reserve(parent.size() + command.set_env.size());
  for (const std::string& e : parent) {
    const std::string_view name = env_name(e);
    const bool removed = std::ranges::find(command.remove_env, name) != command.remove_env.end();
    const bool replaced = std::ranges::any_of(command.set_env, [&](const auto& kv) { return kv.first == name; });
    if (!removed && !replaced) env.push_back(e);
  }
  for (const auto& [name, value] : command.set_env) env.push_back(name + "=" + value);
  return env;
}

ChildCommand flatpak_command() {
  ChildCommand c;
  if (in_flatpak()) {
    c.program = "flatpak-spawn";
    c.args = {"--host", "--env=LC_ALL=C", "flatpak"};
  } else {
    c.program = "flatpak";
    c.set_env.emplace_back("LC_ALL", "C");
  }
  sanitize_child_env(c);
  return c;
}

std::optional<std::string> flatpak_cli_output(const std::vector<std::string>& args, std::chrono::nanoseconds timeout) {
  std::expected<std::string, std::string> out;
  if (in_flatpak()) {
    std::vector<std::string> all{"--host", "flatpak"};
    all.insert(all.end(), args.begin(), args.end());
    out = run_captured("flatpak-spawn", all, timeout);
  } else {
    out = run_captured("flatpak", args, timeout);
  }
  if (!out) return std::nullopt;
  return std::move(*out);
}

std::expected<std::string, std::string> run_captured(std::string_view program, const std::vector<std::string>& args,
                                                     std::chrono::nanoseconds timeout) {
  ChildCommand c{.program = std::string(program)};
  sanitize_child_env(c);
  c.args = args;
  c.in = ChildStream::Null;
  c.out = c.err = ChildStream::Pipe;
  const std::string name(program);
  std::expected<Started, std::string> child = start(c);
  if (!child) return std::unexpected("couldn't start " + name + " (" + child.error() + ")");

  auto out = std::make_shared<Reader>();
  auto err = std::make_shared<Reader>();
  out->fd = child->out_fd;
  err->fd = child->err_fd;
  std::expected<std::thread, std::string> out_thread = start_reader(out);
  std::expected<std::thread, std::string> err_thread =
      out_thread ? start_reader(err) : std::expected<std::thread, std::string>(std::unexpected(std::string()));
  if (!out_thread || !err_thread) {
    const std::string why = !out_thread ? out_thread.error() : err_thread.error();
    olv::kill_and_reap(child->pid);
    // The started reader ends at the end of data, now that the child is gone.
    if (out_thread) out_thread->join();
    if (!out_thread) ::close(out->fd);
    ::close(err->fd);
    return std::unexpected("couldn't read the output of " + name + " (" + why + ")");
  }

  const auto started = std::chrono::steady_clock::now();
  const auto timed_out = [&] { return std::chrono::steady_clock::now() - started >= timeout; };
  const std::string late =
      name + " didn't finish within " +
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) + " seconds";
  const auto give_up = [&]() -> std::unexpected<std::string> {
    // The readers are left to end on their own: a descendant may still hold
    // the pipes open.
    out_thread->detach();
    err_thread->detach();
    return std::unexpected(late);
  };

  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(child->pid, &status, WNOHANG);
    if (r == child->pid) break;
    if ((r < 0 && errno != EINTR) || timed_out()) {
      olv::kill_and_reap(child->pid);
      return give_up();
    }
    if (r == 0) sleep_for(kPollInterval);
  }
  while (!out->done.load(std::memory_order_acquire) || !err->done.load(std::memory_order_acquire)) {
    if (timed_out()) return give_up();
    sleep_for(kPollInterval);
  }
  out_thread->join();
  err_thread->join();

  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return utf8_lossy(out->bytes);
  std::string why = trim_space(utf8_lossy(err->bytes));
  if (why.empty()) why = name + " failed (" + status_text(status) + ")";
  return std::unexpected(std::move(why));
}

ChildCommand restart_command(std::string_view app_id, std::uint32_t pid, std::string_view exe) {
  ChildCommand c{.program = "/bin/sh"};
  sanitize_child_env(c);
  c.args = {"-c", std::string(kShellRestartScript), "sh", std::to_string(pid), std::string(exe)};
  c.remove_env.emplace_back("TAMSEL_LAUNCHER_PRETEND_VERSION");
  c.remove_env.push_back(pretend_version_var(app_id));
  return c;
}

std::expected<void, std::string> spawn_detached(ChildCommand command) {
  command.in = ChildStream::Null;
  command.out = command.err = ChildStream::Null;
  using Outcome = std::expected<void, std::string>;
  auto promise = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> answer = promise->get_future();
  std::move_only_function<void()> body = [command = std::move(command), promise]() mutable {
    std::expected<Started, std::string> child = start(command);
    if (!child) {
      promise->set_value(std::unexpected(child.error()));
      return;
    }
    promise->set_value({});
    reap(child->pid);
  };
  if (!olv::start_detached_thread("reap-child", body))
    return std::unexpected("couldn't start a thread to wait for it (" + os_error_text(EAGAIN) + ")");
  promise.reset();
  try {
    Outcome got = answer.get();
    if (!got) return std::unexpected("couldn't start it (" + got.error() + ")");
    return {};
  } catch (const std::future_error&) {
    return std::unexpected(std::string("couldn't start it (its thread ended before starting it)"));
  }
}

std::expected<ChildExit, std::string> run_to_end(const ChildCommand& command) {
  std::expected<Started, std::string> child = start(command);
  if (!child) return std::unexpected(child.error());
  ChildExit exit;
  std::array<pollfd, 2> fds{pollfd{child->out_fd, POLLIN, 0}, pollfd{child->err_fd, POLLIN, 0}};
  std::array<std::string*, 2> into{&exit.out, &exit.err};
  char buf[65536];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        continue;
      }
      std::string& s = *into[i];
      s.append(buf, std::min(static_cast<std::size_t>(n), kCapturedOutputLimit - std::min(kCapturedOutputLimit, s.size())));
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  exit.status = reap(child->pid);
  return exit;
}

std::string containing_folder(std::string_view path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return std::string(p);
  if (slash == 0) return "/";
  return std::string(p.substr(0, slash));
}

ChildCommand opener_command(std::string_view path) {
  std::string arg = path.starts_with('-') ? "./" + std::string(path) : std::string(path);
  ChildCommand c;
  if (in_flatpak()) {
    c.program = "flatpak-spawn";
    sanitize_child_env(c);
    c.args = {"--host", "xdg-open", std::move(arg)};
  } else {
    c.program = "xdg-open";
    sanitize_child_env(c);
    c.args = {std::move(arg)};
  }
  return c;
}

std::expected<void, std::string> reveal_in_file_manager(std::string_view path) {
  return spawn_detached(opener_command(containing_folder(path)));
}

}  // namespace vrell::update
