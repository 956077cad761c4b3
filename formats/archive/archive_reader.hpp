#pragma once
// Reading a package archive: every entry checked and read into memory, the
// one SBS text at its root read as the document, and the archived packages
// it reaches registered under "olvx://{archive path}!/{entry}" URLs.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/package.hpp"
#include "formats/format_error.hpp"
#include "formats/sbs/package_reader.hpp"

namespace olv {

// Entry name (without trailing "/") -> bytes, for every file entry.
using ArchiveEntries = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

// What an archive from outside may hold, checked on the sizes it records
// before anything is inflated and on the bytes actually inflated.
struct ArchiveLimits {
  std::uint64_t entries = 65536;
  std::uint64_t entry_bytes = 268435456;
  std::uint64_t total_bytes = 1073741824;
};

struct PackageArchiveRead {
  // The root package; its dependencies hold every archived package read, the
  // root one included, under their archive URLs.
  PackageDocument document;
  std::vector<std::string> warnings;  // of every SBS text, in reading order
};

// Reads one SBS text (the SBS package reader unless a caller brings its own).
using PackageTextReader = std::function<std::expected<SbsPackageRead, FormatError>(
    std::span<const std::uint8_t> bytes, std::string_view label, const SbsResourceLoader& loader)>;

std::expected<PackageArchiveRead, FormatError> read_package_archive(std::span<const std::uint8_t> bytes,
                                                                    std::string_view archive_path,
                                                                    const ArchiveLimits& limits = {},
                                                                    const PackageTextReader& reader = {});

// Every entry checked and read: names must be normalized relative paths that
// differ by more than letter case, symbolic links are refused.
std::expected<ArchiveEntries, FormatError> read_archive_entries(std::span<const std::uint8_t> bytes,
                                                                const ArchiveLimits& limits = {});

// The entry path `reference` names from the folder of the entry `base` (empty
// for the root). Fails with "Invalid archive resource path" (a leading "/",
// ":" or NUL) or "Archive reference escapes its root".
std::expected<std::string, FormatError> resolve_archive_reference(std::string_view base, std::string_view reference);

// A copy of the bytes of the entry `reference` names from `referring_entry`,
// or nothing.
std::optional<std::vector<std::uint8_t>> archived_dependency_bytes(std::string_view referring_entry,
                                                                   const ArchiveEntries& entries,
                                                                   std::string_view reference);

}  // namespace olv
