#pragma once
// Replacing the files of an unpacked installation with those of a release
// archive: the archive is unpacked into a staging folder, its programs and
// shared files are matched with the installed ones, and they are replaced in
// three passes (check, stage beside each destination, rename), so that a
// failure before the renames changes no installed file. Programs the
// installation lacks are never added; shared files go only into an
// installed prefix (P/bin/<app id> with P/share/<app id>).
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vrell::update {

// Installs `archive` over the installation whose main program is
// `executable`; the staging folder is made in `cache` and always removed.
std::expected<void, std::string> install_release_archive(std::string_view app_id, const std::filesystem::path& cache,
                                                         const std::filesystem::path& archive,
                                                         const std::filesystem::path& executable);

// A flat release (the programs, desktop entry and icon at its root) moved
// into "<staging>/tree", laid out like a prefix; the tree, or a message.
std::expected<std::filesystem::path, std::string> normalise_release_layout(const std::filesystem::path& release_root,
                                                                          const std::filesystem::path& staging,
                                                                          std::string_view app_id);

// Called before each pair is staged ("stage") and renamed ("commit"), for
// tests that change the installation between the passes; unset otherwise.
struct ArchiveInstallSeams {
  std::function<void(std::string_view pass, std::size_t pair)> step{};
};
ArchiveInstallSeams& archive_install_seams();

}  // namespace vrell::update
