#pragma once
// The one place where the node property sections hand a parameter to the
// shared parameter row: they fill the row's context from the parameter's
// `ParameterSource` and name the editor its value cell shows while the
// parameter holds a plain value.
#include <cstdint>
#include <string_view>

#include "core/graph.hpp"
#include "core/value.hpp"
#include "gui/property/inheritance.hpp"
#include "gui/property/parameter_source.hpp"
#include "gui/shell/app_shell.hpp"
#include "nodes/catalogue.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

// Which section draws the row, and so which editor its value cell shows:
// none (base parameters), the node parameter row (specific), the plain
// node parameter row (instance inputs), the value input editor (the
// "default" of an "input_value" node).
enum class RowHost : std::uint8_t { Base, Specific, Instance, ValueInputDefault };

struct ControlRowParameter {
  const Node& node;
  std::string_view id;
  std::string_view label;
  ValueKind value_kind = ValueKind::Float;
  const Value* value = nullptr;  // none for base parameters
  std::uint8_t base_kind = kNoBaseKind;
  RowHost host = RowHost::Specific;
  const ParameterDefinition* definition = nullptr;  // specific rows
  const ExposedParameter* input = nullptr;          // instance rows: the exposed input
};

// The plain node parameter row: the value's editor; a change runs
// "graph.node.param" {"id", "param", "value"} at once.
void edit_node_parameter(AppShell& app, vrell::tk::Ui& ui, const ExposedParameter& definition, const Value& value,
                         const Node& node);

// The row in a top-aligned horizontal row of the full width and the
// toolkit's interaction height.
void parameter_control_row(AppShell& app, vrell::tk::Ui& ui, const ControlRowParameter& row,
                           const ParameterSource& source);

}  // namespace olv::gui
