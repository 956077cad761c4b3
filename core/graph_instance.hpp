#pragma once
// Graph ports and graph instances: the reference by which a node (of a graph
// or of a function graph) uses another graph, with the ports it offers.
#include <cstdint>
#include <string>
#include <vector>

#include "core/value.hpp"

namespace olv {

// Port type codes beyond the TypeCode members: image ports.
inline constexpr std::uint32_t kColorImagePortCode = 1;
inline constexpr std::uint32_t kGrayImagePortCode = 2;

struct GraphPort {
  std::string identifier;
  // 1 colour image, 2 greyscale image, else a TypeCode number.
  std::uint32_t type_code = 0;

  bool operator==(const GraphPort&) const = default;
};

struct GraphInstance {
  // Empty: the instanced graph is in the same package; otherwise the key of a
  // loaded dependency package.
  std::string package;
  // Folder path and name joined by '/', or a bare name only one graph has.
  std::string graph;
  std::vector<GraphPort> inputs;
  std::vector<GraphPort> outputs;

  // Runtime members, never serialized (empty after reading), copied with the
  // record: the label shown for the instance, and the instanced graph's input
  // values by parameter id.
  std::string cached_label;
  ValueMap input_values;

  bool operator==(const GraphInstance&) const = default;
};

}  // namespace olv
