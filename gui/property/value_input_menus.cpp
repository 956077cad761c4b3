/*
 * Fills two already open menus: one adds a value input to a node, the other picks a group name.
 * The first finds a free name and sends a document command, while the second only rewrites the
 * caller's string from the groups found in the active graph.
 */
#include "gui/property/value_input_menus.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "engine/session.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/dispatch.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

// Gaps are filled first: with "value1" and "value3" taken, the result is "value2". Among 65
// candidates one is sure to be free while the node holds 64 inputs or fewer.
std::optional<std::string> next_value_input_name(const Node& node) {
  for (int n = 1; n <= 65; ++n) {
    std::string name = "value" + std::to_string(n);
    if (!node.inputValues.contains(name)) return name;
  }
  return std::nullopt;
}

void add_value_input_menu_contents(tk::Ui& ui, const Node& node, AppShell& app) {
  for (const ValueInputType& type : VALUE_INPUT_TYPES) {
    if (!tk::menu_item(ui, type.label).primary_clicked()) continue;
    // The item's click has closed the menu; a node that already holds all
    // 65 names gets nothing (the engine would refuse past 64 anyway).
    std::optional<std::string> name = next_value_input_name(node);
    if (!name) continue;
    JsonObject args;
    args.insert_or_assign("id", Json(static_cast<std::uint64_t>(node.id)));
    args.insert_or_assign("name", Json(std::move(*name)));
    args.insert_or_assign("type", Json(std::string(type.label)));
    run_document_command(app, "graph.node.value_input", Json(std::move(args)));
  }
}

std::vector<std::string> exposed_group_list(const Session& session) {
  std::vector<std::string> groups;
  const PackageDocument& document = session.package.document;
  const std::size_t index = session.package.active_graph;
  if (index >= document.graphs.size()) return groups;
  for (const ExposedParameter& input : document.graphs[index].exposed)
    if (!input.group.empty()) groups.push_back(input.group);
  // Sorting must come first, because std::unique drops only neighbouring duplicates.
  std::ranges::sort(groups);
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  return groups;
}

void exposed_group_menu_contents(tk::Ui& ui, const Session& session, std::string& group) {
  if (tk::menu_item(ui, tr("None")).primary_clicked()) group.clear();
  for (const std::string& g : exposed_group_list(session)) {
    // The group text can serve as the scope's id because the list holds no duplicates.
    tk::IdScope scope(ui, g);
    if (tk::menu_item(ui, g).primary_clicked()) group = g;
  }
}

}  // namespace olv::gui
