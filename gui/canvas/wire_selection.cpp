#include "gui/canvas/wire_selection.hpp"

#include <algorithm>

#include "gui/graph/wires.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

void update_link_selection(std::vector<WireRef>& links, const WireRef* clicked, const tk::Modifiers& mods) {
  const bool ctrl = mods.ctrl || mods.command;
  const bool selected = clicked != nullptr && std::find(links.begin(), links.end(), *clicked) != links.end();
  if (clicked == nullptr) {
    if (!ctrl && !mods.shift) links.clear();
  } else if (ctrl) {
    if (selected) std::erase(links, *clicked);
    else links.push_back(*clicked);
  } else if (!selected) {
    if (!mods.shift) links.clear();
    links.push_back(*clicked);
  }
}

bool select_wire_at_pointer(std::vector<WireRef>& links, std::vector<std::uint32_t>& nodes, const tk::Context& ctx,
                            bool canvas_hovered, std::span<const WireShape> shapes) {
  const std::optional<tk::Vec2> pointer = ctx.input().pointer().hover_pos();
  if (!canvas_hovered || !pointer) return false;
  const WireShape* hit = hit_test_wires(shapes, *pointer);
  if (hit == nullptr) return false;
  const WireRef wire{hit->to, hit->to_port};
  const tk::Modifiers mods = ctx.input().modifiers();
  if (ctx.input().pointer().button_pressed(tk::PointerButton::Primary)) {
    update_link_selection(links, &wire, mods);
    if (!mods.shift && !mods.ctrl && !mods.command) nodes.clear();
    return true;
  }
  if (ctx.input().pointer().button_clicked(tk::PointerButton::Secondary) &&
      std::find(links.begin(), links.end(), wire) == links.end())
    links.assign(1, wire);
  return false;
}

}  // namespace olv::gui
