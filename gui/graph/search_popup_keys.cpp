/*
 * Reads the search popups' keys and moves the highlight by them.
 */
#include "gui/graph/search_popup_keys.hpp"

#include <string>

#include "vrell-libs/toolkit/core/input_state.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

SearchKeyPresses search_key_presses(const tk::Context& ctx) {
  const tk::InputState& in = ctx.input();
  return {in.key_pressed(tk::Key::ArrowDown), in.key_pressed(tk::Key::ArrowUp), in.key_pressed(tk::Key::Escape),
          in.key_pressed(tk::Key::Enter)};
}

bool move_search_highlight(const SearchKeyPresses& keys, std::size_t& selected, std::size_t count) {
  const std::size_t before = selected;
  if (keys.down) {
    // If the list shrank, the highlight is pulled back: 7 with three rows becomes 2.
    const std::size_t last = count == 0 ? 0 : count - 1;
    if (selected < last)
      ++selected;
    else
      selected = last;
  }
  // Down and up in one frame, from 0 of 3, cancel out and report no move.
  if (keys.up && selected > 0) --selected;
  return selected != before;
}

}  // namespace olv::gui
