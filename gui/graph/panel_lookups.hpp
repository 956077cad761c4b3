#pragma once
// Small pieces the property panels, node menus and the Explorer share: the
// inheritance choices of a node's base parameter, the folder a command
// reply names, and the variable names a function's Get node can read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "engine/session.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

// One choice of `base_parameter_inheritance_menu`: the mode code (0
// absolute, 1 relative to input, 2 relative to parent) and its English label.
struct InheritanceMenuChoice {
  std::uint8_t mode = 0;
  std::string_view label;
};

// The base parameter keys by kind code 0..5, and the inheritance mode texts
// by code (any code but 0 and 1 is "relativeToParent").
std::string_view base_parameter_key(std::uint8_t kind);
std::string_view inheritance_mode_text(std::uint8_t mode);

// One selectable entry per choice (the current mode's selected); a click
// runs "graph.node.base" {"id", "param", "inheritance"} and closes the menu.
void base_parameter_inheritance_menu(std::span<const InheritanceMenuChoice> choices, std::uint8_t current_mode,
                                     AppShell& app, std::uint64_t node, std::uint8_t kind, vrell::tk::Ui& ui);

// The text member "folder" of an object reply; none otherwise.
std::optional<std::string> reply_folder(const Json& reply);

// The names of the variables function node `node` of `target` can read;
// none when the query fails.
std::optional<std::vector<std::string>> function_node_variables(const Session& session,
                                                                      const FunctionGraphTarget& target,
                                                                      std::uint32_t node);

}  // namespace olv::gui
