// The one-shot subcommands, end to end with the real program where the
// acceptance is about the program's output, in process for argument errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/olvenic-cli/tests/program_runner.hpp"
#include "automation/headless.hpp"
#include "core/json.hpp"
#include "engine/session.hpp"
#include "formats/codecs/bitmap_codecs.hpp"

namespace fs = std::filesystem;

namespace olv {
namespace oneshot_test {

using testing::Ran;

// A printed document: one JSON value, written with sorted keys and a
// two-space indent, then a newline.
Json printed(const Ran& r) {
  auto j = parse_json(r.out);
  EXPECT_TRUE(j.has_value()) << r.out.substr(0, 200);
  if (!j) return Json();
  EXPECT_EQ(r.out, json_text(*j, JsonStyle::Pretty) + "\n");
  return *j;
}

std::pair<std::uint32_t, std::uint32_t> png_file_size(const fs::path& p) {
  std::string bytes = testing::read_text(p);
  auto decoded = codecs::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                    [](std::uint64_t, std::uint64_t) { return std::expected<void, std::string>(); });
  EXPECT_TRUE(decoded.has_value()) << p;
  return decoded ? std::pair{decoded->width, decoded->height} : std::pair<std::uint32_t, std::uint32_t>{};
}

class OneShotTest : public ::testing::Test {
 protected:
  testing::TempDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  Ran program(const std::vector<std::string>& args) { return testing::run_program(args, dir.path()); }
};

TEST_F(OneShotTest, InfoCookAndRunPrintOneDocument) {
  Ran info = program({"info", "sample"});
  EXPECT_EQ(info.status, 0) << info.err;
  Json report = printed(info);
  EXPECT_EQ(*report.get("package")->get("name"), Json("Atomic sample"));
  EXPECT_EQ(*report.get("dirty"), Json(false));

  Ran cook = program({"cook", "sample"});
  EXPECT_EQ(cook.status, 0) << cook.err;
  EXPECT_TRUE(printed(cook).get("nodes") != nullptr);

  Ran run = program({"run", "sample", "graph.node.add", R"({"def":"uniform"})"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(printed(run).get("id")->is_integer());

  Ran bad = program({"run", "sample", "x", "{"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_TRUE(bad.err.starts_with("olvenic-cli: params: ")) << bad.err;
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1);

  Ran set = program({"cook", "sample", "--set", "foo"});
  EXPECT_EQ(set.status, 1);
  EXPECT_EQ(set.err, "olvenic-cli: --set is <input>=<value>\n");
}

TEST_F(OneShotTest, BatchesReportAndSaveOnlyWhenEveryStepRan) {
  const std::string add = R"({"id":"graph.node.add","params":{"def":"uniform"}})";
  std::ofstream(dir.path() / "bad.json") << R"({"steps":[)" << add
                                         << R"(,{"id":"graph.node.add","params":{"def":"nope"}}],"save":"bad.sbs"})";
  Ran failed = program({"batch", "bad.json"});
  EXPECT_EQ(failed.status, 1);
  Json report = printed(failed);
  EXPECT_EQ(*report.get("completed"), Json(1));
  EXPECT_EQ(*report.get("failed")->get("index"), Json(1));
  EXPECT_EQ(failed.err, "olvenic-cli: the batch stopped at an error\n");
  EXPECT_FALSE(fs::exists(dir.path() / "bad.sbs"));

  std::ofstream(dir.path() / "good.json") << R"({"steps":[)" << add << R"(],"save":"good"})";
  Ran good = program({"batch", "good.json"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(*printed(good).get("failed"), Json());
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "good.sbs"));

  std::ofstream(dir.path() / "empty.json") << "[]";
  Ran empty = program({"batch", "empty.json"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(json_text(printed(empty)), R"({"completed":0,"failed":null,"results":[]})");

  std::ofstream(dir.path() / "broken.json") << "[1,";
  Ran broken = program({"batch", "broken.json"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(broken.err.starts_with("olvenic-cli: script: ")) << broken.err;
  Ran missing = program({"batch", "missing.json"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "olvenic-cli: cannot read missing.json: No such file or directory (os error 2)\n");
}

// A misspelt key would run nothing and succeed: every key must be known.
TEST_F(OneShotTest, BatchScriptsWithUnknownKeysRunNothing) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"stpes":[{"id":"graph.node.add","params":{"def":"uniform"}}],"save":"s.sbs"})",
       "script: unknown key `stpes` (open, steps, save)"},
      {R"({"steps":[{"id":"graph.node.add","parms":{"def":"uniform"}}],"save":"s.sbs"})",
       "script: step 0: unknown key `parms` (id, params)"},
      {R"([{"id":"graph.node.add"},{"command":"edit.undo"}])", "script: step 1: unknown key `command` (id, params)"},
      {R"({"steps":{"id":"graph.node.add"},"save":"s.sbs"})", R"(script: `steps` must be a list of {"id", "params"})"},
      {R"({"open":1,"save":"s.sbs"})", "script: `open` must be a path"},
      {R"({"steps":[],"save":false})", "script: `save` must be a path"},
      {R"({"steps":[5],"save":"s.sbs"})", R"(script: step 0 is not an object {"id", "params"})"},
      {R"("graph.node.add")", "script: a list of steps or an object with open, steps and save"},
  };
  for (const auto& [script, error] : cases) {
    std::ofstream(dir.path() / "s.json") << script;
    Ran r = program({"batch", "s.json"});
    EXPECT_EQ(r.status, 1) << script;
    EXPECT_EQ(r.out, "") << script;
    EXPECT_EQ(r.err, "olvenic-cli: " + std::string(error) + "\n") << script;
    EXPECT_FALSE(fs::exists(dir.path() / "s.sbs")) << script;
  }
}

TEST_F(OneShotTest, NodeCategoriesMatchByPartOrAreListed) {
  Ran atomic = program({"nodes", "--category", "ATOMIC", "--filter", "blur"});
  EXPECT_EQ(atomic.status, 0) << atomic.err;
  const Json listed = printed(atomic);
  std::vector<std::string> ids;
  for (const Json& n : *listed.if_array()) ids.push_back(n.get("id")->if_string()->str());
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
  const JsonArray& files = *listed.get("files")->if_array();
  ASSERT_FALSE(files.empty()) << exported.out;
  for (const Json& f : files) EXPECT_NE(png_file_size(dir.path() / f.if_string()->str()).first, 0u);

  // TIFF at each depth the usage names (read back independently in the
  // codec tests).
  const char* depths[] = {"8", "16", "32"};
  const codecs::SampleDepth stored[] = {codecs::SampleDepth::U8, codecs::SampleDepth::U16, codecs::SampleDepth::F32};
  for (int d = 0; d < 3; ++d) {
    const std::string folder = std::string("tif") + depths[d];
    Ran tif = program({"export", "sample", folder, "--format", "tif", "--depth", depths[d]});
    EXPECT_EQ(tif.status, 0) << tif.err;
    const Json written = printed(tif);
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

  Ran render = program({"render", "sample", "o.png", "--size", "256x128"});
  EXPECT_EQ(render.status, 0) << render.err;
  EXPECT_EQ(json_text(printed(render)), R"({"height":128,"path":"o.png","width":256})");
  EXPECT_EQ(png_file_size(dir.path() / "o.png"), (std::pair<std::uint32_t, std::uint32_t>{256, 128}));

  Ran made = program({"new", "pbr", "out.sbs"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(*printed(made).get("path"), Json("out.sbs"));
  HeadlessBackend check = HeadlessBackend::open_sample(FileAccess::host());
  ASSERT_TRUE(check.open_package((dir.path() / "out.sbs").string()).has_value());
  const PackageDocument& doc = check.session().package.document;
  EXPECT_EQ(doc.name, "Untitled package");
  ASSERT_EQ(doc.graphs.size(), 1u);
  const auto& nodes = doc.graphs[0].nodes;
  EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(), [](const auto& n) { return n.def == "output"; }), 6);
}

TEST(OneShotArgumentsTest, FailuresBeforeAnyWork) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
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
    EXPECT_TRUE(r.err.starts_with("olvenic-cli: " + c.error)) << r.err;
  }
}

}  // namespace oneshot_test
}  // namespace olv
