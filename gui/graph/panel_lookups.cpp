/*
 * Holds the fixed texts for base parameters and inheritance modes, the menu that sends them in a
 * command, and two queries that turn engine answers into plain strings, with none standing for
 * failure.
 */
#include "gui/graph/panel_lookups.hpp"

#include <array>

#include "gui/i18n/i18n.hpp"
#include "gui/shell/dispatch.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

std::string_view base_parameter_key(std::uint8_t kind) {
  static constexpr std::array<std::string_view, 6> kKeys{"outputsize", "format",  "pixelsize",
                                                         "pixelratio", "tiling", "randomseed"};
  // Codes from 6 up give an empty key instead of reading past the table.
  return kind < kKeys.size() ? kKeys[kind] : std::string_view();
}

std::string_view inheritance_mode_text(std::uint8_t mode) {
  if (mode == 0) return "absolute";
  if (mode == 1) return "relativeToInput";
  return "relativeToParent";
}

void base_parameter_inheritance_menu(std::span<const InheritanceMenuChoice> choices, std::uint8_t current_mode,
                                     AppShell& app, std::uint64_t node, std::uint8_t kind, tk::Ui& ui) {
  for (const InheritanceMenuChoice& c : choices) {
    // The mode code sets the widget id, so entries stay distinct even if two labels translate
    // alike.
    tk::IdScope scope(ui, static_cast<std::uint64_t>(c.mode));
    // Picking the current mode sends the command too. The entries below are listed in key order,
    // as `from_sorted_entries` expects, so a new key must go in at its sorted place.
    if (!tk::selectable_label(ui, c.mode == current_mode, tr(c.label)).primary_clicked()) continue;
    (void)run_document_command(app, "graph.node.base",
                               Json(JsonObject::from_sorted_entries({
                                   {"id", Json(node)},
                                   {"inheritance", Json(inheritance_mode_text(c.mode))},
                                   {"param", Json(base_parameter_key(kind))},
                               })));
    // Closes the menu whether or not the command succeeded, as its result is dropped.
    tk::close_menus(ui.ctx());
  }
}

std::optional<std::string> reply_folder(const Json& reply) {
  const Json* folder = reply.get("folder");
  if (folder == nullptr || !folder->is_string()) return std::nullopt;
  return std::string(*folder->if_string());
}

std::optional<std::vector<std::string>> function_node_variables(const Session& session,
                                                                      const FunctionGraphTarget& target,
                                                                      std::uint32_t node) {
  auto variables = session.function_variables(target, node);
  // An empty list is a different answer: the query worked and found no variables.
  if (!variables) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(variables->size());
  for (const FunctionVariable& v : *variables) names.push_back(v.name);
  return names;
}

}  // namespace olv::gui
