#pragma once
// The body of the graph canvas's node search popup: a search field, the
// node catalogue filtered and ordered by what is typed, keyboard
// navigation, and the definition the user picked.
//
// The canvas owns the popup and its state: it resets the state when it
// opens the popup (query empty, index 0, `opened` set), draws the body
// inside its area every frame, and afterwards reads `chosen_id` and
// `close_request`. The body keeps nothing between frames beyond that
// state.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "gui/graph/pick_rows.hpp"
#include "nodes/catalogue.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

inline constexpr float kNodeSearchWidth = 260.f;
inline constexpr float kNodeSearchListHeight = 300.f;
inline constexpr float kNodeSearchFieldWidth = 220.f;
// The glyph before the search field (a magnifier).
inline constexpr std::string_view kSearchGlyph = "\xEE\x8C\x8C";  // U+E30C

// The input a wire was dragged from when the popup opened: the new node
// will feed it, so it needs an output.
struct NodeSearchLink {
  NodeId node = 0;
  std::string port;
};

struct NodeSearchState {
  // True only in the frame in which the popup opened; the body clears it.
  bool opened = false;
  std::string query;
  // Index into the current results.
  std::size_t selected = 0;
  std::optional<NodeSearchLink> pending_link;
  // Asks the field to take the keyboard focus; it waits while `hold` is set.
  bool focus_request = false;
  // Set while the body is drawn disabled (the opening frame).
  bool hold = false;
  // Asks the result list to bring the highlighted row into view.
  bool scroll_to_selected = false;
  // Set by the body: Escape was pressed.
  bool close_request = false;
  // Set by the body: the definition picked with Enter or a click.
  std::optional<std::string> chosen_id;

  // The results of `results_query`, as indices into the catalogue; kept
  // so that frames without a change of the query do not filter again.
  std::vector<std::size_t> results;
  std::vector<const NodeDefinition*> result_defs;  // the same, as entries
  std::string results_query;
  bool results_valid = false;
  bool results_linked = false;
  const NodeDefinition* results_catalogue = nullptr;
};

// The filtered catalogue for a query, as indices into `catalogue` (written
// into `out`, whose storage is reused). The query is split at white space
// into terms folded to lower case (ASCII letters only); a definition is
// kept when every term occurs in "{label lowered} {id} {category lowered}".
// "graph_instance" is never offered; with a pending link definitions
// without an output port are left out. With at least one term, the
// definitions whose lowered label starts with the first term come first
// (the search order of the canvas), each group in catalogue order.
void node_search_results(std::span<const NodeDefinition> catalogue, std::string_view query, bool link_pending,
                         std::vector<std::size_t>& out);

// The popup's first row: glyph U+E30C in `glyph_color`, then a one-line
// field on the query (hint "Search nodes...", 220 points, accessible as a
// search input named "Search nodes"). It takes the keyboard focus while
// the focus request is raised and the popup does not hold, and clears the
// request then; a change of the text moves the highlight to the first
// result and asks for it to be brought into view.
void node_search_field(vrell::tk::Ui& ui, NodeSearchState& state, vrell::tk::Color32 glyph_color);

// The popup body, 260 points wide. In the opening frame it is drawn
// disabled, holds and raises the focus request, and reads no keys. Then:
// Arrow Down / Up move the highlight within the results (Down first),
// Escape sets the close request, Enter (or a click on a row) chooses the
// highlighted definition; Enter past the end of the list chooses nothing.
void node_search_popup(vrell::tk::Ui& ui, NodeSearchState& state,
                       std::span<const NodeDefinition> catalogue = node_catalogue());

}  // namespace olv::gui
