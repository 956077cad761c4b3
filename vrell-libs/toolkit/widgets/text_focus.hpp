#pragma once
// Whether the widget holding the keyboard focus is a text field (single- or
// multi-line, also the field a drag value opens for typing): keyboard
// shortcuts of the application stay away while one is being edited, while
// a focused button or menu title does not hold them back.
#include "vrell-libs/toolkit/core/context.hpp"

namespace vrell::tk {

bool text_field_has_focus(Context& ctx);

}  // namespace vrell::tk
