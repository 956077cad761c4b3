// Output selection, the "file.export" arguments and the export run.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/graph_templates.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/export/export_run.hpp"
#include "gui/export/output_selection.hpp"
#include "gui/testing/app_harness.hpp"

namespace olv::gui {
namespace export_run_test {

namespace fs = std::filesystem;
using testing::AppHarness;

// The result is dereferenced unchecked, so the text must be valid JSON.
Json parse(std::string_view text) { return *parse_json(text); }

// An output node with an identifier and, unless negative, a usage index.
void add_output(Graph& g, std::string_view identifier, int usage) {
  const NodeId id = *g.add_node("output", {0.f, 0.f});
  Node& n = *g.find_node(id);
  n.params.insert_or_assign("identifier", Value::of_text(std::string(identifier)));
  // A negative usage leaves the parameter out altogether, which differs from storing usage 0.
  if (usage >= 0) n.params.insert_or_assign("usage", Value::of_enum(static_cast<std::uint32_t>(usage)));
}

// Usage indices as add_output stores them. In the tests below the first one defaults to sRGB and
// the other three to raw.
constexpr int kBaseColor = 0, kNormal = 1, kRoughness = 2, kAny = 9;

Graph four_outputs() {
  Graph g("Wall");
  add_output(g, "basecolor", kBaseColor);
  add_output(g, "normal", kNormal);
  add_output(g, "roughness", kRoughness);
  add_output(g, "mask", kAny);
  return g;
}

TEST(ExportOutputSelection, IncludedOutputsAndTheirColourSpaces) {
  const Graph g = four_outputs();
  ExportSettings s;
  std::optional<ExportOutputArguments> all = export_output_arguments(s, g);
  ASSERT_TRUE(all);
  // With nothing skipped the outputs are null, which stands for all of them, while the colour
  // spaces still name each one.
  EXPECT_TRUE(all->outputs.is_null());
  EXPECT_EQ(all->color_spaces, parse(R"({"basecolor":"srgb","mask":"raw","normal":"raw","roughness":"raw"})"));

  // One skipped: the others listed in node order; a stored choice wins.
  s.skipped_outputs.insert("Wall/normal");
  // Both settings are keyed "graph/identifier". The colour spaces sent to the command are keyed by
  // the identifier alone.
  s.color_spaces["Wall/mask"] = ColorSpace::Linear;
  std::optional<ExportOutputArguments> some = export_output_arguments(s, g);
  ASSERT_TRUE(some);
  EXPECT_EQ(some->outputs, parse(R"(["basecolor","roughness","mask"])"));
  EXPECT_EQ(some->color_spaces, parse(R"({"basecolor":"srgb","mask":"linear","roughness":"raw"})"));
  EXPECT_FALSE(is_output_included(s, "Wall", "normal"));
  EXPECT_TRUE(is_output_included(s, "Other", "normal"));  // renamed graph: detached

  // None included, or no output at all: nothing.
  set_graph_outputs_selected(s, g, false);
  // No value at all, not an empty list: null already means every output, so the two cases must
  // stay apart.
  EXPECT_FALSE(export_output_arguments(s, g));
  EXPECT_FALSE(export_output_arguments(ExportSettings{}, Graph("empty")));
  // A key of another graph. Selecting all outputs of Wall has to remove Wall's keys and leave this
  // one.
  s.skipped_outputs.insert("Floor/basecolor");
  set_graph_outputs_selected(s, g, true);
  EXPECT_EQ(s.skipped_outputs, std::set<std::string>{"Floor/basecolor"});
  // The stored choice for Wall/mask outlives both changes of the selection.
  EXPECT_EQ(s.color_spaces.size(), 1u);
}

TEST(ExportOutputSelection, OutputsSharingAnIdentifierShareOneKey) {
  Graph g("G");
  add_output(g, "x", kBaseColor);
  add_output(g, "y", kNormal);
  add_output(g, "x", kRoughness);
  ExportSettings s;
  // Each node keeps its own default; the later one names the member.
  EXPECT_EQ(output_color_space(s, "G", list_graph_outputs(g.nodes)[0]), ColorSpace::Srgb);
  // The nodes named x default to sRGB and raw. The object has one member x, and the later node's
  // raw replaces the earlier sRGB.
  EXPECT_EQ(export_output_arguments(s, g)->color_spaces, parse(R"({"x":"raw","y":"raw"})"));
  s.skipped_outputs.insert("G/y");
  // The list goes by node, so x appears twice once a skipped output forces the outputs to be
  // listed.
  EXPECT_EQ(export_output_arguments(s, g)->outputs, parse(R"(["x","x"])"));
  // One key covers both nodes, so skipping it drops both.
  s.skipped_outputs = {"G/x"};
  EXPECT_EQ(export_output_arguments(s, g)->outputs, parse(R"(["y"])"));
  // A stored choice overrides the defaults of both nodes, since they look up the same key.
  s.color_spaces["G/x"] = ColorSpace::Linear;
  EXPECT_EQ(output_color_space(s, "G", list_graph_outputs(g.nodes)[2]), ColorSpace::Linear);
  EXPECT_EQ(output_color_space(s, "G", list_graph_outputs(g.nodes)[0]), ColorSpace::Linear);
}

TEST(ExportCommandArgs, OneObjectPerGraphWithSomethingToExport) {
  PackageDocument doc("p");
  doc.graphs.push_back(four_outputs());
  doc.graphs.push_back(Graph("empty"));
  Graph second = four_outputs();
  second.name = "Floor";
  doc.graphs.push_back(second);
  ExportSettings s;
  s.format = "PNG";
  s.skipped_outputs = {"Floor/mask"};
  // Index 1 is a graph without outputs and 3 lies past the last graph. Both are passed over
  // without an error, leaving two objects from four indices.
  const std::vector<std::size_t> indices{0, 1, 3, 2};
  const std::vector<Json> args =
      export_command_arguments(doc.graphs, indices, s, "/out", export_depth_argument(0), parse("[64,32]"));
  ASSERT_EQ(args.size(), 2u);
  // The raw string needs the delimiter j: the pattern ends in a parenthesis followed by a quote,
  // which would close a plain raw string early. The format is passed on as stored, capitals
  // included.
  EXPECT_EQ(args[0], parse(R"j({"colorSpaces":{"basecolor":"srgb","mask":"raw","normal":"raw","roughness":"raw"},
                               "depth":null,"dir":"/out","format":"PNG","graph":0,"outputs":null,
                               "pattern":"$(graph)_$(identifier)","size":[64,32]})j"));
  // The graph is named by its index in the document, not by its place in the result. The object at
  // position 1 belongs to graph 2.
  EXPECT_EQ(*args[1].get("graph"), Json(std::uint64_t{2}));
  EXPECT_EQ(*args[1].get("outputs"), parse(R"(["basecolor","normal","roughness"])"));
  EXPECT_EQ(export_depth_argument(16), Json(std::uint64_t{16}));
  // Depth 0 in the settings means no depth of its own, and the command receives null for it.
  EXPECT_TRUE(export_depth_argument(0).is_null());
}

TEST(ExportFormats, LookupIsExactAndDdsIsNotAvailable) {
  EXPECT_EQ(lookup_export_format("png").availability, ExportFormatAvailability::Available);
  EXPECT_EQ(lookup_export_format("hdr").label, "Radiance HDR");
  // Case, a leading dot and a leading space each make the name unknown; nothing is normalised
  // before the lookup.
  for (const char* unknown : {"PNG", ".png", " png", "tif", ""})
    EXPECT_EQ(lookup_export_format(unknown).availability, ExportFormatAvailability::Unknown) << unknown;
  const ExportFormatInfo dds = lookup_export_format("dds");
  EXPECT_EQ(dds.availability, ExportFormatAvailability::NotYetAvailable);
  EXPECT_EQ(export_format_display_name(dds), "DirectDraw Surface (*.dds)");
  EXPECT_EQ(export_format_display_name(EXPORT_FORMATS[0]), "PNG (*.png)");
}

// A package of real graphs on the application, the engine behind it.
struct ExportRun {
  std::unique_ptr<AppHarness> h;
  // The process id keeps test processes that run side by side out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("olvenic-export-run-" + std::to_string(::getpid()));
  explicit ExportRun(PackageDocument doc) {
    h = std::make_unique<AppHarness>(Session(std::move(doc), std::make_shared<SbsLibrary>()), UiState{});
    // Clears what an interrupted earlier run may have left. The folder is not created here, so its
    // existence later shows that an export wrote something.
    fs::remove_all(dir);
  }
  ~ExportRun() { fs::remove_all(dir); }
  OlvenicApp& app() { return h->app(); }
  bool run(const ExportSettings& s, std::vector<std::size_t> indices, const Json& size = Json()) {
    return run_bitmap_export(app(), s, indices, size);
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app().messages.toasts) out.push_back(t.text);
    return out;
  }
  std::vector<std::string> files() {
    std::vector<std::string> out;
    if (!fs::is_directory(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // A directory iterator gives no particular order, so the names are sorted to be comparable.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::size_t exports() {
    std::size_t n = 0;
    // The comparison adds 1 or 0, so n counts the export commands among all recorded ones.
    for (const testing::RecordedCommand& c : h->commands()) n += c.id == "file.export";
    return n;
  }
};

PackageDocument pbr_package() {
  PackageDocument doc("p");
  doc.graphs.push_back(*build_template_graph("pbr", "Wall", 4));
  return doc;
}

TEST(BitmapExportRun, RefusalsComeFirstAndInOrder) {
  ExportRun r(pbr_package());
  ExportSettings s;
  s.format = "dds";
  EXPECT_FALSE(r.run(s, {0}));
  EXPECT_EQ(r.toasts(), std::vector<std::string>{"DirectDraw Surface (*.dds) export isn't available yet"});
  EXPECT_TRUE(r.app().messages.toasts.back().error);

  s.format = "png";
  // A destination of nothing but white space counts as no folder chosen.
  s.destination = " \t ";
  EXPECT_FALSE(r.run(s, {0}));
  EXPECT_EQ(r.toasts().back(), "Choose a folder to export to");

  s.destination = r.dir.string();
  // The package has one graph, so index 1 is just past the end. It gives the same message as a
  // graph with no output checked.
  EXPECT_FALSE(r.run(s, {1}));  // the graph count
  EXPECT_EQ(r.toasts().back(), "Check at least one output to export");
  set_graph_outputs_selected(s, r.app().session.package.document.graphs[0], false);
  EXPECT_FALSE(r.run(s, {0}));
  EXPECT_EQ(r.toasts().back(), "Check at least one output to export");
  // All four refusals came before any command was sent, so nothing reached the engine or the disk.
  EXPECT_EQ(r.exports(), 0u);
  EXPECT_TRUE(r.files().empty());
}

TEST(BitmapExportRun, WritesEveryFileAndCountsThem) {
  ExportRun r(pbr_package());
  ExportSettings s;
  s.destination = "  " + r.dir.string() + " ";  // sent trimmed
  s.depth = 16;
  // A copy to compare with: the trimming applies to the argument sent, and the caller's settings
  // keep their spaces.
  const ExportSettings before = s;
  EXPECT_TRUE(r.run(s, {0}));
  EXPECT_EQ(s, before);
  EXPECT_EQ(r.toasts(), std::vector<std::string>{"Exported 6 files"});
  EXPECT_FALSE(r.app().messages.toasts.back().error);
  const std::vector<std::string> files = r.files();
  ASSERT_EQ(files.size(), 6u);
  EXPECT_NE(std::find(files.begin(), files.end(), "Wall_basecolor.png"), files.end());
  // One command per graph, not per file: a single one wrote all six.
  ASSERT_EQ(r.exports(), 1u);
  EXPECT_EQ(*r.h->commands().back().args.get("dir"), Json(r.dir.string()));
  EXPECT_EQ(*r.h->commands().back().args.get("depth"), Json(std::uint64_t{16}));
}

TEST(BitmapExportRun, AFailingCommandEndsTheRunAndKeepsEarlierFiles) {
  PackageDocument doc = pbr_package();
  Graph loose("Loose");
  add_output(loose, "a", kAny);  // not connected: the engine refuses it
  doc.graphs.push_back(std::move(loose));
  ExportRun r(std::move(doc));
  ExportSettings s;
  s.destination = r.dir.string();
  // Graph 0 is exported first and succeeds, then graph 1 fails, so the run as a whole returns
  // false.
  EXPECT_FALSE(r.run(s, {0, 1}));
  EXPECT_EQ(r.files().size(), 6u);
  // The error is the only toast. The six files already written are not announced as a success.
  ASSERT_EQ(r.toasts().size(), 1u);
  EXPECT_NE(r.toasts()[0].find("file.export"), std::string::npos) << r.toasts()[0];
  EXPECT_TRUE(r.app().messages.toasts.back().error);

  // One pattern for two outputs: refused before any file of the graph.
  fs::remove_all(r.dir);
  // Without $(identifier) every output of the graph gets the same name, Wall.png.
  s.pattern = "$(graph)";
  EXPECT_FALSE(r.run(s, {0}));
  EXPECT_NE(r.toasts().back().find("duplicate export filename `Wall.png`"), std::string::npos) << r.toasts().back();
  EXPECT_TRUE(r.files().empty());
}

}  // namespace export_run_test
}  // namespace olv::gui
