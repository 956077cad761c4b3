#pragma once
// Small pieces of GUI logic several panels share: file-dialog filters and
// their labels, checkable menu entries, the wire-drop rule that keeps a
// wire off its own node, the ordering of search results, the 3D preview's
// material slots and the shared empty FX-map pattern.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "core/pattern_graph.hpp"
#include "image/image.hpp"
#include "vrell-libs/dialogs/file_dialog.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

// Appends one filter after the request's others (names may repeat).
using vrell::file_dialog_add_filter;

// A filter's label as the image dialogs show it: the name, then its
// extensions as "*.ext" joined by spaces in parentheses, e.g.
// "JPEG - JFIF Compliant (*.jpg *.jif *.jpeg *.jpe)".
std::string file_filter_label(std::string_view name, const std::vector<std::string>& extensions);

// ---- checkable menu entries ----

inline constexpr float kCheckSlotSize = 12.f;

// A menu entry with a check slot before its label: the slot is there
// whether or not the entry is checked, so the labels of checked and
// unchecked entries line up; a checked entry draws a tick in it.
struct CheckableMenuEntry {
  std::string text;
  bool checked = false;
  bool enabled = true;
};
// Adds the entry to the menu and returns its response (a primary click is
// the choice and closes the menus).
vrell::tk::Response checkable_menu_entry(vrell::tk::Ui& menu, const CheckableMenuEntry& entry);
// The id under which an entry's check slot is recorded: the slot's
// rectangle of this frame is `ctx.widget_rect(check_slot_id(entry id))`.
vrell::tk::Id check_slot_id(vrell::tk::Id entry);

// ---- wire drops ----

// The port under the pointer when a wire drag ends, unless it belongs to
// the node the wire started from: a wire never connects a node to itself.
template <class Port>
std::optional<Port> drop_port_filter(std::optional<Port> port, NodeId from) {
  if (port && port->node == from) return std::nullopt;
  return port;
}

// ---- search ordering ----

// How names are lower-cased before they are compared with the query: the
// graph canvas folds ASCII letters only, the function editor uses full
// Unicode case mapping.
enum class SearchCase : std::uint8_t { Ascii, Unicode };
// Whether `a` sorts before `b`: a name whose lower-cased form begins with
// the query (compared byte for byte) sorts before one that does not.
bool search_order(std::string_view query, std::string_view a, std::string_view b, SearchCase fold);

// ---- 3D preview material slots ----

inline constexpr std::size_t kPreviewMaterialSlots = 8;
using PreviewMaterialSlots = std::array<std::optional<Image>, kPreviewMaterialSlots>;
// The slot of each (usage name, image) pair by its usage (case ignored);
// pairs without a slot are skipped and the first image of a slot wins.
PreviewMaterialSlots preview_material_slots(const std::vector<std::pair<std::string, Image>>& outputs);

// ---- FX-map pattern ----

// The shared, read-only empty pattern graph (no nodes, no root, no
// annotations), created on first use; safe to read from any thread.
const PatternGraph& empty_pattern_graph();

}  // namespace olv::gui
