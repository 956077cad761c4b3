// Release archives: the header scan and the unpack into a staging folder.
// The first byte's low bit chooses whether the rest is the archive file as
// downloaded or the tar stream, which is then compressed here so that the
// tar reader behind the gzip layer is what the fuzzer works on. Nothing is
// ever written outside the staging folder, which is removed again.
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/harness.hpp"
#include "vrell-libs/update/unpack.hpp"

namespace {

namespace fs = std::filesystem;

std::string gzip(std::string_view raw) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) olv::fuzz::fail("deflateInit2");
  std::string out(deflateBound(&z, raw.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) olv::fuzz::fail("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const fs::path& work_folder() {
  static const fs::path dir = [] {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("olvenic-fuzz-archive-" + std::to_string(::getpid()));
    fs::create_directories(d / "outside");
    return d;
  }();
  // Registered once the path is made, so it runs before the path is gone.
  static const bool removed_at_exit = std::atexit([] {
    std::error_code ec;
    fs::remove_all(work_folder(), ec);
  }) == 0;
  static_cast<void>(removed_at_exit);
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  const std::string_view rest = olv::fuzz::text_of(data + 1, size - 1);
  const std::string bytes = (data[0] & 1) != 0 ? gzip(rest) : std::string(rest);
  const fs::path dir = work_folder();
  const fs::path archive = dir / "release.tar.gz", staging = dir / "outside" / "staging";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  using namespace vrell::update;
  if (scan_archive_headers(archive)) {
    static_cast<void>(unpack_archive(archive, staging));
    static_cast<void>(find_release_root(staging));
  }
  remove_staging_folder(staging);
  // Whatever an entry named, nothing stands beside the staging folder.
  std::error_code ec;
  olv::fuzz::check(fs::is_empty(dir / "outside", ec), "an archive entry was written outside the staging folder");
  return 0;
}
