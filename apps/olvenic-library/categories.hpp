#pragma once
// The library folder's graphs by category file, and the packages' texts as
// the generator writes them.
#include <expected>
#include <string>
#include <vector>

#include "apps/olvenic-library/library_graph.hpp"

namespace olv::library {

// Builds one graph of the library.
using GraphMaker = std::expected<LibraryGraph, std::string> (*)();

// One function per category file, each listing its graphs in folder order.
std::vector<GraphMaker> noise_graphs();
std::vector<GraphMaker> filter_graphs();           // filters.cpp
std::vector<GraphMaker> material_filter_graphs();  // materials.cpp
std::vector<GraphMaker> material_graphs();         // materials.cpp

// A package of the library folder: its path in the folder and its SBS text.
struct LibraryFile {
  std::string path;
  std::string text;
};

// Every graph of every category, written; the first failure stops it.
std::expected<std::vector<LibraryFile>, std::string> library_files();

}  // namespace olv::library
