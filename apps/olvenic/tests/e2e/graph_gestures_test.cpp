// Gestures on the node-graph canvas in a real window: a wire dragged from
// an output port onto empty canvas opens the node search, and the node
// typed there is added wired from that port; a node dragged by 64 points
// moves, and undo puts it back.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace graph_gestures_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

double num(const Json& v) { return number_or_nan(v); }
std::string text(const Json* v) { return string_or_empty(v); }

// The result points into `session`, so the caller's Json has to outlive it. Null means there is no
// graph, no node list or no node with this id.
const Json* find_node(const Json& session, std::uint64_t id) {
  const Json* graph = session.get("graph");
  if (graph == nullptr || graph->get("nodes") == nullptr) return nullptr;
  for (const Json& n : *graph->get("nodes")->if_array())
    if (n.get("id") != nullptr && n.get("id")->as_u64() == id) return &n;
  return nullptr;
}

struct Rect {
  double x, y, w, h;
  // The edges count as inside. A positive margin widens the box and a negative one shrinks it:
  // with x = 100, w = 50 and margin -20, px must lie from 120 to 130.
  bool holds(double px, double py, double margin = 0.0) const {
    return px >= x - margin && px <= x + w + margin && py >= y - margin && py <= y + h + margin;
  }
};
// `r` must be an array of at least four numbers, in the order x, y, width, height.
Rect rect_of(const Json& r) {
  const JsonArray& a = *r.if_array();
  return {num(a[0]), num(a[1]), num(a[2]), num(a[3])};
}

TEST(OlvenicGraphGestures, WireToEmptyCanvasAddsTheSearchedNodeAndNodeDragUndoes) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", json_object({{"id", Json("file.newAtomicSample")}, {"params", olv::JsonObject()}}));
  app->settle();
  // `ports`, `nodes` and `from` all refer into this report, so it has to stay alive until the wire
  // is dragged.
  const Json report = app->inspect_settled();
  const Rect view = rect_of(*report.get("graphView"));
  const JsonArray& ports = *report.get("ports")->if_array();
  const JsonArray& nodes = *report.get("nodes")->if_array();

  // The blend node's output (an image a blur can take), and an empty spot
  // at least 60 points from every port and outside every node.
  std::optional<std::uint64_t> blend;
  // The session reply tells which node is the blend, and the canvas report tells where its ports
  // are drawn. The node id joins the two.
  const Json sample = app->ok("session.inspect");
  for (const Json& n : *sample.get("graph")->get("nodes")->if_array())
    if (text(n.get("def")) == "blend") blend = n.get("id")->as_u64();
  ASSERT_TRUE(blend);
  const Json* from = nullptr;
  for (const Json& p : ports) {
    const JsonArray& pos = *p.get("pos")->if_array();
    // The margin of -20 takes a port only if it lies at least 20 points inside the canvas, so the
    // drag starts on a visible part of it.
    if (p.get("output")->as_bool() == true && p.get("node")->as_u64() == blend &&
        view.holds(num(pos[0]), num(pos[1]), -20.0)) {
      from = &p;
      break;
    }
  }
  ASSERT_NE(from, nullptr);
  std::optional<std::pair<double, double>> spot;
  // The scan goes from the bottom row up and from left to right, and setting `spot` ends both
  // loops. In a view of 800 by 600 at (0, 0) the first try is (40, 560), and x goes no further
  // than 480.
  for (double y = view.y + view.h - 40.0; y > view.y + 40.0 && !spot; y -= 20.0)
    for (double x = view.x + 40.0; x < view.x + view.w - 300.0 && !spot; x += 20.0) {
      bool clear = true;
      for (const Json& n : nodes) clear = clear && !rect_of(*n.get("rect")).holds(x, y, 20.0);
      for (const Json& p : ports) {
        const JsonArray& pos = *p.get("pos")->if_array();
        // A port exactly 60 points away still rules the spot out, for example one that is 36
        // across and 48 down.
        clear = clear && std::hypot(num(pos[0]) - x, num(pos[1]) - y) > 60.0;
      }
      if (clear) spot = std::pair{x, y};
    }
  ASSERT_TRUE(spot);
  const JsonArray& from_pos = *from->get("pos")->if_array();
  const std::uint64_t source = from->get("node")->as_u64().value_or(0);
  const std::string source_port = text(from->get("port"));

  app->input(JsonArray{drag_event(num(from_pos[0]), num(from_pos[1]), spot->first, spot->second)});
  app->settle();
  app->settle();
  // The text event names no target, so the search must be open before it is sent. Hence the drop
  // is settled first, and Enter waits for another settle.
  app->input(JsonArray{json_object({{"type", Json("text")}, {"text", Json("blur")}})});
  app->settle();
  keep(app->screenshot(), "search");
  app->input(JsonArray{key_event("Enter")});
  app->settle();

  const Json session = app->ok("session.inspect");
  const Json* graph = session.get("graph");
  ASSERT_NE(graph, nullptr);
  std::optional<std::uint64_t> blur;
  // The loop keeps the last blur listed. The sample has a blur of its own, so the wire check below
  // counts on the added node coming later in the array.
  for (const Json& n : *graph->get("nodes")->if_array())
    if (text(n.get("def")) == "blur") blur = n.get("id")->as_u64();
  ASSERT_TRUE(blur) << "no blur node was added";
  bool wired = false;
  // The wire must leave the very node and port the drag began at. Its input port on the blur is
  // not compared.
  for (const Json& c : *graph->get("connections")->if_array())
    wired = wired || (c.get("from")->as_u64() == source && text(c.get("fromPort")) == source_port &&
                      c.get("to")->as_u64() == blur);
  EXPECT_TRUE(wired) << "the blur node is not fed from node " << source << " port " << source_port;

  // A node dragged by 64 points moves; undo restores it.
  const Json after = app->inspect_settled();
  // A fresh report is needed here, since the added node may have changed what is drawn and where.
  const Json& first = (*after.get("nodes")->if_array())[0];
  const std::uint64_t id = first.get("id")->as_u64().value_or(0);
  const Rect box = rect_of(*first.get("rect"));
  const Json start = app->ok("session.inspect");
  // This is a copy, so it can still be compared after later session replies replace the picture of
  // the graph.
  const Json before = *find_node(start, id)->get("pos");
  const double cx = box.x + box.w * 0.5;
  const double cy = box.y + box.h * 0.5;
  // The drag runs sideways from the middle of the box: with x = 100 and w = 120 it goes from 160
  // to 224. Only the direction of the move is checked below, not its length.
  app->input(JsonArray{drag_event(cx, cy, cx + 64.0, cy)});
  app->settle();
  const Json dragged = app->ok("session.inspect");
  const Json moved = *find_node(dragged, id)->get("pos");
  EXPECT_NE(moved, before);
  EXPECT_GT(num((*moved.if_array())[0]), num((*before.if_array())[0]));
  app->ok("command.run", json_object({{"id", Json("edit.undo")}, {"params", olv::JsonObject()}}));
  app->settle();
  const Json undone = app->ok("session.inspect");
  // The position must be exactly the old one after a single undo, so a drag recorded as several
  // undo steps would fail here.
  EXPECT_EQ(*find_node(undone, id)->get("pos"), before);
}

#endif

}  // namespace graph_gestures_test
