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

// Which canvases accept an entry.
enum class LibraryCanvas : std::uint8_t { any, material, function, pattern };

struct LibraryEntry {
  // What dropping the entry creates.
  struct Node {
    std::string def;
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
  struct Instance {
    std::string package;
    std::string graph;
    bool operator==(const Instance&) const = default;
  };
  struct Operation {
    std::string operation;
    bool operator==(const Operation&) const = default;
  };
  struct FunctionInstance {
    std::string package;
    std::string graph;
    bool operator==(const FunctionInstance&) const = default;
  };
  struct Pattern {
    PatternNodeKind kind = PatternNodeKind::Paramset;
    bool operator==(const Pattern&) const = default;
  };
  struct Bitmap {
    std::string resource;
    bool operator==(const Bitmap&) const = default;
  };
  using Kind = std::variant<Node, Comment, Frame, Pin, Instance, Operation, FunctionInstance, Pattern, Bitmap>;

  std::string id;
  std::string label;
  std::string category;  // "Top" or "Top/Sub"
  std::string description;
  // Listed but not addable yet: what is lacking.
  std::optional<std::string> missing;
  // Addable, but part of it is not supported.
  std::optional<std::string> warning;
  Kind kind;
  LibraryCanvas canvas = LibraryCanvas::any;

  // An entry with its canvas derived from its kind: any for graph items and
  // the dot node, material for other nodes, instances and bitmaps, function
  // for operations and function instances, pattern for FX-map nodes.
  static LibraryEntry make(std::string id, std::string label, std::string category, std::string description,
                           Kind kind);

  bool operator==(const LibraryEntry&) const = default;
};

LibraryCanvas library_canvas_of(const LibraryEntry::Kind& kind) noexcept;

using LibraryDependencies = std::map<std::string, std::shared_ptr<const PackageDocument>, std::less<>>;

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
// item (none when the item is not offered), the library category of a graph's
// category attribute (none when it names no category) and the category of a
// function from its graph path.
struct LibraryEntryRules {
  std::optional<LibraryEntry> (*item_entry)(const LibraryItem& item, const LibraryDependencies& dependencies) = nullptr;
  std::optional<std::string> (*attribute_category)(std::string_view attribute) = nullptr;
  std::string (*path_category)(std::string_view graph_path) = nullptr;
};

// The library tree of `library` for a package whose loaded dependencies are
// `dependencies`. Changes nothing; never fails.
std::vector<LibraryEntry> build_library_entries(const SbsLibrary& library, const LibraryDependencies& dependencies,
                                                const LibraryEntryRules& rules);

}  // namespace olv
