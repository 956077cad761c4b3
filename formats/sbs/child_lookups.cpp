/*
 * Searches runs of sibling XML elements and turns the values found there into views, numbers and
 * small records. Functions that take the run by value work on their own copy of the cursor, while
 * the next_ functions take it by reference and leave it behind the child they return, so a caller
 * repeats them until they give nothing. The number parsers answer bad text with nothing or with a
 * default instead of an error. No state is kept between calls. Results that are string views or
 * hold them depend on the text they point into staying alive.
 */
#include "formats/sbs/child_lookups.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/text.hpp"
#include "formats/sbs/constant.hpp"

namespace olv {

bool is_sbs_base_parameter_name(std::string_view name) noexcept {
  static constexpr std::array<std::string_view, 7> names{
      "format", "tiling", "quality", "pixelsize", "outputsize", "randomseed", "pixelratio"};
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

namespace {

template <class Pred>
XmlNode find_in_run(XmlChildRun run, Pred&& pred) noexcept {
  // A null node marks the end of the run, so it ends the loop, and the null node returned below
  // means "not found".
  for (XmlNode c = run.next(); c; c = run.next())
    if (pred(c)) return c;
  return {};
}

}  // namespace

XmlNode find_child_by_uid(XmlChildRun run, std::string_view uid) noexcept {
  // An absent value compares unequal to every string, the empty one included, so looking for ""
  // finds only a child whose uid is present and empty.
  return find_in_run(run, [&](XmlNode c) { return xml_child_v_attr(c, "uid") == uid; });
}

XmlNode find_child_by_name(XmlChildRun run, std::string_view name) noexcept {
  return find_in_run(run, [&](XmlNode c) { return xml_child_v_attr(c, "name") == name; });
}

XmlNode find_bitmap_path_parameter(XmlChildRun run) noexcept {
  return find_child_by_name(run, "bitmapresourcepath");
}

XmlNode next_non_base_parameter(XmlChildRun& run) noexcept {
  // A child without a name is compared as "", which is not in the list, so it is returned and the
  // caller has to cope with the missing name.
  for (XmlNode c = run.next(); c; c = run.next())
    if (!is_sbs_base_parameter_name(xml_child_v_attr(c, "name").value_or(std::string_view())))
      return c;
  return {};
}

std::optional<std::string_view> first_child_identifier(XmlChildRun run) noexcept {
  for (XmlNode c = run.next(); c; c = run.next())
    if (auto id = xml_child_v_attr(c, "identifier")) return id;
  return std::nullopt;
}

std::optional<std::pair<float, float>> gui_layout_position(XmlNode element) noexcept {
  const auto gpos = xml_child_v_attr(xml_find_child(element, "GUILayout"), "gpos");
  if (!gpos) return std::nullopt;
  const FloatList n = parse_float_list(*gpos);
  // "150 140 0" gives (150, 140) and the third number is ignored; a text with a single number
  // counts as no position at all.
  if (n.size() < 2) return std::nullopt;
  return std::pair{n[0], n[1]};
}

std::optional<PositionedChild> next_positioned_child(XmlChildRun& run) noexcept {
  for (XmlNode c = run.next(); c; c = run.next())
    if (const auto p = gui_layout_position(c)) return PositionedChild{c, p->first, p->second};
  return std::nullopt;
}

namespace {

std::optional<CommentObject> comment_object(XmlNode c) {
  if (xml_child_v_attr(c, "type") != "COMMENT") return std::nullopt;
  const auto title = xml_child_v_attr(c, "title");
  if (!title) return std::nullopt;
  const XmlNode layout = xml_find_child(c, "GUILayout");
  const auto gpos = xml_child_v_attr(layout, "gpos");
  const auto size = xml_child_v_attr(layout, "size");
  if (!gpos || !size) return std::nullopt;
  const FloatList p = parse_float_list(*gpos);
  const FloatList s = parse_float_list(*size);
  if (p.size() < 2 || s.size() < 2) return std::nullopt;
  // Trimming comes before the emptiness test and the cut, so a title of blanks is refused and
  // leading blanks do not use up the 256 characters.
  const std::string_view text = trim_unicode(*title);
  if (text.empty()) return std::nullopt;
  // Written as "not greater than zero" so that a NaN size is refused too; a test for "less or
  // equal" would let it through.
  if (!(s[0] > 0.0f) || !(s[1] > 0.0f)) return std::nullopt;
  return CommentObject{std::string(first_chars(text, 256)), p[0], p[1], s[0], s[1]};
}

}  // namespace

std::string_view first_chars(std::string_view s, std::size_t max) noexcept {
  std::size_t i = 0;
  for (std::size_t n = 0; i < s.size() && n < max; ++n) {
    const Utf8Char u = decode_utf8(s, i);
    // A length of 0 still moves on by one byte, otherwise an undecodable byte would hold the loop
    // in place. The cut falls between characters: for "aé" a maximum of 1 keeps one byte and a
    // maximum of 2 keeps all three.
    i += u.length ? u.length : 1;
  }
  return s.substr(0, i);
}

std::optional<CommentObject> next_comment_object(XmlChildRun& run) {
  for (XmlNode c = run.next(); c; c = run.next())
    if (auto o = comment_object(c)) return o;
  return std::nullopt;
}

std::optional<NamedConstant> next_constant_parameter(XmlChildRun& run) {
  for (XmlNode c = run.next(); c; c = run.next()) {
    const auto name = xml_child_v_attr(c, "name");
    if (!name) continue;
    const XmlNode pv = xml_find_child(c, "paramValue");
    if (!pv) continue;
    if (auto k = read_first_constant_value(pv)) return NamedConstant{*name, constant_to_value(*k)};
  }
  return std::nullopt;
}

std::optional<std::uint32_t> parse_u32_decimal(std::string_view t) noexcept {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  // After the optional "+" a digit must follow, so "++5", "+-5" and "-1" are refused before the
  // conversion.
  if (t.empty() || t[0] < '0' || t[0] > '9') return std::nullopt;
  std::uint32_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  // The whole text has to be used up: "12a" stops early and 4294967296 is out of range, and both
  // give nothing.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::uint32_t parse_comptype(std::optional<std::string_view> text) noexcept {
  return text ? parse_u32_decimal(*text).value_or(1) : 1;
}

void collect_comp_output_types(XmlChildRun run, OutputTypeMap& types) {
  for (XmlNode c = run.next(); c; c = run.next()) {
    // The map's keys are views, so the text behind the uids must outlive the map. Children without
    // a uid share the empty key.
    const std::string_view key = xml_child_v_attr(c, "uid").value_or(std::string_view());
    types.insert_or_assign(key, parse_comptype(xml_child_v_attr(c, "comptype")));
  }
}

std::int32_t parse_log2_size_component(std::string_view text) noexcept {
  std::string_view t = trim_unicode(text);
  if (!t.empty() && t[0] == '+') {
    t.remove_prefix(1);
    // The conversion below accepts a minus sign of its own, so "+-5" would pass as -5 without this
    // test.
    if (t.empty() || t[0] == '-') return 10;
  }
  // Read as 64 bits so that a value too big for 32 bits is still clamped: "5000000000" gives 13,
  // "11" stays 11 and "-2" gives 4. A number beyond 64 bits fails to convert and gives 10.
  std::int64_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return 10;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 4, 13));
}

std::vector<OutputPortPair> output_port_pairs(const std::vector<SbsCompOutputRecord>& outputs) {
  std::vector<OutputPortPair> pairs;
  pairs.reserve(outputs.size());
  // Every pair has the same port name, so several outputs of one node differ by uid alone.
  for (const SbsCompOutputRecord& o : outputs) pairs.push_back({o.uid, "output"});
  return pairs;
}

GraphOutputDefault default_graph_output() { return {"output", Usage{}}; }

}  // namespace olv
