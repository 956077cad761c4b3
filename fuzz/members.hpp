#pragma once
// The input of the structure-aware archive harnesses: the members of an
// archive, each as one flag byte (bit 0: deflated, bit 1: a folder), one
// byte of name length, the name, two bytes (little-endian) of data length
// and the data. The harness writes a valid ZIP archive around them, so the
// fuzzer mutates what the readers behind the ZIP layer see.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/archive/zip.hpp"

namespace olv::fuzz {

struct Member {
  std::uint8_t flags = 1;
  std::string name;
  std::vector<std::uint8_t> data;
};

inline std::vector<Member> read_members(std::span<const std::uint8_t> in) {
  std::vector<Member> out;
  std::size_t i = 0;
  while (i + 2 <= in.size() && out.size() < 64) {
    Member m;
    m.flags = in[i];
    const std::size_t name_length = in[i + 1];
    i += 2;
    if (i + name_length > in.size()) break;
    m.name.assign(reinterpret_cast<const char*>(in.data() + i), name_length);
    i += name_length;
    std::size_t data_length = 0;
    if (i + 2 <= in.size()) data_length = in[i] | (std::size_t{in[i + 1]} << 8);
    i = std::min(i + 2, in.size());
    data_length = std::min(data_length, in.size() - i);
    m.data.assign(in.begin() + static_cast<std::ptrdiff_t>(i), in.begin() + static_cast<std::ptrdiff_t>(i + data_length));
    i += data_length;
    out.push_back(std::move(m));
  }
  return out;
}

inline std::vector<std::uint8_t> frame_members(const std::vector<Member>& members) {
  std::vector<std::uint8_t> out;
  for (const Member& m : members) {
    out.push_back(m.flags);
    out.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(m.name.size(), 255)));
    out.insert(out.end(), m.name.begin(), m.name.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(m.name.size(), 255)));
    const std::size_t n = std::min<std::size_t>(m.data.size(), 0xffff);
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.insert(out.end(), m.data.begin(), m.data.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return out;
}

// The members as a ZIP archive; nothing when the writer refuses one (an
// empty or repeated name).
inline std::optional<std::vector<std::uint8_t>> zip_members(const std::vector<Member>& members) {
  auto writer = ZipWriter::create();
  if (!writer) return std::nullopt;
  for (const Member& m : members) {
    const auto added = (m.flags & 2) != 0 ? writer->add_directory(m.name) : writer->add_file(m.name, m.data, (m.flags & 1) != 0);
    if (!added) return std::nullopt;
  }
  auto bytes = std::move(*writer).finish();
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The files of a ZIP archive as members (for the seeds).
inline std::vector<Member> members_of(std::span<const std::uint8_t> zip_bytes) {
  std::vector<Member> out;
  auto reader = ZipReader::open(zip_bytes);
  if (!reader) return out;
  for (std::uint64_t i = 0; i < reader->entry_count(); ++i) {
    auto info = reader->entry(i);
    if (!info) continue;
    Member m;
    m.flags = info->method == 8 ? 1 : 0;
    m.name = info->name;
    if (m.name.ends_with('/')) {
      m.flags = 2;
      m.name.pop_back();
    } else if (auto entry = reader->open_entry(i)) {
      std::uint8_t buf[4096];
      for (;;) {
        auto n = entry->read(buf);
        if (!n || *n == 0) break;
        m.data.insert(m.data.end(), buf, buf + *n);
      }
    }
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace olv::fuzz
