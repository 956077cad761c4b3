#include "gui/graph/search_popup_keys.hpp"

#include "vrell-libs/toolkit/core/input_state.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

SearchKeys search_popup_keys(const tk::Context& ctx, std::size_t& selected, std::size_t count) {
  const tk::InputState& in = ctx.input();
  SearchKeys k;
  const std::size_t before = selected;
  if (in.key_pressed(tk::Key::ArrowDown)) {
    const std::size_t last = count == 0 ? 0 : count - 1;
    selected = selected < last ? selected + 1 : (selected > last ? last : selected);
  }
  if (in.key_pressed(tk::Key::ArrowUp) && selected > 0) --selected;
  k.moved = selected != before;
  k.escape = in.key_pressed(tk::Key::Escape);
  k.enter = in.key_pressed(tk::Key::Enter);
  return k;
}

}  // namespace olv::gui
