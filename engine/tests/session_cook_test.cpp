/*
 * Tests how a session cooks its graphs and where a cook gets its resource bytes, decoded images
 * and dependency text. A cook runs inline through cook_active_graph, or as a background job that
 * is started, run and handed back with its generation; both work on the same stored results and
 * pending mark. The small graphs cook to two nodes each, so a stored, dropped or emptied result
 * shows as a node count. Image tests swap in a decoder that counts its calls, which makes a cache
 * hit visible as a count that stays put.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/edit_transaction.hpp"
#include "engine/material_outputs.hpp"
#include "engine/resource_loaders.hpp"
#include "engine/session.hpp"
#include "eval/tests/eval_fixtures.hpp"

namespace olv {
namespace session_cook_test {

using eval_test::small_graph;
using eval_test::wire;

// The library holds nothing but an empty package under the functions key, so these sessions have
// no library graphs to instance.
std::shared_ptr<const SbsLibrary> no_library() {
  auto lib = std::make_shared<SbsLibrary>();
  lib->packages.emplace(std::string(kFunctionsLibraryKey), std::make_shared<const PackageDocument>("f"));
  return lib;
}

// Each graph is a uniform node (id 1) wired into an output node, so a finished cook has two node
// results. Tests refer to the uniform as node 1 of graph i.
PackageDocument uniform_graphs(std::size_t n) {
  PackageDocument doc("doc");
  for (std::size_t i = 0; i < n; ++i) {
    Graph g = small_graph("g" + std::to_string(i), 3);
    const NodeId u = test::add(g, "uniform");
    wire(g, u, "output", test::add(g, "output"), "input");
    doc.graphs.push_back(std::move(g));
  }
  return doc;
}

// ResourceData gets its hash from the bytes, so a test can build the same bytes again and use that
// hash to find the cache entry.
Resource resource(std::string name, std::vector<std::uint8_t> bytes) {
  Resource r;
  r.name = std::move(name);
  r.data = ResourceData(std::move(bytes));
  return r;
}

// A decoder that makes a 2×1 image whose first sample is the first byte
// (divided by 255), and counts its calls; bytes starting with 0 fail.
struct FakeDecoder {
  // Shared, because the function from fn() captures this pointer and not the decoder: calls made
  // through any copy of that function still reach this counter.
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  ResourceImageDecoder fn() const {
    auto c = calls;
    return [c](std::span<const std::uint8_t> bytes, bool linear) -> std::expected<Image, std::string> {
      ++*c;
      if (bytes.empty() || bytes[0] == 0) return std::unexpected(std::string("bad"));
      const float v = bytes[0] / 255.0f;
      // The second sample records which colour handling was asked for: 1 for linear, 0 otherwise.
      // Tests read it to tell the two decodes of the same bytes apart.
      return new_filled_image(2, 1, true, Rgba{v, linear ? 1.0f : 0.0f, 0.0f, 1.0f});
    };
  }
};

TEST(SessionCook, StoresOnlyTheLatestUncancelledResultOfTheActiveGraph) {
  Session s(uniform_graphs(3), no_library());
  // With no material graph or channels assigned, the active graph is the only one to cook and the
  // extra results stay empty.
  s.package.material_assignment = MaterialAssignment{};
  s.cook_active_graph();
  EXPECT_EQ(s.cooked_graph, 0u);
  EXPECT_EQ(s.cook_result.nodes.size(), 2u);
  EXPECT_TRUE(s.extra_cook_results.empty());
  EXPECT_FALSE(s.cook_pending);

  // Material graphs cook along, the active one once, graphs past the end not.
  s.package.material_assignment.graph = 0;
  // The assignment now names graphs 0, 2 and 9 out of three. Graph 0 is active and goes to
  // cook_result, 2 goes to the extra results, and 9 is past the end and skipped, which leaves one
  // extra.
  s.package.material_assignment.channels[PreviewSlot::Normal] = NodePortRef{2, 1, "output"};
  s.package.material_assignment.channels[PreviewSlot::Height] = NodePortRef{9, 1, "output"};
  EXPECT_EQ(material_source_graphs(s.package.material_assignment), (std::set<std::size_t>{0, 2, 9}));
  s.cook_active_graph();
  EXPECT_EQ(s.extra_cook_results.size(), 1u);
  EXPECT_TRUE(s.extra_cook_results.contains(2));

  // A cancelled result or one for another graph is dropped.
  const GraphEvaluation kept = s.cook_result;
  // Each of the two results has one reason to be dropped: this one is for the active graph 0 but
  // cancelled, the next is uncancelled but for graph 1. Both are empty, so storing either would
  // take the node count from 2 to 0.
  SessionCookResult cancelled{0, {}, {}};
  cancelled.main.cancelled = true;
  s.apply_cook_result(cancelled);
  SessionCookResult other{1, {}, {}};
  s.apply_cook_result(other);
  EXPECT_EQ(s.cook_result.nodes.size(), kept.nodes.size());
  EXPECT_EQ(s.cooked_graph, 0u);

  // The walk stops at a cancelled result.
  auto flag = std::make_shared<std::atomic<bool>>(true);
  EvalContext ctx;
  ctx.cancel = flag;
  CookCache cache;
  // The flag is already set when the walk starts, so the main graph comes back cancelled and
  // graphs 1 and 2 are never added to the extras.
  const SessionCookResult stopped = cook_with_cache(s.package.document, 0, {1, 2}, ctx, cache);
  EXPECT_TRUE(cook_was_cancelled(stopped));
  EXPECT_TRUE(stopped.extra.empty());
}

TEST(SessionCook, BackgroundResultsFollowTheProtocol) {
  Session s(uniform_graphs(2), no_library());
  // A new session has a cook due. Starting the job takes the pending mark away, which is why a
  // second start straight after returns nothing.
  std::optional<CookJob> job = s.start_background_cook();
  ASSERT_TRUE(job);
  EXPECT_FALSE(s.cook_pending);
  EXPECT_FALSE(s.start_background_cook());  // nothing due

  // An inline cook in between makes the background result stale.
  const SessionCookResult late = run_cook_job(*job);
  s.cook_active_graph();
  // Emptying the stored result first makes a wrongly accepted late result visible: it would bring
  // two nodes back.
  s.cook_result = GraphEvaluation{};
  EXPECT_FALSE(s.receive_background_cook(late, job->generation));
  EXPECT_TRUE(s.cook_result.nodes.empty());

  // A fresh job applies; a cancelled one of the same generation asks again.
  s.cook_pending = true;
  job = s.start_background_cook();
  EXPECT_TRUE(s.receive_background_cook(run_cook_job(*job), job->generation));
  EXPECT_EQ(s.cook_result.nodes.size(), 2u);
  s.cook_pending = true;
  job = s.start_background_cook();
  // The flag is set before the job runs, so the result is cancelled while its generation is still
  // current. Receiving it must raise the pending mark again, or the cook that was due would be
  // lost.
  job->cancel->store(true);
  EXPECT_FALSE(s.receive_background_cook(run_cook_job(*job), job->generation));
  EXPECT_TRUE(s.cook_pending);

  // Full-size cooks leave the session's marks alone.
  const std::uint64_t gen = s.generation;
  // The pending mark is still up from the cancelled job, so this also checks that a full-size cook
  // does not count as the cook that was due. Index 5 is past the two graphs and gives an empty
  // evaluation instead of failing.
  const GraphEvaluation full = s.cook_graph_full_size(1);
  EXPECT_EQ(full.nodes.size(), 2u);
  EXPECT_EQ(s.generation, gen);
  EXPECT_TRUE(s.cook_pending);
  EXPECT_TRUE(s.cook_graph_full_size(5).nodes.empty());
}

TEST(SessionCook, InputsNameDependencyResourcesAndPruneTheCache) {
  PackageDocument doc = uniform_graphs(1);
  doc.resources.push_back(resource("a.png", {1}));
  auto dep1 = std::make_shared<PackageDocument>("d1");
  dep1->resources.push_back(resource("a.png", {2}));
  auto dep2 = std::make_shared<PackageDocument>("d2");
  dep2->resources.push_back(resource("a.png", {3}));
  doc.dependencies.emplace("sbs://one.sbs", dep1);
  doc.dependencies.emplace("/p/two.sbs", dep2);
  Session s(std::move(doc), no_library());
  // Entries are keyed by content hash and colour handling. The first matches the bytes of dep1's
  // "a.png", the second no resource here. Both must be in place before cook_inputs(), the call
  // that prunes.
  s.resource_image_cache->insert(ResourceData({2}).hash, false, Image());
  s.resource_image_cache->insert(12345, false, Image());
  const auto inputs = s.cook_inputs();
  std::vector<std::string> names;
  for (const CookResource& r : inputs->resources) names.push_back(r.name);
  // The lengths are given because the literals contain a NUL, at which a plain C string would end:
  // 10 + 1 + 5 = 16 and 13 + 1 + 5 = 19.
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", std::string("/p/two.sbs\0a.png", 16),
                                             std::string("sbs://one.sbs\0a.png", 19)}));
  EXPECT_EQ(inputs->resources[0].bytes, std::as_const(s.package.document).resources[0].data.bytes);
  // The dependency's image stays; the one no resource has goes.
  EXPECT_TRUE(s.resource_image_cache->lookup(ResourceData({2}).hash, false));
  EXPECT_FALSE(s.resource_image_cache->lookup(12345, false));
}

TEST(ResourceImageLoader, DecodesOncePerColourHandlingAndSkipsFailures) {
  FakeDecoder decoder;
  auto inputs = std::make_shared<CookInputs>();
  inputs->cache = std::make_shared<ResourceImageCache>();
  inputs->decoder = decoder.fn();
  // Two entries share the name "img". The first cannot be decoded, so the loader has to go on to
  // the second instead of giving up on the name.
  inputs->resources = {{"img", ResourceData({0}).bytes, ResourceData({0}).hash},  // fails to decode
                       {"img", ResourceData({51}).bytes, ResourceData({51}).hash},
                       {"twin", ResourceData({51}).bytes, ResourceData({51}).hash}};
  ResourceImageLoader loader(inputs);
  const auto srgb = loader.load_image("img");
  ASSERT_TRUE(srgb);
  // 51 / 255 = 0.2, so the image came from the second "img" entry; the 0 in the next sample shows
  // it was not decoded as linear.
  EXPECT_FLOAT_EQ(srgb->texel(0, 0, false)[0], 0.2f);
  EXPECT_FLOAT_EQ(srgb->texel(0, 0, false)[1], 0.0f);
  const auto linear = loader.load_image(std::string(kLinearImagePrefix) + "img");
  ASSERT_TRUE(linear);
  EXPECT_FLOAT_EQ(linear->texel(0, 0, false)[1], 1.0f);
  const int after_two = decoder.calls->load();
  // Each load tries {0}, which fails, and then {51}, which works: two calls for the plain load and
  // two for the linear one.
  EXPECT_EQ(after_two, 4);  // the failing entry is tried each time it is not cached
  EXPECT_TRUE(loader.load_image(std::string(kEscapedImagePrefix) + "twin"));  // same bytes: cached
  EXPECT_EQ(decoder.calls->load(), after_two);
  EXPECT_TRUE(inputs->cache->lookup(ResourceData({51}).hash, false));
  EXPECT_TRUE(inputs->cache->lookup(ResourceData({51}).hash, true));
  EXPECT_FALSE(inputs->cache->lookup(ResourceData({0}).hash, false));
  // Names are matched with their case, so "IMG" does not find "img".
  EXPECT_FALSE(loader.load_image("IMG"));
  EXPECT_FALSE(loader.load_image("none"));
}

TEST(ResourceImageLoader, SessionsDecodeWithTheImageCodecs) {
  // A 2×1 24-bit BMP: one black and one white pixel.
  std::vector<std::uint8_t> bytes = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                     40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                                     8, 0, 0, 0, 0x13, 0x0b, 0, 0, 0x13, 0x0b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 255, 255, 255, 0, 0};
  // The BMP row has 2 × 3 = 6 pixel bytes padded to 8, hence the image size 8 and the file size 54
  // + 8 = 62. The second pixel is the white one, so texel (1, 0) must read 1.
  auto image = default_resource_image_decoder()(bytes, true);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width(), 2u);
  EXPECT_FLOAT_EQ(image->texel(1, 0, false)[0], 1.0f);
  EXPECT_FALSE(default_resource_image_decoder()(std::vector<std::uint8_t>{1, 2, 3}, true));
}

TEST(ResourceImageCache, KeepsTheMostRecentlyUsedWithinItsBudget) {
  // A 2×2 colour image takes 4 texels × 4 channels × 4 bytes = 64 bytes, so the budget is 128.
  ResourceImageCache cache(2 * 4 * 4 * 4);  // two 2×2 colour images
  auto image = [] { return new_filled_image(2, 2, true, Rgba{1, 1, 1, 1}); };
  cache.insert(1, false, image());
  cache.insert(2, false, image());
  // This lookup also counts as a use. It makes image 2 the oldest, so inserting 3 evicts 2 and not
  // 1.
  EXPECT_TRUE(cache.lookup(1, false));
  cache.insert(3, false, image());
  EXPECT_TRUE(cache.lookup(1, false));
  EXPECT_FALSE(cache.lookup(2, false));
  EXPECT_TRUE(cache.lookup(3, false));
  // One image larger than the budget still stays, alone.
  cache.insert(4, true, new_filled_image(8, 8, true, Rgba{}));
  // 8 × 8 texels × 16 bytes = 1024 bytes against a budget of 128: everything older goes, but the
  // newest entry is kept.
  EXPECT_TRUE(cache.lookup(4, true));
  EXPECT_FALSE(cache.lookup(1, false));
  EXPECT_FALSE(cache.lookup(3, false));
}

TEST(DependencyLoader, StaysInsideTheReferringFolder) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folders;
  // remove_all clears what an earlier run with the same id may have left.
  const fs::path root = fs::temp_directory_path() / ("olv_dep_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "pkg" / "sub");
  std::ofstream(root / "pkg" / "sub" / "dep.sbs") << "inside";
  std::ofstream(root / "outside.sbs") << "outside";
  // The link lies inside the package folder but its target does not, so checking the path text
  // alone would let it through.
  fs::create_symlink(root / "outside.sbs", root / "pkg" / "link.sbs");

  DependencyLoaderContext ctx;
  ctx.reference = (root / "pkg" / "main.sbs").string();
  ctx.folder = root / "pkg";
  // The stub echoes the alias it was asked for, so the returned text shows how a reference was
  // resolved.
  ctx.library_text = [](std::string_view alias) -> std::optional<std::string> {
    return "library " + std::string(alias);
  };
  ctx.resolve_library_reference = [](std::string_view from, std::string_view ref) -> std::optional<std::string> {
    return std::string(from.substr(0, from.rfind('/') + 1)) + std::string(ref);
  };
  EXPECT_EQ(load_dependency_text(ctx, "sub/dep.sbs"), "inside");
  // A backslash counts as a separator and a "." in the middle of the path is skipped; a leading
  // "./" is refused below.
  EXPECT_EQ(load_dependency_text(ctx, "sub\\./dep.sbs"), "inside");
  EXPECT_EQ(load_dependency_text(ctx, "sbs://x.sbs"), "library sbs://x.sbs");
  for (std::string_view refused : {"..\\outside.sbs", "sub/../../outside.sbs", "C:/outside.sbs", "/etc/passwd",
                                   "./sub/dep.sbs", "link.sbs", "sub", "missing.sbs", ""})
    EXPECT_FALSE(load_dependency_text(ctx, refused)) << refused;
  // Without a folder there is nothing to resolve a relative reference against, so even a file that
  // exists is not loaded.
  ctx.folder.reset();
  EXPECT_FALSE(load_dependency_text(ctx, "sub/dep.sbs"));

  // Inside a library package, references stay in the library.
  DependencyLoaderContext lib_ctx = ctx;
  lib_ctx.reference = "sbs://dir/main.sbs";
  // The folder is set and does hold "sub/dep.sbs", so getting the library text and not "inside"
  // proves that the library reference decides.
  lib_ctx.folder = root / "pkg";
  EXPECT_EQ(load_dependency_text(lib_ctx, "sub/dep.sbs"), "library sbs://dir/sub/dep.sbs");
  EXPECT_FALSE(load_no_dependency("sub/dep.sbs"));
  fs::remove_all(root);
}

TEST(SessionCook, ABitmapInsideALibraryGraphCooksWithItsImage) {
  // The library package: graph "tex" shows its own bitmap resource.
  auto lib = std::make_shared<SbsLibrary>();
  lib->packages.emplace(std::string(kFunctionsLibraryKey), std::make_shared<const PackageDocument>("f"));
  PackageDocument tex_pkg("tex");
  Graph tex = small_graph("tex", 2);
  const NodeId bitmap = test::add(tex, "bitmap", {{"resource", Value::of_text("Resources/wood.png")}});
  wire(tex, bitmap, "output", test::add(tex, "output", {{"identifier", Value::of_text("out")}}), "input");
  tex_pkg.graphs.push_back(std::move(tex));
  // 204 / 255 = 0.8, the first sample expected from the instance at the end.
  tex_pkg.resources.push_back(resource("Resources/wood.png", {204}));
  lib->packages.emplace("sbs://tex.sbs", std::make_shared<const PackageDocument>(std::move(tex_pkg)));

  PackageDocument doc("doc");
  Graph main = small_graph("main", 2);
  const NodeId inst = test::add(main, "graph_instance");
  GraphInstance record;
  // The instance names its graph by package and name; the bitmap's resource must then be found in
  // that library package, since the main document has no resources.
  record.package = "sbs://tex.sbs";
  record.graph = "tex";
  main.find_node(inst)->instance = record;
  doc.graphs.push_back(std::move(main));

  Session s(std::move(doc), lib);
  FakeDecoder decoder;
  // Set before the cook, so that the one-byte resource goes to the fake decoder and the call is
  // counted.
  s.resource_decoder = decoder.fn();
  const GraphEvaluation& ev = s.cook_active_graph();
  ASSERT_FALSE(eval_test::node_result(ev, inst).error) << *eval_test::node_result(ev, inst).error;
  const Image& image = eval_test::output_image(ev, inst);
  EXPECT_NEAR(image.texel(1, 1, false)[0], 0.8f, 1e-6f);
  EXPECT_EQ(decoder.calls->load(), 1);
}

TEST(SessionCook, InstancesCookAgainAfterEditsUndoAndRedo) {
  // Graph "lib" (a uniform colour into an output) instanced by graph "main":
  // the instanced graph's fingerprint is remembered across cooks and must be
  // forgotten whenever the document changes.
  PackageDocument doc("doc");
  Graph lib = small_graph("lib", 2);
  const NodeId u = test::add(lib, "uniform", {{"color", Value::of_color({0.25f, 0.25f, 0.25f, 1.0f})}});
  wire(lib, u, "output", test::add(lib, "output", {{"identifier", Value::of_text("out")}}), "input");
  doc.graphs.push_back(std::move(lib));
  Graph main = small_graph("main", 2);
  const NodeId inst = test::add(main, "graph_instance", {{"graph", Value::of_text("lib")}});
  doc.graphs.push_back(std::move(main));
  Session s(std::move(doc), no_library());
  s.package.active_graph = 1;

  // Cooks the active graph "main" anew on each call and reads the first sample of the instance's
  // output.
  auto shown = [&] { return eval_test::output_image(s.cook_active_graph(), inst).texel(0, 0, false)[0]; };
  const float before = shown();
  // The edit changes graph "lib" while "main" is active. The instance node itself stays the same,
  // so it only cooks again if the fingerprint of "lib" is worked out anew. Going through
  // EditTransaction is also what gives undo and redo a step to work on.
  auto r = EditTransaction::run(s, "Set", std::nullopt, [&](PackageState& p) -> std::expected<Json, EngineError> {
    p.document.graphs[0].find_node(u)->params["color"] = Value::of_color({0.75f, 0.75f, 0.75f, 1.0f});
    return Json();
  });
  ASSERT_TRUE(r);
  const float after = shown();
  EXPECT_NE(after, before);
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(shown(), before);
  ASSERT_TRUE(s.redo_active());
  EXPECT_EQ(shown(), after);
}

}  // namespace session_cook_test
}  // namespace olv
