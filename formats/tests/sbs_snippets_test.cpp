/*
 * Checks how an SBS package held in a string becomes a list of snippets, one per usable titled
 * frame, and how package references resolve to the alias of a dependency. Small string builders
 * produce frames, graph nodes and function nodes, and one larger builder joins them into a shared
 * package that covers both kept and dropped cases. The tests pass that text to the reader through
 * a thin wrapper and compare titles, node kinds and node order. Since membership and order both
 * follow from coordinates, moving a node or resizing a frame in the shared package changes the
 * expected lists.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/sbs/snippets.hpp"

namespace olv {
namespace sbs_snippets_test {

// Views the characters as bytes without copying them, so the text must stay alive for the whole
// call; a temporary string argument does. The alias is the package's own location, against which
// relative dependency file names are resolved.
std::expected<std::vector<SbsSnippet>, FormatError> read(std::string_view text,
                                                         std::string_view alias = "sbs://sub/snips.sbs",
                                                         SbsFilterNodeLookup lookup = nullptr) {
  return read_sbs_snippets(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), alias,
                           lookup);
}

// The arguments are pasted in unescaped, so a title holding a quote or an ampersand would break
// the XML.
std::string frame(std::string_view title, std::string_view pos, std::string_view size) {
  return "<GUIObject><type v=\"COMMENT\"/><title v=\"" + std::string(title) + "\"/><GUILayout><gpos v=\"" +
         std::string(pos) + "\"/><size v=\"" + std::string(size) + "\"/></GUILayout></GUIObject>";
}
// An empty position leaves out the whole layout element, which gives a node with no position
// rather than one with an empty value.
std::string comp(std::string_view pos, std::string_view impl) {
  std::string layout = pos.empty() ? "" : "<GUILayout><gpos v=\"" + std::string(pos) + "\"/></GUILayout>";
  return "<compNode>" + layout + "<compImplementation>" + std::string(impl) + "</compImplementation></compNode>";
}
// The extra data is raw XML placed after the layout; plain operators leave it empty.
std::string param_node(std::string_view pos, std::string_view op, std::string_view data = "") {
  return "<paramNode><function v=\"" + std::string(op) + "\"/><GUILayout><gpos v=\"" + std::string(pos) +
         "\"/></GUILayout>" + std::string(data) + "</paramNode>";
}

// Knows a single filter, yet the bitmap node still reaches the result, because it is expected as a
// bitmap snippet and not as a looked-up filter.
std::optional<std::string> node_of(std::string_view filter) {
  if (filter == "blend") return "blend";
  return std::nullopt;
}

std::string library_package() {
  // Longer than the 128 characters expected back, so the operator name has to be cut.
  const std::string long_op(200, 'o');
  // Uid 1000000001 names the package itself and 1000000002 a file one directory up, so the two
  // resolve to different aliases. Input 77 is declared with type 2 and input 78 is not declared at
  // all. Dropped on purpose are the reference to dependency 999, the output at 5000 5000 outside
  // every frame, the output without a position and the unknown element at 700 700.
  return "<?xml version=\"1.0\"?><package><identifier v=\"snips\"/><dependencies>"
         "<dependency><filename v=\"?himself\"/><uid v=\"1000000001\"/></dependency>"
         "<dependency><filename v=\"../functions.sbs\"/><uid v=\"1000000002\"/></dependency>"
         "</dependencies><content><graph><identifier v=\"g\"/>"
         "<paraminputs><paraminput><uid v=\"77\"/><type v=\"2\"/></paraminput></paraminputs>"
         "<compNodes>" +
         comp("150 150 0", "<compFilter><filter v=\"blend\"/></compFilter>") +
         comp("300 300", "<compFilter><filter v=\"bitmap\"/><parameters><parameter><name v=\"bitmapresourcepath\"/>"
                         "<paramValue><constantValueString v=\"pkg:///Resources/wood.png?dependency=1000000001\"/>"
                         "</paramValue></parameter></parameters></compFilter>") +
         comp("500 50", "<compInstance><path v=\"pkg:///noises/perlin?dependency=1000000001\"/><outputBridgings>"
                        "<outputBridging><identifier v=\"height\"/></outputBridging></outputBridgings></compInstance>") +
         comp("510 60", "<compInstance><path v=\"pkg:///x?dependency=999\"/></compInstance>") +
         comp("400 50", "<compInputBridge><entry v=\"77\"/></compInputBridge>") +
         comp("400 60", "<compInputBridge><entry v=\"78\"/></compInputBridge>") +
         comp("600 600", "<compOutputBridge/>") + comp("5000 5000", "<compOutputBridge/>") +
         comp("", "<compOutputBridge/>") + comp("700 700", "<somethingElse/>") +
         "</compNodes><GUIObjects>" + frame("Big", "0 0", "1000 1000") + frame("  ", "0 0", "9 9") +
         frame("Small", "100 100", "200 200") + frame("Empty", "2000 2000", "10 10") +
         frame("Flat", "0 0", "10 0") +
         "</GUIObjects></graph>"
         "<function><identifier v=\"f\"/><paramValue><dynamicValue><paramNodes>" +
         param_node("20 5", "add") + param_node("10 5", "mul") + param_node("0 1", long_op) +
         param_node("30 9", "instance",
                    "<funcDatas><funcData><name v=\"instance\"/><constantValue><constantValueString "
                    "v=\"pkg:///Functions/Math/oneminus?dependency=1000000002\"/></constantValue></funcData></funcDatas>") +
         "</paramNodes><GUIObjects>" + frame("Maths", "0 0", "100 100") +
         "</GUIObjects></dynamicValue></paramValue></function></content></package>";
}

TEST(SbsSnippets, OneSnippetPerTitledFrameWithTheNodesInside) {
  auto s = read(library_package(), "sbs://sub/snips.sbs", node_of);
  ASSERT_TRUE(s) << s.error().message;
  // Five graph frames lose the blank title and the one with zero height, leaving three; the
  // function's frame makes four. A frame without nodes is kept.
  ASSERT_EQ(s->size(), 4u);
  const SbsSnippet& big = (*s)[0];
  EXPECT_EQ(big.title, "Big");
  EXPECT_FALSE(big.is_function);
  // Sorted by y then x; the bridge of an unknown input is a colour input.
  EXPECT_EQ(big.nodes, (std::vector<SbsSnippetNode>{
                           SbsSnippetBridge{"input_grayscale"},
                           SbsSnippetGraphRef{"noises/perlin", "sbs://sub/snips.sbs", {"height"}},
                           SbsSnippetBridge{"input_color"},
                           SbsSnippetBridge{"output"},
                       }));
  // The smaller of two nested frames wins, edges included.
  EXPECT_EQ((*s)[1].title, "Small");
  // Small spans 100 to 300 on both axes, so the bitmap at 300 300 lies exactly on its corner and
  // still belongs to it. Big covers both nodes too but must not list them.
  EXPECT_EQ((*s)[1].nodes, (std::vector<SbsSnippetNode>{SbsSnippetFilter{"blend", "blend"},
                                                         SbsSnippetBitmap{"Resources/wood.png"}}));
  // Without a lookup of its own the reader maps filters through the SBS filter table.
  auto table = read(library_package(), "sbs://sub/snips.sbs", nullptr);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)[1].nodes, (*s)[1].nodes);
  EXPECT_EQ((*s)[2].title, "Empty");
  EXPECT_TRUE((*s)[2].nodes.empty());

  const SbsSnippet& maths = (*s)[3];
  EXPECT_TRUE(maths.is_function);
  // Positions order these as well: y 1, then y 5 with x 10 before x 20, then y 9, although the XML
  // lists add first.
  EXPECT_EQ(maths.nodes, (std::vector<SbsSnippetNode>{
                             SbsSnippetFunctionOp{std::string(128, 'o')},
                             SbsSnippetFunctionOp{"mul"},
                             SbsSnippetFunctionOp{"add"},
                             SbsSnippetFunctionRef{"Functions/Math/oneminus", "sbs://functions.sbs"},
                         }));
}

TEST(SbsSnippets, PackagesWithoutFramesAndBadPackages) {
  auto none = read("<package><content><graph><compNodes>" + comp("1 1", "<compOutputBridge/>") +
                   "</compNodes></graph></content></package>");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // The alias has one directory, so the first step up reaches the library root and the second
  // leaves it. The whole read fails even though no node uses this dependency.
  auto escaping = read("<package><dependencies><dependency><filename v=\"../../x.sbs\"/><uid v=\"5\"/>"
                       "</dependency></dependencies></package>");
  ASSERT_FALSE(escaping);
  EXPECT_EQ(escaping.error(), FormatError::package("SBS reference escapes its library directory"));

  // Element names are case-sensitive, and an unclosed root is an error rather than an empty list.
  EXPECT_FALSE(read("<Package/>"));
  EXPECT_FALSE(read("<package>"));
}

TEST(SbsSnippets, PackageReferences) {
  const SbsDependencyAliases deps{{"1", "sbs://a.sbs"}};
  using R = std::optional<std::pair<std::string, std::string>>;
  // The dependency is found behind another query parameter, and the trailing slash is cut from the
  // path.
  EXPECT_EQ(parse_pkg_reference("pkg:///x/y/?a=b&dependency=1", deps), (R{{"x/y", "sbs://a.sbs"}}));
  // No result for a uid missing from the map, and below for an empty path, an absent dependency
  // parameter and a prefix with two slashes instead of three.
  EXPECT_EQ(parse_pkg_reference("pkg:///x?dependency=2", deps), std::nullopt);
  EXPECT_EQ(parse_pkg_reference("pkg:///?dependency=1", deps), std::nullopt);
  EXPECT_EQ(parse_pkg_reference("pkg:///x", deps), std::nullopt);
  EXPECT_EQ(parse_pkg_reference("pkg://x?dependency=1", deps), std::nullopt);
}

}  // namespace sbs_snippets_test
}  // namespace olv
