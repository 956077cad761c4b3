#pragma once
// What a cooked node produces: one output per output port, each an image or
// a value, in a list shared (reference-counted) between results and the cook
// cache.
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "core/value.hpp"
#include "image/image.hpp"

namespace olv {

using NodeOutput = std::variant<Value, Image>;
using NodeOutputs = std::shared_ptr<const std::vector<NodeOutput>>;

// Bytes the outputs hold on their own: 4 × floats of each image buffer, byte
// length + 32 for each text value, 32 for any other value. (The cook cache
// counts a buffer that several entries share once.)
std::uint64_t node_outputs_size(const std::vector<NodeOutput>& outputs) noexcept;

}  // namespace olv
