#include "gui/control/popup_report.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "gui/control/inspect.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace popup_report_detail {

bool is_popup_role(tk::AccessRole r) {
  return r == tk::AccessRole::Menu || r == tk::AccessRole::Window || r == tk::AccessRole::Dialog ||
         r == tk::AccessRole::Tooltip;
}

// Combo boxes and colour wells are popups while they have children (their
// open list, their picker).
bool opens_children(tk::AccessRole r) { return r == tk::AccessRole::ComboBox || r == tk::AccessRole::ColorWell; }

bool measured(tk::AccessRole r) { return r == tk::AccessRole::MenuItem || r == tk::AccessRole::ListItem; }

}  // namespace popup_report_detail

void collect_popups(const tk::AccessTree& tree, std::vector<PopupRecord>& out) {
  using namespace popup_report_detail;
  out.clear();
  bool any = false;
  for (const tk::AccessNode& n : tree.nodes) any = any || is_popup_role(n.role) || opens_children(n.role);
  if (!any) return;
  std::unordered_map<std::uint64_t, std::size_t> index;
  index.reserve(tree.nodes.size());
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) index.emplace(tree.nodes[i].id.value(), i);
  // The nearest enclosing popup of each node (by position in `out`).
  std::unordered_map<std::uint64_t, std::size_t> popup_of;
  const auto owner = [&](const tk::AccessNode& n) -> std::optional<std::size_t> {
    for (tk::Id p = n.parent; !p.is_null();) {
      if (auto it = popup_of.find(p.value()); it != popup_of.end()) return it->second;
      auto at = index.find(p.value());
      if (at == index.end()) break;
      p = tree.nodes[at->second].parent;
    }
    return std::nullopt;
  };
  for (const tk::AccessNode& n : tree.nodes) {
    if (!is_popup_role(n.role) && !opens_children(n.role)) continue;
    popup_of.emplace(n.id.value(), out.size());
    out.push_back(PopupRecord{n.role, n.label, is_popup_role(n.role) ? n.rect : tk::Rect::nothing(), {}});
  }
  for (const tk::AccessNode& n : tree.nodes) {
    if (is_popup_role(n.role) || opens_children(n.role) || n.label.empty()) continue;
    const std::optional<std::size_t> o = owner(n);
    if (!o) continue;
    PopupRecord& p = out[*o];
    p.items.push_back(PopupItemRecord{n.role, n.label, n.rect, n.role == tk::AccessRole::MenuItem && n.expanded.has_value()});
    if (opens_children(p.role)) p.rect = p.rect.union_with(n.rect);
  }
  std::erase_if(out, [](const PopupRecord& p) { return opens_children(p.role) && p.items.empty(); });
}

Json popups_json(const std::vector<PopupRecord>& popups, tk::Context& ctx) {
  using namespace popup_report_detail;
  const tk::FontId font = ctx.style().font(tk::TextStyle::button());
  JsonArray list;
  list.reserve(popups.size());
  for (const PopupRecord& p : popups) {
    JsonArray items;
    items.reserve(p.items.size());
    for (const PopupItemRecord& it : p.items) {
      Json width;
      if (measured(it.role))
        width = Json(static_cast<double>(
            ctx.layout(it.label, font, tk::Color32::white(), std::numeric_limits<float>::infinity())->size.x));
      items.push_back(Json(JsonObject::from_sorted_entries({{"label", Json(it.label)},
                                                             {"rect", rect_json(it.rect)},
                                                             {"role", Json(std::string(tk::access_role_name(it.role)))},
                                                             {"submenu", Json(it.submenu)},
                                                             {"textWidth", std::move(width)}})));
    }
    list.push_back(Json(JsonObject::from_sorted_entries({{"items", Json(std::move(items))},
                                                          {"label", Json(p.label)},
                                                          {"rect", rect_json(p.rect)},
                                                          {"role", Json(std::string(tk::access_role_name(p.role)))}})));
  }
  return Json(std::move(list));
}

Json widgets_json(const tk::AccessTree& tree, const Json* labels) {
  const JsonArray* wanted = labels != nullptr ? labels->if_array() : nullptr;
  if (wanted == nullptr) return Json();
  JsonArray out;
  const auto matches = [](const tk::AccessNode& n, std::string_view want) {
    if (want.starts_with("role:")) return tk::access_role_name(n.role) == want.substr(5);
    if (want.ends_with('*')) return std::string_view(n.label).starts_with(want.substr(0, want.size() - 1));
    return n.label == want;
  };
  for (const tk::AccessNode& n : tree.nodes) {
    const bool asked = std::ranges::any_of(*wanted, [&](const Json& l) {
      return l.is_string() && matches(n, l.if_string()->view());
    });
    if (!asked) continue;
    out.push_back(Json(JsonObject::from_sorted_entries({{"enabled", Json(n.enabled)},
                                                         {"label", Json(n.label)},
                                                         {"rect", rect_json(n.rect)},
                                                         {"role", Json(std::string(tk::access_role_name(n.role)))},
                                                         {"value", Json(n.value)}})));
  }
  return Json(std::move(out));
}

}  // namespace olv::gui
