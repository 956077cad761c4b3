#pragma once
// What the two update windows share: the palette from the theme and the
// app's accent colour, the dimming backdrop, the window card, the header row
// (icon, name, developer, badge, subtitle, close cross), the separator and
// the dialog buttons. Drawn once per frame on the GUI thread; the decoded
// app icon is the only thing kept between frames (in the context's memory).
#include <optional>
#include <string_view>

#include "vrell-libs/toolkit/widgets/frames.hpp"
#include "vrell-libs/update/identity.hpp"
#include "vrell-libs/update/text.hpp"

namespace vrell::update {

struct DialogPalette {
  tk::Color32 background;
  tk::Color32 border;
  tk::Color32 text;
  tk::Color32 weak_text;
  tk::Color32 accent;
  tk::Color32 on_accent;
  tk::Color32 warning_text;
  tk::Color32 warning_fill;
  bool is_dark = true;
  bool operator==(const DialogPalette&) const = default;
};

// Reads only the context's current theme.
DialogPalette dialog_palette(const tk::Context& ctx, std::optional<Rgb> accent);
// White or black, whichever contrasts more with `accent` (white on a tie).
tk::Color32 text_on_accent(Rgb accent);

// The screen dimmed by black at alpha 150, taking every click and drag below
// the dialog; true when it was clicked with the primary button this frame.
bool modal_backdrop(tk::Context& ctx);

// Consumes a press of Escape in this frame's input; true when there was one.
bool consume_dialog_escape(tk::Context& ctx);

// The header row at the top of a window's content; true when the close cross
// was clicked this frame.
bool update_dialog_header(tk::Ui& ui, const AppIdentity& identity, const DialogPalette& palette,
                          const UpdateTextFn& text_fn, bool show_badge, std::string_view subtitle);

// The window card: centred on the screen in the foreground, the palette's
// fill and outline, content 400 points wide with item spacing (8, 6) and the
// dialog's button visuals. `add` draws the header and the window's content.
inline constexpr float kDialogContentWidth = 400.f;
struct DialogWindow {
  tk::Id id;
  struct Prepared {
    tk::Area area;
    tk::Area::Prepared inner;
    tk::Style saved_style;
  };
  Prepared begin(tk::Context& ctx, const DialogPalette& palette) const;
  tk::AreaOutput end(tk::Context& ctx, Prepared& p) const;
  template <class F>
  tk::AreaOutput show(tk::Context& ctx, const DialogPalette& palette, F&& add) const {
    Prepared p = begin(ctx, palette);
    add(p.inner.frame.content);
    return end(ctx, p);
  }
};

// The text styles of the windows' labels, set by the window card: the
// proportional face at 11.5, 12 or 12.5 points, or strong at 12.5.
tk::TextStyle dialog_text(float size, bool strong = false);

// A full-width line in `border`, 1 point high.
void dialog_separator(tk::Ui& ui, const DialogPalette& palette);

enum class DialogButtonKind : unsigned char { Primary, Secondary };
struct DialogButton {
  std::string_view templ;  // through the text function, then upper-cased
  DialogButtonKind kind = DialogButtonKind::Secondary;
  tk::Vec2 min_size{0.f, 26.f};
  bool weak_text = false;  // secondary buttons: `weak_text` instead of `text`
  // True when clicked with the primary pointer button, or with Enter or
  // Space while it has the keyboard. A primary button takes the keyboard
  // in the first frame it is shown; the focused button has a 2-point
  // outline in `text` around it.
  bool show(tk::Ui& ui, const DialogPalette& palette, const UpdateTextFn& text_fn) const;
};

// Full Unicode upper-casing.
std::string dialog_upper(std::string_view text);

}  // namespace vrell::update
