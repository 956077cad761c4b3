/*
 * Drives the library commands through Session::execute_command and checks their JSON replies or
 * error texts, often character for character. Helpers build a document with a material graph and a
 * Function Graph, plus a library in which one package is loaded and one is merely listed, so a
 * test can pass an id shown by `library.tree` to `library.add` and then inspect the document.
 * Every test makes its own session, so edits, the active graph and undo history don't carry over.
 * The reload test also swaps the library source shared by the whole process, and a guard object
 * resets it when the test ends.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/text.hpp"
#include "engine/library_entries.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv {
namespace library_commands_test {

using test::args;

std::expected<Json, EngineError> exec(Session& s, std::string_view id, std::string_view text) {
  return s.execute_command(id, args(text));
}

// Folds both outcomes into one string, the reply's JSON or the error's text, so a single
// comparison covers success and failure. Use exec instead where a test must know which of the two
// it got.
std::string run(Session& s, std::string_view id, std::string_view text = "{}") {
  auto r = exec(s, id, text);
  return r ? json_text(*r) : r.error().text();
}

Graph material_graph(std::string name) {
  Graph g(std::move(name));
  test::add(g, "output", {{"identifier", Value::of_text("out")}});
  return g;
}

// The id returned by add_node becomes the function's output. Without with_output the node is still
// there but `output` keeps its default.
Graph function_graph(std::string name, bool with_output) {
  Graph g(std::move(name));
  g.function = FunctionGraph{};
  const std::uint32_t c = g.function->add_node("const_float1", {}, Value::of_float(1.0f));
  if (with_output) g.function->output = c;
  return g;
}

// A library of one loaded package "sbs://lib.sbs" (material graph "Rock",
// function "Ease") and one listed graph whose package did not load.
std::shared_ptr<SbsLibrary> library() {
  // Rock and Ease are put in `packages` but not in `entries`, so the tree has to find them through
  // the loaded package itself. The far_away item is the reverse: it is listed, but no package is
  // stored under its key.
  auto lib = std::make_shared<SbsLibrary>();
  auto doc = std::make_shared<PackageDocument>("lib");
  doc->graphs.push_back(material_graph("Rock"));
  Graph ease = function_graph("Ease", true);
  ease.attributes.tags = "Easings";
  doc->graphs.push_back(std::move(ease));
  lib->packages.emplace("sbs://lib.sbs", doc);
  lib->entries.push_back(LibraryItem{"Filters/Blurs", {LibrarySummaryItem::Kind::Graph, "sbs://gone.sbs", "far_away", {}}});
  return lib;
}

// Graph 0 "main" (an FX-map node 1), graph 1 a Function Graph "fn".
Session library_session() {
  // The FX-map must be the first thing added to "main", because later tests address it as node 1
  // through `"pattern": 1`.
  PackageDocument doc("p");
  Graph main("main");
  test::add(main, "fx_map");
  doc.graphs.push_back(std::move(main));
  doc.graphs.push_back(function_graph("fn", true));
  return Session(std::move(doc), library());
}

// Returns a reference into `tree`, so the reply must outlive it. A temporary reply is fine within
// one expression, as in `entries_of(*exec(...)).size()`. Nothing is checked on the way, so pass a
// successful `library.tree` reply.
const JsonArray& entries_of(const Json& tree) { return *tree.get("entries")->if_array(); }

// Copies the ids out, so the result may be kept after the reply is gone.
std::vector<std::string> ids_of(const Json& tree) {
  std::vector<std::string> out;
  for (const Json& e : entries_of(tree)) out.push_back(*e.get("id")->if_string());
  return out;
}

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

TEST(LibraryTree, CategoriesAndEntryFields) {
  Session s = library_session();
  auto tree = exec(s, "library.tree", "{}");
  ASSERT_TRUE(tree) << tree.error().text();
  const JsonArray& categories = *tree->get("categories")->if_array();
  ASSERT_EQ(categories.size(), 14u);
  // These comparisons are on text, so key order counts as well as the values.
  EXPECT_EQ(json_text(categories[0]), R"({"name":"Graph items","subcategories":[]})");
  EXPECT_EQ(json_text(categories[5]),
            R"({"name":"Filters","subcategories":["Adjustments","Blending","Blurs","Channels","Effects","Normal map","Tiling","Transforms"]})");
  EXPECT_EQ(json_text(*tree->get("layouts")), "[]");

  const JsonArray& entries = entries_of(*tree);
  // Indexes 1 and 3 rely on the fixed start of the list: comment, frame, pin, dot.
  EXPECT_EQ(json_text(entries[1]),
            R"({"canvas":"any","category":"Graph items","description":"","id":"item:frame","label":"Frame","type":"frame"})");
  EXPECT_EQ(json_text(entries[3]),
            R"({"canvas":"any","category":"Graph items","def":"dot","description":"A reroute point for wires.","id":"node:dot","label":"Dot node","type":"node"})");
  // Gives the whole entry as text, or an empty string for an unknown id, so a missing entry shows
  // up as a failed comparison instead of a crash.
  auto find = [&](std::string_view id) -> std::string {
    for (const Json& e : entries)
      if (*e.get("id")->if_string() == id) return json_text(e);
    return "";
  };
  // A listed graph stays in the tree when its package is absent, with a `missing` text giving the
  // reason. Its label is made from the name: far_away becomes Far Away.
  EXPECT_EQ(find("sbs://gone.sbs#far_away"),
            R"({"canvas":"material","category":"Filters/Blurs","description":"","graph":"far_away","id":"sbs://gone.sbs#far_away",)"
            R"("label":"Far Away","missing":"Not in Olvenic yet: needs far_away from sbs://gone.sbs","package":"sbs://gone.sbs","type":"instance"})");
  // Ease holds a function, so its type differs from the plain `instance` of a material graph.
  EXPECT_NE(find("sbs://lib.sbs#Ease").find(R"("type":"functionInstance")"), std::string::npos);
  EXPECT_EQ(find("function:add"),
            R"({"canvas":"function","category":"Function nodes/Operator","description":"","id":"function:add","label":"Add","operation":"add","type":"operation"})");
  EXPECT_EQ(find("pattern:markov2"),
            R"({"canvas":"pattern","category":"FxMap nodes","description":"","id":"pattern:markov2","kind":"markov2","label":"Switch","type":"pattern"})");
}

TEST(LibraryTree, Filters) {
  Session s = library_session();
  // The unfiltered count is the baseline for the filters below that should have no effect.
  const std::size_t all = entries_of(*exec(s, "library.tree", "{}")).size();

  auto filters = exec(s, "library.tree", R"({"category": "Filters"})");
  ASSERT_TRUE(filters);
  const std::vector<std::string> filter_ids = ids_of(*filters);
  EXPECT_TRUE(contains(filter_ids, "sbs://gone.sbs#far_away")) << "subcategories are kept";
  for (const Json& e : entries_of(*filters)) {
    const std::string& category = *e.get("category")->if_string();
    EXPECT_TRUE(category == "Filters" || category.starts_with("Filters/")) << category;
  }
  // "Filter" is a prefix of "Filters" yet matches nothing, because a category has to match up to a
  // `/` or the end.
  EXPECT_TRUE(entries_of(*exec(s, "library.tree", R"({"category": "Filter"})")).empty()) << "whole segments only";
  EXPECT_TRUE(entries_of(*exec(s, "library.tree", R"({"category": "filters"})")).empty()) << "case kept";
  EXPECT_EQ(ids_of(*exec(s, "library.tree", R"({"category": "Filters/Blurs"})")).front(), "sbs://gone.sbs#far_away");

  // An unknown canvas string is an error, and case matters: "Material" is refused where "material"
  // is a listed choice. A canvas that isn't a string is ignored instead, as the next check shows.
  EXPECT_EQ(run(s, "library.tree", R"({"canvas": "Material"})"),
            "`library.tree`: unknown canvas `Material`: material, function or pattern");
  EXPECT_EQ(entries_of(*exec(s, "library.tree", R"({"canvas": 3})")).size(), all) << "a number applies no filter";
  const std::vector<std::string> function_ids = ids_of(*exec(s, "library.tree", R"({"canvas": "function"})"));
  // The four leading entries have canvas "any", so they survive the function filter and keep their
  // place at the front.
  EXPECT_EQ(std::vector<std::string>(function_ids.begin(), function_ids.begin() + 4),
            (std::vector<std::string>{"item:comment", "item:frame", "item:pin", "node:dot"}));
  EXPECT_TRUE(contains(function_ids, "function:add"));
  EXPECT_TRUE(contains(function_ids, "sbs://lib.sbs#Ease"));
  EXPECT_FALSE(contains(function_ids, "node:blur"));
  EXPECT_FALSE(contains(function_ids, "pattern:addnode"));

  // The filter is lowered and matched against the label, else the id.
  const std::vector<std::string> blur = ids_of(*exec(s, "library.tree", R"({"filter": "BLUR"})"));
  EXPECT_TRUE(contains(blur, "node:blur"));
  EXPECT_FALSE(contains(blur, "item:frame"));
  const std::vector<std::string> by_id = ids_of(*exec(s, "library.tree", R"({"filter": "SBS://LIB"})"));
  EXPECT_EQ(by_id, (std::vector<std::string>{"sbs://lib.sbs#Rock", "sbs://lib.sbs#Ease"}));
  EXPECT_EQ(entries_of(*exec(s, "library.tree", R"({"filter": ""})")).size(), all);
}

TEST(LibraryAdd, GraphItemsGoOnEveryCanvas) {
  Session s = library_session();
  // The frame gets id 2 because the FX-map node already holds 1 in this graph.
  EXPECT_EQ(run(s, "library.add", R"({"entry": "item:frame", "at": [10, 20]})"),
            R"({"entry":"item:frame","result":{"id":2}})");
  const Graph& main = std::as_const(s.package.document).graphs[0];
  ASSERT_EQ(main.frames.size(), 1u);
  // `at` gives the corner, and the size of 400 by 260 comes from the command.
  EXPECT_EQ(main.frames[0].rect, (Float4{10.0f, 20.0f, 400.0f, 260.0f}));
  EXPECT_EQ(run(s, "edit.undo"), R"({"undone":"Add frame"})");
  EXPECT_TRUE(std::as_const(s.package.document).graphs[0].frames.empty());

  // A one-number `at` doesn't stop the add: the comment is still created.
  ASSERT_TRUE(run(s, "library.add", R"({"entry": "item:comment", "at": [5]})").starts_with(R"({"entry":"item:comment")"));
  ASSERT_EQ(std::as_const(s.package.document).graphs[0].comments.size(), 1u);

  // The dot: a node on the main canvas, a passthrough in an FX-map pattern.
  s.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Comment, 2};
  // With a string among the coordinates the whole position falls back to 0, 0; the valid 6 is not
  // kept. The add also clears the annotation selected just above.
  ASSERT_TRUE(run(s, "library.add", R"({"entry": "node:dot", "at": ["5", 6]})").starts_with(R"({"entry")"));
  const Graph& after = std::as_const(s.package.document).graphs[0];
  EXPECT_EQ(after.nodes.back().def, "dot");
  EXPECT_EQ(after.nodes.back().pos, (Float2{0.0f, 0.0f}));
  EXPECT_EQ(s.package.selected_annotation, std::nullopt);

  // The same entry id makes a different kind of node depending on the canvas: `pattern` names
  // FX-map node 1, so the dot lands in that node's pattern graph as a Passthrough.
  const std::string pattern_add = run(s, "library.add", R"({"entry": "node:dot", "pattern": 1, "at": [64, 0]})");
  EXPECT_TRUE(pattern_add.starts_with(R"({"entry":"node:dot","result")")) << pattern_add;
  const Node& fx = *std::as_const(s.package.document).graphs[0].find_node(1);
  ASSERT_TRUE(fx.params.contains("pattern"));
  const PatternGraph* pattern = fx.params.at("pattern").as_pattern_graph();
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->nodes.back().kind, PatternNodeKind::Passthrough);

  EXPECT_EQ(run(s, "library.add", R"({"entry": "node:dot", "pattern": 1, "function": {"kind": "graph"}})"),
            "`graph selection`: specify function or pattern, not both");
}

TEST(LibraryAdd, EntriesByCanvas) {
  Session s = library_session();
  // Material entries.
  EXPECT_EQ(run(s, "library.add", R"({"entry": "node:blur", "pattern": null})"),
            "`library.add`: Blur goes in a material graph, not a Function Graph");
  auto added = exec(s, "library.add", R"({"entry": "node:blur", "function": null, "at": [40, 50], "snapToGrid": true})");
  ASSERT_TRUE(added) << added.error().text();
  const Graph& main = std::as_const(s.package.document).graphs[0];
  EXPECT_EQ(main.nodes.back().def, "blur");
  // Snapping moves each coordinate to the nearest multiple of 32: 40 goes down to 32 and 50 goes
  // up to 64.
  EXPECT_EQ(main.nodes.back().pos, (Float2{32.0f, 64.0f}));
  ASSERT_TRUE(exec(s, "library.add", R"({"entry": "sbs://lib.sbs#Rock"})"));
  const Node& rock = std::as_const(s.package.document).graphs[0].nodes.back();
  ASSERT_TRUE(rock.instance.has_value());
  EXPECT_EQ(rock.instance->package, "sbs://lib.sbs");
  EXPECT_EQ(rock.instance->graph, "Rock");

  // Function entries need a function canvas.
  EXPECT_EQ(run(s, "library.add", R"({"entry": "function:add"})"),
            "`library.add`: Add goes in a Function canvas: open a Function Graph or pass `function`");
  // Compares the first 16 characters, which is the command prefix and one letter of the message,
  // so the rest of the wording is free to change.
  EXPECT_EQ(run(s, "library.add", R"({"entry": "function:add", "function": 5})").substr(0, 16), "`library.add`: i");
  EXPECT_EQ(run(s, "library.add", R"({"entry": "pattern:paramset"})"),
            "`library.add`: Quadrant is an FX-Map node: add it with graph.pattern.edit");
  // The error repeats the entry's `missing` text after its label, so a change to that text affects
  // this check and the one in the tree test.
  EXPECT_EQ(run(s, "library.add", R"({"entry": "sbs://gone.sbs#far_away"})"),
            "`library.add`: Far Away: Not in Olvenic yet: needs far_away from sbs://gone.sbs");

  // Making "fn" active turns the function body into the default canvas, so function entries now
  // work without a `function` argument.
  s.package.active_graph = 1;
  EXPECT_EQ(run(s, "library.add", R"({"entry": "node:blur"})"),
            "`library.add`: Blur goes in a material graph, not a Function Graph");
  const std::size_t before = std::as_const(s.package.document).graphs[1].function->nodes.size();
  ASSERT_TRUE(exec(s, "library.add", R"({"entry": "function:add", "at": [0, 0]})"));
  ASSERT_TRUE(exec(s, "library.add", R"({"entry": "sbs://lib.sbs#Ease"})"));
  // Fetched after both adds, so it shows the final body. New nodes go at the end, which puts the
  // operation at `before` and the Ease instance at `before + 1`.
  const FunctionGraph& body = *std::as_const(s.package.document).graphs[1].function;
  ASSERT_EQ(body.nodes.size(), before + 2);
  EXPECT_EQ(body.nodes[before].op, "add");
  ASSERT_TRUE(body.nodes[before + 1].instance.has_value());
  EXPECT_EQ(body.nodes[before + 1].instance->graph, "Ease");
}

TEST(LibraryAdd, MalformedArgumentsChangeNothing) {
  Session s = library_session();
  // A full copy, compared at the end to show that none of the refused calls touched the document.
  const PackageDocument before = s.package.document;
  EXPECT_EQ(run(s, "library.add", R"({"entry": "x"})"), "`library.add`: no library entry `x`");
  // A missing, numeric, null or array `entry` gives the same message, while an unknown string has
  // its own.
  for (const char* bad : {"{}", R"({"entry": 5})", R"({"entry": null})", R"({"entry": ["item:pin"]})"})
    EXPECT_EQ(run(s, "library.add", bad), "`library.add`: `entry` is required (an id from library.tree)") << bad;
  // Graph 0 is active, so naming graph 1 is refused.
  EXPECT_EQ(run(s, "library.add", R"({"entry": "item:pin", "graph": 1})"),
            "`graph selection`: the owning graph is no longer active");
  // The document has two graphs, so index 7 selects none and the command is unavailable as a
  // whole.
  s.package.active_graph = 7;
  EXPECT_EQ(run(s, "library.add", R"({"entry": "item:pin"})"), "`library.add` is not available: no graph is open");
  EXPECT_TRUE(s.package.document == before);
  EXPECT_TRUE(s.package.history.undo.empty());
}

TEST(LibraryList, NodeDefinitionsFilteredCaseBlind) {
  Session s = library_session();
  auto all = exec(s, "library.list", "{}");
  ASSERT_TRUE(all);
  // The list covers the node catalogue alone; the library's packages add nothing to its size.
  EXPECT_EQ(all->if_array()->size(), node_catalogue().size());
  // Both conditions apply together and ignore case. The category matches on part of its text here,
  // unlike the whole segments `library.tree` asks for.
  auto blurs = exec(s, "library.list", R"({"filter": "BLUR", "category": "ATOMIC"})");
  ASSERT_TRUE(blurs);
  ASSERT_FALSE(blurs->if_array()->empty());
  for (const Json& d : *blurs->if_array()) {
    EXPECT_NE(ascii_lower(*d.get("label")->if_string() + *d.get("id")->if_string()).find("blur"), std::string::npos);
    EXPECT_NE(ascii_lower(*d.get("category")->if_string()).find("atomic"), std::string::npos);
  }
  EXPECT_TRUE(exec(s, "library.list", R"({"filter": "no such node"})")->if_array()->empty());
}

// A library in memory whose package texts the test rewrites: each package is
// loaded whole as one material graph "G" described by its text; "bad" fails.
class TextSource : public SbsLibrarySource {
 public:
  // Maps alias to package text. Rewriting it between reloads acts as editing the folder, and the
  // map's sorted keys fix the order of the aliases.
  std::map<std::string, std::string> files;
  std::vector<std::string> aliases() override {
    std::vector<std::string> out;
    for (const auto& [alias, text] : files) out.push_back(alias);
    return out;
  }
  std::expected<std::string, std::string> package_text(std::string_view alias) override {
    return files.at(std::string(alias));
  }
  // No summary groups, so the listed graphs come from the loaded packages.
  std::expected<std::vector<LibraryGroup>, std::string> summary(std::string_view, std::string_view) override {
    return std::vector<LibraryGroup>{};
  }
  std::optional<std::string> group_category(const LibraryGroup&) override { return std::nullopt; }
  std::expected<LoadedLibraryPackage, std::string> load_package(std::string_view alias,
                                                                std::string_view text) override {
    if (text == "bad") return std::unexpected("unreadable");
    LoadedLibraryPackage out;
    out.document.name = std::string(alias);
    Graph g = material_graph("G");
    // The text is kept as the description, which lets the test tell which version of a package it
    // is looking at.
    g.attributes.description = std::string(text);
    out.document.graphs.push_back(std::move(g));
    return out;
  }
};

// Puts the process's library back to an empty one afterwards.
struct ProcessLibrary {
  explicit ProcessLibrary(std::shared_ptr<SbsLibrarySource> source) {
    // The source has to be set before the reload, since the reload reads from it.
    set_sbs_library_source(std::move(source));
    (void)reload_sbs_library();
  }
  ~ProcessLibrary() {
    // Runs even when an ASSERT leaves the test early, so the test's source doesn't stay in place
    // for later tests.
    set_sbs_library_source(nullptr);
    (void)reload_sbs_library();
  }
};

TEST(LibraryReload, CopiesFollowTheFolder) {
  auto source = std::make_shared<TextSource>();
  source->files = {{"sbs://a.sbs", "one"}, {"sbs://b.sbs", "one"}, {"sbs://c.sbs", "one"}};
  ProcessLibrary process(source);

  PackageDocument doc("p");
  Graph g("g");
  NodeId inst = test::add(g, "graph_instance");
  // The document instances b alone, so a change to b matters to it while changes to a, c or d do
  // not.
  g.find_node(inst)->instance = GraphInstance{"sbs://b.sbs", "G", {}, {}, {}, {}};
  doc.graphs.push_back(std::move(g));
  Session s(std::move(doc), load_sbs_library());
  ASSERT_TRUE(s.package_links.contains("sbs://a.sbs"));
  // Keeps the handles from before the reload; comparing them later shows whether a package was
  // replaced, not just whether its content is equal.
  const auto a_copy = s.package_links.at("sbs://a.sbs");
  const auto b_copy = s.package_links.at("sbs://b.sbs");

  // Unchanged: same counts, no copy replaced, nothing marked.
  const std::string first = run(s, "library.reload");
  EXPECT_TRUE(first.ends_with(R"("layouts":[]})")) << first;
  EXPECT_EQ(run(s, "library.reload"), first);
  EXPECT_EQ(s.package_links.at("sbs://a.sbs"), a_copy);
  EXPECT_EQ(s.package_links.at("sbs://b.sbs"), b_copy);
  EXPECT_FALSE(s.package.modified);

  // b changes, c goes, d is new, e cannot be read.
  source->files = {{"sbs://a.sbs", "one"}, {"sbs://b.sbs", "two"}, {"sbs://d.sbs", "one"}, {"sbs://e.sbs", "bad"}};
  auto reply = exec(s, "library.reload", "{}");
  ASSERT_TRUE(reply);
  EXPECT_EQ(s.package_links.at("sbs://a.sbs"), a_copy);
  ASSERT_TRUE(s.package_links.contains("sbs://b.sbs"));
  EXPECT_EQ(std::as_const(s.package_links.at("sbs://b.sbs")->graphs)[0].attributes.description, "two");
  // The new copy must reach the document's dependencies as well as the session's links, or the two
  // would disagree about b.
  EXPECT_EQ(std::as_const(s.package.document.dependencies.at("sbs://b.sbs")->graphs)[0].attributes.description, "two");
  EXPECT_FALSE(s.package_links.contains("sbs://c.sbs"));
  EXPECT_FALSE(s.package.document.dependencies.contains("sbs://c.sbs"));
  EXPECT_TRUE(s.package_links.contains("sbs://d.sbs"));
  EXPECT_TRUE(s.package.modified) << "the package instancing b uses the new copy";
  // One unreadable package doesn't fail the reload: the loader's error ends up in the log as a
  // warning, and the others still load.
  EXPECT_NE(s.log.back().find("Warning: "), std::string::npos);
  EXPECT_NE(s.log.back().find("unreadable"), std::string::npos);
  // The count is unchanged because c left and d arrived, while the unreadable e adds nothing. The
  // earlier reply is parsed again from its text for this.
  EXPECT_EQ(*reply->get("entries"), *args(first).get("entries"));
  EXPECT_TRUE(s.package.history.undo.empty()) << "no undo step";

  auto tree = exec(s, "library.tree", R"({"filter": "sbs://"})");
  ASSERT_TRUE(tree);
  EXPECT_EQ(ids_of(*tree), (std::vector<std::string>{"sbs://a.sbs#G", "sbs://b.sbs#G", "sbs://d.sbs#G"}));
}

}  // namespace library_commands_test
}  // namespace olv
