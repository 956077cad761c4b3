#pragma once
// What the Properties panel shows for a node of the node graph, top to
// bottom: the label row (a colour bar and the label field, which runs
// "graph.node.rename" {"id", "label"} on every change), the definition's
// description (11 points, muted), the last cook's error ("⚠  {message}"),
// then the sections:
// - "Base parameters" (always);
// - "Value inputs", the toolkit's collapsing header, closed at first (its
//   title is not translated);
// - for "graph_instance": "Instance parameters", and nothing after it;
// - for "input_value": the value row of its "default" parameter;
// - "Specific parameters" when the definition is known and has parameters.
#include <string_view>

#include "core/graph.hpp"
#include "gui/shell/app_shell.hpp"
#include "nodes/catalogue.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

void node_property_sections(AppShell& app, vrell::tk::Ui& ui, const Node& node);
void node_label_row(AppShell& app, vrell::tk::Ui& ui, const Node& node);

// The body of "Instance parameters": "Open graph" (selects the node, then
// runs the "graph.node.edit" action; no rows that frame), then a row per
// exposed input of the instanced graph showing the instance's own value,
// else the parameter's, else the input's default. Notices: "The instanced
// graph is missing", "This graph exposes no inputs".
void graph_instance_section(AppShell& app, const Node& node, vrell::tk::Ui& ui);

// The body of "Specific parameters": for "levels" first the levels editor;
// then one row per parameter definition (not the "default" of an
// "input_value" node): the control row for bindable values, else the
// plain node parameter row; a bound parameter gets the link line.
void specific_parameters_section(AppShell& app, vrell::tk::Ui& ui, const Node& node, const NodeDefinition& definition);

}  // namespace olv::gui
