#pragma once
// The graph canvas's node search popup: where it floats, when it closes,
// and the commands a choice sends. The popup's body (field, list, keys) is
// `node_search_popup`; this is the canvas's side of it.
//
// The popup searches the node catalogue and, over a material graph, the
// graphs of the library (the library's "sbs://" entries that can be used),
// each offered as a definition whose id is its entry's id.
//
// A choice adds the chosen definition with "graph.node.add" {"def", "at":
// the popup point 20 units up (a non-finite coordinate as null),
// "connectFrom": {"node", "port"} when a wire from an output opened it}, a
// library graph with "library.add" {"entry", "at"}; opened from an input,
// the new node's first output is then wired into that input with
// "graph.connect". A press outside the popup, Escape, or a
// choice closes it; while actions are blocked neither a choice nor an
// outside press does anything (Escape still closes).
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gui/graph/canvas_state.hpp"
#include "gui/graph/node_search.hpp"
#include "vrell-libs/toolkit/core/geometry.hpp"

namespace vrell::tk {
class Context;
}

namespace olv::gui {

class OlvenicApp;

struct NodeSearchPopup {
  // The body's state: query, highlighted entry, scroll request; its link
  // is the connect-to input, which hides definitions without an output.
  NodeSearchState content;
  // The output whose wire should feed the new node.
  std::optional<NodeSearchLink> connect_from;
  // The input the new node should feed.
  std::optional<NodeSearchLink> connect_to;
  // Where the popup opened, in graph units.
  vrell::tk::Vec2 position;
  // What the popup searches: the node catalogue, then the library graphs
  // (their texts kept in `texts`, whose elements never move), and the ids
  // of the latter.
  std::vector<NodeDefinition> catalogue;
  std::deque<std::string> texts;
  std::set<std::string, std::less<>> library_ids;
};

// Opens (or reopens) the popup at graph point `at`; nothing while the
// action gate holds anything.
void open_node_search(OlvenicApp& app, const vrell::tk::Context& ctx, std::optional<NodeSearchLink> connect_from,
                      vrell::tk::Vec2 at);
void open_node_search_to(OlvenicApp& app, const vrell::tk::Context& ctx, NodeSearchLink connect_to,
                         vrell::tk::Vec2 at);

// The floating area "node-search" at the screen point of the popup's graph
// point (it follows the canvas's pan and zoom), then the choice or the
// closing. Nothing while the popup is closed.
void draw_node_search_popup(OlvenicApp& app, vrell::tk::Context& ctx, const CanvasTransform& transform);

}  // namespace olv::gui
