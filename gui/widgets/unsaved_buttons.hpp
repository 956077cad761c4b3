#pragma once
// The answer row of the "Unsaved changes" prompt: "Save", "Discard" and
// "Cancel". The prompt, its text and what each answer does are the shell's.
#include <cstdint>
#include <optional>

#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

enum class UnsavedChoice : std::uint8_t { Save = 0, Discard = 1, Cancel = 2 };

// Draws the three buttons (texts translated) in the row's layout and writes
// the answer of the button clicked with the primary button in this frame;
// a frame without a click leaves `answer` as the prompt set it.
void unsaved_changes_buttons(vrell::tk::Ui& row, std::optional<UnsavedChoice>& answer);

// Escape while the prompt is up answers Cancel: when this frame's input has
// an Escape press and no button answered, takes the key and sets Cancel.
void unsaved_changes_escape(vrell::tk::Context& ctx, std::optional<UnsavedChoice>& answer);

}  // namespace olv::gui
