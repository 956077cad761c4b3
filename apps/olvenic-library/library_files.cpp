#include "apps/olvenic-library/categories.hpp"

#include "formats/sbs/package_writer.hpp"

namespace olv::library {

// One function per category file, each listing its graphs in folder order.
// A new category file declares its function here and joins the list below.
std::vector<GraphMaker> noise_graphs();
std::vector<GraphMaker> noise_counterpart_graphs();    // noise_counterparts.cpp
std::vector<GraphMaker> pattern_graphs();
std::vector<GraphMaker> pattern_counterpart_graphs();  // pattern_counterparts.cpp
std::vector<GraphMaker> filter_graphs();
std::vector<GraphMaker> mask_filter_graphs();  // mask_filters.cpp
std::vector<GraphMaker> material_filter_graphs();  // materials.cpp
std::vector<GraphMaker> material_graphs();         // materials.cpp

namespace {

// The category files, in folder order.
std::vector<GraphMaker> all_graphs() {
  std::vector<GraphMaker> all;
  for (auto category : {noise_graphs, noise_counterpart_graphs, pattern_graphs, pattern_counterpart_graphs,
                        filter_graphs, mask_filter_graphs, material_filter_graphs, material_graphs}) {
    std::vector<GraphMaker> graphs = category();
    all.insert(all.end(), graphs.begin(), graphs.end());
  }
  return all;
}

}  // namespace

// The reader drops the white space between elements; attribute values
// never hold "><", since their "<" is escaped. The text is copied a run at
// a time, each run ending at a ">" that a "<" follows: this file is built
// unoptimised (see CMakeLists.txt), and copied character by character the
// text took the library-folder tests of the sanitizer build 23 CPU seconds
// instead of 16, most of the difference in calls of std::string.
std::string one_element_per_line(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t joint = text.find("><", from);
    if (joint == std::string_view::npos) {
      out.append(text.substr(from));
      break;
    }
    out.append(text.substr(from, joint + 1 - from));
    out += '\n';
    from = joint + 1;
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

std::expected<std::vector<LibraryFile>, std::string> library_files() {
  std::vector<LibraryFile> files;
  for (GraphMaker make : all_graphs()) {
    auto graph = make();
    if (!graph) return std::unexpected(graph.error());
    auto text = write_sbs_package(graph->package);
    if (!text) return std::unexpected(graph->file + ": " + text.error().message);
    files.push_back({std::move(graph->file), one_element_per_line(*text)});
  }
  return files;
}

}  // namespace olv::library
