#pragma once
// What a node cook receives and returns, and the parameter reads every cook
// and the function-graph code use.
//
// A cook is declared in nodes/atomic/cooks.hpp, defined in a file of its
// own, and bound to its entry by the catalogue table (nodes/catalogue.cpp).
// It reads parameters through the accessors below (they never fail: absent,
// ill-typed and non-finite values fall back), inputs through `input` and
// `grey_input`, and returns exactly one image per output port. Allocation
// failures may simply propagate as std::bad_alloc: `cook_node`
// (nodes/catalogue.hpp) turns them into an error of that cook.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/curve.hpp"
#include "core/value.hpp"
#include "image/image.hpp"

namespace olv {

// Loads a resource of the node's package as a decoded image: nothing when
// there is no such resource or it cannot be decoded. Safe to call while other
// threads read the context.
using ResourceLoader = std::function<std::optional<Image>(std::string_view key)>;

struct CookContext {
  // Input images in slot order (slot i is the definition's i-th input port);
  // an unconnected input is nullopt, and a slot at or beyond the end counts as
  // unconnected.
  std::vector<std::optional<Image>> inputs;
  // The node's resolved parameters (resolve_node_parameters).
  ValueMap parameters;
  ResourceLoader resource_loader;
  // Values that function graphs evaluated for this node can read.
  ValueMap variables;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  // Handed unchanged to function-graph compilation.
  std::uint32_t function_setting = 0;
  // Image reads wrap around the borders when set, clamp to the edge otherwise.
  bool tiling = false;
  // The evaluation's cancel flag, when it has one. Long cooks poll it (per
  // row, per pattern visit) and end with "cancelled" once it is raised.
  const std::atomic<bool>* cancel = nullptr;

  // True when the cancel flag exists and is raised.
  bool cancelled() const noexcept {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
  }

  // The stored parameter, or null.
  const Value* parameter(std::string_view id) const noexcept;

  // Float accessor (`float` itself is a keyword): float kinds and colour give
  // their first component, int its value, bool 1 or 0, enum its index; other
  // kinds and absence give 0, and so does a non-finite result.
  float float_(std::string_view id) const noexcept;
  // Integer accessor: a finite float rounded half away from zero and
  // saturated (non-finite 0), int kinds their first component, bool 1 or 0,
  // an enum index below 2^31 (else 0); everything else 0.
  std::int32_t int_(std::string_view id) const noexcept;
  // A stored curve, else the identity curve.
  Curve curve(std::string_view id) const;
  // A stored gradient, else black to white.
  Gradient gradient(std::string_view id) const;
  // Truth-valued read: a true bool, a non-zero int or a non-zero float (NaN
  // included); anything else is false.
  bool flag(std::string_view id) const noexcept;
  // Value::to_float4 of the stored value; none when absent or not numeric.
  std::optional<Float4> float4(std::string_view id) const noexcept;
  // float4, or (0, 0, 0, 0) when none.
  Float4 float4_or_zero(std::string_view id) const noexcept;

  // The image in `slot`, resampled to width × height with `tiling` as the
  // wrap flag (shared when already of that size), or none when unconnected.
  std::optional<Image> input(std::size_t slot) const;
  // Grey input accessor: the image in `slot` resampled and made grey, or a
  // grey width × height image filled with `fill`.
  Image grey_input(std::size_t slot, float fill) const;
  // The image in `slot` as input() gives it, or a width × height image of
  // `fill` (colour or grey) when unconnected.
  Image input_or(std::size_t slot, bool color, Rgba fill) const;
};

// One image per output port in port order, or an error text.
using CookResult = std::expected<std::vector<Image>, std::string>;
using CookFn = CookResult (*)(const CookContext&);
// The result of a cook with one output.
CookResult single_output(Image image);

// Truth of a value as cooks read switches such as "color_mode".
bool value_truth(const Value& value) noexcept;

// --- Lookups on parameter maps (function graphs and FX-map patterns) -------

// The entry of `id`, or null. The reads below also take an entry found so
// (null standing for an absent one).
const Value* find_parameter(const ValueMap& map, std::string_view id) noexcept;
// Integer accessor rules; 0 when absent.
std::int32_t parameter_int(const ValueMap& map, std::string_view id) noexcept;
std::int32_t parameter_int(const Value* value) noexcept;
// Float kinds and colour: first component as stored; int converted; bool 1 or
// 0; enum index as unsigned; other kinds and absence 0 (no finiteness check).
float parameter_float(const ValueMap& map, std::string_view id) noexcept;
float parameter_float(const Value* value) noexcept;
// The first two of Value::to_float4; (0, 0) when absent or not convertible.
Float2 parameter_float2(const ValueMap& map, std::string_view id) noexcept;
Float2 parameter_float2(const Value* value) noexcept;
// value_truth; false when absent.
bool parameter_truth(const Value* value) noexcept;
// A finite float rounded half away from zero and saturated; int kinds their
// first component; bool 0 or 1; an enum index below 2^31. None otherwise.
std::optional<std::int32_t> value_to_int(const Value& value) noexcept;
// The text of a text value, else "variable name must be a string".
std::expected<std::string, std::string> variable_name(const Value& value);
// Sum of the products of the first n component pairs (stopping at the shorter
// vector), added in component order starting from -0.0.
float dot_product(std::span<const float> a, std::span<const float> b, std::size_t n) noexcept;

// The type code recorded for the function node in `slot` of `inputs`; 256
// (Float) when the slot is beyond the list, holds no id, or the id has no
// recorded type. `types` maps function node ids to type codes (any map type
// with find()).
template <class NodeId, class TypeMap>
std::uint32_t input_slot_lookup(std::span<const std::optional<NodeId>> inputs, std::size_t slot,
                                const TypeMap& types) {
  if (slot >= inputs.size() || !inputs[slot]) return TypeCode::Float;
  const auto it = types.find(*inputs[slot]);
  if (it == types.end()) return TypeCode::Float;
  if constexpr (requires { it->second.code(); })
    return it->second.code();
  else
    return static_cast<std::uint32_t>(it->second);
}

}  // namespace olv
