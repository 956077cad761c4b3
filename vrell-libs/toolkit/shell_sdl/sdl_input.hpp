#pragma once
// SDL events to the toolkit's raw events. Internal to the shell (the only
// header of the toolkit that includes SDL).
#include <SDL2/SDL.h>

#include <functional>
#include <optional>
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

}  // namespace vrell::tk::sdl
