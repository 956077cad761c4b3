#pragma once
// What tells the file a package was read from or saved to apart from a
// later one at its path: another program's write changes one of them.
#include <cstdint>

namespace olv {

struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

}  // namespace olv
