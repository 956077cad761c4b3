#include "gui/state/ui_view.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "gui/state/ui_state_records.hpp"

namespace olv::gui {

Json ui_state_to_json(const UiState& s) { return to_json(s); }

std::expected<UiState, std::string> ui_state_from_json(const Json& v) { return from_json<UiState>(v); }

void merge_json_objects(Json& target, const Json& patch) {
  std::vector<std::pair<Json*, const Json*>> todo{{&target, &patch}};
  while (!todo.empty()) {
    auto [t, p] = todo.back();
    todo.pop_back();
    const JsonObject* po = p->if_object();
    JsonObject* to = t->if_object();
    if (po == nullptr || to == nullptr) {
      *t = *p;
      continue;
    }
    // Inserts first, so the members handed on below stay where they are.
    for (const auto& [key, value] : *po) {
      Json* member = to->find(key);
      if (member == nullptr) to->insert_or_assign(key, value);
      else if (!(member->is_object() && value.is_object())) *member = value;
    }
    for (const auto& [key, value] : *po) {
      Json* member = to->find(key);
      if (member->is_object() && value.is_object()) todo.emplace_back(member, &value);
    }
  }
}

namespace {
float in_range(float v, float if_not_finite, float lo, float hi) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : if_not_finite;
}
}  // namespace

void clamp_ui_cameras(UiState& s) {
  s.graph_camera.zoom = in_range(s.graph_camera.zoom, 0.8f, 0.08f, 4.0f);
  for (float& c : s.graph_camera.pan) c = in_range(c, -60.0f, -1e9f, 1e9f);
  s.image_camera.zoom = in_range(s.image_camera.zoom, 1.0f, 0.02f, 64.0f);
  for (float& c : s.image_camera.offset) c = in_range(c, 0.0f, -1e9f, 1e9f);
}

std::expected<void, std::string> ui_set(UiState& running, const Json& params) {
  Json view = ui_state_to_json(running);
  if (params.is_object()) merge_json_objects(view, params);
  auto next = ui_state_from_json(view);
  if (!next) return std::unexpected("invalid UI state: " + next.error());
  // The preferences take only what the Preferences window and the commands
  // take.
  if (std::vector<std::string> bad = prefs_out_of_range(next->prefs); !bad.empty()) {
    std::string m = "invalid UI state: prefs.";
    m += bad.front();
    return std::unexpected(std::move(m));
  }
  // What every field takes may still add up to more than a settings file
  // and a control reply should carry.
  auto text = ui_state_settings_text(*next);
  if (!text) return std::unexpected("invalid UI state: " + text.error());
  if (text->size() > kMaxUiStateBytes)
    return std::unexpected("invalid UI state: the state is " + std::to_string(text->size()) + " bytes, over the " +
                           std::to_string(kMaxUiStateBytes) + "-byte limit");
  clamp_ui_cameras(*next);
  next->windows.unsaved = running.windows.unsaved;
  // The shell's pending requests stay as they are: a patch is not a restart
  // (a fresh frame request would re-frame a camera the patch just set).
  next->transient = running.transient;
  next->dock.focus_request = running.dock.focus_request;
  running = std::move(*next);
  return {};
}

}  // namespace olv::gui
