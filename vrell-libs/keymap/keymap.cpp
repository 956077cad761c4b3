// Building the keymap.
#include "vrell-libs/keymap/keymap.hpp"

#include <random>

#include "core/siphash.hpp"

namespace vrell {

std::size_t ChordKeyHash::operator()(const ChordKey& k) const noexcept {
  olv::SipHasher13 h(k0, k1);
  const unsigned char mods[4] = {k.chord.command, k.chord.ctrl, k.chord.alt, k.chord.shift};
  h.write(mods, 4);
  h.write_u64(key_code(k.chord.key));
  const unsigned char dp = k.double_press;
  h.write(&dp, 1);
  return static_cast<std::size_t>(h.finish());
}

std::size_t KeyTextHash::operator()(const std::string& s) const noexcept {
  olv::SipHasher13 h(k0, k1);
  h.write(s);
  return static_cast<std::size_t>(h.finish());
}

void write_canonical_json(const olv::Json& value, std::string& out) {
  // The compact writer keeps object members in their stored (byte) order.
  olv::append_json_text(out, value);
}

std::string action_key(const Action& action) {
  const olv::JsonObject* o = action.args.if_object();
  if (action.args.is_null() || (o != nullptr && o->empty())) return action.id;
  std::string key = action.id;
  key += ' ';
  write_canonical_json(action.args, key);
  return key;
}

Keymap build_keymap(std::vector<Action> actions, KeymapConfig config, KeyPlatform platform) {
  std::random_device rd;
  const auto seed = [&] { return (static_cast<std::uint64_t>(rd()) << 32) | rd(); };
  Keymap map{
      {}, {}, std::unordered_map<std::string, std::size_t, KeyTextHash>(0, KeyTextHash{seed(), seed()}),
      std::unordered_map<ChordKey, std::vector<std::pair<std::size_t, std::size_t>>, ChordKeyHash>(
          0, ChordKeyHash{seed(), seed()}),
      std::move(config), platform};
  for (Action& action : actions) {
    if (map.actions.size() >= kMaxActions) break;
    std::string key = action_key(action);
    if (key.size() > kMaxActionKey) continue;
    if (map.key_index.contains(key)) continue;
    std::vector<Binding> kept;
    for (const BindingSpec& spec : action.bindings) {
      std::string context = spec.context ? *spec.context : action.context;
      if (kept.size() >= kMaxBindingsPerAction) break;
      bool duplicate = false;
      for (const Binding& b : kept)
        duplicate = duplicate || (b.chord == spec.chord && b.double_press == spec.double_press &&
                                  b.context == context);
      if (!duplicate) kept.push_back(Binding{spec.chord, spec.double_press, std::move(context)});
    }
    map.key_index.emplace(std::move(key), map.actions.size());
    map.actions.push_back(std::move(action));
    map.bindings.push_back(std::move(kept));
  }
  for (std::size_t a = 0; a < map.bindings.size(); ++a) {
    for (std::size_t b = 0; b < map.bindings[a].size(); ++b) {
      const Binding& binding = map.bindings[a][b];
      map.chord_index[ChordKey{fold_chord(binding.chord, platform), binding.double_press}]
          .emplace_back(a, b);
    }
  }
  return map;
}

}  // namespace vrell
