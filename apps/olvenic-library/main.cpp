// olvenic-library: writes the packages of the library folder from the graph
// functions of this directory.
//
//   olvenic-library <folder>             every package, at its path below <folder>
//   olvenic-library --functions <file>   the built-in functions package's text
//
// The folder is assets/sbs/ in the source tree; its packages are committed,
// and a test checks they equal what this program writes now. After changing
// a graph, run `build/apps/olvenic-library/olvenic-library assets/sbs`.
//
// Adding a graph: write a function in its category's file (noises.cpp for
// "Texture generators/Noises"...) that makes a GraphBuilder with the package
// path, graph identifier, label, category, description and keywords, declares
// the inputs a user tunes (g.input) and then adds the nodes in data-flow
// order: g.pixels(...) for a per-pixel function written with the pieces of
// pieces.hpp, g.node(...) for any other atomic node, g.output(...) last. A
// filter whose defaults show little on the library panel's wave sample says
// with g.thumbnail(...) which samples and input values its picture there is
// cooked with. List the function in the category file's list at its end
// (noise_graphs() ...).
//
// Adding a category file: a new patterns.cpp (say) in this directory
// defining `std::vector<GraphMaker> pattern_graphs()`, declared and named in
// the list of all_graphs() in library_files.cpp (the build takes every .cpp
// here). The tests of tests/ then check every graph of it too: the committed
// package equals what this program writes, and the graph cooks to a good
// tileable image (library_quality_test.cpp).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "apps/olvenic-library/categories.hpp"
#include "formats/library/builtin_functions.hpp"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "olvenic-library: %s\n", message.c_str());
  return 1;
}

bool write_file(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--functions") {
    auto text = olv::builtin_functions_text();
    if (!text) return fail(text.error());
    if (!write_file(argv[2], *text)) return fail(std::string("cannot write ") + argv[2]);
    return 0;
  }
  if (argc != 2 || std::string_view(argv[1]).starts_with("-"))
    return fail("usage: olvenic-library <folder> | olvenic-library --functions <file>");
  auto files = olv::library::library_files();
  if (!files) return fail(files.error());
  const std::filesystem::path folder(argv[1]);
  for (const olv::library::LibraryFile& f : *files)
    if (!write_file(folder / f.path, f.text)) return fail("cannot write " + (folder / f.path).string());
  return 0;
}
