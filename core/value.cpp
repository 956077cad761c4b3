/*
 * Implements the parts of Value that need the heap, along with name lookups for kinds and type
 * codes and the decoding of sRGB colours. The kind tag decides which union member is live, so
 * creating, copying, comparing and releasing a value all switch on it. Text, curves, gradients and
 * pattern graphs have one owner and are cloned on copy. Function graphs are counted by reference
 * instead and cloned only when a value asks for mutable access, which also drops the cached
 * content hash.
 */
#include "core/value.hpp"

#include <atomic>
#include <cmath>

#include "core/function_graph.hpp"
#include "core/graph_json.hpp"
#include "core/pattern_graph.hpp"
#include "core/text.hpp"

namespace olv {
namespace {

// Indexed by the number of a ValueKind, so the order must follow the enum. Both directions of the
// name lookup read this table.
constexpr std::array<std::string_view, kValueKindCount> kKindNames = {
    "float", "float2", "float3", "float4", "int",  "int2",     "int3",  "int4",
    "bool",  "color",  "enum",   "text",   "curve", "gradient", "function", "patternGraph",
};

template <class A>
bool components_equal(const A& a, const A& b) noexcept {
  // Uses the == of the element type: a NaN component makes two vectors unequal, while -0 and +0
  // count as equal.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

}  // namespace

std::string_view kind_name(ValueKind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  // A number outside the enum gives an empty name instead of a read past the table.
  return i < kKindNames.size() ? kKindNames[i] : std::string_view{};
}

std::optional<ValueKind> value_kind_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == name) return static_cast<ValueKind>(i);
  return std::nullopt;
}

Value Value::of_text(std::string v) {
  Value r;
  // Allocate before setting the kind: if new throws, r is still a Float and its destructor
  // releases nothing. The other heap factories keep the same order.
  r.p_.text = new std::string(std::move(v));
  r.kind_ = ValueKind::Text;
  return r;
}
Value Value::of_curve(Curve v) {
  Value r;
  r.p_.curve = new Curve(std::move(v));
  r.kind_ = ValueKind::Curve;
  return r;
}
Value Value::of_gradient(Gradient v) {
  Value r;
  r.p_.gradient = new Gradient(std::move(v));
  r.kind_ = ValueKind::Gradient;
  return r;
}
// A function graph and the values that share it. `hash` holds the graph's
// content hash once `hashed` is set; the mutable accessor clears it.
struct Value::SharedFunction {
  explicit SharedFunction(FunctionGraph g) : graph(std::move(g)) {}
  FunctionGraph graph;
  // Starts at 1 for the value that creates the payload. copy_heap adds one for each copy and
  // destroy_heap takes one away.
  std::atomic<std::uint32_t> refs{1};
  std::atomic<bool> hashed{false};
  std::atomic<std::uint64_t> hash{0};
};

Value Value::of_function(FunctionGraph v) {
  Value r;
  r.p_.function = new SharedFunction(std::move(v));
  r.kind_ = ValueKind::Function;
  return r;
}

const FunctionGraph* Value::as_function() const noexcept {
  return kind_ == ValueKind::Function ? &p_.function->graph : nullptr;
}

FunctionGraph* Value::as_function() {
  if (kind_ != ValueKind::Function) return nullptr;
  // Only this value holds a payload of one reference: nothing else reads it
  // while it changes.
  if (p_.function->refs.load(std::memory_order_acquire) != 1) {
    // Clone before letting go of the shared payload, so a copy that throws leaves this value
    // unchanged. The clone starts with one reference and no cached hash.
    SharedFunction* own = new SharedFunction(p_.function->graph);
    destroy_heap();
    p_.function = own;
  }
  // The caller may write through the returned pointer, so the hash is dropped on each mutable
  // access, even if nothing changes. Finish the edits before calling function_hash, since later
  // writes through the same pointer do not clear the flag again.
  p_.function->hashed.store(false, std::memory_order_relaxed);
  return &p_.function->graph;
}

std::uint64_t Value::function_hash() const {
  if (kind_ != ValueKind::Function) return 0;
  SharedFunction& f = *p_.function;
  if (f.hashed.load(std::memory_order_acquire)) return f.hash.load(std::memory_order_relaxed);
  // Two readers may both work it out: they find the same number.
  const std::uint64_t h = content_hash(f.graph);
  // The hash must be stored before the flag. The release store pairs with the acquire load above,
  // so a reader that sees the flag also sees the number.
  f.hash.store(h, std::memory_order_relaxed);
  f.hashed.store(true, std::memory_order_release);
  return h;
}
Value Value::of_pattern_graph(PatternGraph v) {
  Value r;
  r.p_.pattern = new PatternGraph(std::move(v));
  r.kind_ = ValueKind::PatternGraph;
  return r;
}

void Value::copy_heap(const Value& o) {
  // kind_ is already o.kind_; on a failed allocation the object is not
  // constructed, so nothing is released twice.
  switch (o.kind_) {
    case ValueKind::Text: p_.text = new std::string(*o.p_.text); break;
    case ValueKind::Curve: p_.curve = new Curve(*o.p_.curve); break;
    case ValueKind::Gradient: p_.gradient = new Gradient(*o.p_.gradient); break;
    case ValueKind::Function:
      p_.function = o.p_.function;
      // Relaxed order is enough here: the source value holds a reference of its own, so the count
      // cannot reach zero during the copy.
      p_.function->refs.fetch_add(1, std::memory_order_relaxed);
      break;
    case ValueKind::PatternGraph: p_.pattern = new PatternGraph(*o.p_.pattern); break;
    default: p_ = o.p_; break;
  }
}

void Value::destroy_heap() noexcept {
  switch (kind_) {
    case ValueKind::Text: delete p_.text; break;
    case ValueKind::Curve: delete p_.curve; break;
    case ValueKind::Gradient: delete p_.gradient; break;
    case ValueKind::Function:
      // fetch_sub returns the count before the subtraction, so 1 means this was the last
      // reference. The acquire-release order makes the other owners' earlier work visible before
      // the delete.
      if (p_.function->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p_.function;
      break;
    case ValueKind::PatternGraph: delete p_.pattern; break;
    default: break;
  }
}

// Expects both values to have the same kind, which operator== checks first. Heap kinds go to
// heap_equal, so the default is not reached from there.
bool Value::inline_equal(const Value& o) const noexcept {
  switch (kind_) {
    case ValueKind::Float: return p_.f == o.p_.f;
    case ValueKind::Float2: return components_equal(p_.f2, o.p_.f2);
    case ValueKind::Float3: return components_equal(p_.f3, o.p_.f3);
    case ValueKind::Float4:
    case ValueKind::Color: return components_equal(p_.f4, o.p_.f4);
    case ValueKind::Int: return p_.i == o.p_.i;
    case ValueKind::Int2: return p_.i2 == o.p_.i2;
    case ValueKind::Int3: return p_.i3 == o.p_.i3;
    case ValueKind::Int4: return p_.i4 == o.p_.i4;
    case ValueKind::Bool: return p_.b == o.p_.b;
    case ValueKind::Enum: return p_.e == o.p_.e;
    default: return false;
  }
}

bool Value::heap_equal(const Value& a, const Value& b) {
  switch (a.kind_) {
    case ValueKind::Text: return *a.p_.text == *b.p_.text;
    case ValueKind::Curve: return *a.p_.curve == *b.p_.curve;
    case ValueKind::Gradient: return *a.p_.gradient == *b.p_.gradient;
    // By content even when shared: a NaN inside is unequal to itself.
    case ValueKind::Function: return a.p_.function->graph == b.p_.function->graph;
    case ValueKind::PatternGraph: return *a.p_.pattern == *b.p_.pattern;
    default: return false;
  }
}

std::optional<Float4> Value::to_float4() const noexcept {
  // Integers beyond 2^24 in magnitude may be rounded: 16777217 becomes 16777216.
  auto fl = [](std::int32_t i) { return static_cast<float>(i); };
  switch (kind_) {
    case ValueKind::Float: return Float4{p_.f, p_.f, p_.f, 1.0f};
    case ValueKind::Float2: return Float4{p_.f2[0], p_.f2[1], 0.0f, 0.0f};
    case ValueKind::Float3: return Float4{p_.f3[0], p_.f3[1], p_.f3[2], 0.0f};
    case ValueKind::Float4:
    case ValueKind::Color: return p_.f4;
    case ValueKind::Int: return Float4{fl(p_.i), fl(p_.i), fl(p_.i), fl(p_.i)};
    case ValueKind::Int2: return Float4{fl(p_.i2[0]), fl(p_.i2[1]), 0.0f, 0.0f};
    case ValueKind::Int3: return Float4{fl(p_.i3[0]), fl(p_.i3[1]), fl(p_.i3[2]), 0.0f};
    case ValueKind::Int4: return Float4{fl(p_.i4[0]), fl(p_.i4[1]), fl(p_.i4[2]), fl(p_.i4[3])};
    default: return std::nullopt;
  }
}

std::string_view TypeCode::name() const noexcept {
  switch (m_) {
    case Boolean: return "Boolean";
    case Integer: return "Integer";
    case Integer2: return "Integer2";
    case Integer3: return "Integer3";
    case Integer4: return "Integer4";
    case Float: return "Float";
    case Float2: return "Float2";
    case Float3: return "Float3";
    case Float4: return "Float4";
    case String: return "String";
  }
  return {};
}

std::optional<TypeCode> TypeCode::from_name(std::string_view name) noexcept {
  // Each code is a single bit, so doubling visits all candidates, and from_code skips the gaps.
  // "Float2" is found at 512 on the tenth step. Shifting out the top bit gives 0 and ends the
  // loop.
  for (std::uint32_t code = 1; code != 0; code <<= 1)
    if (auto t = from_code(code); t && t->name() == name) return t;
  return std::nullopt;
}

float srgb_to_linear(float v) noexcept {
  // Negative input also takes this branch, which keeps negative bases away from pow.
  if (v <= 0.04045f) return v / 12.92f;
  return std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// Bytes 0 to 10 fall on the straight part of the curve (10 / 255 is about 0.0392) and 11 upwards
// on the power part.
float srgb_byte_to_linear(std::uint8_t byte) noexcept { return srgb_to_linear(static_cast<float>(byte) / 255.0f); }

std::optional<Float4> parse_hex_color(std::string_view text) noexcept {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  // Alpha starts at 255, so six digits give an opaque colour.
  std::uint8_t bytes[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < text.size() / 2; ++i) {
    // Two digits make one byte: "80" gives 8 * 16 + 0 = 128. As alpha that becomes about 0.502,
    // without sRGB decoding.
    const int hi = hex_digit_value(text[2 * i]), lo = hex_digit_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return Float4{srgb_byte_to_linear(bytes[0]), srgb_byte_to_linear(bytes[1]),
                srgb_byte_to_linear(bytes[2]), static_cast<float>(bytes[3]) / 255.0f};
}

}  // namespace olv
