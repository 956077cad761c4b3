#include "core/settings_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace olv {

namespace {
bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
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
  static constexpr std::uint32_t min_of[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < min_of[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += n;
  return c;
}

void encode(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

std::string settings_f32_text(float v) {
  if (std::isnan(v)) return std::signbit(v) ? "-NaN" : "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string out;
  if (std::signbit(v)) out += '-';
  const float a = std::fabs(v);
  if (a == 0.0f) return out + "0.0";
  // Shortest digits and the power of ten of the first one.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const auto epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, epos))
    if (c != '.') digits += c;
  int exp10 = 0;
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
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
  return out;
}

void append_settings_text(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const std::uint32_t c = decode(s, i);
    switch (c) {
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
      encode(out, c);
    }
  }
  out += '"';
}

void SettingsTextWriter::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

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
      if (!top.pending) {
        fail("a value without its field name");
        return false;
      }
      top.pending = false;
    }
    ++top.items;
  }
  return true;
}

void SettingsTextWriter::open(Frame kind, std::string_view opener) {
  if (!start_value()) return;
  out_.append(opener);
  stack_.push_back({kind});
}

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
  stack_.push_back({Frame::Wrap});
}

void SettingsTextWriter::begin_struct_variant(std::string_view n) {
  if (!start_value() || !name(n, true)) return;
  out_ += '(';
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
void SettingsTextWriter::i64(std::int64_t v) {
  if (start_value()) append_i64(out_, v);
}
void SettingsTextWriter::f32(float v) {
  if (start_value()) out_ += settings_f32_text(v);
}
void SettingsTextWriter::text(std::string_view s) {
  if (start_value()) append_settings_text(out_, s);
}

}  // namespace olv
