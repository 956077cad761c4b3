#include "vrell-libs/toolkit/shell_sdl/message_dialog.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace vrell::tk {
namespace {

// GVariant text of a string for gdbus: single-quoted, backslash escapes.
std::string gvariant_string(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  out += '\'';
  return out;
}

// Runs argv and waits; the exit status, or -1 when it could not be started
// (127: the program was not found).
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::vector<std::vector<std::string>> message_dialog_commands(std::string_view title, std::string_view body,
                                                              MessageLevel level) {
  const std::string t(title), b(body);
  const char* zenity_kind = level == MessageLevel::Error ? "--error" : level == MessageLevel::Warning ? "--warning" : "--info";
  const char* kdialog_kind = level == MessageLevel::Error ? "--error" : level == MessageLevel::Warning ? "--sorry" : "--msgbox";
  const std::string priority = level == MessageLevel::Error ? "'urgent'" : "'normal'";
  return {
      {"zenity", zenity_kind, "--title", t, "--text", b, "--no-markup", "--ok-label", "OK"},
      {"kdialog", "--title", t, kdialog_kind, b},
      {"gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
       "/org/freedesktop/portal/desktop", "--method", "org.freedesktop.portal.Notification.AddNotification",
       "start-failure", "{'title': <" + gvariant_string(t) + ">, 'body': <" + gvariant_string(b) +
                            ">, 'priority': <" + priority + ">}"},
  };
}

bool show_message_dialog(std::string_view title, std::string_view body, MessageLevel level) {
  // A dialog program without a display fails with the status of a dialog
  // the user closed; only the notification is tried then.
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  const bool display = set("DISPLAY") || set("WAYLAND_DISPLAY");
  for (const auto& args : message_dialog_commands(title, body, level)) {
    if (!display && args[0] != "gdbus") continue;
    const int status = run(args);
    // Dialog programs answer 1 when closed without OK: still shown.
    if (status == 0 || (status == 1 && args[0] != "gdbus")) return true;
  }
  return false;
}

}  // namespace vrell::tk
