/*
 * Checks a web address, then spawns a program with it as a single argument; the fire-and-forget
 * variant leaves reaping to a detached thread.
 */
#include "vrell-libs/toolkit/shell_sdl/open_url.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace vrell::tk {

bool is_openable_url(std::string_view url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
  const std::size_t rest = url.find("://") + 3;
  if (rest >= url.size()) return false;
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return true;
}

std::expected<pid_t, std::string> start_open_url(std::string_view url, const char* program) {
  if (!is_openable_url(url)) return std::unexpected("not a web address: " + std::string(url));
  // The copy supplies the terminating null that a string_view may lack.
  std::string arg(url);
  char* argv[] = {const_cast<char*>(program), arg.data(), nullptr};
  pid_t pid = 0;
  if (const int err = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ); err != 0)
    return std::unexpected(std::string("could not start ") + program + ": " + std::strerror(err));
  return pid;
}

bool open_url(std::string_view url) {
  auto pid = start_open_url(url);
  if (!pid) return false;
  // Waiting here keeps the ended child from staying a zombie.
  std::thread([p = *pid] {
    int status = 0;
    while (waitpid(p, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace vrell::tk
