/*
 * Checks the command that lists library functions and the one that places an instance of such a
 * function on a canvas. Each test takes a fresh session from `library_session`, whose library and
 * document hold one graph for each case: usable, without output, with a placeholder node, not a
 * function, and outside the library. Listing yields entries even for functions that cannot be
 * used, marked by their `error` and `missing` values. Adding first looks the function up and then
 * hands over to `graph.instance.add`, so an error's prefix tells which of the two stages refused.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv {
namespace function_library_commands_test {

using test::args;
using test::run;

// The output is stored as the node's id, not its index. Without it the graph still counts as a
// function, but the listing reports an error for it.
Graph function(std::string folder, std::string name, bool with_output) {
  Graph g(std::move(name));
  g.folder = std::move(folder);
  g.function = FunctionGraph{};
  const std::uint32_t c = g.function->add_node("const_float1", {}, Value::of_float(1.0f));
  if (with_output) g.function->output = c;
  return g;
}

// "sbs://functions.sbs": Maths/Smooth (labelled "Smöoth Step", category
// "Curves"), a main graph "Main" and Maths/NoOut (no output node);
// "sbs://z.sbs": one function with a placeholder node; and a package under a
// file path, which is no library package.
Session library_session() {
  auto lib = std::make_shared<SbsLibrary>();
  auto functions = std::make_shared<PackageDocument>("functions");
  Graph smooth = function("Maths", "Smooth", true);
  smooth.attributes.label = "Smöoth Step";
  smooth.attributes.category = "Curves";
  smooth.attributes.description = "eases";
  functions->graphs.push_back(std::move(smooth));
  // Main gets an output node but no `function`, so the listing must pass over it and adding it
  // must fail.
  Graph main("Main");
  test::add(main, "output");
  functions->graphs.push_back(std::move(main));
  functions->graphs.push_back(function("Maths", "NoOut", false));
  lib->packages.emplace("sbs://functions.sbs", functions);

  auto z = std::make_shared<PackageDocument>("z");
  Graph placeholder = function("", "Odd", true);
  // The output stays set here, so this function is listed as missing with a null error, while
  // NoOut is missing with an error text.
  placeholder.function->nodes[0].missing = std::vector<std::string>{"odd_op"};
  z->graphs.push_back(std::move(placeholder));
  lib->packages.emplace("sbs://z.sbs", z);

  // The order matters: index 0 is the material graph, where function instances are refused, and
  // index 1 is the function canvas that the add test switches to.
  PackageDocument doc("p");
  doc.graphs.push_back(Graph("material"));
  doc.graphs.push_back(function("", "fn", true));
  auto other = std::make_shared<PackageDocument>("other");
  other->graphs.push_back(function("", "Elsewhere", true));
  // This package belongs to the document's dependencies and not to the library, so Elsewhere must
  // never show up in the listing.
  doc.dependencies.emplace("/tmp/other.sbs", other);
  return Session(std::move(doc), lib);
}

TEST(LibraryFunctions, ListsEveryFunctionOfTheLibraryPackages) {
  Session s = library_session();
  // Smooth shows its own label and category. NoOut sets neither, so its name serves as label and
  // its folder Maths as category; Odd lies in no folder and its category is empty.
  EXPECT_EQ(run(s, "library.functions"),
            R"([{"category":"Curves","description":"eases","error":null,"graph":"Maths/Smooth","inputs":[],"label":"Smöoth Step",)"
            R"("missing":false,"outputs":[{"identifier":"output","type_code":256}],"package":"sbs://functions.sbs"},)"
            R"({"category":"Maths","description":"","error":"the source graph needs an output before it can be instanced","graph":"Maths/NoOut","inputs":[],"label":"NoOut",)"
            R"("missing":true,"outputs":[],"package":"sbs://functions.sbs"},)"
            R"({"category":"","description":"","error":null,"graph":"Odd","inputs":[],"label":"Odd",)"
            R"("missing":true,"outputs":[{"identifier":"output","type_code":256}],"package":"sbs://z.sbs"}])");
}

TEST(LibraryFunctions, FilterIsCaseBlindOnPathAndLabel) {
  Session s = library_session();
  // "SMÖOTH" can match only the label, as the path spells Smooth without the umlaut, so case
  // folding must reach beyond ASCII. A filter that is not text, like 5, filters nothing.
  const struct {
    const char* filter;
    std::vector<std::string> graphs;
  } cases[] = {
      {R"({"filter": "SMÖOTH"})", {"Maths/Smooth"}},  // label, non-ASCII capital
      {R"({"filter": "maths/"})", {"Maths/Smooth", "Maths/NoOut"}},
      {R"({"filter": "ODD"})", {"Odd"}},
      {R"({"filter": ""})", {"Maths/Smooth", "Maths/NoOut", "Odd"}},
      {R"({"filter": 5})", {"Maths/Smooth", "Maths/NoOut", "Odd"}},
      {R"({"filter": "elsewhere"})", {}},
  };
  for (const auto& c : cases) {
    auto r = s.execute_command("library.functions", args(c.filter));
    ASSERT_TRUE(r) << c.filter;
    std::vector<std::string> graphs;
    // The paths are kept in the order returned, so the comparison checks the order as well as the
    // choice.
    for (const Json& e : *r->if_array()) graphs.push_back(*e.get("graph")->if_string());
    EXPECT_EQ(graphs, c.graphs) << c.filter;
  }
}

TEST(LibraryFunctionAdd, ChecksThePackageThenAddsAnInstance) {
  Session s = library_session();
  // The first five fail at the lookup: Main is no function, and a null package is not treated like
  // an absent one. The last two get past it and are refused by `graph.instance.add`, one for its
  // package path and one for the active material graph.
  const struct {
    const char* args;
    const char* error;
  } failures[] = {
      {R"({"graph": "Main"})", "`library.function.add`: the library function is unavailable"},
      {R"({"graph": "Nope"})", "`library.function.add`: the library function is unavailable"},
      {R"({"graph": 3})", "`library.function.add`: the library function is unavailable"},
      {R"({"graph": "Maths/Smooth", "package": "sbs://none.sbs"})", "`library.function.add`: the library function is unavailable"},
      {R"({"graph": "Maths/Smooth", "package": null})", "`library.function.add`: the library function is unavailable"},
      {R"({"graph": "Elsewhere", "package": "/tmp/other.sbs"})", "`graph.instance.add`: library instances require an sbs:// package"},
      {R"({"graph": "Maths/Smooth"})",
       "`graph.instance.add`: Function instances require a Function canvas; main instances require a main graph"},
  };
  for (const auto& f : failures) EXPECT_EQ(run(s, "library.function.add", f.args), f.error) << f.args;
  EXPECT_TRUE(s.package.history.undo.empty());

  s.package.active_graph = 1;
  // The canvas already holds constant node 1, so the instance gets id 2. The call names no
  // package; the one found is checked below.
  EXPECT_EQ(run(s, "library.function.add", R"({"graph": "Maths/Smooth", "at": [10, 20]})"), R"({"id":2})");
  // `added` refers into the document, so its checks must come before the undo that takes the node
  // out again.
  const FunctionNode& added = std::as_const(s.package.document).graphs[1].function->nodes.back();
  ASSERT_TRUE(added.instance.has_value());
  EXPECT_EQ(added.instance->package, "sbs://functions.sbs");
  EXPECT_EQ(added.instance->graph, "Maths/Smooth");
  EXPECT_EQ(added.pos, (Float2{10.0f, 20.0f}));
  EXPECT_EQ(run(s, "edit.undo"), R"({"undone":"Add graph instance"})");
}

}  // namespace function_library_commands_test
}  // namespace olv
