#pragma once
// The toolkit's basic widgets. Each places itself in a `Ui`, paints through
// its painter, publishes its accessibility node (role, label, value, states)
// and returns its response for the frame; values belong to the caller and
// are written in place, with `Response::changed` set in the frame they
// change.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/shown_text.hpp"

namespace vrell::tk {

// ---- static content ----

// One text; wraps at the available width in top-down regions. Published as
// a Label whose value is the text.
Response label(Ui& ui, std::string_view text, TextStyle style = TextStyle::body(),
               std::optional<Color32> color = std::nullopt);
Response heading(Ui& ui, std::string_view text);
// Shows `text` in a tooltip next to the pointer once it has rested on the
// widget for the tooltip delay. Returns `response`, so that the call can
// wrap the widget's.
Response on_hover_text(Ui& ui, const Response& response, std::string_view text);
// A line across the region (horizontal in top-down regions, vertical in rows).
Response separator(Ui& ui);
// A turning arc showing that something is in progress; `size` in points.
inline constexpr float kSpinnerSize = 12.f;
Response spinner(Ui& ui, float size = kSpinnerSize);

// A texture shown at `size`, through the `uv` part of it, tinted
// (premultiplied). UV coordinates beyond 0..1 repeat the texture when it
// wraps.
struct Image {
  TextureId texture;
  Vec2 size;
  Rect uv{{0.f, 0.f}, {1.f, 1.f}};
  Color32 tint = Color32::white();
  // The accessible name; empty for a decorative image.
  std::string alt;
  Sense sense = Sense::hover();
  Response show(Ui& ui) const;
};

// ---- buttons and toggles ----

// The records' texts are `ShownText`: a literal or a kept string is shown
// without a copy.
struct Button {
  ShownText text;
  // The id; by default from the text under the region's scope.
  std::optional<Id> id;
  bool selected = false;
  bool frame = true;
  Vec2 min_size{};
  std::optional<Color32> fill{};
  std::optional<Color32> text_color{};
  // Whether Enter clicks it while it has the keyboard (Space always does).
  // A tab or a choice among buttons clears it, so that Enter reaches the
  // dialog's default button.
  bool takes_enter = true;
  // The size `show` takes: the text with the style's padding, at least
  // `min_size` (and, framed, the style's interact size).
  Vec2 size(Ui& ui) const;
  Response show(Ui& ui) const;
};
Response button(Ui& ui, std::string_view text);

// A check box; a click or Space toggles it (Enter is left to the dialog's
// default button). The three-state form shows a dash while mixed; a click
// on a mixed box checks it.
Response checkbox(Ui& ui, bool& checked, std::string_view text);
Response checkbox_tristate(Ui& ui, Toggled& state, std::string_view text);

// A row that can be selected: a click reports `clicked`; the caller keeps
// the selection. Published as a list item (or `role`) with its selected
// state. Inside a list with keyboard navigation, the highlighted row
// paints as hovered and Enter clicks it.
Response selectable_label(Ui& ui, bool selected, std::string_view text, AccessRole role = AccessRole::ListItem);
// The keyboard focus on a widget that paints itself (a row, a card): a
// ring just inside its rectangle in `color`, drawn while `r` has the focus.
void paint_focus_ring(Ui& ui, const Response& r, CornerRadius radius, Color32 color);
// The same with a painter of the caller's (a canvas's, clipped to it).
void paint_focus_ring(const Painter& p, const Response& r, CornerRadius radius, Color32 color);
// The same row kept within the available width: a text wider than that ends
// in "…" and hovering the row shows the whole text. The accessibility label
// is always the whole text. (Menus and popups keep `selectable_label`, which
// grows to its text, since they size themselves to their widest row.)
Response selectable_label_elided(Ui& ui, bool selected, std::string_view text,
                                 AccessRole role = AccessRole::ListItem);
// A selectable row that sets `current` to `value` on a click (changed when it
// differed).
template <class T>
Response selectable_value(Ui& ui, T& current, const T& value, std::string_view text,
                          AccessRole role = AccessRole::ListItem) {
  Response r = selectable_label(ui, current == value, text, role);
  if (r.primary_clicked() && !(current == value)) {
    current = value;
    r.mark_changed();
    ui.ctx().widget_changed(r.id);
    if (ListNav* nav = ui.list_nav()) nav->changed = true;
  }
  return r;
}
// A radio-like choice: a selectable row published as a radio button. Space
// picks it; Enter is left to the dialog's default button.
template <class T>
Response radio_value(Ui& ui, T& current, const T& value, std::string_view text) {
  return selectable_value(ui, current, value, text, AccessRole::RadioButton);
}

// ---- numbers ----

// Formats with exactly `decimals` digits after the point; without a count,
// the shortest text that reads back as the same double.
std::string format_number(double value, std::optional<int> decimals);
// Parses a number typed by a user (surrounding space allowed); none when it
// is not a finite number.
std::optional<double> parse_number(std::string_view text);

// The number a value widget edits: a float, double, 32- or 64-bit integer
// of the caller's. Widgets compute in double; integers are written back
// rounded to the nearest and clamped to their type, floats rounded to
// float.
class NumberRef {
 public:
  NumberRef() = default;
  NumberRef(float* v) : ptr_(v) {}
  NumberRef(double* v) : ptr_(v) {}
  NumberRef(std::int32_t* v) : ptr_(v) {}
  NumberRef(std::int64_t* v) : ptr_(v) {}
  bool is_null() const;
  bool is_integer() const { return std::holds_alternative<std::int32_t*>(ptr_) || std::holds_alternative<std::int64_t*>(ptr_); }
  double get() const;
  // Stores `v` as the caller's type; the value as stored.
  double set(double v) const;
  // The value `v` would be once stored.
  double representable(double v) const;

 private:
  std::variant<double*, float*, std::int32_t*, std::int64_t*> ptr_{static_cast<double*>(nullptr)};
};

struct Slider {
  NumberRef value;
  double min = 0.0, max = 1.0;
  std::string text;  // label after the value, also the accessible name
  std::optional<int> decimals;
  // Values snap to multiples of this (from `min`) when given.
  std::optional<double> step;
  bool show_value = true;
  // The track's width. 0: the style's slider width, narrowed (down to twice
  // the interaction height) where the region has less room beside the text.
  float width = 0.f;
  // The id; by default from `text` under the region's scope.
  std::optional<Id> id;
  Response show(Ui& ui) const;
};
// A slider over [min, max] for any number type; integers step by 1.
template <class T>
Response slider(Ui& ui, T& value, double min, double max, std::string_view text = {}) {
  Slider s;
  s.value = &value;
  s.min = min;
  s.max = max;
  s.text = std::string(text);
  if (s.value.is_integer()) {
    s.decimals = 0;
    s.step = 1.0;
  }
  return s.show(ui);
}

// A number changed by dragging horizontally (`speed` per point), or typed:
// a click (or the keyboard focus) turns it into a text field; Enter (or
// leaving the field) applies the text, Escape restores the value from
// before the edit. Values stay within the range when `clamp` is set.
struct DragValue {
  NumberRef value;
  double speed = 1.0;
  double min = -std::numeric_limits<double>::infinity();
  double max = std::numeric_limits<double>::infinity();
  bool clamp = true;
  std::optional<int> decimals;
  std::string prefix, suffix;
  std::string label;  // accessible name
  std::optional<Id> id;
  Response show(Ui& ui) const;
};
// A drag value for any number type; integers move by whole steps.
template <class T>
Response drag_value(Ui& ui, T& value, double speed = 1.0, std::string_view label = {}) {
  DragValue d;
  d.value = &value;
  d.speed = speed;
  d.label = std::string(label);
  if (d.value.is_integer()) d.decimals = 0;
  return d.show(ui);
}

// ---- text fields ----

struct TextEditOutput {
  Response response;
  // Enter in a single-line field (the field gives up the focus).
  bool submitted = false;
  // Escape (the field gives up the focus; the text stays as typed).
  bool cancelled = false;
};

// A text field editing `text` in place: the text changes with every
// keystroke (response.changed). Single-line fields give up the focus on
// Enter; multi-line fields take Enter as a new line. Both give it up on
// Escape. Clipboard: copy, cut and paste arrive as their own input events
// (the key chords that make them are left to those events); committed
// input-method text is typed like keys.
// A one-line field takes at most this many bytes; a longer text given to
// one (by its owner) is shown cut, read-only.
inline constexpr std::size_t kMaxSingleLineBytes = 64 * 1024;

struct TextEdit {
  std::string* text = nullptr;
  bool multiline = false;
  int rows = 1;  // visible rows of a multi-line field
  ShownText hint{};
  ShownText label{};  // accessible name (the hint when empty)
  AccessRole role = AccessRole::TextInput;
  float desired_width = 0.f;  // 0: the available width (single-line: slider width at most in rows)
  TextStyle font = TextStyle::body();
  bool request_focus = false;
  bool select_all_on_focus = false;
  // A one-line field of a dialog with a default button: Enter reports
  // `submitted` and stays in the frame's input for that button; the field
  // keeps the keyboard.
  bool enter_to_default = false;
  std::optional<Id> id{};
  TextEditOutput show(Ui& ui) const;

  static TextEdit singleline(std::string& t) {
    TextEdit e;
    e.text = &t;
    return e;
  }
  static TextEdit multi(std::string& t, int rows = 4) {
    TextEdit e;
    e.text = &t;
    e.multiline = true;
    e.rows = rows;
    e.role = AccessRole::MultilineTextInput;
    return e;
  }
};

// ---- scroll areas ----

inline constexpr float kKeyScrollLine = 40.f;
inline constexpr std::string_view kScrollBarName = "Scroll bar";

struct ScrollAreaOutput {
  Id id;
  Rect inner_rect;  // the visible part
  Vec2 content_size;
  float offset = 0.f;
  bool stuck_to_bottom = false;
  // The area's response (hover; changed when it scrolled).
  Response response;
};

// A vertically scrolling region. Its offset lives under its id; the wheel
// over it scrolls it, a bar on the right shows and drags it. The bar is a
// Tab stop (accessible as a slider named "Scroll bar"): with the keyboard
// on it, the arrows scroll by `kKeyScrollLine`, Page Up and Page Down by
// the visible height less a line, Home and End to either end. With
// `auto_height` it is as tall as its content up to `max_height`; otherwise
// `max_height`; either way at most the available height. Sticking to the bottom keeps it at
// the end of its content as rows are added, until it is scrolled up.
// When the keyboard comes to a widget inside it (Tab, or a focus request),
// it scrolls that widget into view, once: the wheel can move it away again.
// The area is published as a scroll view named `name`: what it shows (the
// panel or the list), so that a screen reader can tell one from another.
struct ScrollArea {
  ShownText id_salt = "scroll";
  ShownText name{};
  float max_height = std::numeric_limits<float>::infinity();
  bool stick_to_bottom = false;
  bool auto_height = true;

  template <class F>
  ScrollAreaOutput show(Ui& ui, F&& add) {
    Prepared p = prepare(ui);
    add(p.content);
    return finish(ui, p);
  }
  // Scrolls so that `rect` (in content coordinates of this frame) is visible
  // in the next frame.
  static void scroll_to(Context& ctx, Id area, Rect rect);

  // The two halves of `show`, for containers that hold a scroll area.
  struct Prepared {
    Id id;
    Rect outer;
    Rect viewport;
    Ui content;
    std::uint64_t focused_draws = 0;  // the context's count before the content
  };
  Prepared prepare(Ui& ui);
  ScrollAreaOutput finish(Ui& ui, Prepared& p);
};

// ---- combo box ----

inline constexpr float kComboPopupMaxHeight = 400.f;
inline constexpr float kComboMinWidth = 60.f;

// A closed box showing the selected text; a click opens a popup list below
// it (at most 400 points high, at least 60 wide). With the keyboard on the
// closed box, Space or Alt+Down opens it and Enter is left to the dialog's
// default button; arrow keys move the highlight in the open list, Enter or
// Space picks, Escape closes. Its id comes
// from `id_salt` (or `id`), so a translated label can change while it is
// open; without either it is keyed by `label`. The drawn label, the
// accessible name (by default the label) and the selected text are three
// things; the value published is the selected text. The response reports
// changed when a row changed the selection.
struct ComboBox {
  ShownText label;
  ShownText selected_text;
  float width = 0.f;  // 0: the style's slider width
  std::optional<Id> id;
  ShownText id_salt;
  std::optional<ShownText> accessible_name;
  // The label left of the box (a form row) instead of after it.
  bool label_first = false;

  template <class F>
  Response show(Ui& ui, F&& rows) {
    State s = begin(ui);
    if (s.open) {
      Ui popup = popup_ui(ui, s);
      rows(popup);
      end_popup(ui, s, popup);
    }
    return finish(ui, s);
  }

  struct State {
    Id id;
    Response button;
    bool open = false;
    bool changed = false;
    bool keyed = false;  // the highlight moved by a key this frame
    ListNav nav;
    Rect content_rect;
    std::optional<ScrollArea::Prepared> scroll;
  };

 private:
  State begin(Ui& ui);
  Ui popup_ui(Ui& ui, State& s);
  void end_popup(Ui& ui, State& s, Ui& popup);
  Response finish(Ui& ui, State& s);
};

// ---- collapsing header ----

struct CollapsingOutput {
  Response header;
  bool open = false;
};

// A header row with a triangle; a click opens or closes the body below it,
// indented. The body is shown at once (no animation).
// Its open state lives under `id_salt` (or `id`), so a translated text
// can change; without either it is keyed by the text.
struct CollapsingHeader {
  std::string text;
  bool default_open = false;
  std::optional<Id> id;
  std::string id_salt;

  template <class F>
  CollapsingOutput show(Ui& ui, F&& body) {
    CollapsingOutput out = header(ui);
    if (out.open) {
      ui.ctx().push_access_parent(out.header.id);
      ui.indent(std::forward<F>(body));
      ui.ctx().pop_access_parent();
    }
    return out;
  }

 private:
  CollapsingOutput header(Ui& ui) const;
};

// ---- shared helpers ----

// The visuals of an interactive widget in its response's state.
const WidgetVisuals& widget_visuals(const Ui& ui, const Response& r, bool open = false);
// `r` moved (not resized) to lie inside `bounds`; one larger than the
// bounds keeps its top left corner in them.
Rect keep_inside(Rect r, Rect bounds);
// Where a popup of `size` opens under `anchor` (`gap` below it): there when
// it fits, else above the anchor when it fits there, then kept inside
// `bounds`.
Rect place_popup(Vec2 size, Rect anchor, Rect bounds, float gap = 2.f);
// The text colour of a disabled widget: the style's weak text colour, so
// that a disabled entry never reads like an enabled one (whatever colours
// a theme gives the non-interactive state).
Color32 disabled_text_color(const Visuals& visuals);

}  // namespace vrell::tk
