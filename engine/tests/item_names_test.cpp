/*
 * Pins down how item and folder names are judged: what a name may contain, which folders count as
 * present, how a taken name gets a numeric suffix, and how a command's folder argument is read.
 * The tests build small packages in memory with with_graphs, or put a Session around one, and
 * compare values and exact error texts. In the table tests, outcome folds a result into a single
 * string, so rows that succeed and rows that fail can share a table.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/json.hpp"
#include "engine/item_names.hpp"
#include "engine/session.hpp"

namespace olv {
namespace item_names_test {

// Puts every graph in the same folder and adds nothing to doc.folders, so a folder passed here
// exists only because graphs name it.
PackageDocument with_graphs(std::initializer_list<const char*> names, std::string folder = "") {
  PackageDocument doc("p");
  for (const char* n : names) {
    Graph g(n);
    g.folder = folder;
    doc.graphs.push_back(std::move(g));
  }
  return doc;
}

TEST(ItemNames, NamesAreTrimmedAndChecked) {
  EXPECT_EQ(validate_item_name("  Leaves  ").value(), "Leaves");
  // 256 bytes is the longest accepted name; the 257-byte string in the list below is the first
  // length to be refused.
  EXPECT_EQ(validate_item_name(std::string(256, 'a')).value().size(), 256u);
  EXPECT_EQ(validate_item_name("...").value(), "...");
  // The bytes C2 85 are U+0085, which counts as whitespace at the ends and is trimmed. Inside a
  // name it is a control character, so the same bytes between a and z are refused below.
  EXPECT_EQ(validate_item_name("\xC2\x85x\xC2\x85").value(), "x");
  for (const std::string& bad : {std::string(257, 'a'), std::string(""), std::string("."), std::string(".."),
                                std::string("a\\b"), std::string("a/b"), std::string("a\xC2\x85z"), std::string("a\tb")})
    EXPECT_EQ(validate_item_name(bad).error().message,
              "names must be nonempty, at most 256 bytes, and contain no path separators or control characters")
        << bad;
  // Segments of a folder path are not trimmed as item names are; whitespace at their ends is an
  // error.
  EXPECT_EQ(validate_folder_path("a/  Leaves  ").error().message, "folder names cannot start or end with whitespace");
  EXPECT_TRUE(validate_folder_path(""));
  EXPECT_FALSE(validate_folder_path("a//b"));
  EXPECT_FALSE(validate_folder_path("/a"));
  std::string deep = "a";
  // One segment plus 63 more reaches the limit of 64 levels. Adding another fails on depth alone,
  // since that path is only 129 bytes long.
  for (int i = 0; i < 63; ++i) deep += "/a";
  EXPECT_TRUE(validate_folder_path(deep));
  EXPECT_EQ(validate_folder_path(deep + "/a").error().message, "folder paths must be at most 4096 bytes and 64 levels deep");
}

TEST(ItemNames, FoldersMustExist) {
  PackageDocument doc = with_graphs({"g"}, "mats/wood");
  EXPECT_TRUE(require_folder(doc, ""));
  EXPECT_TRUE(require_folder(doc, "Resources"));
  // No graph sits in mats itself; it exists as the parent of mats/wood.
  EXPECT_TRUE(require_folder(doc, "mats"));
  // The folder lookup is case-sensitive even for Resources, while is_asset_folder_path below
  // ignores case.
  EXPECT_EQ(require_folder(doc, "RESOURCES").error(), command_error("explorer", "no folder `RESOURCES`"));
  EXPECT_TRUE(is_asset_folder_path("resources/x"));
  EXPECT_FALSE(is_asset_folder_path("Resourcesx"));
  EXPECT_FALSE(is_asset_folder_path(""));
}

TEST(ItemNames, FreeNamesCountUpFromASuffix) {
  PackageDocument doc = with_graphs({"Graph_3", "A", "A_2", "Graph_007", "Graph_", "Graph_x", "Graph_+2"});
  struct Case {
    const char* folder;
    const char* wanted;
    const char* expected;
  };
  // A numeric suffix is counted on from, so Graph_007 gives Graph_8 and loses its zeros. Without
  // one, _1 is appended: A becomes A_1 even though A_2 exists. At the root, Resources is taken in
  // any case although no such folder was added.
  const Case cases[] = {
      {"", "Resources", "Resources_1"}, {"", "resources", "resources_1"}, {"Resources", "Resources", "Resources"},
      {"", "Graph_3", "Graph_4"},       {"", "A", "A_1"},                 {"", "Graph_007", "Graph_8"},
      {"", "Graph_", "Graph__1"},       {"", "Graph_x", "Graph_x_1"},     {"", "Graph_+2", "Graph_4"} /* Graph_3 is taken */,
      {"elsewhere", "A", "A"},          {"", "fresh", "fresh"},
  };
  for (const Case& c : cases) EXPECT_EQ(make_unique_name(doc, c.folder, c.wanted), c.expected) << c.wanted;
}

const std::string kBadName =
    "`explorer`: names must be nonempty, at most 256 bytes, and contain no path separators or control characters";

// Errors become EngineError text, values get a leading "=", and a void success reads "ok". The
// branch must be if constexpr, because a void result has no value to turn into a string.
template <class R>
std::string outcome(const R& r) {
  if (!r) return EngineError(r.error()).text();
  if constexpr (std::is_same_v<typename R::value_type, void>) return "ok";
  else return "=" + std::string(*r);
}

TEST(ItemNames, NameTable) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "\xE2\x82\xAC";  // three bytes each
  // The limit counts bytes, so a hundred euro signs make 300 and fail. Trimming comes before the
  // check, so " .. " is refused as "..". The literals are split after \x7F and \x01 because a
  // following b would be read as another hex digit.
  const std::pair<std::string, std::string> cases[] = {
      {"\t\xC2\x85Leaves\xE3\x80\x80", "=Leaves"},  // U+0085 and U+3000 at the ends are trimmed
      {hundred, kBadName},
      {" .. ", kBadName},
      {"   ", kBadName},
      {"a\x7F" "b", kBadName},
      {"a\x01" "b", kBadName},
      {"caf\xC3\xA9", "=caf\xC3\xA9"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(outcome(validate_item_name(name)), want) << name;
  // The 4097-byte path is a single segment that also breaks the 256-byte name limit, yet the path
  // limit is the one reported. A trailing slash leaves an empty last segment, which fails the name
  // rule.
  const std::pair<std::string, std::string> paths[] = {
      {"Graphs/Base", "ok"},
      {std::string(4097, 'a'), "`explorer`: folder paths must be at most 4096 bytes and 64 levels deep"},
      {"a/", kBadName},
      {"a/../b", kBadName},
  };
  for (const auto& [path, want] : paths) EXPECT_EQ(outcome(validate_folder_path(path)), want) << path;
}

TEST(ItemNames, FolderArguments) {
  Session s(with_graphs({"G"}, "Brick/Base"), std::make_shared<SbsLibrary>());
  // Existence is judged before the reserved root: RESOURCES is reported as not found, and only the
  // exact spelling gets as far as the reserved message. A missing, empty or non-text folder gives
  // the same "required" error.
  const std::pair<const char*, const char*> args[] = {
      {R"({"folder": "Brick"})", "=Brick"},
      {R"({"folder": "Resources"})", "`explorer`: The root Resources folder is reserved"},
      {R"({"folder": "RESOURCES"})", "`explorer`: no folder `RESOURCES`"},
      {R"({"folder": "resources/x"})", "`explorer`: no folder `resources/x`"},
      {R"({"folder": "Brick/"})", kBadName.c_str()},
      {R"({"folder": ""})", "`folder`: folder is required"},
      {R"({"folder": 3})", "`folder`: folder is required"},
      {"[]", "`folder`: folder is required"},
  };
  for (const auto& [text, want] : args) EXPECT_EQ(outcome(require_folder_arg(s, *parse_json(text))), want) << text;
  EXPECT_EQ(outcome(check_not_resources_root("ReSoUrCeS")), "`explorer`: The root Resources folder is reserved");
  EXPECT_EQ(outcome(check_not_resources_root("Resources/x")), "ok");

  EXPECT_EQ(join_folder_path("f/g", "a"), "f/g/a");
  EXPECT_TRUE(is_same_or_inside_folder("a/b", "a/b"));
  EXPECT_TRUE(is_same_or_inside_folder("a/b", "a/b/c"));
  EXPECT_FALSE(is_same_or_inside_folder("a/b", "a/bc"));
  EXPECT_FALSE(is_same_or_inside_folder("", "a"));
  // The test is equality or the folder followed by a slash. With an empty folder the prefix is
  // just "/", so the root does not contain "a".
  EXPECT_TRUE(is_same_or_inside_folder("", "/a"));
  for (const char* yes : {"ReSoUrCeS", "RESOURCES/Textures"}) EXPECT_TRUE(is_asset_folder_path(yes)) << yes;
  for (const char* no : {"Graphs/resources", "Resources2", "resource"}) EXPECT_FALSE(is_asset_folder_path(no)) << no;
}

TEST(ItemNames, FreeNamesAmongFoldersAndResources) {
  PackageDocument doc = with_graphs({"Main", "Sub"});
  // Moving Sub into F frees its name at the root and makes F itself a taken root name.
  doc.graphs[1].folder = "F";
  doc.folders.push_back("Taken");
  Resource r;
  r.name = "Tex";
  r.folder = "Resources";
  doc.resources.push_back(r);
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"", "Main", "Main_1"}, {"", "Sub", "Sub"},           {"F", "Sub", "Sub_1"}, {"Resources", "Tex", "Tex_1"},
      {"", "Taken", "Taken_1"}, {"", "F", "F_1"},           {"", "rEsOuRcEs", "rEsOuRcEs_1"},
  };
  for (const auto& [folder, wanted, want] : cases) EXPECT_EQ(make_unique_name(doc, folder, wanted), want) << wanted;
  // The suffix is the largest 64-bit unsigned value, so there is no next number to count to; the
  // whole name is kept and gets _1.
  doc.graphs.push_back(Graph("N_18446744073709551615"));
  EXPECT_EQ(make_unique_name(doc, "", "N_18446744073709551615"), "N_18446744073709551615_1");
}

}  // namespace item_names_test
}  // namespace olv
