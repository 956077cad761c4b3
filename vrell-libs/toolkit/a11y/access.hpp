#pragma once
// The accessibility tree of a frame: one node per widget that published a
// description, with role, name, value, states, rectangle and the actions it
// accepts. The bridge that publishes it to the desktop is the window
// shell's; actions come back as `ev::AccessRequest` input events.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vrell-libs/toolkit/core/events.hpp"
#include "vrell-libs/toolkit/core/geometry.hpp"
#include "vrell-libs/toolkit/core/id.hpp"

namespace vrell::tk {

enum class AccessRole : std::uint8_t {
  Unknown,
  Window,
  Group,
  Label,
  Image,
  ListItem,
  TreeItem,
  CheckBox,
  RadioButton,
  TextInput,
  MultilineTextInput,
  SearchInput,
  Button,
  Canvas,
  ColorWell,
  ComboBox,
  Slider,
  SpinButton,
  Tab,
  Splitter,
  Menu,
  MenuBar,
  MenuItem,
  ScrollView,
  Tooltip,
  Dialog,
  ProgressIndicator,
  Separator,
};

std::string_view access_role_name(AccessRole role);

// The role of a node no widget described: what its region senses says.
// A region that takes clicks is a button; any other (a drag handle, a
// window's title bar, a backdrop, a drop zone, a container) is a group.
// The context applies it at the end of each frame, so that no published
// node is of role Unknown.
constexpr AccessRole role_for_undescribed(bool senses_click) {
  return senses_click ? AccessRole::Button : AccessRole::Group;
}

enum class Toggled : std::uint8_t { False, True, Mixed };
enum class Orientation : std::uint8_t { Horizontal, Vertical };

struct AccessNode {
  Id id;
  // The enclosing node; null for children of the root.
  Id parent;
  AccessRole role = AccessRole::Unknown;
  std::string label;
  std::string value;
  std::optional<double> numeric_value, min_value, max_value, step;
  bool enabled = true;
  bool focused = false;
  std::optional<bool> selected;
  std::optional<Toggled> toggled;
  std::optional<bool> expanded;
  std::optional<Orientation> orientation;
  Rect rect;
  // Text fields: the caret and the other end of the selection, as byte
  // offsets into `value` (equal when nothing is selected).
  std::optional<std::uint32_t> text_cursor, text_anchor;
  // Bit i set: AccessAction(i) is accepted.
  std::uint32_t actions = 0;

  void add_action(AccessAction a) { actions |= 1u << static_cast<unsigned>(a); }
  bool supports(AccessAction a) const { return (actions >> static_cast<unsigned>(a)) & 1u; }
};

enum class AccessEventKind : std::uint8_t { Clicked, DoubleClicked, TripleClicked, FocusGained, ValueChanged };

// Something that happened to a widget this frame, with the description it
// had at the end of the frame.
struct AccessEvent {
  AccessEventKind kind;
  Id id;
  AccessRole role = AccessRole::Unknown;
  std::string label;
  std::string value;
};

struct AccessTree {
  std::vector<AccessNode> nodes;  // in publishing order
  std::vector<AccessEvent> events;
  Id focus;

  const AccessNode* find(Id id) const;
  // The first node with this label (or, for labels, this value).
  const AccessNode* find_by_label(std::string_view label) const;
};

}  // namespace vrell::tk
