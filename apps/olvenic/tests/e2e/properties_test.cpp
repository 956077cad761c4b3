// The Properties panel in a real window: the atomic sample's blur node
// selected, its "Intensity" row found through ui.inspect, dragged over 20
// frames (one undo step), then reset from the row's actions menu.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace properties_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// The first object anywhere in `v` whose "def" is `def`.
const Json* find_node(const Json& v, std::string_view def) {
  if (const olv::JsonObject* o = v.if_object()) {
    if (const Json* d = o->find("def"); d != nullptr && *d == Json(def)) return &v;
    for (const auto& [key, child] : *o)
      if (const Json* found = find_node(child, def)) return found;
  }
  if (const JsonArray* a = v.if_array())
    for (const Json& child : *a)
      if (const Json* found = find_node(child, def)) return found;
  return nullptr;
}

// The first number under a member named `key` anywhere in `v` (a tagged
// value's "v" included).
std::optional<double> find_number(const Json& v, std::string_view key) {
  if (const olv::JsonObject* o = v.if_object()) {
    for (const auto& [k, child] : *o) {
      if (k.view() == key) {
        if (child.is_number()) return child.as_f64();
        if (const Json* inner = child.get("v"); inner != nullptr && inner->is_number()) return inner->as_f64();
      }
      if (auto found = find_number(child, key)) return found;
    }
  }
  if (const JsonArray* a = v.if_array())
    for (const Json& child : *a)
      if (auto found = find_number(child, key)) return found;
  return std::nullopt;
}

std::optional<double> blur_intensity(App& app) {
  const Json report = app.ok("session.inspect");
  const Json* blur = find_node(report, "blur");
  if (blur == nullptr) return std::nullopt;
  if (const Json* params = blur->get("params")) return find_number(*params, "intensity");
  return find_number(*blur, "intensity");
}

TEST(OlvenicProperties, ADragOnIntensityIsOneUndoStepAndTheActionsMenuResetsIt) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", parse_or_null(R"({"id":"file.newAtomicSample"})"));
  const Json report = app->ok("session.inspect");
  const Json* blur = find_node(report, "blur");
  ASSERT_NE(blur, nullptr) << olv::json_text(report).substr(0, 400);
  const Json id = *blur->get("id");
  app->ok("command.run", json_object({{"id", Json("graph.select")},
                                      {"params", json_object({{"ids", Json(JsonArray{id})}})}}));
  app->settle();
  const std::optional<double> before = blur_intensity(*app);
  ASSERT_TRUE(before.has_value());

  const auto row = property_row(*app, "Intensity");
  ASSERT_TRUE(row.has_value()) << olv::json_text(app->inspect()).substr(0, 400);
  keep(app->screenshot(), "selected");
  // The value cell's track runs along the bottom of the row: from its
  // left part to the right, 17 moves (20 frames in all).
  const double y = (*row)[1] + (*row)[3] - 6.0;
  const double from_x = (*row)[0] + 8.0, to_x = (*row)[0] + (*row)[2] * 0.5;
  app->input(JsonArray{json_object({{"type", Json("drag")},
                                    {"from", Json(JsonArray{Json(from_x), Json(y)})},
                                    {"to", Json(JsonArray{Json(to_x), Json(y)})},
                                    {"steps", Json(17)}})});
  app->settle();
  keep(app->screenshot(), "dragged");
  const std::optional<double> dragged = blur_intensity(*app);
  ASSERT_TRUE(dragged.has_value());
  EXPECT_NE(*dragged, *before);

  app->ok("command.run", parse_or_null(R"({"id":"edit.undo"})"));
  app->settle();
  EXPECT_EQ(blur_intensity(*app), before) << "one undo step undoes the whole drag";

  // Drag again, then "Parameter actions: Intensity" → "Reset to default":
  // the button sits at the row's right end; the entry is the menu's last.
  app->input(JsonArray{json_object({{"type", Json("drag")},
                                    {"from", Json(JsonArray{Json(from_x), Json(y)})},
                                    {"to", Json(JsonArray{Json(to_x), Json(y)})},
                                    {"steps", Json(17)}})});
  app->settle();
  ASSERT_NE(blur_intensity(*app), before);
  const auto again = property_row(*app, "Intensity");
  ASSERT_TRUE(again.has_value());
  app->input(JsonArray{click_at((*again)[0] + (*again)[2] - 10.0, (*again)[1] + 12.0)});
  app->settle();
  keep(app->screenshot(), "actions");
  app->input(JsonArray{key_event("ArrowUp"), key_event("Enter")});
  app->settle();
  // Reset: the stored value is gone (or the default's).
  const std::optional<double> reset = blur_intensity(*app);
  EXPECT_TRUE(!reset || *reset == 2.0) << *reset;

  // Undoing the reset and the second drag leaves the sample as it came, so
  // that the program ends without asking to save.
  app->ok("command.run", parse_or_null(R"({"id":"edit.undo"})"));
  app->settle();
  EXPECT_NE(blur_intensity(*app), reset) << "the reset was one step";
  app->ok("command.run", parse_or_null(R"({"id":"edit.undo"})"));
  app->settle();
  EXPECT_EQ(blur_intensity(*app), before);
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}
#endif

}  // namespace properties_test
