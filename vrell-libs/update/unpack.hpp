#pragma once
// Unpacking a release archive (a gzip-compressed tar file) into a staging
// folder of its own in the cache folder, bounded on the way:
//   - the decompressed stream (first gzip member only) ends after 3 GiB;
//   - a first pass over the tar headers rejects unreadable size fields and
//     metadata records ("K", "L", "g", "x") over 1 MiB before anything is
//     written;
//   - the unpack takes at most 50,000 entries declaring at most 2 GiB.
// Entries whose path or hard-link target is absolute, holds "..", or passes
// a symbolic link, and devices, FIFOs and sockets are skipped (and counted
// in the log); a link where a file goes is replaced, never followed;
// set-user-ID and set-group-ID bits are dropped. The tar writer's own secure
// checks stand behind these.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vrell::update {

inline constexpr std::uint64_t kArchiveStreamAllowance = std::uint64_t{3} << 30;
inline constexpr std::uint64_t kArchiveMaxUnpackedSize = std::uint64_t{2} << 30;
inline constexpr std::uint64_t kArchiveMaxEntries = 50'000;
inline constexpr std::uint64_t kArchiveMaxMetadataRecord = std::uint64_t{1} << 20;

// "<cache>/<app id>.standalone.<process id>".
std::filesystem::path staging_folder_path(const std::filesystem::path& cache, std::string_view app_id);

// The first pass: reads the headers and skips the data; writes nothing.
// "invalid tar header", "archive has an oversized metadata record", or the
// system's text when the file cannot be opened or read.
std::expected<void, std::string> scan_archive_headers(const std::filesystem::path& archive);

// Replaces whatever is at `staging` with the archive's unpacked tree.
// "couldn't create {staging} ({})", "invalid tar entry ({})", "archive has
// too many entries", "archive exceeds maximum unpacked size", "couldn't
// unpack archive entry ({})", "couldn't unpack archive directory ({})",
// "archive exceeds maximum size", or the system's text when the file cannot
// be opened.
std::expected<void, std::string> unpack_archive(const std::filesystem::path& archive,
                                                const std::filesystem::path& staging);

// The only entry of `staging` when that is a folder (a link to one does not
// count), else `staging` itself; the system's text when it cannot be listed.
std::expected<std::filesystem::path, std::string> find_release_root(const std::filesystem::path& staging);

// Removes the staging tree, read-only folders in it too; never fails.
void remove_staging_folder(const std::filesystem::path& staging);

// The stream allowance, replaceable by tests only.
struct UnpackSeams {
  std::uint64_t stream_allowance = kArchiveStreamAllowance;
};
UnpackSeams& unpack_seams();

}  // namespace vrell::update
