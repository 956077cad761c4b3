/*
 * Builds the menu section top down and hands a click back up through a single slot. The entry
 * point collects the node's image ports, then nests the drawing calls: section, port, channel.
 * Each level passes on the same optional by reference, with the graph, node, port and reset flag
 * gathered so far, and the innermost level writes it. The nested lambdas capture references to the
 * entry point's locals, so they have to run before it returns.
 */
#include "gui/view3d/view_in_3d_menu.hpp"

#include <utility>

#include "engine/material_outputs.hpp"
#include "engine/session.hpp"
#include "eval/ports.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace {

struct View3dSectionEntry {
  std::string_view label;
  bool reset;
};

constexpr View3dSectionEntry kViewIn3dSections[] = {
    {"View in 3D view", false},
    {"Reset and view in 3D view", true},
};

}  // namespace

// Copies the channel and port into owned strings, because the port view can point into a list that
// is gone once the section has been drawn. With "normal", graph 0, node 7, port "out" and reset
// false the result is {"channel": "normal", "graph": 0, "node": 7, "port": "out", "reset": false}.
Json view_in_3d_arguments(std::string_view channel, std::size_t graph_index, std::uint64_t node_id,
                          std::string_view port, bool reset) {
  JsonObject o;
  o.insert_or_assign("channel", Json(std::string(channel)));
  o.insert_or_assign("graph", Json(static_cast<std::uint64_t>(graph_index)));
  o.insert_or_assign("node", Json(node_id));
  o.insert_or_assign("port", Json(std::string(port)));
  o.insert_or_assign("reset", Json(reset));
  return Json(std::move(o));
}

void view_in_3d_channel_items(tk::Ui& ui, std::optional<Json>& choice, std::size_t graph_index,
                              std::uint64_t node_id, std::string_view port_identifier, bool reset) {
  // Every button is drawn, also in the frame of a click, so the menu keeps
  // its shape until the toolkit closes it.
  for (const PreviewChannel& channel : PREVIEW_CHANNELS) {
    if (tk::menu_item(ui, tr(channel.label)).primary_clicked())
      choice = view_in_3d_arguments(channel.id, graph_index, node_id, port_identifier, reset);
  }
}

void view_in_3d_port_menus(tk::Ui& ui, std::span<const PreviewPort> ports, std::optional<Json>& choice,
                           std::size_t graph_index, std::uint64_t node_id, bool reset) {
  if (ports.size() == 1) {
    view_in_3d_channel_items(ui, choice, graph_index, node_id, ports.front().identifier, reset);
    return;
  }
  for (std::size_t i = 0; i < ports.size(); ++i) {
    // Two ports may share a label; each submenu keeps its own open state.
    tk::IdScope scope(ui, static_cast<std::uint64_t>(i));
    const PreviewPort& port = ports[i];
    tk::submenu_button(ui, port.label, [&](tk::Ui& sub) {
      view_in_3d_channel_items(sub, choice, graph_index, node_id, port.identifier, reset);
    });
  }
}

void view_in_3d_menu_contents(tk::Ui& ui, bool enabled, std::span<const PreviewPort> ports,
                              std::optional<Json>& choice, std::size_t graph_index, std::uint64_t node_id) {
  ui.add_enabled(enabled, [&](tk::Ui& area) {
    for (const View3dSectionEntry& section : kViewIn3dSections) {
      // Fixed words, not the translated labels, tell the two sections apart here, so this part of
      // the id is the same in every language.
      tk::IdScope scope(area, section.reset ? "reset" : "view");
      tk::submenu_button(
          area, tr(section.label),
          [&](tk::Ui& sub) { view_in_3d_port_menus(sub, ports, choice, graph_index, node_id, section.reset); },
          enabled);
    }
  });
}

std::optional<std::vector<PreviewPort>> view_in_3d_ports(const AppShell& app, std::size_t graph_index,
                                                         std::uint64_t node_id) {
  const PackageDocument& document = app.session.package.document;
  if (graph_index >= document.graphs.size()) return std::nullopt;
  const Graph& graph = std::as_const(document).graphs[graph_index];
  const Node* node = graph.find_node(node_id);
  if (node == nullptr) return std::nullopt;
  std::vector<PreviewPort> ports;
  // An output node is offered under the fixed port id "output" with its own identifier as the
  // label; one identified as "height" gives {"output", "height"}.
  if (node->def == "output") {
    ports.push_back({"output", std::string(node_identifier(*node))});
  } else {
    for (NodePort& port : node_ports(document, graph, *node).outputs)
      ports.push_back({std::move(port.id), std::move(port.label)});
  }
  // Filters both branches, so an output node can drop out too. The list may then be empty, which
  // greys the section, whereas nullopt draws nothing at all.
  std::erase_if(ports, [&](const PreviewPort& port) {
    return !output_yields_image(NodePortRef{graph_index, node_id, port.identifier}, document);
  });
  return ports;
}

std::optional<Json> view_in_3d_submenu(tk::Ui& ui, const AppShell& app, std::size_t graph_index,
                                       std::uint64_t node_id) {
  const std::optional<std::vector<PreviewPort>> ports = view_in_3d_ports(app, graph_index, node_id);
  if (!ports) return std::nullopt;
  // Starts empty on each call, so a value on return means a click in this frame.
  std::optional<Json> choice;
  ui.vertical([&](tk::Ui& area) {
    view_in_3d_menu_contents(area, !ports->empty(), *ports, choice, graph_index, node_id);
  });
  return choice;
}

}  // namespace olv::gui
