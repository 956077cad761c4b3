/*
 * Runs the installers that may need administrator rights, putting pkexec in front of the command
 * when they do. Programs given by bare name are looked up in a fixed list of folders, not in PATH.
 * run_system_installer handles general commands, while install_flatpak_bundle runs what
 * flatpak_bundle_command builds for a user or system installation. Both turn the child's wait
 * status into success, "cancelled" or an error text.
 */
#include "vrell-libs/update/system_install.hpp"

#include <sys/stat.h>
#include <sys/wait.h>

#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/text.hpp"

namespace vrell::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "vrell_update::install::linux";
constexpr std::string_view kNoPkexec = "installing system-wide needs polkit (pkexec), which isn't installed";

// pkexec exits with 126 when the user dismisses the dialog and with 127 when authorization isn't
// obtained; callers report both as "cancelled".
bool refused_by_polkit(int code) { return code == 126 || code == 127; }

}  // namespace

SystemProgramSeams& system_program_seams() {
  static SystemProgramSeams seams;
  return seams;
}

// The first folder in the list that holds a regular file of this name wins. stat follows symbolic
// links, so a link to a regular file counts.
std::optional<fs::path> find_system_program(std::string_view name) {
  for (const std::string& folder : system_program_seams().folders) {
    const fs::path candidate = fs::path(folder) / std::string(name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
  }
  return std::nullopt;
}

// The first argument is the program and the rest are passed on unchanged. If dpkg is found in
// /usr/bin, {"dpkg", "-i", "/tmp/a.deb"} runs as pkexec /usr/bin/dpkg -i /tmp/a.deb.
std::expected<void, std::string> run_system_installer(const std::vector<std::string>& args) {
  if (args.empty()) return std::unexpected(std::string("there is no command to run"));
  const std::string& first = args.front();
  std::string program;
  if (first.starts_with('/')) {
    program = first;
  } else {
    // A name with "/" or ".." could lead out of the listed folders once joined to them, so only a
    // plain name is looked up.
    if (first.empty() || first == "." || first == ".." || first.find('/') != std::string::npos)
      return std::unexpected(first + " isn't a program name");
    const auto found = find_system_program(first);
    if (!found) return std::unexpected(first + " isn't installed");
    program = found->string();
  }
  const auto pkexec = find_system_program("pkexec");
  if (!pkexec) return std::unexpected(std::string(kNoPkexec));

  ChildCommand c{.program = pkexec->string()};
  sanitize_child_env(c);
  c.args.push_back(program);
  c.args.insert(c.args.end(), args.begin() + 1, args.end());
  const auto ran = run_to_end(c);
  if (!ran) return std::unexpected("couldn't ask for permission (" + ran.error() + ")");
  const int status = ran->status;
  // WEXITSTATUS means something only after a normal exit, so a child ended by a signal is sorted
  // out first.
  if (WIFSIGNALED(status) || !WIFEXITED(status)) return std::unexpected(std::string("the system installer was interrupted"));
  const int code = WEXITSTATUS(status);
  if (code == 0) return {};
  if (refused_by_polkit(code)) return std::unexpected(std::string("cancelled"));
  return std::unexpected("the system installer stopped with error " + std::to_string(code));
}

// For a system installation outside a sandbox the result is pkexec /usr/bin/flatpak install
// --system -y --noninteractive --reinstall --bundle and the path. A user installation needs no
// pkexec.
std::expected<ChildCommand, std::string> flatpak_bundle_command(const fs::path& bundle,
                                                                FlatpakInstallation installation) {
  const std::vector<std::string> install{"-y", "--noninteractive", "--reinstall", "--bundle", bundle.string()};
  ChildCommand c;
  if (installation == FlatpakInstallation::System) {
    // Inside a Flatpak sandbox the command has to run on the host, so flatpak-spawn starts the
    // host's pkexec and no lookup is made in the sandbox's own folders.
    if (in_flatpak()) {
      c.program = "flatpak-spawn";
      c.args = {"--host", "pkexec"};
    } else {
      const auto pkexec = find_system_program("pkexec");
      if (!pkexec) return std::unexpected(std::string(kNoPkexec));
      c.program = pkexec->string();
    }
    sanitize_child_env(c);
    c.args.insert(c.args.end(), {"/usr/bin/flatpak", "install", "--system"});
  } else {
    c = flatpak_command();
    // Appended, not assigned, so that arguments flatpak_command already set are kept.
    c.args.insert(c.args.end(), {"install", "--user"});
  }
  c.args.insert(c.args.end(), install.begin(), install.end());
  return c;
}

std::expected<void, std::string> install_flatpak_bundle(InstallQueue& queue, const fs::path& bundle,
                                                        FlatpakInstallation installation,
                                                        const ProgressObserver& observer) {
  // This object lives until the function returns, so the turn covers the whole run of the child
  // and the reading of its result.
  const InstallerTurn turn(queue, observer);
  update_log(LogLevel::Info, kLogTarget, "executing flatpak install --reinstall --bundle for " + bundle.string());
  auto command = flatpak_bundle_command(bundle, installation);
  if (!command) return std::unexpected(command.error());
  command->in = ChildStream::Null;
  // Both streams are captured because the error text comes from stderr, or from stdout when stderr
  // is blank.
  command->out = command->err = ChildStream::Pipe;
  const auto ran = run_to_end(*command);
  if (!ran) return std::unexpected("couldn't start Flatpak (" + ran.error() + ")");
  const int status = ran->status;
  const bool exited = WIFEXITED(status);
  const std::string err = trim_space(utf8_lossy(ran->err));
  if (exited && WEXITSTATUS(status) == 0) {
    update_log(LogLevel::Info, kLogTarget, "flatpak install succeeded for " + bundle.string());
    return {};
  }
  if (exited && refused_by_polkit(WEXITSTATUS(status))) {
    // The caller learns only "cancelled", so the exit code and Flatpak's own words are kept in the
    // log.
    update_log(LogLevel::Warning, kLogTarget,
               "flatpak bundle install ended with " + std::to_string(WEXITSTATUS(status)) + ": " + err);
    return std::unexpected(std::string("cancelled"));
  }
  std::string why = err.empty() ? trim_space(utf8_lossy(ran->out)) : err;
  if (why.empty()) return std::unexpected(std::string("Flatpak couldn't install the bundle (it needs the Flathub remote for its runtime)"));
  // Both prefixes are seven characters long. Without them "error: no space left" reads "Flatpak
  // couldn't install the bundle: no space left".
  if (why.size() >= 7 && (why.starts_with("error: ") || why.starts_with("Error: "))) why.erase(0, 7);
  return std::unexpected("Flatpak couldn't install the bundle: " + why);
}

}  // namespace vrell::update
