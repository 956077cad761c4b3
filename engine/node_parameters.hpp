#pragma once
// Parameters of the nodes of the active graph as commands name them: a named
// parameter (of the node's definition, or an exposed input of the graph an
// instance node instantiates) or one of the six base parameters; the
// functions that drive them, their reset, and the value a parameter has.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base_parameters.hpp"
#include "core/function_graph.hpp"
#include "core/graph.hpp"
#include "core/json.hpp"
#include "core/value.hpp"
#include "engine/command_error.hpp"
#include "nodes/parameters.hpp"

namespace olv {

class Session;

struct NamedParameter {
  NodeId node = 0;
  std::string name;
  bool operator==(const NamedParameter&) const = default;
};

struct BaseParameterRef {
  NodeId node = 0;
  BaseParameter which;
  bool operator==(const BaseParameterRef&) const = default;
};

using ParameterRef = std::variant<NamedParameter, BaseParameterRef>;

NodeId parameter_node(const ParameterRef& ref) noexcept;

// The node (argument `id`, else the single selected node; its failures come
// first), then `param` (text, else "param is required"); with `base` exactly
// true, `param` must be a base-parameter key ("unknown base parameter"),
// otherwise it names a parameter, unchecked. Failures under `command`.
std::expected<ParameterRef, EngineError> parameter_ref_from_args(const Session& session, std::string_view command,
                                                                 const Json& args);

// The definition of the parameter on its node of the active graph: the base
// parameter's, or the named parameter's ("{definition} has no parameter
// `{name}`" under `command` when the node has none).
std::expected<ParameterInfo, EngineError> require_node_parameter(const Session& session, const ParameterRef& ref,
                                                                 std::string_view command);

// The node's dynamic function of a named parameter, or its function of a base
// parameter; null when the node or the function is missing. (A parameter
// whose own value is a function value has no parameter function.)
const FunctionGraph* parameter_function_of(const ParameterRef& ref, const NodeList& nodes);

// Drives the parameter by `graph`. A named parameter loses its input binding.
// Fails with "no node {}" when the node is missing.
std::expected<void, EngineError> set_parameter_function(const ParameterRef& ref, NodeList& nodes,
                                                        FunctionGraph graph);

// Removes the parameter's function (and a named parameter's binding). With
// `reset_value`, a named parameter's own value goes too, and a base parameter
// takes its reset value with the inheritance relativeToInput. Fails with
// "no node {}"; a node is changed only when the whole reset succeeds.
std::expected<void, EngineError> reset_node_parameter(const ParameterRef& ref, NodeList& nodes,
                                                      bool reset_value);

// The value the parameter has: with a function, what a cook of the node alone
// (with the session's preview size, environment, resources and cook cache)
// records for it, failures under "graph.node.function"; without, the bound
// input's value, the node's own value or `definition`'s default, or the base
// parameter's current value, without cooking. Changes no document and no
// stored cook result.
std::expected<Value, EngineError> evaluate_parameter_function(Session& session, const ParameterRef& ref,
                                                              const ParameterInfo& definition);

}  // namespace olv
