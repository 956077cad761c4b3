#pragma once
// Reading and writing records in their JSON form.
//
// A record type declares its fields once, in declaration order, and gets its
// reader and both writers from that declaration:
//
//   struct Comment {
//     std::uint64_t id = 0;
//     std::string text;
//     std::array<float, 2> pos{};
//     std::array<float, 2> size{180.0f, 70.0f};   // the default of an absent key
//   };
//   template <> struct JsonRecord<Comment> {
//     static constexpr std::string_view name = "Comment";   // "struct Comment"
//     static constexpr auto fields = std::tuple{
//         json_field("id", &Comment::id),
//         json_field("text", &Comment::text),
//         json_field("pos", &Comment::pos),
//         json_field("size", &Comment::size).defaulted(),
//     };
//   };
//
//   std::expected<Comment, std::string> c = from_json<Comment>(tree);       // value tree
//   std::expected<Comment, std::string> d = from_json_text<Comment>(text);  // JSON text
//   Json tree = to_json(comment);                          // keys sorted, floats widened
//   std::string text = to_json_text(comment, JsonStyle::Pretty);   // declaration order
//
// Field options (chain them):
//   .defaulted()       an absent key keeps the member's value of a
//                      default-constructed record, in both forms
//   .object_default()  defaulted in the object form, required in the array form
//   .omit_empty()      not written when empty() (or an empty optional)
//   .omit_if(pred)     not written when pred(member) is true
//   .write_only()      written, never read: its key is skipped like an
//                      unknown one and the array form leaves it out (only
//                      for fields after every readable one)
// A field with another JSON form than its type's usual one names a codec:
//   json_field<MyCodec>("kind", &Node::kind)
// A codec is a struct with
//   static JsonStatus read(JsonIn in, T& out);          // `out` is default-constructed
//   template <class W> static void write(W& w, const T& v);   // W: JsonTextWriter or JsonTreeWriter
// A record-like type with its own shape (a tagged union, say) writes its
// codec by hand from the same parts, e.g. an object read member by member:
//   static JsonStatus read(JsonIn in, Shape& out) {
//     if (in.type() != JsonType::Object)
//       return std::unexpected(json_invalid_type(in, "internally tagged enum Shape"));
//     std::optional<JsonIn> payload;
//     for (const JsonIn::Entry& e : in.entries()) {
//       if (e.key == "v") {
//         if (payload) return std::unexpected(json_duplicate_field("v", e.key_end));
//         payload = e.value;   // a view: nothing is copied
//       } ...
//     }
//     if (!payload) return std::unexpected(json_missing_field("v", in));
//     return JsonCodec<Circle>::read(payload->as_buffered(), out.circle);
//   }
// `as_buffered()` marks content that was held back before being read (a
// payload met before its tag), which words too long arrays differently.
//
// Codecs exist for bool, the integer types ("u32", "u64", "i32" ...), float
// ("f32"), std::string, std::vector, std::array (fixed
// length), std::optional (null is none), std::map keyed by text, Json (any
// value), enumerations that specialise JsonEnumNames, and records that
// specialise JsonRecord.
//
// Reading rules shared by every record: an object is read key by key in text
// order; keys compare byte for byte; unknown keys are skipped with their
// values; a known key seen twice fails with "duplicate field `{}`" (only JSON
// text can hold a key twice); after the last key the first absent required
// field fails with "missing field `{}`" and absent defaulted fields keep
// their defaults. null is never an absent key. An array is read as the
// fields in declaration order: an array ending before a required field fails
// with "invalid length {i}, expected struct {Name} with {n} elements", one
// with elements left over with "invalid length {len}, expected fewer elements
// in array" ("{n} elements in sequence" when read as buffered content).
// Anything else fails with "invalid type: {}, expected struct {Name}".
//
// Positions: errors of records read from JSON text end with " at line {l}
// column {c}", placed just after the value that caused them: after the
// offending value for wrong types, values and lengths and unknown variants,
// after the repeated key for a duplicate field, and after the closing brace
// or bracket of the record for a missing field or a too short array.
// Records read from value trees carry no position. JSON text is checked whole
// before any record is read from it, so a syntax error anywhere in the text
// is reported before a reading error.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/cow_vector.hpp"
#include "core/json.hpp"

namespace olv {

inline constexpr std::size_t kJsonNoOffset = static_cast<std::size_t>(-1);

// A reading failure: its message and, for text, the byte offset it belongs to.
struct JsonReadError {
  std::string message;
  std::size_t offset = kJsonNoOffset;
};
using JsonStatus = std::expected<void, JsonReadError>;

// A read-only view of one value being read: a node of a value tree, or a
// node of parsed text (JsonContent), which knows its place in the text and
// may hold repeated keys. A view marked buffered stands for content that was
// held back before being read (a payload met before its tag); the only
// difference is the wording of too long arrays.
struct JsonInEntry;

class JsonIn {
 public:
  JsonIn(const Json& v) noexcept : tree_(&v) {}
  JsonIn(const JsonContent& c, std::uint32_t node = 0) noexcept : content_(&c), node_(node) {}

  JsonType type() const noexcept { return tree_ != nullptr ? tree_->type() : n().type; }
  bool is_null() const noexcept { return type() == JsonType::Null; }
  bool buffered() const noexcept { return buffered_; }
  JsonIn as_buffered() const noexcept {
    JsonIn c = *this;
    c.buffered_ = true;
    return c;
  }
  // Messages about this value and the values inside it describe null as
  // "null" instead of "unit value": the wording of command arguments.
  bool names_null() const noexcept { return names_null_; }
  JsonIn naming_null() const noexcept {
    JsonIn c = *this;
    c.names_null_ = true;
    return c;
  }
  bool from_text() const noexcept { return content_ != nullptr; }
  // Byte offset just past this value in the text; kJsonNoOffset for trees.
  std::size_t end_offset() const noexcept { return tree_ != nullptr ? kJsonNoOffset : n().end; }

  // Payloads, only for the matching type().
  bool bool_value() const noexcept;
  std::uint64_t uint_value() const noexcept;
  std::int64_t int_value() const noexcept;
  double float_value() const noexcept;
  std::string_view string_value() const noexcept;
  // Number of elements of an array or entries of an object (repeated keys count).
  std::size_t size() const noexcept;

  // A copy of the value as a value tree.
  Json to_json() const;

  class ElementIterator {
   public:
    JsonIn operator*() const noexcept;
    ElementIterator& operator++() noexcept;
    bool operator!=(const ElementIterator& o) const noexcept { return pos_ != o.pos_; }
    bool operator==(const ElementIterator& o) const noexcept { return pos_ == o.pos_; }

   private:
    friend class JsonIn;
    const JsonIn* parent_ = nullptr;
    std::size_t pos_ = 0;
  };
  using Entry = JsonInEntry;
  class EntryIterator {
   public:
    Entry operator*() const noexcept;
    EntryIterator& operator++() noexcept;
    bool operator!=(const EntryIterator& o) const noexcept { return pos_ != o.pos_; }
    bool operator==(const EntryIterator& o) const noexcept { return pos_ == o.pos_; }

   private:
    friend class JsonIn;
    const JsonIn* parent_ = nullptr;
    std::size_t pos_ = 0;
  };
  template <class It>
  struct Range {
    It b, e;
    It begin() const noexcept { return b; }
    It end() const noexcept { return e; }
  };
  // The elements of an array, in order. The view must outlive the range.
  Range<ElementIterator> elements() const noexcept;
  // The entries of an object, in text order for text, key order for trees.
  Range<EntryIterator> entries() const noexcept;

 private:
  const JsonContent::Node& n() const noexcept { return content_->node(node_); }
  // The children of an array or object, as elements or as entries.
  template <class It>
  Range<It> children() const noexcept;
  const Json* tree_ = nullptr;
  const JsonContent* content_ = nullptr;
  std::uint32_t node_ = 0;
  bool buffered_ = false;
  bool names_null_ = false;
};

// One entry of an object being read.
struct JsonInEntry {
  std::string_view key;
  std::size_t key_end;  // offset just past the key's closing quote (text only)
  JsonIn value;
};

// ---------------------------------------------------------------------------
// Messages

// What was found, for "invalid type" and "invalid value": "boolean `true`",
// "integer `-1`", "floating point `2.0`", "string \"x\"", "unit value"
// ("null" for views naming null), "sequence", "map".
std::string json_describe(JsonIn found);
// A double as in those descriptions: shortest digits, positional, always
// with a decimal point (2.0, 0.1, -0.0); "inf", "-inf", "NaN".
std::string json_describe_float(double v);
// The accepted names of an unknown variant: "`a`", "`a` or `b`",
// "one of `a`, `b`, `c`".
std::string json_variant_list(std::span<const std::string_view> names);

JsonReadError json_invalid_type(JsonIn found, std::string_view expected);
JsonReadError json_invalid_value(JsonIn found, std::string_view expected);
JsonReadError json_invalid_length(std::size_t length, std::string_view expected, JsonIn at);
// An array with elements beyond the `wanted` ones.
JsonReadError json_too_long(std::size_t length, std::size_t wanted, JsonIn at);
JsonReadError json_missing_field(std::string_view key, JsonIn object);
JsonReadError json_duplicate_field(std::string_view key, std::size_t key_end);
JsonReadError json_unknown_variant(std::string_view name, std::span<const std::string_view> names,
                                   std::size_t offset);
JsonReadError json_error_at(std::string message, JsonIn at);
// The message, with " at line {} column {}" when the error has an offset.
std::string json_error_text(const JsonReadError& e, std::string_view text);

// ---------------------------------------------------------------------------
// Codecs

template <class T>
struct JsonCodec;

template <>
struct JsonCodec<bool> {
  static JsonStatus read(JsonIn in, bool& out);
  template <class W>
  static void write(W& w, bool v) {
    w.boolean(v);
  }
};

template <class I>
consteval std::string_view json_integer_name() {
  if constexpr (std::is_signed_v<I>) {
    if constexpr (sizeof(I) == 1) return "i8";
    else if constexpr (sizeof(I) == 2) return "i16";
    else if constexpr (sizeof(I) == 4) return "i32";
    else return "i64";
  } else {
    if constexpr (sizeof(I) == 1) return "u8";
    else if constexpr (sizeof(I) == 2) return "u16";
    else if constexpr (sizeof(I) == 4) return "u32";
    else return "u64";
  }
}

// Reads an integer of [lo, hi]; floats are refused even when whole.
JsonStatus json_read_integer(JsonIn in, std::int64_t lo, std::uint64_t hi, std::string_view name,
                             std::uint64_t& bits);

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct JsonCodec<I> {
  static constexpr std::string_view name = json_integer_name<I>();
  static JsonStatus read(JsonIn in, I& out) {
    std::uint64_t bits = 0;
    auto st = json_read_integer(in, static_cast<std::int64_t>(std::numeric_limits<I>::min()),
                                static_cast<std::uint64_t>(std::numeric_limits<I>::max()), name, bits);
    if (st) out = static_cast<I>(bits);
    return st;
  }
  template <class W>
  static void write(W& w, I v) {
    if constexpr (std::is_signed_v<I>) w.i64(v);
    else w.u64(v);
  }
};

template <>
struct JsonCodec<float> {
  // Any number, converted to the nearest 32-bit float ("f32" otherwise).
  static JsonStatus read(JsonIn in, float& out);
  template <class W>
  static void write(W& w, float v) {
    w.f32(v);
  }
};

template <>
struct JsonCodec<std::string> {
  static JsonStatus read(JsonIn in, std::string& out);
  template <class W>
  static void write(W& w, const std::string& v) {
    w.string(v);
  }
};

template <>
struct JsonCodec<Json> {
  static JsonStatus read(JsonIn in, Json& out);
  template <class W>
  static void write(W& w, const Json& v) {
    w.value(v);
  }
};

template <class T>
struct JsonCodec<std::vector<T>> {
  static JsonStatus read(JsonIn in, std::vector<T>& out) {
    if (in.type() != JsonType::Array) return std::unexpected(json_invalid_type(in, "a sequence"));
    out.clear();
    out.reserve(in.size());
    for (JsonIn e : in.elements()) {
      T item{};
      auto st = JsonCodec<T>::read(e, item);
      if (!st) return st;
      out.push_back(std::move(item));
    }
    return {};
  }
  template <class W>
  static void write(W& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& item : v) JsonCodec<T>::write(w, item);
    w.end_array();
  }
};

// A copy-on-write list reads and writes as a plain sequence.
template <class T>
struct JsonCodec<CowVector<T>> {
  static JsonStatus read(JsonIn in, CowVector<T>& out) {
    if (in.type() != JsonType::Array) return std::unexpected(json_invalid_type(in, "a sequence"));
    CowVector<T> fresh;
    fresh.reserve(in.size());
    for (JsonIn e : in.elements()) {
      T item{};
      auto st = JsonCodec<T>::read(e, item);
      if (!st) return st;
      fresh.push_back(std::move(item));
    }
    out = std::move(fresh);
    return {};
  }
  template <class W>
  static void write(W& w, const CowVector<T>& v) {
    w.begin_array();
    for (const T& item : v) JsonCodec<T>::write(w, item);
    w.end_array();
  }
};

// "an array of length N".
std::string json_array_of_length(std::size_t n);

template <class T, std::size_t N>
struct JsonCodec<std::array<T, N>> {
  static JsonStatus read(JsonIn in, std::array<T, N>& out) {
    if (in.type() != JsonType::Array)
      return std::unexpected(json_invalid_type(in, json_array_of_length(N)));
    const std::size_t len = in.size();
    auto it = in.elements().begin();
    for (std::size_t k = 0; k < N; ++k, ++it) {
      if (k >= len) return std::unexpected(json_invalid_length(len, json_array_of_length(N), in));
      auto st = JsonCodec<T>::read(*it, out[k]);
      if (!st) return st;
    }
    if (len > N) return std::unexpected(json_too_long(len, N, in));
    return {};
  }
  template <class W>
  static void write(W& w, const std::array<T, N>& v) {
    w.begin_array();
    for (const T& item : v) JsonCodec<T>::write(w, item);
    w.end_array();
  }
};

template <class T>
struct JsonCodec<std::optional<T>> {
  static JsonStatus read(JsonIn in, std::optional<T>& out) {
    if (in.is_null()) {
      out.reset();
      return {};
    }
    out.emplace();
    return JsonCodec<T>::read(in, *out);
  }
  template <class W>
  static void write(W& w, const std::optional<T>& v) {
    if (v) JsonCodec<T>::write(w, *v);
    else w.null();
  }
};

// A text-keyed map; a key met again replaces the earlier entry.
template <class T, class Cmp, class Alloc>
struct JsonCodec<std::map<std::string, T, Cmp, Alloc>> {
  using Map = std::map<std::string, T, Cmp, Alloc>;
  static JsonStatus read(JsonIn in, Map& out) {
    if (in.type() != JsonType::Object) return std::unexpected(json_invalid_type(in, "a map"));
    out.clear();
    for (const JsonIn::Entry& e : in.entries()) {
      T item{};
      auto st = JsonCodec<T>::read(e.value, item);
      if (!st) return st;
      out.insert_or_assign(std::string(e.key), std::move(item));
    }
    return {};
  }
  template <class W>
  static void write(W& w, const Map& v) {
    w.begin_object();
    for (const auto& [k, item] : v) {
      w.key(k);
      JsonCodec<T>::write(w, item);
    }
    w.end_object();
  }
};

// An ordered set: read from an array (repeats collapse), written ascending.
template <class T, class Cmp, class Alloc>
struct JsonCodec<std::set<T, Cmp, Alloc>> {
  using Set = std::set<T, Cmp, Alloc>;
  static JsonStatus read(JsonIn in, Set& out) {
    if (in.type() != JsonType::Array) return std::unexpected(json_invalid_type(in, "a sequence"));
    out.clear();
    for (JsonIn e : in.elements()) {
      T item{};
      auto st = JsonCodec<T>::read(e, item);
      if (!st) return st;
      out.insert(std::move(item));
    }
    return {};
  }
  template <class W>
  static void write(W& w, const Set& v) {
    w.begin_array();
    for (const T& item : v) JsonCodec<T>::write(w, item);
    w.end_array();
  }
};

// Enumerations written as names. Specialise with the names in declared order
// and, when the values are not 0, 1, 2 ..., the values in the same order:
//   template <> struct JsonEnumNames<PatternNodeKind> {
//     static constexpr std::array<std::string_view, 4> names{"paramset", "markov2", "addnode", "passthrough"};
//   };
// Reading accepts the name as a string, or an object whose single key is the
// name and whose value is null.
template <class E>
struct JsonEnumNames;

JsonStatus json_read_enum_index(JsonIn in, std::span<const std::string_view> names, std::size_t& index);

template <class E>
  requires requires { JsonEnumNames<E>::names; }
struct JsonCodec<E> {
  using Names = JsonEnumNames<E>;
  static E value_at(std::size_t k) {
    if constexpr (requires { Names::values; }) return Names::values[k];
    else return static_cast<E>(k);
  }
  static JsonStatus read(JsonIn in, E& out) {
    std::size_t k = 0;
    auto st = json_read_enum_index(in, std::span<const std::string_view>(Names::names), k);
    if (st) out = value_at(k);
    return st;
  }
  template <class W>
  static void write(W& w, E v) {
    for (std::size_t k = 0; k < Names::names.size(); ++k) {
      if (value_at(k) == v) {
        w.string(Names::names[k]);
        return;
      }
    }
    w.u64(static_cast<std::uint64_t>(v));  // not a named value: its number
  }
};

// ---------------------------------------------------------------------------
// Records

template <class T>
struct JsonRecord;

enum class JsonDefault : std::uint8_t {
  None,        // required
  Always,      // an absent key or a short array keeps the default
  ObjectOnly,  // defaulted in the object form only
};

template <class T>
bool json_is_empty(const T& v) {
  if constexpr (requires { v.has_value(); }) return !v.has_value();
  else return v.empty();
}

template <class C, class M, class Codec>
struct JsonField {
  using codec = Codec;
  using member_type = M;
  std::string_view key;
  M C::*member;
  JsonDefault defaults = JsonDefault::None;
  bool (*omit)(const M&) = nullptr;
  bool skip_read = false;

  constexpr JsonField defaulted() const {
    JsonField f = *this;
    f.defaults = JsonDefault::Always;
    return f;
  }
  constexpr JsonField object_default() const {
    JsonField f = *this;
    f.defaults = JsonDefault::ObjectOnly;
    return f;
  }
  constexpr JsonField omit_if(bool (*pred)(const M&)) const {
    JsonField f = *this;
    f.omit = pred;
    return f;
  }
  constexpr JsonField omit_empty() const {
    return omit_if([](const M& m) { return json_is_empty(m); });
  }
  constexpr JsonField write_only() const {
    JsonField f = *this;
    f.skip_read = true;
    f.defaults = JsonDefault::Always;
    return f;
  }
};

template <class Codec = void, class C, class M>
constexpr auto json_field(std::string_view key, M C::*member) {
  using K = std::conditional_t<std::is_void_v<Codec>, JsonCodec<M>, Codec>;
  return JsonField<C, M, K>{key, member};
}

template <class T>
concept JsonRecordType = requires { JsonRecord<T>::fields; };

// "struct {Name}", or the record's own `expecting` text.
template <class T>
std::string json_record_expecting() {
  if constexpr (requires { JsonRecord<T>::expecting; }) return std::string(JsonRecord<T>::expecting);
  else return "struct " + std::string(JsonRecord<T>::name);
}
// "{expecting} with {n} elements" ("1 element").
std::string json_with_elements(std::string expecting, std::size_t n);

namespace json_detail {

template <class T, std::size_t... I>
JsonStatus read_object(JsonIn in, T& out, std::index_sequence<I...>) {
  constexpr auto& fields = JsonRecord<T>::fields;
  [[maybe_unused]] std::array<bool, sizeof...(I)> seen{};
  JsonStatus st;
  for (const JsonIn::Entry& e : in.entries()) {
    [[maybe_unused]] auto try_field = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
      const auto& fd = std::get<K>(fields);
      // Write-only fields are never read (their readers are not even made).
      if constexpr (std::get<K>(JsonRecord<T>::fields).skip_read) {
        return false;
      } else {
        if (e.key != fd.key) return false;
        if (seen[K]) {
          st = std::unexpected(json_duplicate_field(fd.key, e.key_end));
        } else {
          seen[K] = true;
          st = std::remove_cvref_t<decltype(fd)>::codec::read(e.value, out.*(fd.member));
        }
        return true;
      }
    };
    static_cast<void>((try_field(std::integral_constant<std::size_t, I>{}) || ...));
    if (!st) return st;
  }
  [[maybe_unused]] auto check_absent = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
    const auto& fd = std::get<K>(fields);
    if (seen[K] || fd.defaults != JsonDefault::None) return false;
    st = std::unexpected(json_missing_field(fd.key, in));
    return true;
  };
  static_cast<void>((check_absent(std::integral_constant<std::size_t, I>{}) || ...));
  return st;
}

// The fields from element `skip` on; lengths and positions count from there.
// Fields that are read (write-only ones excluded).
template <class T>
consteval std::size_t readable_field_count() {
  return std::apply([](const auto&... f) { return (std::size_t{0} + ... + (f.skip_read ? 0 : 1)); },
                    JsonRecord<T>::fields);
}

template <class T, std::size_t... I>
JsonStatus read_array(JsonIn in, T& out, std::index_sequence<I...>, std::size_t skip = 0) {
  [[maybe_unused]] constexpr auto& fields = JsonRecord<T>::fields;
  constexpr std::size_t n = readable_field_count<T>();
  const std::size_t len = in.size() - skip;
  auto it = in.elements().begin();
  for (std::size_t k = 0; k < skip; ++k) ++it;
  JsonStatus st;
  [[maybe_unused]] auto step = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
    const auto& fd = std::get<K>(fields);
    if constexpr (std::get<K>(JsonRecord<T>::fields).skip_read) {
      return false;
    } else {
      if (K >= len) {
        if (fd.defaults == JsonDefault::Always) return false;
        st = std::unexpected(json_invalid_length(K, json_with_elements(json_record_expecting<T>(), n), in));
        return true;
      }
      st = std::remove_cvref_t<decltype(fd)>::codec::read(*it, out.*(fd.member));
      ++it;
      return !st;
    }
  };
  static_cast<void>((step(std::integral_constant<std::size_t, I>{}) || ...));
  if (!st) return st;
  if (len > n) return std::unexpected(json_too_long(len, n, in));
  return {};
}

}  // namespace json_detail

// Reads a record into a default-constructed `out`.
template <JsonRecordType T>
JsonStatus json_read_record(JsonIn in, T& out) {
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(JsonRecord<T>::fields)>>;
  switch (in.type()) {
    case JsonType::Object: return json_detail::read_object(in, out, std::make_index_sequence<n>{});
    case JsonType::Array: return json_detail::read_array(in, out, std::make_index_sequence<n>{});
    default: return std::unexpected(json_invalid_type(in, json_record_expecting<T>()));
  }
}

// Reads a record's array form from element `skip` on (the elements before
// it belong to an enclosing form, such as the tag of a tagged union).
template <JsonRecordType T>
JsonStatus json_read_record_elements(JsonIn in, T& out, std::size_t skip) {
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(JsonRecord<T>::fields)>>;
  return json_detail::read_array(in, out, std::make_index_sequence<n>{}, skip);
}

// Writes a record's members into an object already begun.
template <class W, JsonRecordType T>
void json_write_members(W& w, const T& v) {
  std::apply(
      [&](const auto&... fd) {
        [[maybe_unused]] auto one = [&](const auto& f) {
          const auto& m = v.*(f.member);
          if (f.omit != nullptr && f.omit(m)) return;
          w.key(f.key);
          std::remove_cvref_t<decltype(f)>::codec::write(w, m);
        };
        (one(fd), ...);
      },
      JsonRecord<T>::fields);
}

template <class W, JsonRecordType T>
void json_write_record(W& w, const T& v) {
  w.begin_object();
  json_write_members(w, v);
  w.end_object();
}

// A record's reader and its writers for the two core writers are compiled
// once: the record's header declares them after its field table with
//   OLV_JSON_RECORD_CODEC(extern template, Comment);
// and one source file compiles them with
//   OLV_JSON_RECORD_CODEC(template, Comment);
// (OLV_JSON_RECORD_WRITERS alone for a record that is only written). Other
// writers instantiate the writer where they use it.
#define OLV_JSON_RECORD_WRITERS(how, T)                                            \
  how void json_write_record<JsonTextWriter, T>(JsonTextWriter&, const T&); \
  how void json_write_record<JsonTreeWriter, T>(JsonTreeWriter&, const T&)
#define OLV_JSON_RECORD_CODEC(how, T)                 \
  how JsonStatus json_read_record<T>(JsonIn, T&); \
  OLV_JSON_RECORD_WRITERS(how, T)

template <JsonRecordType T>
struct JsonCodec<T> {
  static JsonStatus read(JsonIn in, T& out) { return json_read_record(in, out); }
  template <class W>
  static void write(W& w, const T& v) {
    json_write_record(w, v);
  }
};

// ---------------------------------------------------------------------------
// Tagged unions
//
// A union whose variant is named by a key inside its own object, beside the
// variant's fields: {"action": "move", "ids": [1, 2], "by": [5, 0]}. Each
// variant is a record (a JsonRecord with its field table); the union names
// the tag key, the variant names in the order of the std::variant's
// alternatives, and the member that holds the variant:
//
//   template <> struct JsonTagged<Shape> {
//     static constexpr std::string_view name = "Shape";  // "internally tagged enum Shape"
//     static constexpr std::string_view tag = "kind";
//     static constexpr std::array<std::string_view, 2> names{"circle", "square"};
//     static constexpr auto variant = &Shape::variant;   // std::variant<Circle, Square>
//   };
//
// Reading an object finds the tag first (missing: "missing field `kind`"; a
// second one in text: "duplicate field `kind`"), then reads the variant's
// fields from the same object, where the tag is an unknown key and skipped.
// An array holds the tag first and the variant's fields after it in
// declaration order; its lengths count the fields only ("invalid length 2,
// expected struct variant Shape::Square with 3 elements", with the variant
// record's `expecting` text). An empty array misses the tag. The fields are
// content held back until the tag was known (JsonIn::as_buffered). Other
// values fail with "invalid type: {}, expected internally tagged enum Shape".
// Writing puts the tag first, then the variant's fields.

template <class T>
struct JsonTagged;

template <class T>
concept JsonTaggedType = requires { JsonTagged<T>::tag; };

// The tag of a tagged union: a string naming one of `names`, whose position
// is stored in `index`. Another kind of value fails with "invalid type: {},
// expected variant identifier", an unknown name with "unknown variant `{}`,
// expected {names}".
JsonStatus read_variant_name(JsonIn tag, std::span<const std::string_view> names, std::size_t& index);

namespace json_detail {

template <class T, class V, std::size_t... I>
JsonStatus read_alternative(std::size_t k, JsonIn in, std::size_t skip, V& out, std::index_sequence<I...>) {
  JsonStatus st;
  auto one = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
    if (k != K) return false;
    auto& alt = out.template emplace<K>();
    if (in.type() == JsonType::Array) st = json_read_record_elements(in, alt, skip);
    else st = json_read_record(in, alt);
    return true;
  };
  (one(std::integral_constant<std::size_t, I>{}) || ...);
  return st;
}

}  // namespace json_detail

template <JsonTaggedType T>
JsonStatus json_read_tagged(JsonIn in, T& out) {
  using Tg = JsonTagged<T>;
  auto& variant = out.*(Tg::variant);
  using V = std::remove_cvref_t<decltype(variant)>;
  const std::span<const std::string_view> names(Tg::names);
  std::size_t k = 0;
  switch (in.type()) {
    case JsonType::Object: {
      std::optional<JsonIn> tag;
      for (const JsonIn::Entry& e : in.entries()) {
        if (e.key != Tg::tag) continue;
        if (tag) return std::unexpected(json_duplicate_field(Tg::tag, e.key_end));
        tag = e.value;
      }
      if (!tag) return std::unexpected(json_missing_field(Tg::tag, in));
      if (auto st = read_variant_name(*tag, names, k); !st) return st;
      break;
    }
    case JsonType::Array: {
      if (in.size() == 0) return std::unexpected(json_missing_field(Tg::tag, in));
      if (auto st = read_variant_name(*in.elements().begin(), names, k); !st) return st;
      break;
    }
    default:
      return std::unexpected(json_invalid_type(in, "internally tagged enum " + std::string(Tg::name)));
  }
  return json_detail::read_alternative<T>(k, in.as_buffered(), 1, variant,
                                          std::make_index_sequence<std::variant_size_v<V>>{});
}

template <class W, JsonTaggedType T>
void json_write_tagged(W& w, const T& v) {
  using Tg = JsonTagged<T>;
  const auto& variant = v.*(Tg::variant);
  w.begin_object();
  w.key(Tg::tag);
  w.string(Tg::names[variant.index()]);
  std::visit([&](const auto& alt) { json_write_members(w, alt); }, variant);
  w.end_object();
}

template <JsonTaggedType T>
struct JsonCodec<T> {
  static JsonStatus read(JsonIn in, T& out) { return json_read_tagged(in, out); }
  template <class W>
  static void write(W& w, const T& v) {
    json_write_tagged(w, v);
  }
};

// ---------------------------------------------------------------------------
// Entry points

// Reads a value of any type with a codec, for use inside codecs.
template <class T>
std::expected<T, JsonReadError> json_read(JsonIn in) {
  T out{};
  auto st = JsonCodec<T>::read(in, out);
  if (!st) return std::unexpected(std::move(st.error()));
  return out;
}

// From a value tree: messages carry no position.
template <class T>
std::expected<T, std::string> from_json(const Json& v) {
  try {
    auto r = json_read<T>(JsonIn(v));
    if (!r) return std::unexpected(std::move(r.error().message));
    return std::move(*r);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory"));
  }
}

// From parsed text (a key given twice is an error here).
template <class T>
std::expected<T, std::string> from_json_content(const JsonContent& c) {
  try {
    auto r = json_read<T>(JsonIn(c));
    if (!r) return std::unexpected(json_error_text(r.error(), c.text()));
    return std::move(*r);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory"));
  }
}

// From JSON text: syntax errors and reading errors alike end with
// " at line {} column {}".
template <class T>
std::expected<T, std::string> from_json_text(std::string_view text) {
  auto c = parse_json_content(text);
  if (!c) return std::unexpected(std::move(c.error()));
  return from_json_content<T>(*c);
}

// Into a value tree: object keys sorted, floats widened to doubles.
template <class T>
Json to_json(const T& v) {
  JsonTreeWriter w;
  JsonCodec<T>::write(w, v);
  return w.take();
}

// Into text, keys in declaration order, floats in their own shortest form.
template <class T>
std::string to_json_text(const T& v, JsonStyle style = JsonStyle::Compact) {
  std::string out;
  JsonTextWriter w(out, style);
  JsonCodec<T>::write(w, v);
  return out;
}

}  // namespace olv
