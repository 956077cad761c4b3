#pragma once
// The body of a node's "Value inputs" header: one row per value input in
// ascending byte order of its id (its label from the id, its type name, a
// "Remove" button that runs "graph.node.value_input" {"id", "name",
// "remove": true}), then the "Add value input" menu button. Texts here are
// never translated.
#include <cstdint>
#include <string_view>

#include "core/graph.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

// The name of a value-input type code by its lowest set bit ("Boolean",
// "Integer".."Integer4", "Float".."Float4", "String"); empty for any other
// code.
std::string_view value_type_name(std::uint32_t code);

void value_input_row(vrell::tk::Ui& ui, std::string_view input, std::uint32_t code, AppShell& app, NodeId node);
void value_inputs_section(const Node& node, AppShell& app, vrell::tk::Ui& ui);

}  // namespace olv::gui
