/*
 * Draws the rows of the pick lists and reports the user's choice through the caller's slots. The
 * add lists differ in their items and separators but share `quick_pick_row`, which asks
 * `quick_pick_enabled` and then handles click and Enter. Both search lists share `result_row`,
 * which paints the title and tail and scrolls to the highlight.
 */
#include "gui/graph/pick_rows.hpp"

#include <array>

#include "gui/function/function_search.hpp"
#include "gui/i18n/i18n.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace pick_rows_detail {

char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One quick-pick button; a click wins over Enter, Enter takes the first
// enabled row while nothing is chosen yet.
void quick_pick_row(QuickPickHost& host, tk::Ui& ui, std::string_view id, std::string_view label) {
  // The filter sees the translated text, so the letter to type follows the language on screen.
  const std::string_view text = tr(label);
  const bool enabled = quick_pick_enabled(host, text);
  const tk::Response r = ui.add_enabled(enabled, [&](tk::Ui& u) { return tk::button(u, text); });
  // Rows run in list order. If Enter has already put row A in the slot, a click on a later row B
  // replaces it; after a click on A, the Enter branch of B finds the slot full.
  if (r.primary_clicked() && enabled)
    host.chosen = std::string(id);
  else if (host.enter_noted && enabled && !host.chosen)
    host.chosen = std::string(id);
}

// A result row: the selectable "{title}   " and the tail painted after it
// in 10 points.
tk::Response result_row(tk::Ui& rows, bool selected, std::string_view title, std::string_view tail, tk::Color32 hint,
                        bool scroll, tk::Id area, float top) {
  thread_local std::string text;  // reused: a steady frame allocates nothing
  // The three spaces are measured with the title below, which makes them the gap before the tail.
  text.assign(title).append("   ");
  const tk::Response r = tk::selectable_label(rows, selected, text);
  if (!tail.empty()) {
    const tk::Style& st = rows.style();
    // Laid out in the button text style only to learn the title's width; the white is never
    // painted.
    const auto galley = rows.ctx().layout(text, st.font(tk::TextStyle::button()), tk::Color32::white());
    const tk::Vec2 pad = st.spacing.button_padding;
    // With the row's left edge at 10, padding 4 and a text width of 80, the tail starts at x = 94,
    // centred on the row's height.
    rows.painter().text({r.rect.min.x + pad.x + galley->size.x, r.rect.center().y}, tk::Align2::left_center(), tail,
                        tk::FontId{10.f, tk::FontFamily::Proportional}, hint);
    // Read aloud (and found by tests) as the whole row.
    text.append(tail);
    rows.ctx().describe_widget(r, tk::AccessRole::ListItem, text);
  }
  // Subtracting `top` makes the position relative to the first row: a row at y = 260 with `top` at
  // 200 asks for 60.
  if (selected && scroll) tk::ScrollArea::scroll_to(rows.ctx(), area, r.rect.translate({0.f, -top}));
  return r;
}

}  // namespace pick_rows_detail

bool quick_pick_enabled(const QuickPickHost& host, std::string_view translated) {
  using namespace pick_rows_detail;
  if (!host.gate) return false;
  if (!host.letter) return true;
  // Compares a single byte, so a label that starts with a non-ASCII UTF-8 character matches no
  // ASCII letter.
  return !translated.empty() && fold_ascii(translated.front()) == fold_ascii(*host.letter);
}

void add_node_list_rows(QuickPickHost& host, tk::Ui& ui, std::span<const NodeDefinition> catalogue) {
  std::optional<std::string_view> previous;
  for (const NodeDefinition& d : catalogue) {
    // Skipped before `previous` is touched, so the hidden entry cannot cause a separator.
    if (d.id == "dot") continue;
    const std::string_view category = d.id == "output" ? std::string_view("Output") : std::string_view(d.category);
    // Looks only at the row before: categories A, A, B, A give two separators, and the first row
    // gets none.
    if (previous && *previous != category) tk::separator(ui);
    previous = category;
    tk::IdScope scope(ui, d.id);
    pick_rows_detail::quick_pick_row(host, ui, d.id, d.label);
  }
}

void add_fxmap_node_list_rows(QuickPickHost& host, tk::Ui& ui) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kItems{{
      {"paramset", "Quadrant"},
      {"markov2", "Switch"},
      {"addnode", "Iterate"},
  }};
  // The labels stay in English here because `quick_pick_row` translates them.
  for (const auto& [id, label] : kItems) pick_rows_detail::quick_pick_row(host, ui, id, label);
}

void add_function_node_list_rows(QuickPickHost& host, tk::Ui& ui,
                                 std::span<const std::pair<std::string, std::string>> items) {
  for (const auto& [id, label] : items) {
    if (id == "passthrough") continue;
    tk::IdScope scope(ui, id);
    pick_rows_detail::quick_pick_row(host, ui, id, label);
  }
}

std::string_view category_tail(std::string_view category) {
  // "A/B/C" gives "C"; a category ending in "/" gives an empty tail, which `result_row` does not
  // paint.
  const std::size_t slash = category.rfind('/');
  return slash == std::string_view::npos ? category : category.substr(slash + 1);
}

std::optional<std::size_t> node_search_result_rows(tk::Ui& rows, std::span<const NodeDefinition* const> candidates,
                                                   std::size_t highlighted, tk::Color32 hint,
                                                   const ScrollRequests& scroll, tk::Id area, float top,
                                                   std::optional<std::string>& chosen) {
  if (candidates.empty()) {
    tk::label(rows, tr("No matching node"), tk::TextStyle::body(), hint);
    return std::nullopt;
  }
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const NodeDefinition& d = *candidates[i];
    tk::IdScope scope(rows, d.id);
    if (pick_rows_detail::result_row(rows, i == highlighted, d.label, category_tail(d.category), hint, scroll.any(),
                                     area, top)
            .primary_clicked()) {
      // Makes an own copy of the id, so the pick does not depend on the candidate list. The loop
      // goes on, so the rows below are still drawn in the frame of the click.
      chosen = std::string(d.id);
      clicked = i;
    }
  }
  return clicked;
}

std::optional<std::size_t> function_search_result_rows(tk::Ui& rows,
                                                       std::span<const FunctionSearchCandidate* const> candidates,
                                                       std::size_t highlighted, tk::Color32 hint,
                                                       const ScrollRequests& scroll, tk::Id area, float top,
                                                       std::optional<FunctionSearchCandidate>& chosen) {
  if (candidates.empty()) {
    tk::label(rows, tr("No matching node"), tk::TextStyle::body(), hint);
    return std::nullopt;
  }
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const FunctionSearchCandidate& c = *candidates[i];
    // The index keeps rows with equal labels apart; it also means a row's id follows its place in
    // the list, not its candidate.
    tk::IdScope scope(rows, static_cast<std::uint64_t>(i));
    if (pick_rows_detail::result_row(rows, i == highlighted, c.label, c.category, hint, scroll.any(), area, top)
            .primary_clicked()) {
      chosen = c;
      clicked = i;
    }
  }
  return clicked;
}

void variable_suggestion_rows(tk::Ui& ui, std::span<const std::string> suggestions, std::string& text,
                              bool& changed) {
  if (suggestions.empty()) {
    tk::label(ui, tr("No suggested variables"));
    return;
  }
  for (const std::string& s : suggestions) {
    tk::IdScope scope(ui, s);
    if (tk::selectable_label(ui, text == s, s).primary_clicked()) {
      // Picking the name already in place only closes the menu. `changed` is never cleared here,
      // so the caller must reset it.
      if (text != s) {
        changed = true;
        text = s;
      }
      tk::close_menus(ui.ctx());
    }
  }
}

}  // namespace olv::gui
