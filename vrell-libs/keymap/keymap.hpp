#pragma once
// The keymap: the immutable table of which key chords trigger which actions,
// built from the application's actions and a small configuration of contexts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "vrell-libs/keymap/keys.hpp"

namespace vrell {

struct BindingSpec {
  KeyChord chord;
  bool double_press = false;  // the chord must be pressed twice in quick succession
  std::optional<std::string> context;  // none: the action's context
};

// No group, a group without a name, or a named group. Actions that share a
// chord and agree on their group are all returned by resolution.
struct ActionGroup {
  enum class Kind : std::uint8_t { None, Unnamed, Named };
  Kind kind = Kind::None;
  std::string name;
  static ActionGroup unnamed() { return {Kind::Unnamed, {}}; }
  static ActionGroup named(std::string n) { return {Kind::Named, std::move(n)}; }
};

struct Action {
  std::string id;
  olv::Json args;  // null when there are none
  std::string title;
  std::string context;  // of the bindings that name none
  std::vector<BindingSpec> bindings;
  ActionGroup group;
};

struct Binding {
  KeyChord chord;  // as declared, not folded
  bool double_press = false;
  std::string context;
};

struct KeymapConfig {
  std::vector<std::string> modal_contexts;
  std::vector<std::pair<std::string, std::string>> related_contexts;
  bool fallback_to_any_context = false;
};

// A folded chord and the double-press flag.
struct ChordKey {
  KeyChord chord;
  bool double_press = false;
  bool operator==(const ChordKey&) const = default;
};

struct ChordKeyHash {
  std::uint64_t k0 = 0, k1 = 0;
  std::size_t operator()(const ChordKey& k) const noexcept;
};
struct KeyTextHash {
  std::uint64_t k0 = 0, k1 = 0;
  std::size_t operator()(const std::string& s) const noexcept;
};

inline constexpr std::size_t kMaxActions = 4096;
inline constexpr std::size_t kMaxActionKey = 256;
inline constexpr std::size_t kMaxBindingsPerAction = 16;

struct Keymap {
  std::vector<Action> actions;
  std::vector<std::vector<Binding>> bindings;  // per action index
  std::unordered_map<std::string, std::size_t, KeyTextHash> key_index;
  // (action index, binding index) pairs, ascending.
  std::unordered_map<ChordKey, std::vector<std::pair<std::size_t, std::size_t>>, ChordKeyHash>
      chord_index;
  KeymapConfig config;
  KeyPlatform platform = kPlatformUnknown;
};

// On platforms other than Apple's, Control is folded into the command modifier.
constexpr KeyChord fold_chord(KeyChord c, KeyPlatform platform) noexcept {
  if (platform != kPlatformApple && c.ctrl) {
    c.command = true;
    c.ctrl = false;
  }
  return c;
}

// The action's id, or the id, a space and the canonical JSON of its
// arguments when they are neither null nor an empty object.
std::string action_key(const Action& action);
// Compact JSON with object members in byte order of their names.
void write_canonical_json(const olv::Json& value, std::string& out);

// Never fails: actions and bindings beyond the limits, later actions with a
// key already used and duplicate bindings are dropped silently.
Keymap build_keymap(std::vector<Action> actions, KeymapConfig config, KeyPlatform platform);

}  // namespace vrell
