#pragma once
// The "View in 3D view" section of a node's context menu: it sends one image
// output of the node to one channel of the 3D view's preview material.
//
// Two submenus, "View in 3D view" and "Reset and view in 3D view" (reset
// false and true); inside either, one submenu per port titled with the
// port's label as given (never translated), or, for exactly one port, the
// channel buttons directly; then the eight channel buttons of
// `PREVIEW_CHANNELS`. A click on a channel writes into the caller's choice
// slot exactly
//   {"channel": id, "graph": graph index, "node": node id, "port": port id,
//    "reset": flag}
// (keys sorted, ids unsigned), replacing what the slot held, and closes the
// menu chain. Nothing is written in a frame without a click. An empty port
// list draws the section greyed: neither submenu opens.
//
// GUI thread only; no state of its own (which submenu is open is the
// toolkit's).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

struct AppShell;

// One channel of the preview material: its menu label (shown through `tr`)
// and the channel id "view.3d.assign" takes.
struct PreviewChannel {
  std::string_view label;
  std::string_view id;
};

// The preview material's channels in slot order, which is the menu order.
inline constexpr std::array<PreviewChannel, 8> PREVIEW_CHANNELS{{
    {"Base color", "baseColor"},
    {"Normal", "normal"},
    {"Roughness", "roughness"},
    {"Metallic", "metallic"},
    {"Height", "height"},
    {"Ambient occlusion", "ambientOcclusion"},
    {"Emissive", "emissive"},
    {"Opacity", "opacity"},
}};

// A port the section offers: the identifier sent as "port" and the label
// that titles its submenu.
struct PreviewPort {
  std::string identifier;
  std::string label;
  bool operator==(const PreviewPort&) const = default;
};

// The argument object of a choice.
Json view_in_3d_arguments(std::string_view channel, std::size_t graph_index, std::uint64_t node_id,
                          std::string_view port, bool reset);

// The whole section; `enabled` is false when `ports` is empty.
void view_in_3d_menu_contents(vrell::tk::Ui& ui, bool enabled, std::span<const PreviewPort> ports,
                              std::optional<Json>& choice, std::size_t graph_index, std::uint64_t node_id);
// The contents of one of the two submenus.
void view_in_3d_port_menus(vrell::tk::Ui& ui, std::span<const PreviewPort> ports, std::optional<Json>& choice,
                           std::size_t graph_index, std::uint64_t node_id, bool reset);
// The eight channel buttons for one port.
void view_in_3d_channel_items(vrell::tk::Ui& ui, std::optional<Json>& choice, std::size_t graph_index,
                              std::uint64_t node_id, std::string_view port_identifier, bool reset);

// The ports of a node of the active package's graph `graph_index` that the
// 3D view can show: ("output", the node's identifier) for an output node,
// else its output ports (identifier, label) in order, keeping those that
// carry an image. None when the graph or node does not exist.
std::optional<std::vector<PreviewPort>> view_in_3d_ports(const AppShell& app, std::size_t graph_index,
                                                         std::uint64_t node_id);
// The section for one node, in a child area of `ui`: nothing when the graph
// or node does not exist, else greyed when no port is an image. Gives the
// argument object chosen in this frame; the caller runs "view.3d.assign"
// with it.
std::optional<Json> view_in_3d_submenu(vrell::tk::Ui& ui, const AppShell& app, std::size_t graph_index,
                                       std::uint64_t node_id);

}  // namespace olv::gui
