/*
 * Reads parsed JSON into C++ values through JsonIn, a light view over either a Json tree (tree_
 * set) or a node of flat text content (tree_ null). The scalar and enum readers test type() first
 * and then call the matching accessor, which picks its source by tree_ and does not check the type
 * for them. Failures come back as a JsonReadError holding a message and an offset, usually the end
 * of the value at fault. json_error_text joins the two with the source text at the end.
 */
#include "core/json_record.hpp"

#include <bit>
#include <charconv>
#include <cmath>

#include "core/numeric.hpp"
#include "core/precondition.hpp"
#include "core/text.hpp"

namespace olv {

// ---------------------------------------------------------------------------
// JsonIn

bool JsonIn::bool_value() const noexcept {
  // The scalar accessors expect the caller to have tested type(). In text content the 64-bit
  // payload holds the scalar itself, and for a boolean nonzero means true.
  return tree_ != nullptr ? tree_->bool_unchecked() : n().payload != 0;
}
std::uint64_t JsonIn::uint_value() const noexcept {
  return tree_ != nullptr ? tree_->uint_unchecked() : n().payload;
}
std::int64_t JsonIn::int_value() const noexcept {
  return tree_ != nullptr ? tree_->int_unchecked() : static_cast<std::int64_t>(n().payload);
}
double JsonIn::float_value() const noexcept {
  // The payload carries the double's bit pattern, so it is reinterpreted; a numeric cast would
  // turn the bits into a huge whole number.
  return tree_ != nullptr ? tree_->float_unchecked() : std::bit_cast<double>(n().payload);
}
std::string_view JsonIn::string_value() const noexcept {
  if (tree_ != nullptr) {
    const JsonString* s = tree_->if_string();
    OLV_EXPECTS(s != nullptr);
    return std::string_view(*s);
  }
  return content_->string_of(n());
}
std::size_t JsonIn::size() const noexcept {
  if (tree_ != nullptr) {
    if (const JsonArray* a = tree_->if_array()) return a->size();
    if (const JsonObject* o = tree_->if_object()) return o->size();
    // A tree value that is neither array nor object has no children and counts as empty.
    return 0;
  }
  return n().count;
}

Json JsonIn::to_json() const { return tree_ != nullptr ? *tree_ : content_->to_json(node_); }

// Builds a new view of the child on each call. The two flags are copied from the parent because
// they steer error wording and the enum rules, and a nested value must follow the same ones as its
// container.
JsonIn JsonIn::ElementIterator::operator*() const noexcept {
  const JsonIn& p = *parent_;
  JsonIn v = p.tree_ != nullptr ? JsonIn((*p.tree_->if_array())[pos_])
                                : JsonIn(*p.content_, static_cast<std::uint32_t>(pos_));
  v.buffered_ = p.buffered_;
  v.names_null_ = p.names_null_;
  return v;
}

JsonIn::ElementIterator& JsonIn::ElementIterator::operator++() noexcept {
  if (parent_->tree_ != nullptr) ++pos_;
  else pos_ = parent_->content_->node(static_cast<std::uint32_t>(pos_)).next;
  return *this;
}

JsonIn::Entry JsonIn::EntryIterator::operator*() const noexcept {
  const JsonIn& p = *parent_;
  if (p.tree_ != nullptr) {
    const auto& e = p.tree_->if_object()->entries()[pos_];
    JsonIn v(e.second);
    v.buffered_ = p.buffered_;
    v.names_null_ = p.names_null_;
    // A tree keeps no text position for its keys, so errors about this key are reported without a
    // place.
    return Entry{e.first, kJsonNoOffset, v};
  }
  const auto& key = p.content_->node(static_cast<std::uint32_t>(pos_));
  // In text content a key's node is directly followed by the node of its value.
  JsonIn v(*p.content_, static_cast<std::uint32_t>(pos_ + 1));
  v.buffered_ = p.buffered_;
  v.names_null_ = p.names_null_;
  return Entry{p.content_->string_of(key), key.end, v};
}

JsonIn::EntryIterator& JsonIn::EntryIterator::operator++() noexcept {
  if (parent_->tree_ != nullptr) ++pos_;
  else pos_ = parent_->content_->node(static_cast<std::uint32_t>(pos_ + 1)).next;
  return *this;
}

// Trees count children by index; text walks its nodes from the first child
// to the node after the value.
template <class It>
JsonIn::Range<It> JsonIn::children() const noexcept {
  It b, e;
  // Both iterators point back at this view, so it must outlive them and the range.
  b.parent_ = e.parent_ = this;
  if (tree_ != nullptr) {
    b.pos_ = 0;
    e.pos_ = size();
  } else {
    b.pos_ = node_ + 1;
    e.pos_ = n().next;
  }
  return {b, e};
}

JsonIn::Range<JsonIn::ElementIterator> JsonIn::elements() const noexcept { return children<ElementIterator>(); }
JsonIn::Range<JsonIn::EntryIterator> JsonIn::entries() const noexcept { return children<EntryIterator>(); }

// ---------------------------------------------------------------------------
// Messages

namespace {

// A string in double quotes, with backslash escapes for quotes, backslashes
// and control characters (\u{..} for those without a short form).
void append_quoted(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    Utf8Char ch = decode_utf8(s, i);
    if (ch.length == 0) {  // not UTF-8: shown as the byte's code
      ch.code = static_cast<unsigned char>(s[i]);
      // A length of 1 keeps the loop moving; with 0 it would stay on the bad byte forever.
      ch.length = 1;
    }
    char32_t c = ch.code;
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          out += "\\u{";
          bool started = false;
          for (int shift = 20; shift >= 0; shift -= 4) {
            unsigned d = (c >> shift) & 15;
            if (d != 0 || started || shift == 0) {
              out += hex[d];
              started = true;
            }
          }
          out += '}';
        } else {
          out.append(s.substr(i, ch.length));
        }
    }
    i += ch.length;
  }
  out += '"';
}

}  // namespace

// Gives the text of a float for messages. NaN, infinities and zeros are settled before any digits
// are produced, and zero needs signbit because -0.0 < 0 is false.
std::string json_describe_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  char buf[32];
  std::size_t n = 0;
  int e = 0;
  shortest_f64_digits(v, buf, n, e);
  const std::string_view digits(buf, n);
  std::string out = v < 0 ? "-" : "";
  append_plain_decimal(out, digits, e);
  return out;
}

// Names the kind of value found and, for scalars, its content: 5 becomes "integer `5`". The
// wording for null depends on the view's names_null flag.
std::string json_describe(JsonIn found) {
  std::string s;
  switch (found.type()) {
    case JsonType::Null: return found.names_null() ? "null" : "unit value";
    case JsonType::Bool: return found.bool_value() ? "boolean `true`" : "boolean `false`";
    case JsonType::Int:
      s = "integer `";
      append_i64(s, found.int_value());
      s += '`';
      return s;
    case JsonType::UInt:
      s = "integer `";
      append_u64(s, found.uint_value());
      s += '`';
      return s;
    case JsonType::Float: return "floating point `" + json_describe_float(found.float_value()) + "`";
    case JsonType::String:
      s = "string ";
      append_quoted(s, found.string_value());
      return s;
    case JsonType::Array: return "sequence";
    case JsonType::Object: return "map";
  }
  return s;
}

// The wording follows the number of names: two give "`a` or `b`", three give "one of `a`, `b`,
// `c`".
std::string json_variant_list(std::span<const std::string_view> names) {
  std::string s;
  if (names.empty()) return "there are no variants";
  if (names.size() == 1) return "`" + std::string(names[0]) + "`";
  if (names.size() == 2) return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  s = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s += ", ";
    s += '`';
    s += names[i];
    s += '`';
  }
  return s;
}

// For a value of the wrong kind, as in "invalid type: integer `5`, expected a boolean".
// json_invalid_value is for the right kind with unacceptable content, such as a number out of
// range.
JsonReadError json_invalid_type(JsonIn found, std::string_view expected) {
  std::string m = "invalid type: " + json_describe(found) + ", expected ";
  m += expected;
  return {std::move(m), found.end_offset()};
}

JsonReadError json_invalid_value(JsonIn found, std::string_view expected) {
  std::string m = "invalid value: " + json_describe(found) + ", expected ";
  m += expected;
  return {std::move(m), found.end_offset()};
}

JsonReadError json_invalid_length(std::size_t length, std::string_view expected, JsonIn at) {
  std::string m = "invalid length ";
  append_u64(m, length);
  m += ", expected ";
  m += expected;
  return {std::move(m), at.end_offset()};
}

// Only buffered input names the wanted count. With 3 elements where 2 are wanted it says "invalid
// length 3, expected 2 elements in sequence"; otherwise it says "invalid length 3, expected fewer
// elements in array".
JsonReadError json_too_long(std::size_t length, std::size_t wanted, JsonIn at) {
  if (!at.buffered()) return json_invalid_length(length, "fewer elements in array", at);
  std::string expected;
  append_u64(expected, wanted);
  expected += wanted == 1 ? " element in sequence" : " elements in sequence";
  return json_invalid_length(length, expected, at);
}

JsonReadError json_missing_field(std::string_view key, JsonIn object) {
  std::string m = "missing field `";
  m += key;
  m += '`';
  // An absent key has no position of its own, so the error points to the end of the object.
  return {std::move(m), object.end_offset()};
}

JsonReadError json_duplicate_field(std::string_view key, std::size_t key_end) {
  std::string m = "duplicate field `";
  m += key;
  m += '`';
  return {std::move(m), key_end};
}

// The offset is passed in because the name may come from a string value or from an object key,
// which end in different places.
JsonReadError json_unknown_variant(std::string_view name, std::span<const std::string_view> names,
                                   std::size_t offset) {
  std::string m = "unknown variant `";
  m += name;
  m += "`, expected ";
  m += json_variant_list(names);
  return {std::move(m), offset};
}

JsonReadError json_error_at(std::string message, JsonIn at) { return {std::move(message), at.end_offset()}; }

std::string json_error_text(const JsonReadError& e, std::string_view text) {
  // Without an offset there is nothing to locate, so the text is ignored and the message stands
  // alone.
  if (e.offset == kJsonNoOffset) return e.message;
  return json_message_at(e.message, text, e.offset);
}

std::string json_array_of_length(std::size_t n) {
  std::string s = "an array of length ";
  append_u64(s, n);
  return s;
}

// Extends its own copy of the phrase: "a pair" with 2 becomes "a pair with 2 elements".
std::string json_with_elements(std::string expecting, std::size_t n) {
  expecting += " with ";
  append_u64(expecting, n);
  expecting += n == 1 ? " element" : " elements";
  return expecting;
}

// ---------------------------------------------------------------------------
// Scalar codecs

JsonStatus JsonCodec<bool>::read(JsonIn in, bool& out) {
  if (in.type() != JsonType::Bool) return std::unexpected(json_invalid_type(in, "a boolean"));
  out = in.bool_value();
  return {};
}

// Range-checks an integer for a target type and hands back its 64 bits for the caller to narrow.
// UInt is tested only against hi and Int only against lo, so this relies on Int standing for
// negative numbers and on lo not being above zero. With lo -128 and hi 127, 200 fails on hi, while
// -5 passes as 0xFFFFFFFFFFFFFFFB, which narrows back to -5. A Float is a type error even when
// whole, and bits is left alone on failure.
JsonStatus json_read_integer(JsonIn in, std::int64_t lo, std::uint64_t hi, std::string_view name,
                             std::uint64_t& bits) {
  switch (in.type()) {
    case JsonType::UInt: {
      std::uint64_t u = in.uint_value();
      if (u > hi) return std::unexpected(json_invalid_value(in, name));
      bits = u;
      return {};
    }
    case JsonType::Int: {
      std::int64_t i = in.int_value();
      if (i < lo) return std::unexpected(json_invalid_value(in, name));
      bits = static_cast<std::uint64_t>(i);
      return {};
    }
    default: return std::unexpected(json_invalid_type(in, name));
  }
}

// Accepts whole numbers as well as floats. Passing through double could round twice: 2^60 + 2^36 +
// 1 would first become 2^60 + 2^36, a tie that goes down to 2^60, whereas the direct conversion
// gives 2^60 + 2^37.
JsonStatus JsonCodec<float>::read(JsonIn in, float& out) {
  switch (in.type()) {
    // Integers convert straight to the nearest float (no detour through double).
    case JsonType::UInt: out = static_cast<float>(in.uint_value()); return {};
    case JsonType::Int: out = static_cast<float>(in.int_value()); return {};
    case JsonType::Float: out = narrow_to_f32(in.float_value()); return {};
    default: return std::unexpected(json_invalid_type(in, "f32"));
  }
}

JsonStatus JsonCodec<std::string>::read(JsonIn in, std::string& out) {
  if (in.type() != JsonType::String) return std::unexpected(json_invalid_type(in, "a string"));
  // Copies the characters, so the result does not depend on the input staying alive.
  out.assign(in.string_value());
  return {};
}

JsonStatus JsonCodec<Json>::read(JsonIn in, Json& out) {
  // Takes a value of any kind, so this read reports no errors itself.
  out = in.to_json();
  return {};
}

// Accepts a variant as a plain string, "a", or as an object with that one key and a unit value,
// {"a":null}. The lookup returns names.size() for an unknown name, so index is out of range after
// that failure and the status must be checked before using it.
JsonStatus json_read_enum_index(JsonIn in, std::span<const std::string_view> names, std::size_t& index) {
  auto find = [&](std::string_view name) {
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (names[k] == name) return k;
    }
    return names.size();
  };
  switch (in.type()) {
    case JsonType::String: {
      std::string_view name = in.string_value();
      index = find(name);
      if (index == names.size()) return std::unexpected(json_unknown_variant(name, names, in.end_offset()));
      return {};
    }
    case JsonType::Object: {
      // Must come before the dereference below, since an empty object has no first entry.
      if (in.size() != 1) return std::unexpected(json_invalid_value(in, "map with a single key"));
      JsonIn::Entry e = *in.entries().begin();
      index = find(e.key);
      if (index == names.size()) return std::unexpected(json_unknown_variant(e.key, names, e.key_end));
      // Held-back content also takes an empty object for the unit value.
      const bool unit = e.value.is_null() ||
                        (in.buffered() && e.value.type() == JsonType::Object && e.value.size() == 0);
      // The name is matched first, so {"a":5} with a known "a" complains about the 5, not about
      // the object.
      if (!unit) return std::unexpected(json_invalid_type(e.value, "unit"));
      return {};
    }
    default: return std::unexpected(json_invalid_type(in, "string or map"));
  }
}

// Stricter than json_read_enum_index: only a string will do, and index is written only on a match.
// If a name is listed twice, the first position wins.
JsonStatus read_variant_name(JsonIn tag, std::span<const std::string_view> names, std::size_t& index) {
  if (tag.type() != JsonType::String) return std::unexpected(json_invalid_type(tag, "variant identifier"));
  const std::string_view name = tag.string_value();
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == name) {
      index = k;
      return {};
    }
  }
  return std::unexpected(json_unknown_variant(name, names, tag.end_offset()));
}

}  // namespace olv
