// Waiting in tests for files that another process writes: woken by the
// folder's inotify events rather than by polling on a timer.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace olv::test {

// Waits until `ready()` holds or `deadline` passes, woken whenever a file in
// `folder` is made, written and closed, or moved in. The watch is set before
// the first look, so a change made in between is not missed. Answers the
// last `ready()`.
template <class Ready>
bool wait_in_folder(const std::filesystem::path& folder, std::chrono::steady_clock::time_point deadline,
                    Ready&& ready) {
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return ready();
  ::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
  bool done = ready();
  while (!done && std::chrono::steady_clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 60'000))) > 0) {
      alignas(inotify_event) char events[4096];
      while (::read(fd, events, sizeof events) > 0) {
      }
    }
    done = ready();
  }
  ::close(fd);
  return done;
}

// Whether `file` exists by `deadline`.
inline bool wait_for_file(const std::filesystem::path& file, std::chrono::steady_clock::time_point deadline) {
  return wait_in_folder(file.parent_path(), deadline, [&] { return std::filesystem::exists(file); });
}

}  // namespace olv::test
