/*
 * Fills the name tables of the enumerations and turns JSON numbers into counts and indexes. A
 * count may be a fraction, which is rounded, and a failure gives no reason; an index goes through
 * the codec's integer reader, whose status carries the failure.
 */
#include "engine/json_args.hpp"

#include <cmath>
#include <limits>

#include "core/numeric.hpp"

namespace olv {

namespace {

// Keeps the order of `values`, so entry k names `values[k]`. The views are stored for the whole
// run, so `name` must return text with static lifetime, not text owned by the temporary it was
// asked through.
template <class E, std::size_t N, class Name>
std::array<std::string_view, N> names_of(const std::array<E, N>& values, Name name) {
  std::array<std::string_view, N> a{};
  for (std::size_t k = 0; k < N; ++k) a[k] = name(values[k]);
  return a;
}

// Fits only enumerations numbered from 0 to N - 1 without gaps.
template <class E, std::size_t N>
constexpr std::array<E, N> counting() {
  std::array<E, N> a{};
  for (std::size_t k = 0; k < N; ++k) a[k] = static_cast<E>(k);
  return a;
}

}  // namespace

// Derived from the names the document model gives; filled before main, so
// not for other static initialisers.
const std::array<std::string_view, kValueKindCount> JsonEnumNames<ValueKind>::names =
    names_of(counting<ValueKind, kValueKindCount>(), [](ValueKind k) { return kind_name(k); });

const std::array<std::string_view, 10> JsonEnumNames<TypeCode::Member>::names =
    names_of(JsonEnumNames<TypeCode::Member>::values, [](TypeCode::Member m) { return TypeCode(m).name(); });

const std::array<std::string_view, base_parameter_count> JsonEnumNames<BaseParameter::Key>::names =
    names_of(counting<BaseParameter::Key, base_parameter_count>(),
             [](BaseParameter::Key k) { return BaseParameter(k).key_text(); });

std::optional<std::uint64_t> read_u64_arg(const Json& args, std::string_view key) noexcept {
  const Json* value = args.get(key);
  return value != nullptr ? read_whole_count(*value) : std::nullopt;
}

std::string json_value_invalid_type(const Json& found, std::string_view expected) {
  return json_invalid_type(argument_view(found), expected).message;
}

JsonStatus IndexCodec::read(JsonIn in, std::size_t& out) {
  std::uint64_t bits = 0;
  auto st = json_read_integer(in, 0, std::numeric_limits<std::size_t>::max(), "usize", bits);
  // The upper limit passed above is the largest size_t, so the cast loses nothing; on failure
  // `out` is left alone.
  if (st) out = static_cast<std::size_t>(bits);
  return st;
}

}  // namespace olv

namespace olv {

std::optional<std::uint64_t> read_whole_count(const Json& value) noexcept {
  switch (value.type()) {
    case JsonType::UInt:
      return value.uint_unchecked();
    case JsonType::Int: {
      const std::int64_t i = value.int_unchecked();
      if (i < 0) return std::nullopt;
      return static_cast<std::uint64_t>(i);
    }
    case JsonType::Float: {
      const double d = value.float_unchecked();
      // NaN compares false with 0.0, so the sign test alone would let it through. Negative zero
      // passes and gives 0, and 2.5 gives 3.
      if (!std::isfinite(d) || d < 0.0) return std::nullopt;
      return saturating_round<std::uint64_t>(d);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace olv
