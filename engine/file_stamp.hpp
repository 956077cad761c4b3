#pragma once
// What tells the file a package was read from or saved to apart from a
// later one at its path: another program's write changes one of them.
#include <sys/stat.h>

#include <cstdint>

namespace olv {

struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file as stat() or fstat() gave it.
inline FileStamp file_stamp_of_stat(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace olv
