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
// Values are 16 bytes; strings of up to 13 bytes are held in them, longer
// strings and the members of arrays and objects in heap blocks. The blocks of
// a tree read from text are laid out one after another in shared chunks of up
// to 1 MiB, which go back to the heap when their last block is released: a
// part of a parsed tree kept after the rest is gone keeps its chunk.
//
// Text positions in parse errors are "line {l} column {c}": the line counts
// from 1, the column is the number of bytes since the last line feed. An error
// met while looking at a byte not yet taken (an unexpected byte, the end of
// the text) is placed just after that byte; an error met after taking bytes
// (a bad escape, a number out of range) is placed after the bytes taken.
//
// Records (the document model's JSON forms) are read and written with the
// declarations of core/json_record.hpp, on top of this file.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace olv {

enum class JsonType : std::uint8_t { Null, Bool, Int, UInt, Float, String, Array, Object };

class Json;
class JsonArray;
class JsonObject;

namespace json_detail {
// Every heap block of a value tree (a long string, the items of an array or
// of an object) has one word in front of it saying where its memory came
// from: the general heap, or a chunk that the blocks made by one parse share
// and that goes back to the heap with the last of them.
[[nodiscard]] void* allocate_block(std::size_t bytes);
void free_block(void* payload) noexcept;
// The tree builders of the parser, which place blocks in chunks.
struct Build;
// What a block of array elements or object entries starts with.
struct BlockHead {
  std::uint32_t size;
  std::uint32_t capacity;
};
// Byte 15 of every value holds its type; a string's byte 14 its length when
// the string is held in place, kHeldApart when its bytes are in a block.
inline constexpr std::size_t kTypeByte = 15;
inline constexpr std::size_t kLengthByte = 14;
inline constexpr unsigned char kHeldApart = 0xff;
}  // namespace json_detail

// A string of a value tree: an object's key or a string value. Strings of up
// to 13 bytes are held in place, longer ones in a block of their own. It
// reads like a std::string that does not change in place: it converts to
// std::string_view and to std::string, and compares with both.
class JsonString {
 public:
  static constexpr std::size_t npos = std::string_view::npos;
  static constexpr std::size_t kInPlace = 13;

  JsonString() noexcept { set_empty(); }
  JsonString(std::string_view s) { init(s); }
  JsonString(const char* s) { init(std::string_view(s)); }
  JsonString(const std::string& s) { init(std::string_view(s)); }
  JsonString(const JsonString& other) {
    if (other.in_place()) copy_bytes(other);
    else init(other.view());
  }
  JsonString(JsonString&& other) noexcept {
    copy_bytes(other);
    other.set_empty();
  }
  JsonString& operator=(const JsonString& other) {
    if (this != &other) {
      JsonString copy(other);
      swap(copy);
    }
    return *this;
  }
  JsonString& operator=(JsonString&& other) noexcept {
    if (this != &other) {
      release();
      copy_bytes(other);
      other.set_empty();
    }
    return *this;
  }
  JsonString& operator=(std::string_view s) {
    JsonString copy(s);
    swap(copy);
    return *this;
  }
  JsonString& operator=(const char* s) { return *this = std::string_view(s); }
  JsonString& operator=(const std::string& s) { return *this = std::string_view(s); }
  ~JsonString() { release(); }

  void swap(JsonString& other) noexcept {
    unsigned char t[16];
    __builtin_memcpy(t, bytes_, 16);
    __builtin_memcpy(bytes_, other.bytes_, 16);
    __builtin_memcpy(other.bytes_, t, 16);
  }

  const char* data() const noexcept { return in_place() ? reinterpret_cast<const char*>(bytes_) : apart(); }
  // Always followed by a zero byte.
  const char* c_str() const noexcept { return data(); }
  std::size_t size() const noexcept { return in_place() ? bytes_[json_detail::kLengthByte] : apart_size(); }
  std::size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](std::size_t i) const noexcept { return data()[i]; }
  char front() const noexcept { return data()[0]; }
  char back() const noexcept { return data()[size() - 1]; }

  std::string_view view() const noexcept { return std::string_view(data(), size()); }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return std::string(view()); }
  std::string str() const { return std::string(view()); }

  int compare(std::string_view s) const noexcept { return view().compare(s); }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  bool starts_with(char c) const noexcept { return view().starts_with(c); }
  bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
  bool ends_with(char c) const noexcept { return view().ends_with(c); }
  bool contains(std::string_view s) const noexcept { return view().find(s) != npos; }
  bool contains(char c) const noexcept { return view().find(c) != npos; }
  std::size_t find(std::string_view s, std::size_t pos = 0) const noexcept { return view().find(s, pos); }
  std::size_t find(char c, std::size_t pos = 0) const noexcept { return view().find(c, pos); }
  std::size_t rfind(std::string_view s, std::size_t pos = npos) const noexcept { return view().rfind(s, pos); }
  std::size_t rfind(char c, std::size_t pos = npos) const noexcept { return view().rfind(c, pos); }
  std::size_t find_first_of(std::string_view s, std::size_t pos = 0) const noexcept {
    return view().find_first_of(s, pos);
  }
  std::size_t find_first_not_of(std::string_view s, std::size_t pos = 0) const noexcept {
    return view().find_first_not_of(s, pos);
  }
  std::string_view substr(std::size_t pos, std::size_t n = npos) const { return view().substr(pos, n); }

  friend bool operator==(const JsonString& a, const JsonString& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const JsonString& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const JsonString& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const JsonString& a, const char* b) noexcept { return a.view() == b; }
  friend auto operator<=>(const JsonString& a, const JsonString& b) noexcept { return a.view() <=> b.view(); }
  friend auto operator<=>(const JsonString& a, std::string_view b) noexcept { return a.view() <=> b; }
  friend auto operator<=>(const JsonString& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend auto operator<=>(const JsonString& a, const char* b) noexcept { return a.view() <=> std::string_view(b); }
  friend std::string operator+(const JsonString& a, std::string_view b) {
    std::string s(a.view());
    s += b;
    return s;
  }
  friend std::string operator+(std::string_view a, const JsonString& b) {
    std::string s(a);
    s += b.view();
    return s;
  }
  friend std::string operator+(const JsonString& a, const JsonString& b) { return a + b.view(); }
  friend std::string operator+(const JsonString& a, const char* b) { return a + std::string_view(b); }
  friend std::string operator+(const char* a, const JsonString& b) { return std::string_view(a) + b; }
  friend std::string operator+(const JsonString& a, const std::string& b) { return a + std::string_view(b); }
  friend std::string operator+(const std::string& a, const JsonString& b) { return std::string_view(a) + b; }

 private:
  friend class Json;
  friend struct json_detail::Build;
  bool in_place() const noexcept { return bytes_[json_detail::kLengthByte] != json_detail::kHeldApart; }
  const char* apart() const noexcept {
    const char* p;
    __builtin_memcpy(&p, bytes_, sizeof p);
    return p;
  }
  std::size_t apart_size() const noexcept {
    std::uint64_t n = 0;
    __builtin_memcpy(&n, bytes_ + 8, 6);
    return static_cast<std::size_t>(n);
  }
  void set_empty() noexcept {
    __builtin_memset(bytes_, 0, 16);
    bytes_[json_detail::kTypeByte] = static_cast<unsigned char>(JsonType::String);
  }
  void copy_bytes(const JsonString& other) noexcept { __builtin_memcpy(bytes_, other.bytes_, 16); }
  // Bytes of s in place or in a new heap block.
  void init(std::string_view s);
  // The same with a block already holding the bytes and a zero after them.
  void adopt(const char* block, std::size_t n) noexcept;
  void release() noexcept {
    if (!in_place()) json_detail::free_block(const_cast<char*>(apart()));
  }
  alignas(8) unsigned char bytes_[16];
};

// A value: 16 bytes, with the bytes of a short string in place and the
// members of arrays and objects in blocks of their own.
class Json {
 public:
  Json() noexcept { set(JsonType::Null); }
  Json(std::nullptr_t) noexcept : Json() {}
  Json(bool b) noexcept { set(JsonType::Bool, b ? 1 : 0); }
  Json(int i) noexcept : Json(static_cast<long long>(i)) {}
  Json(long i) noexcept : Json(static_cast<long long>(i)) {}
  Json(long long i) noexcept {
    if (i >= 0) set(JsonType::UInt, static_cast<std::uint64_t>(i));
    else set(JsonType::Int, static_cast<std::uint64_t>(i));
  }
  Json(unsigned u) noexcept { set(JsonType::UInt, u); }
  Json(unsigned long u) noexcept { set(JsonType::UInt, u); }
  Json(unsigned long long u) noexcept { set(JsonType::UInt, u); }
  // A float is widened to the double of the same value: 0.1f is held as
  // 0.10000000149011612.
  Json(float f) noexcept : Json(static_cast<double>(f)) {}
  Json(double d) noexcept { set(JsonType::Float, __builtin_bit_cast(std::uint64_t, d)); }
  Json(const char* s) { new (bytes_) JsonString(s); }
  Json(std::string_view s) { new (bytes_) JsonString(s); }
  Json(const std::string& s) { new (bytes_) JsonString(s); }
  Json(JsonString s) noexcept { new (bytes_) JsonString(std::move(s)); }
  Json(JsonArray a) noexcept;
  Json(JsonObject o) noexcept;

  // Copying, comparing and releasing walk nested containers from an explicit
  // stack, so a deep tree never recurses deeply.
  Json(const Json& other) {
    if (other.type() < JsonType::String) __builtin_memcpy(bytes_, other.bytes_, 16);
    else copy_from(other);
  }
  // Values move by their bytes: nothing in them points into themselves.
  Json(Json&& other) noexcept {
    __builtin_memcpy(bytes_, other.bytes_, 16);
    other.set(JsonType::Null);
  }
  Json& operator=(const Json& other) {
    if (this != &other) *this = Json(other);
    return *this;
  }
  // `other` may be a member of this value: it is taken before this value's
  // own members are released.
  Json& operator=(Json&& other) noexcept {
    if (this != &other) {
      unsigned char taken[16];
      __builtin_memcpy(taken, other.bytes_, 16);
      other.set(JsonType::Null);
      release();
      __builtin_memcpy(bytes_, taken, 16);
    }
    return *this;
  }
  ~Json() { release(); }

  JsonType type() const noexcept { return static_cast<JsonType>(bytes_[json_detail::kTypeByte]); }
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
  const JsonString* if_string() const noexcept { return is_string() ? string_ptr() : nullptr; }
  JsonString* if_string() noexcept { return is_string() ? string_ptr() : nullptr; }
  const JsonArray* if_array() const noexcept { return is_array() ? array_ptr() : nullptr; }
  JsonArray* if_array() noexcept { return is_array() ? array_ptr() : nullptr; }
  const JsonObject* if_object() const noexcept { return is_object() ? object_ptr() : nullptr; }
  JsonObject* if_object() noexcept { return is_object() ? object_ptr() : nullptr; }

  // Raw payloads; only valid for the matching type().
  bool bool_unchecked() const noexcept { return payload() != 0; }
  std::int64_t int_unchecked() const noexcept { return static_cast<std::int64_t>(payload()); }
  std::uint64_t uint_unchecked() const noexcept { return payload(); }
  double float_unchecked() const noexcept { return __builtin_bit_cast(double, payload()); }

  // Member of an object by exact key; null pointer when absent or not an object.
  const Json* get(std::string_view key) const noexcept;

  // Deep equality; numbers of different kinds differ, and NaN differs from itself.
  bool operator==(const Json& other) const;

 private:
  friend class JsonArray;
  friend class JsonObject;
  friend struct json_detail::Build;
  void set(JsonType t, std::uint64_t payload = 0) noexcept {
    __builtin_memset(bytes_, 0, 16);
    __builtin_memcpy(bytes_, &payload, 8);
    bytes_[json_detail::kTypeByte] = static_cast<unsigned char>(t);
  }
  std::uint64_t payload() const noexcept {
    std::uint64_t p;
    __builtin_memcpy(&p, bytes_, 8);
    return p;
  }
  JsonString* string_ptr() noexcept { return std::launder(reinterpret_cast<JsonString*>(bytes_)); }
  const JsonString* string_ptr() const noexcept {
    return std::launder(reinterpret_cast<const JsonString*>(bytes_));
  }
  // Defined below, once JsonArray and JsonObject are complete (laundering
  // needs a complete type).
  JsonArray* array_ptr() noexcept;
  const JsonArray* array_ptr() const noexcept;
  JsonObject* object_ptr() noexcept;
  const JsonObject* object_ptr() const noexcept;
  void release() noexcept {
    const JsonType t = type();
    if (t == JsonType::String) {
      if (bytes_[json_detail::kLengthByte] == json_detail::kHeldApart) string_ptr()->release();
    } else if (t > JsonType::String) {
      release_nested();
    }
  }
  void release_nested() noexcept;
  void copy_from(const Json& other);
  alignas(8) unsigned char bytes_[16];
};

// Elements of an array value: a sequence with the operations of a vector.
class JsonArray {
 public:
  using value_type = Json;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = Json&;
  using const_reference = const Json&;
  using iterator = Json*;
  using const_iterator = const Json*;

  JsonArray() noexcept = default;
  JsonArray(std::initializer_list<Json> items);
  template <class It>
    requires(!std::is_integral_v<It>)
  JsonArray(It first, It last);
  JsonArray(const JsonArray& other);
  JsonArray(JsonArray&& other) noexcept : b_(other.b_) { other.b_ = nullptr; }
  JsonArray& operator=(const JsonArray& other) {
    if (this != &other) {
      JsonArray copy(other);
      swap(copy);
    }
    return *this;
  }
  JsonArray& operator=(JsonArray&& other) noexcept {
    if (this != &other) {
      JsonArray gone(std::move(*this));
      swap(other);
    }
    return *this;
  }
  ~JsonArray();

  std::size_t size() const noexcept { return b_ != nullptr ? b_->size : 0; }
  std::size_t capacity() const noexcept { return b_ != nullptr ? b_->capacity : 0; }
  bool empty() const noexcept { return size() == 0; }
  Json* data() noexcept;
  const Json* data() const noexcept;
  Json* begin() noexcept { return data(); }
  Json* end() noexcept { return data() + size(); }
  const Json* begin() const noexcept { return data(); }
  const Json* end() const noexcept { return data() + size(); }
  const Json* cbegin() const noexcept { return begin(); }
  const Json* cend() const noexcept { return end(); }
  Json& operator[](std::size_t i) noexcept { return data()[i]; }
  const Json& operator[](std::size_t i) const noexcept { return data()[i]; }
  Json& front() noexcept { return data()[0]; }
  const Json& front() const noexcept { return data()[0]; }
  Json& back() noexcept { return data()[size() - 1]; }
  const Json& back() const noexcept { return data()[size() - 1]; }

  void reserve(std::size_t n);
  void push_back(const Json& v);
  void push_back(Json&& v);
  template <class... A>
  Json& emplace_back(A&&... args);
  void pop_back() noexcept;
  template <class It>
    requires(!std::is_integral_v<It>)
  Json* insert(const Json* pos, It first, It last);
  void clear() noexcept;
  void swap(JsonArray& other) noexcept { std::swap(b_, other.b_); }

 private:
  friend class Json;
  friend struct json_detail::Build;
  using Block = json_detail::BlockHead;
  // Room for at least n elements, the existing ones moved over.
  void grow_to(std::size_t n);
  Block* b_ = nullptr;
};

// Object of a value tree: entries sorted by key bytes, each key once.
class JsonObject {
 public:
  using Entry = std::pair<JsonString, Json>;
  using const_iterator = const Entry*;

  JsonObject() noexcept = default;
  JsonObject(const JsonObject& other) : JsonObject(from_sorted_entries(std::vector<Entry>(other.begin(), other.end()))) {}
  JsonObject(JsonObject&& other) noexcept : b_(other.b_) { other.b_ = nullptr; }
  JsonObject& operator=(const JsonObject& other) {
    if (this != &other) {
      JsonObject copy(other);
      std::swap(b_, copy.b_);
    }
    return *this;
  }
  JsonObject& operator=(JsonObject&& other) noexcept {
    if (this != &other) {
      JsonObject gone(std::move(*this));
      std::swap(b_, other.b_);
    }
    return *this;
  }
  ~JsonObject();

  // Builds an object from entries in any order; of entries with the same key
  // the last one is kept.
  static JsonObject from_entries(std::vector<Entry> entries);
  // Adopts entries already in ascending key order without repeats.
  static JsonObject from_sorted_entries(std::vector<Entry> entries);

  std::size_t size() const noexcept { return b_ != nullptr ? b_->size : 0; }
  bool empty() const noexcept { return size() == 0; }
  const Entry* begin() const noexcept { return data(); }
  const Entry* end() const noexcept { return data() + size(); }
  std::span<const Entry> entries() const noexcept { return {data(), size()}; }

  const Json* find(std::string_view key) const noexcept;
  Json* find(std::string_view key) noexcept;
  bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
  // The member under key, inserted as null when absent.
  Json& operator[](std::string_view key);
  // Sets key to value, replacing an existing member.
  Json& insert_or_assign(std::string_view key, Json value);
  bool erase(std::string_view key);

 private:
  friend class Json;
  friend struct json_detail::Build;
  using Block = json_detail::BlockHead;
  const Entry* data() const noexcept;
  Entry* data() noexcept;
  std::size_t lower_bound(std::string_view key) const noexcept;
  void grow_to(std::size_t n);
  Block* b_ = nullptr;
};

inline JsonArray* Json::array_ptr() noexcept { return std::launder(reinterpret_cast<JsonArray*>(bytes_)); }
inline const JsonArray* Json::array_ptr() const noexcept {
  return std::launder(reinterpret_cast<const JsonArray*>(bytes_));
}
inline JsonObject* Json::object_ptr() noexcept { return std::launder(reinterpret_cast<JsonObject*>(bytes_)); }
inline const JsonObject* Json::object_ptr() const noexcept {
  return std::launder(reinterpret_cast<const JsonObject*>(bytes_));
}
inline Json::Json(JsonArray a) noexcept {
  set(JsonType::Array);
  new (bytes_) JsonArray(std::move(a));
}
inline Json::Json(JsonObject o) noexcept {
  set(JsonType::Object);
  new (bytes_) JsonObject(std::move(o));
}
inline Json* JsonArray::data() noexcept {
  return b_ != nullptr ? std::launder(reinterpret_cast<Json*>(b_ + 1)) : nullptr;
}
inline const Json* JsonArray::data() const noexcept {
  return b_ != nullptr ? std::launder(reinterpret_cast<const Json*>(b_ + 1)) : nullptr;
}
inline void JsonArray::push_back(const Json& v) { emplace_back(v); }
inline void JsonArray::push_back(Json&& v) { emplace_back(std::move(v)); }
template <class... A>
Json& JsonArray::emplace_back(A&&... args) {
  if (size() == capacity()) {
    // The new element may be built from one of ours: build it first.
    Json v(std::forward<A>(args)...);
    grow_to(size() + 1);
    Json* p = new (data() + b_->size) Json(std::move(v));
    ++b_->size;
    return *p;
  }
  Json* p = new (data() + b_->size) Json(std::forward<A>(args)...);
  ++b_->size;
  return *p;
}
inline void JsonArray::pop_back() noexcept {
  data()[b_->size - 1].~Json();
  --b_->size;
}
template <class It>
  requires(!std::is_integral_v<It>)
JsonArray::JsonArray(It first, It last) {
  if constexpr (std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<It>::iterator_category>)
    reserve(static_cast<std::size_t>(std::distance(first, last)));
  for (; first != last; ++first) emplace_back(*first);
}
template <class It>
  requires(!std::is_integral_v<It>)
Json* JsonArray::insert(const Json* pos, It first, It last) {
  const std::size_t at = static_cast<std::size_t>(pos - data());
  JsonArray tail(first, last);
  const std::size_t n = tail.size();
  if (n == 0) return data() + at;
  grow_to(size() + n);
  Json* d = data();
  // Open a gap of n after `at` (values move by their bytes), then move the
  // new elements in.
  __builtin_memmove(static_cast<void*>(d + at + n), static_cast<void*>(d + at), (size() - at) * sizeof(Json));
  for (std::size_t i = 0; i < n; ++i) new (d + at + i) Json(std::move(tail[i]));
  b_->size += static_cast<std::uint32_t>(n);
  return d + at;
}

inline const JsonObject::Entry* JsonObject::data() const noexcept {
  return b_ != nullptr ? std::launder(reinterpret_cast<const Entry*>(b_ + 1)) : nullptr;
}
inline JsonObject::Entry* JsonObject::data() noexcept {
  return b_ != nullptr ? std::launder(reinterpret_cast<Entry*>(b_ + 1)) : nullptr;
}
inline const Json* JsonObject::find(std::string_view key) const noexcept {
  std::size_t i = lower_bound(key);
  return i < size() && data()[i].first == key ? &data()[i].second : nullptr;
}
inline Json* JsonObject::find(std::string_view key) noexcept {
  std::size_t i = lower_bound(key);
  return i < size() && data()[i].first == key ? &data()[i].second : nullptr;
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
// null(), boolean(b), u64(u), i64(i), f32(f), string(s), value(json).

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
