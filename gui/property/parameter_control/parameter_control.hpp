#pragma once
// The binding control at the right end of every parameter row of the node
// property sections: the actions menu button (glyph U+E1FE, published as
// the button "Parameter actions: {label}", untranslated), then, while the
// parameter is driven, the "Edit function" icon button (U+EBE4, 18 points),
// then, for a base parameter, its inheritance menu. The row has opened a
// right-to-left layout, so the first of them sits at the right edge.
//
// The popup, in order (labels through `tr`; an entry that acts closes the
// menu whether its command succeeded or not):
//   "Empty function"; "Constant value" (enabled while a constant is
//     available): "graph.node.function" {"base", "id", "mode": "empty" |
//     "constant", "param", "value": the evaluated value's {"t", "v"} for a
//     constant when known, else null}; on success the function opens;
//   "Edit function" while driven;
//   "Edit exposed input: {id}" while bound to an input: shows the active
//     graph in the Properties panel, no command;
//   for a specific parameter: a separator, "Expose as new graph input"
//     (enabled while a constant is available; "graph.exposed.prepare" and
//     the expose dialog), and the submenu "Bind to input" when an exposed
//     input of the active graph can be bound to the parameter
//     (`bindable_inputs`: same type code, or none on either side; one entry
//     per input, in the graph's order: "graph.node.bind"
//     {"base": false, "id", "input", "param"});
//   a separator and "Reset to default": "graph.node.reset" {"base", "id",
//     "param"}.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "core/value.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

inline constexpr std::string_view kParameterActionsGlyph = "\xEE\x87\xBE";  // U+E1FE
inline constexpr std::string_view kEditFunctionIconGlyph = "\xEE\xAF\xA4";  // U+EBE4
// The `base_kind` of a parameter that is not a base parameter.
inline constexpr std::uint8_t kSpecificParameterKind = 255;

// The parameter a row shows: its id, its label and its value kind.
struct ParameterRowInfo {
  std::string_view id;
  std::string_view label;
  ValueKind value_kind = ValueKind::Float;
};

// What a row hands to its binding control for one frame (all borrowed).
struct ParameterBindingContext {
  bool constant_available = false;
  const Node* node = nullptr;
  ParameterRowInfo parameter;
  std::uint8_t base_kind = kSpecificParameterKind;  // 0..5: outputsize .. randomseed
  const Value* evaluated_value = nullptr;           // the latest cook's value of its function
  AppShell* app = nullptr;
  std::uint8_t driven = 0;                   // 1 while a function or a binding drives it
  std::optional<std::string_view> bound_input;  // the exposed input it is bound to
};

void parameter_binding_control(vrell::tk::Ui& ui, const ParameterBindingContext& context);
// The parameter's actions, behind the actions button or as the context
// menu of the whole row. In the row's menu the expose entry reads "Expose
// as graph input", as the graph properties' hint names it.
enum class ParameterMenuPlace : std::uint8_t { ActionsButton, RowContextMenu };
void parameter_actions_popup(vrell::tk::Ui& ui, const ParameterBindingContext& context,
                             ParameterMenuPlace place = ParameterMenuPlace::ActionsButton);
// One entry per input of `inputs` the parameter can be bound to.
void bind_to_input_menu(vrell::tk::Ui& ui, std::span<const ExposedParameter> inputs,
                        const ParameterBindingContext& context);

// "graph.exposed.prepare" {"bind": {"node", "param"}, "default": the value's
// {"t", "v"} or null, "label"}; the proposed input opens the expose dialog
// (replacing one that is open), its step completed (one that is missing, not
// finite or not above zero becomes 1 for integers and enums, else 0.01), and
// its Identifier field is to take the keyboard focus. A failed command, or a
// reply that is no proposal, opens nothing.
void prepare_expose_parameter(AppShell& app, NodeId node, std::string_view parameter, std::string_view label,
                              const Value* value);

}  // namespace olv::gui
