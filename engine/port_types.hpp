#pragma once
// Rules that several command handlers share about node ports and exposed
// inputs: the value type an input port carries, the editor an exposed input
// records, and where an FX-map node's pattern graph comes from.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/graph.hpp"
#include "core/value.hpp"

namespace olv {

// The type code of a port that carries no value: an image port.
inline constexpr std::uint32_t kImagePortTypeCode = 3;

// The type code input `port` of `node` carries. `found` is the code of the
// node's own value input of that name (kImagePortTypeCode when it has none)
// and wins when it is a value code. Otherwise a graph-instance node answers
// with its instance record's first input of that identifier when that input
// is declared as a value (Boolean .. String); every other case is an image
// port.
std::uint32_t node_input_value_type(std::uint32_t found, const Node& node, std::string_view port);

// The editor to record for an exposed input of `kind`: none when none is
// asked for or when the asked one is the kind's default (readers then use the
// default), else the asked one.
std::optional<ParameterEditor> editor_to_store(std::optional<ParameterEditor> editor, ValueKind kind) noexcept;

// The pattern graph value of an FX-map node: the node's own "pattern" value
// when it has one, else the default of the "pattern" parameter of
// `definition` in the node catalogue; null when there is neither.
const Value* pattern_parameter_def(const Value* own, std::string_view definition);

}  // namespace olv
