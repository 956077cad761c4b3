// Child processes and named threads.
#include "core/child_process.hpp"

#include "core/file_descriptor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

extern char** environ;

namespace olv {

namespace {

// Rounds up, so a deadline 0.2 ms away gives 1, not the 0 that callers take as passed. Longer
// waits are cut to one minute to fit an int; callers loop and ask again.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 60'000 ? 60'000 : static_cast<int>(left.count());
}

}  // namespace

std::expected<SpawnedChild, std::string> spawn_reading_stdout(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return std::unexpected(std::string("no program to start"));
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  Fd read_end(fds[0]), write_end(fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicate on descriptor 1 does not carry the close-on-exec flag, so it stays open in the
  // started program.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and an empty mask.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // These pointers borrow the strings in argv, which outlive the call, and the list must end with
  // a null pointer.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns its error number instead of setting errno.
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  // Only the read end is handed on. A write end left open in this process would keep the reader
  // from ever seeing end of file.
  SpawnedChild child{pid, read_end.release()};
  return child;
}

int kill_and_reap(pid_t pid) {
  // To kill, 0 means the caller's own process group and -1 every process it may signal, so neither
  // may get through.
  if (pid <= 0) return -1;
  ::kill(pid, SIGKILL);
  int status = -1;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

std::optional<int> wait_child_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  // A pidfd becomes readable when the process ends, so poll wakes at once. Where the call fails,
  // the loop checks at least every 10 ms instead.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  Fd closer(pidfd);
  for (;;) {
    int status = 0;
    // Checked before the deadline, so a child that has already ended is reaped even when the
    // deadline is past.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    // A failed wait, such as for a child already reaped, also gives nothing. After a timeout the
    // child is still unreaped and remains the caller's to collect.
    if (r < 0 && errno != EINTR) return std::nullopt;
    const int ms = remaining_ms(deadline);
    if (ms == 0) return std::nullopt;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms < 10 ? ms : 10));
    }
  }
}

ReadEnd read_fd_capped(int fd, std::size_t cap, std::string& out,
                       std::optional<std::chrono::steady_clock::time_point> deadline) {
  char buffer[16384];
  for (;;) {
    if (deadline) {
      pollfd p{fd, POLLIN, 0};
      const int ms = remaining_ms(*deadline);
      const int r = ms == 0 ? 0 : ::poll(&p, 1, ms);
      if (r < 0) {
        if (errno == EINTR) continue;
        return ReadEnd::Failed;
      }
      if (r == 0) {
        // poll may have timed out only because its wait was cut to a minute, so the deadline
        // itself decides.
        if (remaining_ms(*deadline) == 0) return ReadEnd::Deadline;
        continue;
      }
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadEnd::Failed;
    }
    if (n == 0) return ReadEnd::Complete;
    // Bytes already in `out` count towards the cap, and `out` must not exceed it on entry because
    // the subtraction is unsigned. With cap 10 and 8 bytes held, reading 5 keeps 2 and gives
    // TooLarge; reading 2 fills it exactly, and end of file then gives Complete.
    const std::size_t room = cap - out.size();
    if (static_cast<std::size_t>(n) > room) {
      out.append(buffer, room);
      return ReadEnd::TooLarge;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

void set_current_thread_name(std::string_view name) {
  char buf[16];
  // Fifteen bytes and the terminator fill the buffer; Linux refuses a longer name outright instead
  // of cutting it.
  const std::size_t n = name.size() < 15 ? name.size() : 15;
  std::memcpy(buf, name.data(), n);
  buf[n] = '\0';
  ::pthread_setname_np(::pthread_self(), buf);
}

namespace {

struct ThreadStart {
  std::string name;
  std::move_only_function<void()> body;
};

void* thread_main(void* arg) {
  // The new thread takes ownership here, so name and body are destroyed when it finishes.
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  set_current_thread_name(start->name);
  start->body();
  return nullptr;
}

}  // namespace

int start_detached_thread_or_error(std::string_view name, std::move_only_function<void()>& body) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{std::string(name), std::move(body)});
  pthread_attr_t attr;
  if (const int rc = ::pthread_attr_init(&attr); rc != 0) {
    body = std::move(start->body);
    return rc;
  }
  ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int rc = ::pthread_create(&thread, &attr, &thread_main, start.get());
  ::pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread took the body, so it moves back to the caller.
    body = std::move(start->body);
    return rc;
  }
  // The thread owns the object now and may already have deleted it, so the pointer is given up
  // without being read.
  start.release();
  return 0;
}

bool start_detached_thread(std::string_view name, std::move_only_function<void()>& body) {
  return start_detached_thread_or_error(name, body) == 0;
}

}  // namespace olv
