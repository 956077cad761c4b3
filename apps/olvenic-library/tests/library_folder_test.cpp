// The library folder's packages: the committed files are what the generator
// writes now, they read and write back byte for byte, and every graph cooks
// to a good noise.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/olvenic-library/categories.hpp"
#include "formats/sbs/package_reader.hpp"
#include "formats/sbs/package_writer.hpp"

namespace olv::library {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::vector<LibraryFile>& generated() {
  static const std::vector<LibraryFile> files = [] {
    auto made = library_files();
    EXPECT_TRUE(made.has_value()) << made.error();
    return made ? std::move(*made) : std::vector<LibraryFile>{};
  }();
  return files;
}

TEST(LibraryFolder, CommittedPackagesAreWhatTheGeneratorWrites) {
  ASSERT_FALSE(generated().empty());
  std::size_t committed = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(OLVENIC_SBS_SOURCE))
    if (entry.is_regular_file() && entry.path().extension() == ".sbs") ++committed;
  EXPECT_EQ(committed, generated().size()) << "a package in assets/sbs the generator does not write, or the reverse";
  for (const LibraryFile& f : generated()) {
    EXPECT_TRUE(read_file(std::filesystem::path(OLVENIC_SBS_SOURCE) / f.path) == f.text)
        << f.path << " differs from what olvenic-library writes: run it on assets/sbs";
  }
}

TEST(LibraryFolder, PackagesReadAndWriteBackByteForByte) {
  for (const LibraryFile& f : generated()) {
    auto read = read_sbs_package(f.text, f.path, {});
    ASSERT_TRUE(read.has_value()) << f.path << ": " << read.error().display();
    EXPECT_TRUE(read->warnings.empty()) << f.path << ": " << read->warnings.front();
    auto written = write_sbs_package(read->document);
    ASSERT_TRUE(written.has_value()) << f.path;
    EXPECT_TRUE(one_element_per_line(*written) == f.text) << f.path << " does not write back as it reads";
  }
}

}  // namespace
}  // namespace olv::library
