#pragma once
// How an atomic node corresponds to an SBS filter: the filter name, the node
// definition, and the pairing of input identifiers and parameter names.
#include <span>
#include <string_view>
#include <utility>

namespace olv {

using SbsNamePair = std::pair<std::string_view, std::string_view>;  // (SBS name, node name)

struct SbsFilterDescriptor {
  std::string_view filter_name;
  std::string_view node_def;
  std::span<const SbsNamePair> input_pairs;
  std::span<const SbsNamePair> param_pairs;
};

}  // namespace olv
