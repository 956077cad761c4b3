#include "gui/widgets/unsaved_buttons.hpp"

#include "gui/i18n/i18n.hpp"
#include "gui/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

void unsaved_changes_buttons(tk::Ui& row, std::optional<UnsavedChoice>& answer) {
  static constexpr struct {
    const char* text;
    UnsavedChoice choice;
  } kButtons[] = {{"Save", UnsavedChoice::Save}, {"Discard", UnsavedChoice::Discard}, {"Cancel", UnsavedChoice::Cancel}};
  for (const auto& b : kButtons) {
    // Keyed by the English text, so a language switch keeps the ids.
    tk::Button button;
    button.text = tr(b.text);
    button.id = row.make_id("unsaved-changes").with(b.text);
    // Save, the first, takes the keyboard as the window opens.
    if (b.choice == UnsavedChoice::Save) focus_on_opening(row.ctx(), *button.id);
    if (button.show(row).primary_clicked()) answer = b.choice;
  }
}

void unsaved_changes_escape(tk::Context& ctx, std::optional<UnsavedChoice>& answer) {
  if (answer) return;
  if (ctx.input_mut().consume_key({}, tk::Key::Escape)) answer = UnsavedChoice::Cancel;
}

}  // namespace olv::gui
