/*
 * Checks the library source that reads packages from the folder named by an environment variable,
 * and the built-in functions that serve when the variable is unset. One test compiles and runs a
 * function that calls a library function; the other writes a folder of good, broken and escaping
 * packages and checks the aliases, entries and warnings built from it. The variable belongs to the
 * whole process, so the fixture clears it before each test and restores it afterwards.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/sbs_library_folder.hpp"
#include "formats/library/sbs_library_folder.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/instances.hpp"
#include "nodes/function/interpreter.hpp"

namespace olv {
namespace sbs_library_folder_test {

namespace fs = std::filesystem;

class FolderLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string before unsetenv runs, because the pointer from getenv may
    // not outlive a change to the environment.
    if (const char* v = std::getenv("OLVENIC_SBS_DIR")) saved_ = v;
    ::unsetenv("OLVENIC_SBS_DIR");
  }
  void TearDown() override {
    // `saved_` is optional so that a variable set to an empty value is restored as such and not
    // confused with one that was unset.
    if (saved_) ::setenv("OLVENIC_SBS_DIR", saved_->c_str(), 1);
    else ::unsetenv("OLVENIC_SBS_DIR");
  }
  std::optional<std::string> saved_;
};

TEST_F(FolderLibrary, WithoutAFolderTheBuiltInFunctionsServeInstances) {
  auto source = make_folder_sbs_library_source();
  const SbsLibrary lib = build_sbs_library(*source, source->aliases());
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list. The error() calls below rely on the same rule.
  EXPECT_TRUE(lib.warnings.empty()) << lib.warnings.front();
  ASSERT_TRUE(lib.packages.contains(kFunctionsLibraryKey));
  const auto& functions = lib.packages.at(std::string(kFunctionsLibraryKey));
  EXPECT_EQ(functions->graphs.size(), 171u);

  // A user's function graph calls one of them through the library.
  PackageDocument doc("user");
  doc.dependencies.emplace(kFunctionsLibraryKey, functions);
  FunctionGraph g;
  const std::uint32_t x = g.add_constant_node(Value::of_float(0.25f));
  const std::uint32_t call = g.add_node("instance", std::vector<std::uint32_t>{x}, std::nullopt);
  // `back()` is the call node just added, so its instance has to be filled in before another node
  // is appended.
  g.nodes.back().instance = GraphInstance{std::string(kFunctionsLibraryKey), "Functions/Math/oneminus",
                                          {{"input", TypeCode::Float}}, {}, {}, {}};
  g.output = call;
  InstanceChain chain;
  std::uint64_t budget = 4096;
  // Compilation is given the graph but not the dependencies, so the call must be resolved against
  // them first.
  refresh_function_instances(g, doc, doc.dependencies, chain, budget);
  // The budget is set again so that compilation starts with the full amount, whatever the refresh
  // took from it.
  budget = 4096;
  auto program = compile_function_graph(g, 0, 0, budget);
  ASSERT_TRUE(program) << program.error();
  FunctionContext ctx;
  FunctionMachine machine;
  std::uint64_t steps = function_step_budget;
  auto r = run_function_program(*program, ctx, machine, steps);
  ASSERT_TRUE(r) << r.error();
  // The constant 0.25 goes into `oneminus`, and 1 - 0.25 = 0.75.
  EXPECT_EQ(*r->as_float(), 0.75f);
}

TEST_F(FolderLibrary, AFolderOfPackagesIsListedAndRead) {
  // The process id keeps test processes that run at the same time in separate folders; remove_all
  // then clears anything left under the same name.
  const fs::path dir = fs::temp_directory_path() / ("olv_engine_library_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the library reads it.
  std::ofstream(dir / "sub/plain.sbs") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package>"
                                           "<identifier v=\"plain\"/><content/></package>";
  std::ofstream(dir / "broken.sbs") << "<notapackage/>";
  // Refused whether or not the text could hold frames: its dependency lies
  // outside the folder.
  for (const char* name : {"escapes.sbs", "escapes_titled.sbs"})
    std::ofstream(dir / name) << "<package><dependencies><dependency><filename v=\"../../outside.sbs\"/>"
                                 "<uid v=\"7\"/></dependency></dependencies><content/>"
                              << (std::string_view(name) == "escapes.sbs" ? "" : "<title v=\"\"/>") << "</package>";
  // The node at (5, 5) lies inside the comment frame, which starts at (0, 0) and is 10 by 10. That
  // places it in the category made from the frame's title: "filters - blurs" becomes
  // "Filters/Blurs".
  std::ofstream(dir / "snips.sbs")
      << "<package><content><graph><compNodes><compNode><GUILayout><gpos v=\"5 5\"/></GUILayout>"
         "<compImplementation><compOutputBridge/></compImplementation></compNode></compNodes><GUIObjects>"
         "<GUIObject><type v=\"COMMENT\"/><title v=\"filters - blurs\"/><GUILayout><gpos v=\"0 0\"/>"
         "<size v=\"10 10\"/></GUILayout></GUIObject></GUIObjects></graph></content></package>";
  ::setenv("OLVENIC_SBS_DIR", dir.c_str(), 1);
  auto source = make_folder_sbs_library_source();
  // Aliases are paths relative to the folder, subfolders included, in sorted order. Packages that
  // cannot be loaded are listed too, since listing does not judge their content.
  EXPECT_EQ(source->aliases(),
            (std::vector<std::string>{"sbs://broken.sbs", "sbs://escapes.sbs", "sbs://escapes_titled.sbs",
                                      "sbs://snips.sbs", "sbs://sub/plain.sbs"}));
  const SbsLibrary lib = build_sbs_library(*source, source->aliases());
  EXPECT_TRUE(lib.packages.contains("sbs://sub/plain.sbs"));
  // A folder replaces the built-in functions and does not add to them.
  EXPECT_FALSE(lib.packages.contains(kFunctionsLibraryKey));
  // A package of snippets offers its frames' nodes, under the library
  // category their titles name, instead of being loaded.
  EXPECT_EQ(lib.graph_packages, std::vector<std::string>{"sbs://snips.sbs"});
  EXPECT_EQ(lib.entries, (std::vector<LibraryItem>{
                             {"Filters/Blurs", {LibrarySummaryItem::Kind::Node, "", "output", std::nullopt}}}));
  // Warnings follow alias order: broken.sbs at 0, then the two escaping packages at 1 and 2.
  ASSERT_EQ(lib.warnings.size(), 3u);
  for (std::size_t i : {1, 2})
    EXPECT_EQ(lib.warnings[i], "Library package sbs://" + std::string(i == 1 ? "escapes" : "escapes_titled") +
                                   ".sbs: not a Olvenic package: SBS reference escapes its library directory");
  EXPECT_FALSE(lib.packages.contains("sbs://escapes.sbs"));
  // Dependencies of a library package are read from the folder, never above it.
  const DependencyLoaderContext ctx = folder_dependency_context("sbs://sub/plain.sbs", std::nullopt);
  // The path is resolved from the package's own directory: from `sub`, "../snips.sbs" is still
  // inside the folder, while "../../etc/passwd" climbs out of it and yields nothing.
  EXPECT_EQ(load_dependency_text(ctx, "../snips.sbs"), load_sbs_library_package("sbs://snips.sbs").value());
  EXPECT_EQ(load_dependency_text(ctx, "sbs://sub/plain.sbs").value_or("").substr(0, 5), "<?xml");
  EXPECT_EQ(load_dependency_text(ctx, "../../etc/passwd"), std::nullopt);
  EXPECT_EQ(load_dependency_text(ctx, "sbs://../x.sbs"), std::nullopt);
  EXPECT_TRUE(lib.warnings[0].starts_with("Library package sbs://broken.sbs: ")) << lib.warnings[0];
  fs::remove_all(dir);
}

}  // namespace sbs_library_folder_test
}  // namespace olv
