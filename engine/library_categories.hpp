#pragma once
// The library panel's category tree, readable labels made from identifiers,
// and the entry that one library item becomes.
//
// Every library entry sits in a fixed two-level tree ("Filters/Normal map").
// Category labels found in library packages are matched to the tree by their
// key: the ASCII letters and digits of the label, lower-cased, so "Normal
// map", "normal-map" and "NORMALMAP" name one subcategory. Graphs filed under
// "PBR materials" are sorted into its subcategories by words in their names.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/library_entries.hpp"
#include "engine/sbs_library.hpp"
#include "nodes/function/operations.hpp"

namespace olv {

struct LibraryCategory {
  std::string_view name;
  std::span<const std::string_view> subcategories;
};

// The fourteen categories in display order, each with its subcategories.
std::span<const LibraryCategory> library_categories();

// A subcategory of "PBR materials" and the words that file a graph under it.
struct MaterialKeywords {
  std::string_view subcategory;
  std::span<const std::string_view> keywords;
};
// Checked in this order; a name matches a row when its lower-cased text
// contains one of the row's words anywhere.
std::span<const MaterialKeywords> material_keywords();

// The function nodes the library offers, in library order, with their labels,
// inputs and "Function nodes" subcategories.
inline std::span<const FunctionOperation> function_node_catalogue() { return function_operations(); }

// The ASCII letters and digits of `text`, lower-cased; everything else dropped.
std::string normalize_category_key(std::string_view text);

// The category path of a library package's group, from its category label:
// a function group's whole label names a subcategory of "Function nodes"
// (when the group lists function nodes) or of "Functions"; any other label is
// "Category" or "Category - Subcategory" ("SDF functions" standing for "OLVF
// functions"). None when the tree has no match.
std::optional<std::string> canonical_library_category(std::string_view label, bool function_group,
                                                      bool lists_function_nodes);

// "Category" or "Category/Subcategory/..." matched to the tree (segments
// after the second ignored).
std::optional<std::string> canonical_category_path(std::string_view path);

// The "Functions" category of a function graph of the built-in functions
// package, from its path (folder, '/', name).
std::string function_library_category(std::string_view path);

// The words of an identifier: pieces split at '_' and ' ', empty ones
// skipped, known abbreviations written their way (hq → HQ, srgb → sRGB),
// every other piece with its first character upper-cased.
std::vector<std::string> label_words(std::string_view text);

// The label of an identifier: the words of its last '/' segment joined by
// single spaces ("albedo_map_hq" → "Albedo Map HQ").
std::string display_label(std::string_view identifier);

// The entry of one library item; none for a catalogue node the program does
// not have. Items the program cannot use yet still get an entry, with a note.
std::optional<LibraryEntry> build_library_entry(const LibraryItem& item, const LoadedPackages& packages);

// The rules build_library_entries applies: build_library_entry,
// canonical_category_path and function_library_category.
LibraryEntryRules library_entry_rules();

}  // namespace olv
