#pragma once
// The presets of the bitmap export form's file-name pattern, in menu order,
// shown and written verbatim. "$(graph)", "$(identifier)" and "$(usage)"
// stand for the graph's name, the output's identifier and its usage.
#include <array>
#include <string>
#include <string_view>

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

inline constexpr std::array<std::string_view, 3> EXPORT_PATTERN_PRESETS{
    "$(graph)_$(identifier)",
    "$(identifier)",
    "$(graph)_$(usage)",
};

// One button per preset, drawn into an open menu; a click replaces the
// whole pattern text (not an insertion at the cursor) and closes the menu.
void export_pattern_menu_contents(vrell::tk::Ui& ui, std::string& pattern);

}  // namespace olv::gui
