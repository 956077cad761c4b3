#pragma once
// Graph instance nodes: the instanced graph cooked as one node, its inputs
// fed by the node's inputs, its exposed inputs set by the node's parameters,
// its output nodes returned on the node's output ports.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/graph.hpp"
#include "core/package.hpp"
#include "eval/evaluator.hpp"
#include "eval/ports.hpp"

namespace olv {

// Instances nested this deep fail instead of evaluating.
inline constexpr std::uint32_t kInstanceNestingLimit = 8;

// The image source of a graph inside an instance: with an instance record
// naming a package, keys become "package NUL path" (colour tag kept) and go
// to the root source; otherwise they go unchanged to the parent's source.
class InstanceImageSource final : public ImageSource {
 public:
  InstanceImageSource(std::string package, std::shared_ptr<const ImageSource> root,
                      std::shared_ptr<const ImageSource> parent)
      : package_(std::move(package)), root_(std::move(root)), parent_(std::move(parent)) {}
  std::optional<Image> load_image(std::string_view key) const override;

 private:
  std::string package_;
  std::shared_ptr<const ImageSource> root_;
  std::shared_ptr<const ImageSource> parent_;
};

std::expected<std::vector<NodeOutput>, std::string> evaluate_graph_instance(
    const PackageDocument& package, std::size_t graph_index, const Node& node,
    const NodePorts& ports, const std::vector<std::optional<NodeOutput>>& connected,
    const ValueMap& parameters, std::uint32_t cook_width, std::uint32_t cook_height,
    const OutputSettings& settings, const EvalContext& parent, CookCache& cache);

}  // namespace olv
