// The library folder's packages: the committed files are what the generator
// writes now, they read and write back byte for byte, and their nodes are
// laid out to be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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

struct Box {
  float x, y, h;
};

// Whether two nodes 100 points wide overlap (with their smallest heights).
bool overlap(const Box& a, const Box& b) {
  return a.x < b.x + 100.0f && b.x < a.x + 100.0f && a.y < b.y + b.h && b.y < a.y + a.h;
}

template <class Boxes>
void expect_apart(const Boxes& boxes, const std::string& where) {
  // Left to right: a node only meets those that start less than a node's
  // width right of it.
  std::vector<std::pair<Box, std::uint64_t>> by_x;
  for (const auto& [id, box] : boxes) by_x.push_back({box, static_cast<std::uint64_t>(id)});
  std::sort(by_x.begin(), by_x.end(), [](const auto& a, const auto& b) { return a.first.x < b.first.x; });
  for (std::size_t a = 0; a < by_x.size(); ++a)
    for (std::size_t b = a + 1; b < by_x.size() && by_x[b].first.x < by_x[a].first.x + 100.0f; ++b)
      ASSERT_FALSE(overlap(by_x[a].first, by_x[b].first))
          << where << ": nodes " << by_x[a].second << " and " << by_x[b].second;
}

void check_function(const FunctionGraph& f, const std::string& where) {
  std::map<std::uint32_t, Box> boxes;
  // A function node is at least a header, a row and a footer high.
  for (const FunctionNode& n : f.nodes) boxes[n.id] = {n.pos[0], n.pos[1], 58.0f};
  // Each node one column right of its furthest input, not further: the
  // graph is as wide as its longest chain.
  for (const FunctionNode& n : f.nodes) {
    float furthest = -1.0f;
    for (const auto& in : n.inputs)
      if (in && boxes.contains(*in)) furthest = std::max(furthest, boxes[*in].x);
    if (furthest >= 0.0f) {
      ASSERT_EQ(n.pos[0], furthest + 150.0f) << where << ": function node " << n.id;
    }
  }
  expect_apart(boxes, where);
}

// A user reads a library graph left to right, without nodes on top of each
// other, the outputs side by side in the last column.
TEST(LibraryFolder, GraphsReadLeftToRightWithoutNodesOnEachOther) {
  for (const LibraryFile& file : generated()) {
    auto read = read_sbs_package(file.text, file.path, {});
    ASSERT_TRUE(read.has_value()) << file.path;
    for (const Graph& g : read->document.graphs) {
      std::map<NodeId, Box> boxes;
      // A compositing node with its thumbnail is at least 132 points high.
      for (const Node& n : g.nodes) boxes[n.id] = {n.pos[0], n.pos[1], 132.0f};
      std::map<NodeId, float> furthest;
      for (const Connection& c : g.connections) furthest[c.to] = std::max(furthest[c.to], boxes[c.from].x + 160.0f);
      for (const Node& n : g.nodes) {
        if (n.def != "output" && furthest.contains(n.id)) {
          ASSERT_EQ(n.pos[0], furthest[n.id]) << file.path << ": node " << n.id << " not just right of its inputs";
        }
      }
      expect_apart(boxes, file.path);
      // The outputs stand in one column right of every other node (so right
      // of their inputs), in the order the graph lists them.
      float right = -1e9f, outputs = -1e9f, above = -1e9f;
      for (const Node& n : g.nodes) {
        if (n.def != "output") {
          right = std::max(right, n.pos[0]);
          continue;
        }
        if (outputs == -1e9f) outputs = n.pos[0];
        EXPECT_EQ(n.pos[0], outputs) << file.path;
        EXPECT_GT(n.pos[1], above) << file.path << ": outputs out of order";
        above = n.pos[1];
      }
      if (outputs != -1e9f) {
        EXPECT_GT(outputs, right) << file.path;
      }
      for (const Node& n : g.nodes) {
        for (const auto& [id, f] : n.functions) check_function(f, file.path + " " + id);
        for (const auto& [id, v] : n.params) {
          if (const FunctionGraph* f = v.as_function()) check_function(*f, file.path + " " + id);
        }
      }
    }
  }
}

}  // namespace
}  // namespace olv::library
