// XML conventions of SBS documents and the child lookups of the readers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "formats/sbs/child_lookups.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {
namespace sbs_xml_test {

// A parsed fragment; the document must outlive the nodes taken from it.
struct Doc {
  pugi::xml_document doc;
  // A constructor cannot use the fatal assertions of GoogleTest, so a parse failure is recorded
  // and the test carries on with whatever was built.
  explicit Doc(const std::string& text) {
    const auto r = doc.load_string(text.c_str());
    EXPECT_TRUE(r) << r.description() << " in " << text;
  }
  // Returns a light handle into the document, not a copy of the element.
  XmlNode root() const { return doc.document_element(); }
};

std::string xml_escape_attr(std::string_view text) {
  std::string out;
  append_xml_escape_attr(out, text);
  return out;
}

TEST(SbsXml, EscapeAttributeTable) {
  // Tab, line feed and carriage return need numeric references, because an XML parser turns the
  // raw characters into spaces inside an attribute.
  EXPECT_EQ(xml_escape_attr("a\tb\nc\rd\"e'f&g<h>i"), "a&#9;b&#10;c&#13;d&quot;e&apos;f&amp;g&lt;h&gt;i");
  // XML 1.0 cannot hold these control characters even as references, so they are dropped.
  EXPECT_EQ(xml_escape_attr("x\x01y\x1Fz"), "xyz");
  // The literals are split because b and c are hex digits and would otherwise be read as part of
  // the escape before them.
  EXPECT_EQ(xml_escape_attr("a\xEF\xBF\xBF" "b\xEF\xBF\xBE" "c"), "abc");  // U+FFFF, U+FFFE dropped
  EXPECT_EQ(xml_escape_attr("\x7F" "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"), "\x7F" "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5");
  EXPECT_EQ(xml_escape_attr(""), "");
  // A stray byte would make the whole file unreadable; it becomes U+FFFD.
  EXPECT_EQ(xml_escape_attr("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(SbsXml, EscapedValueReadsBackUnchanged) {
  const std::string texts[] = {"plain", "tab\there", "lines\n\r\nend", "<&'\">", " lead and trail ",
                               "\xC3\xA9\xE2\x80\xA8", "ctl\x02gone"};
  for (const std::string& t : texts) {
    Doc d("<e><identifier v=\"" + xml_escape_attr(t) + "\"/></e>");
    std::string expected = t;
    // The control character is lost on writing, so it is removed from the expected text too;
    // everything else, outer spaces included, must survive.
    std::erase(expected, '\x02');
    EXPECT_EQ(xml_child_v_attr(d.root(), "identifier"), expected) << t;
  }
}

TEST(SbsXml, ChildLookupsUseLocalNamesAndFirstChildOnly) {
  Doc d(
      "<e xmlns:s='u'>text<!--c--><?pi x?><s:gpos/><gpos v='2'/><name v=''/>"
      "<deep><uid v='9'/></deep><x x:v='1' xmlns:x='n'/></e>");
  const XmlNode e = d.root();
  // The pugixml lookup needs the full prefixed name, while the helper strips the prefix.
  EXPECT_EQ(xml_local_name(e.child("s:gpos")), "gpos");
  // The first gpos (prefixed) has no v: nothing, although the second has one.
  EXPECT_EQ(xml_child_v_attr(e, "gpos"), std::nullopt);
  EXPECT_EQ(xml_child_v_attr(e, "name"), std::string_view(""));  // present and empty
  EXPECT_EQ(xml_child_v_attr(e, "uid"), std::nullopt);           // grandchildren are not searched
  EXPECT_EQ(xml_child_v_attr(e, "x"), std::nullopt);             // a v with a namespace does not count
  EXPECT_EQ(xml_child_v_attr(e, "GPOS"), std::nullopt);          // names are case-sensitive
  std::vector<std::string> names;
  // A run matches on the local name, so it yields the prefixed and the plain element in document
  // order.
  for (XmlNode c : XmlChildRun(e, "gpos")) names.push_back(c.name());
  EXPECT_EQ(names, (std::vector<std::string>{"s:gpos", "gpos"}));
  // A null parent gives an empty run, so callers can chain lookups without testing for the parent
  // first.
  EXPECT_EQ(XmlChildRun(XmlNode(), "gpos").begin(), XmlChildRun(XmlNode(), "gpos").end());
}

TEST(SbsXml, FloatLists) {
  struct Case {
    std::string text;
    std::vector<float> want;
  };
  // A piece that is not a finite float becomes 0 but keeps its place, so later values do not
  // shift: the first text has five pieces and gives five numbers, with 1e39 being too large for a
  // float.
  const Case cases[] = {
      {"1 2.5 x nan 1e39", {1, 2.5f, 0, 0, 0}},
      {"", {}},
      {" \t\n ", {}},
      {"1,2", {0}},  // a comma joins two numbers into one piece
      {"+3 -4.5e1 .5 inf -1e-50", {3, -45, 0.5f, 0, -0.0f}},
      {"1\xC2\xA0" "2\xE3\x80\x80" "3", {1, 2, 3}},  // Unicode white space separates
      {"0x10 1e 1e+2 ++1 +-1", {0, 0, 100, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_float_list(c.text).to_vector(), c.want) << c.text;
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += std::to_string(i) + " ";
  const FloatList l = parse_float_list(twenty);
  // The list holds at most 16 values; of the twenty given, the first 16 are kept and the rest
  // ignored.
  ASSERT_EQ(l.size(), 16u);
  EXPECT_EQ(l[15], 16.0f);
}

TEST(SbsXml, IntLists) {
  struct Case {
    std::string text;
    std::vector<std::int32_t> want;
  };
  // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. Values out of range stop at
  // the nearest 32-bit limit, and so do infinities, unlike in the float lists, where they become
  // 0. Text that is no number, and nan, give 0.
  const Case cases[] = {
      {"+7 -3 2.9 abc 99999999999", {7, -3, 2, 0, 2147483647}},
      {"-2.9 1e12 -1e12 1e3 nan inf -inf", {-2, 2147483647, -2147483648, 1000, 0, 2147483647, -2147483648}},
      {"99999999999999999999999 -99999999999999999999999", {2147483647, -2147483648}},
      {"1e400 1e-400 007", {2147483647, 0, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_int_list(c.text).to_vector(), c.want) << c.text;
}

TEST(SbsChildLookups, FindByValue) {
  Doc d(
      "<deps><dependency><filename v='a'/></dependency><dependency><uid v=''/><filename v='b'/></dependency>"
      "<dependency><uid v='7'/><filename v='c'/></dependency><other><uid v='8'/></other></deps>");
  const XmlNode e = d.root();
  // An empty uid matches only an element whose uid is present and empty, so the first dependency,
  // which has none, is passed over.
  EXPECT_EQ(xml_child_v_attr(find_child_by_uid(XmlChildRun(e, "dependency"), ""), "filename"), "b");
  EXPECT_EQ(xml_child_v_attr(find_child_by_uid(XmlChildRun(e, "dependency"), "7"), "filename"), "c");
  // Uid 8 exists, but under an element of another name, which the run does not visit.
  EXPECT_FALSE(find_child_by_uid(XmlChildRun(e, "dependency"), "8"));
  EXPECT_FALSE(find_child_by_uid(XmlChildRun(e, "missing"), "7"));

  Doc p(
      "<parameters><parameter><name v='outputsize'/></parameter><parameter><name v='quality'/></parameter>"
      "<parameter><name v='tiling'/></parameter><parameter><name v='Format'/></parameter>"
      "<parameter/><parameter><name v='bitmapresourcepath'/></parameter></parameters>");
  // The run is a cursor that each call moves forward, so repeated calls walk the list until a null
  // node ends the loop. Outputsize, quality and tiling are skipped; a parameter without a name is
  // still returned.
  XmlChildRun run(p.root(), "parameter");
  std::vector<std::string> names;
  while (XmlNode c = next_non_base_parameter(run))
    names.emplace_back(xml_child_v_attr(c, "name").value_or("<none>"));
  EXPECT_EQ(names, (std::vector<std::string>{"Format", "<none>", "bitmapresourcepath"}));
  // Takes a fresh run, as the loop above has used up the other one.
  EXPECT_TRUE(find_bitmap_path_parameter(XmlChildRun(p.root(), "parameter")));
}

TEST(SbsChildLookups, OutputTypesAndSizes) {
  // A type must be plain unsigned decimal text that fits 32 bits; a trailing space, a minus sign,
  // a lone plus, empty text or 4294967296 falls back to 1. Uid 1 appears twice and the later value
  // wins, while an output without a uid is stored under the empty key.
  Doc d(
      "<n><compOutput><uid v='1'/><comptype v='+2'/></compOutput><compOutput><uid v='2'/><comptype v='2 '/></compOutput>"
      "<compOutput><uid v='3'/><comptype v='-2'/></compOutput><compOutput><uid v='4'/><comptype v=''/></compOutput>"
      "<compOutput><uid v='5'/><comptype v='4294967296'/></compOutput><compOutput><uid v='6'/><comptype v='+'/></compOutput>"
      "<compOutput><uid v='1'/><comptype v='4294967295'/></compOutput><compOutput><comptype v='3'/></compOutput></n>");
  OutputTypeMap types;
  collect_comp_output_types(XmlChildRun(d.root(), "compOutput"), types);
  const OutputTypeMap want{{"1", 4294967295u}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}, {"6", 1}, {"", 3}};
  EXPECT_EQ(types, want);

  struct Case {
    std::string text;
    std::int32_t want;
  };
  // Numbers are trimmed and clamped to 4 through 13, so 3 gives 4 and 20 gives 13. Text that does
  // not parse as an integer gives 10, and so does one too long for the type, which is not clamped
  // to 13.
  const Case sizes[] = {{"11", 11}, {" 12\t", 12}, {"+3", 4}, {"-7", 4}, {"20", 13},
                        {"abc", 10}, {"", 10}, {"99999999999999999999", 10}, {"+-5", 10}, {"1.5", 10}};
  for (const Case& c : sizes) EXPECT_EQ(parse_log2_size_component(c.text), c.want) << c.text;
}

TEST(SbsChildLookups, PositionsCommentsAndConstants) {
  Doc d(
      "<c><compNode><GUILayout><gpos v='1'/></GUILayout></compNode>"
      "<compNode><GUILayout><gpos v='3 4 5'/></GUILayout></compNode><compNode/></c>");
  XmlChildRun nodes(d.root(), "compNode");
  // The first node has a single coordinate and is skipped; the second uses the first two of its
  // three. The node after it has no layout, so the next call on the same run finds nothing.
  const auto p = next_positioned_child(nodes);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 3.0f);
  EXPECT_EQ(p->y, 4.0f);
  EXPECT_FALSE(next_positioned_child(nodes));

  const std::string long_title(300, 'T');
  const auto object = [](std::string type, std::string title, std::string gpos, std::string size) {
    return "<GUIObject><type v='" + type + "'/><title v='" + title + "'/><GUILayout><gpos v='" + gpos +
           "'/><size v='" + size + "'/></GUILayout></GUIObject>";
  };
  // The first five objects are passed over in turn for a blank title, zero width, a position with
  // one number, a lowercase type and a width that is not a number. The sixth has its title trimmed
  // and its third coordinate ignored.
  Doc g("<GUIObjects>" + object("COMMENT", "   ", "0 0", "1 1") + object("COMMENT", "a", "0 0", "0 10") +
        object("COMMENT", "b", "1", "1 1") + object("comment", "c", "0 0", "1 1") +
        object("COMMENT", "d", "0 0", "nan 1") + object("COMMENT", " Note ", "1 2 3", "4 5") +
        object("COMMENT", long_title + "\xC3\xA9", "0 0", "1 1") + "</GUIObjects>");
  XmlChildRun objects(g.root(), "GUIObject");
  EXPECT_EQ(next_comment_object(objects), (CommentObject{"Note", 1, 2, 4, 5}));
  const auto cut = next_comment_object(objects);
  ASSERT_TRUE(cut);
  // The title has 300 letters before its accented one, so the cut at 256 falls among the plain
  // letters.
  EXPECT_EQ(cut->text, std::string(256, 'T'));
  EXPECT_FALSE(next_comment_object(objects));

  // Only the third parameter counts: the first has a nested paramValue ahead of its constant and
  // the second has no name. An empty name is accepted, as it differs from a missing one.
  Doc k(
      "<ps><parameter><name v='a'/><paramValue><paramValue/><constantValueFloat1 v='1'/></paramValue></parameter>"
      "<parameter><paramValue><constantValueFloat1 v='2'/></paramValue></parameter>"
      "<parameter><name v=''/><paramValue><constantValueFloat3 v='1 2 3'/></paramValue></parameter></ps>");
  XmlChildRun params(k.root(), "parameter");
  const auto nc = next_constant_parameter(params);
  ASSERT_TRUE(nc);
  EXPECT_EQ(nc->name, "");
  EXPECT_EQ(nc->value, Value::of_float3({1, 2, 3}));
  EXPECT_FALSE(next_constant_parameter(params));

  Doc b("<o><outputBridging/><outputBridging><identifier v='x'/></outputBridging><outputBridging><identifier v='y'/></outputBridging></o>");
  // A bridging without an identifier does not end the search; the next one that has it supplies
  // the result.
  EXPECT_EQ(first_child_identifier(XmlChildRun(b.root(), "outputBridging")), "x");
  // Both ports get the same name, whichever way the flag is set.
  EXPECT_EQ(output_port_pairs({{"7", true}, {"9", false}}),
            (std::vector<OutputPortPair>{{"7", "output"}, {"9", "output"}}));
  EXPECT_EQ(default_graph_output().identifier, "output");
  EXPECT_EQ(default_graph_output().usage.identifier(), "any");
}

}  // namespace sbs_xml_test
}  // namespace olv
