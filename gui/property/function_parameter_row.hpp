#pragma once
// The row of a node parameter that holds a function graph: a button that
// opens the function in the function editor, the number of its nodes, and
// a collapsible "As JSON" section where the whole function is edited as
// text and applied to the parameter.
#include <string_view>

#include "core/function_graph.hpp"
#include "core/graph.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

inline constexpr std::string_view kEditFunctionGlyph = "\xEE\x9B\xAC";  // U+E6EC

// Top to bottom: the accent button "{glyph}  Edit function graph..." (opens
// the function editor on the parameter), "{n} function nodes" at 10.5
// points in `text_muted`, and the section "As JSON", closed at first and
// keyed by "fn-json", the node and the parameter.
void function_parameter_row(AppShell& app, vrell::tk::Ui& ui, NodeId node, std::string_view parameter,
                            const FunctionGraph& function);

// The section's body: the edited text (kept in the toolkit's memory under
// "fn-edit", the node and the parameter from its first change until Apply
// or Revert, also while the section is closed), else the function as
// indented JSON (written again only when the function changes), in a
// multi-line code field as wide as the space; then the buttons.
void function_json_section(AppShell& app, vrell::tk::Ui& ui, NodeId node, std::string_view parameter,
                           const FunctionGraph& function);

// "Apply": the text read as a function graph runs "graph.node.param" with
// {"id", "param", "value": {"t": "function", "v": ...}} and the edited text
// is dropped whether the command succeeds or not; text that does not read
// shows the important toast "Bad function: {error}" and stays. "Revert":
// the edited text is dropped.
void function_json_buttons(AppShell& app, vrell::tk::Ui& ui, NodeId node, std::string_view parameter,
                           const FunctionGraph& function);

// The key of a parameter's edited text in the toolkit's memory.
vrell::tk::Id function_edit_id(NodeId node, std::string_view parameter);

}  // namespace olv::gui
