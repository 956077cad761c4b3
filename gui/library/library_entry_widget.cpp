/*
 * Draws library entries as list rows or as a strip of tiles and turns clicks, keys and drags on
 * them into reports. The drawing call allocates a rectangle per index, and each entry is then
 * interacted with, painted, offered as a drag source and checked for activation. Results leave
 * through the slot pointers of the row context shared by the whole pass, so a null slot switches
 * its gesture off. One usability test drives opacity, dragging and activation, and the tooltip
 * walks the same conditions to give the reason.
 */
#include "gui/library/library_entry_widget.hpp"
#include "gui/graph/node_title.hpp"

#include <algorithm>
#include <variant>

#include "gui/function/function_library.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/library/library_category_list.hpp"
#include "gui/library/library_lists.hpp"
#include "gui/thumbs/thumbnails.hpp"
#include "gui/widgets/widgets.hpp"
#include "nodes/catalogue.hpp"
#include "vrell-libs/toolkit/widgets/drag_drop.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace library_entry_detail {

using Kind = LibraryEntryKind;

constexpr float kUnusableOpacity = 0.4f;
constexpr float kUnusableLabel = 0.55f;
constexpr tk::Color32 kWarningLabel = tk::Color32::rgb(255, 90, 180);

// A path without a slash comes back whole, and "Texture generators/Patterns" gives "Texture
// generators". The result is a view into the argument, so the string behind it must outlive it.
std::string_view top_level(std::string_view category) {
  const std::size_t slash = category.find('/');
  return slash == std::string_view::npos ? category : category.substr(0, slash);
}

bool is_dot_node(const LibraryEntry& e) {
  const auto* node = std::get_if<Kind::Node>(&e.kind.value);
  return node != nullptr && node->definition == "dot";
}

// Gives the untranslated text, which the tooltip passes through tr. Any has no message because it
// never blocks an entry.
std::string_view canvas_message(LibraryCanvas canvas) {
  switch (canvas) {
    case LibraryCanvas::Material: return "Open a graph to add this";
    case LibraryCanvas::Function: return "Open a function graph or a processor's function to add this";
    case LibraryCanvas::Pattern: return "Open an FX-Map to add this";
    case LibraryCanvas::Any: break;
  }
  return {};
}

// Kinds other than operations pass before the list is looked at, so an empty list rejects
// operations only.
bool operation_listed(const LibraryEntry& e, std::span<const std::string_view> operations) {
  const auto* op = std::get_if<Kind::Operation>(&e.kind.value);
  if (op == nullptr) return true;
  return std::ranges::find(operations, std::string_view(op->operation)) != operations.end();
}

bool is_favourite(std::span<const std::string> favorites, const std::string& id) {
  return std::ranges::find(favorites, id) != favorites.end();
}

// The icon square: 22 points at (2, 2) in a list row, 68 at (5, 4) on a tile.
tk::Rect icon_square(const tk::Rect& widget, bool list) {
  // The insets fit the sizes in use: 2 + 22 + 2 fills the 26-point list row, and 5 + 68 + 5 fills
  // the default 78-point tile. The numbers are fixed, so another tile width would leave the icon
  // off centre.
  return list ? tk::Rect::from_min_size(widget.min + tk::Vec2{2.f, 2.f}, {22.f, 22.f})
              : tk::Rect::from_min_size(widget.min + tk::Vec2{5.f, 4.f}, {68.f, 68.f});
}

void paint_entry(tk::Ui& ui, const tk::Response& r, const LibraryEntry& e, const LibraryRowContext& row, bool usable) {
  const tk::Painter p = ui.painter();
  const tk::Rect w = r.rect;
  // The slot may be absent, or present with nothing selected; both are tested before the id is
  // read.
  const bool selected = row.selected != nullptr && *row.selected && **row.selected == e.id;
  if (selected) p.rect_filled(w, tk::CornerRadius::same(6.f), row.selection_fill);
  else if (r.hovered) p.rect_filled(w, tk::CornerRadius::same(6.f), row.hover_fill);

  const float opacity = usable ? 1.f : kUnusableOpacity;
  const tk::Rect icon = icon_square(w, row.list);
  const auto* node = std::get_if<Kind::Node>(&e.kind.value);
  // A node with a note takes its category's colour and gets no thumbnail, so its definition is not
  // looked up for either.
  const bool node_ok = node != nullptr && !e.note;
  tk::Color32 accent = node_ok ? node_color(node->definition) : library_category_color(e.category);
  std::optional<tk::TextureId> thumb;
  if (node_ok && node->definition != "dot" && row.thumbnails != nullptr)
    thumb = library_thumbnail(*row.thumbnails, ui.ctx(), node->definition);
  // Library graphs have their picture under their entry's id.
  if (!e.note && row.thumbnails != nullptr && std::holds_alternative<Kind::Instance>(e.kind.value))
    thumb = library_thumbnail(*row.thumbnails, ui.ctx(), e.id);
  if (thumb) {
    p.image(*thumb, icon, tk::Rect{{0.f, 0.f}, {1.f, 1.f}}, tk::Color32::white().gamma_multiply(opacity));
  } else {
    // The plate stands in whenever no picture was obtained. Its factors multiply: an unusable
    // entry's plate has 0.7 * 0.4 = 0.28.
    p.rect_filled(icon, tk::CornerRadius::same(4.f), accent.gamma_multiply(0.7f * opacity));
    p.text(icon.center(), tk::Align2::center_center(), library_entry_glyph(e),
           tk::FontId{icon.width() * 0.42f, tk::FontFamily::Proportional},
           tk::Color32::white().gamma_multiply(opacity));
  }
  // The accent bar along the icon's bottom edge.
  p.rect_filled(tk::Rect{{icon.min.x, icon.max.y - 3.f}, icon.max}, tk::CornerRadius{}, accent.gamma_multiply(opacity));
  // The note badge needs room, so the 68-point tile icon gets it and the 22-point list icon does
  // not. Its centre is 9 points from the top and right edges with a radius of 7, leaving a 2-point
  // margin.
  if (e.note && icon.width() > 30.f) {
    const tk::Vec2 c{icon.max.x - 9.f, icon.min.y + 9.f};
    p.circle_filled(c, 7.f, tk::Color32::black_alpha(160));
    p.text(c, tk::Align2::center_center(), "\uE19A", tk::FontId{10.f, tk::FontFamily::Proportional},
           tk::Color32::white());
  }

  // The warning colour also applies to unusable entries, only dimmed.
  const tk::Color32 label_colour =
      (e.warning ? kWarningLabel : row.label_text).gamma_multiply(usable ? 1.f : kUnusableLabel);
  const std::string_view label = tr(e.label);
  if (row.list) {
    // The 34 points are the 30 before the text and 4 after it; the max keeps a very narrow row
    // from asking for a negative width.
    const auto galley = ui.ctx().layout(label, tk::FontId{11.5f, tk::FontFamily::Proportional}, label_colour,
                                        std::max(0.f, w.width() - 34.f), true);
    p.galley({w.min.x + 30.f, w.center().y - galley->size.y * 0.5f}, galley);
  } else {
    // Wrapped to the part of the tile that shows, and kept inside it: a
    // column narrower than a tile (beside a scroll bar) cuts off the tile's
    // right edge, not the label's last letters.
    const tk::Rect shown = w.intersect(ui.clip_rect());
    const auto galley = p.layout(label, tk::FontId{10.5f, tk::FontFamily::Proportional}, label_colour,
                                 std::max(0.f, std::min(w.width(), shown.width()) - 4.f));
    // Centres the label, pulls it left until it ends 2 points inside the visible part, then lets
    // the tile's left margin win if both cannot hold. With a tile at x = 0 showing 60 of its 78
    // points, a 50-point label would centre at 14 and moves to 60 - 2 - 50 = 8.
    const float x = std::max(std::min(w.center().x - galley->size.x * 0.5f, shown.max.x - 2.f - galley->size.x),
                             w.min.x + 2.f);
    // Clipped to the tile because wrapping limits only the width: in the default tile the label
    // starts 75 points down, and lines beyond the remaining 25 are cut.
    p.with_clip_rect(w).galley({x, icon.max.y + 3.f}, galley);
  }
  if (is_favourite(row.favorites, e.id))
    p.text({w.max.x - 8.f, w.min.y + 9.f}, tk::Align2::center_center(), "\uE46A",
           tk::FontId{10.f, tk::FontFamily::Proportional}, row.star);
}

// The entry's drag payload; pattern entries have none.
void offer_drag(tk::Context& ctx, const tk::Response& r, const LibraryEntry& e) {
  if (std::holds_alternative<Kind::Pattern>(e.kind.value)) return;
  const std::string_view label = tr(e.label);
  if (const auto* op = std::get_if<Kind::Operation>(&e.kind.value)) {
    tk::drag_source(ctx, r, FunctionAddEntry{FunctionAddEntry::Operation{op->operation}}, label);
  } else if (const auto* fn = std::get_if<Kind::FunctionInstance>(&e.kind.value)) {
    tk::drag_source(ctx, r, FunctionAddEntry{FunctionAddEntry::LibraryFunction{fn->package, fn->graph}}, label);
  } else {
    // Every kind without a branch above ends here and carries just its entry id, so a new kind
    // needing another payload must get its own branch.
    tk::drag_source(ctx, r, LibraryEntryPayload{e.id}, label);
  }
}

void draw_entry(tk::Ui& ui, tk::Rect rect, const LibraryEntry& e, LibraryRowContext& row) {
  // Computed once so that painting, dragging, activation and the menu agree within the frame.
  const bool usable = library_entry_usable(e, row.editor, row.operations);
  // Space selects the entry as a click does; Enter adds it as a double click does.
  tk::Response r = ui.interact(rect, ui.make_id(e.id), tk::Sense::click_and_drag().without_enter());
  ui.ctx().describe_widget(r, tk::AccessRole::Button, e.label);
  if (row.selected != nullptr) ui.ctx().access_node(r.id).selected = *row.selected && **row.selected == e.id;
  paint_entry(ui, r, e, row, usable);
  tk::paint_focus_ring(ui, r, tk::CornerRadius::same(6.f), row.label_text);
  if (r.hovered && ui.ctx().tooltip_due(r))
    tk::on_hover_text(ui, r, library_entry_tooltip(e, row.editor, row.operations));

  // Selection does not depend on usability, and a secondary click selects too, so the context menu
  // belongs to the selected entry.
  if ((r.primary_clicked() || r.secondary_clicked()) && row.selected != nullptr) *row.selected = e.id;
  if (usable && (r.drag_started || r.dragged)) offer_drag(ui.ctx(), r, e);
  // Focus is tested first so that an unfocused entry does not consume the key. An unusable focused
  // entry still consumes Enter and is selected, but not activated.
  const bool entered = r.has_focus && ui.ctx().input_mut().consume_key(tk::Modifiers::none(), tk::Key::Enter);
  if (entered && row.selected != nullptr) *row.selected = e.id;
  // Stores a copy of the entry, so the report does not depend on the entry list staying unchanged.
  if (usable && (r.double_clicked_by(tk::PointerButton::Primary) || entered) && row.activated != nullptr)
    *row.activated = e;
  // The menu callback dereferences both slots, so a row lacking either has no context menu.
  // Unusable entries still get one.
  if (row.activated != nullptr && row.favorite_toggle != nullptr) {
    tk::context_menu(ui, r, [&](tk::Ui& menu) {
      library_entry_menu(menu, e, usable, row.favorites, *row.activated, *row.favorite_toggle);
    });
  }
}

}  // namespace library_entry_detail

bool library_entry_usable(const LibraryEntry& entry, LibraryCanvas editor,
                          std::span<const std::string_view> operations) {
  using namespace library_entry_detail;
  if (entry.note) return false;
  if (entry.canvas != LibraryCanvas::Any && entry.canvas != editor) return false;
  return operation_listed(entry, operations);
}

std::string library_entry_tooltip(const LibraryEntry& entry, LibraryCanvas editor,
                                  std::span<const std::string_view> operations) {
  using namespace library_entry_detail;
  std::string text = entry.label;
  text += '\n';
  text += tr(entry.category);
  auto paragraph = [&](std::string_view p) {
    text += "\n\n";
    text += p;
  };
  if (!entry.description.empty()) paragraph(entry.description);
  // The chain follows the order of library_entry_usable, so the first failing check supplies the
  // text. An entry with both a note and a foreign canvas shows only the note, and a warning
  // appears only on a usable entry.
  if (entry.note) paragraph(*entry.note);
  else if (entry.canvas != LibraryCanvas::Any && entry.canvas != editor) paragraph(tr(canvas_message(entry.canvas)));
  else if (!operation_listed(entry, operations)) paragraph(tr("This function can't use this node"));
  else if (entry.warning) paragraph(*entry.warning);
  return text;
}

tk::Color32 library_category_color(std::string_view category) {
  using namespace library_entry_detail;
  const std::string_view top = top_level(category);
  // Names are compared exactly and untranslated; a category that matches none of them gets the
  // grey at the end.
  if (top == "Values" || top == "Functions" || top == "Function nodes" || top == "OLVF functions")
    return tk::Color32::rgb(74, 90, 138);
  if (top == "Filters") return tk::Color32::rgb(59, 127, 76);
  if (top == "3D view") return tk::Color32::rgb(138, 118, 47);
  if (top == "PBR materials" || top == "Material filters") return tk::Color32::rgb(58, 102, 176);
  // The ending is tested on the full path, since the top-level part no longer contains it.
  if (top == "Texture generators")
    return category.ends_with("Patterns") ? tk::Color32::rgb(179, 90, 44) : tk::Color32::rgb(168, 60, 52);
  if (top == "Spline & Path tools") return tk::Color32::rgb(47, 134, 138);
  if (top == "Mesh-based generators") return tk::Color32::rgb(122, 79, 158);
  return tk::Color32::rgb(92, 98, 110);
}

std::string_view library_entry_glyph(const LibraryEntry& entry) {
  using namespace library_entry_detail;
  if (is_dot_node(entry)) return "\uECE0";
  if (std::holds_alternative<Kind::Comment>(entry.kind.value)) return "\uE17A";
  if (std::holds_alternative<Kind::Frame>(entry.kind.value)) return "\uE626";
  if (std::holds_alternative<Kind::Pin>(entry.kind.value)) return "\uE3E2";
  return library_category_icon(entry.category);
}

void draw_library_entries(std::span<const LibraryEntry> entries, std::span<const std::uint32_t> indices,
                          LibraryRowContext& row, tk::Ui& ui) {
  using namespace library_entry_detail;
  const tk::Rect avail = ui.available_rect();
  if (row.list) {
    for (std::uint32_t i : indices) {
      // Indices are not range-checked here, so each must be below the size of entries.
      const tk::Rect rect = ui.allocate_space({avail.width(), 26.f});
      draw_entry(ui, rect, entries[i], row);
    }
    return;
  }
  // One row of tiles, 4 points apart.
  const tk::Rect band = ui.allocate_space({avail.width(), row.tile.y});
  // Tiles never wrap, so the caller must pass only as many indices as fit. With the default width
  // they start at 0, 82 and 164 points from the band's left edge.
  float x = band.min.x;
  for (std::uint32_t i : indices) {
    draw_entry(ui, tk::Rect::from_min_size({x, band.min.y}, row.tile), entries[i], row);
    x += row.tile.x + 4.f;
  }
}

}  // namespace olv::gui
