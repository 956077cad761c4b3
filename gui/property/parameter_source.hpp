#pragma once
// Where a bindable parameter of a node gets its value, worked out every
// frame for the parameter rows (never stored):
// - driven: the node has a function or an input binding for it;
// - linked_input: the graph input it reads: through a function made of
//   one getter node ("get_*" operation, a text value) whose text names an
//   exposed input of the active graph, else through its binding;
// - cooked_value: its value from the latest cook, only while that cook is
//   current (`cooked_values_current`) and the node cooked without error;
// - has_value: it has no function, or a cooked value was found.
#include <optional>
#include <string>
#include <string_view>

#include "core/base_parameters.hpp"
#include "core/function_graph.hpp"
#include "core/graph.hpp"
#include "core/value.hpp"
#include "gui/shell/app_shell.hpp"

namespace olv {
struct NodeResult;
}

namespace olv::gui {

struct ParameterSource {
  bool driven = false;
  bool has_value = true;
  std::optional<std::string> linked_input;
  std::optional<Value> cooked_value;
};

// Cooked values are trusted only while no cook is pending (and no cook job
// runs: the session clears its flag only when a result is stored).
bool cooked_values_current(const AppShell& app);

// The latest cook's record of a node of the active graph; null when there
// is none (or the active graph was not the one cooked).
const NodeResult* latest_node_result(const AppShell& app, NodeId node);

// The exposed input of the active graph that a one-getter function reads.
std::optional<std::string> getter_linked_input(const AppShell& app, const FunctionGraph& function);

ParameterSource parameter_source(const AppShell& app, const Node& node, std::string_view parameter);
// A base parameter: its function is the base parameter's, it is never
// bound, and its cooked value is the one the cook resolved for it.
ParameterSource base_parameter_source(const AppShell& app, const Node& node, BaseParameter kind);

}  // namespace olv::gui
