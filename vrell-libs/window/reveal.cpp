/*
 * Turns a path into a running desktop opener in steps that each feed the next: the path is cut to
 * its folder, the folder becomes an argument vector chosen by the sandbox check, and the child
 * starts with a filtered copy of this process's environment. Success means only that the child was
 * started: its exit status is collected on another thread and dropped, so a failing opener goes
 * unreported.
 */
#include "vrell-libs/window/reveal.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/child_process.hpp"

extern char** environ;

namespace vrell {

namespace {

constexpr std::array<std::string_view, 11> kAppImageVariables = {
    "LD_LIBRARY_PATH", "LD_PRELOAD", "APPDIR", "APPIMAGE", "ARGV0", "OWD", "GDK_PIXBUF_MODULE_FILE",
    "GIO_MODULE_DIR", "GTK_PATH", "PYTHONHOME", "QT_PLUGIN_PATH"};

// An entry without "=" counts as a bare name, so a lone "LD_PRELOAD" is still matched.
std::string_view env_name(std::string_view entry) {
  const std::size_t eq = entry.find('=');
  return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

void reap_pid(pid_t pid) {
  int status = 0;
  // A signal can interrupt the wait, and giving up then would leave a zombie; any other error ends
  // the loop.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool in_flatpak() {
  if (std::getenv("FLATPAK_ID") != nullptr) return true;
  struct stat st {};
  return ::stat("/.flatpak-info", &st) == 0;
}

std::string containing_folder(std::string_view path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return std::string(p);
  // Cutting "/a.sbs" at index 0 would give an empty string, so the root is returned by name.
  if (slash == 0) return "/";
  return std::string(p.substr(0, slash));
}

std::vector<std::string> opener_argv(std::string_view path, bool sandboxed) {
  std::string arg = path.starts_with('-') ? "./" + std::string(path) : std::string(path);
  if (sandboxed) return {"flatpak-spawn", "--host", "xdg-open", std::move(arg)};
  return {"xdg-open", std::move(arg)};
}

std::vector<std::string> sanitized_child_env(const std::vector<std::string>& env) {
  bool appimage = false;
  for (const std::string& e : env)
    if (env_name(e) == "APPIMAGE") appimage = true;
  // Without APPIMAGE, a variable such as LD_PRELOAD is the user's own setting and is kept.
  if (!appimage) return env;
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const std::string& e : env) {
    bool drop = false;
    for (std::string_view name : kAppImageVariables) drop = drop || env_name(e) == name;
    if (!drop) out.push_back(e);
  }
  return out;
}

std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return std::unexpected(std::string("couldn't start it (no program)"));
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  env = sanitized_child_env(env);
  // The pointer arrays borrow the strings of `argv` and `env`, so neither may change until the
  // spawn call returns.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself rather than setting errno.
  if (err != 0) return std::unexpected("couldn't start it (" + std::string(std::strerror(err)) + ")");

  std::move_only_function<void()> body = [pid] { reap_pid(pid); };
  if (!olv::start_detached_thread("reap-child", body)) {
    // The child is already running here, so this wait blocks the caller until it exits.
    reap_pid(pid);
    return std::unexpected("couldn't start a thread to wait for it (" + std::string(std::strerror(EAGAIN)) + ")");
  }
  return {};
}

std::expected<void, std::string> reveal_in_file_manager(std::string_view path) {
  return spawn_detached(opener_argv(containing_folder(path), in_flatpak()));
}

}  // namespace vrell
