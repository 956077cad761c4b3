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

namespace {

void write_canonical_string(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

}  // namespace

void write_canonical_json(const olv::Json& value, std::string& out) {
  // Nesting is bounded by what the JSON layer accepts, so recursion is fine.
  switch (value.type()) {
    case olv::JsonType::Null: out += "null"; return;
    case olv::JsonType::Bool: out += value.bool_unchecked() ? "true" : "false"; return;
    case olv::JsonType::Int: olv::append_i64(out, value.int_unchecked()); return;
    case olv::JsonType::UInt: olv::append_u64(out, value.uint_unchecked()); return;
    case olv::JsonType::Float: {
      const double d = value.float_unchecked();
      if (d != d || d - d != 0) out += "null";  // not finite
      else olv::append_f64(out, d);
      return;
    }
    case olv::JsonType::String: write_canonical_string(*value.if_string(), out); return;
    case olv::JsonType::Array: {
      out += '[';
      bool first = true;
      for (const olv::Json& e : *value.if_array()) {
        if (!first) out += ',';
        first = false;
        write_canonical_json(e, out);
      }
      out += ']';
      return;
    }
    case olv::JsonType::Object: {
      // Objects keep their members in ascending byte order of the names.
      out += '{';
      bool first = true;
      for (const auto& [name, v] : *value.if_object()) {
        if (!first) out += ',';
        first = false;
        write_canonical_string(name, out);
        out += ':';
        write_canonical_json(v, out);
      }
      out += '}';
      return;
    }
  }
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
