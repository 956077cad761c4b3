#pragma once
// JSON value trees, the JSON text parser and the JSON writers.
//
// A `Json` is null, a boolean, an integer (signed or unsigned 64-bit), a
// double, a string, an array or an object. Integers and doubles stay
// distinct: 1 and 1.0 are different values. A non-negative integer is always
// held as unsigned, a negative one as signed, whatever type built it, so each
// integer has one representation. Objects keep their keys in ascending byte
// order with no key twice; parsing text keeps the last occurrence of a
// repeated key.
//
// Text positions in parse errors are "line {l} column {c}": the line counts
// from 1, the column is the number of bytes since the last line feed. An error
// met while looking at a byte not yet taken (an unexpected byte, the end of
// the text) is placed just after that byte; an error met after taking bytes
// (a bad escape, a number out of range) is placed after the bytes taken.
//
// Records (the document model's JSON forms) are read and written with the
// declarations of core/json_record.hpp, on top of this file.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace olv {

enum class JsonType : std::uint8_t { Null, Bool, Int, UInt, Float, String, Array, Object };

class Json;
using JsonArray = std::vector<Json>;

// Object of a value tree: entries sorted by key bytes, each key once.
class JsonObject {
 public:
  using Entry = std::pair<std::string, Json>;
  using const_iterator = std::vector<Entry>::const_iterator;

  JsonObject() = default;
  // Builds an object from entries in any order; of entries with the same key
  // the last one is kept.
  static JsonObject from_entries(std::vector<Entry> entries);
  // Adopts entries already in ascending key order without repeats.
  static JsonObject from_sorted_entries(std::vector<Entry> entries);

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  const std::vector<Entry>& entries() const noexcept { return entries_; }

  const Json* find(std::string_view key) const noexcept;
  Json* find(std::string_view key) noexcept;
  bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
  // The member under key, inserted as null when absent.
  Json& operator[](std::string_view key);
  // Sets key to value, replacing an existing member.
  Json& insert_or_assign(std::string_view key, Json value);
  bool erase(std::string_view key);

  bool operator==(const JsonObject& other) const;

 private:
  friend class Json;
  std::size_t lower_bound(std::string_view key) const noexcept;
  std::vector<Entry> entries_;
};

class Json {
 public:
  Json() noexcept = default;
  Json(std::nullptr_t) noexcept {}
  Json(bool b) noexcept : v_(b) {}
  Json(int i) noexcept : Json(static_cast<long long>(i)) {}
  Json(long i) noexcept : Json(static_cast<long long>(i)) {}
  Json(long long i) noexcept {
    if (i >= 0) v_ = static_cast<std::uint64_t>(i);
    else v_ = static_cast<std::int64_t>(i);
  }
  Json(unsigned u) noexcept : v_(static_cast<std::uint64_t>(u)) {}
  Json(unsigned long u) noexcept : v_(static_cast<std::uint64_t>(u)) {}
  Json(unsigned long long u) noexcept : v_(static_cast<std::uint64_t>(u)) {}
  // A float is widened to the double of the same value: 0.1f is held as
  // 0.10000000149011612.
  Json(float f) noexcept : v_(static_cast<double>(f)) {}
  Json(double d) noexcept : v_(d) {}
  Json(const char* s) : v_(std::string(s)) {}
  Json(std::string_view s) : v_(std::string(s)) {}
  Json(std::string s) noexcept : v_(std::move(s)) {}
  Json(JsonArray a) noexcept : v_(std::move(a)) {}
  Json(JsonObject o) noexcept : v_(std::move(o)) {}

  // Copying, comparing and releasing walk nested containers from an explicit
  // stack, so a deep tree never recurses deeply.
  Json(const Json& other) {
    if (other.v_.index() < 6) v_ = other.v_;
    else copy_nested(other);
  }
  Json(Json&&) noexcept = default;
  Json& operator=(const Json& other) {
    if (this != &other) *this = Json(other);
    return *this;
  }
  Json& operator=(Json&&) noexcept = default;
  ~Json() {
    if (v_.index() >= 6) release_nested();
  }

  JsonType type() const noexcept { return static_cast<JsonType>(v_.index()); }
  bool is_null() const noexcept { return type() == JsonType::Null; }
  bool is_bool() const noexcept { return type() == JsonType::Bool; }
  bool is_number() const noexcept {
    auto t = type();
    return t == JsonType::Int || t == JsonType::UInt || t == JsonType::Float;
  }
  bool is_integer() const noexcept { return type() == JsonType::Int || type() == JsonType::UInt; }
  bool is_string() const noexcept { return type() == JsonType::String; }
  bool is_array() const noexcept { return type() == JsonType::Array; }
  bool is_object() const noexcept { return type() == JsonType::Object; }

  // Typed access; nothing (or a null pointer) when the value is of another kind.
  std::optional<bool> as_bool() const noexcept;
  // An integer that fits the type; doubles give nothing.
  std::optional<std::uint64_t> as_u64() const noexcept;
  std::optional<std::int64_t> as_i64() const noexcept;
  // Any number, integers converted to the nearest double.
  std::optional<double> as_f64() const noexcept;
  const std::string* if_string() const noexcept { return std::get_if<std::string>(&v_); }
  std::string* if_string() noexcept { return std::get_if<std::string>(&v_); }
  const JsonArray* if_array() const noexcept { return std::get_if<JsonArray>(&v_); }
  JsonArray* if_array() noexcept { return std::get_if<JsonArray>(&v_); }
  const JsonObject* if_object() const noexcept { return std::get_if<JsonObject>(&v_); }
  JsonObject* if_object() noexcept { return std::get_if<JsonObject>(&v_); }

  // Raw payloads; only valid for the matching type().
  bool bool_unchecked() const noexcept { return *std::get_if<bool>(&v_); }
  std::int64_t int_unchecked() const noexcept { return *std::get_if<std::int64_t>(&v_); }
  std::uint64_t uint_unchecked() const noexcept { return *std::get_if<std::uint64_t>(&v_); }
  double float_unchecked() const noexcept { return *std::get_if<double>(&v_); }

  // Member of an object by exact key; null pointer when absent or not an object.
  const Json* get(std::string_view key) const noexcept;

  // Deep equality; numbers of different kinds differ, and NaN differs from itself.
  bool operator==(const Json& other) const;

 private:
  friend class JsonObject;
  void release_nested() noexcept;
  void copy_nested(const Json& other);
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, JsonArray,
               JsonObject>
      v_;
};

inline const Json* JsonObject::find(std::string_view key) const noexcept {
  std::size_t i = lower_bound(key);
  return i < entries_.size() && entries_[i].first == key ? &entries_[i].second : nullptr;
}
inline Json* JsonObject::find(std::string_view key) noexcept {
  std::size_t i = lower_bound(key);
  return i < entries_.size() && entries_[i].first == key ? &entries_[i].second : nullptr;
}
inline const Json* Json::get(std::string_view key) const noexcept {
  const JsonObject* o = if_object();
  return o != nullptr ? o->find(key) : nullptr;
}

// ---------------------------------------------------------------------------
// Parsing

inline constexpr std::size_t kJsonMaxDepth = 128;

// Parses one JSON text into a value tree. The error text is
// "{message} at line {line} column {column}".
std::expected<Json, std::string> parse_json(std::string_view text);
// The same with at most `max_depth` arrays and objects open at once (the
// outermost counting as the first); deeper text fails with "recursion limit
// exceeded".
std::expected<Json, std::string> parse_json(std::string_view text, std::size_t max_depth);

// Parsed JSON text kept as written ("buffered content"): object entries in
// text order with repeated keys kept, and the byte range of every node in the
// text. Records read from text are read from it, so that their errors can be
// placed in the text. Nodes are stored flat in document order; an object's
// children alternate key (a string node) and value.
class JsonContent {
 public:
  struct Node {
    JsonType type = JsonType::Null;
    std::uint32_t count = 0;     // elements of an array, entries of an object
    std::uint32_t next = 0;      // index of the first node after this subtree
    std::uint32_t begin = 0;     // byte offset of the first byte
    std::uint32_t end = 0;       // byte offset just past the last byte
    std::uint32_t length = 0;    // string length
    std::uint64_t payload = 0;   // bool, integer or double bits; where a string's bytes are
  };
  // A string written without escapes is read where it stands in the text
  // (payload: offset in the text with this bit set); others are kept
  // unescaped in a pool (payload: offset in the pool).
  static constexpr std::uint64_t kInText = std::uint64_t{1} << 63;

  std::string_view text() const noexcept { return text_; }
  const std::vector<Node>& nodes() const noexcept { return nodes_; }
  const Node& node(std::uint32_t i) const noexcept { return nodes_[i]; }
  std::string_view string_of(const Node& n) const noexcept {
    if ((n.payload & kInText) != 0)
      return std::string_view(text_).substr(static_cast<std::size_t>(n.payload & ~kInText), n.length);
    return std::string_view(strings_).substr(static_cast<std::size_t>(n.payload), n.length);
  }
  // The value tree of the node at index i (keys sorted, last repeated key wins).
  Json to_json(std::uint32_t i = 0) const;

 private:
  friend struct JsonContentSink;
  friend std::expected<JsonContent, std::string> parse_json_content(std::string_view text);
  friend std::expected<JsonContent, std::string> parse_json_content(std::string_view text, std::size_t max_depth);
  std::string text_;
  std::vector<Node> nodes_;
  std::string strings_;
};

// Parses one JSON text, keeping its layout (the text is copied). Texts of
// 4 GiB and more are refused.
std::expected<JsonContent, std::string> parse_json_content(std::string_view text);
// The same with at most `max_depth` arrays and objects open at once (the
// outermost counting as the first); deeper text fails with "recursion limit
// exceeded".
std::expected<JsonContent, std::string> parse_json_content(std::string_view text, std::size_t max_depth);

// Line (from 1) and column (bytes since the last line feed) of a byte offset.
struct JsonTextPosition {
  std::size_t line;
  std::size_t column;
};
JsonTextPosition json_text_position(std::string_view text, std::size_t offset) noexcept;
// "{message} at line {line} column {column}".
std::string json_message_at(std::string_view message, std::string_view text, std::size_t offset);

// ---------------------------------------------------------------------------
// Number texts

// Shortest decimal text that reads back as the same 32-bit float, with ".0"
// on whole numbers; plain notation while the power of ten of the first digit
// lies in -6 .. 12, else exponent notation ("1e-7", "2.5e13"). Zero is "0.0",
// negative zero "-0.0". Only for finite values.
void append_f32(std::string& out, float v);
// The same for doubles, plain notation for powers of ten -5 .. 15
// ("0.10000000149011612", "1e16", "1e-6").
void append_f64(std::string& out, double v);
std::string format_f32(float v);
std::string format_f64(double v);
// The shortest decimal digits that read back as the same finite, non-zero
// double: at most 17 digits without point, written to `digits`, and the
// power of ten of the first digit.
void shortest_f64_digits(double v, char* digits, std::size_t& count, int& exp10) noexcept;
// Appends significant `digits` whose first digit has power of ten `exp10` in
// plain notation, always with a point: "120.0", "2.5", "0.000001".
void append_plain_decimal(std::string& out, std::string_view digits, int exp10);
void append_u64(std::string& out, std::uint64_t v);
void append_i64(std::string& out, std::int64_t v);
// A JSON string literal: quote and backslash escaped with a backslash, \b \t
// \n \f \r, other bytes below 0x20 as \u00xx; everything else raw.
void append_json_string(std::string& out, std::string_view s);

// ---------------------------------------------------------------------------
// Writers
//
// Two writers share one event interface, so a record's writer is written
// once for both: `JsonTextWriter` emits text as it goes (keys in the order
// given), `JsonTreeWriter` builds a value tree (keys end up sorted, floats
// widened to doubles). A float that is not finite is written as null by both.
//
// Events: begin_object(), key(k), end_object(), begin_array(), end_array(),
// null(), boolean(b), u64(u), i64(i), f32(f), f64(d), string(s), value(json).

enum class JsonStyle : std::uint8_t {
  Compact,  // no whitespace between tokens
  Pretty,   // one member or element per line, two spaces per level, ": " after keys
};

class JsonTextWriter {
 public:
  explicit JsonTextWriter(std::string& out, JsonStyle style = JsonStyle::Compact)
      : out_(out), pretty_(style == JsonStyle::Pretty) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view k);
  void null() {
    before_value();
    out_.append("null", 4);
  }
  void boolean(bool b) {
    before_value();
    if (b) out_.append("true", 4);
    else out_.append("false", 5);
  }
  void u64(std::uint64_t u) { before_value(); append_u64(out_, u); }
  void i64(std::int64_t i) { before_value(); append_i64(out_, i); }
  // Shortest text of the 32-bit value (0.1f writes 0.1).
  void f32(float f);
  void f64(double d);
  void string(std::string_view s) { before_value(); append_json_string(out_, s); }
  void value(const Json& v);

 private:
  void open(char c);
  void close(char c);
  void before_value();
  void newline_indent();

  std::string& out_;
  bool pretty_;
  bool after_key_ = false;
  // One entry per open container: 1 once it holds a member.
  std::vector<std::uint8_t> has_items_;
};

class JsonTreeWriter {
 public:
  JsonTreeWriter() = default;
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view k) { frames_.back().key.assign(k); }
  void null() { put(Json()); }
  void boolean(bool b) { put(Json(b)); }
  void u64(std::uint64_t u) { put(Json(static_cast<unsigned long long>(u))); }
  void i64(std::int64_t i) { put(Json(static_cast<long long>(i))); }
  void f32(float f);
  void f64(double d);
  void string(std::string_view s) { put(Json(s)); }
  void value(const Json& v) { put(v); }
  // The finished tree (null when nothing was written).
  Json take() { return std::move(root_); }

 private:
  struct Frame {
    bool object = false;
    JsonArray items;
    std::vector<JsonObject::Entry> entries;
    std::string key;
  };
  void put(Json v);
  std::vector<Frame> frames_;
  Json root_;
};

// Text of a value tree.
std::string json_text(const Json& v, JsonStyle style = JsonStyle::Compact);
void append_json_text(std::string& out, const Json& v, JsonStyle style = JsonStyle::Compact);

}  // namespace olv
