#include <gtest/gtest.h>

#include <string>

#include "engine/item_names.hpp"

namespace olv {
namespace {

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
  EXPECT_EQ(validate_item_name(std::string(256, 'a')).value().size(), 256u);
  EXPECT_EQ(validate_item_name("...").value(), "...");
  EXPECT_EQ(validate_item_name("\xC2\x85x\xC2\x85").value(), "x");
  for (const std::string& bad : {std::string(257, 'a'), std::string(""), std::string("."), std::string(".."),
                                std::string("a\\b"), std::string("a/b"), std::string("a\xC2\x85z"), std::string("a\tb")})
    EXPECT_EQ(validate_item_name(bad).error().message,
              "names must be nonempty, at most 256 bytes, and contain no path separators or control characters")
        << bad;
  EXPECT_EQ(validate_folder_path("a/  Leaves  ").error().message, "folder names cannot start or end with whitespace");
  EXPECT_TRUE(validate_folder_path(""));
  EXPECT_FALSE(validate_folder_path("a//b"));
  EXPECT_FALSE(validate_folder_path("/a"));
  std::string deep = "a";
  for (int i = 0; i < 63; ++i) deep += "/a";
  EXPECT_TRUE(validate_folder_path(deep));
  EXPECT_EQ(validate_folder_path(deep + "/a").error().message, "folder paths must be at most 4096 bytes and 64 levels deep");
}

TEST(ItemNames, FoldersMustExist) {
  PackageDocument doc = with_graphs({"g"}, "mats/wood");
  EXPECT_TRUE(require_folder(doc, ""));
  EXPECT_TRUE(require_folder(doc, "Resources"));
  EXPECT_TRUE(require_folder(doc, "mats"));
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
  const Case cases[] = {
      {"", "Resources", "Resources_1"}, {"", "resources", "resources_1"}, {"Resources", "Resources", "Resources"},
      {"", "Graph_3", "Graph_4"},       {"", "A", "A_1"},                 {"", "Graph_007", "Graph_8"},
      {"", "Graph_", "Graph__1"},       {"", "Graph_x", "Graph_x_1"},     {"", "Graph_+2", "Graph_4"} /* Graph_3 is taken */,
      {"elsewhere", "A", "A"},          {"", "fresh", "fresh"},
  };
  for (const Case& c : cases) EXPECT_EQ(make_unique_name(doc, c.folder, c.wanted), c.expected) << c.wanted;
}

}  // namespace
}  // namespace olv
