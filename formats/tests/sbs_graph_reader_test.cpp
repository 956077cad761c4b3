// Reading package content and graphs: folders and embedded resources, exposed
// inputs, the graph header, nodes, wires and their repair, filter parameters,
// package references.
#include <gtest/gtest.h>

#include <zlib.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "formats/file_names.hpp"
#include "formats/sbs/constant.hpp"
#include "formats/sbs/embedded_data.hpp"
#include "formats/sbs/filter_parameters.hpp"
#include "formats/sbs/graph_reader.hpp"
#include "formats/sbs/package_reader.hpp"
#include "formats/sbs/package_references.hpp"
#include "formats/sbs/package_writer.hpp"
#include "formats/sbs/param_inputs.hpp"
#include "formats/sbs/parameter_reader.hpp"

namespace olv {
namespace sbs_graph_reader_test {

// Without a loader, tests can use embedded data only. Warnings are left in the result for the test
// to compare, while a failed read is reported here.
SbsPackageRead read(const std::string& text, const SbsResourceLoader& loader = {}) {
  auto r = read_sbs_package(text, "p.sbs", loader);
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? std::move(*r) : SbsPackageRead{};
}

std::string package(const std::string& content) { return "<package><content>" + content + "</content></package>"; }

// Groups nest by passing one group as the content of another. The identifier is written even when
// it is blank, which is not the same as a group with no identifier element.
std::string group(const std::string& id, const std::string& content) {
  return "<group><identifier v='" + id + "'/><content>" + content + "</content></group>";
}

std::string graph(const std::string& id, const std::string& inner = "") {
  return "<graph><identifier v='" + id + "'/>" + inner + "</graph>";
}

// `extra` goes before the source and takes elements such as `type`, `format` or `filepath`.
std::string resource(const std::string& id, const std::string& source, const std::string& extra = "") {
  return "<resource><identifier v='" + id + "'/>" + extra + "<source>" + source + "</source></resource>";
}

// `datalength` stays 0 whatever the data holds. Resources built this way still load in full,
// because the length that counts is the one packed into the data itself.
std::string embedded(const std::string& strdata) {
  return "<binembedded><datalength v='0'/><strdata v='" + strdata + "'/></binembedded>";
}

// Base64 of a declared length followed by the zlib stream of `bytes`.
std::string packed(std::uint32_t declared, const std::string& bytes) {
  // Four bytes for the length, then as much room as zlib could need in the worst case.
  std::vector<std::uint8_t> out(4 + compressBound(bytes.size()));
  // The length is stored with its highest byte first: 200001 becomes 00 03 0D 41. It is taken from
  // the caller and not from `bytes`, so a test can declare a false length.
  out[0] = static_cast<std::uint8_t>(declared >> 24);
  out[1] = static_cast<std::uint8_t>(declared >> 16);
  out[2] = static_cast<std::uint8_t>(declared >> 8);
  out[3] = static_cast<std::uint8_t>(declared);
  // zlib reads `n` as the room available after the length and replaces it with the size of the
  // stream it wrote.
  uLongf n = out.size() - 4;
  EXPECT_EQ(compress2(out.data() + 4, &n, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 6), Z_OK);
  // Cuts off the unused worst-case room; otherwise stray zero bytes would follow the stream.
  out.resize(4 + n);
  std::string s;
  append_base64(s, out);
  return s;
}

std::vector<std::string> graph_paths(const PackageDocument& doc) {
  std::vector<std::string> p;
  for (const Graph& g : doc.graphs) p.push_back(g.path());
  return p;
}

TEST(SbsContentItems, FolderWalkOrderAndDepth) {
  // `C` stands after the group `F` and must come after `F/B`, so graphs cannot be gathered level
  // by level.
  const auto r = read(package(graph("A") + group("F", graph("B")) + graph("C") + group("F1", graph("x")) +
                              group("F2", graph("y"))));
  // Each group is read where it stands.
  EXPECT_EQ(graph_paths(r.document), (std::vector<std::string>{"A", "F/B", "C", "F1/x", "F2/y"}));

  std::string nested = graph("deep");
  // Wraps from the inside out and gives 65 groups, one more than the depth that is read.
  for (int level = 65; level >= 1; --level) nested = group("L", nested);
  const auto d = read(package(nested));
  // The first 64 levels become folders. The last is skipped together with its content, so the
  // graph inside is lost and just the folder is named in the warning.
  EXPECT_EQ(d.document.folders.size(), 64u);
  // 64 letters and the 63 slashes between them make 127 characters.
  EXPECT_EQ(d.document.folders.back().size(), 64u * 2 - 1);
  std::string path65 = "L";
  for (int i = 1; i < 65; ++i) path65 += "/L";
  EXPECT_EQ(d.warnings, (std::vector<std::string>{"excessively nested folder `" + path65 + "` was skipped"}));
  EXPECT_TRUE(d.document.graphs.empty());

  // A blank identifier and a missing one are treated alike: the content moves up to the parent.
  // Both warnings then have the same text and are merged into one with a count.
  const auto blank = read(package(group(" ", graph("g")) + "<group><content>" + graph("h") + "</content></group>"));
  EXPECT_EQ(graph_paths(blank.document), (std::vector<std::string>{"g", "h"}));
  EXPECT_EQ(blank.warnings, (std::vector<std::string>{"invalid folder `` was flattened (\u00D72)"}));
}

TEST(SbsContentItems, ResourceNamesAndExtensions) {
  const std::string data = embedded(packed(3, "abc"));
  // Names are made unique over the whole package, not per folder, so the two `img` in `G` become
  // `img_1` and `img_2`. An empty identifier becomes `resource`.
  const auto r = read(package(resource("img", data) + group("G", resource("img", data) + resource("img", data)) +
                              resource("", data, "<type v='svg'/><format v='PNG'/>") +
                              resource("j", data, "<format v=' JPG '/>") + resource("e", data, "<format v=''/>") +
                              resource("a:b", data)));
  std::vector<std::string> names, files;
  for (const Resource& res : r.document.resources) {
    names.push_back(res.name);
    files.push_back(res.file_name);
    EXPECT_EQ(res.data.size(), 3u);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"img", "img_1", "img_2", "resource", "j", "e", "a:b"}));
  // `type` wins over `format`, and a format is trimmed and put in lower case. No format means png,
  // while an empty one leaves the bare dot. The colon is replaced in the file name but stays in
  // the resource's name.
  EXPECT_EQ(files, (std::vector<std::string>{"img.png", "img_1.png", "img_2.png", "resource.svg", "j.jpg", "e.", "a_b.png"}));
  EXPECT_EQ(r.document.resources[1].folder, "G");
  EXPECT_TRUE(r.warnings.empty());
}

// A slash in a resource's identifier does not make a folder: the resource
// stays in its group, and what is written reads back at the same paths.
TEST(SbsContentItems, ResourceIdentifiersWithSlashesKeepTheirFolder) {
  const std::string data = embedded(packed(3, "abc"));
  // Joins folder and full path with a bar, so a slash that moved from the name into the folder
  // would show, although the path alone would look the same.
  const auto paths = [](const PackageDocument& doc) {
    std::vector<std::string> p;
    for (const Resource& res : doc.resources) p.push_back(res.folder + "|" + res.path());
    return p;
  };
  const std::vector<std::string> want{"|a/b", "G/H|G/H/x/", "Resources|Resources/til/"};
  PackageDocument doc = read(package(resource("a/b", data) + group("G", group("H", resource("x/", data))) +
                                     group("Resources", resource("til/", data))))
                            .document;
  EXPECT_EQ(paths(doc), want);
  // The second round starts from what the first one read back, so a path that shifts a little with
  // each pass is caught too.
  for (int round = 0; round < 2; ++round) {
    const auto text = write_sbs_package(doc);
    ASSERT_TRUE(text);
    doc = read(*text).document;
    EXPECT_EQ(paths(doc), want) << "round " << round;
  }
}

TEST(SbsContentItems, ResourceSources) {
  std::map<std::string, std::string> files{{"near.png", "NEAR"}, {"sbs://lib/x.png", "LIB"}, {"fallback.png", "FB"}};
  std::vector<std::string> asked;
  // Notes each reference it is asked for before looking it up, so the test can check the order of
  // requests as well as those that are not made.
  const SbsResourceLoader loader = [&](std::string_view ref) -> std::expected<std::vector<std::uint8_t>, std::string> {
    asked.emplace_back(ref);
    const auto it = files.find(std::string(ref));
    // The error text is empty because the warnings expected below are worded by the reader itself.
    if (it == files.end()) return std::unexpected(std::string());
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  };
  const auto ext = [](const std::string& f) { return "<externalcopy><filename v='" + f + "'/></externalcopy>"; };
  // Holds five bytes but declares four.
  const std::string too_long = packed(4, "12345");
  // The resources cover these sources: linked, linked with a fallback path, embedded, embedded
  // with a linked copy, and none at all. `trunc` keeps 12 base64 characters, which are 9 bytes:
  // the length and 5 bytes of a stream that then breaks off.
  const auto r = read(package(
      resource("r", ext("http://x/a.png")) + resource("n", ext("near.png")) + resource("l", ext("sbs://lib/x.png")) +
      resource("m", ext("gone.png")) + resource("fp", ext("gone2.png"), "<filepath v='fallback.png'/>") +
      resource("bad", embedded(too_long)) + resource("rescued", embedded("!!!!") + ext("near.png")) +
      resource("none", "") + resource("short", embedded("AAA=")) + resource("huge", embedded(packed(0xFFFFFFFFu, "x"))) +
      resource("trunc", embedded(packed(3, "abc").substr(0, 12))) + resource("empty", embedded(packed(0, "")))),
      loader);
  // The http link is not passed to the loader. For `fp` the linked name is tried before the file
  // path, and `rescued` asks for its linked file because its embedded data cannot be decoded.
  EXPECT_EQ(asked, (std::vector<std::string>{"near.png", "sbs://lib/x.png", "gone.png", "gone2.png", "fallback.png", "near.png"}));
  // `fp` and `rescued` are absent, since a source that works in the end silences the earlier
  // failure. `huge` is refused by its declared size alone. `empty` declares zero bytes and holds
  // zero, which is valid.
  EXPECT_EQ(r.warnings,
            (std::vector<std::string>{
                "resource `r` could not be loaded: it links to `http://x/a.png`, which is not available",
                "resource `m` could not be loaded: its file `gone.png` was not found next to the package",
                "resource `bad` could not be loaded: its embedded data is damaged (5 bytes where 4 were declared)",
                "resource `none` could not be loaded: it has no data",
                "resource `short` could not be loaded: its embedded data is damaged (too short)",
                "resource `huge` could not be loaded: its embedded data is damaged (4294967295 bytes declared, more "
                "than the 268435456 bytes allowed)",
                "resource `trunc` could not be loaded: its embedded data is damaged (bad compressed data: unexpected "
                "end of stream)",
            }));
  const auto& res = r.document.resources;
  // A resource that could not be loaded stays in the list without data, so the count is that of
  // the package.
  ASSERT_EQ(res.size(), 12u);
  // The link is kept for a resource that was not loaded; one whose linked file was found has an
  // empty reference.
  EXPECT_EQ(res[0].source_reference, "http://x/a.png");
  EXPECT_EQ(res[0].data.size(), 0u);
  EXPECT_EQ(res[1].data.size(), 4u);
  EXPECT_EQ(res[1].source_reference, "");
  EXPECT_EQ(res[2].data.size(), 3u);
  EXPECT_EQ(res[4].data.size(), 2u);  // the file path after the missing linked file
  EXPECT_EQ(res[6].data.size(), 4u);  // damaged embedded data, rescued by the linked file
  EXPECT_EQ(res[11].data.size(), 0u);
}

TEST(SbsContentItems, EmbeddedDataDecoding) {
  const std::vector<std::uint8_t> bytes{0, 1, 2, 250, 251, 252, 253};
  const auto enc = encode_embedded_data(bytes);
  ASSERT_TRUE(enc);
  std::string spaced;
  // Puts a line break and a blank before each fifth character. The decoder has to skip white space
  // wherever it stands, also in the middle of a group of four.
  for (std::size_t i = 0; i < enc->size(); ++i) spaced += (i % 5 == 4 ? "\n " : "") + std::string(1, (*enc)[i]);
  EXPECT_EQ(decode_embedded_data(spaced, kMaxEmbeddedResourceBytes), bytes);
  struct Case {
    const char* text;
    const char* error_prefix;
  };
  // In order: a length that is no multiple of four, padding in the middle, leftover bits that are
  // not zero, too much padding, and a character from the URL alphabet. The empty text is valid
  // base64 but lacks the four length bytes, hence the other error.
  const Case bad[] = {{"AAAAA", "bad base64: "}, {"AA=A", "bad base64: "}, {"AAB=", "bad base64: "},
                      {"A===", "bad base64: "}, {"AA-A", "bad base64: "}, {"", "too short"}};
  for (const Case& c : bad) {
    const auto r = decode_embedded_data(c.text, kMaxEmbeddedResourceBytes);
    ASSERT_FALSE(r) << c.text;
    EXPECT_TRUE(r.error().starts_with(c.error_prefix)) << c.text << ": " << r.error();
  }
  // Larger data unpacks through a growing buffer, exactly to its length.
  std::string big(200001, 'x');
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  const auto unpacked = decode_embedded_data(packed(200001, big), kMaxEmbeddedResourceBytes);
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(std::string(unpacked->begin(), unpacked->end()), big);
  // Declared one byte short and then one byte long: both must fail, and the message gives the full
  // size that was unpacked.
  EXPECT_EQ(decode_embedded_data(packed(200000, big), kMaxEmbeddedResourceBytes).error(),
            "200001 bytes where 200000 were declared");
  EXPECT_EQ(decode_embedded_data(packed(200002, big), kMaxEmbeddedResourceBytes).error(),
            "200001 bytes where 200002 were declared");
  // The package budget bounds what is unpacked, whatever the data declares.
  EXPECT_FALSE(decode_embedded_data(packed(10, "0123456789"), 9));
  // The limit is inclusive: ten bytes fit a budget of ten, but not one of nine.
  EXPECT_TRUE(decode_embedded_data(packed(10, "0123456789"), 10));
}

TEST(SbsContentItems, SanitizedFileNames) {
  struct Case {
    const char* in;
    const char* want;
  };
  // The part up to the last slash or backslash is dropped, then leading dots. If nothing is left,
  // as with `...`, the name becomes `resource`. Letters outside ASCII stay as they are.
  const Case cases[] = {{"a b-c_d.png", "a b-c_d.png"}, {"dir/x?.png", "x_.png"}, {"..hidden", "hidden"},
                        {"...", "resource"},           {"", "resource"},          {"\xC3\xA9t\xC3\xA9 2.png", "\xC3\xA9t\xC3\xA9 2.png"},
                        {"a\\b", "b"}};
  for (const Case& c : cases) EXPECT_EQ(sanitize_file_name(c.in), c.want) << c.in;
}

// The exposed parameter read from one paraminput.
ExposedParameter exposed(const std::string& paraminput) {
  pugi::xml_document d;
  EXPECT_TRUE(d.load_string(("<graph><paraminputs>" + paraminput + "</paraminputs></graph>").c_str()));
  Graph g("G");
  read_sbs_param_inputs(d.document_element(), g);
  // Exactly one parameter must come out, so this helper is not for image or connectable inputs,
  // which are kept elsewhere.
  EXPECT_EQ(g.exposed.size(), 1u) << paraminput;
  return g.exposed.empty() ? ExposedParameter{} : g.exposed[0];
}

std::string input(const std::string& type, const std::string& value, const std::string& widget = "") {
  return "<paraminput><identifier v='p'/><type v='" + type + "'/><defaultValue>" + value + "</defaultValue>" + widget +
         "</paraminput>";
}

// Options are a list of pairs and not a map, because some tests repeat a name and depend on the
// order.
std::string widget(const std::string& name, const std::vector<std::pair<std::string, std::string>>& options) {
  std::string w = "<defaultWidget><name v='" + name + "'/><options>";
  for (const auto& [n, v] : options) w += "<option><name v='" + n + "'/><value v='" + v + "'/></option>";
  return w + "</options></defaultWidget>";
}

TEST(SbsExposedInputs, DefaultsByType) {
  struct Case {
    std::string xml;
    Value want;
  };
  // Numbers are converted to the declared type: 3.5 rounds to 4 and fills both parts of an
  // Integer2, and a missing third part takes the first, so `1 2` gives 1, 2, 1. An unknown type
  // such as 99 keeps the type of the constant. A colour has its channels made linear but not its
  // alpha. A list numbered 0, 1 becomes a choice; with a gap, as in 0, 2, it stays a number.
  const Case cases[] = {
      {"<paraminput><identifier v='p'/></paraminput>", Value::of_float(0)},
      {input("32", "<constantValueFloat1 v='3.5'/>"), Value::of_int2({4, 4})},
      {input("64", "<constantValueInt3 v='1 2 3'/>"), Value::of_int3({1, 2, 3})},
      {input("64", "<constantValueFloat2 v='1 2'/>"), Value::of_int3({1, 2, 1})},
      {input(" +4 ", "<constantValueString v='TRUE'/>"), Value::of_bool(true)},
      {input("16384", "<constantValueFloat1 v='2'/>"), Value::of_text("")},
      {input("99", "<constantValueInt2 v='5 6'/>"), Value::of_int2({5, 6})},
      {input("2048", "<constantValueFloat4 v='1 0 0.5 0.25'/>", widget("slider", {{"valueInterpretation", "color"}})),
       Value::of_color({1, 0, sbs_srgb_to_linear(0.5f), 0.25f})},
      {input("256", "<constantValueFloat1 v='1.6'/>", widget("dropdownlist", {{"parameters", "0;Low;1;High"}})),
       Value::of_enum(2)},
      {input("256", "<constantValueFloat1 v='1.6'/>", widget("dropdownlist", {{"parameters", "0;Low;2;High"}})),
       Value::of_float(1.6f)},
  };
  for (const Case& c : cases) EXPECT_EQ(exposed(c.xml).default_value, c.want) << c.xml;
}

TEST(SbsExposedInputs, WidgetsRangesAndConnectables) {
  // The first `min` cannot be read and the second one gives -2, its first number. `inf` is not
  // accepted as a maximum, so that stays at 1. The default 0.5 rounds up to choice 1.
  const ExposedParameter d =
      exposed(input("256", "<constantValueFloat1 v='0.5'/>",
                    widget("dropdownlist", {{"parameters", "0;Low;1;High"}, {"min", "x"}, {"min", " -2 3"}, {"max", "inf"}})));
  EXPECT_EQ(d.options, (std::vector<std::string>{"Low", "High"}));
  EXPECT_EQ(d.default_value, Value::of_enum(1));
  EXPECT_EQ(d.editor, std::nullopt);  // the enum's own editor
  EXPECT_EQ(d.min, -2.0f);
  EXPECT_EQ(d.max, 1.0f);

  const ExposedParameter s = exposed(input("256", "<constantValueFloat1 v='0'/>",
                                           widget("inputfield", {{"step", "0.25;x"}, {"clamp", "1 "}})) );
  EXPECT_EQ(s.editor, ParameterEditor::Input);
  // The step is the first field before the semicolon. A step of -1 is refused in a later check and
  // leaves the field unset.
  EXPECT_EQ(s.step, 0.25f);
  EXPECT_TRUE(s.clamp);
  // A colour widget does not suit an integer, so no editor is chosen.
  EXPECT_EQ(exposed(input("16", "<constantValueInt32 v='1'/>", widget("color", {}))).editor, std::nullopt);
  EXPECT_EQ(exposed(input("256", "<constantValueFloat1 v='1'/>", widget("slider", {{"step", "-1"}}))).step, std::nullopt);

  pugi::xml_document doc;
  // Image inputs and the value input marked connectable go to the returned table under their uid,
  // the others to `g.exposed`. The repeated identifier `a` and the repeated uid 1 check what
  // happens on a clash in either place.
  ASSERT_TRUE(doc.load_string(
      "<graph><paraminputs>"
      "<paraminput><identifier v='img'/><uid v='1'/><type v='1'/></paraminput>"
      "<paraminput><identifier v='v'/><uid v='2'/><type v='256'/><isConnectable v='1'/>"
      "<usages><usage><name v='ROUGHNESS'/></usage></usages></paraminput>"
      "<paraminput><identifier v='a'/><attributes><label v=''/><description v='D'/></attributes><group v='G'/></paraminput>"
      "<paraminput><identifier v='a'/><type v='4'/></paraminput>"
      "<paraminput><identifier v='img2'/><uid v='1'/><type v='2'/><defaultValue><constantValueFloat1 v='1'/></defaultValue></paraminput>"
      "</paraminputs></graph>"));
  Graph g("G");
  const ConnectableInputs c = read_sbs_param_inputs(doc.document_element(), g);
  // Just the first `a` is kept. An empty label falls back to the identifier.
  ASSERT_EQ(g.exposed.size(), 1u);
  EXPECT_EQ(g.exposed[0].label, "a");
  EXPECT_EQ(g.exposed[0].description, "D");
  EXPECT_EQ(g.exposed[0].group, "G");
  ASSERT_EQ(c.size(), 2u);
  // In the table the later entry wins: `img2` has the same uid as `img` and replaces it.
  EXPECT_EQ(c.at("1").identifier, "img2");
  // A single number as the default of a colour image fills all four channels, alpha included.
  EXPECT_EQ(c.at("1").default_value, Value::of_color({1, 1, 1, 1}));
  EXPECT_EQ(c.at("2").usage.identifier(), "roughness");
  EXPECT_EQ(c.at("2").default_value, Value::of_float(0));
}

// Goes through the whole package reader, so the warnings are those of the full read. `tag` lets
// the same content be read as a graph or as a function.
Graph read_graph(const std::string& inner, std::vector<std::string>* warnings = nullptr,
                 const std::string& tag = "graph") {
  const auto r = read(package("<" + tag + "><identifier v='G'/>" + inner + "</" + tag + ">"));
  // Replaces the earlier content, so one vector can serve several reads in turn.
  if (warnings) *warnings = r.warnings;
  return r.document.graphs.empty() ? Graph() : r.document.graphs[0];
}

std::string option(const std::string& name, const std::string& value) {
  return "<option><name v='" + name + "'/><value v='" + value + "'/></option>";
}

TEST(SbsGraphReader, HeaderOptionsAndAttributes) {
  std::vector<std::string> w;
  const Graph empty = read_graph("", &w);
  EXPECT_EQ(empty.size, (Int2{10, 10}));
  EXPECT_TRUE(w.empty());

  struct Size {
    std::string value;
    Int2 want;
  };
  // Both parts are held to the range 4 to 13: `20x3` becomes 13 and 4. Text without the `x`, such
  // as `2048`, leaves the default 10 by 10. Blanks around the numbers are allowed.
  for (const Size& s : {Size{"11x12", {11, 12}}, Size{"20x3", {13, 4}}, Size{"x", {10, 10}}, Size{"2048", {10, 10}},
                        Size{" 9 x 9 ", {9, 9}}})
    EXPECT_EQ(read_graph("<options>" + option("defaultParentSize", s.value) + "</options>").size, s.want) << s.value;

  // The key is what follows the prefix, and here that is the empty string. Of two options with the
  // same key the later one wins. For the linear switch only `1` counts, so `rough` with `true` is
  // left out.
  const Graph o = read_graph("<options>" + option("olvenic.previewImage.", "a.png") +
                             option("olvenic.previewImage.", "b.png") + option("olvenic.previewLinear.basecolor", "1") +
                             option("olvenic.previewLinear.rough", "true") + "</options>");
  EXPECT_EQ(o.inputImages, (std::map<std::string, std::string, std::less<>>{{"", "b.png"}}));
  EXPECT_EQ(o.inputImagesLinear, (std::set<std::string, std::less<>>{"basecolor"}));

  struct Physical {
    std::string value;
    bool ok;
  };
  // Three finite numbers, none below zero, are needed; negative zero passes. The label keeps its
  // blanks, so attribute texts are not trimmed.
  for (const Physical& p : {Physical{"100 100 20", true}, Physical{"-0 0 1", true}, Physical{"1 2", false},
                            Physical{"1 2 3 4", false}, Physical{"1 -2 3", false}, Physical{"1 inf 3", false},
                            Physical{"1 x 3", false}}) {
    const Graph g = read_graph("<attributes><label v=' L '/><authorURL v='u'/><physicalSize v='" + p.value +
                               "'/></attributes>", &w);
    EXPECT_EQ(g.attributes.label, " L ");
    EXPECT_EQ(g.attributes.authorUrl, "u");
    EXPECT_EQ(w.empty(), p.ok) << p.value;
    if (!p.ok) {
      EXPECT_EQ(w, (std::vector<std::string>{"graph `G` has an invalid physical size"}));
    }
  }
  EXPECT_EQ(read_graph("<attributes><physicalSize v='100 100 20'/></attributes>").physicalSize, (Float3{100, 100, 20}));

  // The relation `2` means relative to parent, but `02` is not read as that and falls back to
  // relative to input. The pixel ratio has a constant of the wrong type: its value is refused with
  // a warning, yet its mode is still applied.
  const Graph b = read_graph(
      "<baseParameters><parameter><name v='randomseed'/><relativeTo v='0'/><paramValue><constantValueInt32 v='7'/>"
      "</paramValue></parameter><parameter><name v='tiling'/><relativeTo v='02'/><paramValue><constantValueInt32 v='1'/>"
      "</paramValue></parameter><parameter><name v='pixelratio'/><relativeTo v='2'/><paramValue>"
      "<constantValueFloat1 v='1'/></paramValue></parameter></baseParameters>",
      &w);
  EXPECT_EQ(b.seed, 7);
  EXPECT_EQ(b.tiling, (std::array<bool, 2>{true, false}));
  EXPECT_EQ(b.tilingMode, Inheritance::RelativeToInput);
  EXPECT_EQ(b.pixelRatioMode, Inheritance::RelativeToParent);
  EXPECT_EQ(w, (std::vector<std::string>{"Pixel ratio requires Integer"}));
}

TEST(SbsGraphReader, FunctionItems) {
  std::vector<std::string> w;
  // Functions read their options like graphs do. Without a body the graph still gets an empty
  // function, so it remains a function graph, and a warning says so.
  const Graph f = read_graph("<type v='+256'/><options>" + option("defaultParentSize", "11x11") + "</options>", &w,
                             "function");
  EXPECT_EQ(f.functionType, 256u);
  EXPECT_EQ(f.size, (Int2{11, 11}));
  ASSERT_TRUE(f.function);
  EXPECT_TRUE(f.function->nodes.empty());
  EXPECT_EQ(w, (std::vector<std::string>{"function graph `G`: missing function body"}));
  // A leading plus is accepted, but a minus sign, a trailing blank or letters give type 0.
  for (const char* t : {"-1", "256 ", "abc"}) EXPECT_EQ(read_graph("<type v='" + std::string(t) + "'/>", nullptr, "function").functionType, 0u);
}

// A converter standing in for the node mapping: the compNode's "def" value
// names the node; inputs are open unless a "closed" child says otherwise;
// "in" children map an SBS input identifier onto a port; every compOutput
// becomes an output port.
CompNodeEntry fake_convert(SbsReadContext&, Graph& graph, XmlNode c, const ConnectableInputs&, const GraphOutputTable&) {
  CompNodeEntry e;
  // Taken before the node is added, because `add_node` appends: the old size is the new node's
  // index.
  e.node_index = graph.nodes.size();
  e.node_id = *graph.add_node(std::string(xml_child_v_attr(c, "def").value_or("blend")), {0, 0});
  e.open_inputs = !xml_find_child(c, "closed");
  for (XmlNode in : XmlChildRun(c, "in")) e.input_names[in.attribute("id").value()] = in.attribute("port").value();
  // Ports are named after the output uid, so the output 10 becomes `out10` and the wires listed by
  // the tests show which output was chosen.
  for (XmlNode o : xml_child_walk(c, "compOutputs", "compOutput"))
    e.outputs.push_back({std::string(xml_child_v_attr(o, "uid").value_or("")), "out" + std::string(xml_child_v_attr(o, "uid").value_or(""))});
  return e;
}

// `id` is the input identifier, `from` the uid of the source node and `output` the uid of the
// output there. Blank or unknown outputs are passed on purpose.
struct Wire {
  std::string id, from, output;
};
// Node uid 1 gets the outputs 10 and 11, uid 2 gets 20 and 21. Uids in a test must be chosen so
// that these do not collide.
std::string comp_node(const std::string& uid, const std::string& extra, const std::vector<Wire>& wires = {}) {
  std::string c = "<compNode><uid v='" + uid + "'/><compOutputs><compOutput><uid v='" + uid + "0'/></compOutput>"
                  "<compOutput><uid v='" + uid + "1'/></compOutput></compOutputs>" + extra + "<connections>";
  for (const Wire& w : wires)
    c += "<connection><identifier v='" + w.id + "'/><connRef v='" + w.from + "'/><connRefOutput v='" + w.output +
         "'/></connection>";
  return c + "</connections></compNode>";
}

struct ReadGraph {
  Graph graph{"G"};
  std::vector<std::string> warnings;
};
// A shared context carries the node count and the warnings from one read to the next, as when
// several graphs belong to one package.
ReadGraph read_nodes(const std::string& comp_nodes, SbsReadContext* shared = nullptr) {
  pugi::xml_document d;
  EXPECT_TRUE(d.load_string(("<graph><compNodes>" + comp_nodes + "</compNodes></graph>").c_str()));
  SbsReadContext local;
  SbsReadContext& context = shared ? *shared : local;
  ReadGraph r;
  // Nodes are read completely before the wires, since a wire may start at a node further down and
  // is looked up in the finished table.
  const GraphNodesRead nodes = read_graph_nodes(context, r.graph, d.document_element(), {}, {}, fake_convert);
  read_graph_wires(context, r.graph, "G", nodes.comp_nodes, nodes.table);
  // Renders whatever the context holds, so with a shared context the warnings of earlier reads
  // appear again.
  r.warnings = render_sbs_warnings(context.warnings);
  return r;
}

// Node ids here are those of the graph, given out in document order, and not the uids in the file.
std::vector<std::string> wires_of(const Graph& g) {
  std::vector<std::string> out;
  for (const Connection& c : g.connections)
    out.push_back(std::to_string(c.from) + "." + c.fromPort + ">" + std::to_string(c.to) + "." + c.toPort);
  return out;
}

TEST(SbsGraphNodes, UidsLimitAndInputValues) {
  std::string values = "<inputValues>";
  // Seventy values, followed by a repeated `v0` of another type. The limit is 64 children, so the
  // repeat is not reached and `v0` keeps 256.
  for (int i = 0; i < 70; ++i) values += "<compInputValue><identifier v='v" + std::to_string(i) + "'/><type v='256'/></compInputValue>";
  values += "<compInputValue><identifier v='v0'/><type v='512'/></compInputValue></inputValues>";
  // The second 42 is skipped with a warning, and the node without a uid is skipped silently. In
  // node 7 just the first value has a usable type: 8 is not a known type, `1.0` is not an integer
  // and the last has none.
  const auto r = read_nodes(comp_node("42", values) + comp_node("42", "") + "<compNode/>" +
                            comp_node("7", "<inputValues><compInputValue><type v='+16'/></compInputValue>"
                                           "<compInputValue><identifier v='a'/><type v='8'/></compInputValue>"
                                           "<compInputValue><identifier v='b'/><type v='1.0'/></compInputValue>"
                                           "<compInputValue><identifier v='c'/></compInputValue></inputValues>"));
  ASSERT_EQ(r.graph.nodes.size(), 2u);
  EXPECT_EQ(r.graph.nodes[0].inputValues.size(), 64u);
  EXPECT_EQ(r.graph.nodes[0].inputValues.at("v0").code(), 256u);  // the 71st child is beyond the 64
  ASSERT_EQ(r.graph.nodes[1].inputValues.size(), 1u);
  // A value without an identifier is stored under the empty name.
  EXPECT_EQ(r.graph.nodes[1].inputValues.at("").code(), 16u);
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"graph `G`: duplicate node uid 42 skipped"}));

  SbsReadContext context;
  // Leaves room for two more nodes, so the third one is refused. Its wire must not cause a second
  // warning, because its target does not exist.
  context.node_count = kMaxSbsPackageNodes - 2;
  const auto limited = read_nodes(comp_node("1", "") + comp_node("2", "") + comp_node("3", "", {{"source", "2", ""}}), &context);
  EXPECT_EQ(limited.graph.nodes.size(), 2u);
  EXPECT_EQ(limited.warnings, (std::vector<std::string>{"only the first 100000 nodes were read"}));
  // A later graph of the same package gets no nodes and says so again.
  const auto after = read_nodes(comp_node("1", ""), &context);
  EXPECT_TRUE(after.graph.nodes.empty());
  EXPECT_EQ(after.warnings, (std::vector<std::string>{"only the first 100000 nodes were read (\u00D72)"}));
  // Reaching the limit exactly with the last node warns nothing.
  SbsReadContext exact;
  exact.node_count = kMaxSbsPackageNodes - 1;
  EXPECT_TRUE(read_nodes(comp_node("1", ""), &exact).warnings.empty());
}

TEST(SbsGraphNodes, PackageWideNodeLimit) {
  std::string nodes;
  for (int i = 0; i < 100001; ++i) nodes += "<compNode><uid v='" + std::to_string(i) + "'/></compNode>";
  const auto r = read(package(graph("G", "<compNodes>" + nodes + "</compNodes>")));
  ASSERT_EQ(r.document.graphs.size(), 1u);
  // The limit is counted over the package. The warning about it comes before the summary of the
  // placeholders, which then stand for 100000 equal nodes in one line.
  EXPECT_EQ(r.document.graphs[0].nodes.size(), 100000u);
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"only the first 100000 nodes were read",
                                                  "graph `G`: missing node `empty node` \u00D7100000 is not in Olvenic's "
                                                  "library yet; kept as a placeholder"}));
}

TEST(SbsGraphWires, PortsAndDrops) {
  // A blank or unknown output falls back to the first, so `nope` gives `out10`. Numbered inputs
  // map to ports: `input` is 0, `input:+2` is 2, and for the FX-map 3 is `pattern3`. Node 4 has a
  // name table, so `foo` arrives at `background`, and `bar` is not found.
  const auto r = read_nodes(
      comp_node("1", "") +
      comp_node("2", "<def v='pixel_processor'/><closed/>",
                {{"input", "1", ""}, {"input:1", "1", "11"}, {"input:+2", "1", "nope"}, {"input:256", "1", ""}}) +
      comp_node("3", "<def v='fx_map'/>", {{"input:3", "1", "10"}}) +
      comp_node("4", "<closed/><in id='foo' port='background'/>", {{"foo", "1", ""}, {"bar", "1", ""}, {"x", "99", ""}, {"y", "", ""}}) +
      "<compNode><uid v='5'/></compNode>" + comp_node("6", "", {{"foo2", "5", ""}}));
  EXPECT_EQ(wires_of(r.graph), (std::vector<std::string>{"1.out10>2.input0", "1.out11>2.input1", "1.out10>2.input2",
                                                         "1.out10>3.pattern3", "1.out10>4.background"}));
  // The uid 99 and the blank uid give the same text and are merged. Node 5 exists but has no
  // outputs, which is reported separately.
  EXPECT_EQ(r.warnings, (std::vector<std::string>{
                            "graph `G`: `pixel_processor` has no input `input:256`; its wire was dropped",
                            "graph `G`: `blend` has no input `bar`; its wire was dropped",
                            "graph `G`: a wire from a node that is not in the file was dropped (\u00D72)",
                            "graph `G`: a wire from a node with no outputs was dropped",
                        }));
}

TEST(SbsGraphWires, OpenInputsAreLearned) {
  Graph g("G");
  const auto r = read_nodes(comp_node("1", "") + comp_node("2", "", {{"a", "1", ""}, {"b", "1", ""}, {"a,b", "1", ""}, {"", "1", ""}}));
  // The learned names are stored as one comma-separated text. A name that itself contains a comma,
  // or is empty, cannot be listed there, yet its wire is kept.
  EXPECT_EQ(r.graph.nodes[1].params.at("inputs"), Value::of_text("a,b"));
  EXPECT_EQ(wires_of(r.graph), (std::vector<std::string>{"1.out10>2.a", "1.out10>2.b", "1.out10>2.a,b", "1.out10>2."}));
  EXPECT_TRUE(r.warnings.empty());
}

TEST(SbsGraphWires, RepairKeepsOneWirePerInputAndNoCycle) {
  // Wires met in the order A>B, B>C, C>A, with D downstream of the cycle, a
  // wire of C into itself, and an earlier wire into B's input that A>B
  // replaces. Nodes: B=1, C=2, A=3, D=4, and 5.
  const auto r = read_nodes(comp_node("2", "", {{"source", "9", ""}, {"source", "1", ""}}) +
                            comp_node("3", "", {{"source", "2", ""}, {"destination", "3", ""}}) +
                            comp_node("1", "", {{"source", "3", ""}}) + comp_node("4", "", {{"source", "3", ""}}) +
                            comp_node("9", ""));
  // The wire from 9 was replaced by the one from A. B to C is taken next, so C to A would close
  // the circle and is dropped, while C to D stays. The port names still show the uids: A is node 3
  // but its output is `out10`.
  EXPECT_EQ(wires_of(r.graph),
            (std::vector<std::string>{"3.out10>1.source", "1.out20>2.source", "2.out30>4.source"}));
  // Two wires are counted, C into itself and C to A. Replacing an earlier wire on the same input
  // gives no warning.
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"graph `G`: a wire that would make a cycle was dropped (\u00D72)"}));

  // Without cycles every wire is kept in document order.
  const auto chain = read_nodes(comp_node("1", "") + comp_node("2", "", {{"source", "1", ""}}) +
                                comp_node("3", "", {{"source", "2", ""}, {"destination", "1", "11"}}));
  // The order is that of the receiving nodes and their connections. Node 3 gets two wires because
  // they go to different inputs.
  EXPECT_EQ(wires_of(chain.graph),
            (std::vector<std::string>{"1.out10>2.source", "2.out20>3.source", "1.out11>3.destination"}));
  EXPECT_TRUE(chain.warnings.empty());
}

TEST(SbsFilterParameters, PackageReferences) {
  SbsReadContext context;
  // Pairs of uid and file name. The empty uid is there to be matched by an empty `dependency=`.
  context.dependencies = {{"1234", "lib.sbs"}, {"", "empty-uid.sbs"}};
  struct Case {
    std::string text;
    PackageReference want;
  };
  // Outer blanks and the trailing slash are removed, and two or three slashes after `pkg:` are
  // both accepted. The first `dependency` decides, so the empty one wins over 1234. An unknown uid
  // leaves the package unset.
  const Case cases[] = {
      {" pkg:///Resources/wood.png?dependency=1234&x=1 ", {"Resources/wood.png", "lib.sbs"}},
      {"pkg://a/b/", {"a/b", std::nullopt}},
      {"/plain/", {"plain", std::nullopt}},
      {"pkg:///g?x=1&dependency=&dependency=1234", {"g", "empty-uid.sbs"}},
      {"pkg:///g?dependency=77", {"g", std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_pkg_reference(context, c.text), c.want) << c.text;
}

TEST(SbsFilterParameters, CarriedOverOrReported) {
  // Each pair gives the SBS name and then the parameter's own name. `nothere` is mapped to a
  // parameter that `blend` does not have.
  static constexpr SbsNamePair blend_params[] = {{"blendingmode", "mode"}, {"opacitymult", "opacity"}, {"nothere", "nothere"}};
  const SbsFilterDescriptor blend{"blend", "blend", {}, blend_params};
  const auto param = [](const std::string& name, const std::string& value) {
    return "<parameter><name v='" + name + "'/><relativeTo v='0'/><paramValue>" + value + "</paramValue></parameter>";
  };
  pugi::xml_document d;
  // Parameters fall into three groups: mapped ones are stored, unknown ones are reported, and
  // `outputsize` and `nothere` are passed over without a word.
  ASSERT_TRUE(d.load_string(("<parameters>" + param("opacitymult", "<constantValueFloat1 v='0.25'/>") +
                             param("foo", "<constantValueFloat1 v='1'/>") + param("outputsize", "<constantValueInt2 v='1 1'/>") +
                             param("nothere", "<constantValueFloat1 v='1'/>") + param("matrix22", "") +
                             param("blendingmode", "<constantValueString v='x'/>") + "</parameters>")
                                .c_str()));
  SbsReadContext context;
  Node node;
  node.def = "blend";
  read_sbs_filter_parameters(context, node, blend, d.document_element(), "G");
  EXPECT_EQ(node.params.at("opacity"), Value::of_float(0.25f));
  EXPECT_EQ(node.params.at("mode"), Value::of_enum(0));  // a text read as a choice is the first choice
  // Guards against entries left behind by the ignored parameters.
  EXPECT_EQ(node.params.size(), 2u);
  EXPECT_EQ(render_sbs_warnings(context.warnings),
            (std::vector<std::string>{"`blend`: SBS parameter `foo` is not supported yet and was ignored",
                                      "`blend`: SBS parameter `matrix22` is not supported yet and was ignored"}));
  // A constant that cannot become the parameter's kind leaves it as it was.
  pugi::xml_document t;
  ASSERT_TRUE(t.load_string(param("label", "<constantValueFloat1 v='1'/>").c_str()));
  // A fresh context, since the warnings above would otherwise be rendered again.
  context = SbsReadContext{};
  read_sbs_param_value(context.warnings, node, "label", ValueKind::Text, 0, t.document_element(), "G");
  EXPECT_FALSE(node.params.contains("label"));
  EXPECT_EQ(render_sbs_warnings(context.warnings),
            (std::vector<std::string>{"`blend`: parameter `label` has a value type Olvenic can't read yet; kept the default"}));

  const SbsFilterDescriptor bitmap{"bitmap", "bitmap", {}, {}};
  const SbsFilterDescriptor gray{"grayscaleconversion", "grayscale_conversion", {}, {}};
  pugi::xml_document b;
  // The same parameter three times: one path that resolves, one that does not, and a number. The
  // last two leave the first result in place, and only the unresolved path is reported.
  ASSERT_TRUE(b.load_string(("<parameters>" + param("bitmapresourcepath", "<constantValueString v='pkg:///Resources/wood.png?dependency=1'/>") +
                             param("bitmapresourcepath", "<constantValueString v='pkg:///Resources/gone.png'/>") +
                             param("bitmapresourcepath", "<constantValueFloat1 v='1'/>") + "</parameters>")
                                .c_str()));
  context = SbsReadContext{};
  // Maps the path inside the package to the resource's name here. The two differ, so the test can
  // tell that the name is stored.
  context.resources = {{"Resources/wood.png", "wood_1"}};
  Node bn;
  bn.def = "bitmap";
  read_sbs_filter_parameters(context, bn, bitmap, b.document_element(), "G");
  EXPECT_EQ(bn.params.at("resource"), Value::of_text("wood_1"));
  EXPECT_EQ(render_sbs_warnings(context.warnings),
            (std::vector<std::string>{"graph `G`: Node uses resource `Resources/gone.png`, which is not in the package"}));

  pugi::xml_document g;
  // Two weights for four channels: the missing ones take the first, so blue and alpha are 0.3.
  ASSERT_TRUE(g.load_string(("<parameters>" + param("channelsweights", "<constantValueFloat2 v='0.3 0.6'/>") + "</parameters>").c_str()));
  Node gn;
  gn.def = "grayscale_conversion";
  read_sbs_filter_parameters(context, gn, gray, g.document_element(), "G");
  EXPECT_EQ(gn.params.at("red"), Value::of_float(0.3f));
  EXPECT_EQ(gn.params.at("green"), Value::of_float(0.6f));
  EXPECT_EQ(gn.params.at("blue"), Value::of_float(0.3f));
  EXPECT_EQ(gn.params.at("alpha"), Value::of_float(0.3f));
}

TEST(SbsPackageReferences, OrderOfTheWalk) {
  Graph g("G");
  Node a;
  a.id = 1;
  a.instance = GraphInstance{"A.sbs", "x", {}, {}, {}, {}};
  FunctionGraph holder;
  FunctionNode fn;
  fn.id = 1;
  fn.instance = GraphInstance{"B.sbs", "f", {}, {}, {}, {}};
  holder.nodes.push_back(fn);
  a.params["fn"] = Value::of_function(holder);
  // This parameter counts as a package reference when it holds text; node 2 has it as a choice,
  // which must be ignored.
  a.params["sbs_package"] = Value::of_text("P.sbs");
  Node c;
  c.id = 2;
  c.instance = GraphInstance{"C.sbs", "y", {}, {}, {}, {}};
  c.params["sbs_package"] = Value::of_enum(1);
  PatternGraph pattern;
  PatternNode pn;
  pn.parameters["z"] = Value::of_function(holder);
  pn.parameters["a"] = Value::of_text("not a function");
  // The pattern holds the same node twice, and thus two functions, each with a reference to
  // `B.sbs`.
  pattern.nodes = {pn, pn};
  c.params["pattern"] = Value::of_pattern_graph(pattern);
  c.base.functions[BaseParameter::RandomSeed] = holder;
  Node empty;
  empty.id = 3;
  // An instance with no package name must add nothing, not an empty string.
  empty.instance = GraphInstance{};
  g.nodes = {a, c, empty};
  // Instances of the nodes come first, then references inside functions, then the package
  // parameters. `B.sbs` appears four times: once from the parameter, twice from the pattern and
  // once from the base function. Duplicates are kept.
  EXPECT_EQ(graph_package_references(g),
            (std::vector<std::string>{"A.sbs", "C.sbs", "B.sbs", "B.sbs", "B.sbs", "B.sbs", "P.sbs"}));
  EXPECT_TRUE(graph_package_references(Graph("E")).empty());
  PackageDocument doc;
  doc.graphs = {g, g};
  // Seven references from each of the two graphs.
  EXPECT_EQ(collect_package_references(doc.graphs).size(), 14u);

  PatternFunctionRun run(pattern.nodes);
  // Each call hands out the next function and passes over the text parameter. After the two
  // functions of the two nodes it returns null, which ends the walk.
  EXPECT_NE(next_pattern_function(run), nullptr);
  EXPECT_NE(next_pattern_function(run), nullptr);
  EXPECT_EQ(next_pattern_function(run), nullptr);
}

}  // namespace sbs_graph_reader_test
}  // namespace olv

namespace olv {
namespace sbs_graph_reader_test {

TEST(SbsBaseParameters, ModesValuesAndWarnings) {
  // An empty `rel` leaves `relativeTo` out, and `value` is the raw XML of the whole `paramValue`,
  // so that it can be missing too.
  const auto param = [](const std::string& name, const std::string& rel, const std::string& value) {
    return "<parameter><name v='" + name + "'/>" + (rel.empty() ? "" : "<relativeTo v='" + rel + "'/>") + value +
           "</parameter>";
  };
  pugi::xml_document d;
  // `Tiling` with a capital does not match the known name, so its 0 is not applied and nothing is
  // reported. `randomseed` comes twice: the first sets 9, the second has no readable constant but
  // still changes the mode.
  ASSERT_TRUE(d.load_string(
      ("<baseParameters>" + param("outputsize", "0", "") +
       param("format", "1", "<paramValue><dynamicValue/></paramValue>") +
       param("pixelsize", "0", "<paramValue><constantValueFloat2 v='0 1'/></paramValue>") +
       param("randomseed", "02", "<paramValue><constantValueInt32 v='9'/></paramValue>") +
       param("Tiling", "0", "<paramValue><constantValueInt32 v='0'/></paramValue>") +
       param("randomseed", "2", "<paramValue><x/></paramValue>") + "</baseParameters>")
          .c_str()));
  SbsWarnings w;
  const BaseParameters b = read_sbs_parameters(d.document_element(), w);
  EXPECT_EQ(b.sizeMode, SizeMode::RelativeToInput);  // no paramValue: the mode is not applied either
  EXPECT_EQ(b.format, OutputFormat::U16);            // unset, turned into the format 1 when its mode is set
  EXPECT_EQ(b.formatMode, Inheritance::RelativeToInput);
  EXPECT_EQ(b.pixelSize, (Float2{1, 1}));
  EXPECT_EQ(b.pixelSizeMode, Inheritance::Absolute);  // applied after a refused value
  EXPECT_EQ(b.seed, 9);
  EXPECT_EQ(b.seedMode, Inheritance::RelativeToParent);  // the later element wins
  EXPECT_EQ(b.tiling, (std::array<bool, 2>{true, true}));
  EXPECT_EQ(render_sbs_warnings(w),
            (std::vector<std::string>{"Pixel size components must be finite and between 0 and 8192, excluding zero"}));
  EXPECT_TRUE(b.functions.contains(BaseParameter::Format));  // an empty function
  // A missing element gives the defaults, so callers need not check for it first.
  EXPECT_EQ(read_sbs_parameters(XmlNode(), w), BaseParameters{});
}

TEST(SbsPackageReader, MissingNodesAreSummedUpPerGraph) {
  const std::string noise = "<compImplementation><compFilter><filter v='noise'/></compFilter></compImplementation>";
  // The uid 1 is used again in each graph; uids have to be unique within a graph only.
  const auto node = [&](int uid) { return "<compNode><uid v='" + std::to_string(uid) + "'/>" + noise + "</compNode>"; };
  const auto r = read(package(graph("One", "<compNodes>" + node(1) + node(2) + node(3) + "</compNodes>") +
                              graph("Two", "<compNodes>" + node(1) + "</compNodes>") +
                              graph("Three", "<compNodes>" + node(1) + "</compNodes>")));
  // Equal warnings are merged within one graph. Across graphs the text contains another graph
  // name, so they stay apart, in document order.
  EXPECT_EQ(r.warnings,
            (std::vector<std::string>{
                "graph `One`: missing node `noise` \u00D73 is not in Olvenic's library yet; kept as a placeholder",
                "graph `Two`: missing node `noise` is not in Olvenic's library yet; kept as a placeholder",
                "graph `Three`: missing node `noise` is not in Olvenic's library yet; kept as a placeholder"}));
}

TEST(SbsPackageReader, MalformedGraphContentNeverCrashes) {
  // One package with a bit of each part: a folder with packed data, attributes, options, inputs,
  // outputs, wired nodes and a function. Nodes 2 and 3 feed each other, so the cycle repair runs
  // as well.
  const std::string text = package(
      group("F", resource("img", embedded(packed(3, "abc")), "<format v='png'/>")) +
      graph("G",
            "<attributes><physicalSize v='1 2 3'/></attributes><options>" + option("defaultParentSize", "11x11") +
                "</options><paraminputs>" + input("256", "<constantValueFloat1 v='0.5'/>", widget("slider", {{"min", "0"}})) +
                "<paraminput><identifier v='i'/><uid v='5'/><type v='1'/></paraminput></paraminputs>"
                "<graphOutputs><graphoutput><identifier v='o'/><uid v='9'/></graphoutput></graphOutputs><compNodes>" +
                comp_node("1", "") + comp_node("2", "<inputValues><compInputValue><identifier v='x'/><type v='256'/>"
                                                    "</compInputValue></inputValues>",
                                               {{"a", "1", "10"}, {"input:2", "3", ""}}) +
                comp_node("3", "", {{"b", "2", "20"}, {"c", "1", ""}}) + "</compNodes>") +
      "<function><identifier v='f'/><type v='256'/><paramValue><dynamicValue/></paramValue></function>");
  // Makes sure that the unchanged text is readable; otherwise the damaged copies would fail early
  // and reach little of the reader.
  ASSERT_FALSE(read(text).document.graphs.empty());
  std::mt19937 rng(99);
  // Cuts the text at each fifth byte, from the empty text on.
  for (std::size_t cut = 0; cut < text.size(); cut += 5) {
    // Calls the reader directly, because the helper counts a failed read as a test failure. Here
    // success and failure are both fine, as long as an error has a message.
    const auto r = read_sbs_package(text.substr(0, cut), "x.sbs", {});
    if (!r) {
      EXPECT_FALSE(r.error().message.empty());
    }
  }
  // Characters that matter to XML and numbers, and the two bytes of one accented letter. They are
  // drawn singly, so broken UTF-8 occurs.
  static constexpr char alphabet[] = "<>/='&;x:+- 0123\xC3\xA9";
  for (int i = 0; i < 4000; ++i) {
    // Starts from the intact text each time, so damage does not pile up over the rounds.
    std::string t = text;
    // One to four edits per copy.
    for (int e = 0, n = 1 + static_cast<int>(rng() % 4); e < n; ++e) {
      const std::size_t at = rng() % t.size();
      switch (rng() % 3) {
        // Subtracting one leaves out the terminating zero of the literal.
        case 0: t[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        // Removes 1 to 24 bytes; `erase` stops at the end of the text by itself.
        case 1: t.erase(at, 1 + rng() % 24); break;
        // Repeats 1 to 60 bytes of the text at another place, which yields doubled elements and
        // tags that do not match.
        default: t.insert(at, t.substr(rng() % t.size(), 1 + rng() % 60)); break;
      }
      // The next edit takes a remainder by the size, so the text must not be empty.
      if (t.empty()) t = "<";
    }
    const auto r = read_sbs_package(t, "x.sbs", {});
    if (!r) {
      EXPECT_FALSE(r.error().message.empty());
    }
  }
}

}  // namespace sbs_graph_reader_test
}  // namespace olv
