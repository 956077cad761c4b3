#pragma once
// The library folder's graphs by category file, and the packages' texts as
// the generator writes them.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "apps/olvenic-library/library_graph.hpp"

namespace olv::library {

// Builds one graph of the library.
using GraphMaker = std::expected<LibraryGraph, std::string> (*)();

// A package of the library folder: its path in the folder and its SBS text.
struct LibraryFile {
  std::string path;
  std::string text;
};

// Every graph of every category, written; the first failure stops it.
std::expected<std::vector<LibraryFile>, std::string> library_files();

// An SBS text with each element on a line of its own, as the folder keeps
// its packages: a change to one graph then changes a few lines of its file
// in the history instead of the one line that holds the whole package.
std::string one_element_per_line(std::string_view text);

}  // namespace olv::library
