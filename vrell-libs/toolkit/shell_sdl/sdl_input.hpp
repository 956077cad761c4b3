#pragma once
// SDL events to the toolkit's raw events. Internal to the shell (the only
// header of the toolkit that includes SDL).
#include <SDL2/SDL.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vrell-libs/toolkit/core/events.hpp"

namespace vrell::tk::sdl {

// The key at a physical position (US layout names).
std::optional<Key> key_from_scancode(SDL_Scancode code);
// The key the layout gives: printable keycodes by their character, the
// rest by their scan code.
std::optional<Key> key_from_keycode(SDL_Keycode code);
Modifiers modifiers_from(Uint16 mod);

struct Translation {
  // Window coordinates to points.
  float points_per_unit = 1.f;
  // Reads the system clipboard (for paste chords).
  std::function<std::string()> clipboard_text;
};

// Appends the toolkit events one SDL event stands for, in order: a key
// press of a clipboard chord (command+C/X/V, shift+Insert, shift+Delete,
// command+Insert) gives the key, then the copy, cut or paste event. Window
// management events other than focus and pointer leave add nothing.
void translate(const SDL_Event& event, const Translation& how, std::vector<Event>& out);

// Where one frame's events are cut so that a button released after the
// pointer moved while it was held is released in the next frame: widgets
// then see the drag before it ends, as they do when the hand is slower
// than a frame (a quick drag of a library entry onto the canvas, or one
// while a frame takes long, came as a press, then its moves and release
// at once, and was lost). `held` holds the buttons down before the events
// (bit 1 << button) and is left with those down before the cut; the size
// of `events` when nothing is held back.
std::size_t drag_release_cut(std::span<const Event> events, unsigned& held);

}  // namespace vrell::tk::sdl
