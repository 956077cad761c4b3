#pragma once
// Keyboard shortcuts, once per frame in the logic half: the explorer's and
// the selected wires' fixed keys first, then the key bindings through the
// keymap's frame matching; each matched action runs with `run_ui_action`.
// Input turned into an action is taken out of the frame's input, so no
// widget sees it as well; everything else stays for the widgets.
//
// Nothing happens while a widget has the keyboard focus (a text field
// being edited) or a popup is open. Delete or Backspace with wires selected
// deletes the wires and no "edit.delete" runs; X swaps two selected wires
// and is consumed with any other count. Copy and cut stay with selected
// label text; copy, cut and paste stay with the widgets while disabled.
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/core/events.hpp"

namespace vrell::tk {
class Context;
}

namespace olv::gui {

void dispatch_shortcut(AppShell& app, vrell::tk::Context& ctx);

// A press (or repeat) of `key` in the frame's input with no modifier held;
// takes nothing out.
bool key_pressed_plain(const vrell::tk::Context& ctx, vrell::tk::Key key);

// The toolkit's input seen by the keymap's frame matching: events of the
// current viewport taken out and put back, every event keeping its
// original through the token.
class ToolkitKeyboardInput final : public vrell::KeyboardInput {
 public:
  explicit ToolkitKeyboardInput(vrell::tk::Context& ctx) : ctx_(ctx) {}
  vrell::InputModifiers modifiers() const override;
  double time() const override;
  std::optional<bool> latin_hint() const override { return std::nullopt; }
  std::vector<vrell::KeyCharacter> key_characters() const override { return {}; }
  std::vector<vrell::InputEvent> take_events() override;
  void put_events(std::vector<vrell::InputEvent> events) override;

 private:
  vrell::tk::Context& ctx_;
  std::vector<vrell::tk::Event> originals_;
};

}  // namespace olv::gui
