#pragma once
// Saving a package as a loose SBS file: its resources (and the dependency
// packages that travel with it) go to a "resources" folder beside the file,
// and the SBS text is written last.
#include <expected>
#include <filesystem>
#include <string_view>

#include "formats/archive/package_files.hpp"
#include "formats/format_error.hpp"

namespace olv {

// Writes every entry of `files` but the main one below the target's folder,
// then the main entry to `target` itself. Resource files are created
// exclusively and never replaced: one already there is accepted only when it
// holds exactly the bytes to write. No folder or file is reached through a
// symbolic link below the target's folder.
std::expected<void, FormatError> write_adjacent_resources(const std::filesystem::path& target,
                                                          const PackageFiles& files);

// Makes sure every folder along `relative` ("/"-separated) exists below
// `root` as a real directory, creating the missing ones. Anything else in
// the way, a symbolic link included, fails with "Resource directory is not a
// regular directory: {path}".
std::expected<void, FormatError> check_resource_dir(const std::filesystem::path& root, std::string_view relative);

}  // namespace olv
