#pragma once
// Child processes started from an argument vector (never through a shell),
// with their standard output read through a pipe, and named threads.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>  // std::move_only_function
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace olv {

// The most standard output kept from a helper program.
inline constexpr std::size_t kChildOutputCap = std::size_t{1} << 20;

struct SpawnedChild {
  pid_t pid = -1;
  int stdout_fd = -1;  // read end of the pipe; the caller closes it
};

// Starts argv[0], looked up on PATH, with argv as its arguments (one entry per
// value); standard input and error on the null device, standard output on a
// pipe. The error text says why the program could not be started.
std::expected<SpawnedChild, std::string> spawn_reading_stdout(const std::vector<std::string>& argv);

// Sends SIGKILL (an error is ignored) and waits for the child to end. Returns
// the wait status; a child that had already ended keeps its own status.
int kill_and_reap(pid_t pid);

// Waits for the child to end until the deadline; the wait status, or nothing
// when it is still running.
std::optional<int> wait_child_until(pid_t pid, std::chrono::steady_clock::time_point deadline);

enum class ReadEnd : unsigned char {
  Complete,  // end of file reached
  TooLarge,  // more than the cap was written; reading stopped
  Failed,    // read error
  Deadline,  // the deadline passed first
};

// Reads `fd` to its end into `out`, keeping at most `cap` bytes. Without a
// deadline it waits as long as the writer keeps the pipe open.
ReadEnd read_fd_capped(int fd, std::size_t cap, std::string& out,
                       std::optional<std::chrono::steady_clock::time_point> deadline = {});

struct ChildRun {
  bool started = false;
  ReadEnd output_end = ReadEnd::Failed;
  std::string output;
  std::optional<int> exit_code;  // when the child exited normally
};

// Names the calling thread; names are cut to the 15 bytes Linux keeps.
void set_current_thread_name(std::string_view name);

// Starts a detached thread with the given name. When the thread cannot be
// started `body` is left untouched (the caller releases what it holds) and
// the result is false.
bool start_detached_thread(std::string_view name, std::move_only_function<void()>& body);
// The same, giving 0 when the thread started, else the system's error
// number for why it did not.
int start_detached_thread_or_error(std::string_view name, std::move_only_function<void()>& body);

}  // namespace olv
