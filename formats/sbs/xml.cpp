/*
 * Converts between SBS XML text and program values, in both directions. Lookups walk a pugixml
 * tree by local name and hand back nodes, or views into the tree's own strings, which are usable
 * only while that document lives. The list readers share one splitter that hands pieces to
 * per-type parsers, and unreadable pieces become a fallback value rather than an error. The
 * writers append to the caller's string. The escaper, the writable check and the writable copy
 * apply the same character rules, so a change to one has to be made in the others.
 */
#include "formats/sbs/xml.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/json.hpp"
#include "core/numeric.hpp"
#include "core/text.hpp"

namespace olv {

// The last colon counts, so "a:b:c" gives "c". A null node has an empty name in pugixml and gives
// an empty view.
std::string_view xml_local_name(XmlNode node) noexcept {
  // One pass finds both the end and the last colon (every element name is
  // looked at this way, often several times).
  const char* name = node.name();
  const char* local = name;
  const char* c = name;
  for (; *c; ++c)
    if (*c == ':') local = c + 1;
  // The loop stopped at the terminator, so the length comes from the two pointers without another
  // scan.
  return {local, static_cast<std::size_t>(c - local)};
}

void append_xml_escape_attr(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  std::size_t run = 0;  // start of the bytes copied as they are
  std::size_t i = 0;
  // Copies the bytes from `run` up to `i` but leaves `run` alone, so each caller moves it past
  // what it handled. For "a<b" the flush at i = 1 writes "a", the entity follows, run becomes 2,
  // and the last flush writes "b".
  const auto flush = [&] { out.append(text.data() + run, i - run); };
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const Utf8Char u = decode_utf8(text, i);
      if (u.length == 0) {
        flush();
        out += "\xEF\xBF\xBD";
        // Only one byte is skipped, so a valid character right after a stray byte is still read as
        // itself.
        run = ++i;
      } else if (u.code == 0xFFFE || u.code == 0xFFFF) {
        flush();
        // Well-formed UTF-8, but not an XML 1.0 character: flushing before the step and starting
        // the run after it leaves the character out.
        i += u.length;
        run = i;
      } else {
        i += u.length;
      }
      continue;
    }
    const char* rep = nullptr;
    switch (c) {
      // An XML parser turns a literal tab or line break in an attribute value into a space; as
      // references they survive reading.
      case '\t': rep = "&#9;"; break;
      case '\n': rep = "&#10;"; break;
      case '\r': rep = "&#13;"; break;
      case '"': rep = "&quot;"; break;
      case '&': rep = "&amp;"; break;
      case '\'': rep = "&apos;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      default:
        if (c >= 0x20) {
          ++i;
          // Continues the outer while loop, not the switch, so the current run stays open and
          // grows by this byte.
          continue;
        }
        rep = "";  // other control characters are not allowed in XML 1.0
    }
    flush();
    out += rep;
    run = ++i;
  }
  flush();
}

// Characters that are merely escaped, such as "&", count as writable because reading restores
// them. Empty text is writable.
bool xml_text_writable(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20) {
      if (c != '\t' && c != '\n' && c != '\r') return false;
      ++i;
    } else if (c < 0x80) {
      ++i;
    } else {
      const Utf8Char u = decode_utf8(text, i);
      if (u.length == 0 || u.code == 0xFFFE || u.code == 0xFFFF) return false;
      i += u.length;
    }
  }
  return true;
}

// Text that passes xml_text_writable comes back unchanged; "a", a 0x01 byte and "b" give "ab". An
// invalid byte grows to the three bytes of U+FFFD, so the result can be longer than the input.
std::string xml_writable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += static_cast<char>(c);
      ++i;
      continue;
    }
    const Utf8Char u = decode_utf8(text, i);
    if (u.length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      if (u.code != 0xFFFE && u.code != 0xFFFF) out.append(text.data() + i, u.length);
      i += u.length;
    }
  }
  return out;
}

std::optional<std::string_view> xml_element_source(std::string_view source, XmlNode element) noexcept {
  if (element.type() != pugi::node_element) return std::nullopt;
  const std::ptrdiff_t name_at = element.offset_debug();
  // The offset points at the element's name, so at least one byte, the '<', has to lie before it.
  // The test also rejects the negative offset pugixml gives when it has none.
  if (name_at < 1 || static_cast<std::size_t>(name_at) > source.size()) return std::nullopt;
  const std::size_t start = static_cast<std::size_t>(name_at) - 1;
  // Guards against a `source` other than the text the tree was parsed from: the '<' and the name
  // have to stand exactly at that offset.
  if (source[start] != '<' || source.compare(start + 1, std::strlen(element.name()), element.name()) != 0)
    return std::nullopt;
  // The text parsed as XML, so a scan that skips quoted attribute values,
  // comments, CDATA sections and processing instructions finds the end.
  std::size_t depth = 0;
  std::size_t i = start;
  while (i < source.size()) {
    const std::size_t lt = source.find('<', i);
    if (lt == std::string_view::npos) return std::nullopt;
    const std::string_view rest = source.substr(lt);
    std::size_t end;
    // These sections are jumped over whole, since a '<' or a quote inside them is plain text and
    // would upset the depth or the quote tracking.
    if (rest.starts_with("<!--")) {
      end = source.find("-->", lt + 4);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 3;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      end = source.find("]]>", lt + 9);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 3;
      continue;
    }
    if (rest.starts_with("<?")) {
      end = source.find("?>", lt + 2);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 2;
      continue;
    }
    const bool closing = rest.starts_with("</");
    // A '>' may stand unescaped inside a quoted value, as in `<a t="x>y">`, so only one outside
    // quotes ends the tag.
    char quote = 0;
    std::size_t j = lt + 1;
    for (; j < source.size(); ++j) {
      const char c = source[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (j >= source.size()) return std::nullopt;
    const bool empty = !closing && source[j - 1] == '/';
    if (closing) {
      if (depth == 0) return std::nullopt;
      --depth;
    } else if (!empty) {
      ++depth;
    }
    i = j + 1;
    // Reached at the matching end tag, or at once when the element itself is empty, as in `<a/>`.
    if (depth == 0) return source.substr(start, i - start);
  }
  return std::nullopt;
}

std::optional<std::string_view> xml_sole_element_text(std::string_view text, std::string_view root_name,
                                                      std::size_t max_bytes, std::size_t max_nodes) {
  // The cheap checks run before the parse, so oversized or malformed text never builds a tree.
  if (text.size() > max_bytes || text.find('\0') != std::string_view::npos || !is_valid_utf8(text))
    return std::nullopt;
  pugi::xml_document d;
  // The encoding is fixed so that pugixml does not guess one. The doctype is kept as a node and
  // therefore counts toward `max_nodes`.
  if (!d.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8))
    return std::nullopt;
  XmlNode root;
  for (XmlNode c = d.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) {
      // pugixml accepts several top-level elements, so a second one has to be refused here.
      if (root) return std::nullopt;
      root = c;
    }
  if (!root || std::string_view(root.name()) != root_name) return std::nullopt;
  std::size_t nodes = 0;
  // Walks depth first without recursion, so deep nesting uses no stack. The document node is not
  // counted, and exactly `max_nodes` nodes still pass. Climbing from the last node ends at the
  // document's null parent, which stops the loop.
  for (XmlNode n = d.first_child(); n;) {
    if (++nodes > max_nodes) return std::nullopt;
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling()) n = n.parent();
    if (n) n = n.next_sibling();
  }
  // The view points into `text`, not into the local document, so it outlives this call.
  return xml_element_source(text, root);
}

XmlNode xml_find_child(XmlNode parent, std::string_view name) noexcept {
  for (XmlNode c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && xml_same_name(xml_local_name(c), name)) return c;
  return {};
}

// An empty `v=""` gives an empty view, which differs from the missing attribute's nullopt.
std::optional<std::string_view> xml_v_attr(XmlNode element) noexcept {
  if (!element) return std::nullopt;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
    if (a.name()[0] == 'v' && a.name()[1] == '\0') return std::string_view(a.value());
  return std::nullopt;
}

std::optional<std::string_view> xml_child_v_attr(XmlNode parent, std::string_view name) noexcept {
  return xml_v_attr(xml_find_child(parent, name));
}

namespace {

// Tests `from` itself first, so a caller moving on passes the next sibling; otherwise it would get
// the same node again.
XmlNode next_named(XmlNode from, std::string_view name) noexcept {
  for (XmlNode c = from; c; c = c.next_sibling())
    if (c.type() == pugi::node_element && xml_same_name(xml_local_name(c), name)) return c;
  return {};
}

}  // namespace

// The first match is found here, so next_ already holds the node to hand out. `name_` is a view,
// so the caller's name has to outlive the run and its iterators.
XmlChildRun::XmlChildRun(XmlNode parent, std::string_view name) noexcept
    : next_(parent ? next_named(parent.first_child(), name) : XmlNode()), name_(name) {}

XmlNode XmlChildRun::next() noexcept {
  const XmlNode r = next_;
  if (r) next_ = next_named(r.next_sibling(), name_);
  return r;
}

XmlChildRun::iterator& XmlChildRun::iterator::operator++() noexcept {
  node_ = next_named(node_.next_sibling(), name_);
  return *this;
}

// Starts at the cursor, so a loop begun after calls to next() covers only the children that
// remain.
XmlChildRun::iterator XmlChildRun::begin() const noexcept {
  iterator it;
  it.node_ = next_;
  it.name_ = name_;
  return it;
}

namespace {

// Calls `piece` for each run of non-white-space characters, at most 16 times.
template <class F>
void for_each_piece(std::string_view text, F&& piece) {
  // The limit of 16 equals NumberList::capacity. The list readers push one value per piece and
  // push_back does no bounds check, so the two numbers belong together.
  std::size_t count = 0;
  std::size_t i = 0;
  std::size_t start = std::string_view::npos;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    bool space;
    if (c < 0x80) {
      space = is_unicode_white_space(c);
    } else {
      const Utf8Char u = decode_utf8(text, i);
      // An invalid byte counts as one non-space character. It stays in its piece, which then fails
      // to parse instead of being split in two.
      len = u.length ? u.length : 1;
      space = u.length && is_unicode_white_space(u.code);
    }
    if (space) {
      if (start != std::string_view::npos) {
        piece(text.substr(start, i - start));
        start = std::string_view::npos;
        if (++count == 16) return;
      }
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  if (start != std::string_view::npos) piece(text.substr(start));
}

// The piece without one leading "+", which from_chars does not take; nothing
// when a second sign follows.
std::optional<std::string_view> strip_plus(std::string_view p) noexcept {
  if (p.empty()) return std::nullopt;
  if (p[0] == '+') {
    p.remove_prefix(1);
    // Without this test "+-5" would lose its plus and be read as -5.
    if (p.empty() || p[0] == '+' || p[0] == '-') return std::nullopt;
  }
  return p;
}

// For a decimal number outside the range of the type: true when it is too
// large (an overflow), false when too small (it rounds to zero). Works from
// the position of the first non-zero digit and the exponent.
bool magnitude_overflows(std::string_view p) noexcept {
  std::size_t i = (!p.empty() && (p[0] == '-' || p[0] == '+')) ? 1 : 0;
  long long int_digits = 0;
  long long leading_frac_zeros = 0;
  bool seen_nonzero = false;
  for (; i < p.size() && p[i] >= '0' && p[i] <= '9'; ++i) {
    if (p[i] != '0') seen_nonzero = true;
    // Leading zeros are not counted, so "0012" has two integer digits.
    if (seen_nonzero) ++int_digits;
  }
  if (i < p.size() && p[i] == '.') {
    for (++i; i < p.size() && p[i] >= '0' && p[i] <= '9'; ++i) {
      if (p[i] != '0') seen_nonzero = true;
      if (!seen_nonzero && int_digits == 0) ++leading_frac_zeros;
    }
  }
  long long exp = 0;
  if (i < p.size() && (p[i] == 'e' || p[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < p.size() && (p[i] == '-' || p[i] == '+')) neg = p[i++] == '-';
    for (; i < p.size() && p[i] >= '0' && p[i] <= '9'; ++i)
      if (exp < 100000) exp = exp * 10 + (p[i] - '0');
    if (neg) exp = -exp;
  }
  // The decimal position of the first non-zero digit. "1e400" gives 400 + 1 = 401, an overflow;
  // "0.001e-400" gives -400 - 2 = -402, which rounds to zero. The sign is enough only because the
  // caller knows the value is out of range.
  const long long exp10 = exp + (int_digits > 0 ? int_digits : -leading_frac_zeros);
  return exp10 > 0;
}

template <class F>
std::optional<F> parse_float_piece(std::string_view piece) noexcept {
  const auto p = strip_plus(piece);
  if (!p) return std::nullopt;
  F v{};
  const char* end = p->data() + p->size();
  const auto r = std::from_chars(p->data(), end, v, std::chars_format::general);
  // Comes before the range test, so trailing text as in "1e400px" is refused even when the number
  // is out of range.
  if (r.ptr != end) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves `v` untouched when out of range, so infinity or zero is built here with
    // the sign of the text.
    const bool negative = (*p)[0] == '-';
    const F mag = magnitude_overflows(*p) ? std::numeric_limits<F>::infinity() : F(0);
    return negative ? -mag : mag;
  }
  if (r.ec != std::errc()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<float> parse_f32_piece(std::string_view piece) noexcept {
  return parse_float_piece<float>(piece);
}
std::optional<double> parse_f64_piece(std::string_view piece) noexcept {
  return parse_float_piece<double>(piece);
}

std::int32_t parse_i32_piece(std::string_view piece) noexcept {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  // Whole integers take this exact path: "3000000000" is clamped to 2147483647. Text such as
  // "2.9", or digits too many for 64 bits, falls through to the double below.
  if (const auto p = strip_plus(piece)) {
    std::int64_t v = 0;
    const char* end = p->data() + p->size();
    // from_chars takes a "-" but no other prefix, and digits only.
    const auto r = std::from_chars(p->data(), end, v, 10);
    if (r.ec == std::errc() && r.ptr == end) return static_cast<std::int32_t>(std::clamp(v, lo, hi));
  }
  const auto d = parse_f64_piece(piece);
  if (!d) return 0;
  return saturating_cast<std::int32_t>(*d);
}

namespace {

// Skips sign, point and leading zeros and stops at the exponent; trailing zeros count. "0.00120e5"
// has three.
std::size_t significant_digits(std::string_view piece) noexcept {
  std::size_t n = 0;
  bool leading = true;
  for (char c : piece) {
    if (c == 'e' || c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (c == '0' && leading) continue;
    leading = false;
    ++n;
  }
  return n;
}

// NaN stands for "no long form": "0.5" gives NaN, while "0.1234567891", with ten digits, gives its
// double.
double long_form_of(std::string_view piece) noexcept {
  const auto v = significant_digits(piece) > 9 ? parse_f64_piece(piece) : std::nullopt;
  return v && std::isfinite(*v) ? *v : std::numeric_limits<double>::quiet_NaN();
}

// An overflow becomes 0 rather than the largest float, so "1e50" gives 0.
float float_of(std::string_view piece) noexcept {
  const auto v = parse_f32_piece(piece);
  return v && std::isfinite(*v) ? *v : 0.0f;
}

}  // namespace

NumberList<double> parse_long_float_list(std::string_view text) noexcept {
  NumberList<double> out;
  // Pushes an entry for each piece, NaN included, so index i here matches index i of
  // parse_float_list.
  for_each_piece(text, [&](std::string_view piece) { out.push_back(long_form_of(piece)); });
  return out;
}

FloatList parse_float_list(std::string_view text) noexcept {
  FloatList out;
  for_each_piece(text, [&](std::string_view piece) { out.push_back(float_of(piece)); });
  return out;
}

FloatListWithLongForm parse_float_list_with_long_form(std::string_view text) noexcept {
  FloatListWithLongForm out;
  for_each_piece(text, [&](std::string_view piece) {
    out.values.push_back(float_of(piece));
    out.long_form.push_back(long_form_of(piece));
  });
  return out;
}

IntList parse_int_list(std::string_view text) noexcept {
  IntList out;
  // An unreadable piece keeps its place: "5 x 7" gives 5, 0, 7.
  for_each_piece(text, [&](std::string_view piece) { out.push_back(parse_i32_piece(piece)); });
  return out;
}

// `raw` goes out unescaped, so a quote or "<" in it would break the element; append_v_text is for
// free text.
void append_v(std::string& out, std::string_view tag, std::string_view raw) {
  out += '<';
  out += tag;
  out += " v=\"";
  out += raw;
  out += "\"/>";
}

void append_v_text(std::string& out, std::string_view tag, std::string_view text) {
  out += '<';
  out += tag;
  out += " v=\"";
  append_xml_escape_attr(out, text);
  out += "\"/>";
}

void append_v_uid(std::string& out, std::string_view tag, std::uint64_t uid) {
  out += '<';
  out += tag;
  out += " v=\"";
  append_u64(out, uid);
  out += "\"/>";
}


void append_option(std::string& out, std::string_view name, std::string_view value) {
  out += "<option>";
  append_v_text(out, "name", name);
  append_v_text(out, "value", value);
  out += "</option>";
}

}  // namespace olv
