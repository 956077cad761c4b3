#pragma once
// ZIP archives assembled byte by byte, so tests can record sizes, modes and
// names that no well-behaved writer produces; and a scratch folder.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/tests/bytes_fixture.hpp"

namespace olv::test {

struct RawEntry {
  RawEntry(std::string entry_name, std::vector<std::uint8_t> content = {}, bool deflated = false)
      : name(std::move(entry_name)), data(std::move(content)), deflate(deflated) {}
  RawEntry& mode(std::uint32_t m) {
    unix_mode = m;
    return *this;
  }
  RawEntry& recorded(std::uint64_t n) {
    recorded_size = n;
    return *this;
  }
  RawEntry& with_crc(std::uint32_t c) {
    crc = c;
    return *this;
  }
  RawEntry& raw(std::vector<std::uint8_t> stream) {
    compressed = std::move(stream);
    return *this;
  }

  std::string name;
  std::vector<std::uint8_t> data;  // uncompressed content
  bool deflate = false;
  std::uint32_t unix_mode = 0100644;
  // Overrides of what the headers record.
  std::optional<std::uint64_t> recorded_size;
  std::optional<std::uint32_t> crc;
  std::optional<std::vector<std::uint8_t>> compressed;  // raw deflate stream to store as is
};

// A raw deflate stream of `mebibytes` MiB of zero bytes: the stream of one
// MiB, flushed to a byte boundary without ending it, repeated, then an empty
// final block. Made without holding the zeros.
inline std::vector<std::uint8_t> deflated_zeros(std::uint64_t mebibytes) {
  const std::vector<std::uint8_t> zeros(1 << 20);
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> chunk(deflateBound(&z, zeros.size()) + 64);
  z.next_in = const_cast<Bytef*>(zeros.data());
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = chunk.data();
  z.avail_out = static_cast<uInt>(chunk.size());
  deflate(&z, Z_SYNC_FLUSH);
  chunk.resize(z.total_out);
  deflateEnd(&z);
  std::vector<std::uint8_t> out;
  out.reserve(chunk.size() * mebibytes + 2);
  for (std::uint64_t i = 0; i < mebibytes; ++i) out.insert(out.end(), chunk.begin(), chunk.end());
  out.push_back(0x03);  // final block, fixed codes, end of block at once
  out.push_back(0x00);
  return out;
}

inline std::vector<std::uint8_t> raw_deflate(const std::vector<std::uint8_t>& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::vector<std::uint8_t> raw_zip(const std::vector<RawEntry>& entries) {
  std::vector<std::uint8_t> out, central;
  const auto u16 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
  };
  const auto u32 = [&](std::vector<std::uint8_t>& v, std::uint32_t x) {
    u16(v, x & 0xFFFF);
    u16(v, x >> 16);
  };
  for (const RawEntry& e : entries) {
    const std::vector<std::uint8_t> body = e.compressed ? *e.compressed : (e.deflate ? raw_deflate(e.data) : e.data);
    const std::uint32_t crc =
        e.crc ? *e.crc : static_cast<std::uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size())));
    const auto size = static_cast<std::uint32_t>(e.recorded_size ? *e.recorded_size : e.data.size());
    const std::uint16_t method = (e.deflate || e.compressed) ? 8 : 0;
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto header = [&](std::vector<std::uint8_t>& v) {
      u16(v, method);
      u16(v, 0);       // time
      u16(v, 0x0021);  // date
      u32(v, crc);
      u32(v, static_cast<std::uint32_t>(body.size()));
      u32(v, size);
      u16(v, static_cast<std::uint32_t>(e.name.size()));
      u16(v, 0);  // extra
    };
    u32(out, 0x04034b50);
    u16(out, 20);
    u16(out, 0);
    header(out);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), body.begin(), body.end());

    u32(central, 0x02014b50);
    u16(central, (3 << 8) | 20);  // made on Unix
    u16(central, 20);
    u16(central, 0);
    header(central);
    u16(central, 0);  // comment
    u16(central, 0);  // disk
    u16(central, 0);  // internal attributes
    u32(central, e.unix_mode << 16);
    u32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  const auto cd_offset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  u32(out, 0x06054b50);
  u16(out, 0);
  u16(out, 0);
  u16(out, static_cast<std::uint32_t>(entries.size()));
  u16(out, static_cast<std::uint32_t>(entries.size()));
  u32(out, static_cast<std::uint32_t>(central.size()));
  u32(out, cd_offset);
  u16(out, 0);
  return out;
}

// A fresh folder, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "olv-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const noexcept { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace olv::test
