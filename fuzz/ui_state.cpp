// The GUI's stored state: the text stored under "ui" read whole (and, as
// start-up reads it, entry by entry, a damaged entry keeping its default), and the
// workspace rules of the graph panel applied to a stored workspace (the
// first byte chooses). A state read is written, reads back as the same
// state and writes the same text; a workspace read keeps the rules.
#include <string>

#include "core/settings_text.hpp"
#include "fuzz/harness.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/state/ui_state.hpp"
#include "vrell-libs/ui/docking/stored_form.hpp"

namespace {

using namespace olv;

void state(std::string_view text) {
  static_cast<void>(gui::read_stored_ui_state(text));
  auto s = gui::read_ui_state(text);
  if (!s) return;
  auto written = gui::ui_state_settings_text(*s);
  if (!written) return;  // a state the writer refuses (its own message)
  auto back = gui::read_ui_state(*written);
  fuzz::check(back.has_value(), "a written state does not read back", *written + "\n" + (back ? "" : back.error()));
  auto again = gui::ui_state_settings_text(*back);
  fuzz::check(again.has_value() && *again == *written, "a state reads back as another", *written);
}

void workspace(std::string_view text) {
  std::optional<Json> tree;
  if (!text.empty() && text.front() == '{') {
    if (auto j = parse_json(text)) tree = std::move(*j);
  } else {
    SettingsTextReader r(text);
    if (auto t = r.read_value_tree(); t && r.finish()) tree = std::move(*t);
  }
  if (!tree) return;
  if (auto stored = vrell::read_stored_workspace(*tree)) static_cast<void>(gui::check_graph_rules(*stored));
  const vrell::WorkspaceState ws = gui::read_workspace(*tree);
  fuzz::check(!gui::check_graph_rules(ws.workspace).has_value(), "a workspace read breaks the graph's rules");
  // What is stored of it reads back as the same workspace.
  const Json json = vrell::workspace_to_json(ws.workspace);
  const vrell::WorkspaceState back = gui::read_workspace(json);
  fuzz::check(vrell::workspace_to_json(back.workspace) == json, "a stored workspace reads back as another");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::text_of(data + 1, size - 1);
  if (data[0] % 2 == 0)
    state(text);
  else
    workspace(text);
  return 0;
}
