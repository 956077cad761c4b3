// File dialogs shown by the `zenity` program.
#include <sys/wait.h>

#include <atomic>
#include <thread>

#include "core/file_descriptor.hpp"
#include "core/text.hpp"
#include "vrell-libs/dialogs/native_dialogs.hpp"

namespace vrell {

std::vector<std::string> zenity_arguments(FileDialogKind kind, const PlatformDialogOptions& options) {
  std::vector<std::string> argv = {"zenity", "--file-selection"};
  switch (kind) {
    case FileDialogKind::OpenFile: break;
    case FileDialogKind::OpenFiles:
      argv.push_back("--multiple");
      argv.push_back("--separator=\n");
      break;
    case FileDialogKind::PickFolder: argv.push_back("--directory"); break;
    case FileDialogKind::SaveFile:
      argv.push_back("--save");
      argv.push_back("--confirm-overwrite");
      break;
  }
  if (options.title) argv.push_back("--title=" + *options.title);
  // The start folder ends with a slash so that it is opened, not proposed.
  std::string start;
  if (options.directory) {
    start = options.directory->string();
    if (!start.ends_with('/')) start += '/';
  }
  if (options.file_name) start += *options.file_name;
  if (!start.empty()) argv.push_back("--filename=" + start);
  for (const PlatformFilter& f : options.filters) {
    // zenity cannot show a filter without patterns.
    if (f.entries.empty()) continue;
    std::string arg = "--file-filter=" + f.name + " |";
    for (const std::string& e : f.entries) arg += " *." + e;
    argv.push_back(std::move(arg));
  }
  return argv;
}

DialogAnswer zenity_answer(FileDialogKind kind, const olv::ChildRun& run) {
  // No program to show the dialog (nor a portal before it): the user is told
  // what to install.
  if (!run.started || (run.exit_code == 127 && run.output.empty())) return DialogAnswer::failed(std::string(kNoDialogProgram));
  // Exit status 1 is a cancelled dialog; anything but a clean, complete run
  // is no selection.
  if (run.exit_code != 0 || run.output_end != olv::ReadEnd::Complete) return DialogAnswer::none();
  std::string_view out = run.output;
  if (out.ends_with('\n')) out.remove_suffix(1);
  std::vector<std::filesystem::path> paths;
  const auto add = [&](std::string_view p) {
    // A name holding a NUL byte cannot be a path.
    if (!p.empty() && p.find('\0') == std::string_view::npos) paths.emplace_back(std::string(p));
  };
  if (kind == FileDialogKind::OpenFiles) {
    for (;;) {
      const std::size_t nl = out.find('\n');
      add(out.substr(0, nl));
      if (nl == std::string_view::npos) break;
      out.remove_prefix(nl + 1);
    }
  } else {
    add(out);
  }
  if (paths.empty()) return DialogAnswer::none();
  return DialogAnswer::chosen(std::move(paths));
}

DialogAnswer zenity_dialog(FileDialogKind kind, const PlatformDialogOptions& options,
                           std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  olv::ChildRun run;
  auto child = olv::spawn_reading_stdout(zenity_arguments(kind, options));
  if (child) {
    run.started = true;
    // While it runs, the dialog's window is given the keyboard where no
    // window manager does.
    std::atomic<bool> stop{false};
    std::thread focus([pid = child->pid, &stop] { focus_dialog_window(pid, stop); });
    {
      const olv::Fd out(child->stdout_fd);
      run.output_end = olv::read_fd_capped(child->stdout_fd, olv::kChildOutputCap, run.output, deadline);
    }
    std::optional<int> status;
    if (run.output_end == olv::ReadEnd::Complete) status = olv::wait_child_until(child->pid, deadline);
    stop = true;
    focus.join();
    if (!status) status = olv::kill_and_reap(child->pid);
    if (*status >= 0 && WIFEXITED(*status)) run.exit_code = WEXITSTATUS(*status);
  }
  return zenity_answer(kind, run);
}



std::optional<std::filesystem::path> path_from_file_uri(std::string_view uri) {
  if (uri.size() < 7 || !olv::ascii_iequal(uri.substr(0, 7), "file://")) return std::nullopt;
  uri.remove_prefix(7);
  if (!uri.starts_with('/')) {
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos || !olv::ascii_iequal(uri.substr(0, slash), "localhost"))
      return std::nullopt;
    uri.remove_prefix(slash);
  }
  uri = uri.substr(0, uri.find_first_of("?#"));
  std::string path;
  path.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      path += uri[i];
      continue;
    }
    if (i + 2 >= uri.size()) return std::nullopt;
    const int hi = olv::hex_digit_value(uri[i + 1]);
    const int lo = olv::hex_digit_value(uri[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace vrell
