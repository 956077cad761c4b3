#pragma once
// The value cell of an "input_value" node's "default" parameter while it
// holds a plain value: the label "Default value" (translated), the combo
// box "Value type" (untranslated) over the ten value types, and the value's
// fields (`vector_value_editor`) in a wrapping row. A change of type or of
// the value runs "graph.node.param" {"id", "param": "default", "value":
// {"t", "v"}} at once; a frame without a change sends nothing.
//
// The type shown follows the value's kind: float..float4 and int..int4 as
// themselves, bool "Boolean", color "Float4", enum "Integer", text
// "String", every other kind "Float"; a node without "default" shows the
// float 0. Choosing another type replaces the value by that type's zero
// (0, (0, 0), .., false, empty text); choosing the shown one changes
// nothing, so a colour stays a colour.
#include <cstdint>

#include "core/graph.hpp"
#include "core/value.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

// The type code shown for a value.
std::uint32_t value_input_type_code(const Value& value);
// The zero value of a type code (the float 0 for a code that is not one).
Value value_input_zero(std::uint32_t code);

void value_input_editor(vrell::tk::Ui& ui, const Node& node, AppShell& app);

}  // namespace olv::gui
