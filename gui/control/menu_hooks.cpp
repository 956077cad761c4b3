#include "gui/control/menu_hooks.hpp"

#include "engine/command_catalogue.hpp"
#include "gui/shell/app.hpp"

namespace olv::gui {

std::uint8_t app_action_gate(const App&, const vrell::tk::Context&) { return kGateOpen; }

bool action_gate_allows(std::uint8_t gate, std::string_view id) {
  if (gate == kGateOpen) return true;
  if (gate != 1) return false;
  return id == "file.open" || id == "file.saveAs" || id == "file.saveCopyAs" || id == "file.importBitmap" ||
         id == "file.importVector";
}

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

bool is_menu_item_known(std::string_view id) { return id.starts_with("ui.") || find_command(id) != nullptr; }

Json menu_list_reply(App&, vrell::tk::Context&) { return Json(JsonArray()); }

void run_ui_action(App& app, vrell::tk::Context&, std::string_view id) {
  if (id.starts_with("ui.")) return;
  (void)app.session.execute_command(id, Json(JsonObject()));
}

}  // namespace olv::gui
