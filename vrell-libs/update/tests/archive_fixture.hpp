#pragma once
// Release archives made at test time: tar streams written with libarchive's
// writer (or single hand-made headers for the cases a writer refuses to
// make), gzip-compressed with zlib.
#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vrell::update::archive_fixture {

struct Entry {
  enum class Type { File, Folder, Symlink, Hardlink, Fifo };
  std::string path;
  Type type = Type::File;
  std::string data{};  // a file's bytes
  std::string link{};  // a symbolic link's text or a hard link's target
  unsigned mode = 0644;
};

inline Entry file(std::string path, std::string data, unsigned mode = 0644) {
  return {std::move(path), Entry::Type::File, std::move(data), {}, mode};
}
inline Entry folder(std::string path, unsigned mode = 0755) { return {std::move(path), Entry::Type::Folder, {}, {}, mode}; }
inline Entry symlink(std::string path, std::string to) { return {std::move(path), Entry::Type::Symlink, {}, std::move(to), 0777}; }
inline Entry hardlink(std::string path, std::string to) { return {std::move(path), Entry::Type::Hardlink, {}, std::move(to), 0644}; }
inline Entry fifo(std::string path) { return {std::move(path), Entry::Type::Fifo, {}, {}, 0644}; }

// The tar stream of the entries (pax where needed), with its end blocks
// unless `end` is false.
inline std::string tar(const std::vector<Entry>& entries, bool end = true) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_set_bytes_per_block(a, 512);
  archive_write_set_bytes_in_last_block(a, 1);
  const auto write_cb = [](archive*, void* data, const void* buf, size_t n) -> la_ssize_t {
    static_cast<std::string*>(data)->append(static_cast<const char*>(buf), n);
    return static_cast<la_ssize_t>(n);
  };
  if (archive_write_open(a, &out, nullptr, write_cb, nullptr) != ARCHIVE_OK) throw std::runtime_error("tar open");
  for (const Entry& e : entries) {
    archive_entry* ae = archive_entry_new();
    archive_entry_set_pathname(ae, e.path.c_str());
    archive_entry_set_perm(ae, e.mode);
    archive_entry_set_mtime(ae, 1'700'000'000, 0);
    switch (e.type) {
      case Entry::Type::File:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_size(ae, static_cast<la_int64_t>(e.data.size()));
        break;
      case Entry::Type::Folder: archive_entry_set_filetype(ae, AE_IFDIR); break;
      case Entry::Type::Symlink:
        archive_entry_set_filetype(ae, AE_IFLNK);
        archive_entry_set_symlink(ae, e.link.c_str());
        break;
      case Entry::Type::Hardlink:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_hardlink(ae, e.link.c_str());
        break;
      case Entry::Type::Fifo: archive_entry_set_filetype(ae, AE_IFIFO); break;
    }
    if (archive_write_header(a, ae) < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a));
    if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(ae);
  }
  archive_write_close(a);
  archive_write_free(a);
  if (!end) out.resize(out.size() - 1024);  // the writer's two end blocks
  return out;
}

// One 512-byte ustar header with its checksum; the size field as written.
inline std::string header(std::string_view name, std::string_view size_field, char type) {
  std::string h(512, '\0');
  std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 100));
  std::memcpy(h.data() + 100, "0000644", 7);
  std::memcpy(h.data() + 108, "0000000", 7);
  std::memcpy(h.data() + 116, "0000000", 7);
  std::memcpy(h.data() + 124, size_field.data(), std::min<std::size_t>(size_field.size(), 12));
  std::memcpy(h.data() + 136, "14572376400", 11);
  h[156] = type;
  std::memcpy(h.data() + 257, "ustar", 6);
  std::memcpy(h.data() + 263, "00", 2);
  std::memset(h.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  char chk[8];
  std::snprintf(chk, sizeof chk, "%06o", sum);
  std::memcpy(h.data() + 148, chk, 7);
  return h;
}
inline std::string octal_size(std::uint64_t size) {
  char f[13];
  std::snprintf(f, sizeof f, "%011llo", static_cast<unsigned long long>(size));
  return std::string(f, 11);
}
inline std::string zero_blocks() { return std::string(1024, '\0'); }

// One gzip member of the bytes.
inline std::string gzip(std::string_view raw, int level = 6) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, raw.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline void write_bytes(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}
inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vrell::update::archive_fixture
