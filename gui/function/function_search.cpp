/*
 * Builds the list of functions that can be added, filters it by the typed words and draws the
 * search popup with its keyboard handling. function_search_list prepares lower-cased text for each
 * candidate, function_search_matches turns a query into indexes into that list, and
 * function_search_popup keeps the indexes in the state until the query or the list changes. The
 * popup adds no node itself; it leaves `chosen` and `close_request` in the state. The state also
 * keeps pointers into the list's candidates, so the list must outlive them.
 */
#include "gui/widgets/shared_helpers.hpp"
#include "gui/function/function_search.hpp"

#include <algorithm>
#include <map>
#include <variant>

#include "gui/graph/node_search.hpp"
#include "gui/graph/search_popup_keys.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/widgets/list_filters.hpp"
#include "gui/style/theme.hpp"
#include "nodes/function/operations.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace function_search_detail {

// Full Unicode lower case (the mapping the function list's search order
// uses).
void full_lower_into(std::string_view s, std::string& out) { full_unicode_lower_into(s, out); }

bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// "Math/Noise/Cells" gives "Cells"; a text without a slash is returned whole, and one ending in a
// slash gives an empty view.
std::string_view last_segment(std::string_view text) {
  const std::size_t slash = text.rfind('/');
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

}  // namespace function_search_detail

FunctionSearchList function_search_list(std::span<const LibraryEntry> library) {
  using namespace function_search_detail;
  FunctionSearchList list;
  for (const FunctionOperation& op : function_operations())
    list.candidates.push_back({std::string(op.id), std::string(tr(op.label)), std::string(tr(op.category)), {}});
  for (const LibraryEntry& e : library) {
    const auto* f = std::get_if<LibraryEntryKind::FunctionInstance>(&e.kind.value);
    if (f == nullptr) continue;
    list.candidates.push_back(
        {e.id, std::string(last_segment(e.label)), e.category, FunctionLibraryRef{f->package, f->graph}});
  }

  // Identity: a built-in kind by its id, a library function by its package
  // and graph (tagged apart so that no id can pose as a library function).
  std::map<std::string, std::size_t, std::less<>> first;
  // The zero byte between package and graph keeps "ab" with "c" apart from "a" with "bc".
  std::string key, lowered;
  for (std::size_t i = 0; i < list.candidates.size(); ++i) {
    const FunctionSearchCandidate& c = list.candidates[i];
    if (c.library)
      key.assign("L").append(c.library->package).append(1, '\0').append(c.library->graph);
    else
      key.assign("K").append(c.id);
    // try_emplace keeps an entry that is already there, so a repeat gets the index of its first
    // copy: keys A, B, A give 0, 1, 0.
    list.first_of.push_back(first.try_emplace(key, i).first->second);

    // Label, id and category are joined by spaces. A search term holds no space, so it can match
    // inside any part but never across two.
    std::string text;
    full_lower_into(c.label, text);
    // Measured before the id is appended, and on the lowered text, because lower-casing can change
    // the byte count: "İ" grows from two bytes to three.
    list.label_length.push_back(text.size());
    text += ' ';
    full_lower_into(c.id, lowered);
    text += lowered;
    text += ' ';
    full_lower_into(c.category, lowered);
    text += lowered;
    list.text.push_back(std::move(text));
  }
  return list;
}

void function_search_matches(const FunctionSearchList& list, std::string_view query, std::vector<std::size_t>& out) {
  using namespace function_search_detail;
  // The buffers are reused between calls on a thread. `terms` holds views into `lowered`, which
  // therefore must not change once it has been split.
  thread_local std::string lowered;
  thread_local std::vector<std::string_view> terms;
  thread_local std::vector<char> kept;
  full_lower_into(query, lowered);
  terms.clear();
  std::size_t i = 0;
  while (i < lowered.size()) {
    while (i < lowered.size() && is_space_byte(lowered[i])) ++i;
    const std::size_t start = i;
    while (i < lowered.size() && !is_space_byte(lowered[i])) ++i;
    // "  Add  float " gives "add" and "float". A blank query gives no terms, and then no candidate
    // is filtered out.
    if (i > start) terms.emplace_back(lowered.data() + start, i - start);
  }

  out.clear();
  kept.assign(list.candidates.size(), 0);
  for (std::size_t c = 0; c < list.candidates.size(); ++c) {
    const std::string_view text = list.text[c];
    bool all = true;
    for (std::string_view t : terms) {
      if (text.find(t) == std::string_view::npos) {
        all = false;
        break;
      }
    }
    if (!all) continue;
    // The flag belongs to the identity and is set only by a copy that matched, so a later copy
    // with another label can still appear when the first one fails the query.
    char& seen = kept[list.first_of[c]];
    if (seen) continue;
    seen = 1;
    out.push_back(c);
  }
  // Only the first term decides the order. Ties keep the list order, as does the whole result when
  // there are no terms.
  if (!terms.empty()) {
    const std::string_view first = terms.front();
    std::stable_sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) {
      return search_order(first, list.candidates[a].label, list.candidates[b].label, SearchCase::Unicode);
    });
  }
}

void function_search_field(tk::Ui& ui, FunctionSearchState& state, bool hold) {
  ui.horizontal([&](tk::Ui& row) {
    tk::label(row, kSearchGlyph, tk::TextStyle::body(), theme_colors(row.ctx()).colors[slot::text_muted]);
    tk::TextEdit field = tk::TextEdit::singleline(state.query);
    field.hint = tr("Search functions...");
    field.label = "Search functions";
    field.role = tk::AccessRole::SearchInput;
    field.desired_width = kFunctionSearchWidth - 40.f;
    field.id = row.make_id("function-search-field");
    // While held, the request stays pending; it is cleared in the frame that passes it to the
    // field.
    field.request_focus = state.focus_request && !hold;
    if (field.request_focus) state.focus_request = false;
    if (field.show(row).response.changed) {
      state.selected = 0;
      state.scroll_to_selected = true;
    }
  });
}

void function_search_popup(tk::Ui& ui, FunctionSearchState& state, const FunctionGraph* target,
                           const FunctionSearchList& list) {
  // In the opening frame the body is disabled, the focus held back and the key presses ignored, so
  // the key that opened the popup does not act inside it as well.
  const bool opening = state.opened;
  if (opening) state.focus_request = true;
  tk::Ui body = ui.child(tk::Layout::top_down());
  body.set_min_width(kFunctionSearchWidth);
  body.set_enabled(!opening);
  const SearchKeyPresses presses = search_key_presses(body.ctx());
  function_search_field(body, state, opening);

  if (target == nullptr) {
    // The cache is dropped too, so a target that comes back starts a fresh search even for the
    // same query.
    state.matches.clear();
    state.match_candidates.clear();
    state.matches_valid = false;
  } else if (!state.matches_valid || state.matches_query != state.query || state.matches_list != &list) {
    // The list is compared by address alone, so whoever rebuilds one in place must clear
    // matches_valid to renew the indexes and pointers.
    function_search_matches(list, state.query, state.matches);
    state.matches_query = state.query;
    state.matches_list = &list;
    state.matches_valid = true;
    state.match_candidates.clear();
    for (std::size_t i : state.matches) state.match_candidates.push_back(&list.candidates[i]);
  }
  const std::vector<std::size_t>& matches = state.matches;

  ScrollRequests scroll;
  if (!opening) {
    const std::size_t before = state.selected;
    if (move_search_highlight(presses, state.selected, matches.size())) {
      // Moving from row 2 to 3 asks to scroll down, from 3 to 2 to scroll up.
      scroll.down = state.selected > before;
      scroll.up = state.selected < before;
    }
    if (presses.escape) state.close_request = true;
    // With no matches, no row index is below the size 0, so Enter clears an earlier choice instead
    // of reading past the end.
    if (presses.enter) {
      if (state.selected < matches.size())
        state.chosen = list.candidates[matches[state.selected]];
      else
        state.chosen.reset();
    }
  }
  scroll.host = state.scroll_to_selected;

  tk::ScrollArea area;
  area.id_salt = "function-search-results";
  area.name = "Search results";
  area.max_height = kFunctionSearchListHeight;
  tk::ScrollArea::Prepared p = area.prepare(body);
  {
    tk::Ui& rows = p.content;
    const float top = rows.max_rect().min.y;
    if (const std::optional<std::size_t> clicked =
            function_search_result_rows(rows, state.match_candidates, state.selected,
                                        theme_colors(body.ctx()).colors[slot::text_muted], scroll, p.id, top,
                                        state.chosen))
      state.selected = *clicked;
    state.scroll_to_selected = false;  // answered by the rows just drawn
  }
  area.finish(body, p);
  ui.advance_past(body.min_rect());
  // Cleared last; from the next frame on, keys count and the field can take the pending focus.
  state.opened = false;
}

}  // namespace olv::gui
