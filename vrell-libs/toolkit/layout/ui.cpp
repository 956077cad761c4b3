/*
 * Places widgets one after another in a region and tracks the room they take. A widget of known
 * size goes through `place`, which fills the next grid cell or moves a main-axis cursor, then
 * grows the used rectangle and the wanted corner. A child region runs on its own copy of this
 * state, and its parent learns the result through `advance_past`. A grid works across frames: its
 * region points at the `GridState` inside the `Grid`, cells record their sizes there, and the end
 * of the grid stores them as the starting sizes for the next frame.
 */
#include "vrell-libs/toolkit/layout/ui.hpp"

#include <algorithm>
#include <cmath>

namespace vrell::tk {

Ui::Ui(Context& ctx, LayerId layer, Id id, Rect max_rect, Layout layout, Rect clip)
    : ctx_(&ctx), layer_(layer), id_(id), max_rect_(max_rect), layout_(layout), clip_(clip) {
  row_top_ = max_rect.min.y;
  cursor_ = layout.main_dir == Direction::TopDown      ? max_rect.min.y
            : layout.main_dir == Direction::LeftToRight ? max_rect.min.x
                                                        : max_rect.max.x;
  // With centred cross alignment, a 14 high label in a row at least 20 high sits 3 down, in line
  // with a 20 high control placed after it.
  if (layout.is_horizontal()) row_min_height_ = ctx.style().spacing.interact_size.y;
}

Rect Ui::min_rect() const {
  // `used_` starts as the empty rectangle, whose corners are no use to callers. They get a
  // zero-size one at the starting corner instead, which `advance_past` counts as taking no room
  // outside a grid.
  if (used_.is_empty()) {
    const Vec2 origin{layout_.main_dir == Direction::RightToLeft ? max_rect_.max.x : max_rect_.min.x, max_rect_.min.y};
    return Rect::from_min_size(origin, {0.f, 0.f});
  }
  return used_;
}

Rect Ui::available_rect() const {
  const Vec2 sp = style().spacing.item_spacing;
  if (grid_) {
    const float x = grid_->col_x(grid_->col);
    // Zero means the column has no width yet, neither from a cell nor from the minimum, and the
    // cell is then offered everything up to the region's edge.
    const float w = grid_->width_of(grid_->col);
    // A column remembers its widest cell, and a cell that fills its column
    // is as wide as that: left alone, a width taken when the column started
    // further left (the label column was narrower, a scroll bar had not yet
    // appeared) would carry the cell past the grid's right edge in every
    // later frame. A column that starts inside the region ends at its edge.
    float right = w > 0.f ? x + w : max_rect_.max.x;
    // A column at 100 remembered as 80 wide, in a region ending at 150, offers 50. A column that
    // starts past the edge keeps its remembered width, since clamping it would put the right side
    // left of `x`.
    if (x < max_rect_.max.x) right = std::min(right, max_rect_.max.x);
    return {{x, grid_->row_top}, {right, max_rect_.max.y}};
  }
  // The spacing is added under the same conditions as in `place`, so a child region starts where a
  // widget would. A wrapping row reports only what is left of the current row.
  switch (layout_.main_dir) {
    case Direction::TopDown:
      return {{max_rect_.min.x, cursor_ + (any_ ? sp.y : 0.f)}, max_rect_.max};
    case Direction::LeftToRight:
      return {{cursor_ + (any_in_row_ ? sp.x : 0.f), row_top_}, max_rect_.max};
    case Direction::RightToLeft:
      return {{max_rect_.min.x, row_top_}, {cursor_ - (any_in_row_ ? sp.x : 0.f), max_rect_.max.y}};
  }
  return max_rect_;
}

void Ui::add_space(float amount) {
  // Written as a negation so that NaN is turned away along with zero and negative amounts.
  if (!(amount > 0.f)) return;
  switch (layout_.main_dir) {
    // Only the cursor moves: the used rectangle takes in the gap once something is placed after
    // it, and the item spacing still comes on top. From 50, a space of 10 and a spacing of 4 put
    // the next widget at 64.
    case Direction::TopDown: cursor_ += amount; break;
    case Direction::LeftToRight: cursor_ += amount; break;
    case Direction::RightToLeft: cursor_ -= amount; break;
  }
}

void Ui::set_min_width(float width) {
  const Rect r = min_rect();
  // A zero-height strip widens the used rectangle without moving the cursor. Right-to-left regions
  // are anchored at the right, so there the strip reaches leftwards.
  const float x0 = layout_.main_dir == Direction::RightToLeft ? r.max.x - width : r.min.x;
  used_ = used_.union_with(Rect::from_min_size({x0, r.min.y}, {width, 0.f}));
  note_wanted({max_rect_.min.x + width, r.min.y});
}

Rect Ui::wanted_rect() const {
  const Rect used = min_rect();
  Vec2 max{std::max(used.max.x, max_rect_.min.x), std::max(used.max.y, max_rect_.min.y)};
  // Content anchored at the right is measured from there and mirrored to the left corner: in a
  // region from 0 to 300 used from 220 on, the wanted right side is 80.
  if (layout_.main_dir == Direction::RightToLeft) max.x = max_rect_.min.x + std::max(0.f, max_rect_.max.x - used.min.x);
  if (want_max_) max = Vec2{std::max(max.x, want_max_->x), std::max(max.y, want_max_->y)};
  return Rect{max_rect_.min, max};
}

void Ui::note_wanted(Vec2 max_corner) {
  // The corner only ever moves outwards, so an infinite one would stay for the rest of the
  // region's life.
  if (!std::isfinite(max_corner.x) || !std::isfinite(max_corner.y)) return;
  want_max_ = want_max_ ? Vec2{std::max(want_max_->x, max_corner.x), std::max(want_max_->y, max_corner.y)} : max_corner;
}

// `frame` is the room the layout counts as used and `r` the widget's own rectangle within it,
// which is returned. Negative and NaN sizes become zero.
Rect Ui::place(Vec2 size) {
  size.x = std::max(0.f, size.x);
  size.y = std::max(0.f, size.y);
  const Vec2 sp = style().spacing.item_spacing;
  Rect frame, r;

  if (grid_) {
    GridState& g = *grid_;
    const auto c = static_cast<std::size_t>(g.col);
    const auto row = static_cast<std::size_t>(g.row);
    if (g.cur_widths.size() <= c) g.cur_widths.resize(c + 1, 0.f);
    if (g.cur_heights.size() <= row) g.cur_heights.resize(row + 1, 0.f);
    const float prev_h = row < g.row_heights.size() ? g.row_heights[row] : 0.f;
    const float frame_h = std::max(prev_h, size.y);
    const float x = g.col_x(g.col);
    // Rows count from 0, so the odd ones are striped. The slot is reserved before the cell's
    // rectangle is handed out, so what is then painted there lies above it; `end_row` fills it
    // once the row's size is known.
    if (g.striped && g.col == 0 && g.row % 2 == 1 && !g.stripe_slot) {
      g.stripe_painter = painter();
      g.stripe_slot = g.stripe_painter->reserve();
    }
    frame = Rect::from_min_size({x, g.row_top}, {size.x, frame_h});
    // Cells are centred against last frame's row height where that is larger: a 12 high cell in a
    // row remembered as 20 sits 4 down. A taller cell later in a new row cannot move those already
    // placed; they are centred in the next frame.
    r = Rect::from_min_size({x, g.row_top + (frame_h - size.y) * 0.5f}, size);
    // The cell's own size is recorded, not the remembered one, or columns and rows could never
    // shrink again.
    g.cur_widths[c] = std::max(g.cur_widths[c], size.x);
    g.cur_heights[row] = std::max(g.cur_heights[row], size.y);
    ++g.col;
    used_ = used_.union_with(frame);
    note_wanted(frame.max);
    return r;
  }

  // Offset across the main direction for a size `s` between `lo` and `hi`. An oversized centred
  // widget sticks out equally on both sides: 120 in 0..100 starts at -10.
  const auto cross = [&](float lo, float hi, float s) {
    switch (layout_.cross_align) {
      case Align::Min: return lo;
      case Align::Center: return lo + (hi - lo - s) * 0.5f;
      case Align::Max: return hi - s;
    }
    return lo;
  };

  switch (layout_.main_dir) {
    case Direction::TopDown: {
      const float y = cursor_ + (any_ ? sp.y : 0.f);
      // Justifying widens a widget but never narrows it: one wider than the region keeps its size
      // and runs past the right edge.
      const float w = layout_.cross_justify ? std::max(size.x, max_rect_.width()) : size.x;
      const float x = layout_.cross_justify ? max_rect_.min.x : cross(max_rect_.min.x, max_rect_.max.x, w);
      r = frame = Rect::from_min_size({x, y}, {w, size.y});
      cursor_ = y + size.y;
      any_ = true;
      // The widget's own width from the region's left edge: a centred or
      // justified widget wants no more than that.
      note_wanted({max_rect_.min.x + size.x, frame.max.y});
      break;
    }
    case Direction::LeftToRight:
    case Direction::RightToLeft: {
      const bool ltr = layout_.main_dir == Direction::LeftToRight;
      float edge = ltr ? cursor_ + (any_in_row_ ? sp.x : 0.f) : cursor_ - (any_in_row_ ? sp.x : 0.f);
      const bool overflows = ltr ? edge + size.x > max_rect_.max.x : edge - size.x < max_rect_.min.x;
      // The first widget of a row never wraps, however wide, as that would only leave an empty row
      // above it. With a right edge of 200, a 50 wide widget due at 180 goes to the next row.
      if (layout_.main_wrap && any_in_row_ && overflows) {
        row_top_ += row_height_ + sp.y;
        row_height_ = 0.f;
        edge = ltr ? max_rect_.min.x : max_rect_.max.x;
      }
      const float frame_h = std::max(size.y, row_min_height_);
      const float x = ltr ? edge : edge - size.x;
      frame = Rect::from_min_size({x, row_top_}, {size.x, frame_h});
      r = Rect::from_min_size({x, cross(row_top_, row_top_ + frame_h, size.y)}, size);
      // The cursor stops at the widget's far edge without spacing, which is added only when
      // another widget follows.
      cursor_ = ltr ? x + size.x : x;
      row_height_ = std::max(row_height_, frame_h);
      any_in_row_ = true;
      any_ = true;
      note_wanted({ltr ? frame.max.x : max_rect_.min.x + (max_rect_.max.x - frame.min.x), frame.max.y});
      break;
    }
  }
  used_ = used_.union_with(frame);
  return r;
}

Rect Ui::allocate_space(Vec2 desired) { return place(desired); }

Response Ui::allocate_response(Vec2 desired, Sense sense) {
  return allocate_response_with_id(desired, next_auto_id(), sense);
}

Response Ui::allocate_response_with_id(Vec2 desired, Id id, Sense sense) {
  return interact(place(desired), id, sense);
}

void Ui::advance_past(Rect rect) {
  if (rect.is_empty()) return;
  if (grid_) {
    // Only the size matters here, as the cell's position comes from the column and row.
    place(rect.size());  // an empty child is an empty cell
    return;
  }
  // A child that placed nothing takes no room (and no spacing).
  if (rect.width() <= 0.f && rect.height() <= 0.f) return;
  switch (layout_.main_dir) {
    case Direction::TopDown:
      // The cursor never moves back, so a rectangle lying over room already used does not make
      // later widgets overlap it.
      cursor_ = std::max(cursor_, rect.max.y);
      any_ = true;
      break;
    case Direction::LeftToRight:
      // A rectangle that begins below the current row is taken as the start of a new one, so the
      // row's height is measured afresh from its top.
      if (layout_.main_wrap && any_in_row_ && rect.min.y > row_top_ + row_height_) {
        row_top_ = rect.min.y;
        row_height_ = 0.f;
      }
      cursor_ = std::max(cursor_, rect.max.x);
      row_height_ = std::max(row_height_, rect.max.y - row_top_);
      any_in_row_ = any_ = true;
      break;
    case Direction::RightToLeft:
      cursor_ = std::min(cursor_, rect.min.x);
      row_height_ = std::max(row_height_, rect.max.y - row_top_);
      any_in_row_ = any_ = true;
      break;
  }
  used_ = used_.union_with(rect);
}

Response Ui::interact(Rect rect, Id id, Sense sense) {
  Response r = ctx_->interact(rect, id, sense, layer_, enabled_, clip_);
  return r;
}

Ui Ui::child_in(Rect max_rect, Layout layout) {
  // `grid_` is not handed down: widgets inside a cell's child region follow that region's own
  // layout, and the child as a whole becomes one cell when it is passed to `advance_past`.
  Ui c(*ctx_, layer_, id_, max_rect, layout, clip_);
  c.enabled_ = enabled_;
  c.nav_ = nav_;
  return c;
}

void Ui::end_row() {
  if (grid_) {
    GridState& g = *grid_;
    const auto row = static_cast<std::size_t>(g.row);
    const float prev_h = row < g.row_heights.size() ? g.row_heights[row] : 0.f;
    const float cur_h = row < g.cur_heights.size() ? g.cur_heights[row] : 0.f;
    // A row without cells still gets an entry of 0, so that the index stays the row number.
    if (g.cur_heights.size() <= row) g.cur_heights.resize(row + 1, 0.f);
    // The same maximum `place` used for centring, so a row that lost its tallest cell keeps last
    // frame's height for this frame.
    const float row_h = std::max(prev_h, cur_h);
    if (g.stripe_slot) {
      // Across all columns (as wide as the last frame's or this one's),
      // reaching half the spacing beyond the cells.
      const int cols = static_cast<int>(std::max(g.col_widths.size(), g.cur_widths.size()));
      const float right = cols > 0 ? g.col_x(cols - 1) + g.width_of(cols - 1) : g.left;
      const Rect r{{g.left - g.spacing.x * 0.5f, g.row_top - g.spacing.y * 0.5f},
                   {right + g.spacing.x * 0.5f, g.row_top + row_h + g.spacing.y * 0.5f}};
      RectShape bg;
      bg.rect = r;
      bg.fill = g.stripe_color;
      g.stripe_painter->set(*g.stripe_slot, bg);
      // Frees the slot so that the next striped row reserves its own.
      g.stripe_slot.reset();
    }
    g.row_top += row_h + g.spacing.y;
    ++g.row;
    g.col = 0;
    return;
  }
  // In a wrapping row: start the next row.
  if (layout_.is_horizontal() && any_in_row_) {
    // A row with nothing in it is not ended, so repeated calls leave no blank rows. In a grid,
    // each call does move down by at least the spacing.
    row_top_ += row_height_ + style().spacing.item_spacing.y;
    row_height_ = 0.f;
    any_in_row_ = false;
    cursor_ = layout_.main_dir == Direction::LeftToRight ? max_rect_.min.x : max_rect_.max.x;
  }
}

// The larger of last frame's and this frame's width keeps a column from narrowing halfway down.
// With 60 remembered, a cell of 40 leaves it at 60, while one of 80 widens it at once and shifts
// the columns to its right from then on.
float GridState::width_of(int c) const {
  const auto i = static_cast<std::size_t>(c);
  const float prev = i < col_widths.size() ? col_widths[i] : 0.f;
  const float cur = i < cur_widths.size() ? cur_widths[i] : 0.f;
  return std::max({prev, cur, min_col_width});
}

float GridState::col_x(int c) const {
  float x = left;
  for (int i = 0; i < c; ++i) x += width_of(i) + spacing.x;
  return x;
}

namespace {
// The part of a grid that outlives the frame, kept in the context's data under the grid's id.
struct StoredGrid {
  std::vector<float> col_widths, row_heights;
};
}  // namespace

Ui Grid::begin(Ui& parent) {
  const Id id = parent.make_id(salt_);
  Ui g = parent.child(Layout::left_to_right());
  // The grid's id becomes the scope of the widgets in it and is also the key `end` stores the
  // sizes under, so two grids in one scope need different salts.
  g.id_ = id;
  // Starts from a clean state, so that one `Grid` can be shown more than once.
  state_ = {};
  if (const auto* stored = parent.ctx().data().get<StoredGrid>(id)) {
    state_.col_widths = stored->col_widths;
    state_.row_heights = stored->row_heights;
  }
  state_.spacing = spacing_.value_or(parent.style().spacing.item_spacing);
  state_.min_col_width = min_col_width_;
  state_.striped = striped_;
  state_.stripe_color = parent.style().visuals.faint_bg_color;
  state_.left = g.max_rect_.min.x;
  state_.row_top = g.max_rect_.min.y;
  // Counts the announced columns from the start, so stripes span them even where no cell has been
  // placed yet.
  if (num_columns_ > 0) state_.cur_widths.resize(static_cast<std::size_t>(num_columns_), 0.f);
  // The region points into this `Grid`, which must stay where it is until `end` clears the
  // pointer.
  g.grid_ = &state_;
  return g;
}

void Grid::end(Ui& parent, Ui& g) {
  // Closes a last row the caller left open, so that its height and stripe are not lost.
  if (state_.col > 0) g.end_row();
  // On the first frame nothing is stored, so any column at all counts as a change and asks for a
  // second frame with the real widths.
  bool changed = state_.cur_widths.size() != state_.col_widths.size();
  for (std::size_t i = 0; !changed && i < state_.cur_widths.size(); ++i)
    changed = state_.cur_widths[i] != state_.col_widths[i];
  // Columns only grow within a frame; when they shrank or grew, the next
  // frame lays the grid out again with the new widths.
  if (changed) parent.ctx().request_repaint();
  // Only this frame's sizes are kept. If a 120 wide cell goes away and the rest need 80, this
  // frame still uses 120 and the next one 80.
  parent.ctx().data().insert(g.id_, StoredGrid{state_.cur_widths, state_.cur_heights});
  g.grid_ = nullptr;
  parent.advance_past(g.min_rect());
}

}  // namespace vrell::tk
