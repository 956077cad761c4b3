#pragma once
// Value: the typed value passed around for node parameters, graph inputs,
// function-graph constants and function results. A closed set of sixteen
// kinds. Scalar and vector kinds live inline (copying one is a plain copy of
// the 24-byte object, no heap); text, curve, gradient and pattern graphs are
// held through owning pointers and copied deeply. A function graph is shared
// by the copies of a value until one of them asks for it to change: the
// mutable accessor first gives that value a payload of its own, so a change
// made through one value never shows in another. (A pointer it returns is
// for changes made before the value is next copied.)
//
// TypeCode: the numeric type code of function-node results and graph ports.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/curve.hpp"
#include "core/vector_types.hpp"

namespace olv {

class Json;
struct FunctionGraph;
struct PatternGraph;

// Kinds in their fixed order; the underlying number is the kind's index.
enum class ValueKind : std::uint8_t {
  Float,
  Float2,
  Float3,
  Float4,
  Int,
  Int2,
  Int3,
  Int4,
  Bool,
  Color,
  Enum,
  Text,
  Curve,
  Gradient,
  Function,
  PatternGraph,
};
inline constexpr std::size_t kValueKindCount = 16;

// "float", "float2", ..., "patternGraph".
std::string_view kind_name(ValueKind kind) noexcept;
// The kind whose name is exactly `name`.
std::optional<ValueKind> value_kind_from_name(std::string_view name) noexcept;

class Value {
  struct SharedFunction;

 public:
  // A float 0.
  Value() noexcept : kind_(ValueKind::Float), p_{.f4 = {}} {}
  ~Value() {
    if (is_heap(kind_)) destroy_heap();
  }
  Value(const Value& o) : kind_(o.kind_) {
    if (is_heap(o.kind_))
      copy_heap(o);
    else
      p_ = o.p_;
  }
  Value(Value&& o) noexcept : kind_(o.kind_), p_(o.p_) {
    o.kind_ = ValueKind::Float;
    o.p_.f4 = {};
  }
  Value& operator=(const Value& o) {
    if (this == &o) return *this;
    if (!is_heap(kind_) && !is_heap(o.kind_)) {
      kind_ = o.kind_;
      p_ = o.p_;
    } else {
      Value tmp(o);
      swap(tmp);
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this == &o) return *this;
    if (!is_heap(kind_) && !is_heap(o.kind_)) {
      // Same outcome as the general path below, without the temporary.
      kind_ = o.kind_;
      p_ = o.p_;
      o.kind_ = ValueKind::Float;
      o.p_.f4 = {};
    } else {
      Value tmp(std::move(o));
      swap(tmp);
    }
    return *this;
  }
  void swap(Value& o) noexcept {
    std::swap(kind_, o.kind_);
    std::swap(p_, o.p_);
  }

  // Number kinds write their whole payload in one piece (unused lanes zero),
  // so that copying the value right after does not wait on partial stores.
  static Value of_float(float v) noexcept { return Value(ValueKind::Float, {.f4 = {v, 0.f, 0.f, 0.f}}); }
  static Value of_float2(Float2 v) noexcept { return Value(ValueKind::Float2, {.f4 = {v[0], v[1], 0.f, 0.f}}); }
  static Value of_float3(Float3 v) noexcept { return Value(ValueKind::Float3, {.f4 = {v[0], v[1], v[2], 0.f}}); }
  static Value of_float4(Float4 v) noexcept { return Value(ValueKind::Float4, {.f4 = v}); }
  static Value of_int(std::int32_t v) noexcept { return Value(ValueKind::Int, {.i4 = {v, 0, 0, 0}}); }
  static Value of_int2(Int2 v) noexcept { return Value(ValueKind::Int2, {.i4 = {v[0], v[1], 0, 0}}); }
  static Value of_int3(Int3 v) noexcept { return Value(ValueKind::Int3, {.i4 = {v[0], v[1], v[2], 0}}); }
  static Value of_int4(Int4 v) noexcept { return Value(ValueKind::Int4, {.i4 = v}); }
  static Value of_bool(bool v) noexcept { Value r; r.kind_ = ValueKind::Bool; r.p_.b = v; return r; }
  static Value of_color(Float4 rgba) noexcept { return Value(ValueKind::Color, {.f4 = rgba}); }
  static Value of_enum(std::uint32_t v) noexcept { Value r; r.kind_ = ValueKind::Enum; r.p_.e = v; return r; }
  static Value of_text(std::string v);
  static Value of_curve(Curve v);
  static Value of_gradient(Gradient v);
  static Value of_function(FunctionGraph v);
  static Value of_pattern_graph(PatternGraph v);

  ValueKind kind() const noexcept { return kind_; }
  std::string_view kind_name() const noexcept { return olv::kind_name(kind_); }
  bool same_kind(const Value& o) const noexcept { return kind_ == o.kind_; }

  // The payload when the value is of that kind, else null.
  const float* as_float() const noexcept { return kind_ == ValueKind::Float ? &p_.f : nullptr; }
  const Float2* as_float2() const noexcept { return kind_ == ValueKind::Float2 ? &p_.f2 : nullptr; }
  const Float3* as_float3() const noexcept { return kind_ == ValueKind::Float3 ? &p_.f3 : nullptr; }
  const Float4* as_float4() const noexcept { return kind_ == ValueKind::Float4 ? &p_.f4 : nullptr; }
  const std::int32_t* as_int() const noexcept { return kind_ == ValueKind::Int ? &p_.i : nullptr; }
  const Int2* as_int2() const noexcept { return kind_ == ValueKind::Int2 ? &p_.i2 : nullptr; }
  const Int3* as_int3() const noexcept { return kind_ == ValueKind::Int3 ? &p_.i3 : nullptr; }
  const Int4* as_int4() const noexcept { return kind_ == ValueKind::Int4 ? &p_.i4 : nullptr; }
  const bool* as_bool() const noexcept { return kind_ == ValueKind::Bool ? &p_.b : nullptr; }
  const Float4* as_color() const noexcept { return kind_ == ValueKind::Color ? &p_.f4 : nullptr; }
  const std::uint32_t* as_enum() const noexcept { return kind_ == ValueKind::Enum ? &p_.e : nullptr; }
  const std::string* as_text() const noexcept { return kind_ == ValueKind::Text ? p_.text : nullptr; }
  const Curve* as_curve() const noexcept { return kind_ == ValueKind::Curve ? p_.curve : nullptr; }
  const Gradient* as_gradient() const noexcept { return kind_ == ValueKind::Gradient ? p_.gradient : nullptr; }
  const FunctionGraph* as_function() const noexcept;
  const PatternGraph* as_pattern_graph() const noexcept { return kind_ == ValueKind::PatternGraph ? p_.pattern : nullptr; }

  float* as_float() noexcept { return kind_ == ValueKind::Float ? &p_.f : nullptr; }
  Float2* as_float2() noexcept { return kind_ == ValueKind::Float2 ? &p_.f2 : nullptr; }
  Float3* as_float3() noexcept { return kind_ == ValueKind::Float3 ? &p_.f3 : nullptr; }
  Float4* as_float4() noexcept { return kind_ == ValueKind::Float4 ? &p_.f4 : nullptr; }
  std::int32_t* as_int() noexcept { return kind_ == ValueKind::Int ? &p_.i : nullptr; }
  Int2* as_int2() noexcept { return kind_ == ValueKind::Int2 ? &p_.i2 : nullptr; }
  Int3* as_int3() noexcept { return kind_ == ValueKind::Int3 ? &p_.i3 : nullptr; }
  Int4* as_int4() noexcept { return kind_ == ValueKind::Int4 ? &p_.i4 : nullptr; }
  bool* as_bool() noexcept { return kind_ == ValueKind::Bool ? &p_.b : nullptr; }
  Float4* as_color() noexcept { return kind_ == ValueKind::Color ? &p_.f4 : nullptr; }
  std::uint32_t* as_enum() noexcept { return kind_ == ValueKind::Enum ? &p_.e : nullptr; }
  std::string* as_text() noexcept { return kind_ == ValueKind::Text ? p_.text : nullptr; }
  Curve* as_curve() noexcept { return kind_ == ValueKind::Curve ? p_.curve : nullptr; }
  Gradient* as_gradient() noexcept { return kind_ == ValueKind::Gradient ? p_.gradient : nullptr; }
  // Unshares the payload first (see above).
  FunctionGraph* as_function();
  PatternGraph* as_pattern_graph() noexcept { return kind_ == ValueKind::PatternGraph ? p_.pattern : nullptr; }

  // The function graph's content_hash (core/graph_json.hpp), worked out once
  // for a payload and kept with it while it is shared; 0 for other kinds.
  std::uint64_t function_hash() const;

  // The numeric content widened to four floats: float v gives (v, v, v, 1),
  // vectors are padded with zeros, int i gives (i, i, i, i), colours and
  // float4 as they are; bool, enum, text, curve, gradient and graphs give none.
  std::optional<Float4> to_float4() const noexcept;

  // The tagged JSON form {"t": kind, "v": payload} (core/value_json.hpp).
  static std::expected<Value, std::string> from_json_value(const Json& json);
  Json to_json_value() const;
  // A value of `expected`'s kind from a loose JSON argument (a plain number,
  // array, colour string or list of pairs, or a tagged value); none when the
  // argument does not fit (core/value_args.cpp).
  static std::optional<Value> from_json_arg(const Value& expected, const Json& argument);

  // Same kind and equal payloads; floats compare by IEEE equality.
  friend bool operator==(const Value& a, const Value& b) {
    if (a.kind_ != b.kind_) return false;
    if (is_heap(a.kind_)) return heap_equal(a, b);
    return a.inline_equal(b);
  }

 private:
  union Payload {
    float f;
    Float2 f2;
    Float3 f3;
    Float4 f4;
    std::int32_t i;
    Int2 i2;
    Int3 i3;
    Int4 i4;
    bool b;
    std::uint32_t e;
    std::string* text;
    Curve* curve;
    Gradient* gradient;
    SharedFunction* function;
    PatternGraph* pattern;
  };

  static constexpr bool is_heap(ValueKind k) noexcept { return k >= ValueKind::Text; }
  Value(ValueKind k, const Payload& p) noexcept : kind_(k), p_(p) {}
  bool inline_equal(const Value& o) const noexcept;
  void copy_heap(const Value& o);
  void destroy_heap() noexcept;
  static bool heap_equal(const Value& a, const Value& b);

  ValueKind kind_;
  Payload p_;
};

inline void swap(Value& a, Value& b) noexcept { a.swap(b); }

// Text-keyed maps of values, ordered bytewise by key (parameters, input values).
using ValueMap = std::map<std::string, Value, std::less<>>;

// Numeric type code of function-node results and graph ports. The member
// numbers are the codes themselves; every code is a single bit.
class TypeCode {
 public:
  enum Member : std::uint32_t {
    Boolean = 4,
    Integer = 16,
    Integer2 = 32,
    Integer3 = 64,
    Integer4 = 128,
    Float = 256,
    Float2 = 512,
    Float3 = 1024,
    Float4 = 2048,
    String = 16384,
  };

  constexpr TypeCode(Member m) noexcept : m_(m) {}
  // The member whose code is `code`; none for every other number (image port
  // codes 1 and 2, the gaps 8, 4096 and 8192, 0, non-powers of two).
  static constexpr std::optional<TypeCode> from_code(std::uint32_t code) noexcept {
    switch (code) {
      case Boolean: case Integer: case Integer2: case Integer3: case Integer4:
      case Float: case Float2: case Float3: case Float4: case String:
        return TypeCode(static_cast<Member>(code));
      default:
        return std::nullopt;
    }
  }
  constexpr std::uint32_t code() const noexcept { return m_; }
  constexpr Member member() const noexcept { return m_; }
  constexpr operator Member() const noexcept { return m_; }
  // The member name: "Boolean", "Integer", ..., "String".
  std::string_view name() const noexcept;
  // The member named exactly `name`.
  static std::optional<TypeCode> from_name(std::string_view name) noexcept;

 private:
  Member m_;
};

// Colour conversions shared by colour readers.
// sRGB-encoded value v in 0 .. 1 to linear: v / 12.92 up to 0.04045, else
// ((v + 0.055) / 1.055)^2.4, in 32-bit floats.
float srgb_to_linear(float v) noexcept;
// The same for a byte, read as byte / 255.
float srgb_byte_to_linear(std::uint8_t byte) noexcept;
// "#RRGGBB" or "#RRGGBBAA" (any number of leading '#', or none): red, green
// and blue decoded from sRGB, alpha as byte / 255 (1 with six digits). None for
// any other length or a pair that is not hexadecimal.
std::optional<Float4> parse_hex_color(std::string_view text) noexcept;

}  // namespace olv
