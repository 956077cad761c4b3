#pragma once
// Packages that refer to other packages, and a plain-text stand-in for the
// SBS form that carries exactly their references and resource links, so the
// archive code can be tested on dependency sets of any shape.
#include <sstream>
#include <string>
#include <vector>

#include "formats/archive/archive_reader.hpp"
#include "formats/archive/package_files.hpp"
#include "formats/sbs/package_references.hpp"

namespace olv::test {

inline Resource make_resource(std::string name, std::string file, std::vector<std::uint8_t> bytes,
                              std::string link = {}) {
  Resource r;
  r.name = std::move(name);
  r.folder = "Resources";
  r.file_name = std::move(file);
  r.source_reference = std::move(link);
  r.data = ResourceData(std::move(bytes));
  return r;
}

// One graph whose nodes name the packages by their "sbs_package" text.
inline PackageDocument package_referring(std::string name, const std::vector<std::string>& references) {
  PackageDocument doc(std::move(name));
  Graph g("g");
  for (const std::string& reference : references) {
    if (!g.add_node("missing_node", {0.0f, 0.0f})) break;
    g.nodes.back().params["sbs_package"] = Value::of_text(reference);
  }
  doc.graphs.push_back(std::move(g));
  return doc;
}

inline std::vector<std::string> references_of(const PackageDocument& doc) {
  return collect_package_references(doc.graphs);
}

// "pkg {name}", then "ref {reference}" and "res {name} {link}" lines.
inline std::expected<std::string, FormatError> fake_text(const PackageDocument& doc) {
  std::string s = "pkg " + doc.name + "\n";
  for (const std::string& r : references_of(doc)) s += "ref " + r + "\n";
  for (const Resource& r : doc.resources) s += "res " + r.name + " " + r.source_reference + "\n";
  return s;
}

inline std::expected<SbsPackageRead, FormatError> fake_read(std::span<const std::uint8_t> bytes, std::string_view,
                                                            const SbsResourceLoader& loader) {
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line, name;
  std::vector<std::string> references;
  std::vector<Resource> resources;
  while (std::getline(in, line)) {
    if (line.starts_with("pkg ")) name = line.substr(4);
    if (line.starts_with("ref ")) references.push_back(line.substr(4));
    if (line.starts_with("res ")) {
      const std::string rest = line.substr(4);
      const std::size_t space = rest.find(' ');
      const std::string link = rest.substr(space + 1);
      Resource r = make_resource(rest.substr(0, space), link, {}, link);
      if (auto data = loader(link)) {
        r.data = ResourceData(std::move(*data));
        r.source_reference.clear();
      }
      resources.push_back(std::move(r));
    }
  }
  if (name.empty()) return std::unexpected(FormatError::package("not a fake package"));
  SbsPackageRead read{package_referring(name, references), {"read " + name}};
  read.document.resources = std::move(resources);
  return read;
}

inline std::shared_ptr<const PackageDocument> shared(PackageDocument doc) {
  return std::make_shared<const PackageDocument>(std::move(doc));
}

}  // namespace olv::test
