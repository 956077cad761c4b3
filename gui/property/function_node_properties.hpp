#pragma once
// The Properties panel while the function editor is the active editor: the
// function node the editor shows (its newest selected node, else its
// current node) in `function_node_properties`; without one, the thing the
// function belongs to: the active graph's properties for a whole Function
// Graph, the owner node's sections for a node's function, else "Select a
// node" (also while the editor is closed).
//
// `function_node_properties`: the node's translated label as heading,
// "Output node" when it is the graph's output, an instance's "Source: ..."
// (the package, or "This package"), graph path and load error (warning
// colour), "Missing function operation" (warning colour, and nothing more)
// for an unknown operation, then the editor of its value: the variable name
// field for a text value of a "get_..." or "isdefined" node, else the vector
// value editor in a wrapping row. A change leaves as one merged
// "graph.function.edit" Value edit, so a dragged value is one undo step.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/function_graph.hpp"

namespace vrell::tk {
class Ui;
class Id;
}

namespace olv::gui {

class OlvenicApp;
struct PropertiesHooks;


// The function editor branch of the Properties panel.
void function_graph_properties(OlvenicApp& app, vrell::tk::Ui& ui, const PropertiesHooks& hooks);

void function_node_properties(OlvenicApp& app, vrell::tk::Ui& ui, const FunctionGraph& graph,
                              const FunctionNode& node);

// The variable name row of node `node`: a one-line field ("Variable name",
// its own widget id per node) at least 40 points wide, and a caret button
// ("Choose variable") toggling a popup below it that lists `suggestions()`
// (asked for only while the popup is open): "No suggested variables", or
// one entry per name, the current one selected. Choosing a name replaces
// the text (setting `changed` when it differs) and closes the popup.
void function_variable_field(vrell::tk::Ui& ui, std::string& text, std::uint32_t node, bool& changed,
                             const std::function<std::vector<std::string>()>& suggestions);

}  // namespace olv::gui
