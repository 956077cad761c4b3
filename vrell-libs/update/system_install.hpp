#pragma once
// The system's own installers: a package manager run with administrator
// rights through pkexec, and a Flatpak bundle installed with flatpak, for the
// user or system-wide, from inside or outside a sandbox. Both block until
// the tool has finished and take their turn in the install queue.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vrell-libs/update/install_kind.hpp"
#include "vrell-libs/update/install_queue.hpp"
#include "vrell-libs/update/process.hpp"
#include "vrell-libs/update/progress.hpp"

namespace vrell::update {

// The first of the system program folders holding a regular file (links
// followed) of that name; PATH is never used.
std::optional<std::filesystem::path> find_system_program(std::string_view name);

// Runs the argument list (a program name or absolute path first) through
// pkexec with the program's own standard streams, and waits.
// "there is no command to run", "{} isn't a program name", "{} isn't
// installed", "installing system-wide needs polkit (pkexec), which isn't
// installed", "couldn't ask for permission ({})", "the system installer was
// interrupted", "cancelled" (exit 126 or 127), "the system installer stopped
// with error {}".
std::expected<void, std::string> run_system_installer(const std::vector<std::string>& args);

// The flatpak command line that installs the bundle (the bundle last), or
// the pkexec message for a system-wide install outside a sandbox.
std::expected<ChildCommand, std::string> flatpak_bundle_command(const std::filesystem::path& bundle,
                                                                FlatpakInstallation installation);

// Installs the bundle once the queue gives it the turn. "cancelled",
// "couldn't start Flatpak ({})", "Flatpak couldn't install the bundle: {}",
// "Flatpak couldn't install the bundle (it needs the Flathub remote for its
// runtime)", or the pkexec message above.
std::expected<void, std::string> install_flatpak_bundle(InstallQueue& queue, const std::filesystem::path& bundle,
                                                        FlatpakInstallation installation,
                                                        const ProgressObserver& observer);

// The system program folders, replaceable by tests only.
struct SystemProgramSeams {
  std::vector<std::string> folders{"/usr/bin", "/bin", "/usr/sbin", "/sbin"};
};
SystemProgramSeams& system_program_seams();

}  // namespace vrell::update
