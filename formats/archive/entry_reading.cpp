/*
 * Reads a ZIP entry into memory while counting the bytes that arrive, and turns failures into
 * FormatError values. Both public readers end in read_bounded: one takes an index and goes
 * straight to it, the other first looks up a name and checks the recorded size. The recorded size
 * only allows an early refusal; the count kept while reading decides.
 */
#include "formats/archive/entry_reading.hpp"

#include <algorithm>
#include <array>
#include <new>

#include "formats/files/atomic_write.hpp"

namespace olv {

namespace {

// "{description} (os error {code})" for an operating-system error.
std::string error_display_text(const std::error_code& error) {
  // Only in these two categories is the value an operating-system error number; other categories
  // number their errors their own way, so their own message is used.
  if (error.category() == std::system_category() || error.category() == std::generic_category())
    return os_error_text(error.value());
  return error.message();
}

}  // namespace

FormatError portable_io_failure(const std::error_code& error) { return FormatError::io(error_display_text(error)); }
FormatError archive_io_failure(const std::error_code& error) { return FormatError::package(error_display_text(error)); }
FormatError missing_sbs_package_failure() { return FormatError::package("Missing SBS package"); }

namespace {

// With a limit of 10, up to 11 bytes are wanted: a 10-byte entry ends with a read of 0 and is
// returned, while an 11-byte one fills the quota, leaves the loop and is refused. A limit of
// UINT64_MAX gets no extra byte, since the sum would wrap to 0 and nothing would be read.
std::expected<std::vector<std::uint8_t>, FormatError> read_bounded(ZipEntryReader& reader, std::uint64_t limit,
                                                                   const std::string& too_large) {
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 65536> chunk;
  // One byte beyond the limit tells a longer content from an exact one.
  const std::uint64_t wanted = limit == UINT64_MAX ? limit : limit + 1;
  try {
    while (out.size() < wanted) {
      const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), wanted - out.size()));
      auto n = reader.read(std::span(chunk.data(), ask));
      if (!n) return std::unexpected(FormatError::io(std::move(n.error())));
      // Only a read of 0 ends an entry. libzip compares the checksum at the end of the data, so
      // stopping at the recorded size could miss damage.
      if (*n == 0) return out;
      out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(FormatError::io("out of memory"));
  }
  if (out.size() > limit) return std::unexpected(FormatError::package(too_large));
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, FormatError> read_zip_entry_bounded(const ZipReader& archive,
                                                                             std::uint64_t index, std::uint64_t limit,
                                                                             const std::string& too_large) {
  auto reader = archive.open_entry(index);
  if (!reader) return std::unexpected(FormatError::io(std::move(reader.error())));
  return read_bounded(*reader, limit, too_large);
}

std::expected<std::vector<std::uint8_t>, FormatError> read_archive_entry_limited(const ZipReader& archive,
                                                                                 std::string_view name,
                                                                                 std::uint64_t limit) {
  const auto missing = [&] {
    return std::unexpected(FormatError::package("portable material: " + std::string(name) + " is missing"));
  };
  const std::string too_large =
      "portable material: " + std::string(name) + " exceeds " + std::to_string(limit) + " bytes";
  const auto index = archive.locate(name);
  if (!index) return missing();
  const auto info = archive.entry(*index);
  if (!info) return missing();
  if (info->size > limit) return std::unexpected(FormatError::package(too_large));
  // An entry the reader cannot open counts as missing; a failure later while
  // reading is damaged data.
  auto reader = archive.open_entry(*index);
  if (!reader) return missing();
  return read_bounded(*reader, limit, too_large);
}

}  // namespace olv
