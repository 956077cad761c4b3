#pragma once
// The keys of the type-to-find popups (node search on the graph canvas,
// function search in the function editor), read from this frame's key
// presses. They are read before the search field is drawn, since a focused
// field takes every key press for itself, and applied after it.
#include <cstddef>
#include <string_view>

#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/core/response.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

struct SearchKeyPresses {
  bool down = false;
  bool up = false;
  bool escape = false;
  bool enter = false;
};
SearchKeyPresses search_key_presses(const vrell::tk::Context& ctx);

// Arrow Down moves `selected` one step down but not past the last of
// `count` rows (it stays 0 on an empty list), then Arrow Up one step up
// but not below 0. True when the highlight moved.
bool move_search_highlight(const SearchKeyPresses& keys, std::size_t& selected, std::size_t count);

}  // namespace olv::gui
