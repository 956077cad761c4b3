#pragma once
// Putting a verified release file in place the way the running copy was
// installed (an AppImage replaced in place, a system package handed to the
// package manager through pkexec, a Flatpak bundle installed, a release
// archive unpacked over the installed files), and preparing the command
// that starts the new version once the running program has gone.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vrell-libs/update/identity.hpp"
#include "vrell-libs/update/install_kind.hpp"
#include "vrell-libs/update/pins.hpp"
#include "vrell-libs/update/process.hpp"
#include "vrell-libs/update/progress.hpp"
#include "vrell-libs/update/updater.hpp"

namespace vrell::update {

struct LinuxInstallRequest {
  const InstallKind& kind;
  std::filesystem::path downloaded;  // the verified release file
  const AppFolders& folders;         // the cache folder is the work folder
  bool download_recorded = false;    // "self-update-download.txt" was written
  const AppIdentity& identity;
  std::uint32_t pid = 0;  // the running process
  ProgressObserver observer{};
};

// The single entry point after the download is verified. Every branch that
// installs cleans up the download (kept only when the install failed and
// its record was written).
std::expected<RestartAction, std::string> install_on_linux(const LinuxInstallRequest& request);

// The package manager's command line before the package files, or why the
// system has none ("this system has no apt-get to install a Debian package
// with", "... no pacman to install an Arch package with").
std::expected<std::vector<std::string>, std::string> package_command_line(AssetKind format);

// The installer the queue runs: the command line and the files through
// `run_system_installer`; a failure of two or more files (other than
// "cancelled") becomes "{} while handling {n} apps together. Try them one at
// a time."
std::expected<void, std::string> run_batch_installer(const std::vector<std::string>& command_line,
                                                     const std::vector<std::string>& package_files);

// The host process id of the Flatpak instance in `flatpak ps
// --columns=instance,pid` output.
std::optional<std::uint32_t> host_pid_of_instance(std::string_view ps_output, std::string_view instance_id);

// The restart of a Flatpak copy: waits on the host for the process (or,
// without one, the instance) to end, then runs the app again; none without
// either.
std::optional<ChildCommand> flatpak_restart_command(std::string_view app_id, std::optional<std::uint32_t> host_pid,
                                                    std::optional<std::string> instance_id);

}  // namespace vrell::update
