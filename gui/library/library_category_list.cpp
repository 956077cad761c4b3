/*
 * Turns the library's entries into a column of category rows and handles clicks on them.
 * count_library_categories must run first, because its counts decide which rows exist.
 * for_each_category_row then walks the visible rows twice per frame, once to measure the column
 * and once to draw it, so both passes must see the same state and width. Clicks change only the
 * selected category and the set of expanded ones in UiState.
 */
#include "gui/library/library_category_list.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/library_categories.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/state/ui_state.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/list_filters.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace library_category_detail {

using Icon = std::pair<std::string_view, std::string_view>;

// Exact keys first.
constexpr std::array<Icon, 38> kIcons{{
    {"@favorites", "\uE46A"},
    {"Graph items", "\uE6EC"},
    {"Atomic nodes", "\uE1DA"},
    {"FxMap nodes", "\uE6A2"},
    {"Function nodes", "\uEBE4"},
    {"Texture generators", "\uE1EE"},
    {"Texture generators/Noises", "\uE1AA"},
    {"Texture generators/Patterns", "\uE8C4"},
    {"Filters", "\uE228"},
    {"Filters/Adjustments", "\uE18E"},
    {"Filters/Blending", "\uE2D2"},
    {"Filters/Blurs", "\uE210"},
    {"Filters/Channels", "\uE466"},
    {"Filters/Effects", "\uE6B6"},
    {"Filters/Normal map", "\uE1C8"},
    {"Filters/Tiling", "\uE464"},
    {"Filters/Transforms", "\uE6CE"},
    {"Material filters", "\uEE66"},
    {"Material filters/1-click", "\uE7C8"},
    {"Material filters/Effects", "\uE6A2"},
    {"Material filters/Transforms", "\uE6CE"},
    {"Material filters/Blending", "\uE2D2"},
    {"Material filters/PBR utilities", "\uE5D4"},
    {"Material filters/Scan processing", "\uEBB6"},
    {"Mesh-based generators", "\uE6D0"},
    {"Mesh-based generators/Mask generators", "\uEC7C"},
    {"Mesh-based generators/Weathering", "\uE1B4"},
    {"Mesh-based generators/Utilities", "\uECA0"},
    {"Spline & Path tools", "\uEB00"},
    {"Spline & Path tools/Spline tools", "\uEB00"},
    {"Spline & Path tools/Path tools", "\uE39C"},
    {"OLVF functions", "\uE31E"},
    {"Functions", "\uEA9A"},
    {"3D view", "\uE288"},
    {"3D view/HDRI environments", "\uE28C"},
    {"3D view/HDRI tools", "\uE472"},
    {"PBR materials", "\uE18C"},
    {"Values", "\uE2A2"},
}};

// "Filters/Blurs" gives "Filters"; a key without a slash is returned whole. The result is a view
// into the argument and lives no longer than its text.
std::string_view top_part(std::string_view key) {
  const std::size_t slash = key.find('/');
  return slash == std::string_view::npos ? key : key.substr(0, slash);
}

// The first two segments of a category path ("a/b/c" gives "a/b").
std::string_view two_segments(std::string_view path) {
  const std::size_t first = path.find('/');
  if (first == std::string_view::npos) return path;
  const std::size_t second = path.find('/', first + 1);
  return second == std::string_view::npos ? path : path.substr(0, second);
}

}  // namespace library_category_detail

std::string_view library_category_icon(std::string_view key) {
  using namespace library_category_detail;
  // Full keys are tried first, so a listed sub-category gets its own icon.
  for (const Icon& i : kIcons)
    if (i.first == key) return i.second;
  // Reached only by keys missing from the table. "Functions/Math" takes the icon of its top part,
  // while an unlisted sub-category of "Filters" ends at the general icon.
  const std::string_view top = top_part(key);
  if (top == "Functions") return "\uEA9A";
  if (top == "PBR materials") return "\uE18A";
  if (top == "Values" || top == "OLVF functions" || top == "Function nodes") return "\uE5DE";
  return "\uE25A";
}

LibraryCategoryCounts count_library_categories(std::span<const LibraryEntry> entries) {
  using namespace library_category_detail;
  const auto fixed = library_categories();
  LibraryCategoryCounts out;
  // These vectors run parallel to library_categories(): position k here is category k there, and
  // the drawing code indexes them that way without a check.
  out.top.assign(fixed.size(), 0);
  out.sub.resize(fixed.size());
  for (std::size_t k = 0; k < fixed.size(); ++k) out.sub[k].assign(fixed[k].subcategories.size(), 0);
  for (const LibraryEntry& e : entries) {
    const std::string_view top = top_part(e.category);
    const auto hit = std::ranges::find_if(fixed, [&](const LibraryCategory& c) { return c.name == top; });
    if (hit == fixed.end()) {
      // An entry without a category is counted nowhere and so appears under no row.
      if (top.empty()) continue;
      const auto seen = std::ranges::find(out.other, top);
      if (seen == out.other.end()) {
        // Unknown categories are kept in the order they are first met; `other` and `other_counts`
        // must grow together, as one index serves both.
        out.other.emplace_back(top);
        out.other_counts.push_back(1);
      } else {
        ++out.other_counts[static_cast<std::size_t>(seen - out.other.begin())];
      }
      continue;
    }
    const std::size_t k = static_cast<std::size_t>(hit - fixed.begin());
    // Counted before the sub-category is looked at, so a category's total may exceed the sum of
    // its sub-categories.
    ++out.top[k];
    const std::string_view two = two_segments(e.category);
    // Equal lengths mean the path had no slash, and there is no second part to cut out.
    if (two.size() == top.size()) continue;
    // The extra 1 steps over the slash: "Filters/Blurs/Fast" is first cut to "Filters/Blurs" and
    // then to "Blurs".
    const std::string_view sub = two.substr(top.size() + 1);
    const auto subs = hit->subcategories;
    const auto s = std::ranges::find(subs, sub);
    // A sub-category missing from the fixed list adds to the category's total only.
    if (s != subs.end()) ++out.sub[k][static_cast<std::size_t>(s - subs.begin())];
  }
  return out;
}

namespace library_category_detail {

constexpr float kRowHeight = 20.f, kGap = 1.f;

// A row's name: wrapped onto as many lines as it needs in a narrow column
// (a row grows by its extra lines), so that it reads whole; cut with "…"
// only where a single word is wider than the column.
std::shared_ptr<const tk::Galley> category_name_galley(tk::Context& ctx, std::string_view text, int depth, float width) {
  const tk::FontId font{depth == 0 ? 12.f : 11.5f, tk::FontFamily::Proportional};
  // The text starts 38 points from the left edge, plus 14 per level, so subtracting 42 leaves 4
  // free on the right. A row of depth 1 in a 200 wide column has 200 − 42 − 14 = 144 for its name.
  const float room = std::max(0.f, width - 42.f - 14.f * static_cast<float>(depth));
  auto wrapped = ctx.layout(text, font, tk::Color32::white(), room, false);
  // Still wider than the room after wrapping means that one word does not fit; the half point
  // absorbs rounding.
  if (wrapped->size.x <= room + 0.5f) return wrapped;
  return ctx.layout(text, font, tk::Color32::white(), room, true);
}

float category_row_height(tk::Context& ctx, std::string_view text, int depth, float width) {
  const auto galley = category_name_galley(ctx, text, depth, width);
  // One line fits the row; each further one makes it taller by its height.
  if (galley->rows.size() < 2) return kRowHeight;
  // With two lines of 15 each the row is 20 + 30 − 15 = 35 high.
  return kRowHeight + galley->size.y - galley->rows.front().rect.height();
}

tk::Response category_row_at(UiState& state, tk::Ui& ui, tk::Rect rect, std::string_view text, std::string_view key,
                             int depth, CategoryExpand expand, std::uint32_t count) {
  const ThemeColors theme = theme_colors(ui.ctx());
  // The id comes from the key, not the translated text, so two rows whose names read alike stay
  // distinct as long as their keys differ.
  const tk::Response r = ui.interact(rect, ui.make_id(key), tk::Sense::clicks());
  ui.ctx().describe_widget(r, tk::AccessRole::TreeItem, text);
  // Read before the click is handled: the highlight shows a new selection from the next frame, and
  // the click rules below use the old one.
  const bool selected = state.library_category == key;
  ui.ctx().access_node(r.id).selected = selected;
  // The count text is put together only when the tooltip is due, which spares the work for the
  // other rows.
  if (r.hovered && ui.ctx().tooltip_due(r))
    tk::on_hover_text(ui, r, tr_args("{name}: {count} entries", {{"name", text}, {"count", count}}));

  const tk::Painter p = ui.painter();
  if (selected) p.rect_filled(rect, tk::CornerRadius::same(4.f), theme.colors[slot::selection_fill]);
  else if (r.hovered) p.rect_filled(rect, tk::CornerRadius::same(4.f), theme.colors[slot::hover_fill]);
  const float x0 = rect.min.x + 4.f + 14.f * static_cast<float>(depth);
  const float cy = rect.center().y;
  const tk::Color32 colour = selected ? theme.colors[slot::text_strong] : theme.colors[slot::text];
  // The arrow and the icon stay on the first line of a wrapped name.
  const float first_line = rect.min.y + kRowHeight * 0.5f;
  if (expand != CategoryExpand::Leaf)
    p.text({x0 + 7.f, first_line}, tk::Align2::center_center(), expand == CategoryExpand::Expanded ? "\uE136" : "\uE13A",
           tk::FontId{11.f, tk::FontFamily::Proportional}, theme.colors[slot::text_muted]);
  p.text({x0 + 23.f, first_line}, tk::Align2::center_center(), library_category_icon(key),
         tk::FontId{13.f, tk::FontFamily::Proportional}, colour);
  const auto galley = category_name_galley(ui.ctx(), text, depth, rect.width());
  // Centring the whole text still puts its first line level with the arrow and the icon: two lines
  // of 15 in a row of 35 begin at 2.5, so the first is centred at 10, half of kRowHeight.
  p.galley({x0 + 34.f, cy - galley->size.y * 0.5f}, galley, colour);
  tk::paint_focus_ring(ui, r, tk::CornerRadius::same(4.f), theme.colors[slot::text_strong]);

  if (r.primary_clicked()) {
    // Without a pointer position the click counts as one on the name, not on the arrow.
    const std::optional<tk::Vec2> at = r.interact_pointer_pos;
    // A leaf has no arrow: a click anywhere on it selects it.
    const bool arrow = expand != CategoryExpand::Leaf && at && at->x >= x0 && at->x <= x0 + 14.f && at->y >= rect.min.y && at->y <= rect.max.y;
    // A collapsed category opens on a click anywhere in its row. An expanded one closes only by
    // its arrow or when it was already selected, so the first click on its name selects it and
    // leaves its rows open.
    if (expand != CategoryExpand::Leaf && (expand == CategoryExpand::Collapsed || arrow || selected)) {
      if (expand == CategoryExpand::Expanded) state.library_expanded.erase(std::string(key));
      else state.library_expanded.insert(std::string(key));
    }
    // The arrow opens and closes without changing the selection.
    if (!arrow) state.library_category.assign(key);
  }
  return r;
}

bool is_expanded(const UiState& state, std::string_view name) {
  // Compares against the stored strings directly, so no temporary string is built for each row and
  // frame.
  return std::ranges::any_of(state.library_expanded, [&](const std::string& s) { return s == name; });
}

}  // namespace library_category_detail

tk::Response library_category_row(UiState& state, tk::Ui& ui, std::string_view text, std::string_view key, int depth,
                                  CategoryExpand expand, std::uint32_t count) {
  using namespace library_category_detail;
  // The height is measured with the same width the rectangle gets, since category_row_at lays out
  // the name again from that rectangle.
  const float width = ui.available_width();
  const tk::Rect rect = ui.allocate_space({width, category_row_height(ui.ctx(), text, depth, width)});
  return category_row_at(state, ui, rect, text, key, depth, expand, count);
}

namespace library_category_detail {

// Only categories and sub-categories that hold entries are rows: an empty
// one would be a dead end that lists nothing.
std::size_t filled_subcategories(const LibraryCategoryCounts& counts, std::size_t k) {
  // Zero makes the category a leaf, even when it has entries of its own.
  return static_cast<std::size_t>(std::ranges::count_if(counts.sub[k], [](std::uint32_t n) { return n > 0; }));
}

// Where the keys of sub-category rows are spelled out: kept, so that a
// steady frame allocates nothing for them.
std::string& key_scratch(tk::Context& ctx) {
  // One string shared by both passes; each sub-category row overwrites it, so a callback must not
  // hold on to the key view after it returns.
  return ctx.data().get_or_insert_with<std::string>(tk::Id::of("lib-category-key"), [] { return std::string(); });
}

// Calls `row(text, key, depth, expand, count)` for the rows shown now, top
// to bottom (`key` spells out the sub-category keys).
template <class F>
void for_each_category_row(const UiState& state, const LibraryCategoryCounts& counts, std::string& key, F&& row) {
  const auto fixed = library_categories();
  // Present even with no favourites, so the column is never without a row.
  row(tr("Favorites"), std::string_view(kFavoritesCategory), 0, CategoryExpand::Leaf,
      static_cast<std::uint32_t>(state.library_favorites.size()));
  for (std::size_t k = 0; k < fixed.size(); ++k) {
    const LibraryCategory& c = fixed[k];
    // A category without entries is no row, as an empty sub-category is not.
    if (counts.top[k] == 0) continue;
    // Settled before the row is drawn, so a click on that row cannot add or remove rows in this
    // pass, whose total height has already been allocated.
    const CategoryExpand expand = filled_subcategories(counts, k) == 0 ? CategoryExpand::Leaf
                                  : is_expanded(state, c.name)        ? CategoryExpand::Expanded
                                                                      : CategoryExpand::Collapsed;
    row(tr(c.name), std::string_view(c.name), 0, expand, counts.top[k]);
    // Opening a category in this frame shows its rows from the next one.
    if (expand != CategoryExpand::Expanded) continue;
    for (std::size_t sub = 0; sub < c.subcategories.size(); ++sub) {
      if (counts.sub[k][sub] == 0) continue;
      // Joined in the same "category/sub-category" form as an entry's path, which is also how the
      // icon table spells its keys.
      key.assign(c.name);
      key += '/';
      key += c.subcategories[sub];
      row(tr(c.subcategories[sub]), std::string_view(key), 1, CategoryExpand::Leaf, counts.sub[k][sub]);
    }
  }
  // Categories outside the fixed list follow at the end as leaves, because their sub-categories
  // are not counted.
  for (std::size_t k = 0; k < counts.other.size(); ++k)
    row(tr(counts.other[k]), std::string_view(counts.other[k]), 0, CategoryExpand::Leaf, counts.other_counts[k]);
}

}  // namespace library_category_detail

float library_category_list_height(tk::Context& ctx, const UiState& state, const LibraryCategoryCounts& counts,
                                   float width) {
  using namespace library_category_detail;
  // Starts one gap short because each row adds a gap after itself: three single-line rows give −1
  // + 3 × 21 = 62, which is three rows and two gaps.
  float height = -kGap;
  for_each_category_row(state, counts, key_scratch(ctx), [&](std::string_view text, std::string_view, int depth, CategoryExpand,
                                                std::uint32_t) { height += category_row_height(ctx, text, depth, width) + kGap; });
  return std::max(height, 0.f);
}

void library_category_list(UiState& state, tk::Ui& ui, const LibraryCategoryCounts& counts) {
  using namespace library_category_detail;
  tk::Context& ctx = ui.ctx();
  const float width = ui.available_width();
  // One block for the whole column, the rows 1 point apart inside it.
  const tk::Rect block = ui.allocate_space({width, library_category_list_height(ctx, state, counts, width)});
  float y = block.min.y;
  for_each_category_row(state, counts, key_scratch(ctx), [&](std::string_view text, std::string_view row_key, int depth,
                                                CategoryExpand expand, std::uint32_t count) {
    // Must be the same sum as in library_category_list_height, or the rows would run past the
    // block or leave space at its end.
    const float h = category_row_height(ctx, text, depth, width);
    category_row_at(state, ui, tk::Rect{{block.min.x, y}, {block.max.x, y + h}}, text, row_key, depth, expand, count);
    y += h + kGap;
  });
}

}  // namespace olv::gui
