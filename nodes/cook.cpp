/*
 * Turns loosely typed parameter values and optional input images into the plain numbers, curves
 * and images a cook works with. Scalar reads look an id up in the map, convert by the value's kind
 * and fall back to a default, so a missing or ill-typed parameter never stops a cook. The
 * context's accessors are thin layers over the free functions, which other code can also call on a
 * bare map. Image reads bring a connected input to the context's size, and the variants with a
 * fill build an image of that size when there is none.
 */
#include "nodes/cook.hpp"

#include <cmath>
#include <limits>

#include "core/numeric.hpp"

namespace olv {
namespace {

// The first enum index a signed 32-bit integer cannot hold: 2147483647 still converts, 2147483648
// gives none.
constexpr std::uint32_t kEnumIntLimit = 2147483648u;

}  // namespace

std::optional<std::int32_t> value_to_int(const Value& v) noexcept {
  switch (v.kind()) {
    case ValueKind::Float: {
      const float f = *v.as_float();
      // Infinities stop here instead of saturating: a stored 3e9 becomes 2147483647, but +infinity
      // gives none, which parameter_int turns into 0.
      if (!std::isfinite(f)) return std::nullopt;
      return saturating_round<std::int32_t>(f);
    }
    case ValueKind::Int: return *v.as_int();
    case ValueKind::Int2: return (*v.as_int2())[0];
    case ValueKind::Int3: return (*v.as_int3())[0];
    case ValueKind::Int4: return (*v.as_int4())[0];
    case ValueKind::Bool: return *v.as_bool() ? 1 : 0;
    case ValueKind::Enum: {
      const std::uint32_t e = *v.as_enum();
      if (e >= kEnumIntLimit) return std::nullopt;
      return static_cast<std::int32_t>(e);
    }
    default: return std::nullopt;
  }
}

// Narrower than value_to_int: an enum of index 1 converts to 1 there but is false here, as are
// integer vectors.
bool value_truth(const Value& v) noexcept {
  switch (v.kind()) {
    case ValueKind::Bool: return *v.as_bool();
    case ValueKind::Int: return *v.as_int() != 0;
    // NaN != 0 holds, so a NaN float counts as true.
    case ValueKind::Float: return *v.as_float() != 0.0f;
    default: return false;
  }
}

// The pointer refers into the map and copies nothing, so it must not outlive the entry.
const Value* find_parameter(const ValueMap& map, std::string_view id) noexcept {
  const auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

std::int32_t parameter_int(const Value* v) noexcept {
  if (v == nullptr) return 0;
  return value_to_int(*v).value_or(0);
}

std::int32_t parameter_int(const ValueMap& map, std::string_view id) noexcept {
  return parameter_int(find_parameter(map, id));
}

// Integer vectors fall to the default and read as 0, although value_to_int takes their first
// component.
float parameter_float(const Value* v) noexcept {
  if (v == nullptr) return 0.0f;
  switch (v->kind()) {
    case ValueKind::Float: return *v->as_float();
    case ValueKind::Float2: return (*v->as_float2())[0];
    case ValueKind::Float3: return (*v->as_float3())[0];
    case ValueKind::Float4: return (*v->as_float4())[0];
    case ValueKind::Color: return (*v->as_color())[0];
    case ValueKind::Int: return static_cast<float>(*v->as_int());
    case ValueKind::Bool: return *v->as_bool() ? 1.0f : 0.0f;
    case ValueKind::Enum: return static_cast<float>(*v->as_enum());
    default: return 0.0f;
  }
}

float parameter_float(const ValueMap& map, std::string_view id) noexcept {
  return parameter_float(find_parameter(map, id));
}

Float2 parameter_float2(const Value* v) noexcept {
  if (v == nullptr) return {0.0f, 0.0f};
  const std::optional<Float4> f = v->to_float4();
  if (!f) return {0.0f, 0.0f};
  return {(*f)[0], (*f)[1]};
}

Float2 parameter_float2(const ValueMap& map, std::string_view id) noexcept {
  return parameter_float2(find_parameter(map, id));
}

bool parameter_truth(const Value* v) noexcept { return v != nullptr && value_truth(*v); }

std::expected<std::string, std::string> variable_name(const Value& value) {
  if (const std::string* s = value.as_text()) return *s;
  return std::unexpected(std::string("variable name must be a string"));
}

float dot_product(std::span<const float> a, std::span<const float> b, std::size_t n) noexcept {
  // Adding to -0.0 leaves every term unchanged, whereas starting from +0.0 would turn a sum of
  // only -0.0 terms into +0.0. With no components the result is -0.0.
  float sum = -0.0f;
  const std::size_t m = std::min({n, a.size(), b.size()});
  for (std::size_t i = 0; i < m; ++i) sum += a[i] * b[i];
  return sum;
}

const Value* CookContext::parameter(std::string_view id) const noexcept {
  return find_parameter(parameters, id);
}

float CookContext::float_(std::string_view id) const noexcept {
  const float f = parameter_float(parameter(id));
  // The finiteness check that parameter_float leaves out. A stored NaN therefore reads as 0 here
  // while flag() on the same id is true.
  return std::isfinite(f) ? f : 0.0f;
}

std::int32_t CookContext::int_(std::string_view id) const noexcept {
  return parameter_int(parameters, id);
}

Curve CookContext::curve(std::string_view id) const {
  if (const Value* v = parameter(id))
    if (const Curve* c = v->as_curve()) return *c;
  return Curve::default_identity();
}

Gradient CookContext::gradient(std::string_view id) const {
  if (const Value* v = parameter(id))
    if (const Gradient* g = v->as_gradient()) return *g;
  return Gradient::default_black_white();
}

bool CookContext::flag(std::string_view id) const noexcept {
  return parameter_truth(parameter(id));
}

std::optional<Float4> CookContext::float4(std::string_view id) const noexcept {
  const Value* v = parameter(id);
  if (v == nullptr) return std::nullopt;
  return v->to_float4();
}

Float4 CookContext::float4_or_zero(std::string_view id) const noexcept {
  return float4(id).value_or(Float4{0.0f, 0.0f, 0.0f, 0.0f});
}

std::optional<Image> CookContext::input(std::size_t slot) const {
  // The bounds test must come first, since `inputs` may hold fewer entries than the slot asked
  // for.
  if (slot >= inputs.size() || !inputs[slot]) return std::nullopt;
  return resample_image(*inputs[slot], width, height, tiling);
}

Image CookContext::grey_input(std::size_t slot, float fill) const {
  if (std::optional<Image> in = input(slot)) return in->to_grayscale();
  return new_filled_image(width, height, false, {fill, fill, fill, fill});
}

// `color` shapes only the fallback: a connected grey image stays grey even when `color` is true.
Image CookContext::input_or(std::size_t slot, bool color, Rgba fill) const {
  if (std::optional<Image> in = input(slot)) return *std::move(in);
  return new_filled_image(width, height, color, fill);
}

CookResult single_output(Image image) {
  std::vector<Image> out;
  // Moved in with push_back because an initializer list would copy the image.
  out.push_back(std::move(image));
  return out;
}

}  // namespace olv
