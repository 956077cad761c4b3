#pragma once
// The library panel's category tree, readable labels made from identifiers,
// and the entry that one library item becomes.
//
// Every library entry sits in a fixed two-level tree ("Filters/Normal map").
// Category labels found in library packages are matched to the tree by their
// key: the ASCII letters and digits of the label, lower-cased, so "Normal
// map", "normal-map" and "NORMALMAP" name one subcategory. Graphs filed under
// "PBR materials" are sorted into its subcategories by words in their names.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/pattern_graph.hpp"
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

// What adding a library entry creates.
struct LibraryEntryKind {
  // A node of a definition ("dot" included).
  struct Node {
    std::string definition;
    bool operator==(const Node&) const = default;
  };
  struct Comment {
    bool operator==(const Comment&) const = default;
  };
  struct Frame {
    bool operator==(const Frame&) const = default;
  };
  struct Pin {
    bool operator==(const Pin&) const = default;
  };
  // An instance of a graph of a library package.
  struct Instance {
    std::string package;
    std::string graph;
    bool operator==(const Instance&) const = default;
  };
  // A function node of an operation.
  struct Operation {
    std::string operation;
    bool operator==(const Operation&) const = default;
  };
  // An instance of a function of a library package.
  struct FunctionInstance {
    std::string package;
    std::string graph;
    bool operator==(const FunctionInstance&) const = default;
  };
  // An FX-map pattern node.
  struct Pattern {
    PatternNodeKind kind = PatternNodeKind::Paramset;
    bool operator==(const Pattern&) const = default;
  };
  struct Bitmap {
    std::string resource;
    bool operator==(const Bitmap&) const = default;
  };

  std::variant<Node, Comment, Frame, Pin, Instance, Operation, FunctionInstance, Pattern, Bitmap> value;
  bool operator==(const LibraryEntryKind&) const = default;
};

// Which canvas accepts an entry.
enum class LibraryCanvas : std::uint8_t { Any = 0, Material = 1, Function = 2, Pattern = 3 };

struct LibraryEntry {
  std::string id;
  std::string label;
  std::string category;  // "Category" or "Category/Subcategory"
  std::string description;
  // Why the entry cannot be used yet, when it cannot.
  std::optional<std::string> note;
  // What part of a usable entry is not supported.
  std::optional<std::string> warning;
  LibraryEntryKind kind;
  LibraryCanvas canvas = LibraryCanvas::Any;

  // An entry without warning, its canvas taken from its kind.
  static LibraryEntry make(std::string id, std::string label, std::string category, std::string description,
                           std::optional<std::string> note, LibraryEntryKind kind);

  bool operator==(const LibraryEntry&) const = default;
};

// The canvas of a kind: the "dot" node and the graph items go anywhere; nodes,
// instances and bitmaps to material graphs; operations and function
// instances to function graphs; pattern nodes to FX-map patterns.
LibraryCanvas library_canvas(const LibraryEntryKind& kind);

using LoadedPackages = std::map<std::string, std::shared_ptr<const PackageDocument>, std::less<>>;

// The entry of one library item; none for a catalogue node the program does
// not have. Items the program cannot use yet still get an entry, with a note.
std::optional<LibraryEntry> build_library_entry(const LibraryItem& item, const LoadedPackages& packages);

}  // namespace olv
