#pragma once
// Reading one named entry of an open ZIP archive within a byte limit, and the
// failure values the archive code builds from I/O errors.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "formats/archive/zip.hpp"
#include "formats/format_error.hpp"

namespace olv {

// The entry named exactly `name`, at most `limit` bytes. Failures: the
// package-kind texts "portable material: {name} is missing" (no such entry,
// or one that cannot be opened) and "portable material: {name} exceeds
// {limit} bytes" (refused on the recorded size before anything is read, and
// on the bytes actually delivered, of which at most limit + 1 are read); an
// I/O failure with the reader's text for damaged data.
std::expected<std::vector<std::uint8_t>, FormatError> read_archive_entry_limited(const ZipReader& archive,
                                                                                 std::string_view name,
                                                                                 std::uint64_t limit);

// The bytes of an entry, at most `limit` of them whatever its recorded size
// says; nothing on failure. `too_large` is the text returned when the content
// turns out longer than the limit.
std::expected<std::vector<std::uint8_t>, FormatError> read_zip_entry_bounded(const ZipReader& archive,
                                                                             std::uint64_t index, std::uint64_t limit,
                                                                             const std::string& too_large);

// An I/O failure carrying the error's display text, nothing added.
FormatError portable_io_failure(const std::error_code& error);
// A package-kind failure carrying the error's display text, nothing added.
FormatError archive_io_failure(const std::error_code& error);
// "Missing SBS package".
FormatError missing_sbs_package_failure();

}  // namespace olv
