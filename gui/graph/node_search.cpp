/*
 * Filters the node catalogue by typed terms and draws the popup body that shows the matches and
 * reads the keys. Each frame node_search_popup draws the field, refreshes the stored results if
 * their inputs changed, applies the keys to that list, and then draws the rows. This order
 * matters, because the highlight is an index into the current results. NodeSearchState carries
 * everything between frames, while the search texts and split terms live in static or per-thread
 * storage.
 */
#include "gui/widgets/shared_helpers.hpp"
#include "gui/graph/node_search.hpp"

#include <algorithm>
#include <array>

#include "core/text.hpp"
#include "gui/graph/search_popup_keys.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/style/theme.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace node_search_detail {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char lower_ascii_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The search text of each catalogue entry: built once for the built-in
// catalogue (it never changes), afresh on each call for any other.
struct Haystacks {
  std::vector<std::string> text;   // "{label lowered} {id} {category lowered}"
  std::vector<std::size_t> label;  // length of the lowered label at the start of `text`
};

// Entry i of `h.text` belongs to catalogue[i], and node_search_results relies on that shared
// index. A label "Blur" with id "blur" and category "Filters" gives "blur blur filters".
void build_haystacks(std::span<const NodeDefinition> catalogue, Haystacks& h) {
  h.text.clear();
  h.label.clear();
  for (const NodeDefinition& d : catalogue) {
    std::string t = ascii_lower(d.label);
    h.label.push_back(t.size());
    t += ' ';
    t += d.id;
    t += ' ';
    t += ascii_lower(d.category);
    h.text.push_back(std::move(t));
  }
}

const Haystacks& haystacks_of(std::span<const NodeDefinition> catalogue) {
  const std::vector<NodeDefinition>& builtin = node_catalogue();
  // The built-in catalogue is recognised by address and size, not by content, so a copy of it
  // takes the path below. There the texts are rebuilt on each call, and the returned reference is
  // overwritten by the next such call on the same thread.
  if (catalogue.data() == builtin.data() && catalogue.size() == builtin.size()) {
    static const Haystacks h = [&] {
      Haystacks b;
      build_haystacks(builtin, b);
      return b;
    }();
    return h;
  }
  thread_local Haystacks other;
  build_haystacks(catalogue, other);
  return other;
}

// The query's terms, lowered, as views into `store`.
void split_terms(std::string_view query, std::string& store, std::array<std::string_view, 16>& terms,
                 std::size_t& count, std::vector<std::string_view>& extra) {
  // The terms are views into `store`, so it must stay untouched until matching and sorting are
  // done. "  Blur HQ " yields "blur" and "hq".
  store.assign(query);
  for (char& c : store) c = lower_ascii_char(c);
  count = 0;
  extra.clear();
  std::size_t i = 0;
  while (i < store.size()) {
    while (i < store.size() && is_space(store[i])) ++i;
    const std::size_t start = i;
    while (i < store.size() && !is_space(store[i])) ++i;
    // White space at the end of the query leaves an empty run here, which must not become a term.
    if (i == start) continue;
    const std::string_view term(store.data() + start, i - start);
    // The first 16 terms go into the fixed array and further ones into `extra`; both must be
    // tested for a match.
    if (count < terms.size())
      terms[count++] = term;
    else
      extra.push_back(term);
  }
}

}  // namespace node_search_detail

void node_search_results(std::span<const NodeDefinition> catalogue, std::string_view query, bool link_pending,
                         std::vector<std::size_t>& out) {
  using namespace node_search_detail;
  const Haystacks& hay = haystacks_of(catalogue);
  thread_local std::string store;
  thread_local std::vector<std::string_view> extra;
  std::array<std::string_view, 16> terms{};
  std::size_t count = 0;
  split_terms(query, store, terms, count, extra);

  out.clear();
  // Terms match as substrings in any order, so "ur bl" also finds "blur". Without terms nothing is
  // tested and the text is kept, which is how an empty query lists the whole catalogue.
  const auto keeps = [&](std::string_view text) {
    for (std::size_t t = 0; t < count; ++t)
      if (text.find(terms[t]) == std::string_view::npos) return false;
    for (std::string_view t : extra)
      if (text.find(t) == std::string_view::npos) return false;
    return true;
  };
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const NodeDefinition& d = catalogue[i];
    if (d.id == "graph_instance") continue;
    if (!keeps(hay.text[i])) continue;
    out.push_back(i);
  }
  if (count > 0) {
    // The search order: labels that start with the first term lead, both
    // groups keep their order.
    const std::string_view first = terms[0];
    // The sort must be stable, since entries the comparison treats as equal have to stay in
    // catalogue order.
    std::stable_sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) {
      return search_order(first, catalogue[a].label, catalogue[b].label, SearchCase::Ascii);
    });
  }
  // A dragged wire needs a node that has an output to take it.
  if (link_pending)
    std::erase_if(out, [&](std::size_t i) { return catalogue[i].outputs.empty(); });
}

void node_search_field(tk::Ui& ui, NodeSearchState& state, tk::Color32 glyph_color) {
  ui.horizontal([&](tk::Ui& row) {
    tk::label(row, kSearchGlyph, tk::TextStyle::body(), glyph_color);
    tk::TextEdit field = tk::TextEdit::singleline(state.query);
    field.hint = tr("Search nodes...");
    field.label = "Search nodes";
    field.role = tk::AccessRole::SearchInput;
    field.desired_width = kNodeSearchFieldWidth;
    field.id = row.make_id("node-search-field");
    // The opening frame holds: the click that opened the popup must not
    // leave the field focused before the popup can take keys.
    field.request_focus = state.focus_request && !state.hold;
    // Lowered only once it has been passed to the field. In the opening frame `hold` blocks that,
    // so the request survives into the next frame.
    if (field.request_focus) state.focus_request = false;
    const tk::TextEditOutput out = field.show(row);
    if (out.response.changed) {
      // The old index referred to the previous result list and could point to another node, or
      // past the end, in the new one.
      state.selected = 0;
      state.scroll_to_selected = true;
    }
  });
}

void node_search_popup(tk::Ui& ui, NodeSearchState& state, std::span<const NodeDefinition> catalogue) {
  // Read once at the start, because the rest of the frame depends on it and the flag itself is
  // cleared at the end.
  const bool opening = state.opened;
  state.hold = opening;
  if (opening) state.focus_request = true;
  tk::Ui body = ui.child(tk::Layout::top_down());
  body.set_min_width(kNodeSearchWidth);
  body.set_enabled(!opening);
  const SearchKeyPresses presses = search_key_presses(body.ctx());
  node_search_field(body, state, theme_colors(body.ctx()).colors[slot::text_muted]);

  const bool linked = state.pending_link.has_value();
  // The stored results depend on the query, on whether a link is pending and on the catalogue's
  // address. A catalogue changed in place at the same address is not noticed, so `results_valid`
  // must then be cleared. `result_defs` holds pointers into the catalogue, which must therefore
  // not reallocate while they are in use.
  if (!state.results_valid || state.results_query != state.query || state.results_linked != linked ||
      state.results_catalogue != catalogue.data()) {
    node_search_results(catalogue, state.query, linked, state.results);
    state.results_query = state.query;
    state.results_linked = linked;
    state.results_catalogue = catalogue.data();
    state.results_valid = true;
    state.result_defs.clear();
    for (std::size_t i : state.results) state.result_defs.push_back(&catalogue[i]);
  }
  const std::vector<std::size_t>& results = state.results;

  ScrollRequests scroll;
  if (!opening) {
    // Comparing the index before and after the move tells which way the list has to scroll.
    const std::size_t before = state.selected;
    if (move_search_highlight(presses, state.selected, results.size())) {
      scroll.down = state.selected > before;
      scroll.up = state.selected < before;
    }
    if (presses.escape) state.close_request = true;
    // Tested after the highlight has moved and the results are current, so Enter takes the row
    // highlighted now. With no results, 0 < 0 fails and nothing is chosen.
    if (presses.enter && state.selected < results.size()) state.chosen_id = std::string(catalogue[results[state.selected]].id);
  }
  scroll.host = state.scroll_to_selected;

  tk::ScrollArea area;
  area.id_salt = "node-search-results";
  area.name = "Search results";
  area.max_height = kNodeSearchListHeight;
  tk::ScrollArea::Prepared p = area.prepare(body);
  {
    tk::Ui& rows = p.content;
    const float top = rows.max_rect().min.y;
    // The rows receive `chosen_id` as well, so a click can choose a definition in the same call
    // that reports the row to highlight.
    if (const std::optional<std::size_t> clicked =
            node_search_result_rows(rows, state.result_defs, state.selected, theme_colors(body.ctx()).colors[slot::text_muted],
                                    scroll, p.id, top, state.chosen_id))
      state.selected = *clicked;
    state.scroll_to_selected = false;  // answered by the rows just drawn
  }
  area.finish(body, p);
  // The body was drawn in a child region, so the parent's cursor has to be moved past it
  // explicitly.
  ui.advance_past(body.min_rect());
  state.opened = false;
}

}  // namespace olv::gui
