// Writing and reading the package skeleton: header, dependencies, folders,
// resources, reading checks and limits, merged warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formats/sbs/package_reader.hpp"
#include "formats/sbs/package_writer.hpp"
#include "formats/sbs/read_context.hpp"
#include "formats/sbs/uid_registry.hpp"

namespace olv {
namespace sbs_package_test {

// Checks the SBS package writer and reader against exact text and against each other. Most tests
// build a PackageDocument with graph_in and resource and turn it into text with write, then either
// look at the XML through pugixml or hand it to read and compare documents; others feed
// hand-written XML straight to read or read_error. The helpers report a failed call as a test
// failure and return an empty value, so the calling test goes on. Expected uids are literal
// numbers, so they depend on the order in which the writer takes them.
const SbsResourceLoader no_loader;

std::string write(const PackageDocument& doc) {
  auto text = write_sbs_package(doc);
  EXPECT_TRUE(text) << (text ? "" : text.error().message);
  return text ? *text : std::string();
}

SbsPackageRead read(std::string_view text, std::string_view path = "p.sbs", const SbsResourceLoader& loader = no_loader) {
  auto r = read_sbs_package(text, path, loader);
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? std::move(*r) : SbsPackageRead{};
}

// The reverse of read: a text that is accepted fails the test and gives an empty string, which
// matches none of the expected messages.
std::string read_error(std::string_view text) {
  auto r = read_sbs_package(text, "p.sbs", no_loader);
  EXPECT_FALSE(r);
  return r ? std::string() : r.error().message;
}

Graph graph_in(std::string folder, std::string name) {
  Graph g(std::move(name));
  g.folder = std::move(folder);
  return g;
}

// A link given without bytes makes a linked resource: ResourceForms expects it as an externalcopy
// of that link with no embedded data.
Resource resource(std::string folder, std::string name, std::string file, std::vector<std::uint8_t> bytes,
                  std::string link = {}) {
  Resource r;
  r.name = std::move(name);
  r.folder = std::move(folder);
  r.file_name = std::move(file);
  r.source_reference = std::move(link);
  r.data = ResourceData(std::move(bytes));
  return r;
}

// "tag identifier" of each item of a `content`, groups opened in place.
void outline(XmlNode content, std::string indent, std::string& out) {
  for (XmlNode c = content.first_child(); c; c = c.next_sibling()) {
    out += indent + c.name() + " " + std::string(xml_child_v_attr(c, "identifier").value_or("?"));
    // The description is shown when the element exists, so an expected line without parentheses
    // also proves that no desc was written. Folder Z in the first outline test has an empty
    // description and must read as plain "group Z".
    if (auto d = xml_child_v_attr(c, "desc")) out += " (" + std::string(*d) + ")";
    out += "\n";
    if (std::string_view(c.name()) == "group") outline(xml_find_child(c, "content"), indent + "  ", out);
  }
}

// The uid 1000000001 goes to the package's entry for itself and 1000000002 to the Resources group,
// which is written even when the package holds nothing.
TEST(SbsPackageWriter, EmptyPackageSkeleton) {
  EXPECT_EQ(write(PackageDocument("Untitled package")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package><identifier v=\"Untitled package\"/>"
            "<formatVersion v=\"1.1.0.202401\"/><updaterVersion v=\"0.4.1\"/><fileUID v=\"0\"/>"
            "<versionUID v=\"0\"/><dependencies><dependency><filename v=\"?himself\"/><uid v=\"1000000001\"/>"
            "<type v=\"package\"/><fileUID v=\"0\"/><versionUID v=\"0\"/></dependency></dependencies>"
            "<content><group><uid v=\"1000000002\"/><identifier v=\"Resources\"/><content></content></group>"
            "</content></package>\n");
}

TEST(SbsPackageWriter, FoldersComeWhereTheirFirstGraphIsThenAfterResources) {
  PackageDocument doc("p");
  doc.graphs = {graph_in("A", "g1"), graph_in("B/C", "g2"), graph_in("", "root")};
  doc.resources = {resource("", "r", "r.png", {1, 2, 3})};
  // Neither folder holds a graph or a resource, so both come after resource r, and Resources/Sub
  // is nested in the Resources group.
  doc.folders = {"Z", "Resources/Sub"};
  doc.folder_descriptions["B"] = "desc of B";
  doc.folder_descriptions["Z"] = "";
  const std::string text = write(doc);
  pugi::xml_document d;
  ASSERT_TRUE(d.load_string(text.c_str()));
  std::string got;
  outline(d.document_element().child("content"), "", got);
  EXPECT_EQ(got,
            "group A\n  graph g1\n"
            "group B (desc of B)\n  group C\n    graph g2\n"
            "graph root\n"
            "resource r\n"
            "group Resources\n  group Sub\n"
            "group Z\n");
  // Uids follow the writing order, and a second write gives the same text.
  std::vector<std::string> uids;
  for (XmlNode g : d.document_element().child("content").children("group"))
    uids.emplace_back(xml_child_v_attr(g, "uid").value_or(""));
  // Each written item takes one number, nested ones included: A 1000000002, g1 ...03, B ...04, C
  // ...05, g2 ...06, root ...07, r ...08, Resources ...09, Sub ...10, Z ...11. Just the top-level
  // groups are collected here, hence the gaps.
  EXPECT_EQ(uids, (std::vector<std::string>{"1000000002", "1000000004", "1000000009", "1000000011"}));
  EXPECT_EQ(write(doc), text);
}

// Graphs of one folder that stand apart in the package are written as one
// group per run, so the package reads back in its own order (no regrouping
// on the first save) and declares each folder once.
TEST(SbsPackageWriter, GraphsKeepThePackageOrderAcrossFolders) {
  PackageDocument doc("p");
  // Folder Z stands in two runs, parted by a1. z2 in Z/Deep and z3 in Z follow one another, so
  // they share the second Z group.
  doc.graphs = {graph_in("Z", "z1"), graph_in("A", "a1"), graph_in("Z/Deep", "z2"), graph_in("Z", "z3"),
                graph_in("A", "a2"), graph_in("", "root")};
  doc.resources = {resource("Z", "rz", "rz.png", {1})};
  // Z/Empty and the resource rz have no graph to place them and land in the first Z group. Z/Deep
  // is opened where its graph z2 stands, not where this list names it.
  doc.folders = {"Z", "A", "Z/Deep", "Z/Empty"};
  doc.folder_descriptions["Z"] = "zed";
  const std::string text = write(doc);
  pugi::xml_document d;
  ASSERT_TRUE(d.load_string(text.c_str()));
  std::string got;
  outline(d.document_element().child("content"), "", got);
  EXPECT_EQ(got,
            "group Z (zed)\n  graph z1\n  resource rz\n  group Empty\n"
            "group A\n  graph a1\n"
            "group Z (zed)\n  group Deep\n    graph z2\n  graph z3\n"
            "group A\n  graph a2\n"
            "graph root\n"
            "group Resources\n");
  const SbsPackageRead back = read(text);
  std::vector<std::string> order;
  for (const Graph& g : back.document.graphs) order.push_back(g.folder + "/" + g.name);
  EXPECT_EQ(order, (std::vector<std::string>{"Z/z1", "A/a1", "Z/Deep/z2", "Z/z3", "A/a2", "/root"}));
  EXPECT_EQ(back.document.folder_paths(), doc.folder_paths());
  // The two Z groups of the text merge into one folder entry on reading, and from that merged list
  // the same two groups have to be written again.
  EXPECT_EQ(std::ranges::count(back.document.folders, std::string("Z")), 1);
  EXPECT_EQ(write(back.document), text);
}

TEST(SbsPackageReader, AGraphIdentifierWithASlashStaysInItsFolder) {
  // The folder is the enclosing group, not the path up to the identifier's
  // last slash (found by fuzzing: each save nested the graph one folder
  // deeper).
  PackageDocument doc("p");
  doc.graphs = {graph_in("G", "m/terial"), graph_in("", "a/b")};
  std::string text = write(doc);
  // A wrong split shows as a change from one save to the next, so two rounds are made: "G |
  // m/terial" must not turn into "G/m | terial". The paths are sorted because order is not the
  // point here.
  for (int save = 0; save < 2; ++save) {
    const SbsPackageRead r = read(text);
    std::vector<std::string> paths;
    for (const Graph& g : r.document.graphs) paths.push_back(g.folder + " | " + g.name);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{" | a/b", "G | m/terial"}));
    text = write(r.document);
  }
}

TEST(SbsPackageWriter, ResourceForms) {
  PackageDocument doc("p");
  doc.resources = {
      resource("Resources", "logo", "logo.SVG", {'<', 's', '/', '>'}),
      resource("Resources", "plain", "plain", {}),
      resource("Resources", "hello", "hello.jpg", {'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o'}),
      resource("Resources", "far", "far.png", {}, "../textures/far.png"),
  };
  const std::string text = write(doc);
  pugi::xml_document d;
  ASSERT_TRUE(d.load_string(text.c_str()));
  const XmlNode group = d.document_element().child("content").child("group");
  std::vector<XmlNode> res;
  for (XmlNode r : group.child("content").children("resource")) res.push_back(r);
  // Ends the test when a resource is absent, because the checks below index res[0] to res[3].
  ASSERT_EQ(res.size(), 4u);
  EXPECT_EQ(xml_child_v_attr(res[0], "type"), "svg");
  EXPECT_EQ(xml_child_v_attr(res[0], "format"), "svg");
  EXPECT_EQ(xml_child_v_attr(res[1], "type"), "bitmap");
  EXPECT_EQ(xml_child_v_attr(res[1], "format"), "bin");  // as its file beside a package
  EXPECT_EQ(xml_child_v_attr(res[1], "filepath"), "");
  // With neither bytes nor a link the resource still gets an embedded block, of length 0 but with
  // a strdata that is not empty.
  const XmlNode empty = res[1].child("source").child("binembedded");
  EXPECT_EQ(xml_child_v_attr(empty, "datalength"), "0");
  EXPECT_EQ(xml_child_v_attr(empty, "strdata"), "AAAAAHicAwAAAAAB");
  EXPECT_EQ(xml_child_v_attr(res[2].child("source").child("binembedded"), "strdata"), "AAAAEXicy0jNyclXyECQADouBn0=");
  EXPECT_EQ(xml_child_v_attr(res[3].child("source").child("externalcopy"), "filename"), "../textures/far.png");
  EXPECT_FALSE(res[3].child("source").child("binembedded"));
}

TEST(SbsPackageWriter, FolderPathChecks) {
  // One "f" and 63 times "/f" make 64 levels, the deepest path accepted; the case with one more
  // "/f" has 65.
  const std::string deep64 = [] {
    std::string p = "f";
    for (int i = 1; i < 64; ++i) p += "/f";
    return p;
  }();
  struct Case {
    std::string folder;
    bool ok;
  };
  // The first three paths have an empty level in the middle, at the end and at the start.
  const Case cases[] = {{"a//b", false}, {"a/", false}, {"/a", false}, {deep64 + "/f", false}, {deep64, true}};
  for (const Case& c : cases) {
    PackageDocument doc("p");
    doc.folders = {c.folder};
    const auto r = write_sbs_package(doc);
    EXPECT_EQ(r.has_value(), c.ok) << c.folder;
    if (!r) {
      EXPECT_EQ(r.error(), FormatError::package("SBS folders must be nonempty and at most 64 levels deep"));
    } else {
      // The deepest folder reads back: 64 levels are kept.
      const auto back = read(*r);
      EXPECT_TRUE(std::ranges::find(back.document.folders, c.folder) != back.document.folders.end());
      EXPECT_TRUE(back.warnings.empty());
    }
  }
}

TEST(SbsPackageWriter, DependencyUidsComeFromTheSameCounter) {
  // uid_for_key takes a number from the shared counter the first time it sees a key and repeats it
  // afterwards: "lib.sbs" gets 1000000003, the next take gives 1000000004, and "lib.sbs" is still
  // 1000000003.
  KeyedUidRegistry uids;
  EXPECT_EQ(uids.take(), 1000000002u);
  EXPECT_EQ(uid_for_key(uids, "lib.sbs"), 1000000003u);
  EXPECT_EQ(uids.take(), 1000000004u);
  EXPECT_EQ(uid_for_key(uids, "lib.sbs"), 1000000003u);
  // At the top of its range the counter stays put: UINT64_MAX is given out twice instead of
  // wrapping round to 0.
  uids.counter = UINT64_MAX;
  EXPECT_EQ(uid_for_key(uids, "other.sbs"), UINT64_MAX);
  EXPECT_EQ(uids.take(), UINT64_MAX);
}

TEST(SbsPackageReader, RoundTripOfTheSkeleton) {
  // Ampersands and quotes need escaping, and an XML parser turns a raw tab in an attribute value
  // into a space, so the name comes back equal only if the tab is written as a character
  // reference.
  PackageDocument doc("Wood & \"Stone\"\t1");
  doc.graphs = {graph_in("Materials", "Planks"), graph_in("", "Top")};
  doc.folders = {"Materials/Old", "Resources"};
  doc.folder_descriptions["Materials"] = "All <materials>";
  const auto back = read(write(doc));
  EXPECT_TRUE(back.warnings.empty());
  EXPECT_EQ(back.document.name, doc.name);
  ASSERT_EQ(back.document.graphs.size(), 2u);
  // In the order they were written.
  EXPECT_EQ(back.document.graphs[0].path(), "Materials/Planks");
  EXPECT_EQ(back.document.graphs[1].path(), "Top");
  // folder_paths() is compared and not folders, because the reader lists the Materials group by
  // itself while doc.folders names just its subfolder.
  EXPECT_EQ(back.document.folder_paths(), doc.folder_paths());
  EXPECT_EQ(back.document.folder_descriptions, doc.folder_descriptions);
}

TEST(SbsPackageReader, TextChecks) {
  // The bytes are wrong in three ways: a lead byte without its continuation, a byte UTF-8 never
  // uses (inside a comment, so the whole text counts), and a sequence cut off at the end. The
  // third text is also unclosed XML, yet the encoding is what gets reported.
  EXPECT_TRUE(read_error("<package>\xC3(</package>").starts_with("the SBS file is not UTF-8 text: "));
  EXPECT_TRUE(read_error("<package><!-- \xFF --></package>").starts_with("the SBS file is not UTF-8 text: "));
  EXPECT_TRUE(read_error("<package>\xE2\x82").starts_with("the SBS file is not UTF-8 text: "));
  EXPECT_EQ(read_error("<Package/>"), "not an SBS package (the root element is not <package>)");
  EXPECT_EQ(read_error("<graph/>"), "not an SBS package (the root element is not <package>)");
  for (const char* bad : {"", "<package>", "<package></graph>", "<package/><package/>", "<package/>text",
                          "<!DOCTYPE package [<!ENTITY x \"y\">]><package>&x;</package>",
                          "<!DOCTYPE package SYSTEM \"file:///etc/passwd\"><package/>"})
    EXPECT_TRUE(read_error(bad).starts_with("the SBS file is not valid XML: ")) << bad;
  // Byte-order marks, any number of them, and a namespace prefix are fine.
  EXPECT_EQ(read("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><package>\n <identifier v='N'/>\n</package>\n")
                .document.name,
            "N");
  EXPECT_EQ(read("\xEF\xBB\xBF\xEF\xBB\xBF<s:package xmlns:s='x'><identifier v='N'/></s:package>").document.name, "N");
}

TEST(SbsPackageReader, NodeLimit) {
  std::string text = "<package>";
  // Four bytes per element plus 19 for the package tags fit in the reserved size, so the text
  // grows without reallocation. It is well formed; the number of elements alone makes the read
  // fail.
  text.reserve(8000000 * 4 + 32);
  for (int i = 0; i < 8000000; ++i) text += "<a/>";
  text += "</package>";
  EXPECT_TRUE(read_error(text).starts_with("the SBS file is not valid XML: "));
}

TEST(SbsPackageReader, PackageName) {
  struct Case {
    std::string identifier;  // the identifier element, empty for none
    std::string path;
    std::string want;
  };
  // The identifier is trimmed first. If it is then empty, or is "Unsaved Package", the file name
  // without its last extension is used, with either slash as separator: "C:\dir\win.file.sbs"
  // gives "win.file". A path that leaves nothing, such as ".sbs", gives "Untitled package".
  const Case cases[] = {
      {"<identifier v='  Bricks  '/>", "x.sbs", "Bricks"},
      {"<identifier v='Unsaved Package'/>", "/tmp/My Wood.sbs", "My Wood"},
      {"<identifier v='Unsaved Package'/>", ".sbs", "Untitled package"},
      {"<identifier v=' '/>", "C:\\dir\\win.file.sbs", "win.file"},
      {"", "noext", "noext"},
      {"", "", "Untitled package"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read("<package>" + c.identifier + "</package>", c.path).document.name, c.want) << c.path;
}

TEST(SbsPackageReader, ContentWalkAndGraphLimit) {
  const auto r = read(
      "<package><content><graph><identifier v='A'/></graph>"
      "<group><identifier v='F'/><content><graph><identifier v='B'/></graph></content></group>"
      "<function><identifier v=' C '/></function><graph/>"
      "<group><identifier v='F1'/></group><group><identifier v='F2'/></group>"
      "<group><identifier v='a/b'/><content><graph><identifier v='Flat'/></graph></content></group>"
      "<mdl_graph><identifier v='M'/></mdl_graph><thing><identifier v='T'/></thing></content></package>");
  std::vector<std::string> paths;
  for (const Graph& g : r.document.graphs) paths.push_back(g.path());
  // Groups are read where they stand, in file order.
  EXPECT_EQ(paths, (std::vector<std::string>{"A", "F/B", "C", "Graph", "Flat"}));
  // The missing body gives a warning, yet the item still counts as a function graph.
  EXPECT_TRUE(r.document.graphs[2].function.has_value());
  EXPECT_EQ(r.document.folders, (std::vector<std::string>{"F", "F1", "F2"}));
  // The order matters: the warning about the body of C comes after those for items that stand
  // later in the content.
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"invalid folder `a/b` was flattened", "MDL graph `M` is not supported",
                                                  "package item <thing> `T` is not supported",
                                                  "function graph `C`: missing function body"}));

  const auto many = [](int n) {
    std::string t = "<package><content>";
    for (int i = 0; i < n; ++i) t += "<graph><identifier v='g" + std::to_string(i) + "'/></graph>";
    return t + "</content></package>";
  };
  const auto full = read(many(4096));
  EXPECT_EQ(full.document.graphs.size(), 4096u);
  EXPECT_TRUE(full.warnings.empty());
  // One graph past the limit: g0 to g4095 are kept, g4096 is left out, and a single warning tells
  // of it.
  const auto over = read(many(4097));
  EXPECT_EQ(over.document.graphs.size(), 4096u);
  EXPECT_EQ(over.document.graphs.back().name, "g4095");
  EXPECT_EQ(over.warnings, (std::vector<std::string>{"only the first 4096 graphs were read"}));

  const auto bare = read("<package><identifier v='Empty'/></package>");
  EXPECT_TRUE(bare.document.graphs.empty());
  EXPECT_TRUE(bare.document.folders.empty());
  EXPECT_TRUE(bare.warnings.empty());
}

TEST(SbsWarnings, MergedAndCapped) {
  SbsWarnings w;
  for (int i = 0; i < 5; ++i) w.push("same");
  w.push("other");
  EXPECT_EQ(render_sbs_warnings(w), (std::vector<std::string>{"same (\u00D75)", "other"}));

  SbsWarnings many;
  // The 650 different texts exceed the 600 that are listed, so w600 to w649 are summed up in the
  // last line. The repeated w3 is already listed, so it raises that entry's count to 2 and not the
  // number left over.
  for (int i = 0; i < 650; ++i) many.push("w" + std::to_string(i));
  many.push("w3");
  const auto texts = render_sbs_warnings(many);
  ASSERT_EQ(texts.size(), 601u);
  EXPECT_EQ(texts[3], "w3 (\u00D72)");
  EXPECT_EQ(texts[599], "w599");
  EXPECT_EQ(texts[600], "\u2026and 50 more warnings");
}

TEST(SbsPackageReader, MalformedTextsNeverCrash) {
  PackageDocument doc("Fuzz & <co>");
  doc.graphs = {graph_in("A/B", "g"), graph_in("", "f")};
  doc.graphs[1].function.emplace();
  doc.resources = {resource("Resources", "img", "img.png", {9, 8, 7}), resource("", "l", "l.png", {}, "x/l.png")};
  doc.folder_descriptions["A"] = "d";
  const std::string text = write(doc);
  // The fixed seed makes a failing text come back on the next run of the same build.
  std::mt19937 rng(1234);
  std::size_t failures = 0, reads = 0;
  const auto check = [&](const std::string& t) {
    const auto r = read_sbs_package(t, "fuzz.sbs", no_loader);
    if (r) {
      ++reads;
      EXPECT_FALSE(r->document.name.empty());
    } else {
      ++failures;
      EXPECT_FALSE(r.error().message.empty());
    }
  };
  for (std::size_t cut = 0; cut < text.size(); cut += 7) check(text.substr(0, cut));
  // The literal holds a null character, so its length is taken with sizeof, less the closing null;
  // strlen would stop early.
  static constexpr char alphabet[] = "<>/=\"'&;!?- \x00\xC3\xFFvagroupcontent";
  for (int i = 0; i < 3000; ++i) {
    std::string t = text;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % t.size();
      switch (rng() % 3) {
        case 0: t[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        case 1: t.erase(at, 1 + rng() % 16); break;
        default: t.insert(at, t.substr(rng() % t.size(), 1 + rng() % 40)); break;
      }
      // An erase can remove everything, and the next edit takes a remainder by t.size(), which
      // must not be 0.
      if (t.empty()) t = "<";
    }
    check(t);
  }
  // Both outcomes must occur, otherwise the edits were too harsh or too mild to exercise the two
  // branches of check.
  EXPECT_GT(failures, 0u);
  EXPECT_GT(reads, 0u);
}

}  // namespace sbs_package_test
}  // namespace olv
