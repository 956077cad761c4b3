// Keyboard shortcut dispatch.
#include "gui/shell/shortcuts.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "engine/session.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/shell/ui_actions.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/text/selectable.hpp"
#include "vrell-libs/toolkit/widgets/text_focus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace {

// The values are matched by position, so this order has to follow the fields of InputModifiers;
// two swapped flags would still compile.
vrell::InputModifiers keyboard_modifiers(const tk::Modifiers& m) {
  return vrell::InputModifiers{m.alt, m.ctrl, m.shift, m.mac_cmd, m.command};
}

// Key releases and typed text don't count, so a frame with just those, or with pointer input, ends
// the dispatch early. Clipboard events are tested separately because they come as events of their
// own, not as key presses.
bool frame_has_key_or_clipboard(const tk::Context& ctx) {
  for (const tk::Event& e : ctx.input().events()) {
    if (const auto* k = std::get_if<tk::ev::Key>(&e); k != nullptr && k->pressed) return true;
    if (std::holds_alternative<tk::ev::Copy>(e) || std::holds_alternative<tk::ev::Cut>(e) ||
        std::holds_alternative<tk::ev::Paste>(e))
      return true;
  }
  return false;
}

// Takes every plain press of `key` out of the input; whether there was one.
bool consume_plain(tk::Context& ctx, tk::Key key) {
  // Draining the input turns several presses or repeats in one frame into a single action and
  // leaves none behind for the bindings or widgets.
  bool any = false;
  while (ctx.input_mut().consume_key(tk::Modifiers{}, key)) any = true;
  return any;
}

// Compares without regard to ASCII case: "Resources" matches, "resources2" does not. The length
// test comes first so that the loop can't index past the end of `folder`.
bool is_resources_folder(std::string_view folder) {
  constexpr std::string_view kName = "resources";
  if (folder.size() != kName.size()) return false;
  for (std::size_t i = 0; i < kName.size(); ++i) {
    char c = folder[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kName[i]) return false;
  }
  return true;
}

struct ExplorerKey {
  tk::Key key;
  std::string_view command;
};

// Explorer keys: true when one ran (the dispatch then ends for the frame).
bool explorer_keys(AppShell& app, tk::Context& ctx) {
  const ExplorerSelection& sel = app.selected_explorer_item;
  static constexpr std::array<ExplorerKey, 2> kFolder = {{{tk::Key::F2, "folder.rename"},
                                                          {tk::Key::Delete, "folder.remove"}}};
  static constexpr std::array<ExplorerKey, 3> kGraph = {{{tk::Key::Enter, "graph.open"},
                                                         {tk::Key::F2, "graph.rename"},
                                                         {tk::Key::Delete, "graph.delete"}}};
  // Stays empty for other selections and for the resources folder. The loop then does nothing, and
  // F2 or Delete go on to the later steps of the dispatch.
  std::span<const ExplorerKey> keys;
  if (sel.kind == ExplorerSelection::Kind::Folder && !is_resources_folder(sel.folder)) keys = kFolder;
  else if (sel.kind == ExplorerSelection::Kind::Graph) keys = kGraph;
  // Table order decides, not the order of the presses: with F2 and Delete in one frame, F2 runs
  // and Delete stays in the input.
  for (const ExplorerKey& k : keys) {
    if (!key_pressed_plain(ctx, k.key)) continue;
    // The key is taken out before the hook runs and even if no hook is set, so it ends here either
    // way.
    ctx.input_mut().consume_key(tk::Modifiers{}, k.key);
    if (app.hooks.explorer_action) app.hooks.explorer_action(app, k.command);
    return true;
  }
  return false;
}

void wire_keys(AppShell& app, tk::Context& ctx) {
  // Without the hook the count is zero, and the keys below are left alone.
  const std::size_t wires = app.hooks.selected_wire_count ? app.hooks.selected_wire_count(app) : 0;
  if (wires == 0) return;
  // Both keys are drained before either is tested. Joined in one `||`, a Delete would skip the
  // second call and leave a Backspace in the input.
  const bool del = consume_plain(ctx, tk::Key::Delete);
  const bool back = consume_plain(ctx, tk::Key::Backspace);
  if (del || back) {
    if (app.hooks.run_wire_action) app.hooks.run_wire_action(app, "graph.wire.delete");
    return;
  }
  // The consuming call has to stand first in the condition: with 1 or 3 wires the X is still taken
  // out, though no swap runs.
  if (consume_plain(ctx, tk::Key::X) && wires == 2 && app.hooks.run_wire_action)
    app.hooks.run_wire_action(app, "graph.wire.swap");
}

// "Edit node graph" from the keyboard does nothing in the function and
// FX-map editors and on a graph instance.
bool node_edit_held_back(const AppShell& app) {
  if (app.active_editor != ActiveEditor::NodeGraph) return true;
  const Session& s = app.session;
  if (!has_active_graph(app) || s.package.selection.empty()) return false;
  // Decided by the most recently selected node alone. The has_active_graph test above must come
  // first, since it guards this index; an id that finds no node doesn't hold the action back.
  const Node* n = s.package.document.graphs[s.package.active_graph].find_node(s.package.selection.back());
  return n != nullptr && n->def == "graph_instance";
}

}  // namespace

vrell::InputModifiers ToolkitKeyboardInput::modifiers() const { return keyboard_modifiers(ctx_.input().modifiers()); }

double ToolkitKeyboardInput::time() const { return ctx_.input().time(); }

std::vector<vrell::InputEvent> ToolkitKeyboardInput::take_events() {
  // The originals stay in this object until put_events, so the same object must serve both calls.
  // The clear that follows is needed because a moved-from vector has no guaranteed content.
  originals_ = std::move(ctx_.input_mut().events_mut());
  ctx_.input_mut().events_mut().clear();
  std::vector<vrell::InputEvent> out;
  out.reserve(originals_.size());
  for (std::size_t i = 0; i < originals_.size(); ++i) {
    const tk::Event& e = originals_[i];
    // Kinds not handled below, such as pointer events, keep this default value but still get a
    // token, so they too can be put back.
    vrell::InputEvent v;
    if (const auto* k = std::get_if<tk::ev::Key>(&e)) {
      vrell::KeyEvent key;
      key.key = std::string(tk::key_name(k->key));
      if (k->physical_key) key.physical_key = std::string(tk::key_code_name(*k->physical_key));
      // A physical key without a name is passed on as absent, not as an empty name.
      if (key.physical_key && key.physical_key->empty()) key.physical_key.reset();
      key.pressed = k->pressed;
      key.repeat = k->repeat;
      key.modifiers = keyboard_modifiers(k->modifiers);
      v = vrell::InputEvent::key_event(std::move(key));
    } else if (const auto* t = std::get_if<tk::ev::Text>(&e)) {
      v = vrell::InputEvent::text_input(t->text);
    } else if (std::holds_alternative<tk::ev::Copy>(e)) {
      v = vrell::InputEvent::copy();
    } else if (std::holds_alternative<tk::ev::Cut>(e)) {
      v = vrell::InputEvent::cut();
    } else if (const auto* p = std::get_if<tk::ev::Paste>(&e)) {
      v = vrell::InputEvent::paste(p->text);
    } else if (const auto* f = std::get_if<tk::ev::WindowFocused>(&e)) {
      v = vrell::InputEvent::window_focus(f->focused);
    }
    // The token is the event's index in `originals_`, which is how put_events finds it again.
    v.token = i;
    out.push_back(std::move(v));
  }
  return out;
}

// Rebuilds the input from the tokens that come back: if 0, 1 and 2 were taken and 0 and 2 return,
// event 1 is gone for the widgets. An event with a token outside the stored range is dropped.
void ToolkitKeyboardInput::put_events(std::vector<vrell::InputEvent> events) {
  std::vector<tk::Event>& into = ctx_.input_mut().events_mut();
  into.clear();
  for (const vrell::InputEvent& e : events)
    if (e.token < originals_.size()) into.push_back(std::move(originals_[e.token]));
  originals_.clear();
}

// Looks at the modifiers stored with each press, not at those held now, so a chord released within
// the same frame doesn't pass as a plain key.
bool key_pressed_plain(const tk::Context& ctx, tk::Key key) {
  for (const tk::Event& e : ctx.input().events()) {
    const auto* k = std::get_if<tk::ev::Key>(&e);
    if (k != nullptr && k->pressed && k->key == key && k->modifiers.is_none()) return true;
  }
  return false;
}

// The pending save is handled before the early return, because the frame after the field was left
// may hold no key at all. The exchange clears it first, so it runs once. After that the order sets
// priority: explorer keys, wire keys, then bindings, each seeing what the earlier steps left in
// the input.
void dispatch_shortcut(AppShell& app, tk::Context& ctx) {
  // A save chord from a text field, whose edit the last frame committed.
  if (const std::optional<std::string> id = std::exchange(app.save_after_field, std::nullopt))
    run_ui_action(app, ctx, *id);
  // 1. A text field being edited or an open popup keeps the keys; but the
  // save chords save from a text field too (what was typed there must not
  // stay unsaved without a word): the field is left, which commits it, and
  // the save runs in the next frame.
  if (ctx.any_popup_open() || !frame_has_key_or_clipboard(ctx)) return;
  const bool in_field = tk::text_field_has_focus(ctx);
  // 2.
  const std::uint8_t gate = action_gate(app, ctx);
  // 3. Explorer keys.
  if (!in_field && gate == 255 && app.explorer_keyboard && !app.rename_dialog_open &&
      app.ui.dock.workspace.layout.contains_panel(Panel::Explorer) && explorer_keys(app, ctx))
    return;
  // 4. Wire keys.
  if (!in_field && gate == 255) wire_keys(app, ctx);
  // 5. Bindings for this platform.
  const PlatformKind kind = platform_kind(ctx.os());
  // Replaced just when the platform kind changes; otherwise the bindings already in the app stay.
  if (kind != app.key_bindings.kind) app.key_bindings = KeyBindings{default_key_bindings(kind), kind};
  // 6, 7. Clipboard actions held back.
  const bool label_text = tk::text::has_label_text_selection(ctx);
  std::array<bool, 3> held{};  // copy, cut, paste
  constexpr std::array<std::string_view, 3> kClipboard = {"edit.copy", "edit.cut", "edit.paste"};
  // Selected label text holds back copy and cut (indexes 0 and 1) but not paste, which depends on
  // its enabled state alone.
  for (std::size_t i = 0; i < kClipboard.size(); ++i)
    held[i] = (i < 2 && label_text) || !action_enabled(app, kClipboard[i]);
  // 8. Matching.
  const auto accept = [&](const vrell::ShortcutMatch& m) {
    // Refusing a match here, before it is accepted, leaves its input for the widgets; skipping it
    // after matching would lose the key.
    const std::string& id = m.invocation.id;
    if (!action_gate_allows(gate, id)) return false;
    if (in_field && id != "file.save" && id != "file.saveAs") return false;
    for (std::size_t i = 0; i < kClipboard.size(); ++i)
      if (held[i] && id == kClipboard[i]) return false;
    return true;
  };
  ToolkitKeyboardInput input(ctx);
  vrell::ResolveContext resolve;
  resolve.text_input = in_field;
  const std::vector<vrell::FrameMatch> matches =
      vrell::process_frame(app.shortcut_state, input, app.key_bindings.keymap, resolve, accept);
  // 9. Run.
  for (const vrell::FrameMatch& m : matches) {
    const std::string& id = m.match.invocation.id;
    // The filter above lets just the two save actions through from a field. The first match is
    // stored for the next frame, and the repaint request makes sure that frame comes.
    if (in_field) {
      ctx.surrender_focus(ctx.focused());
      app.save_after_field = id;
      ctx.request_repaint();
      break;
    }
    // Tested after matching, so the key press is used up even when the action is skipped, and
    // later matches still run.
    if (id == "graph.node.edit" && node_edit_held_back(app)) continue;
    run_ui_action(app, ctx, id);
  }
}

}  // namespace olv::gui
