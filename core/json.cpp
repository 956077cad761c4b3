#include "core/json.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/precondition.hpp"
#include "core/text.hpp"

namespace olv {

// ---------------------------------------------------------------------------
// Blocks

namespace json_detail {

namespace {

// A chunk of blocks made by one parse. `live` counts the blocks still in use,
// plus kOpen while the parse may still place blocks in it.
struct Chunk {
  std::atomic<std::uint64_t> live;
  std::size_t size;
};
static_assert(sizeof(Chunk) == 16);
constexpr std::uint64_t kOpen = std::uint64_t{1} << 62;
// The size of the later chunks of a large parse.
constexpr std::size_t kLargestChunk = std::size_t{1} << 20;

constexpr std::size_t round8(std::size_t n) noexcept { return (n + 7) & ~std::size_t{7}; }

// Chunks of the largest size freed by earlier parses, kept for later ones:
// a parse of a large document then writes into pages that are already
// mapped instead of faulting in fresh ones (most of the cost of a parse
// into new memory), and freeing its tree does not hand them back to the
// system only to take them again. At most kKept chunks are kept.
class ChunkPool {
 public:
  void* take() {
    {
      std::lock_guard lock(mutex_);
      if (count_ > 0) return kept_[--count_];
    }
    return std::malloc(kLargestChunk);
  }
  void give(void* chunk) noexcept {
    {
      std::lock_guard lock(mutex_);
      if (count_ < kKept) {
        kept_[count_++] = chunk;
        return;
      }
    }
    std::free(chunk);
  }

 private:
  static constexpr std::size_t kKept = 24;
  std::mutex mutex_;
  void* kept_[kKept];
  std::size_t count_ = 0;
};

// Never destroyed, so that trees freed by other objects' destructors at
// exit still find it.
ChunkPool& chunk_pool() {
  static ChunkPool* pool = new ChunkPool;
  return *pool;
}

void free_chunk(Chunk* c) noexcept {
  if (c->size == kLargestChunk) chunk_pool().give(c);
  else std::free(c);
}

}  // namespace

void* allocate_block(std::size_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max() - 16) throw std::bad_alloc();
  void* p = std::malloc(bytes + 8);
  if (p == nullptr) throw std::bad_alloc();
  Chunk* none = nullptr;
  std::memcpy(p, &none, 8);
  return static_cast<char*>(p) + 8;
}

void free_block(void* payload) noexcept {
  char* head = static_cast<char*>(payload) - 8;
  Chunk* c;
  std::memcpy(&c, head, 8);
  if (c == nullptr) std::free(head);
  else if (c->live.fetch_sub(1, std::memory_order_acq_rel) == 1) free_chunk(c);
}

// Places the blocks of one parse one after another in chunks; the first
// chunk is sized from the text, later ones double up to kLargest. A block
// above a quarter of that comes from the heap on its own.
class Arena {
 public:
  explicit Arena(std::size_t text_size) noexcept
      : next_(std::clamp<std::size_t>(round8(text_size), 1024, kLargest / 4)) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { retire(); }

  void* allocate(std::size_t bytes) {
    const std::size_t need = round8(bytes) + 8;
    if (need > left_) [[unlikely]] {
      if (need > kLargest / 4) return allocate_block(bytes);
      refill(need);
    }
    char* head = p_;
    p_ += need;
    left_ -= need;
    ++count_;
    std::memcpy(head, &chunk_, 8);
    return head + 8;
  }

 private:
  static constexpr std::size_t kLargest = kLargestChunk;

  [[gnu::noinline]] void refill(std::size_t need) {
    retire();
    const std::size_t size = std::max(next_, need + sizeof(Chunk));
    void* p = size == kLargest ? chunk_pool().take() : std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    chunk_ = new (p) Chunk{kOpen, size};
    p_ = static_cast<char*>(p) + sizeof(Chunk);
    left_ = size - sizeof(Chunk);
    count_ = 0;
    next_ = std::min(2 * next_, kLargest);
  }
  // No more blocks go into the current chunk: it now lives as long as its blocks.
  void retire() noexcept {
    if (chunk_ == nullptr) return;
    const std::uint64_t open_part = kOpen - count_;
    if (chunk_->live.fetch_sub(open_part, std::memory_order_acq_rel) == open_part) free_chunk(chunk_);
    chunk_ = nullptr;
    left_ = 0;
  }

  Chunk* chunk_ = nullptr;
  char* p_ = nullptr;
  std::size_t left_ = 0;
  std::uint64_t count_ = 0;
  std::size_t next_;
};

// What the tree builders write straight into values.
struct Build {
  // The 16 bytes of a string value or key (at `at`, already a JsonString or
  // a Json) set to s, its bytes placed in the arena when they do not fit.
  static void put_string(unsigned char* at, std::string_view s, Arena& arena) {
    std::memset(at, 0, 16);
    at[kTypeByte] = static_cast<unsigned char>(JsonType::String);
    if (s.size() <= JsonString::kInPlace) {
      std::memcpy(at, s.data(), s.size());
      at[kLengthByte] = static_cast<unsigned char>(s.size());
      return;
    }
    char* b = static_cast<char*>(arena.allocate(s.size() + 1));
    std::memcpy(b, s.data(), s.size());
    b[s.size()] = 0;
    const std::uint64_t n = s.size();
    std::memcpy(at, &b, 8);
    std::memcpy(at + 8, &n, 6);
    at[kLengthByte] = kHeldApart;
  }
  static unsigned char* bytes(Json& j) noexcept { return j.bytes_; }
  static unsigned char* bytes(JsonString& s) noexcept { return s.bytes_; }
  static void set(Json& j, JsonType t, std::uint64_t payload) noexcept { j.set(t, payload); }
  // A container holds at most 2^32 - 1 members (the parser reports the
  // failure as running out of memory).
  static void check_count(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  }
  // A block of n elements / entries in the arena, counted as present: the
  // caller builds each of them in place.
  static void* new_array(std::size_t n, Arena& arena) {
    check_count(n);
    auto* b = static_cast<JsonArray::Block*>(arena.allocate(sizeof(JsonArray::Block) + n * sizeof(Json)));
    b->size = static_cast<std::uint32_t>(n);
    b->capacity = static_cast<std::uint32_t>(n);
    return b;
  }
  static Json* array_items(void* block) noexcept {
    return reinterpret_cast<Json*>(static_cast<JsonArray::Block*>(block) + 1);
  }
  static void* new_object(std::size_t n, Arena& arena) {
    check_count(n);
    auto* b = static_cast<JsonObject::Block*>(
        arena.allocate(sizeof(JsonObject::Block) + n * sizeof(JsonObject::Entry)));
    b->size = static_cast<std::uint32_t>(n);
    b->capacity = static_cast<std::uint32_t>(n);
    return b;
  }
  static JsonObject::Entry* object_entries(void* block) noexcept {
    return reinterpret_cast<JsonObject::Entry*>(static_cast<JsonObject::Block*>(block) + 1);
  }
  // A container value holding a block from new_array / new_object.
  static void adopt(Json& j, JsonType t, void* block) noexcept {
    j.set(t, reinterpret_cast<std::uintptr_t>(block));
  }
};

}  // namespace json_detail

using json_detail::Build;

// ---------------------------------------------------------------------------
// JsonString

void JsonString::init(std::string_view s) {
  set_empty();
  if (s.size() <= kInPlace) {
    if (!s.empty()) std::memcpy(bytes_, s.data(), s.size());
    bytes_[json_detail::kLengthByte] = static_cast<unsigned char>(s.size());
    return;
  }
  if (s.size() >= (std::uint64_t{1} << 48)) throw std::length_error("string too long");
  char* b = static_cast<char*>(json_detail::allocate_block(s.size() + 1));
  std::memcpy(b, s.data(), s.size());
  b[s.size()] = 0;
  adopt(b, s.size());
}

void JsonString::adopt(const char* block, std::size_t n) noexcept {
  const std::uint64_t n64 = n;
  std::memcpy(bytes_, &block, 8);
  std::memcpy(bytes_ + 8, &n64, 6);
  bytes_[json_detail::kLengthByte] = json_detail::kHeldApart;
  bytes_[json_detail::kTypeByte] = static_cast<unsigned char>(JsonType::String);
}

// ---------------------------------------------------------------------------
// JsonArray

namespace {

template <class Block, class Item>
Block* new_block(std::size_t capacity) {
  if (capacity > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many items");
  auto* b = static_cast<Block*>(json_detail::allocate_block(sizeof(Block) + capacity * sizeof(Item)));
  b->size = 0;
  b->capacity = static_cast<std::uint32_t>(capacity);
  return b;
}

// Room for at least n items in *b, the items there moved over by their
// bytes (nothing in a value points into itself).
template <class Block, class Item>
void grow_block(Block*& b, std::size_t n) {
  const std::size_t have = b != nullptr ? b->capacity : 0;
  if (n <= have) return;
  constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
  Block* nb = new_block<Block, Item>(n > kMost ? n : std::min(std::max(n, 2 * have), kMost));
  if (b != nullptr) {
    nb->size = b->size;
    std::memcpy(static_cast<void*>(nb + 1), static_cast<const void*>(b + 1), b->size * sizeof(Item));
    json_detail::free_block(b);
  }
  b = nb;
}

}  // namespace

JsonArray::JsonArray(std::initializer_list<Json> items) : JsonArray(items.begin(), items.end()) {}

JsonArray::JsonArray(const JsonArray& other) : JsonArray(other.begin(), other.end()) {}

JsonArray::~JsonArray() {
  if (b_ == nullptr) return;
  clear();
  json_detail::free_block(b_);
}

void JsonArray::grow_to(std::size_t n) { grow_block<Block, Json>(b_, n); }

void JsonArray::reserve(std::size_t n) { grow_to(n); }

void JsonArray::clear() noexcept {
  if (b_ == nullptr) return;
  // Last first: a tree just parsed was built in document order, so its last
  // members are the ones still in the cache.
  Json* d = data();
  for (std::size_t n = b_->size; n > 0; --n) d[n - 1].~Json();
  b_->size = 0;
}

// ---------------------------------------------------------------------------
// JsonObject

std::size_t JsonObject::lower_bound(std::string_view key) const noexcept {
  const Entry* d = data();
  std::size_t lo = 0, hi = size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (d[mid].first.view() < key) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

namespace {

// Byte order of keys; most keys differ in their first byte, which is
// compared before calling into the library.
inline int compare_keys(std::string_view a, std::string_view b) noexcept {
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]) ? -1 : 1;
  return a.compare(b);
}

// Order in which entries with the given keys go into an object: ascending
// keys, and of equal keys only the last one.
template <class KeyAt>
void sorted_unique_order(std::size_t n, KeyAt key_at, std::vector<std::uint32_t>& order) {
  order.resize(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  auto less = [&](std::uint32_t a, std::uint32_t b) {
    int c = compare_keys(key_at(a), key_at(b));
    return c < 0 || (c == 0 && a < b);
  };
  if (n <= 24) {
    for (std::size_t i = 1; i < n; ++i) {
      std::uint32_t v = order[i];
      std::size_t j = i;
      for (; j > 0 && less(v, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = v;
    }
  } else {
    std::sort(order.begin(), order.end(), less);
  }
  std::size_t w = 0;
  for (std::size_t r = 0; r < n; ++r) {
    if (w > 0 && key_at(order[w - 1]) == key_at(order[r])) order[w - 1] = order[r];
    else order[w++] = order[r];
  }
  order.resize(w);
}

template <class KeyAt>
bool strictly_ascending(std::size_t n, KeyAt key_at) {
  for (std::size_t i = 1; i < n; ++i)
    if (compare_keys(key_at(i - 1), key_at(i)) >= 0) return false;
  return true;
}

}  // namespace

JsonObject::~JsonObject() {
  if (b_ == nullptr) return;
  Entry* d = data();
  for (std::size_t n = b_->size; n > 0; --n) d[n - 1].~Entry();
  json_detail::free_block(b_);
}

void JsonObject::grow_to(std::size_t n) { grow_block<Block, Entry>(b_, n); }

JsonObject JsonObject::from_entries(std::vector<Entry> entries) {
  auto key_at = [&](std::size_t i) -> std::string_view { return entries[i].first; };
  if (strictly_ascending(entries.size(), key_at)) return from_sorted_entries(std::move(entries));
  std::vector<std::uint32_t> order;
  sorted_unique_order(entries.size(), key_at, order);
  JsonObject o;
  o.grow_to(order.size());
  for (std::uint32_t i : order) {
    new (o.data() + o.b_->size) Entry(std::move(entries[i]));
    ++o.b_->size;
  }
  return o;
}

JsonObject JsonObject::from_sorted_entries(std::vector<Entry> entries) {
  OLV_EXPECTS(strictly_ascending(entries.size(), [&](std::size_t i) -> std::string_view { return entries[i].first; }));
  JsonObject o;
  o.grow_to(entries.size());
  for (Entry& e : entries) {
    new (o.data() + o.b_->size) Entry(std::move(e));
    ++o.b_->size;
  }
  return o;
}

Json& JsonObject::operator[](std::string_view key) {
  std::size_t i = lower_bound(key);
  if (i < size() && data()[i].first == key) return data()[i].second;
  Entry e{JsonString(key), Json()};
  grow_to(size() + 1);
  Entry* d = data();
  std::memmove(static_cast<void*>(d + i + 1), static_cast<void*>(d + i), (size() - i) * sizeof(Entry));
  new (d + i) Entry(std::move(e));
  ++b_->size;
  return d[i].second;
}

Json& JsonObject::insert_or_assign(std::string_view key, Json value) {
  Json& slot = (*this)[key];
  slot = std::move(value);
  return slot;
}

bool JsonObject::erase(std::string_view key) {
  std::size_t i = lower_bound(key);
  if (i < size() && data()[i].first == key) {
    Entry* d = data();
    d[i].~Entry();
    std::memmove(static_cast<void*>(d + i), static_cast<void*>(d + i + 1), (size() - i - 1) * sizeof(Entry));
    --b_->size;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Json

std::optional<bool> Json::as_bool() const noexcept {
  if (is_bool()) return bool_unchecked();
  return std::nullopt;
}

std::optional<std::uint64_t> Json::as_u64() const noexcept {
  if (type() == JsonType::UInt) return uint_unchecked();
  return std::nullopt;
}

std::optional<std::int64_t> Json::as_i64() const noexcept {
  if (type() == JsonType::Int) return int_unchecked();
  if (type() == JsonType::UInt &&
      uint_unchecked() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(uint_unchecked());
  return std::nullopt;
}

std::optional<double> Json::as_f64() const noexcept {
  switch (type()) {
    case JsonType::Int: return static_cast<double>(int_unchecked());
    case JsonType::UInt: return static_cast<double>(uint_unchecked());
    case JsonType::Float: return float_unchecked();
    default: return std::nullopt;
  }
}

bool Json::operator==(const Json& other) const {
  std::vector<std::pair<const Json*, const Json*>> stack{{this, &other}};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    if (a->type() != b->type()) return false;
    switch (a->type()) {
      case JsonType::Null: break;
      case JsonType::Bool:
      case JsonType::Int:
      case JsonType::UInt:
        if (a->payload() != b->payload()) return false;
        break;
      case JsonType::Float:
        if (!(a->float_unchecked() == b->float_unchecked())) return false;
        break;
      case JsonType::String:
        if (*a->string_ptr() != *b->string_ptr()) return false;
        break;
      case JsonType::Array: {
        const JsonArray& x = *a->array_ptr();
        const JsonArray& y = *b->array_ptr();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) stack.emplace_back(&x[i], &y[i]);
        break;
      }
      case JsonType::Object: {
        const JsonObject& x = *a->object_ptr();
        const JsonObject& y = *b->object_ptr();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
          if (x.data()[i].first != y.data()[i].first) return false;
          stack.emplace_back(&x.data()[i].second, &y.data()[i].second);
        }
        break;
      }
    }
  }
  return true;
}

void Json::copy_from(const Json& other) {
  set(JsonType::Null);
  // Each task fills `to` (still null) with a copy of `from`; members that are
  // containers become tasks of their own.
  std::vector<std::pair<const Json*, Json*>> stack{{&other, this}};
  auto shallow = [](const Json& from, Json& to) {
    if (from.type() < JsonType::String) std::memcpy(to.bytes_, from.bytes_, 16);
    else if (from.type() == JsonType::String) new (to.bytes_) JsonString(*from.string_ptr());
  };
  while (!stack.empty()) {
    auto [from, to] = stack.back();
    stack.pop_back();
    if (const JsonArray* a = from->if_array()) {
      JsonArray copy;
      copy.reserve(a->size());
      for (const Json& item : *a) {
        Json& c = copy.emplace_back();
        shallow(item, c);
      }
      *to = Json(std::move(copy));  // the elements keep their addresses
      JsonArray& dst = *to->array_ptr();
      for (std::size_t i = 0; i < a->size(); ++i)
        if ((*a)[i].type() > JsonType::String) stack.emplace_back(&(*a)[i], &dst[i]);
    } else if (const JsonObject* o = from->if_object()) {
      JsonObject copy;
      copy.grow_to(o->size());
      for (const JsonObject::Entry& e : *o) {
        JsonObject::Entry* c = new (copy.data() + copy.b_->size) JsonObject::Entry(e.first, Json());
        ++copy.b_->size;
        shallow(e.second, c->second);
      }
      *to = Json(std::move(copy));
      JsonObject& dst = *to->object_ptr();
      for (std::size_t i = 0; i < o->size(); ++i)
        if (o->data()[i].second.type() > JsonType::String)
          stack.emplace_back(&o->data()[i].second, &dst.data()[i].second);
    } else {
      shallow(*from, *to);
    }
  }
}

void Json::release_nested() noexcept {
  // Shallow trees are released the plain way, counting the depth; below 256
  // levels the rest of the tree is taken apart from an explicit stack, so a
  // deep tree never recurses deeply.
  thread_local unsigned depth = 0;
  if (depth < 256) {
    ++depth;
    if (type() == JsonType::Array) array_ptr()->~JsonArray();
    else object_ptr()->~JsonObject();
    set(JsonType::Null);
    --depth;
    return;
  }
  auto nested = [](const Json& j) { return j.type() > JsonType::String; };
  // Moves the containers among j's members onto the stack; j is then shallow.
  auto detach = [&](Json& j, std::vector<Json>& stack) {
    if (JsonArray* a = j.if_array()) {
      for (Json& c : *a)
        if (nested(c)) stack.push_back(std::move(c));
    } else if (JsonObject* o = j.if_object()) {
      for (std::size_t i = 0; i < o->size(); ++i)
        if (nested(o->data()[i].second)) stack.push_back(std::move(o->data()[i].second));
    }
  };
  std::vector<Json> stack;
  detach(*this, stack);
  // *this is shallow now: released the plain way.
  if (type() == JsonType::Array) array_ptr()->~JsonArray();
  else object_ptr()->~JsonObject();
  set(JsonType::Null);
  while (!stack.empty()) {
    Json j = std::move(stack.back());
    stack.pop_back();
    detach(j, stack);
  }
}

// ---------------------------------------------------------------------------
// Number texts

namespace {

// Shortest round-trip digits of a finite non-zero value: the digit string
// without point, and the power of ten of the first digit.
template <class F>
void shortest_digits(F v, char* digits, std::size_t& ndigits, int& exp10) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  // Form: d[.ddd]e(+|-)dd[d]
  const char* end = r.ptr;
  const char* e = end - 3;
  while (*e != 'e') --e;
  digits[0] = buf[0];
  ndigits = 1;
  if (e > buf + 1) {  // buf[1] is the point
    std::memcpy(digits + 1, buf + 2, static_cast<std::size_t>(e - buf - 2));
    ndigits += static_cast<std::size_t>(e - buf - 2);
  }
  int x = 0;
  for (const char* d = e + 2; d < end; ++d) x = 10 * x + (*d - '0');
  exp10 = e[1] == '-' ? -x : x;
}

// Writes the text of a finite value at p (at most kMaxFloatText bytes) and
// returns the end.
constexpr std::size_t kMaxFloatText = 48;

template <class F>
char* write_float(char* p, F v, int lo, int hi) {
  if (v == 0) {
    if (std::signbit(v)) *p++ = '-';
    std::memcpy(p, "0.0", 3);
    return p + 3;
  }
  char digits[32];
  std::size_t n = 0;
  int e = 0;
  shortest_digits(v, digits, n, e);
  // Longest text: sign, "0.", five zeros and 17 digits, or 17 digits, 15
  // zeros and ".0".
  if (v < 0) *p++ = '-';
  if (e >= lo && e <= hi) {
    if (e >= 0) {
      std::size_t int_len = static_cast<std::size_t>(e) + 1;
      if (n <= int_len) {
        std::memcpy(p, digits, n);
        p += n;
        std::memset(p, '0', int_len - n);
        p += int_len - n;
        *p++ = '.';
        *p++ = '0';
      } else {
        std::memcpy(p, digits, int_len);
        p += int_len;
        *p++ = '.';
        std::memcpy(p, digits + int_len, n - int_len);
        p += n - int_len;
      }
    } else {
      *p++ = '0';
      *p++ = '.';
      std::memset(p, '0', static_cast<std::size_t>(-e - 1));
      p += -e - 1;
      std::memcpy(p, digits, n);
      p += n;
    }
  } else {
    *p++ = digits[0];
    if (n > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, n - 1);
      p += n - 1;
    }
    *p++ = 'e';
    p = std::to_chars(p, p + 8, e).ptr;
  }
  return p;
}

// How a byte is written inside a JSON string: 0 as itself, 'u' as \u00xx,
// any other letter after a backslash.
struct StringEscapes {
  char c[256];
  constexpr StringEscapes() : c{} {
    for (int i = 0; i < 0x20; ++i) c[i] = 'u';
    c[static_cast<unsigned char>('"')] = '"';
    c[static_cast<unsigned char>('\\')] = '\\';
    c[static_cast<unsigned char>('\b')] = 'b';
    c[static_cast<unsigned char>('\t')] = 't';
    c[static_cast<unsigned char>('\n')] = 'n';
    c[static_cast<unsigned char>('\f')] = 'f';
    c[static_cast<unsigned char>('\r')] = 'r';
  }
};
constexpr StringEscapes kStringEscapes;

// Writes the string literal of s at p (room for 6 bytes per byte of s and
// the two quotes) and returns the end.
char* write_json_string(char* p, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  *p++ = '"';
  const char* in = s.data();
  const char* const end = in + s.size();
  const char* word_end = in;  // bytes before it were found plain in whole words
  while (in < end) {
    if (in == word_end) {
      // Runs of plain bytes are copied eight at a time; a word with a byte
      // to escape is then taken byte by byte.
      constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
      while (end - in >= 8) {
        std::uint64_t w;
        std::memcpy(&w, in, 8);
        const std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
        if ((((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & highs)
          break;
        std::memcpy(p, in, 8);
        p += 8;
        in += 8;
      }
      word_end = end - in >= 8 ? in + 8 : end;
      if (in == end) break;
    }
    const auto c = static_cast<unsigned char>(*in++);
    const char e = kStringEscapes.c[c];
    if (e == 0) {
      *p++ = static_cast<char>(c);
      continue;
    }
    *p++ = '\\';
    *p++ = e;
    if (e == 'u') {
      p[0] = '0';
      p[1] = '0';
      p[2] = hex[c >> 4];
      p[3] = hex[c & 15];
      p += 4;
    }
  }
  *p++ = '"';
  return p;
}

}  // namespace

void append_plain_decimal(std::string& out, std::string_view digits, int exp10) {
  if (exp10 >= 0) {
    const auto int_len = static_cast<std::size_t>(exp10) + 1;
    if (digits.size() <= int_len) {
      out += digits;
      out.append(int_len - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, int_len);
      out += '.';
      out.append(digits, int_len);
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exp10 - 1), '0');
    out += digits;
  }
}

void shortest_f64_digits(double v, char* digits, std::size_t& count, int& exp10) noexcept {
  shortest_digits(v, digits, count, exp10);
}

void append_f32(std::string& out, float v) {
  // The texts of recent floats, by bit pattern: graphs repeat a few values
  // (0.5, 1.0, their defaults) and hashed texts write them on every
  // evaluation. One slot per hash of the bits; a slot holds the exact text
  // of the bits it names.
  struct Slot {
    std::uint32_t bits = 0;
    std::uint8_t size = 0;  // 0: empty
    char text[19];
  };
  static_assert(kMaxFloatText >= sizeof Slot::text);
  static thread_local Slot slots[256];
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  Slot& slot = slots[(bits * 0x9E3779B1u) >> 24];
  if (slot.size == 0 || slot.bits != bits) {
    char text[kMaxFloatText];
    const auto size = static_cast<std::size_t>(write_float(text, v, -6, 12) - text);
    if (size > sizeof slot.text) {
      out.append(text, size);
      return;
    }
    slot.bits = bits;
    slot.size = static_cast<std::uint8_t>(size);
    std::memcpy(slot.text, text, size);
  }
  out.append(slot.text, slot.size);
}

void append_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}
void append_i64(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

namespace {

// Output text written straight into the string's own storage with plain
// pointer writes: the string is grown ahead of the writing (doubling, without
// clearing the new room) and cut to the bytes written by flush().
class TextBlock {
 public:
  explicit TextBlock(std::string& out) : out_(out) {
    const std::size_t used = out_.size();
    grow_to(used, used + kFirstRoom);
  }
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;
  ~TextBlock() { flush(); }

  // Room for n bytes (n at most kSize) at the returned pointer; pass the end
  // of what was written to commit().
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
    return p_;
  }
  void commit(char* end) noexcept { p_ = end; }
  void put(char c) {
    if (p_ == end_) grow(1);
    *p_++ = c;
  }
  // A short literal, copied with a fixed-size copy.
  template <std::size_t N>
  void put_small(const char (&s)[N]) {
    char* p = room(N);
    std::memcpy(p, s, N);
    p_ = p + N - 1;
  }
  void write(const char* s, std::size_t n) {
    char* p = room(n);
    std::memcpy(p, s, n);
    p_ = p + n;
  }
  void fill(char c, std::size_t n) {
    char* p = room(n);
    std::memset(p, c, n);
    p_ = p + n;
  }
  // Cuts the string to the bytes written so far; writing may go on after.
  void flush() noexcept {
    if (p_ != nullptr) out_.resize(static_cast<std::size_t>(p_ - out_.data()));
    p_ = end_ = out_.data() + out_.size();
  }

  static constexpr std::size_t kSize = 16384;

 private:
  static constexpr std::size_t kFirstRoom = 256;
  [[gnu::noinline]] void grow(std::size_t n) {
    const std::size_t used = static_cast<std::size_t>(p_ - out_.data());
    grow_to(used, std::max(2 * out_.size(), used + n + kFirstRoom));
  }
  // The string's size becomes `size` (its first `used` bytes kept, the rest
  // left as they come), for writing from byte `used`.
  void grow_to(std::size_t used, std::size_t size) {
    out_.resize_and_overwrite(size, [](char*, std::size_t n) noexcept { return n; });
    p_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }

  std::string& out_;
  char* p_ = nullptr;
  char* end_ = nullptr;
};

// A string literal, escaped a piece at a time so that the room asked for
// stays bounded (six bytes per byte at worst).
void put_json_string(TextBlock& t, std::string_view s) {
  constexpr std::size_t kPiece = (TextBlock::kSize - 2) / 6;
  if (s.size() <= kPiece) {
    t.commit(write_json_string(t.room(6 * s.size() + 2), s));
    return;
  }
  t.put('"');
  for (std::size_t at = 0; at < s.size(); at += kPiece) {
    std::string_view piece = s.substr(at, kPiece);
    char* p = t.room(6 * piece.size() + 2);
    char* e = write_json_string(p, piece);
    // Drop the piece's own quotes.
    std::memmove(p, p + 1, static_cast<std::size_t>(e - p - 2));
    t.commit(e - 2);
  }
  t.put('"');
}

template <class I>
void put_integer(TextBlock& t, I v) {
  char* p = t.room(24);
  t.commit(std::to_chars(p, p + 24, v).ptr);
}

void put_f64(TextBlock& t, double d) {
  if (std::isfinite(d)) t.commit(write_float(t.room(kMaxFloatText), d, -5, 15));
  else t.write("null", 4);
}

// The text of a value tree, nested `depth` levels deep in pretty text.
// Walks the tree from an explicit stack, one entry per open container.
template <bool Pretty>
void put_tree(TextBlock& t, const Json& root, std::size_t depth) {
  struct Level {
    const Json* items;                  // elements of an array
    const JsonObject::Entry* entries;   // or entries of an object
    std::size_t next, size;
    bool object;
  };
  std::vector<Level> stack(16);
  std::size_t open = 0;
  auto push = [&] [[gnu::always_inline]] (const Level& l) {
    if (open == stack.size()) stack.resize(2 * open);
    stack[open++] = l;
  };
  // A line break and two spaces per level, written 16 bytes at a time.
  auto newline = [&](std::size_t levels) {
    static constexpr char kSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const std::size_t n = 2 * levels;
    if (n + 17 > TextBlock::kSize / 4) {
      t.put('\n');
      t.fill(' ', n);
      return;
    }
    char* p = t.room(n + 17);
    *p = '\n';
    for (std::size_t k = 0; k < n; k += 16) std::memcpy(p + 1 + k, kSpaces, 16);
    t.commit(p + 1 + n);
  };
  const Json* v = &root;
  for (;;) {
    switch (v->type()) {
      case JsonType::Null: t.put_small("null"); break;
      case JsonType::Bool:
        if (v->bool_unchecked()) t.put_small("true");
        else t.put_small("false");
        break;
      case JsonType::Int: put_integer(t, v->int_unchecked()); break;
      case JsonType::UInt: put_integer(t, v->uint_unchecked()); break;
      case JsonType::Float: put_f64(t, v->float_unchecked()); break;
      case JsonType::String: put_json_string(t, *v->if_string()); break;
      case JsonType::Array: {
        const JsonArray& a = *v->if_array();
        // The tree is spread over the heap: fetch what comes next ahead of use.
        if (!a.empty()) __builtin_prefetch(a.data());
        if (a.size() > 2) __builtin_prefetch(a.data() + 2);
        t.put('[');
        push(Level{a.data(), nullptr, 0, a.size(), false});
        break;
      }
      case JsonType::Object: {
        const JsonObject& o = *v->if_object();
        for (std::size_t k = 0; k < 3 && k < o.size(); ++k) __builtin_prefetch(o.entries().data() + k);
        t.put('{');
        push(Level{nullptr, o.entries().data(), 0, o.size(), true});
        break;
      }
    }
    // On to the next value, closing finished containers.
    for (;;) {
      if (open == 0) return;
      Level& top = stack[open - 1];
      if (top.next == top.size) {
        const bool object = top.object;
        const bool had_items = top.size > 0;
        --open;
        if (Pretty && had_items) newline(depth + open);
        t.put(object ? '}' : ']');
        continue;
      }
      if (top.next > 0) t.put(',');
      if (Pretty) newline(depth + open);
      if (top.object) {
        if (top.next + 3 < top.size) {
          __builtin_prefetch(top.entries + top.next + 3);
          __builtin_prefetch(reinterpret_cast<const char*>(top.entries + top.next + 3) + 64);
        }
        const JsonObject::Entry& e = top.entries[top.next++];
        put_json_string(t, e.first);
        if (Pretty) t.put_small(": ");
        else t.put(':');
        v = &e.second;
      } else {
        if (top.next + 4 < top.size) __builtin_prefetch(top.items + top.next + 4);
        v = &top.items[top.next++];
      }
      break;
    }
  }
}

void put_tree(TextBlock& t, const Json& root, std::size_t depth, bool pretty) {
  if (pretty) put_tree<true>(t, root, depth);
  else put_tree<false>(t, root, depth);
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  if (s.size() <= 64) {
    char buf[6 * 64 + 2];
    out.append(buf, static_cast<std::size_t>(write_json_string(buf, s) - buf));
    return;
  }
  TextBlock t(out);
  put_json_string(t, s);
  t.flush();
}

// ---------------------------------------------------------------------------
// Writers

void JsonTextWriter::newline_indent() {
  out_ += '\n';
  out_.append(2 * has_items_.size(), ' ');
}

// The key and number events write their separator, line break and
// indentation together with their own bytes into one stack buffer and
// append that once; containers nested deeper than kMaxBufferedDepth take the
// plain path.
namespace {

constexpr std::size_t kMaxBufferedDepth = 128;
constexpr std::size_t kMaxLead = 2 + 2 * kMaxBufferedDepth;  // ",\n" and the indentation

// Writes what goes before the next entry of the innermost open container
// (comma, line break, indentation) at p and marks the container non-empty;
// the end.
char* write_lead(char* p, std::vector<std::uint8_t>& has_items, bool pretty) {
  if (has_items.back() != 0) *p++ = ',';
  has_items.back() = 1;
  if (pretty) {
    *p++ = '\n';
    const std::size_t indent = 2 * has_items.size();
    std::memset(p, ' ', indent);
    p += indent;
  }
  return p;
}

}  // namespace

void JsonTextWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.size() <= kMaxBufferedDepth) {
    char buf[kMaxLead];
    out_.append(buf, static_cast<std::size_t>(write_lead(buf, has_items_, pretty_) - buf));
    return;
  }
  if (has_items_.back() != 0) out_.push_back(',');
  has_items_.back() = 1;
  if (pretty_) newline_indent();
}

void JsonTextWriter::key(std::string_view k) {
  constexpr std::size_t kShortKey = 64;
  if (has_items_.size() <= kMaxBufferedDepth && k.size() <= kShortKey) {
    char buf[kMaxLead + 6 * kShortKey + 4];
    char* p = write_json_string(write_lead(buf, has_items_, pretty_), k);
    *p++ = ':';
    if (pretty_) *p++ = ' ';
    out_.append(buf, static_cast<std::size_t>(p - buf));
    after_key_ = true;
    return;
  }
  if (has_items_.back() != 0) out_.push_back(',');
  has_items_.back() = 1;
  if (pretty_) newline_indent();
  append_json_string(out_, k);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void JsonTextWriter::open(char c) {
  before_value();
  out_ += c;
  has_items_.push_back(0);
}

void JsonTextWriter::close(char c) {
  bool had = has_items_.back() != 0;
  has_items_.pop_back();
  if (pretty_ && had) {
    if (has_items_.size() <= kMaxBufferedDepth) {
      char buf[kMaxLead + 1];
      buf[0] = '\n';
      const std::size_t indent = 2 * has_items_.size();
      std::memset(buf + 1, ' ', indent);
      buf[1 + indent] = c;
      out_.append(buf, indent + 2);
      return;
    }
    newline_indent();
  }
  out_ += c;
}

void JsonTextWriter::f32(float f) {
  char buf[kMaxLead + kMaxFloatText];
  char* p = buf;
  if (after_key_ || has_items_.empty() || has_items_.size() > kMaxBufferedDepth) before_value();
  else p = write_lead(buf, has_items_, pretty_);
  if (std::isfinite(f)) {
    p = write_float(p, f, -6, 12);
  } else {
    std::memcpy(p, "null", 4);
    p += 4;
  }
  out_.append(buf, static_cast<std::size_t>(p - buf));
}

void JsonTextWriter::value(const Json& v) {
  before_value();
  TextBlock t(out_);
  put_tree(t, v, has_items_.size(), pretty_);
  t.flush();
}

void JsonTreeWriter::begin_object() {
  frames_.emplace_back();
  frames_.back().object = true;
}
void JsonTreeWriter::begin_array() { frames_.emplace_back(); }

void JsonTreeWriter::end_object() {
  Frame f = std::move(frames_.back());
  frames_.pop_back();
  put(Json(JsonObject::from_entries(std::move(f.entries))));
}

void JsonTreeWriter::end_array() {
  Frame f = std::move(frames_.back());
  frames_.pop_back();
  put(Json(std::move(f.items)));
}

void JsonTreeWriter::f32(float f) {
  if (std::isfinite(f)) put(Json(f));
  else put(Json());
}

void JsonTreeWriter::put(Json v) {
  if (frames_.empty()) {
    root_ = std::move(v);
    return;
  }
  Frame& f = frames_.back();
  if (f.object) f.entries.emplace_back(std::move(f.key), std::move(v));
  else f.items.push_back(std::move(v));
}

std::string json_text(const Json& v, JsonStyle style) {
  std::string out;
  append_json_text(out, v, style);
  // A short text (an id, a key) does not keep the room it was written in.
  if (out.size() < 128) out.shrink_to_fit();
  return out;
}

void append_json_text(std::string& out, const Json& v, JsonStyle style) {
  TextBlock t(out);
  put_tree(t, v, 0, style == JsonStyle::Pretty);
  t.flush();
}

// ---------------------------------------------------------------------------
// Parser

namespace {

constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedListComma = "expected `,` or `]`";
constexpr const char* kExpectedObjectComma = "expected `,` or `}`";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kOutOfRange = "number out of range";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kControlChar = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailingChars = "trailing characters";
constexpr const char* kEndOfHexEscape = "unexpected end of hex escape";
constexpr const char* kRecursion = "recursion limit exceeded";

// Bytes that end the plain run of a string: quote, backslash, control bytes;
// bytes from 0x80 are marked too so that such strings get a UTF-8 check.
struct StringClass {
  unsigned char c[256];
  constexpr StringClass() : c{} {
    for (int i = 0; i < 0x20; ++i) c[i] = 1;
    c[static_cast<unsigned char>('"')] = 1;
    c[static_cast<unsigned char>('\\')] = 1;
    for (int i = 0x80; i < 256; ++i) c[i] = 2;
  }
};
constexpr StringClass kStringClass;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr double kExactPowersOf10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// One pass over the text with an explicit stack of open containers; the sink
// receives the values in document order with their byte ranges.
template <class Sink>
class Parser {
 public:
  Parser(std::string_view text, Sink& sink, std::size_t max_depth = kJsonMaxDepth)
      : s_(text.data()), n_(text.size()), sink_(sink), max_depth_(max_depth) {}

  const char* message = nullptr;
  std::size_t offset = 0;

  bool run() {
    std::vector<std::uint8_t> stack;  // 1 for an object, 0 for an array
    bool first = true;
    for (;;) {
      skip_ws();
      if (i_ >= n_) return peek_fail(kEofValue);
      const std::size_t begin = i_;
      switch (s_[i_]) {
        case '[':
        case '{': {
          if (stack.size() >= max_depth_) return peek_fail(kRecursion);
          bool object = s_[i_] == '{';
          ++i_;
          if (object) sink_.begin_object(begin);
          else sink_.begin_array(begin);
          stack.push_back(object);
          first = true;
          break;
        }
        case '"': {
          ++i_;
          std::string_view sv;
          if (!parse_string(sv)) return false;
          sink_.string(sv, begin, i_);
          break;
        }
        case 'n':
          ++i_;
          if (!ident("ull", 3)) return false;
          sink_.null(begin, i_);
          break;
        case 't':
          ++i_;
          if (!ident("rue", 3)) return false;
          sink_.boolean(true, begin, i_);
          break;
        case 'f':
          ++i_;
          if (!ident("alse", 4)) return false;
          sink_.boolean(false, begin, i_);
          break;
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
          if (!parse_number(begin)) return false;
          break;
        default:
          return peek_fail(kExpectedValue);
      }
      // Find the start of the next value, closing containers on the way.
      for (;;) {
        skip_ws();
        if (stack.empty()) {
          if (i_ < n_) return peek_fail(kTrailingChars);
          return true;
        }
        const bool object = stack.back() != 0;
        if (i_ >= n_) return peek_fail(object ? kEofObject : kEofList);
        char c = s_[i_];
        if (c == (object ? '}' : ']')) {
          ++i_;
          if (object) sink_.end_object(i_);
          else sink_.end_array(i_);
          stack.pop_back();
          first = false;
          continue;
        }
        if (!first) {
          if (c != ',') return peek_fail(object ? kExpectedObjectComma : kExpectedListComma);
          ++i_;
          skip_ws();
          if (i_ >= n_) return peek_fail(kEofValue);
          c = s_[i_];
          if (c == (object ? '}' : ']')) return peek_fail(kTrailingComma);
        }
        first = false;
        if (object) {
          if (c != '"') return peek_fail(kKeyMustBeString);
          const std::size_t kb = i_++;
          std::string_view key;
          if (!parse_string(key)) return false;
          sink_.key(key, kb, i_);
          skip_ws();
          if (i_ >= n_) return peek_fail(kEofObject);
          if (s_[i_] != ':') return peek_fail(kExpectedColon);
          ++i_;
        }
        break;
      }
    }
  }

 private:
  // An error found while looking at the byte at i_ (or at the end): placed
  // just after that byte.
  bool peek_fail(const char* m) {
    message = m;
    offset = std::min(i_ + 1, n_);
    return false;
  }
  // An error found after taking bytes: placed after the bytes taken.
  bool fail(const char* m) {
    message = m;
    offset = i_;
    return false;
  }

  void skip_ws() {
    while (i_ < n_) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      // Every byte of compact text between tokens is above the space.
      if (c > ' ') break;
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r') ++i_;
      else break;
    }
  }

  // Skips string bytes eight at a time up to the first one that is not
  // plain (quote, backslash, control byte, byte from 0x80).
  void skip_plain() noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    while (n_ - i_ >= 8) {
      std::uint64_t w;
      std::memcpy(&w, s_ + i_, 8);
      if constexpr (std::endian::native != std::endian::little) return;
      const std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
      // The lowest flagged byte is exact; flags above it may be spurious.
      const std::uint64_t stop = (w | ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) |
                                  ((backslash - ones) & ~backslash)) &
                                 highs;
      if (stop != 0) {
        i_ += static_cast<std::size_t>(std::countr_zero(stop)) / 8;
        return;
      }
      i_ += 8;
    }
  }

  bool ident(const char* rest, std::size_t len) {
    for (std::size_t k = 0; k < len; ++k) {
      if (i_ >= n_) return fail(kEofValue);
      if (s_[i_++] != rest[k]) return fail(kExpectedIdent);
    }
    return true;
  }

  // i_ is just after the opening quote.
  bool parse_string(std::string_view& out) {
    const std::size_t start = i_;
    bool high = false;
    for (;;) {
      skip_plain();
      while (i_ < n_ && kStringClass.c[static_cast<unsigned char>(s_[i_])] == 0) ++i_;
      if (i_ >= n_) return fail(kEofString);
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c >= 0x80) {
        high = true;
        ++i_;
        continue;
      }
      if (c == '"') {
        out = std::string_view(s_ + start, i_ - start);
        ++i_;
        if (high && !is_valid_utf8(out)) return fail(kInvalidCodePoint);
        return true;
      }
      if (c < 0x20) {
        ++i_;
        return fail(kControlChar);
      }
      break;  // backslash
    }
    scratch_.assign(s_ + start, i_ - start);
    for (;;) {
      if (i_ >= n_) return fail(kEofString);
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        if (high && !is_valid_utf8(scratch_)) return fail(kInvalidCodePoint);
        out = scratch_;
        return true;
      }
      if (c == '\\') {
        ++i_;
        if (i_ >= n_) return fail(kEofString);
        char e = s_[i_++];
        switch (e) {
          case '"': scratch_ += '"'; break;
          case '\\': scratch_ += '\\'; break;
          case '/': scratch_ += '/'; break;
          case 'b': scratch_ += '\b'; break;
          case 'f': scratch_ += '\f'; break;
          case 'n': scratch_ += '\n'; break;
          case 'r': scratch_ += '\r'; break;
          case 't': scratch_ += '\t'; break;
          case 'u':
            if (!unicode_escape()) return false;
            break;
          default: return fail(kInvalidEscape);
        }
        continue;
      }
      if (c < 0x20) {
        ++i_;
        return fail(kControlChar);
      }
      std::size_t run = i_;
      while (i_ < n_ && kStringClass.c[static_cast<unsigned char>(s_[i_])] != 1) ++i_;
      for (std::size_t k = run; k < i_ && !high; ++k) high = static_cast<unsigned char>(s_[k]) >= 0x80;
      scratch_.append(s_ + run, i_ - run);
    }
  }

  bool hex4(std::uint32_t& v) {
    if (n_ - i_ < 4) {
      i_ = n_;
      return fail(kEofString);
    }
    v = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
      int h = hex_digit_value(s_[i_ + k]);
      if (h < 0) ok = false;
      v = (v << 4) | static_cast<std::uint32_t>(h < 0 ? 0 : h);
    }
    i_ += 4;
    if (!ok) return fail(kInvalidEscape);
    return true;
  }

  bool unicode_escape() {
    std::uint32_t n1 = 0;
    if (!hex4(n1)) return false;
    if (n1 >= 0xDC00 && n1 <= 0xDFFF) return fail(kLoneSurrogate);
    if (n1 < 0xD800 || n1 > 0xDBFF) {
      append_utf8(scratch_, n1);
      return true;
    }
    // A leading surrogate must be followed by an escaped trailing one.
    if (i_ >= n_) return fail(kEofString);
    if (s_[i_++] != '\\') return fail(kEndOfHexEscape);
    if (i_ >= n_) return fail(kEofString);
    if (s_[i_++] != 'u') return fail(kEndOfHexEscape);
    std::uint32_t n2 = 0;
    if (!hex4(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return fail(kLoneSurrogate);
    append_utf8(scratch_, (((n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
    return true;
  }

  // i_ is at '-' or the first digit.
  bool parse_number(std::size_t begin) {
    const bool negative = s_[i_] == '-';
    if (negative) ++i_;
    if (i_ >= n_) return fail(kEofValue);
    char c = s_[i_++];
    std::uint64_t mant = 0;
    bool big = false;        // more digits than a 64-bit integer holds
    long int_digits = 0;     // integer digits after leading zeros
    if (c == '0') {
      if (i_ < n_ && is_digit(s_[i_])) return peek_fail(kInvalidNumber);
    } else if (c >= '1' && c <= '9') {
      mant = static_cast<std::uint64_t>(c - '0');
      int_digits = 1;
      while (i_ < n_ && is_digit(s_[i_])) {
        auto d = static_cast<std::uint64_t>(s_[i_] - '0');
        if (!big && mant > (std::numeric_limits<std::uint64_t>::max() - d) / 10) big = true;
        if (!big) mant = mant * 10 + d;
        ++int_digits;
        ++i_;
      }
    } else {
      return fail(kInvalidNumber);
    }
    bool is_float = big;
    long frac_zeros = 0;  // leading zeros of the fraction while the integer part is 0
    bool nonzero = int_digits > 0;
    // The value as digits * 10^scale while it has at most 19 significant
    // digits; `exact` turns false once a digit had to be dropped.
    std::uint64_t digits = mant;
    long significant = int_digits;
    long scale = 0;
    bool exact = !big;
    if (i_ < n_ && s_[i_] == '.') {
      ++i_;
      const std::size_t fb = i_;
      if (!nonzero) {
        // Zeros after "0.": they scale the value but are not significant.
        while (i_ < n_ && s_[i_] == '0') ++i_;
        frac_zeros = static_cast<long>(i_ - fb);
        scale = -frac_zeros;
      }
      // Every digit from here on is significant (the first is not a zero, or
      // the integer part was not zero); the counts stay in locals so that
      // the loop keeps them in registers.
      const std::size_t sb = i_;
      std::uint64_t acc = digits;
      long taken = 0;
      const long room = significant < 19 ? 19 - significant : 0;
      while (i_ < n_ && is_digit(s_[i_])) {
        if (taken < room) {
          acc = acc * 10 + static_cast<unsigned>(s_[i_] - '0');
          ++taken;
        }
        ++i_;
      }
      if (i_ > sb) nonzero = true;
      if (static_cast<std::size_t>(taken) < i_ - sb) exact = false;
      digits = acc;
      significant += taken;
      scale -= taken;
      if (i_ == fb) return peek_fail(i_ < n_ ? kInvalidNumber : kEofValue);
      is_float = true;
    }
    long exp = 0;
    if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      bool exp_negative = false;
      if (i_ < n_ && (s_[i_] == '+' || s_[i_] == '-')) exp_negative = s_[i_++] == '-';
      if (i_ >= n_) return fail(kEofValue);
      char d = s_[i_++];
      if (!is_digit(d)) return fail(kInvalidNumber);
      exp = d - '0';
      while (i_ < n_ && is_digit(s_[i_])) {
        if (exp < 1000000) exp = exp * 10 + (s_[i_] - '0');
        ++i_;
      }
      if (exp_negative) exp = -exp;
      is_float = true;
    }
    if (!is_float) {
      if (!negative) {
        sink_.u64(mant, begin, i_);
      } else if (mant == 0) {
        sink_.f64(-0.0, begin, i_);  // "-0" keeps its sign as a float
      } else if (mant <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        sink_.i64(static_cast<std::int64_t>(0 - mant), begin, i_);
      } else {
        sink_.f64(-static_cast<double>(mant), begin, i_);
      }
      return true;
    }
    // Up to 15 digits and a power of ten up to 22 are both exact doubles, so
    // one multiplication or division rounds the decimal value correctly.
    const long e10 = scale + exp;
    if (exact && significant <= 15 && e10 >= -22 && e10 <= 22) {
      double v = static_cast<double>(digits);
      if (digits != 0) v = e10 >= 0 ? v * kExactPowersOf10[e10] : v / kExactPowersOf10[-e10];
      sink_.f64(negative ? -v : v, begin, i_);
      return true;
    }
    double v = 0;
    auto r = std::from_chars(s_ + begin, s_ + i_, v);
    if (r.ec == std::errc::result_out_of_range) {
      // Overflow is an error; a value too small for a double reads as zero.
      long magnitude = exp + (int_digits > 0 ? int_digits : -frac_zeros);
      if (magnitude > 0 && nonzero) return fail(kOutOfRange);
      v = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || !std::isfinite(v)) {
      return fail(kOutOfRange);
    }
    sink_.f64(v, begin, i_);
    return true;
  }

  const char* s_;
  std::size_t n_;
  std::size_t i_ = 0;
  Sink& sink_;
  std::size_t max_depth_;
  std::string scratch_;
};

// A stack of trivially copyable items whose push stays inline.
template <class T>
class FlatStack {
 public:
  // A new item on top, to be filled in member by member (assigning a whole
  // item built on the stack would store it twice).
  [[gnu::always_inline]] T& push() {
    if (size_ == items_.size()) grow();
    return items_[size_++];
  }
  std::size_t size() const noexcept { return size_; }
  void shrink(std::size_t n) noexcept { size_ = n; }
  T& operator[](std::size_t i) noexcept { return items_[i]; }
  const T* data() const noexcept { return items_.data(); }
  T* data() noexcept { return items_.data(); }

 private:
  [[gnu::noinline]] void grow() { items_.resize(2 * size_ + 64); }
  std::vector<T> items_;
  std::size_t size_ = 0;
};

// Builds a value tree. The values of the open containers wait on one stack
// as small slots: strings as views (into text that outlives the sink, or into
// a side buffer), finished containers as their blocks. Each container is
// then placed once at its exact size in the parse's arena, and each value is
// written once, in place.
class JsonTreeSink {
 public:
  // Strings within the `stable` texts stay valid while the sink works and
  // are viewed in place; other strings are copied aside. `size_hint` sizes
  // the arena's first chunk.
  explicit JsonTreeSink(std::size_t size_hint, std::string_view stable, std::string_view also_stable = {}) noexcept
      : stable_{stable, also_stable}, arena_(size_hint) {}
  JsonTreeSink(const JsonTreeSink&) = delete;
  JsonTreeSink& operator=(const JsonTreeSink&) = delete;
  // Containers still waiting (the text ended in an error) are released.
  ~JsonTreeSink() {
    for (std::size_t i = 0; i < slots_.size(); ++i) drop(slots_[i]);
  }

  void null(std::size_t, std::size_t) { put(slots_, JsonType::Null, 0); }
  void boolean(bool b, std::size_t, std::size_t) { put(slots_, JsonType::Bool, b ? 1 : 0); }
  void u64(std::uint64_t u, std::size_t, std::size_t) { put(slots_, JsonType::UInt, u); }
  void i64(std::int64_t i, std::size_t, std::size_t) {
    // A non-negative integer is always held as unsigned.
    put(slots_, i >= 0 ? JsonType::UInt : JsonType::Int, static_cast<std::uint64_t>(i));
  }
  void f64(double d, std::size_t, std::size_t) { put(slots_, JsonType::Float, std::bit_cast<std::uint64_t>(d)); }
  void string(std::string_view s, std::size_t, std::size_t) { put_text(slots_, s); }
  void key(std::string_view k, std::size_t, std::size_t) { put_text(keys_, k); }
  void begin_array(std::size_t) { open(); }
  void begin_object(std::size_t) { open(); }

  void end_array(std::size_t) {
    const Frame f = frames_.back();
    frames_.pop_back();
    const std::size_t n = slots_.size() - f.slots;
    void* block = nullptr;
    if (n > 0) {
      block = Build::new_array(n, arena_);
      Json* items = Build::array_items(block);
      for (std::size_t i = 0; i < n; ++i) emit(slots_[f.slots + i], new (items + i) Json());
    }
    close(f);
    put(slots_, JsonType::Array, reinterpret_cast<std::uintptr_t>(block));
  }

  void end_object(std::size_t) {
    const Frame f = frames_.back();
    frames_.pop_back();
    const std::size_t n = slots_.size() - f.slots;
    const Slot* keys = keys_.data() + f.keys;
    Slot* values = slots_.data() + f.slots;
    auto key_at = [&](std::size_t i) { return view(keys[i]); };
    void* block = nullptr;
    if (strictly_ascending(n, key_at)) {
      if (n > 0) {
        block = Build::new_object(n, arena_);
        JsonObject::Entry* entries = Build::object_entries(block);
        for (std::size_t i = 0; i < n; ++i) put_entry(entries + i, key_at(i), values[i]);
      }
    } else {
      sorted_unique_order(n, key_at, order_);
      block = Build::new_object(order_.size(), arena_);
      JsonObject::Entry* entries = Build::object_entries(block);
      for (std::size_t i = 0; i < order_.size(); ++i) {
        put_entry(entries + i, key_at(order_[i]), values[order_[i]]);
        values[order_[i]].type = JsonType::Null;
      }
      // Containers under repeated keys that were not kept.
      for (std::size_t i = 0; i < n; ++i) drop(values[i]);
    }
    keys_.shrink(f.keys);
    close(f);
    put(slots_, JsonType::Object, reinterpret_cast<std::uintptr_t>(block));
  }

  // The finished tree.
  Json take() {
    Json root;
    emit(slots_[0], &root);
    slots_.shrink(0);
    return root;
  }

 private:
  struct Slot {
    JsonType type;
    bool aside;          // a string copied into aside_ (payload: offset)
    std::size_t length;  // of a string
    union {
      std::uint64_t bits;  // bool, integers, double bits, offset into aside_, a container's block
      const char* text;    // a string viewed in place
    };
  };
  struct Frame {
    std::size_t slots, keys, aside;
  };

  static void put(FlatStack<Slot>& stack, JsonType type, std::uint64_t bits) {
    Slot& slot = stack.push();
    slot.type = type;
    slot.aside = false;
    slot.bits = bits;
  }
  void put_text(FlatStack<Slot>& stack, std::string_view s) {
    Slot& slot = stack.push();
    slot.type = JsonType::String;
    slot.length = s.size();
    if (is_stable(s)) {
      slot.aside = false;
      slot.text = s.data();
    } else {
      slot.aside = true;
      slot.bits = aside_.size();
      aside_.append(s);
    }
  }
  bool is_stable(std::string_view s) const noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(s.data());
    for (const std::string_view t : stable_) {
      const auto from = reinterpret_cast<std::uintptr_t>(t.data());
      if (at - from <= t.size() && s.size() <= t.size() - (at - from)) return true;
    }
    return false;
  }
  std::string_view view(const Slot& s) const noexcept {
    return s.aside ? std::string_view(aside_.data() + s.bits, s.length) : std::string_view(s.text, s.length);
  }

  // Writes the slot's value into the (raw) value at `at`.
  void emit(const Slot& s, Json* at) {
    if (s.type == JsonType::String) {
      Build::put_string(Build::bytes(*at), view(s), arena_);
      return;
    }
    // A container slot holds its block (none when empty), the others their
    // payload bits: either way the value's first word.
    Build::set(*at, s.type, s.bits);
  }
  void put_entry(JsonObject::Entry* raw, std::string_view key, const Slot& value) {
    JsonObject::Entry* at = new (raw) JsonObject::Entry();
    Build::put_string(Build::bytes(at->first), key, arena_);
    emit(value, &at->second);
  }
  // Releases the container a slot holds.
  static void drop(Slot& s) noexcept {
    if ((s.type == JsonType::Array || s.type == JsonType::Object) && s.bits != 0) {
      Json gone;
      Build::set(gone, s.type, s.bits);
    }
    s.type = JsonType::Null;
  }

  void open() { frames_.push_back(Frame{slots_.size(), keys_.size(), aside_.size()}); }

  // Drops the members of a closed container.
  void close(const Frame& f) {
    slots_.shrink(f.slots);
    aside_.resize(f.aside);
  }

  std::string_view stable_[2];
  json_detail::Arena arena_;
  FlatStack<Slot> slots_;
  FlatStack<Slot> keys_;
  std::vector<Frame> frames_;
  std::string aside_;
  std::vector<std::uint32_t> order_;
};

template <class Sink>
std::optional<std::string> run_parser(std::string_view text, Sink& sink, std::size_t max_depth = kJsonMaxDepth) {
  try {
    Parser<Sink> p(text, sink, max_depth);
    if (p.run()) return std::nullopt;
    return json_message_at(p.message, text, p.offset);
  } catch (const std::bad_alloc&) {
    return std::string("out of memory while parsing JSON");
  }
}

}  // namespace

std::expected<Json, std::string> parse_json(std::string_view text) {
  return parse_json(text, kJsonMaxDepth);
}

std::expected<Json, std::string> parse_json(std::string_view text, std::size_t max_depth) {
  JsonTreeSink sink(text.size(), text);
  if (auto err = run_parser(text, sink, max_depth)) return std::unexpected(std::move(*err));
  return sink.take();
}

namespace {

// Bytes that come before every value but the first: , : [ {
std::size_t count_value_openers(std::string_view text) noexcept {
  std::size_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(','), colon = _mm_set1_epi8(':');
  const __m128i bracket = _mm_set1_epi8('['), brace = _mm_set1_epi8('{');
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, comma), _mm_cmpeq_epi8(b, colon)),
                                     _mm_or_si128(_mm_cmpeq_epi8(b, bracket), _mm_cmpeq_epi8(b, brace)));
    count += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(hit))));
  }
#endif
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    count += (ch == ',') + (ch == ':') + (ch == '[') + (ch == '{');
  }
  return count;
}

}  // namespace

// Builds the flat node list of a JsonContent.
struct JsonContentSink {
  JsonContent& c;
  const char* text;
  std::vector<std::uint32_t> open;

  [[gnu::always_inline]] JsonContent::Node& add(JsonType t, std::size_t b, std::size_t e, bool is_key = false) {
    if (c.nodes_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) throw std::bad_alloc();
    if (!open.empty()) {
      JsonContent::Node& parent = c.nodes_[open.back()];
      if (parent.type == JsonType::Array || is_key) ++parent.count;
    }
    auto idx = static_cast<std::uint32_t>(c.nodes_.size());
    JsonContent::Node& n = c.nodes_.emplace_back();
    n.type = t;
    n.next = idx + 1;
    n.begin = static_cast<std::uint32_t>(b);
    n.end = static_cast<std::uint32_t>(e);
    return n;
  }
  void null(std::size_t b, std::size_t e) { add(JsonType::Null, b, e); }
  void boolean(bool v, std::size_t b, std::size_t e) { add(JsonType::Bool, b, e).payload = v ? 1 : 0; }
  void u64(std::uint64_t u, std::size_t b, std::size_t e) { add(JsonType::UInt, b, e).payload = u; }
  void i64(std::int64_t i, std::size_t b, std::size_t e) {
    add(JsonType::Int, b, e).payload = static_cast<std::uint64_t>(i);
  }
  void f64(double d, std::size_t b, std::size_t e) {
    add(JsonType::Float, b, e).payload = std::bit_cast<std::uint64_t>(d);
  }
  void str(std::string_view s, std::size_t b, std::size_t e, bool is_key) {
    JsonContent::Node& n = add(JsonType::String, b, e, is_key);
    n.length = static_cast<std::uint32_t>(s.size());
    if (s.data() == text + b + 1 && s.size() == e - b - 2) {
      n.payload = (b + 1) | JsonContent::kInText;
    } else {
      n.payload = c.strings_.size();
      c.strings_.append(s);
    }
  }
  void string(std::string_view s, std::size_t b, std::size_t e) { str(s, b, e, false); }
  void key(std::string_view s, std::size_t b, std::size_t e) { str(s, b, e, true); }
  void begin_array(std::size_t b) {
    add(JsonType::Array, b, b);
    open.push_back(static_cast<std::uint32_t>(c.nodes_.size() - 1));
  }
  void begin_object(std::size_t b) {
    add(JsonType::Object, b, b);
    open.push_back(static_cast<std::uint32_t>(c.nodes_.size() - 1));
  }
  void end_array(std::size_t e) { close(e); }
  void end_object(std::size_t e) { close(e); }
  void close(std::size_t e) {
    JsonContent::Node& n = c.nodes_[open.back()];
    open.pop_back();
    n.end = static_cast<std::uint32_t>(e);
    n.next = static_cast<std::uint32_t>(c.nodes_.size());
  }
};

std::expected<JsonContent, std::string> parse_json_content(std::string_view text) {
  return parse_json_content(text, kJsonMaxDepth);
}

std::expected<JsonContent, std::string> parse_json_content(std::string_view text, std::size_t max_depth) {
  // Node offsets are 32-bit.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(std::string("JSON text of 4 GiB or more"));
  JsonContent c;
  // Every value but the first follows one of these bytes, so their count
  // bounds the nodes (the bytes inside strings only make it looser); the
  // node list is then allocated once.
  const std::size_t bound = 1 + count_value_openers(text);
  try {
    c.nodes_.reserve(std::min<std::size_t>(bound, std::numeric_limits<std::uint32_t>::max()));
  } catch (const std::bad_alloc&) {
    // A loose bound (separators inside strings) may ask for more than the
    // system grants: grow as the nodes come instead.
  }
  JsonContentSink sink{c, text.data(), {}};
  if (auto err = run_parser(text, sink, max_depth)) return std::unexpected(std::move(*err));
  c.text_.assign(text);
  return c;
}

Json JsonContent::to_json(std::uint32_t root) const {
  JsonTreeSink sink(nodes_[root].end - nodes_[root].begin, text_, strings_);
  struct Level {
    std::uint32_t next;
    bool object;
    bool expect_key;
  };
  std::vector<Level> stack;
  const std::uint32_t stop = nodes_[root].next;
  for (std::uint32_t j = root; j < stop;) {
    while (!stack.empty() && stack.back().next == j) {
      if (stack.back().object) sink.end_object(0);
      else sink.end_array(0);
      stack.pop_back();
    }
    const Node& n = nodes_[j];
    if (!stack.empty() && stack.back().object) {
      if (stack.back().expect_key) {
        sink.key(string_of(n), 0, 0);
        stack.back().expect_key = false;
        ++j;
        continue;
      }
      stack.back().expect_key = true;
    }
    switch (n.type) {
      case JsonType::Null: sink.null(0, 0); break;
      case JsonType::Bool: sink.boolean(n.payload != 0, 0, 0); break;
      case JsonType::Int: sink.i64(static_cast<std::int64_t>(n.payload), 0, 0); break;
      case JsonType::UInt: sink.u64(n.payload, 0, 0); break;
      case JsonType::Float: sink.f64(std::bit_cast<double>(n.payload), 0, 0); break;
      case JsonType::String: sink.string(string_of(n), 0, 0); break;
      case JsonType::Array:
        sink.begin_array(0);
        stack.push_back({n.next, false, false});
        break;
      case JsonType::Object:
        sink.begin_object(0);
        stack.push_back({n.next, true, true});
        break;
    }
    ++j;
  }
  while (!stack.empty()) {
    if (stack.back().object) sink.end_object(0);
    else sink.end_array(0);
    stack.pop_back();
  }
  return sink.take();
}

JsonTextPosition json_text_position(std::string_view text, std::size_t offset) noexcept {
  offset = std::min(offset, text.size());
  JsonTextPosition p{1, 0};
  std::size_t line_start = 0;
  const char* base = text.data();
  const char* cur = base;
  const char* end = base + offset;
  while (cur < end) {
    const void* lf = std::memchr(cur, '\n', static_cast<std::size_t>(end - cur));
    if (lf == nullptr) break;
    ++p.line;
    cur = static_cast<const char*>(lf) + 1;
    line_start = static_cast<std::size_t>(cur - base);
  }
  p.column = offset - line_start;
  return p;
}

std::string json_message_at(std::string_view message, std::string_view text, std::size_t offset) {
  JsonTextPosition p = json_text_position(text, offset);
  std::string s(message);
  s += " at line ";
  append_u64(s, p.line);
  s += " column ";
  append_u64(s, p.column);
  return s;
}

}  // namespace olv
