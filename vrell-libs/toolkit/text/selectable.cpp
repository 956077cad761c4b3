/*
 * Keeps one LabelSelection in the context's data under a single key, so a selection begun in one
 * label replaces that of another. Each call of selectable_label turns pointer positions into byte
 * offsets through byte_at, which takes row ends from row_ranges, then updates the stored
 * selection, serves copy events and paints. The highlight goes to the layer's painter before the
 * galley, which keeps the text on top.
 */
#include "vrell-libs/toolkit/text/selectable.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "vrell-libs/toolkit/paint/painter.hpp"

namespace vrell::tk::text {
namespace {

const Id kSelectionKey = Id::of("vrell-label-text-selection");

// Byte ranges of the rows: a row ends at its newline, or where the next
// (wrapped) row's first character starts, or at the text's end.
std::vector<std::pair<std::uint32_t, std::uint32_t>> row_ranges(const Galley& g) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  const auto size = static_cast<std::uint32_t>(g.job.text.size());
  // Takes the smallest offset in the row, so the result does not depend on glyphs being stored in
  // byte order.
  auto first_byte = [&](const GalleyRow& row, std::uint32_t fallback) {
    std::uint32_t b = UINT32_MAX;
    for (std::uint32_t i = row.first_glyph; i < row.first_glyph + row.glyph_count; ++i)
      b = std::min(b, g.glyphs[i].byte_offset);
    return b == UINT32_MAX ? fallback : b;
  };
  std::uint32_t start = 0;
  for (std::size_t r = 0; r < g.rows.size(); ++r) {
    std::uint32_t end = size;
    // The newline belongs to no row's range: "a\n\nb" gives (0,1), (2,2) and (3,4), the middle row
    // being empty.
    if (g.rows[r].ends_with_newline) {
      const std::size_t nl = g.job.text.find('\n', start);
      end = nl == std::string::npos ? size : static_cast<std::uint32_t>(nl);
    } else if (r + 1 < g.rows.size()) {
      end = std::max(start, first_byte(g.rows[r + 1], start));
    }
    out.emplace_back(start, end);
    start = g.rows[r].ends_with_newline ? std::min(size, end + 1) : end;
  }
  return out;
}

}  // namespace

std::optional<LabelSelection> label_selection(const Context& ctx) {
  const auto* sel = const_cast<Context&>(ctx).data().get<LabelSelection>(kSelectionKey);
  // Only filters: an empty selection, as a press without a drag leaves it, stays stored but is
  // reported as none.
  if (!sel || sel->empty() || !ctx.widget_rect(sel->label)) return std::nullopt;
  return *sel;
}

bool has_label_text_selection(const Context& ctx) { return label_selection(ctx).has_value(); }

void clear_label_selection(Context& ctx) { ctx.data().remove<LabelSelection>(kSelectionKey); }

std::uint32_t byte_at(const Galley& g, Vec2 pos) {
  if (g.rows.empty()) return 0;
  // Positions above the first row pick the first, and those below the last row pick the last.
  std::size_t r = 0;
  while (r + 1 < g.rows.size() && pos.y >= g.rows[r].rect.bottom()) ++r;
  const GalleyRow& row = g.rows[r];
  const auto [row_begin, row_end] = row_ranges(g)[r];
  // Without glyphs there is no edge to measure, and the unsigned glyph_count - 1 below would wrap
  // around.
  if (row.glyph_count == 0) return row_begin;
  // The glyph edge nearest to the pointer: before a glyph means its byte,
  // after the last one means the row's end.
  std::uint32_t best = row_end;
  // With glyphs spanning 0-10 and 10-20 at bytes 0 and 1, x = 14 gives byte 1 (distance 4 against
  // 6 to the end), while x = 16 gives the row's end, 2.
  float best_d = std::abs(pos.x - g.glyphs[row.first_glyph + row.glyph_count - 1].rect.right());
  for (std::uint32_t i = row.first_glyph; i < row.first_glyph + row.glyph_count; ++i) {
    const float d = std::abs(pos.x - g.glyphs[i].rect.left());
    if (d < best_d) {
      best_d = d;
      best = g.glyphs[i].byte_offset;
    }
  }
  return best;
}

Response selectable_label(Context& ctx, LayerId layer, Id id, Vec2 pos, const std::shared_ptr<const Galley>& galley,
                          Color32 selection_fill) {
  const Rect rect = Rect::from_min_size(pos, galley ? galley->size : Vec2{});
  Response resp = ctx.interact(rect, id, Sense{false, true, false}, layer);
  ctx.describe_widget(resp, AccessRole::Label, galley ? std::string_view(galley->job.text) : std::string_view());
  if (!galley) return resp;
  IdTypeMap& mem = ctx.data();
  InputState& input = ctx.input_mut();

  // A press starts a selection here, or ends one held by this label.
  bool pressed = false;
  for (const Event& e : input.events())
    if (const auto* b = std::get_if<ev::PointerButton>(&e); b && b->pressed) pressed = true;
  if (pressed) {
    const LabelSelection* sel = mem.get<LabelSelection>(kSelectionKey);
    // Anchor and cursor start equal, so nothing is highlighted or copied until a drag moves the
    // cursor.
    if (resp.is_pointer_button_down_on) {
      const auto origin = input.pointer().press_origin();
      // The press origin keeps the anchor where the button went down even if the pointer has moved
      // since; without one, the label's top-left corner is used.
      const std::uint32_t at = byte_at(*galley, (origin ? *origin : pos) - pos);
      mem.insert(kSelectionKey, LabelSelection{id, at, at});
    } else if (sel && sel->label == id) {
      clear_label_selection(ctx);
    }
  }
  // Looked up again because the press handling above may have inserted or removed the entry.
  LabelSelection* sel = mem.get<LabelSelection>(kSelectionKey);
  if (sel && sel->label == id) {
    const auto size = static_cast<std::uint32_t>(galley->job.text.size());
    // The offsets persist between frames while the text may have become shorter; substr below
    // throws if its start lies past the end.
    sel->anchor = std::min(sel->anchor, size);
    sel->cursor = std::min(sel->cursor, size);
    if (resp.dragged && resp.drag_button == PointerButton::Primary) {
      if (const auto p = input.pointer().interact_pos()) sel->cursor = byte_at(*galley, *p - pos);
    }
    if (!sel->empty()) {
      // Copy (and cut, which cannot remove label text) takes the selection.
      auto& events = input.events_mut();
      const auto it = std::find_if(events.begin(), events.end(), [](const Event& e) {
        return std::holds_alternative<ev::Copy>(e) || std::holds_alternative<ev::Cut>(e);
      });
      if (it != events.end()) {
        ctx.copy_text(galley->job.text.substr(sel->begin(), sel->end() - sel->begin()));
        // Takes out every copy and cut event, not just the one found, so code reading the input
        // later in the frame does not copy something else.
        std::erase_if(events, [](const Event& e) {
          return std::holds_alternative<ev::Copy>(e) || std::holds_alternative<ev::Cut>(e);
        });
      }
      // The selected glyphs' extent per row, behind the text.
      Painter painter = ctx.layer_painter(layer);
      for (const GalleyRow& row : galley->rows) {
        // The reversed infinities mark a row with no selected glyph: x0 stays above x1 and no
        // rectangle is drawn.
        float x0 = INFINITY, x1 = -INFINITY;
        for (std::uint32_t i = row.first_glyph; i < row.first_glyph + row.glyph_count; ++i) {
          const Glyph& gl = galley->glyphs[i];
          if (gl.byte_offset < sel->begin() || gl.byte_offset >= sel->end()) continue;
          x0 = std::min(x0, gl.rect.left());
          x1 = std::max(x1, gl.rect.right());
        }
        if (x0 < x1)
          painter.rect_filled(Rect{{pos.x + x0, pos.y + row.rect.top()}, {pos.x + x1, pos.y + row.rect.bottom()}}, {},
                              selection_fill);
      }
    }
  }
  ctx.layer_painter(layer).galley(pos, galley);
  return resp;
}

}  // namespace vrell::tk::text
