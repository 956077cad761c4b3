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
  EXPECT_TRUE(missing.err.starts_with("olvenic-cli: No such file or directory")) << missing.err;
}

TEST_F(OneShotTest, ExportRenderAndNewWriteFiles) {
  Ran exported = program({"export", "sample", "out"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  const Json listed = printed(exported);
  const JsonArray& files = *listed.get("files")->if_array();
  ASSERT_FALSE(files.empty()) << exported.out;
  for (const Json& f : files) EXPECT_NE(png_file_size(dir.path() / f.if_string()->str()).first, 0u);

  Ran tif = program({"export", "sample", "tifs", "--format", "tif"});
  EXPECT_EQ(tif.status, 1);
  EXPECT_EQ(tif.err, "olvenic-cli: `file.export`: unknown format `tif`\n");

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
