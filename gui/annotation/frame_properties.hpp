#pragma once
// The "Parameters" body of a selected frame: "Title Visible", the title
// ("Frame title"), the frame colour row and the description ("Frame
// description", 8 rows). Each change runs "graph.frame.edit" at once with
// the frame's id and the one changed member ("titleVisible", "title",
// "color" or "description"); the fields edit copies and never the document.
#include <cstdint>
#include <string>

#include "core/value.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

struct AppShell;

void frame_properties(vrell::tk::Ui& ui, std::string title, bool title_visible, std::string description,
                      Float4 color, AppShell& app, std::uint64_t frame);

}  // namespace olv::gui
