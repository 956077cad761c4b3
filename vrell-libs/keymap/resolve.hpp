#pragma once
// Chord resolution: which actions a pressed chord invokes in the caller's
// current contexts.
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "vrell-libs/keymap/keymap.hpp"

namespace vrell {

struct ResolveContext {
  std::vector<std::string> active_contexts;  // for the keymap's modal contexts
  std::optional<std::string> focused_context;
  // A text field has the keyboard focus: text-editing chords stay with it.
  bool text_input = false;
};

struct Invocation {
  std::string id;
  olv::Json args;
  bool operator==(const Invocation&) const = default;
};

struct Resolution {
  enum class Kind : std::uint8_t { NoMatch, Single, Multiple };
  Kind kind = Kind::NoMatch;
  // One invocation for Single; two or more, in action order, for Multiple.
  std::vector<Invocation> invocations;
};

// Whether a binding of that context applies and its precedence: 0 an active
// modal context, 1 the focused context, 2 a related one, 3 "Application",
// 4 any other (only with the fallback).
std::optional<int> context_precedence(const KeymapConfig& config, const std::string& binding_context,
                                      const ResolveContext& context);

Invocation invocation_of(const Action& action);

// Chords that stay with a focused text field, after folding.
bool is_reserved_text_chord(const KeyChord& folded, KeyPlatform platform) noexcept;

Resolution resolve_chord(const Keymap& keymap, const KeyChord& chord, bool double_press,
                         const ResolveContext& context);

}  // namespace vrell
