#pragma once
// Reading a whole regular file into memory.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace olv {

// No file larger than this is read whole: 1 GiB, the most a package with
// its embedded resources may hold.
inline constexpr std::uint64_t kMaxReadFileBytes = std::uint64_t{1} << 30;

// The bytes of a regular file (links followed), or the errno of the
// failure: a folder gives EISDIR, any other file that is not regular (a
// FIFO, a device, a socket) EINVAL, a file of more than `limit` bytes (also
// one that grows past it while it is read) EFBIG, and a file too large for
// memory ENOMEM. Opening never blocks.
std::expected<std::string, int> read_regular_file(const std::filesystem::path& path,
                                                  std::uint64_t limit = kMaxReadFileBytes);

// Why read_regular_file of `path` failed with `error`, in words: "a device,
// not a regular file" (or "a FIFO", "a socket"), "larger than {n} MiB" (or
// "{n} bytes"), else the system's text of the error, "{text} (os error {n})".
std::string read_failure_text(const std::filesystem::path& path, int error,
                              std::uint64_t limit = kMaxReadFileBytes);

}  // namespace olv
