#pragma once
// Containers: framed groups, areas anchored to a corner of the screen; and the text widgets that go with
// them: hyperlinks, strong text and selectable labels.
//
// How containers get their size:
// - A `BoxFrame` lays its content out first and paints its background
//   (shadow, fill, stroke) in the same frame, under the content, at the
//   content's size plus the inner margin: the background never lags. (Its
//   shapes take places kept before the content.)
// - An area must know its size before its content is laid out (an area
//   anchored at its right or bottom edge is placed from its size). A fixed
//   size is used as given; otherwise the size the content took in the
//   last frame, and a frame in which that size changes asks for another.
//   The first frame of such a container has no size yet and is not shown
//   to the user.
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {

// A frame around content (named so beside the shell's per-window `Frame`).
struct BoxFrame {
  // Between the stroke and the content; outside the stroke.
  Margin inner_margin;
  Margin outer_margin;
  CornerRadius rounding;
  Color32 fill;
  Stroke stroke;
  // None when its colour is transparent.
  Shadow shadow;

  // No background, no margins.
  static BoxFrame none() { return {}; }
  // Popups and toasts: the small shadow and the menu rounding.
  static BoxFrame popup(const Style& style);

  struct Output {
    // The frame as placed (outer margin included), and the rectangle its
    // stroke goes around.
    Response response;
    Rect frame_rect;
    Rect content_rect;
  };
  // Places the frame in `ui` and runs `add` in a top-down region inside.
  template <class F>
  Output show(Ui& ui, F&& add) const {
    Prepared p = begin(ui);
    add(p.content);
    return end(ui, p);
  }
  // The same on a layer of its own, at `rect`'s top-left corner with at
  // most `rect`'s size (areas).
  template <class F>
  Output show_at(Context& ctx, LayerId layer, Id id, Rect rect, F&& add) const {
    Prepared p = begin_at(ctx, layer, id, rect);
    add(p.content);
    return end_at(ctx, p);
  }

  struct Prepared {
    Id id;
    Rect outer_max;
    Ui content;
    std::size_t shadow_slot = 0, fill_slot = 0;
    Painter painter;
  };
  Prepared begin(Ui& ui) const;
  Output end(Ui& ui, Prepared& p) const;
  Prepared begin_at(Context& ctx, LayerId layer, Id id, Rect rect) const;
  Output end_at(Context& ctx, Prepared& p) const;
};

// ---- areas ----

struct AreaOutput {
  Response response;
  Rect rect;
};

// A floating area of its own layer, anchored to a point of the screen:
// `anchor` picks the corner (or edge centre, or centre) of the screen and
// the same point of the area, and `offset` moves it from there (a toast at
// the right bottom corner with offset (-16, -36)). Its size is its
// content's from the last frame (see above), or `width` fixed and the
// height from the content.
struct Area {
  Id id;
  Align2 anchor = Align2::left_top();
  Vec2 offset;
  Order order = Order::Foreground;
  std::optional<float> width;
  std::optional<BoxFrame> frame;  // default: none
  // Whether it takes pointer input (its layer covers it).
  bool interactable = true;
  // Moved (not resized) to lie inside the screen at its size as last drawn,
  // so that one opened near an edge of the window shows all of itself.
  bool constrain = false;

  template <class F>
  AreaOutput show(Context& ctx, F&& add) const {
    Prepared p = begin(ctx);
    add(p.frame.content);
    return end(ctx, p);
  }

  struct Prepared {
    Rect rect;
    BoxFrame box;
    BoxFrame::Prepared frame;
  };
  Prepared begin(Context& ctx) const;
  AreaOutput end(Context& ctx, Prepared& p) const;
};

// ---- text ----

// A link: the text in the hyperlink colour, underlined while hovered, with
// the pointing-hand cursor. A click asks the shell to open `url` (an
// `OpenUrl` platform output) and reports the click; the accessible name is
// the text, the value the address.
Response hyperlink(Ui& ui, std::string_view text, std::string_view url);

// Text in the strong (bold) style.
Response strong(Ui& ui, std::string_view text);

// A label with its parts apart: the drawn text, the accessible name (by
// default the text) and the id (by default from the text). A selectable
// label can be selected by dragging over it and copied (one label holds a
// selection at a time; see `LabelSelection`); it wraps like `label`.
struct Label {
  std::string text;
  TextStyle style = TextStyle::body();
  std::optional<Color32> color;
  std::optional<std::string> accessible_name;
  std::optional<Id> id;
  bool selectable = false;
  // Wrap at the available width in top-down regions (as `label`).
  bool wrap = true;
  Response show(Ui& ui) const;
};

}  // namespace vrell::tk
