#pragma once
// Records in the settings store's text, from the same field tables as their
// JSON forms (core/json_record.hpp).
//
//   std::string text;
//   SettingsTextWriter w(text);
//   settings_write(w, state);                     // "(a:1,b:[\"x\"],c:Some(2.0))"
//   SettingsTextReader r(text);
//   State s{};
//   SettingsStatus st = settings_read(r, s);      // then r.finish()
//
// Kinds in the text: bool "true"/"false"; unsigned integers in decimal;
// floats as settings_f32_text writes them; texts quoted; lists and sets in
// "[...]" (sets ascending); fixed-length arrays as groups "(a,b)"; optional
// values "None" / "Some(v)"; text-keyed maps "{\"k\":v}"; enumerations with
// JsonEnumNames as bare variant names; records as "(name:value,...)" in
// declaration order (fields with an omit predicate left out when it holds).
//
// Reading a record: an optional record name (JsonRecord<T>::name), fields in
// any order, unknown fields skipped (their values must still be well
// formed), a field given twice fails, absent defaulted fields keep the
// value of the default-constructed record and an absent required one fails;
// write-only fields are skipped like unknown ones. An enumeration reads only
// a bare variant name of its list; a codec may give a field its own text
// form with `read_text` / `write_text`.
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/json_record.hpp"
#include "core/settings_text.hpp"

namespace olv {

template <class T>
struct SettingsCodec;

template <class T>
SettingsStatus settings_read(SettingsTextReader& r, T& out) {
  return SettingsCodec<T>::read(r, out);
}
template <class T>
void settings_write(SettingsTextWriter& w, const T& v) {
  SettingsCodec<T>::write(w, v);
}

template <>
struct SettingsCodec<bool> {
  static SettingsStatus read(SettingsTextReader& r, bool& out) { return r.read_bool(out); }
  static void write(SettingsTextWriter& w, bool v) { w.boolean(v); }
};

template <class I>
  requires(std::is_integral_v<I> && std::is_unsigned_v<I> && !std::is_same_v<I, bool>)
struct SettingsCodec<I> {
  static SettingsStatus read(SettingsTextReader& r, I& out) {
    std::uint64_t u = 0;
    auto st = r.read_unsigned(std::numeric_limits<I>::max(), json_integer_name<I>(), u);
    if (st) out = static_cast<I>(u);
    return st;
  }
  static void write(SettingsTextWriter& w, I v) { w.u64(v); }
};

template <>
struct SettingsCodec<float> {
  static SettingsStatus read(SettingsTextReader& r, float& out) { return r.read_f32(out); }
  static void write(SettingsTextWriter& w, float v) { w.f32(v); }
};

template <>
struct SettingsCodec<std::string> {
  static SettingsStatus read(SettingsTextReader& r, std::string& out) { return r.read_text(out); }
  static void write(SettingsTextWriter& w, const std::string& v) { w.text(v); }
};

// Lists: a vector keeps the elements in order, a set in its own.
template <class List, class T = typename List::value_type>
struct SettingsListCodec {
  static SettingsStatus read(SettingsTextReader& r, List& out) {
    if (auto st = r.begin_list(); !st) return st;
    out.clear();
    while (true) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
      T item{};
      if (auto st = SettingsCodec<T>::read(r, item); !st) return st;
      out.insert(out.end(), std::move(item));
    }
  }
  static void write(SettingsTextWriter& w, const List& v) {
    w.begin_list();
    for (const T& item : v) SettingsCodec<T>::write(w, item);
    w.end_list();
  }
};
template <class T>
struct SettingsCodec<std::vector<T>> : SettingsListCodec<std::vector<T>> {};
template <class T, class Cmp, class Alloc>
struct SettingsCodec<std::set<T, Cmp, Alloc>> : SettingsListCodec<std::set<T, Cmp, Alloc>> {};

template <class T, std::size_t N>
struct SettingsCodec<std::array<T, N>> {
  static SettingsStatus read(SettingsTextReader& r, std::array<T, N>& out) {
    if (auto st = r.begin_tuple(); !st) return st;
    for (std::size_t k = 0; k <= N; ++k) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) {
        if (k == N) return {};
        return r.error("expected a group of " + std::to_string(N) + " values, found " + std::to_string(k));
      }
      if (k == N) return r.error("expected a group of " + std::to_string(N) + " values, found more");
      if (auto st = SettingsCodec<T>::read(r, out[k]); !st) return st;
    }
    return {};
  }
  static void write(SettingsTextWriter& w, const std::array<T, N>& v) {
    w.begin_tuple();
    for (const T& item : v) SettingsCodec<T>::write(w, item);
    w.end_tuple();
  }
};

// Written only: no record read from the settings text holds an optional
// value (the dock's are read through the value tree).
template <class T>
struct SettingsCodec<std::optional<T>> {
  static void write(SettingsTextWriter& w, const std::optional<T>& v) {
    if (!v) {
      w.none();
      return;
    }
    w.begin_some();
    SettingsCodec<T>::write(w, *v);
    w.end_some();
  }
};

// A text-keyed map; a key met again replaces the earlier entry.
template <class T, class Cmp, class Alloc>
struct SettingsCodec<std::map<std::string, T, Cmp, Alloc>> {
  using Map = std::map<std::string, T, Cmp, Alloc>;
  static SettingsStatus read(SettingsTextReader& r, Map& out) {
    if (auto st = r.begin_map(); !st) return st;
    out.clear();
    std::string key;
    while (true) {
      auto more = r.next_map_key(key);
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
      T item{};
      if (auto st = SettingsCodec<T>::read(r, item); !st) return st;
      out.insert_or_assign(key, std::move(item));
    }
  }
  static void write(SettingsTextWriter& w, const Map& v) {
    w.begin_map();
    for (const auto& [k, item] : v) {
      w.map_key(k);
      SettingsCodec<T>::write(w, item);
    }
    w.end_map();
  }
};

// "unknown variant `x` of {Enum}, expected {names}".
template <class E>
std::string settings_unknown_variant(std::string_view found) {
  using Names = JsonEnumNames<E>;
  std::string m = "unknown variant `" + std::string(found) + "`";
  if constexpr (requires { Names::name; }) m += " of " + std::string(Names::name);
  return m + ", expected " + json_variant_list(std::span<const std::string_view>(Names::names));
}

template <class E>
  requires requires { JsonEnumNames<E>::names; }
struct SettingsCodec<E> {
  static SettingsStatus read(SettingsTextReader& r, E& out) {
    std::string name;
    if (auto st = r.read_identifier(name); !st) return st;
    const auto& names = JsonEnumNames<E>::names;
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (names[k] == name) {
        out = JsonCodec<E>::value_at(k);
        return {};
      }
    }
    return r.error(settings_unknown_variant<E>(name));
  }
  static void write(SettingsTextWriter& w, E v) {
    const auto& names = JsonEnumNames<E>::names;
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (JsonCodec<E>::value_at(k) == v) {
        w.unit_variant(names[k]);
        return;
      }
    }
    w.u64(static_cast<std::uint64_t>(v));
  }
};

namespace settings_detail {

template <class Fd, class M>
SettingsStatus read_field(SettingsTextReader& r, M& m) {
  using C = typename Fd::codec;
  if constexpr (requires { C::read_text(r, m); }) return C::read_text(r, m);
  else return SettingsCodec<M>::read(r, m);
}

template <class Fd, class M>
void write_field(SettingsTextWriter& w, const M& m) {
  using C = typename Fd::codec;
  if constexpr (requires { C::write_text(w, m); }) C::write_text(w, m);
  else SettingsCodec<M>::write(w, m);
}

template <class T>
void write_members(SettingsTextWriter& w, const T& v) {
  std::apply(
      [&](const auto&... fd) {
        [[maybe_unused]] auto one = [&](const auto& f) {
          using Fd = std::remove_cvref_t<decltype(f)>;
          const auto& m = v.*(f.member);
          if (f.omit != nullptr && f.omit(m)) return;
          w.field(f.key);
          write_field<Fd>(w, m);
        };
        (one(fd), ...);
      },
      JsonRecord<T>::fields);
}

}  // namespace settings_detail

template <JsonRecordType T>
SettingsStatus settings_read_record(SettingsTextReader& r, T& out) {
  constexpr auto& fields = JsonRecord<T>::fields;
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
  if (auto st = r.begin_record(JsonRecord<T>::name); !st) return st;
  // Where lenient reading goes on past a garbled field.
  static constexpr std::array<std::string_view, n> keys = std::apply(
      [](const auto&... f) { return std::array<std::string_view, n>{f.key...}; }, fields);
  const SettingsTextReader::Mark record_at = r.mark();
  [[maybe_unused]] std::array<bool, n> seen{};
  std::string name;
  while (true) {
    auto more = r.next_field(name);
    if (!more) {
      if (!r.lenient()) return std::unexpected(more.error());
      if (r.resume_at_field(record_at, keys)) {
        r.note_reset(std::string(JsonRecord<T>::name) + ": " + more.error() + "; read on at the next field");
        continue;
      }
      r.give_up(std::string(JsonRecord<T>::name) + ": " + more.error());
      break;
    }
    if (!*more) break;
    const SettingsTextReader::Mark value_at = r.mark();
    bool matched = false;
    SettingsStatus st;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      [[maybe_unused]] auto one = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
        const auto& fd = std::get<K>(fields);
        if constexpr (std::get<K>(JsonRecord<T>::fields).skip_read) {
          return false;
        } else {
          if (name != fd.key) return false;
          matched = true;
          if (seen[K]) {
            st = r.error("duplicate field `" + name + "` in " + std::string(JsonRecord<T>::name));
            if (r.lenient()) {
              r.skip_failed_value(value_at, name + ": " + st.error());
              st = {};
            }
          } else {
            seen[K] = true;
            st = settings_detail::read_field<std::remove_cvref_t<decltype(fd)>>(r, out.*(fd.member));
            if constexpr (std::is_default_constructible_v<T>) {
              if (!st && r.lenient()) {
                out.*(fd.member) = T{}.*(fd.member);
                r.skip_failed_value(value_at, name + ": " + st.error(), keys);
                st = {};
              }
            }
          }
          return true;
        }
      };
      static_cast<void>((one(std::integral_constant<std::size_t, I>{}) || ...));
    }(std::make_index_sequence<n>{});
    if (!st) return st;
    if (!matched) {
      if (auto s = r.skip_value(); !s) return s;
    }
  }
  SettingsStatus st;
  if (r.lenient()) return st;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    [[maybe_unused]] auto one = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
      const auto& fd = std::get<K>(fields);
      if (seen[K] || fd.defaults != JsonDefault::None) return false;
      st = r.error("missing field `" + std::string(fd.key) + "` in " + std::string(JsonRecord<T>::name));
      return true;
    };
    static_cast<void>((one(std::integral_constant<std::size_t, I>{}) || ...));
  }(std::make_index_sequence<n>{});
  return st;
}

template <JsonRecordType T>
void settings_write_record(SettingsTextWriter& w, const T& v) {
  w.begin_record(JsonRecord<T>::name);
  settings_detail::write_members(w, v);
  w.end_record();
}

template <JsonRecordType T>
struct SettingsCodec<T> {
  static SettingsStatus read(SettingsTextReader& r, T& out) { return settings_read_record(r, out); }
  static void write(SettingsTextWriter& w, const T& v) { settings_write_record(w, v); }
};

// A tagged union is written as a record whose first field, the tag, holds
// the variant's name as a text, followed by the variant's fields. It is
// never read back from the text.
template <JsonTaggedType T>
struct SettingsCodec<T> {
  static SettingsStatus read(SettingsTextReader& r, T&) {
    return r.error("a " + std::string(JsonTagged<T>::name) + " value is not read from the settings text");
  }
  static void write(SettingsTextWriter& w, const T& v) {
    using Tg = JsonTagged<T>;
    const auto& variant = v.*(Tg::variant);
    w.begin_record(Tg::name);
    w.field(Tg::tag);
    w.text(Tg::names[variant.index()]);
    std::visit([&](const auto& alt) { settings_detail::write_members(w, alt); }, variant);
    w.end_record();
  }
};

}  // namespace olv
