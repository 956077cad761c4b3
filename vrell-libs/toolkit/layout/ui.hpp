#pragma once
// A layout region: where the next widget goes. A `Ui` has a maximum
// rectangle, a direction (top-down, left-to-right, right-to-left, optionally
// wrapping), a cursor that advances as widgets are placed, and the
// rectangle used so far. Child regions are laid out inside the remaining
// space and then take the room they used in their parent. A region can also
// be a grid, whose cells are the widgets placed in it.
#include <array>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vrell-libs/toolkit/core/context.hpp"

namespace vrell::tk {

enum class Direction : std::uint8_t { TopDown, LeftToRight, RightToLeft };

struct Layout {
  Direction main_dir = Direction::TopDown;
  // Rows break when the next widget would cross the maximum width.
  bool main_wrap = false;
  // Placement across the main direction: for rows, Center centres every
  // widget vertically in the row.
  Align cross_align = Align::Min;
  // Widgets take the whole width of a top-down region.
  bool cross_justify = false;

  static constexpr Layout top_down(Align cross = Align::Min) { return {Direction::TopDown, false, cross, false}; }
  static constexpr Layout left_to_right(Align cross = Align::Center) { return {Direction::LeftToRight, false, cross, false}; }
  static constexpr Layout right_to_left(Align cross = Align::Center) { return {Direction::RightToLeft, false, cross, false}; }
  constexpr Layout with_main_wrap(bool w) const { Layout l = *this; l.main_wrap = w; return l; }
  constexpr Layout with_cross_justify(bool j) const { Layout l = *this; l.cross_justify = j; return l; }
  constexpr bool is_horizontal() const { return main_dir != Direction::TopDown; }
  constexpr bool operator==(const Layout&) const = default;
};

// Keyboard navigation over the selectable rows of a list (combo box
// popups): rows register in order, the highlighted one paints as hovered
// and is clicked when `activate` is set.
struct ListNav {
  int highlighted = -1;
  int count = 0;
  bool activate = false;
  // Set by the rows: one was clicked, one changed the caller's value.
  bool clicked = false;
  bool changed = false;
  // The rectangle of the highlighted row, to scroll it into view.
  std::optional<Rect> highlighted_rect;
};

struct GridState;

class Ui {
 public:
  Ui(Context& ctx, LayerId layer, Id id, Rect max_rect, Layout layout = Layout::top_down(),
     Rect clip = Rect::everything());

  Context& ctx() const { return *ctx_; }
  const Style& style() const { return ctx_->style(); }
  Id id() const { return id_; }
  LayerId layer_id() const { return layer_; }
  const Layout& layout() const { return layout_; }
  Painter painter() const { return Painter(*ctx_, layer_, clip_); }
  Rect clip_rect() const { return clip_; }
  void set_clip_rect(Rect clip) { clip_ = clip; }
  bool is_enabled() const { return enabled_; }
  // A region can only be disabled; its children inherit it.
  void set_enabled(bool enabled) { enabled_ = enabled_ && enabled; }
  // Adds one widget (or whatever `add` adds) disabled unless `enabled`,
  // in place, without a region of its own. `add` is a function of the Ui
  // or a widget with `show(Ui&)`; returns what that returns.
  template <class W>
  decltype(auto) add_enabled(bool enabled, W&& add) {
    struct Restore {
      Ui& ui;
      bool was;
      ~Restore() { ui.enabled_ = was; }
    } restore{*this, enabled_};
    enabled_ = enabled_ && enabled;
    if constexpr (std::is_invocable_v<W, Ui&>) return std::forward<W>(add)(*this);
    else return std::forward<W>(add).show(*this);
  }

  Rect max_rect() const { return max_rect_; }
  // The rectangle used by the widgets placed so far (empty at its origin
  // when nothing was placed).
  Rect min_rect() const;
  // Where the next widget would start, and the room left from there.
  Rect available_rect() const;
  Vec2 available_size() const { return available_rect().size(); }
  float available_width() const { return available_rect().width(); }
  float available_height() const { return available_rect().height(); }
  // Space along the main direction.
  void add_space(float amount);
  // Forces the used rectangle to reach this width (tables of equal rows).
  void set_min_width(float width);
  // What the widgets placed so far asked for, which can be more than the
  // region gave them (a justified row wider than the region, a scroll
  // area's whole content): the region's top left corner to the farthest
  // wanted corner. Popups and windows that fit their content size
  // themselves by it. Child regions run through `scope` (and scroll areas)
  // pass theirs on to the parent.
  Rect wanted_rect() const;
  // Notes a wanted corner (absolute) for a widget that places itself.
  void note_wanted(Vec2 max_corner);

  // Ids. A region's id is its scope: child regions share their parent's,
  // `push_id` (or an `IdScope`) salts it with a key, such as the identity
  // of the subject a group of widgets shows. `make_id` is a fixed id under
  // the scope; `auto_id` is a widget's own id from its kind and its key
  // (usually its label), unique in the frame: a second widget of the same
  // kind and key in the scope is told apart by its count. Ids never
  // depend on how many other widgets came before, so a widget shown
  // conditionally does not move the state of the others. A label that is
  // translated is no key: widgets whose state must survive a language
  // switch take an id salt.
  Id make_id(std::string_view salt) const { return id_.with(salt); }
  Id auto_id(std::string_view kind, std::string_view key = {}) {
    return ctx_->unique_id(id_.with(kind).with(key));
  }
  // A widget without a key of its own (counted among its kind only).
  Id next_auto_id() { return auto_id("widget"); }
  void push_id(std::string_view salt) {
    save_id();
    id_ = id_.with(salt);
  }
  void push_id(std::uint64_t salt) {
    save_id();
    id_ = id_.with(salt);
  }
  void pop_id() {
    if (id_depth_ == 0) return;
    --id_depth_;
    if (id_depth_ < kInlineIds) {
      id_ = id_inline_[id_depth_];
    } else {
      id_ = id_stack_.back();
      id_stack_.pop_back();
    }
  }
  // Runs `add` with the scope salted by `salt`.
  template <class Salt, class F>
  decltype(auto) with_id(Salt&& salt, F&& add) {
    push_id(std::forward<Salt>(salt));
    struct Pop {
      Ui& ui;
      ~Pop() { ui.pop_id(); }
    } pop{*this};
    return add(*this);
  }

  // Places a widget of `desired` size and returns its rectangle.
  Rect allocate_space(Vec2 desired);
  // Places a widget and gives its response, with an automatic id.
  Response allocate_response(Vec2 desired, Sense sense);
  Response allocate_response_with_id(Vec2 desired, Id id, Sense sense);
  // Takes `rect` (chosen by the caller) as used.
  void advance_past(Rect rect);
  // Interaction under this region's layer, clip and enabled state.
  Response interact(Rect rect, Id id, Sense sense);

  // A child region over the remaining space, inheriting layer, clip,
  // enabled state and list navigation.
  Ui child(Layout layout) { return child_in(available_rect(), layout); }
  Ui child_in(Rect max_rect, Layout layout);

  // Runs `add` in a child region of the given layout, then takes the room
  // it used; returns what `add` returns.
  template <class F>
  decltype(auto) scope(Layout layout, F&& add) {
    Ui c = child(layout);
    return finish_child(c, std::forward<F>(add));
  }
  template <class F> decltype(auto) vertical(F&& add) { return scope(Layout::top_down(), std::forward<F>(add)); }
  template <class F> decltype(auto) horizontal(F&& add) { return scope(Layout::left_to_right(), std::forward<F>(add)); }
  template <class F> decltype(auto) right_to_left(F&& add) { return scope(Layout::right_to_left(), std::forward<F>(add)); }
  template <class F> decltype(auto) horizontal_wrapped(F&& add) {
    return scope(Layout::left_to_right().with_main_wrap(true), std::forward<F>(add));
  }
  // A top-down region whose widgets are centred horizontally.
  template <class F> decltype(auto) vertical_centered(F&& add) {
    return scope(Layout::top_down(Align::Center), std::forward<F>(add));
  }
  // A row of the given height whose widgets are centred vertically in it.
  template <class F> decltype(auto) row_centered(float height, F&& add) {
    Rect r = available_rect();
    r.max.y = r.min.y + height;
    Ui c = child_in(r, Layout::left_to_right(Align::Center));
    c.row_min_height_ = height;
    return finish_child(c, std::forward<F>(add));
  }
  // An indented top-down region.
  template <class F> decltype(auto) indent(F&& add) {
    Rect r = available_rect();
    r.min.x += style().spacing.indent;
    Ui c = child_in(r, Layout::top_down());
    return finish_child(c, std::forward<F>(add), Rect::from_min_size(available_rect().min, {0.f, 0.f}));
  }

  // Grid regions (see `Grid`): ends the current row.
  void end_row();
  bool is_grid() const { return grid_ != nullptr; }

  ListNav* list_nav() const { return nav_; }
  void set_list_nav(ListNav* nav) { nav_ = nav; }

 private:
  friend class Grid;
  template <class F>
  decltype(auto) finish_child(Ui& c, F&& add, std::optional<Rect> extra = std::nullopt) {
    if constexpr (std::is_void_v<std::invoke_result_t<F, Ui&>>) {
      add(c);
      advance_past(extra ? c.min_rect().union_with(*extra) : c.min_rect());
      note_wanted(c.wanted_rect().max);
    } else {
      decltype(auto) out = add(c);
      advance_past(extra ? c.min_rect().union_with(*extra) : c.min_rect());
      note_wanted(c.wanted_rect().max);
      return out;
    }
  }
  Rect place(Vec2 size);

  Context* ctx_;
  LayerId layer_;
  Id id_;
  Rect max_rect_;
  Layout layout_;
  Rect clip_;
  bool enabled_ = true;
  ListNav* nav_ = nullptr;
  GridState* grid_ = nullptr;
  // The scopes to go back to, innermost last: the first few in place, so
  // that salting a region allocates nothing (regions are made and dropped
  // all through a frame), deeper ones on the heap.
  static constexpr std::size_t kInlineIds = 4;
  std::array<Id, kInlineIds> id_inline_{};
  std::size_t id_depth_ = 0;
  std::vector<Id> id_stack_;
  void save_id() {
    if (id_depth_ < kInlineIds) id_inline_[id_depth_] = id_;
    else id_stack_.push_back(id_);
    ++id_depth_;
  }

  // Main-axis cursor: the next top (top-down), left (left-to-right) or
  // right edge (right-to-left); `row_top_` and `row_height_` of the current
  // row of a horizontal region.
  float cursor_ = 0.f;
  float row_top_ = 0.f;
  float row_height_ = 0.f;
  float row_min_height_ = 0.f;
  bool any_in_row_ = false;
  bool any_ = false;
  Rect used_ = Rect::nothing();
  // The farthest corner wanted (see `wanted_rect`); none placed yet.
  std::optional<Vec2> want_max_;
};

// Salts a region's id scope for as long as it lives.
class IdScope {
 public:
  IdScope(Ui& ui, std::string_view salt) : ui_(ui) { ui.push_id(salt); }
  IdScope(Ui& ui, std::uint64_t salt) : ui_(ui) { ui.push_id(salt); }
  ~IdScope() { ui_.pop_id(); }
  IdScope(const IdScope&) = delete;
  IdScope& operator=(const IdScope&) = delete;

 private:
  Ui& ui_;
};

// Columns and rows of widgets: each widget (or child region) placed in the
// grid's region is one cell, `Ui::end_row` starts the next row. Column
// widths and row heights are those of the widest and tallest cells,
// remembered from frame to frame.
struct GridState {
  std::vector<float> col_widths, row_heights;  // last frame
  std::vector<float> cur_widths, cur_heights;  // this frame
  int col = 0;
  int row = 0;
  float row_top = 0.f;
  Vec2 spacing;
  float min_col_width = 0.f;
  float left = 0.f;
  // Striped rows: every second row gets a background, painted under its
  // cells (a place kept when the row starts).
  bool striped = false;
  Color32 stripe_color;
  std::optional<std::size_t> stripe_slot;
  std::optional<Painter> stripe_painter;
  float col_x(int c) const;
  float width_of(int c) const;
};

class Grid {
 public:
  explicit Grid(std::string_view id_salt) : salt_(id_salt) {}
  Grid& spacing(Vec2 s) { spacing_ = s; return *this; }
  Grid& min_col_width(float w) { min_col_width_ = w; return *this; }
  Grid& num_columns(int n) { num_columns_ = n; return *this; }
  // Every second row on the style's faint background.
  Grid& striped(bool s) { striped_ = s; return *this; }

  template <class F>
  void show(Ui& ui, F&& add) {
    Ui g = begin(ui);
    add(g);
    end(ui, g);
  }

 private:
  Ui begin(Ui& parent);
  void end(Ui& parent, Ui& grid_ui);

  std::string salt_;
  std::optional<Vec2> spacing_;
  float min_col_width_ = 0.f;
  int num_columns_ = 0;
  bool striped_ = false;
  GridState state_;
};

}  // namespace vrell::tk
