// Stored workspaces: the settings text or the JSON view, read into a
// workspace (and, checked against its own rules, with defaults filled in).
// A workspace read is written in both forms, which read back as the same
// workspace.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/numeric.hpp"
#include "core/settings_text.hpp"
#include "fuzz/harness.hpp"
#include "vrell-libs/ui/docking/stored_form.hpp"

namespace {

using namespace olv;

std::optional<Json> tree_of(std::string_view text) {
  if (!text.empty() && text.front() == '{') {
    if (auto j = parse_json(text)) return std::move(*j);
    return std::nullopt;
  }
  SettingsTextReader r(text);
  auto tree = r.read_value_tree();
  if (!tree || !r.finish()) return std::nullopt;
  return std::move(*tree);
}

// Whether the tree holds a number that becomes an infinity as a float.
bool holds_float_overflow(const Json& tree) {
  std::vector<const Json*> todo{&tree};
  while (!todo.empty()) {
    const Json* j = todo.back();
    todo.pop_back();
    if (j->type() == JsonType::Float && std::isinf(narrow_to_f32(j->float_unchecked()))) return true;
    if (const auto* a = j->if_array()) {
      for (const Json& e : *a) todo.push_back(&e);
    } else if (const auto* o = j->if_object()) {
      for (const auto& e : *o) todo.push_back(&e.second);
    }
  }
  return false;
}

// A workspace's settings text, or none when the writer fails.
std::optional<std::string> settings_text(const vrell::Workspace& ws) {
  std::string out;
  SettingsTextWriter w(out);
  vrell::write_workspace(w, ws);
  if (!w.ok()) return std::nullopt;
  return out;
}

void round_trip(const vrell::Workspace& ws) {
  if (auto text = settings_text(ws)) {
    SettingsTextReader r(*text);
    auto tree = r.read_value_tree();
    fuzz::check(tree.has_value() && r.finish().has_value(), "a written workspace text is not read", *text);
    auto back = vrell::read_stored_workspace(*tree);
    fuzz::check(back.has_value(), "a written workspace text does not read back", *text);
    auto again = settings_text(*back);
    fuzz::check(again.has_value() && *again == *text, "a workspace text reads back as another", *text);
  }
  const Json json = vrell::workspace_to_json(ws);
  auto back = vrell::read_stored_workspace(json);
  fuzz::check(back.has_value(), "a workspace's JSON view does not read back");
  fuzz::check(vrell::workspace_to_json(*back) == json, "a workspace's JSON view reads back as another");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto tree = tree_of(fuzz::text_of(data, size));
  if (!tree) return 0;
  static_cast<void>(vrell::read_layout(*tree));
  static_cast<void>(vrell::read_dock_node(*tree));
  // The input as a hidden panel's place.
  {
    JsonObject hidden_only;
    hidden_only.insert_or_assign("hidden", Json(JsonArray{Json(JsonArray{Json("Console"), *tree})}));
    static_cast<void>(vrell::read_stored_workspace(Json(std::move(hidden_only))));
  }
  auto stored = vrell::read_stored_workspace(*tree);
  if (!stored) return 0;
  // A number past the float range reads as an infinity, which neither form
  // holds (the text and the JSON view write it as no number): such a
  // workspace does not read back, nor is it ever kept, as its check below
  // refuses non-finite geometry.
  if (!holds_float_overflow(*tree)) round_trip(*stored);
  const vrell::Workspace defaults;
  const vrell::Workspace checked = vrell::read_workspace(
      *tree, defaults, [](const vrell::Workspace& ws) -> std::optional<std::string> {
        if (ws.validate() == vrell::kDockOk) return std::nullopt;
        return std::string("invalid");
      });
  round_trip(checked);
  return 0;
}
