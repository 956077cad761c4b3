#pragma once
// The SBS library folder: "sbs://" aliases name packages by their path inside
// one folder on disk, which is taken from OLVENIC_SBS_DIR or else is
// "assets/sbs" beside the executable. No alias ever reads outside that folder
// (no "..", no absolute path, no symbolic link leading out). Without a folder
// the alias sbs://functions.sbs is served from the built-in functions
// package. Everything here reads the file system and the environment only and
// keeps no state, so it may run on any thread.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace olv {

inline constexpr std::string_view kSbsAliasPrefix = "sbs://";
inline constexpr std::size_t kMaxSbsLibraryPath = 4096;
inline constexpr std::size_t kMaxSbsLibraryPackages = 2048;

// The path after "sbs://": 1 to 4096 bytes, none of "#", "%", ":", "?", "\"
// or NUL, and "/"-separated components none of which is empty, "." or "..".
std::expected<std::string, std::string> parse_sbs_library_alias(std::string_view alias);

// OLVENIC_SBS_DIR when set, else "assets/sbs" beside the running executable
// when that is a folder, else the empty path (no folder).
std::string sbs_library_dir();

// The aliases of the folder's packages in byte order, or exactly
// "sbs://functions.sbs" when there is no folder.
std::vector<std::string> list_sbs_library();

// The SBS text of the package under `alias`, read from the folder or, with no
// folder and OLVENIC_SBS_DIR unset, the built-in functions package.
std::expected<std::string, std::string> load_sbs_library_package(std::string_view alias);

// True when `alias` is served from the built-in package rather than a file:
// "sbs://functions.sbs" while there is no folder and OLVENIC_SBS_DIR is unset.
bool sbs_library_serves_builtin(std::string_view alias);

// The alias that `reference`, found inside the package `referring`, names.
std::expected<std::string, std::string> resolve_sbs_library_reference(std::string_view referring,
                                                                      std::string_view reference);

}  // namespace olv
