/*
 * Converts settings values to a compact text and back. The writer appends to one string and keeps
 * a stack of open containers, which tells it where a comma goes and whether a value may come next;
 * it keeps its first error. The reader moves one position through the text: the begin calls push a
 * frame, the next calls step from item to item and pop the frame at its closer, and the read calls
 * take single values. walk handles a whole value of unknown shape with a stack of its own. In
 * lenient mode, when reset_ is set, a failed value is noted there and reading goes on after it, or
 * at a later field, or is given up.
 */
#include "core/settings_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/text.hpp"

namespace olv {

namespace {
bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
// Characters of a raw name, written r#name. Digits, dots and signs may stand anywhere in it, even
// first, so r#2d-view is one name.
bool raw_char(char c) { return ident_char(c) || c == '.' || c == '+' || c == '-'; }

// Code points written in the \u{...} form: controls, format characters,
// line and paragraph separators, spaces other than U+0020 and combining marks.
bool escaped_code_point(std::uint32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0xA0 || c == 0xAD || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
      (c >= 0x205F && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) || c == 0x3000 || c == 0xFEFF ||
      (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0x0600 && c <= 0x0605) || c == 0x061C || c == 0x06DD || c == 0x070F ||
      c == 0x180E || c == 0x08E2 || c == 0x110BD || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F))
    return true;
  // Combining marks of the common blocks.
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
         (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
         (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) || (c >= 0x0900 && c <= 0x0903) ||
         (c >= 0x093A && c <= 0x094F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

// Decodes one UTF-8 sequence; invalid bytes decode as U+FFFD, one byte long.
std::uint32_t decode(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
  // continuation byte such as 0x80 matches no pattern and gives 0.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    ++i;
    return 0xFFFD;
  }
  std::uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  // Smallest code point for each length. The bytes C0 80 decode to 0, which is below 0x80, so this
  // overlong form is refused like a surrogate; just one byte is consumed, and the next one is
  // tried afresh.
  static constexpr std::uint32_t min_of[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < min_of[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += n;
  return c;
}

}  // namespace

std::string settings_f32_text(float v) {
  // The sign of a NaN has to come from signbit, as comparing it with 0 is false either way.
  if (std::isnan(v)) return std::signbit(v) ? "-NaN" : "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string out;
  // signbit also catches negative zero, which is written as -0.0.
  if (std::signbit(v)) out += '-';
  const float a = std::fabs(v);
  if (a == 0.0f) return out + "0.0";
  // Shortest digits and the power of ten of the first one.
  char buf[64];
  // Without a precision to_chars gives the shortest digits that read back as the same float:
  // 1234.5 becomes 1.2345e+03, so digits ends up as 12345 and exp10 as 3.
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const auto epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, epos))
    if (c != '.') digits += c;
  int exp10 = 0;
  // from_chars takes a minus sign but no plus, so a plus is stepped over.
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
  // Very large and very small values keep an exponent, without plus sign or padding: 1.5e-5 has
  // the digits 15 and is written 1.5e-5, and 2e20 stays 2e20.
  if (a >= 1e16f || a < 1e-4f) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exp10);
    return out;
  }
  append_plain_decimal(out, digits, exp10);
  return out;
}

// Appends s in quotes, with escapes that take_text reads back. Bytes that are not valid UTF-8 do
// not survive: decode turns them into U+FFFD, and that character is written in their place.
void append_settings_text(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const std::uint32_t c = decode(s, i);
    switch (c) {
      // continue belongs to the while loop here, so a short escape skips the code after the
      // switch.
      case 0: out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\'': out += "\\'"; continue;
      default: break;
    }
    if (escaped_code_point(c)) {
      char hex[16];
      auto r = std::to_chars(hex, hex + sizeof hex, c, 16);
      out += "\\u{";
      out.append(hex, static_cast<std::size_t>(r.ptr - hex));
      out += '}';
    } else {
      append_utf8(out, static_cast<char32_t>(c));
    }
  }
  out += '"';
}

// Keeps the first message, since later failures may merely follow from it.
void SettingsTextWriter::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

// Checks a name and, when write is set, appends it. A plain identifier goes out as it is; a name
// that needs the wider character set gets the r# prefix which take_identifier strips again, so 2x
// becomes r#2x. An empty name or one with other characters fails the writer.
bool SettingsTextWriter::name(std::string_view n, bool write) {
  if (!n.empty() && ident_start(n[0]) && std::all_of(n.begin(), n.end(), ident_char)) {
    if (write) out_.append(n);
    return true;
  }
  if (!n.empty() && std::all_of(n.begin(), n.end(), raw_char)) {
    if (write) {
      out_ += "r#";
      out_.append(n);
    }
    return true;
  }
  fail("invalid identifier \"" + std::string(n) + "\"");
  return false;
}

// Has to run before the text of a value is appended: it checks the depth, puts the comma between
// sequence items and uses up the name or key that announced the value. In records and maps the
// comma is already there, written by field or map_key.
bool SettingsTextWriter::start_value() {
  if (!ok()) return false;
  if (stack_.size() > max_depth_) {
    fail("exceeded recursion limit of " + std::to_string(max_depth_));
    return false;
  }
  if (!stack_.empty()) {
    Open& top = stack_.back();
    if (top.kind == Frame::Seq) {
      if (top.items > 0) out_ += ',';
    } else if (top.kind == Frame::Record || top.kind == Frame::Map) {
      // pending is set once a name or key has been written and cleared by the value after it, so
      // two values in a row under one name are refused.
      if (!top.pending) {
        fail("a value without its field name");
        return false;
      }
      top.pending = false;
    }
    // field and map_key read this count too, to decide whether a comma is due.
    ++top.items;
  }
  return true;
}

// start_value must act on the parent container, so the new frame is pushed after it.
void SettingsTextWriter::open(Frame kind, std::string_view opener) {
  if (!start_value()) return;
  out_.append(opener);
  stack_.push_back({kind});
}

// The closing character is the caller's and is not derived from the frame, so begin and end calls
// have to pair up.
void SettingsTextWriter::close(char c) {
  if (!ok()) return;
  if (stack_.empty()) {
    fail("nothing to close");
    return;
  }
  stack_.pop_back();
  out_ += c;
}

void SettingsTextWriter::begin_record(std::string_view n) {
  // The record name is checked but not written. The reader treats a name before the parenthesis as
  // optional, so it accepts the bare group.
  if (!ok() || !name(n, false)) return;
  open(Frame::Record, "(");
}

void SettingsTextWriter::field(std::string_view n) {
  if (!ok()) return;
  if (stack_.empty() || stack_.back().kind != Frame::Record) {
    fail("a field outside a record");
    return;
  }
  if (stack_.size() > max_depth_) {
    fail("exceeded recursion limit of " + std::to_string(max_depth_));
    return;
  }
  // The comma goes before the name, so start_value must not add another for a record; it looks at
  // pending instead.
  Open& top = stack_.back();
  if (top.items > 0) out_ += ',';
  if (!name(n, true)) return;
  out_ += ':';
  top.pending = true;
}

void SettingsTextWriter::map_key(std::string_view key) {
  if (!ok()) return;
  if (stack_.empty() || stack_.back().kind != Frame::Map) {
    fail("a map key outside a map");
    return;
  }
  Open& top = stack_.back();
  if (top.items > 0) out_ += ',';
  // Keys are quoted texts, unlike field names, so they need not be identifiers.
  append_settings_text(out_, key);
  out_ += ':';
  top.pending = true;
}

void SettingsTextWriter::unit_variant(std::string_view n) {
  if (!start_value()) return;
  name(n, true);
}

void SettingsTextWriter::begin_value_variant(std::string_view n) {
  if (!start_value() || !name(n, true)) return;
  out_ += '(';
  // start_value puts no comma in a Wrap frame, so it is meant for a single value.
  stack_.push_back({Frame::Wrap});
}

void SettingsTextWriter::begin_struct_variant(std::string_view n) {
  if (!start_value() || !name(n, true)) return;
  out_ += '(';
  // A Record frame lets the variant's fields go through field() like those of a record.
  stack_.push_back({Frame::Record});
}

void SettingsTextWriter::none() {
  if (start_value()) out_ += "None";
}

void SettingsTextWriter::begin_some() {
  if (!start_value()) return;
  out_ += "Some(";
  stack_.push_back({Frame::Wrap});
}

void SettingsTextWriter::boolean(bool b) {
  if (start_value()) out_ += b ? "true" : "false";
}
void SettingsTextWriter::u64(std::uint64_t v) {
  if (start_value()) append_u64(out_, v);
}
void SettingsTextWriter::f32(float v) {
  if (start_value()) out_ += settings_f32_text(v);
}
void SettingsTextWriter::text(std::string_view s) {
  if (start_value()) append_settings_text(out_, s);
}

}  // namespace olv

// ---------------------------------------------------------------------------
// Reader

namespace olv {

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }
std::string describe_char(std::string_view text, std::size_t pos) {
  // Lets callers pass pos_ without a bound check of their own.
  if (pos >= text.size()) return "the end of the text";
  return "`" + std::string(1, text[pos]) + "`";
}
}  // namespace

std::unexpected<std::string> SettingsTextReader::error(std::string_view message) const {
  // The place handed on is one past pos_, capped at the length of the text. Several callers move
  // pos_ back to the start of a value first, so that the message points there.
  return std::unexpected(json_message_at(message, text_, std::min(pos_ + 1, text_.size())));
}

SettingsStatus SettingsTextReader::skip_space() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (is_space(c)) {
      ++pos_;
    } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
      const auto nl = text_.find('\n', pos_);
      pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
    } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
      std::size_t level = 1;
      const std::size_t start = pos_;
      pos_ += 2;
      while (level > 0) {
        if (pos_ + 1 >= text_.size()) {
          // The error points at the comment's opening, not at the end of the text where the search
          // stopped.
          pos_ = start;
          return error("unclosed block comment");
        }
        if (text_[pos_] == '/' && text_[pos_ + 1] == '*') {
          ++level;
          pos_ += 2;
        } else if (text_[pos_] == '*' && text_[pos_ + 1] == '/') {
          --level;
          pos_ += 2;
        } else {
          ++pos_;
        }
      }
    } else {
      break;
    }
  }
  return {};
}

// Common start of the typed reads. On success pos_ is on the first character of the value, inside
// the text; commas between items are the business of next_item.
SettingsStatus SettingsTextReader::start_value() {
  if (auto st = skip_space(); !st) return st;
  if (stack_.size() > max_depth_) return error("exceeded recursion limit of " + std::to_string(max_depth_));
  if (pos_ >= text_.size()) return error("unexpected end of text, expected a value");
  return {};
}

// Tells a raw text such as r"a" or r#"a"# from a name that starts with r and from the raw name
// r#a: a quote has to follow the hashes.
bool SettingsTextReader::at_raw_text() const {
  if (!peek_is('r')) return false;
  std::size_t p = pos_ + 1;
  while (p < text_.size() && text_[p] == '#') ++p;
  return p < text_.size() && text_[p] == '"';
}

bool SettingsTextReader::at_identifier() const {
  if (pos_ >= text_.size()) return false;
  // This test comes first because r is itself a letter that can start a name; r"a" would otherwise
  // be taken for the name r.
  if (at_raw_text()) return false;
  if (text_[pos_] == 'r' && pos_ + 2 < text_.size() && text_[pos_ + 1] == '#') return raw_char(text_[pos_ + 2]);
  return ident_start(text_[pos_]);
}

// Call this when at_identifier holds: the first character is read without a bound check. The
// result is a view into the text without the r# prefix, so r#2x yields 2x.
std::string_view SettingsTextReader::take_identifier() {
  if (text_[pos_] == 'r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '#') {
    pos_ += 2;
    const std::size_t b = pos_;
    while (pos_ < text_.size() && raw_char(text_[pos_])) ++pos_;
    return text_.substr(b, pos_ - b);
  }
  const std::size_t b = pos_;
  while (pos_ < text_.size() && ident_char(text_[pos_])) ++pos_;
  return text_.substr(b, pos_ - b);
}

// With a null out the text is checked and passed over but not stored, which walk uses when it
// builds no tree.
SettingsStatus SettingsTextReader::take_text(std::string* out) {
  if (out != nullptr) out->clear();
  if (at_raw_text()) {
    std::size_t hashes = 0;
    ++pos_;
    // at_raw_text has found a quote behind the hashes, so this loop ends inside the text.
    while (text_[pos_] == '#') {
      ++hashes;
      ++pos_;
    }
    ++pos_;
    // The text ends at the first quote followed by as many hashes as opened it, and backslashes
    // mean nothing in between: r#"a"b"# holds a"b.
    const std::string closing = "\"" + std::string(hashes, '#');
    const auto end = text_.find(closing, pos_);
    if (end == std::string_view::npos) {
      pos_ = text_.size();
      return error("unterminated text");
    }
    if (out != nullptr) out->assign(text_.substr(pos_, end - pos_));
    pos_ = end + closing.size();
    return {};
  }
  if (!peek_is('"')) return error("expected a text, found " + describe_char(text_, pos_));
  ++pos_;
  while (true) {
    if (pos_ >= text_.size()) return error("unterminated text");
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c != '\\') {
      // Copy a run of plain bytes at once.
      std::size_t e = pos_;
      while (e < text_.size() && text_[e] != '"' && text_[e] != '\\') ++e;
      if (out != nullptr) out->append(text_.substr(pos_, e - pos_));
      pos_ = e;
      continue;
    }
    if (pos_ + 1 >= text_.size()) return error("unterminated text");
    const char e = text_[pos_ + 1];
    // Both characters of the escape are passed here, so the cases below start at whatever follows
    // them.
    pos_ += 2;
    char plain = 0;
    switch (e) {
      case '\\': plain = '\\'; break;
      case '"': plain = '"'; break;
      case '\'': plain = '\''; break;
      case 'n': plain = '\n'; break;
      case 't': plain = '\t'; break;
      case 'r': plain = '\r'; break;
      case '0': plain = '\0'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case '/': plain = '/'; break;
      case 'x': {
        if (pos_ + 2 > text_.size()) return error("invalid escape");
        unsigned v = 0;
        // Exactly two hex digits must be used up. Values above 0x7F are refused because such a
        // byte alone would not be valid UTF-8.
        auto r = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 2, v, 16);
        if (r.ptr != text_.data() + pos_ + 2 || v > 0x7F) return error("invalid escape");
        pos_ += 2;
        if (out != nullptr) *out += static_cast<char>(v);
        continue;
      }
      case 'u': {
        if (!peek_is('{')) return error("invalid escape");
        const auto close = text_.find('}', pos_);
        // The distance includes the opening brace, so 2 to 7 means one to six hex digits: in {41}
        // it is 3.
        if (close == std::string_view::npos || close - pos_ < 2 || close - pos_ > 7) return error("invalid escape");
        std::uint32_t v = 0;
        auto r = std::from_chars(text_.data() + pos_ + 1, text_.data() + close, v, 16);
        if (r.ptr != text_.data() + close || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
          return error("invalid escape");
        pos_ = close + 1;
        if (out != nullptr) append_utf8(*out, static_cast<char32_t>(v));
        continue;
      }
      case '\n': {
        // A line continuation: the break and the indentation after it are dropped.
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
        continue;
      }
      default: return error("invalid escape");
    }
    if (out != nullptr) *out += plain;
  }
}

// Takes an integer, a float, inf or NaN with an optional sign. In the result, kind 0 is a
// non-negative integer in u, kind 1 a negative one in i, and kind 2 a float in d.
std::expected<SettingsTextReader::Number, std::string> SettingsTextReader::take_number() {
  Number n;
  bool negative = false;
  const std::size_t start = pos_;
  if (peek_is('+') || peek_is('-')) {
    negative = text_[pos_] == '-';
    ++pos_;
  }
  // The word must not run on into a longer name: inf matches, info does not.
  auto word = [&](std::string_view w) {
    return text_.substr(pos_, w.size()) == w && (pos_ + w.size() >= text_.size() || !ident_char(text_[pos_ + w.size()]));
  };
  if (word("inf") || word("NaN")) {
    n.kind = 2;
    n.d = text_[pos_] == 'i' ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    if (negative) n.d = -n.d;
    pos_ += 3;
    return n;
  }
  if (!peek_is('.') && !(pos_ < text_.size() && is_decimal_digit(text_[pos_]))) {
    pos_ = start;
    return error("expected a number, found " + describe_char(text_, pos_));
  }
  std::string digits;
  bool is_float = false;
  bool exp_negative = false;
  // Underscores may separate digits but not begin a run, so 1_000 gives 1000. As a run has to
  // begin with a digit, a count above zero also means that a digit was found.
  auto take_digits = [&] {
    std::size_t count = 0;
    while (pos_ < text_.size() && (is_decimal_digit(text_[pos_]) || (text_[pos_] == '_' && count > 0))) {
      if (text_[pos_] != '_') digits += text_[pos_];
      ++pos_;
      ++count;
    }
    return count;
  };
  take_digits();
  // The dot belongs to the number unless another dot, a letter or an underscore follows: 1. and
  // 1.5 are floats, while 1..2 stops after the integer 1.
  if (peek_is('.') && !(pos_ + 1 < text_.size() && (text_[pos_ + 1] == '.' || ident_start(text_[pos_ + 1])))) {
    is_float = true;
    digits += '.';
    ++pos_;
    take_digits();
  }
  if (peek_is('e') || peek_is('E')) {
    is_float = true;
    digits += 'e';
    ++pos_;
    if (peek_is('+') || peek_is('-')) {
      exp_negative = text_[pos_] == '-';
      digits += text_[pos_++];
    }
    if (take_digits() == 0) return error("invalid number");
  }
  // Refuses 12px as a whole instead of reading 12 and leaving px behind.
  if (pos_ < text_.size() && ident_char(text_[pos_])) return error("invalid number");
  if (digits == "." || digits.empty()) return error("invalid number");
  if (is_float) {
    double d = 0.0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    // from_chars leaves d untouched when the value does not fit, so the sign of the exponent
    // decides: 1e-999 becomes 0 and 1e999 infinity.
    if (r.ec == std::errc::result_out_of_range) d = exp_negative ? 0.0 : std::numeric_limits<double>::infinity();
    else if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return error("invalid number");
    n.kind = 2;
    n.d = negative ? -d : d;
    return n;
  }
  std::uint64_t u = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), u);
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return error("integer out of range");
  // -0 counts as the unsigned 0, so read_unsigned accepts it.
  if (!negative || u == 0) {
    n.kind = 0;
    n.u = u;
    return n;
  }
  if (u > std::uint64_t{1} << 63) return error("integer out of range");
  n.kind = 1;
  // Cast to a signed integer, 2^63 is already the minimum, and negating that would overflow; the
  // minimum is therefore given directly.
  n.i = u == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(u);
  return n;
}

// Steps to the next item of the innermost container. True leaves pos_ at the item; false means
// that the container has ended and its frame is popped.
std::expected<bool, std::string> SettingsTextReader::next_item(char closer) {
  // After give_up each open container reports its end in turn, so the callers' loops unwind
  // without an error.
  if (given_up_) {
    if (!stack_.empty()) stack_.pop_back();
    return false;
  }
  if (auto st = skip_space(); !st) return std::unexpected(st.error());
  Frame& top = stack_.back();
  // A comma or the closer must follow an item. The closer is looked for again after the comma, so
  // a trailing comma as in [1,2,] is allowed.
  if (top.items > 0) {
    if (peek_is(',')) {
      ++pos_;
      if (auto st = skip_space(); !st) return std::unexpected(st.error());
    } else if (!peek_is(closer)) {
      return error(std::string("expected `,` or `") + closer + "`, found " + describe_char(text_, pos_));
    }
  }
  if (peek_is(closer)) {
    ++pos_;
    stack_.pop_back();
    return false;
  }
  if (pos_ >= text_.size()) return error(std::string("unexpected end of text, expected `") + closer + "`");
  ++top.items;
  return true;
}

SettingsStatus SettingsTextReader::begin_record(std::string_view name) {
  if (auto st = start_value(); !st) return st;
  // The name may be left out. A different one is refused, with pos_ put back so that the error
  // points at it.
  if (at_identifier()) {
    const std::size_t at = pos_;
    const std::string_view found = take_identifier();
    if (found != name) {
      pos_ = at;
      return error("expected a `" + std::string(name) + "` record, found `" + std::string(found) + "`");
    }
    if (auto st = skip_space(); !st) return st;
  }
  if (!peek_is('(')) return error("expected a `" + std::string(name) + "` record, found " + describe_char(text_, pos_));
  ++pos_;
  // Pushed once the parenthesis has been taken, so a failed begin leaves the stack as it was.
  stack_.push_back({Open::Record, ')'});
  return {};
}

// On true pos_ is just past the colon, and the value has to be read or skipped before the next
// call. On false the closer has been taken already, so a record needs no separate end call.
std::expected<bool, std::string> SettingsTextReader::next_field(std::string& name) {
  auto more = next_item(')');
  if (!more || !*more) return more;
  if (!at_identifier()) return error("expected a field name, found " + describe_char(text_, pos_));
  name.assign(take_identifier());
  if (auto st = skip_space(); !st) return std::unexpected(st.error());
  if (!peek_is(':')) return error("expected `:` after the field name `" + name + "`");
  ++pos_;
  return true;
}

SettingsStatus SettingsTextReader::begin_list() {
  if (auto st = start_value(); !st) return st;
  if (!peek_is('[')) return error("expected a list, found " + describe_char(text_, pos_));
  ++pos_;
  stack_.push_back({Open::Seq, ']'});
  return {};
}

SettingsStatus SettingsTextReader::begin_tuple() {
  if (auto st = start_value(); !st) return st;
  if (!peek_is('(')) return error("expected a group in parentheses, found " + describe_char(text_, pos_));
  ++pos_;
  stack_.push_back({Open::Seq, ')'});
  return {};
}

SettingsStatus SettingsTextReader::begin_map() {
  if (auto st = start_value(); !st) return st;
  if (!peek_is('{')) return error("expected a map, found " + describe_char(text_, pos_));
  ++pos_;
  stack_.push_back({Open::Map, '}'});
  return {};
}

// The closer comes from the frame, so one call serves lists and groups. A container must be open.
std::expected<bool, std::string> SettingsTextReader::next_element() { return next_item(stack_.back().closer); }

std::expected<bool, std::string> SettingsTextReader::next_map_key(std::string& key) {
  auto more = next_item('}');
  if (!more || !*more) return more;
  if (auto st = start_value(); !st) return std::unexpected(st.error());
  if (auto st = take_text(&key); !st) return std::unexpected(st.error());
  if (auto st = skip_space(); !st) return std::unexpected(st.error());
  if (!peek_is(':')) return error("expected `:` after a map key");
  ++pos_;
  return true;
}

SettingsStatus SettingsTextReader::read_bool(bool& out) {
  if (auto st = start_value(); !st) return st;
  if (at_identifier()) {
    const std::size_t at = pos_;
    const std::string_view id = take_identifier();
    if (id == "true" || id == "false") {
      out = id == "true";
      return {};
    }
    // Put back so that another word gives the same error, at the same place, as a character that
    // starts no word.
    pos_ = at;
  }
  return error("expected a boolean, found " + describe_char(text_, pos_));
}

SettingsStatus SettingsTextReader::read_unsigned(std::uint64_t max, std::string_view type, std::uint64_t& out) {
  if (auto st = start_value(); !st) return st;
  const std::size_t at = pos_;
  auto n = take_number();
  if (!n) return std::unexpected(n.error());
  // A float is refused even when it is whole: 3.0 does not pass for 3.
  if (n->kind == 2) {
    pos_ = at;
    return error("expected an integer of type " + std::string(type) + ", found a float");
  }
  // -5 ends here, and so does 300 when max is 255.
  if (n->kind == 1 || n->u > max) {
    pos_ = at;
    return error("integer out of the range of " + std::string(type));
  }
  out = n->u;
  return {};
}

SettingsStatus SettingsTextReader::read_f32(float& out) {
  if (auto st = start_value(); !st) return st;
  auto n = take_number();
  if (!n) return std::unexpected(n.error());
  // Integers are accepted as well, so 2 reads as 2.0.
  const double d = n->kind == 0 ? static_cast<double>(n->u) : n->kind == 1 ? static_cast<double>(n->i) : n->d;
  // Past the largest float by half a unit or more: infinite.
  constexpr double kLimit = 3.4028235677973366e38;
  // Infinity is set by hand because the language does not define the cast of a finite double far
  // beyond the range of float.
  if (std::isfinite(d) && std::fabs(d) >= kLimit) out = d < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  else out = static_cast<float>(d);
  return {};
}

SettingsStatus SettingsTextReader::read_text(std::string& out) {
  if (auto st = start_value(); !st) return st;
  return take_text(&out);
}

SettingsStatus SettingsTextReader::read_identifier(std::string& out) {
  if (auto st = start_value(); !st) return st;
  if (!at_identifier()) return error("expected a variant name, found " + describe_char(text_, pos_));
  out.assign(take_identifier());
  return {};
}

SettingsStatus SettingsTextReader::skip_value() { return walk(nullptr); }

std::expected<Json, std::string> SettingsTextReader::read_value_tree() {
  Json out;
  if (auto st = walk(&out); !st) return std::unexpected(st.error());
  return out;
}

// Lenient recovery after a value could not be used: notes the reason, returns to the value's start
// at m and walks over it. If it is not even well formed, reading resumes at the next field named
// in keys, or is given up when there is none.
void SettingsTextReader::skip_failed_value(Mark m, std::string what, std::span<const std::string_view> keys) {
  if (reset_ == nullptr) return;
  if (given_up_) return;
  reset_->push_back(std::move(what));
  pos_ = m.pos;
  // Drops the frames that the failed read left open inside the value. The min keeps resize from
  // adding frames when the stack is already shorter.
  stack_.resize(std::min(stack_.size(), m.depth));
  // The value was too deep to read; walking over it needs no recursion.
  const std::size_t depth = max_depth_;
  // walk checks against max_depth_, so the limit is raised for this one walk and restored right
  // after it.
  max_depth_ = std::max<std::size_t>(max_depth_, 65536);
  const SettingsStatus skipped = walk(nullptr);
  max_depth_ = depth;
  if (skipped) return;
  // A garbled value (a flipped byte, say) costs only its own field.
  pos_ = m.pos;
  if (!resume_at_field(m, keys)) give_up("the text after it: " + skipped.error());
}

// Looks from pos_ for the nearest comma, key and colon in a row and puts the reader on that comma.
// The match is literal, as the writer sets no blanks around them. On false nothing has moved.
bool SettingsTextReader::resume_at_field(Mark m, std::span<const std::string_view> keys) {
  // Without an open container at the mark, or with fewer open now than then, there is no record to
  // go on in.
  if (reset_ == nullptr || given_up_ || m.depth == 0 || m.depth > stack_.size()) return false;
  std::size_t best = std::string_view::npos;
  std::string probe;
  for (std::string_view key : keys) {
    probe.assign(",").append(key).append(":");
    const std::size_t at = text_.find(probe, pos_);
    // npos is the largest value, so a key that is not found never wins.
    best = std::min(best, at);
  }
  if (best == std::string_view::npos) return false;
  stack_.resize(m.depth);
  // next_item takes a comma only after a first item. pos_ is about to stand on one, so a record
  // without items yet must count as having one.
  if (stack_.back().items == 0) stack_.back().items = 1;
  pos_ = best;
  return true;
}

// Ends lenient reading for good: the position goes to the end, next_item reports containers as
// ended and finish succeeds. A second call adds no further note.
void SettingsTextReader::give_up(std::string what) {
  if (reset_ == nullptr || given_up_) return;
  reset_->push_back(std::move(what));
  given_up_ = true;
  pos_ = text_.size();
}

SettingsStatus SettingsTextReader::finish() {
  if (given_up_) return {};
  if (auto st = skip_space(); !st) return st;
  if (pos_ < text_.size()) return error("trailing characters");
  return {};
}

// One value, walked with a stack of its open containers instead of
// recursion. With `tree` the value is built, else only checked.
SettingsStatus SettingsTextReader::walk(Json* tree) {
  // Tuple is a group without a name, VarValues one with a name such as A(1,2), and VarFields a
  // named group with fields such as A(x:1).
  enum class K : std::uint8_t { List, Map, Tuple, Record, Some, VarValues, VarFields };
  // One open container. Its children gather in arr or, when they have keys, in entries; key waits
  // for the value being read, and variant is the name in front of the parenthesis.
  struct W {
    K kind;
    char closer;
    std::size_t items = 0;
    JsonArray arr;
    std::vector<JsonObject::Entry> entries;
    std::string key;
    std::string variant;
  };
  const bool build = tree != nullptr;
  std::vector<W> open;
  Json value;  // the value just completed
  // "(" taken: a record when a field name and ":" follow.
  auto fields_follow = [&] {
    // Looks ahead and puts pos_ back in either case. (x:1) is a record and (1,2) a tuple, as is
    // the empty group. An unclosed comment met here gives false and is reported when the main loop
    // reaches it.
    const std::size_t at = pos_;
    bool named = false;
    if (skip_space() && at_identifier()) {
      take_identifier();
      named = skip_space() && peek_is(':');
    }
    pos_ = at;
    return named;
  };
  auto push = [&](K k, char closer, std::string variant = {}) {
    open.push_back(W{k, closer, 0, {}, {}, {}, std::move(variant)});
  };
  while (true) {
    // Read one value; containers are opened and continue below.
    bool completed = false;
    if (auto st = skip_space(); !st) return st;
    // Containers the caller has entered and those opened here count together towards the limit.
    if (stack_.size() + open.size() > max_depth_) return error("exceeded recursion limit of " + std::to_string(max_depth_));
    if (pos_ >= text_.size()) return error("unexpected end of text, expected a value");
    const char c = text_[pos_];
    if (c == '[') {
      ++pos_;
      push(K::List, ']');
    } else if (c == '{') {
      ++pos_;
      push(K::Map, '}');
    } else if (c == '(') {
      ++pos_;
      push(fields_follow() ? K::Record : K::Tuple, ')');
    } else if (c == '"' || at_raw_text()) {
      std::string s;
      if (auto st = take_text(build ? &s : nullptr); !st) return st;
      if (build) value = Json(std::move(s));
      completed = true;
    } else if (c == '+' || c == '-' || c == '.' || is_decimal_digit(c) ||
               ((c == 'i' || c == 'N') && (text_.substr(pos_, 3) == "inf" || text_.substr(pos_, 3) == "NaN") &&
                (pos_ + 3 >= text_.size() || !ident_char(text_[pos_ + 3])))) {
      // inf and NaN have to be caught before the identifier branch, which would take them for
      // variant names.
      auto n = take_number();
      if (!n) return std::unexpected(n.error());
      // JSON has no infinity or NaN, so these become null in the tree.
      if (build) {
        if (n->kind == 0) value = Json(static_cast<unsigned long long>(n->u));
        else if (n->kind == 1) value = Json(static_cast<long long>(n->i));
        else if (std::isfinite(n->d)) value = Json(n->d);
        else value = Json();
      }
      completed = true;
    } else if (at_identifier()) {
      const std::string_view id = take_identifier();
      if (id == "true" || id == "false") {
        if (build) value = Json(id == "true");
        completed = true;
      } else if (id == "None") {
        if (build) value = Json();
        completed = true;
      } else {
        // A name without a parenthesis after it is a bare variant and becomes a text in the tree;
        // pos_ then goes back to the end of the name, before the blanks.
        const std::size_t after = pos_;
        if (auto st = skip_space(); !st) return st;
        if (peek_is('(')) {
          ++pos_;
          if (id == "Some") push(K::Some, ')');
          else push(fields_follow() ? K::VarFields : K::VarValues, ')', std::string(id));
        } else {
          pos_ = after;
          if (build) value = Json(id);
          completed = true;
        }
      }
    } else {
      return error("expected a value, found " + describe_char(text_, pos_));
    }
    // Deliver completed values and close containers until one wants its next item.
    while (true) {
      // False right after a container was opened: there is nothing to deliver yet, and the code
      // below looks for its first item or its closer.
      if (completed) {
        if (open.empty()) {
          if (build) *tree = std::move(value);
          return {};
        }
        W& top = open.back();
        if (build) {
          switch (top.kind) {
            case K::Map:
            case K::Record:
            case K::VarFields: top.entries.emplace_back(std::move(top.key), std::move(value)); break;
            default: top.arr.push_back(std::move(value)); break;
          }
        }
        completed = false;
      }
      W& top = open.back();
      if (auto st = skip_space(); !st) return st;
      bool closing = false;
      if (top.items > 0) {
        if (peek_is(',')) {
          ++pos_;
          if (auto st = skip_space(); !st) return st;
          closing = peek_is(top.closer);
        } else if (peek_is(top.closer)) {
          closing = true;
        } else {
          return error(std::string("expected `,` or `") + top.closer + "`, found " + describe_char(text_, pos_));
        }
        // Some(1,) passes, but a second value after the comma is refused.
        if (!closing && top.kind == K::Some) return error("expected `)`, found " + describe_char(text_, pos_));
      } else {
        closing = peek_is(top.closer);
        // Refusing an empty Some also ensures that front() has an element when the container
        // closes.
        if (closing && top.kind == K::Some) return error("expected a value, found `)`");
      }
      if (closing) {
        ++pos_;
        if (build) {
          switch (top.kind) {
            case K::List: value = Json(std::move(top.arr)); break;
            // The empty group () stands for no value and becomes null.
            case K::Tuple: value = top.arr.empty() ? Json() : Json(std::move(top.arr)); break;
            case K::Map:
            case K::Record: value = Json(JsonObject::from_entries(std::move(top.entries))); break;
            case K::Some: value = std::move(top.arr.front()); break;
            case K::VarValues: {
              // A(x) becomes {"A": x}, while A(x,y) becomes {"A": [x, y]} and A() becomes {"A":
              // []}.
              Json inner = top.arr.size() == 1 ? std::move(top.arr.front()) : Json(std::move(top.arr));
              std::vector<JsonObject::Entry> one;
              one.emplace_back(std::move(top.variant), std::move(inner));
              // A single entry is in order by itself, so no sorting is needed.
              value = Json(JsonObject::from_sorted_entries(std::move(one)));
              break;
            }
            case K::VarFields: {
              std::vector<JsonObject::Entry> one;
              one.emplace_back(std::move(top.variant), Json(JsonObject::from_entries(std::move(top.entries))));
              value = Json(JsonObject::from_sorted_entries(std::move(one)));
              break;
            }
          }
        }
        // top refers into open and must not be used after this. The value built from it has been
        // moved out and goes to the parent on the next round, or to the caller when none is left.
        open.pop_back();
        completed = true;
        continue;
      }
      if (pos_ >= text_.size()) return error(std::string("unexpected end of text, expected `") + top.closer + "`");
      // Counted before the item is read, so that the next round asks for a comma or the closer.
      ++top.items;
      if (top.kind == K::Map) {
        if (auto st = take_text(build ? &top.key : nullptr); !st) return st;
        if (auto st = skip_space(); !st) return st;
        if (!peek_is(':')) return error("expected `:` after a map key");
        ++pos_;
      } else if (top.kind == K::Record || top.kind == K::VarFields) {
        if (!at_identifier()) return error("expected a field name, found " + describe_char(text_, pos_));
        const std::string_view name = take_identifier();
        if (build) top.key.assign(name);
        if (auto st = skip_space(); !st) return st;
        if (!peek_is(':')) return error("expected `:` after a field name");
        ++pos_;
      }
      break;  // read the next item
    }
  }
}

}  // namespace olv
