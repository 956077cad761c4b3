#pragma once
// The keys of the type-to-find popups (node search on the graph canvas,
// function search in the function editor), read from this frame's key
// presses.
#include <cstddef>

#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

struct SearchKeys {
  bool moved = false;   // the highlight moved
  bool escape = false;  // Escape was pressed
  bool enter = false;   // Enter was pressed
};

// Arrow Down moves `selected` one step down but not past the last of
// `count` rows (0 on an empty list), then Arrow Up one step up but not
// below 0.
SearchKeys search_popup_keys(const vrell::tk::Context& ctx, std::size_t& selected, std::size_t count);

}  // namespace olv::gui
