#pragma once
// Two menus of the property panels, drawn into a menu that is already open;
// a choice closes the menu chain.
//
// Add value input: ten buttons, the type names of `VALUE_INPUT_TYPES`
// (never translated). A click runs "graph.node.value_input" with
//   {"id": node id, "name": next free "value{n}", "type": the label}
// through the shell's dispatcher (a refusal becomes its important toast);
// when "value1" to "value65" are all taken nothing is sent.
//
// Exposed group: `tr("None")`, which empties the caller's group text, then
// the distinct non-empty groups of the active graph's exposed inputs in
// byte order, exactly as stored; a click copies one into the text.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrell::tk {
class Ui;
}

namespace olv {
struct Node;
class Session;
}  // namespace olv

namespace olv::gui {

struct AppShell;

// A value type a node's value input can hold: the label (also the "type"
// sent) and its type code.
struct ValueInputType {
  std::string_view label;
  std::uint32_t code;
};

inline constexpr std::array<ValueInputType, 10> VALUE_INPUT_TYPES{{
    {"Float", 256},
    {"Float2", 512},
    {"Float3", 1024},
    {"Float4", 2048},
    {"Integer", 16},
    {"Integer2", 32},
    {"Integer3", 64},
    {"Integer4", 128},
    {"Boolean", 4},
    {"String", 16384},
}};

// The first of "value1" to "value65" that is not a key of the node's
// `inputValues` (exact bytes); none when all 65 are.
std::optional<std::string> next_value_input_name(const Node& node);

void add_value_input_menu_contents(vrell::tk::Ui& ui, const Node& node, AppShell& app);

// The distinct non-empty groups of the active graph's exposed inputs,
// sorted by bytes; empty when the active graph index is out of range.
std::vector<std::string> exposed_group_list(const Session& session);

void exposed_group_menu_contents(vrell::tk::Ui& ui, const Session& session, std::string& group);

}  // namespace olv::gui
