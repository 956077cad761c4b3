#pragma once
// Fixtures of package file tests: a temporary folder removed afterwards, and
// SBS texts of small packages written by the package writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/package.hpp"
#include "formats/sbs/package_writer.hpp"

namespace olv::test {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "olv-files-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = std::filesystem::canonical(pattern);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

  // Writes the file, making its folders.
  std::string write(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  std::string write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    return write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A package of one graph "g" holding a uniform node and one instance of
// graph "g" of every package named in `references`.
inline PackageDocument package_using(std::string name, const std::vector<std::string>& references) {
  PackageDocument doc(std::move(name));
  Graph g("g");
  (void)g.add_node("uniform", {0.0f, 0.0f});
  for (const std::string& r : references) {
    auto id = g.add_node("graph_instance", {100.0f, 0.0f});
    GraphInstance instance;
    instance.package = r;
    instance.graph = "g";
    g.find_node(*id)->instance = std::move(instance);
  }
  doc.graphs.push_back(std::move(g));
  return doc;
}

inline std::string sbs_text(const PackageDocument& doc) {
  auto text = write_sbs_package(doc);
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message);
  return text ? *text : std::string();
}

}  // namespace olv::test

namespace olv::test {

inline std::string read_text_of(const ResourceData& data) {
  return data.bytes ? std::string(data.bytes->begin(), data.bytes->end()) : std::string();
}

}  // namespace olv::test
