// Chord resolution.
#include "vrell-libs/keymap/resolve.hpp"

#include <algorithm>
#include <array>

namespace vrell {

namespace {

constexpr KeyChord chord(bool command, bool ctrl, bool alt, bool shift, Key key) {
  return KeyChord{command, ctrl, alt, shift, key};
}

// Entries are compared whole, modifiers included, so the variants with Shift need entries of their
// own. The array size is written out: a number larger than the list would pad it with default
// chords, which are plain A.
constexpr std::array<KeyChord, 29> kAppleReserved = {{
    chord(true, false, false, false, Key::Z),      chord(true, false, false, true, Key::Z),
    chord(true, false, false, false, Key::A),      chord(false, false, true, false, Key::Left),
    chord(false, false, true, false, Key::Right),  chord(false, false, true, true, Key::Left),
    chord(false, false, true, true, Key::Right),   chord(false, false, true, false, Key::Backspace),
    chord(false, false, true, false, Key::Delete), chord(true, false, false, false, Key::Left),
    chord(true, false, false, false, Key::Right),  chord(true, false, false, true, Key::Left),
    chord(true, false, false, true, Key::Right),   chord(true, false, false, false, Key::Backspace),
    chord(true, false, false, false, Key::Delete), chord(true, false, false, false, Key::Up),
    chord(true, false, false, false, Key::Down),   chord(true, false, false, true, Key::Up),
    chord(true, false, false, true, Key::Down),    chord(false, true, false, false, Key::A),
    chord(false, true, false, false, Key::E),      chord(false, true, false, false, Key::B),
    chord(false, true, false, false, Key::F),      chord(false, true, false, false, Key::P),
    chord(false, true, false, false, Key::N),      chord(false, true, false, false, Key::H),
    chord(false, true, false, false, Key::K),      chord(false, true, false, false, Key::U),
    chord(false, true, false, false, Key::W),
}};

// No entry sets ctrl, since command stands for Control on these systems.
constexpr std::array<KeyChord, 18> kOtherReserved = {{
    chord(true, false, false, false, Key::Z),     chord(true, false, false, false, Key::Y),
    chord(true, false, false, true, Key::Z),      chord(true, false, false, false, Key::A),
    chord(true, false, false, false, Key::Left),  chord(true, false, false, false, Key::Right),
    chord(true, false, false, true, Key::Left),   chord(true, false, false, true, Key::Right),
    chord(true, false, false, false, Key::Backspace), chord(true, false, false, false, Key::Delete),
    chord(true, false, false, false, Key::Home),  chord(true, false, false, false, Key::End),
    chord(true, false, false, true, Key::Home),   chord(true, false, false, true, Key::End),
    chord(true, false, false, false, Key::Up),    chord(true, false, false, false, Key::Down),
    chord(true, false, false, true, Key::Up),     chord(true, false, false, true, Key::Down),
}};

// Two named groups agree when their names are equal, and two unnamed ones always do. Every other
// pairing disagrees, so a named group never joins an unnamed one.
bool groups_agree(const ActionGroup& a, const ActionGroup& b) {
  using K = ActionGroup::Kind;
  if (a.kind == K::Named && b.kind == K::Named) return a.name == b.name;
  return a.kind == K::Unnamed && b.kind == K::Unnamed;
}

}  // namespace

bool is_reserved_text_chord(const KeyChord& folded, KeyPlatform platform) noexcept {
  if (platform == kPlatformApple)
    return std::find(kAppleReserved.begin(), kAppleReserved.end(), folded) != kAppleReserved.end();
  return std::find(kOtherReserved.begin(), kOtherReserved.end(), folded) != kOtherReserved.end();
}

std::optional<int> context_precedence(const KeymapConfig& config, const std::string& c,
                                      const ResolveContext& context) {
  if (c == "Application") return 3;
  // A modal context is settled here, either 0 or not applicable. While inactive it cannot be
  // reached through the focus, a related context or the fallback.
  if (std::find(config.modal_contexts.begin(), config.modal_contexts.end(), c) !=
      config.modal_contexts.end()) {
    const auto& active = context.active_contexts;
    if (std::find(active.begin(), active.end(), c) != active.end()) return 0;
    return std::nullopt;
  }
  // Equality is tested before the related pairs, so the focused context itself gets 1 even if it
  // also appears in a pair. Pairs work in both directions but do not chain: A with B and B with C
  // does not relate A to C.
  if (context.focused_context) {
    const std::string& f = *context.focused_context;
    if (f == c) return 1;
    for (const auto& [x, y] : config.related_contexts)
      if ((x == f && y == c) || (x == c && y == f)) return 2;
  }
  if (config.fallback_to_any_context) return 4;
  return std::nullopt;
}

Invocation invocation_of(const Action& action) { return Invocation{action.id, action.args}; }

Resolution resolve_chord(const Keymap& keymap, const KeyChord& pressed, bool double_press,
                         const ResolveContext& context) {
  const KeyChord folded = fold_chord(pressed, keymap.platform);
  // The text gate: while a text field has the focus, only chords that cannot
  // be typing reach the actions (modal contexts excepted below).
  bool allowed = true;
  // The reserved list comes first because its chords hold a modifier and would pass the second
  // test. With a text field focused, Cmd+Z is held back, Cmd+S and F5 pass, and Shift+A or a bare
  // Escape is held back.
  if (context.text_input) {
    if (is_reserved_text_chord(folded, keymap.platform)) allowed = false;
    else if (pressed.command || pressed.ctrl || pressed.alt) allowed = true;
    else allowed = is_function_key(pressed.key);
  }
  // Single and double presses have separate entries. A double press without a binding finds
  // nothing here, and on_key_press then tries the single one.
  const auto it = keymap.chord_index.find(ChordKey{folded, double_press});
  if (it == keymap.chord_index.end()) return {};

  struct Candidate {
    std::size_t action;
    int precedence;
  };
  std::vector<Candidate> candidates;
  for (const auto& [a, b] : it->second) {
    // Each entry is an action index and a binding index within that action; a pair out of range is
    // skipped.
    if (a >= keymap.bindings.size() || b >= keymap.bindings[a].size()) continue;
    const std::optional<int> p = context_precedence(keymap.config, keymap.bindings[a][b].context, context);
    // A closed gate still lets precedence 0 through, so an active modal context gets its keys
    // during text input.
    if (!p || (*p != 0 && !allowed)) continue;
    // An action counts once, with its strongest binding: precedences 3 and 1 become 1. Only the
    // last candidate is compared, so this relies on an action's entries standing next to each
    // other.
    if (!candidates.empty() && candidates.back().action == a) {
      candidates.back().precedence = std::min(candidates.back().precedence, *p);
    } else {
      candidates.push_back({a, *p});
    }
  }
  if (candidates.empty()) return {};
  // 4 is the weakest precedence there is, so it serves as the starting value.
  int best = 4;
  for (const Candidate& c : candidates) best = std::min(best, c.precedence);
  std::vector<std::size_t> tied;
  for (const Candidate& c : candidates)
    if (c.precedence == best) tied.push_back(c.action);

  Resolution r;
  // A lone candidate is no tie and goes out as Single. Comparing with the first is enough, as
  // groups that agree with it also agree with one another.
  bool agree = tied.size() > 1;
  for (std::size_t i = 1; i < tied.size() && agree; ++i)
    agree = groups_agree(keymap.actions[tied[0]].group, keymap.actions[tied[i]].group);
  // When tied actions disagree, the first in index order runs alone and the others are dropped.
  if (!agree) {
    r.kind = Resolution::Kind::Single;
    r.invocations.push_back(invocation_of(keymap.actions[tied[0]]));
    return r;
  }
  r.kind = Resolution::Kind::Multiple;
  for (std::size_t a : tied) r.invocations.push_back(invocation_of(keymap.actions[a]));
  return r;
}

}  // namespace vrell
