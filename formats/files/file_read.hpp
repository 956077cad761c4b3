#pragma once
// Reading a whole regular file into memory.
#include <expected>
#include <filesystem>
#include <string>

namespace olv {

// The bytes of a regular file, or the errno of the failure: a folder gives
// EISDIR, any other file that is not regular (a FIFO, a device) EINVAL, and
// a file too large for memory ENOMEM or EFBIG. Opening never blocks.
std::expected<std::string, int> read_regular_file(const std::filesystem::path& path);

}  // namespace olv
