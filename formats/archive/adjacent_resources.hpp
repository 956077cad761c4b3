#pragma once
// Saving a package as a loose SBS file: its resources (and the dependency
// packages that travel with it) go to a "resources" folder beside the file,
// and the SBS text is written last.
#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "formats/archive/package_files.hpp"
#include "formats/format_error.hpp"

namespace olv {

// Writes every entry of `files` but the main one below the target's folder,
// then the main entry to `target` itself. Each file goes to a temporary of
// its own first and moves in under its name only while that name is free, so
// no file is ever half-written under its name and none is replaced: one
// already there is accepted only when it holds exactly the bytes to write
// ("Refusing to overwrite a different resource: {path}" otherwise). No folder
// or file is reached through a symbolic link below the target's folder.
//
// Saves into one folder take turns (a lock on its "resources" folder). A
// save holding that lock first clears what killed saves left there: temporaries of processes
// that no longer run, and the files a killed or failed save had added (its
// list ".{target name}.saving" records each one's size and content hash),
// each only while it holds exactly those bytes, this save does not write it
// and no SBS file of the folder names it. `written`, when given, receives
// the status of the SBS file put in place (see write_file_atomically).
std::expected<void, FormatError> write_adjacent_resources(const std::filesystem::path& target,
                                                          const PackageFiles& files,
                                                          std::optional<struct stat>* written = nullptr);

// Makes sure every folder along `relative` ("/"-separated) exists below
// `root` as a real directory, creating the missing ones. Anything else in
// the way, a symbolic link included, fails with "Resource directory is not a
// regular directory: {path}".
// The same for the file `target_name` of the open folder `folder_fd` (a
// path-only descriptor will do), which messages call `folder`; failures to
// write the SBS text name `shown_target`.
std::expected<void, FormatError> write_adjacent_resources_at(int folder_fd, const std::filesystem::path& folder,
                                                             const std::string& target_name,
                                                             const std::filesystem::path& shown_target,
                                                             const PackageFiles& files,
                                                             std::optional<struct stat>* written = nullptr);

// Run before each step of a save that changes the folder, with the step's
// number from 0; tests stand a kill in for it. Empty in the programs.
extern std::function<void(int step)> g_adjacent_save_step_hook;

}  // namespace olv
