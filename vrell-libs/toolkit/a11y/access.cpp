/*
 * Turns roles into readable names and finds nodes in a frame's tree by walking them in publishing
 * order, so a lookup costs up to one pass over the nodes.
 */
#include "vrell-libs/toolkit/a11y/access.hpp"

#include <array>

namespace vrell::tk {

std::string_view access_role_name(AccessRole role) {
  // The names follow the order of the AccessRole enumerators, whose value is the index; a role
  // added there needs its name at the same place here.
  static constexpr std::array<std::string_view, 28> kNames{
      "unknown", "window", "group", "label", "image", "list item", "tree item", "check box", "radio button",
      "text input", "multi-line text input", "search input", "button", "canvas", "colour well", "combo box",
      "slider", "spin button", "tab", "splitter", "menu", "menu bar", "menu item", "scroll view", "tooltip",
      "dialog", "progress indicator", "separator"};
  const auto i = static_cast<std::size_t>(role);
  return i < kNames.size() ? kNames[i] : "unknown";
}

const AccessNode* AccessTree::find(Id id) const {
  for (const AccessNode& n : nodes)
    if (n.id == id) return &n;
  return nullptr;
}

const AccessNode* AccessTree::find_by_label(std::string_view label) const {
  for (const AccessNode& n : nodes)
    if (n.label == label || (n.role == AccessRole::Label && n.value == label)) return &n;
  return nullptr;
}

}  // namespace vrell::tk
