#pragma once
// The library tree: one flat list of everything a user can drop into a
// graph, each entry under an id unique within the list, in a fixed order of
// sources (graph items, the library's graph entries, atomic nodes, function
// operations, FX-map nodes, then the graphs and functions of the active
// package's "sbs://" dependencies). The list is built afresh on every call.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/package.hpp"
#include "core/pattern_graph.hpp"
#include "engine/sbs_library.hpp"

namespace olv {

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
  // A graph's search words (its tags, separated by commas): a search that
  // is one of them finds the entry (library_keywords_match), so "Manhattan"
  // finds the graph that has it as a mode.
  std::string keywords;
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

// Whether `query` is one of the comma-separated `keywords`, spaces around
// each ignored. Both already lower-cased. Whole keywords only: "blur" does
// not find a noise described as "blurry".
bool library_keywords_match(std::string_view keywords, std::string_view query);

// The canvas of a kind: the "dot" node and the graph items go anywhere; nodes,
// instances and bitmaps to material graphs; operations and function
// instances to function graphs; pattern nodes to FX-map patterns.
LibraryCanvas library_canvas(const LibraryEntryKind& kind);

using LoadedPackages = std::map<std::string, std::shared_ptr<const PackageDocument>, std::less<>>;

// Appends `entry` unless it is the operation "passthrough", the FX-map
// passthrough or a "dot" node outside "Graph items". An id already taken
// becomes "{id}@{category}"; when that is taken too, the entry is dropped.
class LibraryEntryList {
 public:
  void push(LibraryEntry entry);
  bool contains(std::string_view id) const { return ids_.contains(id); }
  const std::vector<LibraryEntry>& entries() const noexcept { return entries_; }
  std::vector<LibraryEntry> take() && { return std::move(entries_); }

 private:
  std::vector<LibraryEntry> entries_;
  std::set<std::string, std::less<>> ids_;
};

// What the tree asks of the library categories: the entry of one library
// item, none when the item is not offered (build_library_entry); the library
// category of a graph's category attribute, none when it names no category
// (canonical_category_path); the category of a function from its graph path
// (function_library_category).
struct LibraryEntryRules {
  std::optional<LibraryEntry> (*item_entry)(const LibraryItem& item, const LoadedPackages& packages) = nullptr;
  std::optional<std::string> (*attribute_category)(std::string_view attribute) = nullptr;
  std::string (*path_category)(std::string_view graph_path) = nullptr;
};

// The library tree of `library` for a package whose loaded dependencies are
// `dependencies`. Changes nothing; never fails.
std::vector<LibraryEntry> build_library_entries(const SbsLibrary& library, const LoadedPackages& dependencies,
                                                const LibraryEntryRules& rules);

}  // namespace olv
