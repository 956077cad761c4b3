#pragma once
// Fetching one release file: resumed from a partial file beside the
// destination, retried with growing waits, paused when retries make no
// progress, and accepted only when its SHA-256 digest matches the published
// one.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vrell::update {

class UpdateHttp;

struct DownloadProgress {
  enum class Phase : std::uint64_t { Receiving = 0, Waiting = 1 };
  Phase phase = Phase::Receiving;
  std::uint64_t done = 0;   // bytes of the file present so far
  std::uint64_t total = 0;  // bytes expected in all; 0 when unknown
  bool operator==(const DownloadProgress&) const = default;
};
using DownloadProgressFn = std::function<void(const DownloadProgress&)>;

// "{destination}.{expected size}.part" beside the destination.
std::filesystem::path partial_download_path(const std::filesystem::path& destination, std::uint64_t expected_size);

// Removes the partial file, then the destination; errors are ignored.
void remove_download(const std::filesystem::path& destination, std::uint64_t expected_size);

// The SHA-256 digest of the whole file in lower-case hexadecimal, or the
// system's error text.
std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& path);

// Brings the file at `url` to `destination` (expected size 0 when the
// release lists none). The final messages:
//   "the release publishes no valid checksum for this file, so it wasn't downloaded"
//   "couldn't create {folder} ({})"
//   "the download led to plain HTTP at {host}, so it wasn't fetched"
//   "the file is no longer on the release page"
//   "the server offered {} bytes, but the release lists {}"
//   "unexpected Content-Encoding '{}' on binary artifact download"
//   "the download exceeds the permitted size of {} bytes"
//   "the server sent more than the permitted size of {} bytes"
//   "couldn't save the download ({})", "... ({}). Is the disk full?"
//   "the download doesn't match its published checksum, so it wasn't installed"
//   "paused"   (eight failed attempts in a row without progress; the partial
//              file is kept for a later call)
std::expected<void, std::string> download_file(const UpdateHttp& http, std::string_view url,
                                               const std::filesystem::path& destination, std::uint64_t expected_size,
                                               std::string_view expected_digest, const DownloadProgressFn& progress);

// The waits between attempts; tests replace them.
struct DownloadSeams {
  std::function<void(std::chrono::milliseconds)> sleep{};
};
DownloadSeams& download_seams();

}  // namespace vrell::update
