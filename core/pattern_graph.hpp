#pragma once
// Pattern graphs: the pattern tree of an FX-map node. Nodes of four kinds, each
// with a fixed number of child slots, rooted at one node; at most 4096 nodes.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/annotations.hpp"
#include "core/value.hpp"

namespace olv {

enum class PatternNodeKind : std::uint8_t {
  Paramset = 0,     // "Quadrant", 4 child slots
  Markov2 = 1,      // "Switch", 2 child slots
  Addnode = 2,      // "Iterate", 2 child slots
  Passthrough = 3,  // "Dot", 1 child slot
};
inline constexpr std::size_t kPatternNodeKindCount = 4;
// The same kinds under their shorter name.
using PatternKind = PatternNodeKind;

// "paramset", "markov2", "addnode", "passthrough".
std::string_view pattern_kind_name(PatternNodeKind kind) noexcept;
// "Quadrant", "Switch", "Iterate", "Dot".
std::string_view pattern_kind_label(PatternNodeKind kind) noexcept;
std::size_t pattern_kind_slots(PatternNodeKind kind) noexcept;
std::optional<PatternNodeKind> pattern_kind_from_name(std::string_view name) noexcept;

inline constexpr std::size_t kPatternNodeLimit = 4096;

struct PatternNode {
  std::uint32_t id = 0;
  PatternNodeKind kind = PatternNodeKind::Paramset;
  std::vector<std::optional<std::uint32_t>> children;  // one slot per child position
  ValueMap parameters;
  Float2 position{};

  // JSON form (core/graph_json.hpp).
  static std::expected<PatternNode, std::string> from_json_value(const Json& json);
  Json to_json_value() const;

  bool operator==(const PatternNode&) const = default;
};

struct PatternGraph {
  CanvasAnnotations annotations;
  std::vector<PatternNode> nodes;
  std::optional<std::uint32_t> root;

  // Appends a node of the kind with the lowest free id in 1..4096 at
  // (n × 160, 0); it becomes the root when there is none. Fails with
  // "pattern graph exceeds the 4096-node limit" when full.
  std::expected<std::uint32_t, std::string> add_node(PatternNodeKind kind);
  // Adds `node` (a pasted copy) under the id add_node hands out for its kind,
  // keeping every other field; the root is set as add_node sets it. On
  // add_node's refusal the node is dropped.
  std::expected<std::uint32_t, std::string> insert_node(PatternNode node);
  // One node of the kind, id 1, as the root.
  static PatternGraph single(PatternNodeKind kind);
  // Structural check of every node (also those the root does not reach):
  // node limit, root, child ids, slot counts, cycles.
  std::expected<void, std::string> validate() const;

  // JSON form (core/graph_json.hpp).
  static std::expected<PatternGraph, std::string> from_json_value(const Json& json);
  Json to_json_value() const;

  bool operator==(const PatternGraph&) const = default;
};

}  // namespace olv
