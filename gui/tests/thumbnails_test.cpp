/*
 * Tests the small pictures of graph nodes and library entries: how they are cached as textures,
 * how the library's worker delivers them and what the cooked pixels show. A node's picture is
 * uploaded in the frame that asks for it, under a key of two numbers. A library picture is asked
 * for by name, made on another thread, sent in a batch through a channel and uploaded by
 * update_thumbnail_caches in a later frame. That function also advances the frame number by which
 * node pictures age, so the order of the calls within a step matters. The later tests cook graphs
 * directly, without caches or threads, and compare pixel values.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <future>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine/sbs_library.hpp"
#include "formats/sbs/package_reader.hpp"
#include "gui/control/screenshot.hpp"
#include "gui/thumbs/graph_samples.hpp"
#include "gui/thumbs/graph_thumbnail.hpp"
#include "gui/thumbs/samples.hpp"
#include "gui/thumbs/thumbnails.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace thumbnails_test {

namespace tk = vrell::tk;
using tk::testing::Harness;

// The third argument asks for a single channel, so data() of the result holds one float a pixel.
Image grey(std::uint32_t w, std::uint32_t h, float v) { return new_filled_image(w, h, false, Rgba{v, v, v, 1.f}); }

// The uploads of the last frame whose texture name starts with `prefix`.
std::vector<const tk::TextureUpload*> uploads(const Harness& h, std::string_view prefix) {
  // The pointers lead into the harness's last output, so the tests read them before they step
  // again.
  std::vector<const tk::TextureUpload*> out;
  for (const tk::TextureUpload& u : h.output().textures_delta.set)
    if (u.name.starts_with(prefix)) out.push_back(&u);
  return out;
}

TEST(NodeThumbnails, OneUploadPerKeyAndANewKeyForANewCook) {
  Harness h;
  ThumbnailCaches caches;
  // The source is not square, yet the upload checked below is 96 by 96: the side doesn't depend on
  // the image's proportions.
  const Image image = grey(300, 200, 0.5f);
  tk::TextureId first{}, again{};
  h.step([&](tk::Context& ctx) {
    first = node_thumbnail(caches, ctx, {7, 0}, image);
    update_thumbnail_caches(caches, ctx);
  });
  auto up = uploads(h, "node-");
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0]->name, "node-7-0");
  EXPECT_EQ(up[0]->image.width, 96u);
  EXPECT_EQ(up[0]->image.height, 96u);
  h.step([&](tk::Context& ctx) {
    again = node_thumbnail(caches, ctx, {7, 0}, image);
    update_thumbnail_caches(caches, ctx);
  });
  EXPECT_EQ(again, first);
  EXPECT_TRUE(uploads(h, "node-").empty());
  // The first step used the picture at frame 0 and then advanced the counter, so the second use is
  // recorded as frame 1. A hit refreshes this number without a new upload.
  EXPECT_EQ(caches.node_thumbnails.at({7, 0}).last_used, 1u);

  // A new cook: a new picture beside the old one, which stays.
  h.step([&](tk::Context& ctx) { (void)node_thumbnail(caches, ctx, {8, 0}, image); });
  ASSERT_EQ(uploads(h, "node-").size(), 1u);
  EXPECT_EQ(uploads(h, "node-")[0]->name, "node-8-0");
  EXPECT_EQ(caches.node_thumbnails.size(), 2u);

  // Clearing makes the next drawing upload again.
  h.step([&](tk::Context& ctx) { clear_node_thumbnails(caches, ctx); });
  // Both keys, 7 and 8, give their textures back, so dropping the cache entries also releases what
  // they held.
  EXPECT_EQ(h.output().textures_delta.free.size(), 2u);
  h.step([&](tk::Context& ctx) { (void)node_thumbnail(caches, ctx, {7, 0}, image); });
  EXPECT_EQ(uploads(h, "node-").size(), 1u);
}

TEST(NodeThumbnails, UpkeepTrimsByAgeOnlyAboveTheLimit) {
  Harness h;
  ThumbnailCaches caches;
  const Image image = grey(4, 4, 0.25f);
  h.step([&](tk::Context& ctx) {
    // 200 pictures used at frame 0.
    for (std::uint64_t k = 0; k < 200; ++k) (void)node_thumbnail(caches, ctx, {k, 0}, image);
    // At or below 256 nothing goes, however old.
    for (int f = 0; f < 140; ++f) update_thumbnail_caches(caches, ctx);
    EXPECT_EQ(caches.node_thumbnails.size(), 200u);
    // 100 more, used within the last 10 frames (frames 140 to 149).
    for (std::uint64_t k = 0; k < 100; ++k) {
      // The frame number is set by hand, ten pictures to a frame: k = 0 to 9 are used at frame
      // 140, k = 90 to 99 at frame 149.
      caches.frame_number = 140 + k / 10;
      (void)node_thumbnail(caches, ctx, {1000 + k, 0}, image);
    }
  });
  ASSERT_EQ(caches.node_thumbnails.size(), 300u);
  h.step([&](tk::Context& ctx) { update_thumbnail_caches(caches, ctx); });
  // With 300 pictures the limit of 256 is passed and all 200 old ones go, not just the 44 above
  // the limit. The new ones are at most about ten frames old and stay.
  EXPECT_EQ(caches.node_thumbnails.size(), 100u);
  EXPECT_EQ(h.output().textures_delta.free.size(), 200u);
  for (std::uint64_t k = 0; k < 100; ++k) EXPECT_TRUE(caches.node_thumbnails.contains({1000 + k, 0}));

  // A picture used 119 frames ago stays, one used 120 ago goes.
  ThumbnailCaches edge;
  h.step([&](tk::Context& ctx) {
    // 257 is the smallest count above the limit, so from here on age alone decides.
    for (std::uint64_t k = 0; k < 257; ++k) (void)node_thumbnail(edge, ctx, {k, 1}, image);
    for (int f = 0; f < 119; ++f) update_thumbnail_caches(edge, ctx);
    EXPECT_EQ(edge.node_thumbnails.size(), 257u);
    // This call brings the age from 119 to 120, and since all the pictures were used at frame 0
    // they all go together.
    update_thumbnail_caches(edge, ctx);
    EXPECT_TRUE(edge.node_thumbnails.empty());
  });
}

// Reads the name of the calling thread, so it has to be called from the worker itself. Linux
// allows 15 characters and a terminator, which "olvenic-library" fills exactly; a longer name
// would be refused there.
std::string current_thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(LibraryThumbnails, StartedByTheFirstRequestAndTakenInWhole) {
  Harness h;
  ThumbnailCaches caches;
  // Atomic because the worker's thread raises it while the test's thread reads it.
  std::atomic<int> starts{0};
  std::promise<std::string> sent;
  // Stands in for the real worker and runs on the library thread. It uses starts and sent by
  // reference, and both are declared after caches and so destroyed before it; the join further
  // down ends the thread while they still exist.
  caches.library_worker = [&](Sender<LibraryThumbnailBatch> sender, tk::RepaintHandle) {
    ++starts;
    LibraryThumbnailBatch batch;
    for (const char* name : {"blur", "levels", "noise"})
      batch.emplace_back(name, std::vector<std::uint8_t>(72 * 72 * 4, 200));
    sender.send(std::move(batch));
    // Set after the send on purpose: once the test has the name, the batch is already in the
    // channel, and the next frame is certain to find it.
    sent.set_value(current_thread_name());
  };
  EXPECT_FALSE(caches.library_started);
  std::optional<tk::TextureId> got;
  h.step([&](tk::Context& ctx) {
    // The upkeep runs before the request, so in this first frame there is no worker yet to receive
    // from. The request then starts it and returns nothing.
    update_thumbnail_caches(caches, ctx);
    got = library_thumbnail(caches, ctx, "blur");
  });
  EXPECT_FALSE(got.has_value());
  EXPECT_TRUE(caches.library_started);
  EXPECT_EQ(sent.get_future().get(), "olvenic-library");

  // One frame takes the whole batch in.
  h.step([&](tk::Context& ctx) {
    // Here the same order lets the batch come in first, so the lookup after it succeeds in the
    // same frame.
    update_thumbnail_caches(caches, ctx);
    got = library_thumbnail(caches, ctx, "levels");
  });
  auto up = uploads(h, "library-");
  // Only "blur" and "levels" were asked for, but all three pictures are uploaded, in the order the
  // worker put them in the batch.
  ASSERT_EQ(up.size(), 3u);
  EXPECT_EQ(up[0]->name, "library-blur");
  EXPECT_EQ(up[2]->name, "library-noise");
  EXPECT_EQ(up[1]->image.width, 72u);
  EXPECT_EQ(up[1]->image.height, 72u);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, h.ctx().textures().find("library-levels"));
  // Once the worker has ended, the next frame lets its channel go.
  caches.library_thread.thread.join();
  h.step([&](tk::Context& ctx) { update_thumbnail_caches(caches, ctx); });
  // The join above matters: a thread that has ended has dropped its sender, so the channel is sure
  // to be closed when this frame looks at it.
  EXPECT_FALSE(caches.library_receiver.has_value());
  h.step([&](tk::Context& ctx) {
    update_thumbnail_caches(caches, ctx);
    EXPECT_FALSE(library_thumbnail(caches, ctx, "missing").has_value());
  });
  // Asking for an unknown name after the worker has ended doesn't start another one.
  EXPECT_EQ(starts.load(), 1);  // once per run
}

// A library of one package holding two graphs, each a grey uniform to its
// output: "grey" (mid-grey) and "dark"; and a filter, "through", whose
// image input goes to its output.
class TwoGraphSource final : public SbsLibrarySource {
 public:
  std::vector<std::string> aliases() override { return {"sbs://noises/grey.sbs"}; }
  // The text is a mere placeholder, since load_package below builds its document in code and
  // doesn't read it.
  std::expected<std::string, std::string> package_text(std::string_view) override { return std::string("x"); }
  std::expected<std::vector<LibraryGroup>, std::string> summary(std::string_view, std::string_view) override {
    return std::vector<LibraryGroup>{};
  }
  std::optional<std::string> group_category(const LibraryGroup&) override { return std::nullopt; }
  // Ignores both arguments and builds the same package anew on each call, so the tests need no
  // library folder on disk.
  std::expected<LoadedLibraryPackage, std::string> load_package(std::string_view, std::string_view) override {
    PackageDocument doc("Grey");
    for (const auto& [name, level] : {std::pair{"grey", 0.5f}, std::pair{"dark", 0.1f}}) {
      Graph g(name);
      const NodeId uniform = *g.add_node("uniform", {0.f, 0.f});
      g.find_node(uniform)->params.insert_or_assign("color_mode", Value::of_bool(false));
      g.find_node(uniform)->params.insert_or_assign("color", Value::of_color({level, level, level, 1.f}));
      const NodeId out = *g.add_node("output", {200.f, 0.f});
      (void)g.connect(uniform, "output", out, "input");
      doc.graphs.push_back(std::move(g));
    }
    Graph through("through");
    const NodeId in = *through.add_node("input_grayscale", {0.f, 0.f});
    through.find_node(in)->params.insert_or_assign("identifier", Value::of_text("input"));
    const NodeId out = *through.add_node("output", {200.f, 0.f});
    (void)through.connect(in, "output", out, "input");
    doc.graphs.push_back(std::move(through));
    return LoadedLibraryPackage{std::move(doc), {}};
  }
};

// Installs the source above for the length of a scope. Each change of source is followed by a
// reload, so that the library's contents match it, and the destructor removes the source again so
// that later tests don't see these graphs.
struct TwoGraphLibrary {
  TwoGraphLibrary() {
    set_sbs_library_source(std::make_shared<TwoGraphSource>());
    (void)reload_sbs_library();
  }
  ~TwoGraphLibrary() {
    set_sbs_library_source(nullptr);
    (void)reload_sbs_library();
  }
};

TEST(LibraryThumbnails, LibraryGraphsArePicturedUnderTheirEntryIdsInTheOrderNamed) {
  const TwoGraphLibrary library;
  const std::atomic<bool> never(false);
  // Of the five names, three can't be pictured: a graph the package lacks, a package the source
  // doesn't list and a name without a "#". They are left out with no gap in the batch, and the
  // rest keep the order asked for, dark before grey, although the package holds grey first.
  const std::vector<std::string> names{"sbs://noises/grey.sbs#dark", "sbs://noises/grey.sbs#missing",
                                       "sbs://other.sbs#grey", "no-graph", "sbs://noises/grey.sbs#grey"};
  const LibraryThumbnailBatch batch = render_library_graph_thumbnails(names, never);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].first, "sbs://noises/grey.sbs#dark");
  EXPECT_EQ(batch[1].first, "sbs://noises/grey.sbs#grey");
  ASSERT_EQ(batch[1].second.size(), 72u * 72u * 4u);
  // The uniforms' greys (0.1 and mid-grey, shown as they are), opaque.
  EXPECT_NEAR(batch[0].second[0], 26, 20);
  // 0.5 * 255 is about 128 and 0.1 * 255 about 26. The tolerance of 20 keeps the two apart and
  // would still catch an added sRGB encoding, which would give about 188 and 89.
  EXPECT_NEAR(batch[1].second[0], 128, 20);
  EXPECT_EQ(batch[1].second[3], 255);
}

// A filter's picture shows the sample it is fed, not its input's flat
// default.
TEST(LibraryThumbnails, AFilterIsPicturedOnASample) {
  const TwoGraphLibrary library;
  const std::atomic<bool> never(false);
  const std::vector<std::string> names{"sbs://noises/grey.sbs#through"};
  const LibraryThumbnailBatch batch = render_library_graph_thumbnails(names, never);
  ASSERT_EQ(batch.size(), 1u);
  const std::vector<std::uint8_t>& rgba = batch[0].second;
  // The bounds start the wrong way round, so the first pixel sets both. A single flat grey would
  // end with a difference of 0.
  int lo = 255, hi = 0;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    lo = std::min<int>(lo, rgba[i]);
    hi = std::max<int>(hi, rgba[i]);
  }
  EXPECT_GT(hi - lo, 60) << "a flat picture";
}

// The thumbnail setup a graph's user data gives: keys resolved against the
// graph's exposed and image inputs.
TEST(LibraryThumbnails, TheSetupIsReadFromTheGraphsUserData) {
  Graph g("g");
  ExposedParameter radius;
  radius.id = "radius";
  radius.default_value = Value::of_float(4.0f);
  // "radius" is the one exposed parameter. This decides where a word of the user data goes:
  // radius=16 becomes a value, while input=shapes, which matches no parameter, is kept as the name
  // of a sample.
  g.exposed.push_back(radius);
  struct Case {
    const char* text;
    std::string output;
    std::map<std::string, std::string, std::less<>> samples;
    std::optional<float> radius;
  };
  // The second row has no blank after the colon and separates its words by several blanks and a
  // tab. In the third, nan and inf count as no number, although the usual parsing functions accept
  // them, and "=photo" has no key.
  const Case cases[] = {
      {"thumbnail: input=shapes radius=16 output=mask", "mask", {{"input", "shapes"}}, 16.0f},
      {"thumbnail:radius=0.5   slope=hollows\tinput=photo", "", {{"input", "photo"}, {"slope", "hollows"}}, 0.5f},
      // Words without a value, and values that are not numbers, say nothing.
      {"thumbnail: radius=wide input radius=1e radius=nan radius=inf radius= =photo", "", {}, std::nullopt},
      // Any other user data says nothing.
      {"notes: input=shapes radius=16", "", {}, std::nullopt},
      {"", "", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The same graph serves all the cases and only its user data changes, so a result also has to
    // be free of anything from the case before.
    g.attributes.userData = c.text;
    const GraphThumbnailSetup setup = graph_thumbnail_setup(g);
    EXPECT_EQ(setup.output, c.output) << c.text;
    EXPECT_EQ(setup.samples, c.samples) << c.text;
    const auto it = setup.values.find("radius");
    if (!c.radius) {
      EXPECT_EQ(it, setup.values.end()) << c.text;
    } else {
      // An assertion, not an expectation, because the next lines dereference the iterator and then
      // the float.
      ASSERT_NE(it, setup.values.end()) << c.text;
      ASSERT_NE(it->second.as_float(), nullptr) << c.text;
      EXPECT_EQ(*it->second.as_float(), *c.radius) << c.text;
    }
  }
}

// A graph's picture feeds its inputs the samples its setup names and
// pictures the output it names.
TEST(LibraryThumbnails, AGraphIsPicturedAsItsSetupSays) {
  PackageDocument doc("Two");
  Graph g("two");
  const NodeId in = *g.add_node("input_grayscale", {0.f, 0.f});
  g.find_node(in)->params.insert_or_assign("identifier", Value::of_text("input"));
  for (const char* id : {"first", "second"}) {
    const NodeId out = *g.add_node("output", {200.f, 0.f});
    g.find_node(out)->params.insert_or_assign("identifier", Value::of_text(id));
    // Only the second output is wired. The first one is therefore a choice that gives no picture,
    // which the end of the test relies on.
    if (std::string_view(id) == "second") (void)g.connect(in, "output", out, "input");
  }
  g.attributes.userData = "thumbnail: input=hollows output=second";
  doc.graphs.push_back(std::move(g));
  const GraphSamples samples = graph_samples();
  const std::optional<GraphThumbnail> t = cook_graph_thumbnail(doc, 0, samples);
  ASSERT_TRUE(t.has_value());
  ASSERT_EQ(t->inputs.size(), 1u);
  const Image& hollows = samples.at("hollows");
  // Equal pointers, not just equal pixels: the sample's own storage is handed on without a copy.
  EXPECT_EQ(t->inputs[0].data(), hollows.data());
  ASSERT_EQ(t->picture.width(), hollows.width());
  // The graph passes its input straight to the output, so every float of the picture must match
  // the sample at the same place.
  for (std::size_t i = 0; i < hollows.float_count(); ++i) ASSERT_FLOAT_EQ(t->picture.data()[i], hollows.data()[i]) << i;
  // The first output is not wired: without the setup there is no picture.
  doc.graphs[0].attributes.userData.clear();
  EXPECT_FALSE(cook_graph_thumbnail(doc, 0, samples).has_value());
}

// The red, green and blue display values (0..1) of `image` brought to the
// library's 72 × 72, as the panel shows it.
std::vector<float> displayed(const Image& image) {
  const DisplayBytes bytes =
      image_to_rgba8(resample_image(image, kLibraryThumbnailSide, kLibraryThumbnailSide, true));
  std::vector<float> rgb;
  rgb.reserve(bytes.size() / 4 * 3);
  // Alpha is skipped. It would be the same in opaque pictures and would dilute both measures
  // below.
  for (std::size_t i = 0; i < bytes.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c) rgb.push_back(bytes[i + c] / 255.0f);
  return rgb;
}

// Both lists must have the same length and not be empty. Lists from displayed() meet this, as each
// has 72 * 72 * 3 values.
double mean_abs_difference(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

// The standard deviation over all values, with the three channels taken together. Equal values
// give 0, and half zeros with half ones give 0.5. An empty list would divide by zero.
double deviation(const std::vector<float>& a) {
  double mean = 0, squares = 0;
  for (const float v : a) mean += v;
  mean /= static_cast<double>(a.size());
  for (const float v : a) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / static_cast<double>(a.size()));
}

// The library folder of the source tree, beside this test's data.
std::filesystem::path library_folder() {
  // Goes up three levels from the data folder, so the result depends on how deep that folder lies
  // in the tree. A trailing slash in the macro would use up one of the three steps.
  return std::filesystem::path(OLVENIC_TEST_DATA).parent_path().parent_path().parent_path() / "assets" / "sbs";
}

// Every filter and material filter of the library folder, pictured as the
// library thread pictures it, shows what it does: its picture differs
// clearly from each sample it is fed, and is not flat. With
// OLVENIC_THUMBNAIL_SHEET set to a file name, the pictures are also written
// there as a PNG sheet, each beside the sample of its first input.
TEST(LibraryThumbnails, EveryFilterIsPicturedDoingWhatItDoes) {
  const GraphSamples samples = graph_samples();
  const char* sheet_path = std::getenv("OLVENIC_THUMBNAIL_SHEET");
  std::vector<std::vector<float>> sheet;
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"filters", "material_filters"})
    for (const auto& entry : std::filesystem::directory_iterator(library_folder() / folder))
      if (entry.path().extension() == ".sbs") files.push_back(entry.path());
  ASSERT_FALSE(files.empty()) << library_folder();
  // A directory is listed in no particular order; sorting gives the messages and the sheet the
  // same order on every run.
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    const std::string name = file.parent_path().filename().string() + "/" + file.stem().string();
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto read = read_sbs_package(text.str(), file.string(), {});
    ASSERT_TRUE(read.has_value()) << name;
    ASSERT_FALSE(read->document.graphs.empty()) << name;
    const Graph& graph = read->document.graphs.front();
    // What the setup names is there: its samples, and the output.
    const GraphThumbnailSetup setup = graph_thumbnail_setup(graph);
    for (const auto& [input, sample] : setup.samples) EXPECT_TRUE(samples.contains(sample)) << name << " " << sample;
    const std::optional<GraphThumbnail> t = cook_graph_thumbnail(read->document, 0, samples);
    ASSERT_TRUE(t.has_value()) << name;
    ASSERT_FALSE(t->inputs.empty()) << name;
    const std::vector<float> picture = displayed(t->picture);
    const double spread = deviation(picture);
    EXPECT_GT(spread, 0.05) << name << ": a flat picture";
    // Displayed values lie between 0 and 1, so no mean difference can exceed this start value.
    // Taking the least over the inputs means that the picture must differ from every one of them.
    double least = 1.0;
    for (const Image& input : t->inputs) least = std::min(least, mean_abs_difference(picture, displayed(input)));
    EXPECT_GT(least, 0.05) << name << ": the picture looks like a sample it is fed";
    if (sheet_path != nullptr) {
      std::printf("%-40s deviation %.3f  difference %.3f\n", name.c_str(), spread, least);
      // Two entries a file, the sample and then the picture. The layout below relies on this: an
      // even index is a sample, an odd one a picture.
      sheet.push_back(displayed(t->inputs.front()));
      sheet.push_back(picture);
    }
  }
  if (sheet_path == nullptr) return;
  // Four pairs a row, two pixels apart.
  constexpr std::uint32_t kSide = kLibraryThumbnailSide, kCell = kSide + 2, kColumns = 8;
  // Rounds up, so a partly filled last row gets its space: 10 entries give (10 + 7) / 8 = 2 rows.
  const auto rows = static_cast<std::uint32_t>((sheet.size() + kColumns - 1) / kColumns);
  std::vector<std::uint8_t> rgba(std::size_t{kColumns} * kCell * rows * kCell * 4, 40);
  for (std::size_t k = 0; k < sheet.size(); ++k)
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) {
        // Finds the cell by row and column and then the pixel in it, with 4 bytes each. Samples
        // are shifted right by 2 and pictures are not, so a pair touches: sample 0 covers columns
        // 2 to 73, picture 1 columns 74 to 145, and sample 2 starts at 150.
        const std::size_t to = ((k / kColumns * kCell + y) * (kColumns * kCell) + k % kColumns * kCell + x + (k % 2 ? 0 : 2)) * 4;
        for (std::size_t c = 0; c < 3; ++c) rgba[to + c] = static_cast<std::uint8_t>(sheet[k][(y * kSide + x) * 3 + c] * 255.0f + 0.5f);
        rgba[to + 3] = 255;
      }
  // The fill value 40 also went into the alpha bytes, so the gaps between the pictures have to be
  // made opaque as well.
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  auto png = encode_png_rgba(kColumns * kCell, rows * kCell, rgba);
  ASSERT_TRUE(png.has_value());
  std::ofstream(sheet_path, std::ios::binary).write(reinterpret_cast<const char*>(png->bytes.data()),
                                                    static_cast<std::streamsize>(png->bytes.size()));
}

TEST(LibraryThumbnails, ALibraryGraphIsCookedOnlyOnceItsPictureIsAskedFor) {
  // Declared first and so destroyed last: the caches, whose end stops the worker, are gone before
  // the library source is taken away.
  const TwoGraphLibrary library;
  Harness h;
  ThumbnailCaches caches;
  const std::string grey = "sbs://noises/grey.sbs#grey";
  std::optional<tk::TextureId> got;
  // Asked every frame, as the panel draws it, until it arrives.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int asked = 0;
  // The worker needs an unknown number of frames, so the loop is bounded by time. If nothing
  // arrives within 60 seconds, the assertion after it fails and the test doesn't hang.
  while (!got && std::chrono::steady_clock::now() < until) {
    h.step([&](tk::Context& ctx) {
      update_thumbnail_caches(caches, ctx);
      got = library_thumbnail(caches, ctx, grey);
    });
    ++asked;
    std::this_thread::yield();
  }
  ASSERT_TRUE(got.has_value());
  EXPECT_GT(asked, 1);
  // The name was asked for in every frame but is noted once, so repeated drawing doesn't queue the
  // same graph again.
  EXPECT_EQ(caches.library_asked.size(), 1u);
  // The catalogue's pictures came first; the graph nobody asked for is not
  // rendered.
  EXPECT_TRUE(caches.library_thumbnails.contains("blur"));
  EXPECT_FALSE(caches.library_thumbnails.contains("sbs://noises/grey.sbs#dark"));
  // The end of the caches stops the waiting worker.
}

TEST(LibraryThumbnails, WorkerRendersEveryCatalogueEntryAt72) {
  const std::atomic<bool> never(false);
  const LibraryThumbnailBatch batch = render_library_thumbnails(never);
  ASSERT_FALSE(batch.empty());
  for (const auto& [name, rgba] : batch) {
    EXPECT_NE(name, "graph_instance");
    EXPECT_EQ(rgba.size(), 72u * 72u * 4u) << name;
  }
}

TEST(LibraryThumbnails, CatalogueOrderAndTheSampleEachInputGets) {
  // The batch follows the catalogue.
  const std::atomic<bool> never(false);
  const LibraryThumbnailBatch batch = render_library_thumbnails(never);
  // Counts how far the batch has been matched while walking the catalogue once. Entries without a
  // picture are passed over, but a batch in another order gets stuck: b, a against a catalogue of
  // a, b stops at 1 of 2.
  std::size_t at = 0;
  for (const NodeDefinition& def : node_catalogue())
    if (at < batch.size() && batch[at].first == def.id) ++at;
  EXPECT_EQ(at, batch.size());

  const ThumbnailSamples s = thumbnail_samples();
  const float g00 = s.grey.data()[0];
  const NodeDefinition* blend = node_definition("blend");
  ASSERT_NE(blend, nullptr);
  const std::vector<std::optional<Image>> inputs = thumbnail_inputs(*blend, s);
  ASSERT_EQ(inputs.size(), blend->inputs.size());
  ASSERT_GE(inputs.size(), 2u);
  ASSERT_TRUE(inputs[0] && inputs[1]);
  if (blend->inputs[1].kind == olv::PortKind::Gray) {
    // The second input of a blend gets the inverse of the grey sample, so a grey of 0.25 at this
    // pixel would be met by 0.75.
    EXPECT_FLOAT_EQ(inputs[1]->data()[0], 1.0f - g00);
  }
  for (std::size_t i = 2; i < inputs.size(); ++i)
    if (blend->inputs[i].kind == olv::PortKind::Gray) {
      ASSERT_TRUE(inputs[i]);
      EXPECT_FLOAT_EQ(inputs[i]->data()[0], g00) << i;
    }
  // Any other entry: only its first input is fed.
  for (const NodeDefinition& def : node_catalogue()) {
    // These four are exempt from the rule that nothing but the first input is fed; blend has its
    // own checks above.
    if (def.id == "blend" || def.id == "height_blend" || def.id == "normal_blend" || def.id == "rgba_merge") continue;
    const std::vector<std::optional<Image>> in = thumbnail_inputs(def, s);
    ASSERT_EQ(in.size(), def.inputs.size()) << def.id;
    for (std::size_t i = 1; i < in.size(); ++i) EXPECT_FALSE(in[i].has_value()) << def.id << " " << i;
    if (!in.empty() && def.inputs[0].id.find("normal") != std::string_view::npos) {
      ASSERT_TRUE(in[0]) << def.id;
      // An input with "normal" in its id gets the normal sample itself, sharing its storage, and
      // not a grey one.
      EXPECT_EQ(in[0]->data(), s.normal.data()) << def.id;
    }
  }
}

TEST(ThumbnailSamples, WaveFalseColourAndInverse) {
  const Image wave = wave_sample();
  ASSERT_EQ(wave.width(), 72u);
  ASSERT_EQ(wave.height(), 72u);
  ASSERT_FALSE(wave.color());
  const double pi = std::numbers::pi;
  // Samples are taken at pixel centres: the first lies at 0.5 / 72 of a period of 2 * pi, which is
  // pi / 72. The value comes to about 0.76.
  EXPECT_FLOAT_EQ(wave.data()[0], static_cast<float>(0.5 + 0.25 * std::sin(pi / 72) + 0.25 * std::cos(pi / 72)));
  // One period across: the last column mirrors the first through the sine.
  EXPECT_NEAR(wave.data()[71] - 0.5 - 0.25 * std::cos(pi / 72), -0.25 * std::sin(pi / 72), 1e-6);
  for (std::size_t i = 0; i < wave.float_count(); ++i) {
    ASSERT_GE(wave.data()[i], 0.f);
    ASSERT_LE(wave.data()[i], 1.f);
  }

  const Image inv = inverse_sample(grey(1, 1, 0.25f));
  ASSERT_EQ(inv.width(), 1u);
  ASSERT_EQ(inv.height(), 1u);
  EXPECT_FLOAT_EQ(inv.data()[0], 0.75f);

  const Image fc = false_colour_sample(grey(3, 1, 0.5f));
  ASSERT_TRUE(fc.color());
  EXPECT_EQ(fc.width(), 3u);
  EXPECT_EQ(fc.height(), 72u);  // the source's one row repeats downwards
  const Rgba last = fc.texel(2, 71, false);
  EXPECT_FLOAT_EQ(last[0], 0.5f);
  EXPECT_FLOAT_EQ(last[1], 0.5f);
  EXPECT_FLOAT_EQ(last[2], 0.55f);
  EXPECT_FLOAT_EQ(last[3], 1.f);

  // A colour source gives its red channel.
  const Image rgba = new_filled_image(2, 2, true, Rgba{0.2f, 0.9f, 0.9f, 1.f});
  const Image inv_rgba = inverse_sample(rgba);
  EXPECT_FALSE(inv_rgba.color());
  // Index 3 is the fourth pixel of a one-channel 2 by 2 image, not an alpha value. 1 - 0.2 = 0.8
  // shows that red was used; green or blue would give 0.1.
  EXPECT_FLOAT_EQ(inv_rgba.data()[3], 0.8f);
  const Image ramp_end = false_colour_sample(new_filled_image(1, 1, false, Rgba{1.f, 1.f, 1.f, 1.f}));
  EXPECT_FLOAT_EQ(ramp_end.texel(0, 0, false)[0], 0.85f);
}

}  // namespace thumbnails_test
}  // namespace olv::gui
