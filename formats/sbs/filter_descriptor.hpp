#pragma once
// How an atomic node corresponds to an SBS filter: the filter name, the node
// definition, and the pairing of input identifiers and parameter names. One
// static table serves both directions.
#include <array>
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

// The 25 rows, in node definition order.
extern const std::array<SbsFilterDescriptor, 25> kSbsFilterTable;
// The row of a node definition id, or null.
const SbsFilterDescriptor* sbs_filter_for_node(std::string_view node_def) noexcept;
// The row of an SBS filter name (exact, case-sensitive), or null.
const SbsFilterDescriptor* sbs_filter_for_name(std::string_view filter_name) noexcept;

}  // namespace olv
