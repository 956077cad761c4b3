#pragma once
// Checks made when a node parameter becomes an exposed graph input: whether
// a default fits the parameter, which editors a value kind may use, reading
// the "editor" argument, the input of an instanced graph whose settings the
// new input copies, and turning a current value into the parameter's kind.
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "core/base_parameters.hpp"
#include "core/graph.hpp"
#include "core/json.hpp"
#include "core/value.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;
struct ParameterInfo;

// True when `kind` has no type code (value_kind_type, nodes/interface.hpp)
// or another one than `code`, so a colour fits a float4 parameter and an enum
// an int parameter.
bool type_code_mismatch(std::uint32_t code, ValueKind kind) noexcept;

// True when `editor` is not among the editors `kind` allows.
bool editor_unsupported(ValueKind kind, ParameterEditor editor) noexcept;

// The "editor" argument: a string naming one of the six editors; anything
// else fails under "graph.exposed.add" with "unknown parameter editor".
std::expected<ParameterEditor, CommandError> parse_editor(const Json& value);

// For a binding to parameter `parameter` of node `node` of the active graph,
// the exposed input of the same id of the graph that node instances; null
// when there is no active graph, no such node, no instanced graph or no such
// input. The base-parameter form looks for the input named by the base
// parameter's key ("outputsize" .. "randomseed").
const ExposedParameter* instanced_graph_input(const Session& session, NodeId node, std::string_view parameter);
const ExposedParameter* instanced_graph_input(const Session& session, NodeId node, BaseParameter parameter);

// `value` in the kind `definition` expects: written as JSON and read back as
// a command argument of that kind. None when it does not convert.
std::optional<Value> retype_value(const Value& value, const ParameterInfo& definition);

}  // namespace olv
