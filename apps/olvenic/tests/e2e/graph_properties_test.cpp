// The graph's properties in a real window: with nothing selected the
// atomic sample's graph is renamed from its "Identifier" field (committed
// by a click into the canvas, undone by edit.undo); then the blur's
// "Intensity" is exposed as a graph input through the Expose Parameter
// dialog, and a preset of the new input is saved and applied again.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace graph_properties_e2e_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// The Expose Parameter dialog as it opens over the atomic sample.
constexpr PixelRect kDialog{466, 226, 672, 508};

const Json* member(const Json& v, std::string_view key) { return v.is_object() ? v.get(key) : nullptr; }

// The active graph of the session report.
const Json* active_graph(const Json& report) { return member(report, "graph"); }

std::string graph_name(App& app) {
  const Json report = app.ok("session.inspect");
  const Json* g = active_graph(report);
  const Json* name = g != nullptr ? member(*g, "name") : nullptr;
  return name != nullptr && name->if_string() != nullptr ? std::string(name->if_string()->view()) : std::string();
}

std::uint64_t node_of(App& app, std::string_view def) {
  const Json report = app.ok("session.inspect");
  if (const Json* g = active_graph(report))
    if (const Json* nodes = member(*g, "nodes"); nodes != nullptr && nodes->if_array() != nullptr)
      for (const Json& n : *nodes->if_array())
        if (const Json* d = member(n, "def"); d != nullptr && *d == Json(def)) return member(n, "id")->as_u64().value_or(0);
  return 0;
}

// The active graph's stored value of the input "strength".
std::optional<double> strength(App& app) {
  const Json report = app.ok("session.inspect");
  const Json* g = active_graph(report);
  const Json* inputs = g != nullptr ? member(*g, "inputs") : nullptr;
  const Json* value = inputs != nullptr ? member(*inputs, "strength") : nullptr;
  const Json* v = value != nullptr ? member(*value, "v") : nullptr;
  return v != nullptr ? v->as_f64() : std::nullopt;
}

void set_strength(App& app, double v) {
  app.ok("command.run",
         json_object({{"id", Json("graph.exposed.set")},
                      {"params", json_object({{"id", Json("strength")},
                                              {"value", json_object({{"t", Json("float")}, {"v", Json(v)}})}})}}));
  app.settle();
}

Json text_event(std::string_view text) { return json_object({{"type", Json("text")}, {"text", Json(text)}}); }

Json move_away() { return json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(700.0), Json(5.0)})}}); }

// Replaces the text of the field under (x, y).
JsonArray retype(double x, double y, std::string_view text) {
  return JsonArray{click_at(x, y), key_event("A", {"ctrl"}), text_event(text)};
}

TEST(OlvenicGraphProperties, RenameThenExposeIntensityAndApplyAPreset) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", parse_or_null(R"({"id":"file.newAtomicSample"})"));
  app->input(JsonArray{move_away()});
  app->settle();
  const std::string name = graph_name(*app);
  ASSERT_FALSE(name.empty());
  keep(app->screenshot(), "graph");

  // "Wall" into "Identifier", then a click into the canvas commits it.
  app->input(retype(1463.0, 146.0, "Wall"));
  app->settle();
  EXPECT_EQ(graph_name(*app), name) << "typing alone sends nothing";
  app->input(JsonArray{click_at(343.0, 194.0), move_away()});
  app->settle();
  EXPECT_EQ(graph_name(*app), "Wall");
  keep(app->screenshot(), "renamed");
  app->ok("command.run", parse_or_null(R"({"id":"edit.undo"})"));
  app->settle();
  EXPECT_EQ(graph_name(*app), name);

  // The blur's "Parameter actions: Intensity" menu.
  const std::uint64_t blur = node_of(*app, "blur");
  ASSERT_NE(blur, 0u);
  app->ok("command.run", json_object({{"id", Json("graph.select")},
                                      {"params", json_object({{"ids", Json(JsonArray{Json(blur)})}})}}));
  app->settle();
  const auto row = property_row(*app, "Intensity");
  ASSERT_TRUE(row.has_value()) << olv::json_text(app->inspect()).substr(0, 400);
  app->input(JsonArray{click_at((*row)[0] + (*row)[2] - 10.0, (*row)[1] + 12.0)});
  app->settle();
  keep(app->screenshot(), "actions");
  app->input(JsonArray{click_at(1478.0, 902.0), move_away()});
  app->settle();
  Capture opened = keep(app->screenshot(), "dialog");
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions options;
  options.region = kDialog;
  options.tolerance = 6;
  options.allowed_off = 0.003;
  EXPECT_TRUE(goldens.match("expose_parameter_dialog", opened, options).matched);
  const Json dialog = app->inspect();
  ASSERT_NE(member(dialog, "exposeDialog"), nullptr);
  ASSERT_TRUE(member(dialog, "exposeDialog")->is_object()) << olv::json_text(dialog).substr(0, 300);

  // "a-b": the message, OK disabled (a click on it does nothing).
  app->input(JsonArray{key_event("A", {"ctrl"}), text_event("a-b")});
  app->settle();
  keep(app->screenshot(), "invalid");
  const Json invalid = app->inspect();
  const Json* state = member(invalid, "exposeDialog");
  ASSERT_TRUE(state != nullptr && state->is_object());
  EXPECT_EQ(*member(*state, "identifier"), Json("a-b"));
  EXPECT_EQ(*member(*state, "message"), Json("Use letters, digits and underscores for the identifier."));
  app->input(JsonArray{click_at(953.0, 697.0)});
  app->settle();
  ASSERT_TRUE(member(app->inspect(), "exposeDialog")->is_object());

  // "strength", OK: the graph has the input.
  app->input(JsonArray{click_at(640.0, 300.0), key_event("A", {"ctrl"}), text_event("strength")});
  app->settle();
  EXPECT_TRUE(member(*member(app->inspect(), "exposeDialog"), "message")->is_null());
  app->input(JsonArray{click_at(953.0, 697.0), move_away()});
  app->settle();
  EXPECT_TRUE(member(app->inspect(), "exposeDialog")->is_null());
  const std::string exposed = olv::json_text(app->ok("session.inspect"));
  EXPECT_NE(exposed.find("\"strength\""), std::string::npos) << exposed.substr(0, 600);
  keep(app->screenshot(), "exposed");

  // "Edit exposed input: strength" shows the graph's properties.
  const auto bound = property_row(*app, "Intensity");
  ASSERT_TRUE(bound.has_value());
  app->input(JsonArray{click_at((*bound)[0] + (*bound)[2] - 10.0, (*bound)[1] + 12.0)});
  app->settle();
  keep(app->screenshot(), "bound-actions");
  app->input(JsonArray{click_at(1482.0, 834.0), move_away()});
  app->settle();
  keep(app->screenshot(), "inputs");

  // A value of its own, then "p1", "Save preset": the graph keeps it.
  set_strength(*app, 2.5);
  app->input(JsonArray{click_at(1496.0, 486.0), text_event("p1"), click_at(1557.0, 486.0), move_away()});
  app->settle();
  const std::string saved = olv::json_text(app->ok("session.inspect"));
  EXPECT_NE(saved.find(R"("presets":[{"name":"p1")"), std::string::npos) << saved.substr(0, 600);
  // Another value, then "Presets" → "p1" brings the stored one back.
  set_strength(*app, 3.0);
  EXPECT_EQ(strength(*app), 3.0);
  app->input(JsonArray{click_at(1390.0, 486.0), move_away()});
  app->settle();
  keep(app->screenshot(), "presets");
  app->input(JsonArray{click_at(1355.0, 518.0), move_away()});
  app->settle();
  EXPECT_EQ(strength(*app), 2.5);
  keep(app->screenshot(), "applied");

  // Saved, so that quitting asks nothing.
  app->ok("command.run", json_object({{"id", Json("file.saveAs")},
                                      {"params", json_object({{"path", Json((app->tmpdir() / "wall.sbs").string())}})}}));
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}
// With real keys (xdotool), as a user without the mouse confirms it: the
// Identifier has the keyboard as the dialog opens, and Return runs OK.
TEST(OlvenicGraphProperties, ReturnInTheIdentifierConfirmsTheExposeDialog) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", parse_or_null(R"({"id":"file.newAtomicSample"})"));
  app->input(JsonArray{move_away()});
  app->settle();
  const std::uint64_t blur = node_of(*app, "blur");
  ASSERT_NE(blur, 0u);
  app->ok("command.run", json_object({{"id", Json("graph.select")},
                                      {"params", json_object({{"ids", Json(JsonArray{Json(blur)})}})}}));
  app->settle();
  const auto row = property_row(*app, "Intensity");
  ASSERT_TRUE(row.has_value());
  app->input(JsonArray{click_at((*row)[0] + (*row)[2] - 10.0, (*row)[1] + 12.0)});
  app->settle();
  app->input(JsonArray{click_at(1478.0, 902.0), move_away()});
  app->settle();
  ASSERT_TRUE(member(app->inspect(), "exposeDialog")->is_object());
  const std::optional<ScreenBox> win = main_window(app->pid());
  ASSERT_TRUE(win);
  // Without a window manager the keyboard goes where the pointer is: it
  // rests over the dialog's heading, and nothing is clicked.
  at(*win, 800.0, 250.0);
  app->settle();
  xdotool("key ctrl+a");
  xdotool("type --delay 20 strength");
  app->settle();
  EXPECT_EQ(*member(*member(app->inspect(), "exposeDialog"), "identifier"), Json("strength"));
  keep(app->screenshot(), "typed");
  xdotool("key Return");
  bool closed = false;
  for (int i = 0; i < 40 && !closed; ++i) {
    app->settle();
    closed = member(app->inspect(), "exposeDialog")->is_null();
  }
  EXPECT_TRUE(closed) << "Return left the dialog open";
  const std::string exposed = olv::json_text(app->ok("session.inspect"));
  EXPECT_NE(exposed.find("\"strength\""), std::string::npos) << exposed.substr(0, 600);
  keep(app->screenshot(), "confirmed");
}

#endif

}  // namespace graph_properties_e2e_test
