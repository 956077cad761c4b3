#pragma once
// Pieces of written SBS text shared by the element writers: the float format
// of every number, plain `parameter` elements, parameter array cells.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/value.hpp"

namespace olv {

// The shortest decimal that reads back as the same 32-bit float, in plain
// positional notation ("1", "0.5", "0.0000001", "-0"); "0" for infinities and
// NaN.
void append_sbs_float(std::string& out, float v);
// Appends the components so written, joined by single spaces.
void append_float_components(std::string& out, std::span<const float> components);

// One `parameter` element: name, `relativeTo` 0 and the value's constant in
// `paramValue`; false (nothing appended) when the value has no constant form.
bool append_sbs_parameter(std::string& out, std::string_view name, const Value& value);

// Increases the uid counter by one, staying at the largest value.
inline std::uint64_t take_uid(std::uint64_t& counter) noexcept {
  if (counter != UINT64_MAX) ++counter;
  return counter;
}

// Appends one `paramsArrayCell` with the next uid and one `parameter` per
// entry that has a constant form.
void write_params_array_cell(std::string& out, std::uint64_t& uid_counter,
                             std::span<const std::pair<std::string_view, Value>> entries);

// The node's "graph" text parameter when it exists and is not empty, else "".
std::string graph_parameter_text(const ValueMap& params);

}  // namespace olv
