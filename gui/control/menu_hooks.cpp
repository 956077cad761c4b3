#include "gui/control/menu_hooks.hpp"

#include "gui/shell/actions.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/ui_actions.hpp"

namespace olv::gui {

std::uint8_t app_action_gate(const OlvenicApp& app, const vrell::tk::Context& ctx) { return action_gate(app.shell, ctx); }

std::string_view gate_name(std::uint8_t gate) {
  switch (gate) {
    case 0: return "the unsaved-changes prompt";
    case 1: return "a file dialog";
    case 2: return "an update window";
    case 3: return "a dialog";
    case 4: return "a modal window";
    default: return "";
  }
}

bool is_menu_item_known(std::string_view id) { return action_implemented(id); }

Json menu_list_reply(OlvenicApp& app, vrell::tk::Context& ctx) {
  return menu_list_entries(action_gate(app.shell, ctx), [&](std::string_view id) { return action_enabled(app.shell, id); });
}

void run_ui_action(OlvenicApp& app, vrell::tk::Context& ctx, std::string_view id) { run_ui_action(app.shell, ctx, id); }

}  // namespace olv::gui
