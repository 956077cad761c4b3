#pragma once
// Toolkit windows and modals. A window is a movable area of its own layer
// with a title bar, an optional close button and its contents; a modal is
// an area over a dimming backdrop that takes all input from the layers
// below it. A window opens centred on the screen area and always lies
// inside it; opening one closes the open menus and popups. Escape closes
// the topmost window (a modal, else the topmost closable window) when no
// popup is open and the contents did not take the key. Tab and Shift+Tab
// cycle through the contents while one of them has the keyboard (neither
// the title bar nor the close cross is a stop, unless the window asks for
// its cross to take the keyboard). Whether a window is shown is the caller's flag: the caller
// draws the window while its flag is set and hands a copy of the flag made
// for this frame, which the close button (or Escape on a modal) clears.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {

inline constexpr std::uint8_t kModalBackdropAlpha = 100;
inline constexpr float kWindowTitleHeight = 26.f;
// The close cross's accessible name.
inline constexpr std::string_view kCloseButtonName = "Close";

struct WindowOutput {
  // The whole window (title bar included) and its contents' area.
  Rect rect;
  Rect inner_rect;
  LayerId layer;
  // The close button or Escape asked to close the window this frame.
  bool close_requested = false;
  // The window's own response (hover over its frame).
  Response response;
};

struct Window {
  std::string title{};
  // A fixed identity: not derived from the (translated) title.
  Id id{};
  Vec2 default_size{320.f, 240.f};
  bool resizable = false;
  bool closable = true;
  // Anchored with its centre at this point (which makes it immovable);
  // otherwise it opens centred on the screen area and moves by its title.
  std::optional<Vec2> anchor_center{};
  // Over a backdrop of black at `backdrop_alpha`: layers below take no
  // input; Escape closes it while it is the topmost modal.
  bool modal = false;
  std::uint8_t backdrop_alpha = kModalBackdropAlpha;
  // The caller's copy of the open flag for this frame; cleared on close.
  bool* open = nullptr;
  // Sized to its contents (from the previous frame: what they asked for,
  // see `Ui::wanted_rect`), at least `default_size` wide; never larger
  // than the screen area, where its contents scroll or clip.
  bool fit_content = false;
  // For a window with nothing to confirm (an About box, a list to read):
  // the close cross takes the keyboard as it opens and is the first stop of
  // the Tab round, so that Enter or Space closes it.
  bool close_takes_keyboard = false;

  template <class F>
  WindowOutput show(Context& ctx, F&& add) {
    Prepared p = begin(ctx);
    add(p.content);
    return end(ctx, p);
  }
  // Shows the window while `is_open`, which the close button (or Escape
  // on a modal) clears; nothing is drawn while it is clear.
  template <class F>
  std::optional<WindowOutput> show(Context& ctx, bool& is_open, F&& add) {
    if (!is_open) return std::nullopt;
    open = &is_open;
    return show(ctx, std::forward<F>(add));
  }

  struct Prepared {
    WindowOutput out;
    Ui content;
  };
  Prepared begin(Context& ctx);
  WindowOutput end(Context& ctx, Prepared& p);
};

struct ModalOutput {
  Rect rect;
  LayerId layer;
  // A click on the backdrop or Escape while topmost: the caller closes it.
  bool should_close = false;
};

// A foreground area with a fixed identity, centred over a backdrop of black
// at `backdrop_alpha`, sized by its contents (from the previous frame). The
// backdrop swallows the pointer; a completed click on it, or Escape while
// this is the topmost modal, asks to close.
struct Modal {
  Id id{};
  std::uint8_t backdrop_alpha = kModalBackdropAlpha;
  Margin margin = Margin::same(16.f);

  template <class F>
  ModalOutput show(Context& ctx, F&& add) {
    Prepared p = begin(ctx);
    add(p.content);
    return end(ctx, p);
  }

  struct Prepared {
    ModalOutput out;
    Response backdrop;
    Ui content;
  };
  Prepared begin(Context& ctx);
  ModalOutput end(Context& ctx, Prepared& p);
};

// Modal bookkeeping shared by windows and modals: declares `layer` modal
// for this frame (a modal that opens moves to the top) and answers whether
// it was the topmost modal at the end of the previous frame.
bool enter_modal(Context& ctx, LayerId layer);

}  // namespace vrell::tk
