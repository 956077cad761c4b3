/*
 * Runs the letter-filtered pick lists of two canvas menus. Each list function makes an id, lets
 * begin_quick_pick build a host from the action gate, the stored letter and this frame's keys, and
 * has show_quick_pick draw the rows, whose callback works on that host. A pick travels back in
 * host.chosen. Both calls must get the same id, because the letter passes from frame to frame only
 * through the context's data under it.
 */
#include "gui/graph/add_node_lists.hpp"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "gui/graph/pick_rows.hpp"
#include "gui/shell/ui_actions.hpp"
#include "nodes/function/operations.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/core/keys.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace add_node_lists_detail {

// The letter may be empty; the frame number is what tells a list still on screen from one that was
// closed and opened again.
struct StoredPickLetter {
  std::optional<char> letter;
  std::uint64_t frame = 0;
};

// The list's host for this frame: the gate, the stored letter updated by
// this frame's key presses, and whether Enter was pressed with a letter set.
}  // namespace add_node_lists_detail

QuickPickHost begin_quick_pick(const AppShell& app, tk::Ui& ui, tk::Id key) {
  using namespace add_node_lists_detail;
  tk::Context& ctx = ui.ctx();
  QuickPickHost host;
  host.gate = action_gate(app, ctx) == 255;
  // With the gate closed the host has no letter and nothing is stored afterwards, so the old stamp
  // goes stale.
  if (!host.gate) return host;
  const std::uint64_t now = ctx.frame_nr();
  // A letter stored in frame 41 is taken in frame 42 (41 + 1 >= 42) and ignored in frame 43.
  if (const StoredPickLetter* stored = ctx.data().get<StoredPickLetter>(key);
      stored != nullptr && stored->frame + 1 >= now)
    host.letter = stored->letter;
  bool enter = false;
  // Events apply in order: a letter followed by Backspace in one frame leaves no letter.
  for (const tk::Event& e : ctx.input().events()) {
    const auto* k = std::get_if<tk::ev::Key>(&e);
    if (k == nullptr || !k->pressed || k->modifiers.alt || k->modifiers.ctrl || k->modifiers.command) continue;
    if (k->key == tk::Key::Backspace) {
      host.letter.reset();
    } else if (k->key == tk::Key::Enter) {
      enter = true;
    } else if (const std::string_view name = tk::key_name(k->key); name.size() == 1) {
      char c = name[0];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      host.letter = c;
    }
  }
  // Tested against the letter left after all events, so Enter followed by B in one frame counts,
  // with b.
  host.enter_noted = enter && host.letter.has_value();
  return host;
}

// Draws the rows in the sized scroll area, then stores the letter or, after
// a pick, forgets it and closes the menus.
void show_quick_pick(tk::Ui& ui, tk::Id key, QuickPickHost& host, const std::function<void(tk::Ui&)>& rows) {
  using namespace add_node_lists_detail;
  ui.set_min_width(220.f);
  tk::ScrollArea area;
  area.id_salt = "add-node-list";
  area.name = "Nodes";
  area.max_height = std::max(ui.ctx().screen_rect().height() - 16.f, 100.f);
  area.show(ui, [&](tk::Ui& list) { rows(list); });
  tk::Context& ctx = ui.ctx();
  if (host.chosen) {
    ctx.data().remove<StoredPickLetter>(key);
    tk::close_menus(ctx);
  } else if (host.gate) {
    // Written even when the letter is empty: this renews the stamp and lets a Backspace replace
    // the older letter.
    ctx.data().insert(key, StoredPickLetter{host.letter, ctx.frame_nr()});
  }
}

std::optional<std::uint8_t> pattern_kind_code(std::string_view id) {
  if (id == "paramset") return kPatternKindParamset;
  if (id == "markov2") return kPatternKindMarkov2;
  if (id == "addnode") return kPatternKindAddnode;
  if (id == "passthrough") return kPatternKindPassthrough;
  return std::nullopt;
}

void fxmap_add_node_list(AppShell& app, tk::Ui& ui, std::uint8_t& chosen_kind) {
  const tk::Id key = ui.make_id("fxmap-add-node-list");
  QuickPickHost host = begin_quick_pick(app, ui, key);
  show_quick_pick(ui, key, host, [&](tk::Ui& list) { add_fxmap_node_list_rows(host, list); });
  // An id without a code leaves chosen_kind as it was, though the menus are closed by then.
  if (host.chosen)
    if (const std::optional<std::uint8_t> kind = pattern_kind_code(*host.chosen)) chosen_kind = *kind;
}

void function_add_node_list(AppShell& app, tk::Ui& ui, std::optional<std::string>& chosen) {
  using namespace add_node_lists_detail;
  static const std::vector<std::pair<std::string, std::string>> items = [] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const FunctionOperation& op : function_operations()) out.emplace_back(op.id, op.label);
    return out;
  }();
  const tk::Id key = ui.make_id("function-add-node-list");
  QuickPickHost host = begin_quick_pick(app, ui, key);
  show_quick_pick(ui, key, host, [&](tk::Ui& list) { add_function_node_list_rows(host, list, items); });
  // Moved out only now, since show_quick_pick reads host.chosen to decide whether to close the
  // menus.
  chosen = std::move(host.chosen);
}

}  // namespace olv::gui
