#pragma once
// ZIP archives held in memory: a reader over borrowed bytes and a writer that
// hands back the finished archive. Failures carry the texts the rest of the
// program shows: "invalid Zip archive: {}", "unsupported Zip archive: {}",
// "i/o error", "specified file not found in archive", "provided password is
// incorrect", "Invalid checksum".
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_file;

namespace olv {

// One entry as the central directory records it.
struct ZipEntryInfo {
  std::string name;          // as stored, a directory with its trailing "/"
  std::uint64_t size = 0;    // recorded uncompressed size
  std::uint16_t method = 0;  // 0 stored, 8 deflate
  bool encrypted = false;
  bool symlink = false;  // the recorded Unix mode says symbolic link
};

class ZipEntryReader;

class ZipReader {
 public:
  // Opens `bytes`, which must outlive the reader.
  static std::expected<ZipReader, std::string> open(std::span<const std::uint8_t> bytes);

  ZipReader(ZipReader&&) noexcept = default;
  ZipReader& operator=(ZipReader&&) noexcept = default;
  ~ZipReader();

  std::uint64_t entry_count() const noexcept;
  std::expected<ZipEntryInfo, std::string> entry(std::uint64_t index) const;
  // The index of the entry named exactly `name` (letter case counts).
  std::expected<std::uint64_t, std::string> locate(std::string_view name) const;
  // A reader of the entry's uncompressed content; the CRC-32 is checked when
  // the end is reached.
  std::expected<ZipEntryReader, std::string> open_entry(std::uint64_t index) const;

 private:
  struct Close {
    void operator()(zip* archive) const noexcept;
  };
  explicit ZipReader(zip* archive) noexcept : archive_(archive) {}
  std::unique_ptr<zip, Close> archive_;
};

class ZipEntryReader {
 public:
  ZipEntryReader(ZipEntryReader&&) noexcept = default;
  ZipEntryReader& operator=(ZipEntryReader&&) noexcept = default;
  ~ZipEntryReader();
  // Up to `out.size()` bytes; 0 at the end.
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out);

 private:
  friend class ZipReader;
  struct Close {
    void operator()(zip_file* file) const noexcept;
  };
  explicit ZipEntryReader(zip_file* file) noexcept : file_(file) {}
  std::unique_ptr<zip_file, Close> file_;
};

// Builds an archive in memory. Every entry is dated 1980-01-01 00:00:00 and
// recorded as made on Unix, so equal inputs give equal bytes.
class ZipWriter {
 public:
  static std::expected<ZipWriter, std::string> create();
  ZipWriter(ZipWriter&&) noexcept;
  ~ZipWriter();

  // `name` without its trailing "/"; Unix mode 040755.
  std::expected<void, std::string> add_directory(std::string_view name);
  // The bytes are borrowed until `finish`; Unix mode 0100644; deflated at
  // level 6 when `deflate`, else stored.
  std::expected<void, std::string> add_file(std::string_view name, std::span<const std::uint8_t> bytes, bool deflate);
  // The archive's bytes; the writer is spent.
  std::expected<std::vector<std::uint8_t>, std::string> finish() &&;

 private:
  struct State;
  explicit ZipWriter(std::unique_ptr<State> state) noexcept;
  std::unique_ptr<State> state_;
};

}  // namespace olv
