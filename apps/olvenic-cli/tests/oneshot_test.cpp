// The one-shot subcommands, end to end with the real program where the
// acceptance is about the program's output, in process for argument errors.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/olvenic-cli/tests/program_runner.hpp"
#include "automation/headless.hpp"
#include "core/json.hpp"
#include "engine/session.hpp"
#include "formats/codecs/bitmap_codecs.hpp"
#include "formats/files/file_read.hpp"

namespace fs = std::filesystem;

namespace olv {
namespace oneshot_test {

using testing::Ran;

// A printed document: one JSON value, written with sorted keys and a
// two-space indent, then a newline.
Json printed(const Ran& r) {
  // The output is compared with its own value written again, so text around the document, another
  // key order or a missing final newline fails here. When it does not parse, the failure is
  // recorded and a default value is returned.
  auto j = parse_json(r.out);
  EXPECT_TRUE(j.has_value()) << r.out.substr(0, 200);
  if (!j) return Json();
  EXPECT_EQ(r.out, json_text(*j, JsonStyle::Pretty) + "\n");
  return *j;
}

// Decodes the whole picture, not just its header. The callback receives two numbers and accepts
// them whatever they are, so no size limit applies. A failed decode gives {0, 0}, which a caller's
// check for a nonzero width or an exact size also catches. The span only views `bytes`, which has
// to outlive the decode.
std::pair<std::uint32_t, std::uint32_t> png_file_size(const fs::path& p) {
  std::string bytes = testing::read_text(p);
  auto decoded = codecs::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                    [](std::uint64_t, std::uint64_t) { return std::expected<void, std::string>(); });
  EXPECT_TRUE(decoded.has_value()) << p;
  return decoded ? std::pair{decoded->width, decoded->height} : std::pair<std::uint32_t, std::uint32_t>{};
}

// Gives each test a temporary folder and runs the real program with it as working directory.
// Arguments can therefore be short relative names, and the expected messages can quote them as
// given, without the folder's path.
class OneShotTest : public ::testing::Test {
 protected:
  // Named after the running test; gtest sets the current test before it constructs the fixture, so
  // the name is there in this initializer.
  testing::TempDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  Ran program(const std::vector<std::string>& args) { return testing::run_program(args, dir.path()); }
};

TEST_F(OneShotTest, InfoCookAndRunPrintOneDocument) {
  Ran info = program({"info", "sample"});
  EXPECT_EQ(info.status, 0) << info.err;
  Json report = printed(info);
  EXPECT_EQ(*report.get("package")->get("name"), Json("Atomic sample"));
  // Opening a package is not an edit: nothing is unsaved yet.
  EXPECT_EQ(*report.get("dirty"), Json(false));

  Ran cook = program({"cook", "sample"});
  EXPECT_EQ(cook.status, 0) << cook.err;
  EXPECT_TRUE(printed(cook).get("nodes") != nullptr);

  Ran run = program({"run", "sample", "graph.node.add", R"({"def":"uniform"})"});
  EXPECT_EQ(run.status, 0) << run.err;
  // `run` prints the command's own result, here the integer id of the added node, not a report
  // around it.
  EXPECT_TRUE(printed(run).get("id")->is_integer());

  // The parameters are parsed before the command is looked at: the error is about the text `{`,
  // not about `x`.
  Ran bad = program({"run", "sample", "x", "{"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_TRUE(bad.err.starts_with("olvenic-cli: params: ")) << bad.err;
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1);

  // Without a `=` there is no input name to look up, so the error shows the expected form instead
  // of naming `foo`.
  Ran set = program({"cook", "sample", "--set", "foo"});
  EXPECT_EQ(set.status, 1);
  EXPECT_EQ(set.err, "olvenic-cli: --set is <input>=<value>\n");
}

// `cook` times a cook of the whole graph: opening the package does not cook
// it first, so no node comes from the cache (all of them did).
TEST_F(OneShotTest, CookOfAPackageTimesEveryNode) {
  Ran made = program({"new", "atomics", "p.sbs", "--size", "32"});
  ASSERT_EQ(made.status, 0) << made.err;
  // Each run is a process of its own, so the first cook cannot warm an in-memory cache for the
  // second. A plain cook and one with `--full` must both report uncached nodes.
  for (std::vector<std::string> args : {std::vector<std::string>{"cook", "p.sbs"}, {"cook", "p.sbs", "--full"}}) {
    Ran cook = program(args);
    EXPECT_EQ(cook.status, 0) << cook.err;
    const Json report = printed(cook);
    const JsonArray* nodes = report.get("nodes") ? report.get("nodes")->if_array() : nullptr;
    // An empty list has to fail here, as the loop below would pass over it without checking a
    // single node.
    ASSERT_TRUE(nodes != nullptr && !nodes->empty()) << cook.out.substr(0, 200);
    for (const Json& n : *nodes) EXPECT_EQ(*n.get("cached"), Json(false)) << json_text(n);
  }
}

TEST_F(OneShotTest, BatchesReportAndSaveOnlyWhenEveryStepRan) {
  const std::string add = R"({"id":"graph.node.add","params":{"def":"uniform"}})";
  // Step 0 is good and step 1 names a node definition that does not exist. Indices count from 0,
  // so `completed` 1 and `failed.index` 1 both say that exactly one step ran.
  std::ofstream(dir.path() / "bad.json") << R"({"steps":[)" << add
                                         << R"(,{"id":"graph.node.add","params":{"def":"nope"}}],"save":"bad.sbs"})";
  Ran failed = program({"batch", "bad.json"});
  EXPECT_EQ(failed.status, 1);
  // The report still goes to standard output although the status is 1, so a caller can read how
  // far the batch came; stderr holds just the summary.
  Json report = printed(failed);
  EXPECT_EQ(*report.get("completed"), Json(1));
  EXPECT_EQ(*report.get("failed")->get("index"), Json(1));
  EXPECT_EQ(failed.err, "olvenic-cli: the batch stopped at an error\n");
  EXPECT_FALSE(fs::exists(dir.path() / "bad.sbs"));

  // The path `good` has no extension; the file appears as good.sbs.
  std::ofstream(dir.path() / "good.json") << R"({"steps":[)" << add << R"(],"save":"good"})";
  Ran good = program({"batch", "good.json"});
  EXPECT_EQ(good.status, 0) << good.err;
  // The key is present with a null value, not left out, so a reader can test it without a special
  // case.
  EXPECT_EQ(*printed(good).get("failed"), Json());
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "good.sbs"));

  // A bare list is the short form of a script, without `open` and `save`. An empty one is a
  // success and still prints the full report.
  std::ofstream(dir.path() / "empty.json") << "[]";
  Ran empty = program({"batch", "empty.json"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(json_text(printed(empty)), R"({"completed":0,"failed":null,"results":[]})");

  // Text that is not JSON is reported under `script: `, whereas a file that cannot be read is
  // named with the system's own error.
  std::ofstream(dir.path() / "broken.json") << "[1,";
  Ran broken = program({"batch", "broken.json"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(broken.err.starts_with("olvenic-cli: script: ")) << broken.err;
  Ran missing = program({"batch", "missing.json"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "olvenic-cli: cannot read missing.json: No such file or directory (os error 2)\n");
}

// Users look for a generator by the name other node libraries give it, a
// mode's name included: the library's search finds the graph by its
// keywords as well as by its label.
TEST_F(OneShotTest, LibrarySearchFindsGraphsByTheirCommonNames) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Voronoi", "noises/voronoi"},          {"F2", "noises/voronoi"},
      {"smooth F1", "noises/voronoi"},        {"distance to edge", "noises/voronoi"},
      {"Manhattan", "noises/voronoi"},        {"Chebyshev", "noises/voronoi"},
      {"Minkowski", "noises/voronoi"},        {"cell colour", "noises/colour_noise"},
      {"Gabor", "noises/gabor_noise"},        {"colour noise", "noises/colour_noise"},
      {"magic", "noises/magic"},              {"hetero terrain", "noises/hetero_terrain"},
      {"multifractal", "noises/multifractal"}, {"hybrid multifractal", "noises/hybrid_multifractal"},
      {"ridged multifractal", "noises/ridged_multifractal"}, {"fibres", "noises/fibres"},
      {"quadratic", "patterns/gradient"},     {"easing", "patterns/gradient"},
      {"diagonal", "patterns/gradient"},      {"quadratic sphere", "patterns/gradient"},
      {"spherical", "patterns/gradient"},     {"rings", "patterns/wave"},
      {"saw", "patterns/wave"},               {"ellipse", "patterns/ellipse"},
      {"rectangle", "patterns/rectangle"},    {"rounded rectangle", "patterns/rounded_rectangle"},
      {"rounded polygon", "patterns/rounded_polygon"}, {"Truchet", "patterns/truchet"},
      {"twill", "patterns/weave"},            {"dilate", "filters/dilate_erode"},
      {"erode", "filters/dilate_erode"},
  };
  std::string steps;
  // Builds one batch with a search step per case, so the program starts once and result k belongs
  // to case k. The queries are pasted into the JSON unescaped: a new one must hold no quote or
  // backslash.
  for (const auto& [query, graph] : cases)
    steps += std::string(steps.empty() ? "" : ",") + R"({"id":"library.tree","params":{"filter":")" +
             std::string(query) + R"("}})";
  std::ofstream(dir.path() / "search.json") << "[" << steps << "]";
  Ran r = program({"batch", "search.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json report = printed(r);
  const JsonArray* results = report.get("results") ? report.get("results")->if_array() : nullptr;
  ASSERT_TRUE(results != nullptr);
  // Equal counts keep the index into `results` within bounds in the loop below.
  ASSERT_EQ(results->size(), std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto& [query, graph] = cases[k];
    const std::string name(graph.substr(graph.find('/') + 1));
    const std::string id = "sbs://" + std::string(graph) + ".sbs#" + name;
    // The search may list other graphs as well; the test asks only that the expected one is among
    // them.
    bool found = false;
    if (const Json* entries = (*results)[k].get("entries"); entries && entries->if_array())
      for (const Json& e : *entries->if_array()) found = found || (e.get("id") && *e.get("id") == Json(id));
    EXPECT_TRUE(found) << "`" << query << "` does not find " << id;
  }
}

// A misspelt key would run nothing and succeed: every key must be known.
TEST_F(OneShotTest, BatchScriptsWithUnknownKeysRunNothing) {
  // The whole script is checked before its first step runs. In the third case step 0 has known
  // keys and step 1 does not, yet no report is printed, unlike a batch that stops while running.
  // An empty path counts as no path for both `open` and `save`.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"stpes":[{"id":"graph.node.add","params":{"def":"uniform"}}],"save":"s.sbs"})",
       "script: unknown key `stpes` (open, steps, save)"},
      {R"({"steps":[{"id":"graph.node.add","parms":{"def":"uniform"}}],"save":"s.sbs"})",
       "script: step 0: unknown key `parms` (id, params)"},
      {R"([{"id":"graph.node.add"},{"command":"edit.undo"}])", "script: step 1: unknown key `command` (id, params)"},
      {R"({"steps":{"id":"graph.node.add"},"save":"s.sbs"})", R"(script: `steps` must be a list of {"id", "params"})"},
      {R"({"open":1,"save":"s.sbs"})", "script: `open` must be a path"},
      {R"({"steps":[],"save":false})", "script: `save` must be a path"},
      {R"({"steps":[],"save":""})", "script: `save` must be a path"},
      {R"({"open":"","steps":[]})", "script: `open` must be a path"},
      {R"({"steps":[5],"save":"s.sbs"})", R"(script: step 0 is not an object {"id", "params"})"},
      {R"("graph.node.add")", "script: a list of steps or an object with open, steps and save"},
  };
  for (const auto& [script, error] : cases) {
    std::ofstream(dir.path() / "s.json") << script;
    Ran r = program({"batch", "s.json"});
    EXPECT_EQ(r.status, 1) << script;
    EXPECT_EQ(r.out, "") << script;
    EXPECT_EQ(r.err, "olvenic-cli: " + std::string(error) + "\n") << script;
    // The scripts that name a usable save path all name this one file, so a single check serves
    // the table.
    EXPECT_FALSE(fs::exists(dir.path() / "s.sbs")) << script;
  }
}

TEST_F(OneShotTest, NodeCategoriesMatchByPartOrAreListed) {
  // A category matches on any part of its name, case ignored: `ATOMIC` finds `Atomic nodes`. The
  // filter then narrows within it.
  Ran atomic = program({"nodes", "--category", "ATOMIC", "--filter", "blur"});
  EXPECT_EQ(atomic.status, 0) << atomic.err;
  const Json listed = printed(atomic);
  std::vector<std::string> ids;
  for (const Json& n : *listed.if_array()) ids.push_back(n.get("id")->if_string()->str());
  // Pins the order of the listing as well as its content.
  EXPECT_EQ(ids, (std::vector<std::string>{"blur", "directional_blur"}));
  // A category that matches nothing names the ones there are.
  Ran filter = program({"nodes", "--category", "filter"});
  EXPECT_EQ(filter.status, 1);
  EXPECT_EQ(filter.out, "");
  EXPECT_EQ(filter.err, "olvenic-cli: no node category matches `filter`; the categories are Atomic nodes, Graph items\n");
  // A filter that matches nothing in a known category is an empty list.
  Ran none = program({"nodes", "--category", "atomic", "--filter", "no-such-node"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "[]\n");
}

TEST_F(OneShotTest, ExportRenderAndNewWriteFiles) {
  Ran exported = program({"export", "sample", "out"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  const Json listed = printed(exported);
  // Refers into `listed` and is used again for the count in the TIFF loop, so `listed` has to stay
  // alive and unchanged until then.
  const JsonArray& files = *listed.get("files")->if_array();
  ASSERT_FALSE(files.empty()) << exported.out;
  // The listed paths are relative to the program's working directory, which this process does not
  // share, hence the join with the folder.
  for (const Json& f : files) EXPECT_NE(png_file_size(dir.path() / f.if_string()->str()).first, 0u);

  // TIFF at each depth the usage names (read back independently in the
  // codec tests).
  const char* depths[] = {"8", "16", "32"};
  // Runs parallel to `depths`: the entry at d is what that argument must store. 32 means
  // floating-point samples, not 32-bit integers.
  const codecs::SampleDepth stored[] = {codecs::SampleDepth::U8, codecs::SampleDepth::U16, codecs::SampleDepth::F32};
  for (int d = 0; d < 3; ++d) {
    // A folder for each depth (tif8, tif16, tif32) keeps one run's files from standing in for
    // another's.
    const std::string folder = std::string("tif") + depths[d];
    Ran tif = program({"export", "sample", folder, "--format", "tif", "--depth", depths[d]});
    EXPECT_EQ(tif.status, 0) << tif.err;
    const Json written = printed(tif);
    // The format changes how maps are stored, not how many there are: the count must equal the PNG
    // export's.
    ASSERT_EQ(written.get("files")->if_array()->size(), files.size());
    for (const Json& f : *written.get("files")->if_array()) {
      EXPECT_TRUE(f.if_string()->view().ends_with(".tif")) << f.if_string()->str();
      const std::string bytes = testing::read_text(dir.path() / f.if_string()->str());
      auto decoded = codecs::decode_tiff(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                         [](std::uint64_t, std::uint64_t) { return std::expected<void, std::string>(); });
      ASSERT_TRUE(decoded.has_value()) << f.if_string()->str() << ": " << decoded.error();
      EXPECT_EQ(decoded->depth, stored[d]) << f.if_string()->str();
    }
  }

  // A size that is not square shows up swapped sides. In the printed text `height` comes first
  // because keys are sorted.
  Ran render = program({"render", "sample", "o.png", "--size", "256x128"});
  EXPECT_EQ(render.status, 0) << render.err;
  EXPECT_EQ(json_text(printed(render)), R"({"height":128,"path":"o.png","width":256})");
  EXPECT_EQ(png_file_size(dir.path() / "o.png"), (std::pair<std::uint32_t, std::uint32_t>{256, 128}));

  Ran made = program({"new", "pbr", "out.sbs"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(*printed(made).get("path"), Json("out.sbs"));
  // Reads the new package back through the engine in this process, so it must load as a document
  // and not merely exist. The backend starts on the sample, which open_package then replaces.
  HeadlessBackend check = HeadlessBackend::open_sample(FileAccess::host());
  ASSERT_TRUE(check.open_package((dir.path() / "out.sbs").string()).has_value());
  const PackageDocument& doc = check.session().package.document;
  EXPECT_EQ(doc.name, "Untitled package");
  ASSERT_EQ(doc.graphs.size(), 1u);
  const auto& nodes = doc.graphs[0].nodes;
  // The `pbr` template comes with six output nodes; a change to the template has to change this
  // number too.
  EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(), [](const auto& n) { return n.def == "output"; }), 6);
}

TEST_F(OneShotTest, NewRefusesAnExistingFileUnlessForced) {
  std::ofstream(dir.path() / "precious.sbs") << "51 KB of work";
  // Both names lead to one file: the extension is added before the check for an existing file, so
  // `precious` is refused under the name precious.sbs. Checking the name as typed would find
  // nothing there and write over the work.
  for (const char* name : {"precious.sbs", "precious"}) {
    Ran refused = program({"new", "empty", name});
    EXPECT_EQ(refused.status, 1) << name;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "olvenic-cli: `precious.sbs` exists: give --force to replace it, or choose another name\n");
    // Read back after each refusal, as the message alone would not show that nothing was written
    // first.
    EXPECT_EQ(testing::read_text(dir.path() / "precious.sbs"), "51 KB of work");
  }
  Ran forced = program({"new", "empty", "precious.sbs", "--force", "--size", "16"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_TRUE(testing::read_text(dir.path() / "precious.sbs").starts_with("<?xml"));
}

// A save path that ends in a folder names no file: every way the command
// line saves refuses it before any work, and nothing appears in the folder
// (".sbs" added to the empty name made a hidden file there).
TEST_F(OneShotTest, SavesToAFolderAreRefused) {
  // The folder must exist, and stay empty, for the check at the end to mean anything.
  fs::create_directories(dir.path() / "out");
  std::ofstream(dir.path() / "s.json") << R"({"steps":[{"id":"graph.node.add","params":{"def":"uniform"}}],"save":"out/"})";
  // Builds the expected text: the path as typed, then the same path with `package.sbs` in it. A
  // path that ends in `..` or `.` needs a slash between them, so `out/..` suggests
  // `out/../package.sbs`.
  const auto folder = [](std::string_view path, std::string_view suggested) {
    return "`" + std::string(path) + "` is a folder: give the package a file name in it, such as `" +
           std::string(suggested) + "`";
  };
  // The same rule reached through `new`, `run -o`, a script's `save` and the `file.save` command.
  // The last is reported by the command itself, so its id comes first.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"new", "pbr", "out/"}, folder("out/", "out/package.sbs")},
      {{"new", "pbr", "out/.."}, folder("out/..", "out/../package.sbs")},
      {{"run", "sample", "graph.node.add", R"({"def":"uniform"})", "-o", "out/"}, folder("out/", "out/package.sbs")},
      {{"batch", "s.json"}, folder("out/", "out/package.sbs")},
      {{"run", "sample", "file.save", R"({"path":"out/."})"}, "`file.save`: " + folder("out/.", "out/./package.sbs")},
  };
  for (const auto& [args, error] : cases) {
    Ran r = program(args);
    EXPECT_EQ(r.status, 1) << args[0];
    // For the batch this shows that the save path is refused before the first step: a batch that
    // had started would have printed its report.
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err, "olvenic-cli: " + error + "\n") << args[0];
  }
  EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

// A picture is never written over the package it was rendered from, by
// its own name or another (a link); a new file beside it still is.
TEST_F(OneShotTest, RenderNeverReplacesItsInput) {
  ASSERT_EQ(program({"new", "pbr", "wall.sbs", "--size", "16"}).status, 0);
  const std::string package = testing::read_text(dir.path() / "wall.sbs");
  // The link's target is relative to the link's own folder. Its name ends in .png, so a check of
  // the extension would let it through; it has to be recognised as the same file.
  fs::create_symlink("wall.sbs", dir.path() / "link.png");
  // Three ways to one file: its plain name, a longer path to it, and a link. Comparing the names
  // as text would catch just the first.
  for (const char* out : {"wall.sbs", "./wall.sbs", "link.png"}) {
    Ran refused = program({"render", "wall.sbs", out, "--size", "16x16"});
    EXPECT_EQ(refused.status, 1) << out;
    EXPECT_EQ(refused.out, "") << out;
    EXPECT_EQ(refused.err, "olvenic-cli: `" + std::string(out) +
                               "` is the input package: writing the picture there would replace it; choose another name\n");
    EXPECT_EQ(testing::read_text(dir.path() / "wall.sbs"), package) << out;
  }
  Ran beside = program({"render", "wall.sbs", "wall.png", "--size", "16x16"});
  EXPECT_EQ(beside.status, 0) << beside.err;
  // The first bytes of the PNG signature: the file beside the package is a real picture, not an
  // empty placeholder.
  EXPECT_TRUE(testing::read_text(dir.path() / "wall.png").starts_with("\x89PNG"));
}

// A package saved to a device gets no ".sbs" added to its name; `new`
// writes over nothing that exists without --force but a character device.
TEST_F(OneShotTest, PackagesSavedToADeviceOrAFifoAreWrittenThrough) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"new", "pbr", "/dev/null", "--size", "16"},
        std::vector<std::string>{"run", "sample", "graph.node.add", R"({"def":"uniform"})", "-o", "/dev/null"}}) {
    SCOPED_TRACE(args.front());
    Ran saved = program(args);
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.err, "");
    EXPECT_FALSE(fs::exists("/dev/null.sbs"));
  }
  // The printed path is the one that was written to, with no extension added.
  EXPECT_EQ(*printed(program({"new", "pbr", "/dev/null", "--size", "16"})).get("path"), Json("/dev/null"));

  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // There is no reader yet, and opening a FIFO for writing blocks until there is one. The refusal
  // must therefore come from looking at the name, before any open, or this run would hang.
  Ran refused = program({"new", "pbr", "pipe", "--size", "16"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "olvenic-cli: `pipe` exists: give --force to replace it, or choose another name\n");
  std::string got;
  // The reader must run beside the program: each end's open waits for the other. The read ends
  // when the program closes its end, and after the join `got` can be read without a lock.
  std::thread reader([&] { got = testing::read_text(fifo); });
  Ran forced = program({"new", "pbr", "pipe", "--size", "16", "--force"});
  reader.join();
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_TRUE(got.starts_with("<?xml")) << got.substr(0, 100);
  // The bytes went through the pipe. Writing a new file and renaming it into place would have left
  // a regular file under this name.
  EXPECT_TRUE(fs::is_fifo(fifo));
  // A pipe has no folder of its own to keep companions in, so no resources folder may appear
  // beside it.
  EXPECT_FALSE(fs::exists(dir.path() / "resources"));
  EXPECT_FALSE(fs::exists(dir.path() / "pipe.sbs"));
}

// A save past the file-size limit fails with the system's words; the
// program is not ended by the limit's signal, and the old file stays.
TEST_F(OneShotTest, ASavePastTheFileSizeLimitFailsAndKeepsTheOldFile) {
  std::ofstream(dir.path() / "kept.sbs") << "old package";
  rlimit saved{};
  // The limit is set on this process because a child inherits it. The old value is kept so that it
  // can be put back right after the run, before the test writes files of its own.
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Just the soft limit is lowered. The hard limit stays, so raising the soft one again needs no
  // privilege. The new package has to be larger than 4096 bytes for the limit to be reached.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Ran over = program({"new", "pbr", "kept.sbs", "--size", "16", "--force"});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // By default the system ends a process that writes past the limit with SIGXFSZ. Only when that
  // signal is ignored or handled does the write return error 27, which the program can then report
  // with status 1.
  EXPECT_EQ(over.status, 1) << "ended by a signal when -1";
  EXPECT_NE(over.err.find("File too large (os error 27)"), std::string::npos) << over.err;
  // The old content survives whole, so the failed write did not go into the file itself.
  EXPECT_EQ(testing::read_text(dir.path() / "kept.sbs"), "old package");
}

// An output that is no regular file is written through and stays what it
// is; a regular file or a new name is replaced atomically as before.
TEST_F(OneShotTest, OutputsThatAreNotFilesAreWrittenThrough) {
  const fs::path fifo = dir.path() / "f.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // As with a package saved to a pipe, the reader has to be waiting before the program opens its
  // end, or both sides would block.
  std::thread reader([&] { got = testing::read_text(fifo); });
  Ran through = program({"render", "sample", "f.png", "--size", "32x16"});
  reader.join();
  EXPECT_EQ(through.status, 0) << through.err;
  EXPECT_TRUE(got.starts_with("\x89PNG")) << got.size();
  EXPECT_TRUE(fs::is_fifo(fifo));
  Ran device = program({"render", "sample", "/dev/null", "--size", "16x16"});
  EXPECT_EQ(device.status, 0) << device.err;
  // Replacing the output by a rename would have put a regular file here.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// The first save writes what the session holds: values read back to the
// same floats, exports of the reopened file match the live session's, and
// graphs keep their order (and so their --graph indices) across folders.
TEST_F(OneShotTest, TheFirstSaveChangesNothing) {
  // Runs in this process, not through the program, so that the session's document can be compared
  // with the one read back from the file.
  HeadlessBackend live = HeadlessBackend::open_sample(FileAccess::host());
  // The parameters must be valid JSON, as the parse result is dereferenced unchecked. A failed
  // command is recorded and the test goes on, which later comparisons would then show too.
  auto run = [](HeadlessBackend& b, std::string_view id, std::string_view params) {
    auto r = b.run_command(id, *parse_json(params));
    EXPECT_TRUE(r.has_value()) << id << ": " << (r ? "" : r.error().text());
  };
  run(live, "file.newPackage", R"({"name":"P"})");
  // Folder Z is made before A, and the graphs below alternate between them: z1, a1, z2, a2. A save
  // that grouped graphs by folder or sorted them by name would change this order and fail.
  run(live, "folder.create", R"({"name":"Z"})");
  run(live, "folder.create", R"({"name":"A"})");
  for (const char* g : {R"({"name":"z1","folder":"Z","size":16,"template":"pbr"})",
                        R"({"name":"a1","folder":"A","size":16})", R"({"name":"z2","folder":"Z","size":16})",
                        R"({"name":"a2","folder":"A","size":16})"})
    run(live, "file.new", g);
  // The parameter command names a node but no graph, so the graph has to be opened first.
  run(live, "graph.open", R"({"graph":1})");
  // 0.2 and 0.9 have no exact binary form: written with too few digits, they would read back as
  // slightly different floats.
  run(live, "graph.node.param", R"({"id":1,"param":"color","value":{"t":"color","v":[0.2,0.5,0.9,1]}})");
  const std::string path = (dir.path() / "p.sbs").string();
  ASSERT_TRUE(live.save_package(path).has_value());
  HeadlessBackend reopened = HeadlessBackend::open_sample(FileAccess::host());
  ASSERT_TRUE(reopened.open_package(path).has_value());
  const PackageDocument& a = live.session().package.document;
  const PackageDocument& b = reopened.session().package.document;
  std::vector<std::string> live_order, saved_order;
  for (const Graph& g : a.graphs) live_order.push_back(g.folder + "/" + g.name);
  for (const Graph& g : b.graphs) saved_order.push_back(g.folder + "/" + g.name);
  EXPECT_EQ(saved_order, live_order);
  ASSERT_EQ(b.graphs.size(), a.graphs.size());
  // Compares one graph's nodes whole. This shows that file and session agree, not that either
  // holds the colour that was set; the check of `color` below ties both to the number given.
  EXPECT_EQ(b.graphs[1].nodes, a.graphs[1].nodes);
  // The lookup is tested first because `at` throws on a missing key; a null pointer then fails the
  // assertion instead. Node 1 itself is taken to exist.
  const Value* colour = b.graphs[1].find_node(1)->params.find("color") != b.graphs[1].find_node(1)->params.end()
                            ? &b.graphs[1].find_node(1)->params.at("color")
                            : nullptr;
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(*colour, Value::of_color({0.2f, 0.5f, 0.9f, 1.0f}));
  // Puts the reopened session on the same graph as the live one before the exports are compared.
  run(reopened, "graph.open", R"({"graph":1})");
  // The backends run in this process, so `.` is the test's own working directory and not the
  // temporary folder.
  const Json settings = *parse_json(R"({"dir":".","graph":1,"depth":16})");
  auto live_maps = live.export_outputs(settings);
  ASSERT_TRUE(live_maps.has_value()) << live_maps.error().text();
  // The live files are read into memory at once: the second export uses the same names and writes
  // over them.
  std::vector<std::string> live_bytes;
  for (const std::string& f : *live_maps) live_bytes.push_back(testing::read_text(f));
  auto saved_maps = reopened.export_outputs(settings);
  ASSERT_TRUE(saved_maps.has_value()) << saved_maps.error().text();
  // The same names in the same order, so index i stands for the same map on both sides in the loop
  // below.
  ASSERT_EQ(*saved_maps, *live_maps);
  for (std::size_t i = 0; i < live_maps->size(); ++i) {
    EXPECT_EQ(testing::read_text((*saved_maps)[i]), live_bytes[i]) << (*saved_maps)[i];
    // Removed by hand, as these files lie outside the temporary folder that the fixture looks
    // after.
    fs::remove((*saved_maps)[i]);
  }
}

// What the command line cannot do it refuses, or it says on stderr what it
// did instead; nothing is changed silently.
TEST_F(OneShotTest, CoercionsAreRefusedOrSaid) {
  struct Refusal {
    std::vector<std::string> args;
    std::string error;
  };
  // A refused depth names what the format holds and which formats hold the depth asked for. The
  // three sizes break the rule in different ways: 0 is below 16, 99999 is above 8192, and 1000 is
  // in range but lies between the powers 512 and 1024.
  const Refusal refusals[] = {
      {{"export", "sample", "d", "--depth", "32"},
       "--depth 32: png files hold 8 or 16 bits a sample; give --format tif, exr, hdr for 32-bit files"},
      {{"export", "sample", "d", "--format", "jpg", "--depth", "16"},
       "--depth 16: jpg files hold 8 bits a sample; give --format png, tif for 16-bit files"},
      {{"export", "sample", "d", "--format", "exr", "--depth", "8"},
       "--depth 8: exr files hold 32 (float) bits a sample; give --format png, jpg, tga, tif, bmp, webp for 8-bit files"},
      {{"render", "sample", "o.png", "--scene", "spehre"},
       "unknown scene `spehre` (rounded_cube, cube, sphere, cylinder, plane, torus, material_ball)"},
      {{"new", "pbr", "n.sbs", "--size", "0"},
       "--size 0: a graph is 16 to 8192 pixels a side, a power of two (16, 32, ... 1024, ... 8192)"},
      {{"new", "pbr", "n.sbs", "--size", "99999"},
       "--size 99999: a graph is 16 to 8192 pixels a side, a power of two (16, 32, ... 1024, ... 8192)"},
      {{"new", "pbr", "n.sbs", "--size", "1000"},
       "--size 1000: a graph is 16 to 8192 pixels a side, a power of two (16, 32, ... 1024, ... 8192)"},
      {{"new", "nosuch", "n.sbs"}, "unknown template `nosuch` (empty, pbr, atomics)"},
  };
  for (const Refusal& c : refusals) {
    Ran r = program(c.args);
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_EQ(r.out, "") << c.error;
    EXPECT_EQ(r.err, "olvenic-cli: " + c.error + "\n");
  }
  // One look after the loop covers the table: the cases share the folder `d` and the file `n.sbs`,
  // and neither may have been created before the options were checked.
  EXPECT_FALSE(fs::exists(dir.path() / "d"));
  EXPECT_FALSE(fs::exists(dir.path() / "n.sbs"));

  // The format is file.export's: "tif", never "tiff".
  Ran tiff = program({"export", "sample", "t", "--format", "TIFF", "--depth", "32"});
  EXPECT_EQ(tiff.status, 1);
  // The message quotes the format in lower case, so case is ignored in matching, yet `tiff` is not
  // accepted as another spelling of `tif`.
  EXPECT_NE(tiff.err.find("unknown format `tiff`"), std::string::npos) << tiff.err;
  // A package name without .sbs or .olvx is saved with .sbs, and said so.
  Ran zip = program({"run", "sample", "graph.cook", "-o", "out.zip"});
  EXPECT_EQ(zip.status, 0) << zip.err;
  // The extension is added to the whole name, not put in place of `.zip`, and the run still
  // succeeds.
  EXPECT_EQ(zip.err, "olvenic-cli: saved as out.zip.sbs (a package file ends in .sbs or .olvx)\n");
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "out.zip.sbs"));
  // A render beyond the largest side is scaled with its aspect, and said so.
  Ran big = program({"render", "sample", "big.png", "--view", "2d", "--size", "8192x4096"});
  EXPECT_EQ(big.status, 0) << big.err;
  // The longer side, 8192, is halved to the limit of 4096, and 4096 is halved with it to 2048. The
  // document gives the size that was really written, not the one asked for.
  EXPECT_EQ(json_text(printed(big)), R"({"height":2048,"path":"big.png","width":4096})");
  EXPECT_EQ(big.err, "olvenic-cli: rendered at 4096x2048 (16 to 4096 pixels a side, the aspect kept)\n");
}

// A package whose file held what could not be read, saved by a run (over its
// own file, too): stderr names what the file written lacks.
TEST_F(OneShotTest, ASaveSaysWhatTheInputHeldThatCouldNotBeRead) {
  Ran made = program({"new", "pbr", "lossy.sbs"});
  ASSERT_EQ(made.status, 0) << made.err;
  // A failed read gives an empty text, in which the search below finds nothing, so the assertion
  // on `at` reports it.
  std::string text = read_regular_file(dir.path() / "lossy.sbs").value_or("");
  // The exact text a saved package has where a parameter list begins with the colour. If the
  // writer changes its spacing or order, this anchor must follow.
  const std::string color = "<parameters><parameter><name v=\"outputcolor\"/>";
  const std::size_t at = text.find(color);
  ASSERT_NE(at, std::string::npos);
  // Inserts a complete parameter just after the opening tag, ahead of the colour, so the XML stays
  // well formed and just the parameter's name is unknown.
  text.insert(at + std::string_view("<parameters>").size(),
              "<parameter><name v=\"weirdparam\"/><relativeTo v=\"0\"/><paramValue>"
              "<constantValueFloat1 v=\"0.5\"/></paramValue></parameter>");
  std::ofstream(dir.path() / "lossy.sbs", std::ios::trunc) << text;
  // The order matters. The first run leaves lossy.sbs as it is; the second writes over it, and the
  // unread parameter is gone from it after that. The copy also serves as the input of the last
  // run.
  for (const std::string out : {"copy.sbs", "lossy.sbs"}) {
    Ran r = program({"run", "lossy.sbs", "edit.selectNone", "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    // Looks for the warning within stderr instead of comparing all of it, so other lines may stand
    // beside it.
    EXPECT_NE(r.err.find("olvenic-cli: warning: `uniform`: SBS parameter `weirdparam` is not supported yet and was "
                         "ignored\n"),
              std::string::npos)
        << out << ": " << r.err;
  }
  // Nothing unread: nothing said.
  Ran clean = program({"run", "copy.sbs", "edit.selectNone", "-o", "again.sbs"});
  EXPECT_EQ(clean.status, 0) << clean.err;
  // The copy was written without the unread parameter, so opening and saving it has nothing to
  // warn about.
  EXPECT_EQ(clean.err, "");
}

// Each message names what was given and what to do.
TEST_F(OneShotTest, MessagesNameTheirSubjectAndTheWayOn) {
  // A command's failure starts with its id in backquotes. One that cannot run in the present state
  // says `is not available` instead: the rename gives an id but still needs a selected node. A
  // file that cannot be opened has no command to name.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"run", "sample", "graph.connect", R"({"from":1,"to":999})"},
       "`graph.connect`: no node 999 to connect to in graph `Atomic_sample` (session.inspect lists its nodes)"},
      {{"run", "sample", "graph.function.edit", "{}"},
       R"(`graph.function.edit`: `edit` is required: {"action": add|move|connect|value|output, ...} or [action, ...])"},
      {{"run", "sample", "graph.node.rename", R"({"id":3,"label":"x"})"},
       R"(`graph.node.rename` is not available: no node is selected: select the node first )"
       R"((graph.select {"ids": [id]}), then rename it)"},
      {{"info", "missing.sbs"}, "I/O: cannot read missing.sbs: No such file or directory (os error 2)"},
  };
  for (const auto& [args, error] : cases) {
    Ran r = program(args);
    EXPECT_EQ(r.status, 1) << error;
    EXPECT_EQ(r.err, "olvenic-cli: " + error + "\n");
  }
  // A save that cannot be written names the file asked for, and every
  // system error ends in its number.
  std::ofstream(dir.path() / "file") << "a file, not a folder";
  // `file` is a regular file, so any path through it gives error 20, for a save and for a new
  // export folder alike.
  Ran blocked = program({"new", "pbr", "file/x.sbs", "--size", "16"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "olvenic-cli: cannot save `file/x.sbs`: I/O: file/x.sbs: Not a directory (os error 20)\n");
  Ran no_folder = program({"export", "sample", "file/maps"});
  EXPECT_EQ(no_folder.status, 1);
  EXPECT_EQ(no_folder.err, "olvenic-cli: I/O: cannot create file/maps: Not a directory (os error 20)\n");
}

// What is read must be a regular file (links followed): a device, a FIFO or
// a folder given for a package or a script is refused at once in one line,
// never read without end or waited on for a writer.
TEST_F(OneShotTest, InputsThatAreNoRegularFilesAreRefusedAtOnce) {
  // Nothing ever writes to this pipe, so a plain open for reading would hang the test instead of
  // failing it.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.sbs").c_str(), 0600), 0);
  // The link has a package's extension and leads to a device: the refusal has to come from what
  // the link points to.
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.sbs");
  std::filesystem::create_directory(dir.path() / "folder.sbs");
  // The messages name the path as given, `zero.sbs` and not the device behind it. Packages are
  // reported under `I/O: `, a batch script without it. The folder gets the system's own words and
  // number, while devices and pipes get a description.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"info", "/dev/zero"}, "I/O: cannot read /dev/zero: a device, not a regular file"},
      {{"info", "zero.sbs"}, "I/O: cannot read zero.sbs: a device, not a regular file"},
      {{"info", "pipe.sbs"}, "I/O: cannot read pipe.sbs: a FIFO, not a regular file"},
      {{"info", "folder.sbs"}, "I/O: cannot read folder.sbs: Is a directory (os error 21)"},
      {{"run", "/dev/zero", "edit.selectAll"}, "I/O: cannot read /dev/zero: a device, not a regular file"},
      {{"batch", "/dev/zero"}, "cannot read /dev/zero: a device, not a regular file"},
      {{"batch", "pipe.sbs"}, "cannot read pipe.sbs: a FIFO, not a regular file"},
  };
  for (const auto& [args, error] : cases) {
    Ran r = program(args);
    EXPECT_EQ(r.status, 1) << error;
    EXPECT_EQ(r.err, "olvenic-cli: " + error + "\n");
  }
}

// The usage's example runs on a fresh machine: the sample has the input.
TEST_F(OneShotTest, TheUsageExampleRuns) {
  Ran plain = program({"cook", "sample"});
  Ran set = program({"cook", "sample", "--set", "brightness=0.8"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.err, "");
  // The two pictures share view and size, so the brightness is the one setting that differs
  // between them.
  Ran again = program({"render", "sample", "a.png", "--view", "2d", "--size", "16x16"});
  Ran brighter = program({"render", "sample", "b.png", "--view", "2d", "--size", "16x16", "--set", "brightness=0.8"});
  EXPECT_EQ(brighter.status, 0) << brighter.err;
  // Shows that the value reached the picture; it does not test in which direction the picture
  // changed.
  EXPECT_NE(testing::read_text(dir.path() / "a.png"), testing::read_text(dir.path() / "b.png"));
}

// Runs in this process, without the fixture's folder, so relative outputs would land in the test's
// own working directory. Cases added here must fail before anything is written.
TEST(OneShotArgumentsTest, FailuresBeforeAnyWork) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // A size is split at its first lower-case `x`: `512x256x2` has the width 512 and the height
  // `256x2`, which is no number. `512X512` has no such `x` at all, and `x512` has an empty width.
  // 4294967296 is 2 to the 32nd, one more than 32 bits can hold.
  const Case cases[] = {
      {{"render", "sample", "o.png", "--size", "512"}, "--size is <W>x<H>"},
      {{"render", "sample", "o.png", "--size", "512X512"}, "--size is <W>x<H>"},
      {{"render", "sample", "o.png", "--size", "x512"}, "bad --size width"},
      {{"render", "sample", "o.png", "--size", "512x"}, "bad --size height"},
      {{"render", "sample", "o.png", "--size", "512x256x2"}, "bad --size height"},
      {{"render", "sample", "o.png", "--size", "4294967296x2"}, "bad --size width"},
      {{"render", "sample", "o.png", "--yaw", "left"}, "--yaw: `left` is not a valid number"},
      {{"render", "sample"}, "missing <out.png>"},
      {{"info"}, "missing <input>"},
      {{"run", "sample"}, "missing <command-id>"},
      {{"new", "pbr"}, "missing <out.sbs>"},
      {{"new", "pbr", ""}, "cannot save to an empty path"},
      {{"run", "sample", "graph.node.add", R"({"def":"uniform"})", "-o", ""}, "cannot save to an empty path"},
      {{"new", "pbr", "x.sbs", "--size", "-1"}, "--size: `-1` is not a valid number"},
      {{"export", "sample"}, "missing <dir>"},
      {{"export", "sample", "d", "--depth", "8.5"}, "--depth: `8.5` is not a valid number"},
      {{"cook", "sample", "--graph", "7"}, "no graph 7"},
      {{"cook", "sample", "--set", "nope=1"}, "--set nope: "},
  };
  for (const Case& c : cases) {
    Ran r = testing::run_in_process(c.args);
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_EQ(r.out, "") << c.error;
    // Matches the beginning only: some messages go on after the given text, such as the one for
    // `--set nope`.
    EXPECT_TRUE(r.err.starts_with("olvenic-cli: " + c.error)) << r.err;
  }
}

}  // namespace oneshot_test
}  // namespace olv
