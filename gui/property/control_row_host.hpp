#pragma once
// The one place where the node property sections hand a parameter to the
// shared parameter control row: a value cell on the left (the parameter's
// label while it is a base parameter or driven, else the host section's
// editor) and the binding cell on the right. The sections fill the row's
// context from the parameter's `ParameterSource`.
#include <cstdint>
#include <string_view>

#include "core/graph.hpp"
#include "core/value.hpp"
#include "gui/property/inheritance.hpp"
#include "gui/property/parameter_source.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv {
struct ParameterInfo;
}

namespace olv::gui {

// Which section draws the row, and so which editor its value cell shows.
enum class RowHost : std::uint8_t { Base, Specific, Instance, ValueInputDefault };

struct ControlRowParameter {
  const Node& node;
  std::string_view id;
  std::string_view label;
  const Value* value = nullptr;  // none for base parameters
  std::uint8_t base_kind = kNoBaseKind;
  RowHost host = RowHost::Specific;
  const ParameterInfo* info = nullptr;          // specific and value input rows
  const ExposedParameter* input = nullptr;      // instance rows: the exposed input
};

// The plain node parameter row: the value's editor; a change runs
// "graph.node.param" {"id", "param", "value"} at once.
void edit_node_parameter(AppShell& app, vrell::tk::Ui& ui, const ExposedParameter& definition, const Value& value,
                         const Node& node);

void parameter_control_row(AppShell& app, vrell::tk::Ui& ui, const ControlRowParameter& row,
                           const ParameterSource& source);

}  // namespace olv::gui
