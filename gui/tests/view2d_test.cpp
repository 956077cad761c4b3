#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/graph/view_output_2d_menu.hpp"
#include "gui/shell/app.hpp"
#include "gui/testing/app_harness.hpp"
#include "gui/view2d/view2d.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace view2d_test {

namespace tk = vrell::tk;
using testing::AppHarness;

std::string tab_title(OlvenicApp& app) {
  std::string out;
  view2d_tab_title(out, app);
  return out;
}

Image flat_colour(std::uint32_t w, std::uint32_t h, Rgba c) {
  return Image::from_pixel_fn(w, h, true, [c](std::uint32_t, std::uint32_t) { return c; });
}
Image flat_grey(std::uint32_t w, std::uint32_t h, float v) {
  return Image::from_pixel_fn(w, h, false, [v](std::uint32_t, std::uint32_t) { return Rgba{v, v, v, 1.f}; });
}

// Graph "g" with an output node (id 1) and a blend node (id 2); the output
// node's result holds `image` under cache key `key`.
Session session_showing(std::optional<Image> image, std::uint64_t key = 7, OutputFormat format = OutputFormat::U16) {
  PackageDocument doc("p");
  Graph g("g");
  (void)g.add_node("output", {0.f, 0.f});
  (void)g.add_node("blend", {100.f, 0.f});
  doc.graphs.push_back(std::move(g));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  s.cook_pending = false;
  if (image) {
    NodeResult r;
    r.outputs = std::make_shared<const std::vector<NodeOutput>>(std::vector<NodeOutput>{*image});
    r.key = key;
    r.settings.format = format;
    s.cook_result.nodes.insert_or_assign(NodeId{1}, std::move(r));
  }
  return s;
}

std::vector<std::string> sent(const AppHarness& h) {
  std::vector<std::string> out;
  for (const auto& c : h.commands()) out.push_back(c.id + " " + json_text(c.args));
  return out;
}

// The 2D view's texture uploads of the last frame.
std::size_t view2d_uploads(AppHarness& h) {
  std::size_t n = 0;
  for (const tk::TextureUpload& u : h.toolkit().output().textures_delta.set) n += u.name == "view2d";
  return n;
}

TEST(View2dPixels, ChannelIsolationAndDisplayBytes) {
  const Image grey_half = flat_colour(1, 1, {0.5f, 0.5f, 0.5f, 1.f});
  const DisplayBytes half = view2d_display_pixels(grey_half, "rgba");
  EXPECT_EQ(std::vector<std::uint8_t>(half.begin(), half.end()), (std::vector<std::uint8_t>{188, 188, 188, 255}));
  const Image quarter_alpha = flat_colour(1, 1, {1.f, 0.f, 0.f, 0.25f});
  const DisplayBytes a = view2d_display_pixels(quarter_alpha, "a");
  EXPECT_EQ(std::vector<std::uint8_t>(a.begin(), a.end()), (std::vector<std::uint8_t>{64, 64, 64, 255}));
  const DisplayBytes r = view2d_display_pixels(quarter_alpha, "r");
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.end()), (std::vector<std::uint8_t>{255, 255, 255, 255}));
  // A grey image ignores the channel; an unknown channel text changes nothing.
  const Image grey = flat_grey(1, 1, 0.25f);
  EXPECT_EQ(view2d_display_pixels(grey, "r"), view2d_display_pixels(grey, "rgba"));
  EXPECT_EQ(view2d_display_pixels(quarter_alpha, "rg"), view2d_display_pixels(quarter_alpha, "rgba"));
}

TEST(View2dPixels, LargeImagesAreDownscaledForTheTextureOnly) {
  const Image wide = flat_colour(64, 32, {1.f, 1.f, 1.f, 1.f});
  const DisplayBytes full = view2d_display_pixels(wide, "rgba");
  const View2dTextureImage small = view2d_texture_image(wide, "rgba", full, 32);
  EXPECT_EQ(small.width, 32u);
  EXPECT_EQ(small.height, 16u);
  EXPECT_EQ(small.image.pixels.size(), 32u * 16u);
  const View2dTextureImage same = view2d_texture_image(wide, "rgba", full, 64);
  EXPECT_EQ(same.width, 64u);
  EXPECT_EQ(same.image.pixels.size(), 64u * 32u);
}

TEST(View2dPixels, TextureKeyMovesWithWhatTheTextureShows) {
  const std::uint64_t base = view2d_texture_key(512, 256, "rgba", 0, 4096, 99);
  EXPECT_EQ(view2d_texture_key(512, 256, "rgba", 0, 4096, 99), base);
  EXPECT_NE(view2d_texture_key(512, 256, "r", 0, 4096, 99), base);
  EXPECT_NE(view2d_texture_key(512, 256, "rgba", 1, 4096, 99), base);
  EXPECT_NE(view2d_texture_key(512, 256, "rgba", 0, 2048, 99), base);
  EXPECT_NE(view2d_texture_key(512, 256, "rgba", 0, 4096, 98), base);
  EXPECT_NE(view2d_texture_key(256, 512, "rgba", 0, 4096, 99), base);
  // A reported side of 0 counts as 1.
  EXPECT_EQ(view2d_texture_key(1, 1, "", 0, 0, 0), view2d_texture_key(1, 1, "", 0, 1, 0));
}

TEST(View2dHistogram, BinsOfFourByteValues) {
  const std::vector<std::uint8_t> px{252, 0, 0, 9, 255, 4, 7, 9, 0, 3, 8, 9};
  const View2dHistogram single = view2d_histogram(px, true, 5);
  EXPECT_EQ(single.channels, 1u);
  EXPECT_EQ(single.key, 5u);
  EXPECT_EQ(single.bins[0][63], 2u);
  EXPECT_EQ(single.bins[0][0], 1u);
  const View2dHistogram rgb = view2d_histogram(px, false, 5);
  EXPECT_EQ(rgb.channels, 3u);
  EXPECT_EQ(rgb.bins[1][0], 2u);
  EXPECT_EQ(rgb.bins[1][1], 1u);
  EXPECT_EQ(rgb.bins[2][1], 1u);
  EXPECT_EQ(rgb.bins[2][2], 1u);
  // Alpha (byte 3) is never counted.
  std::uint32_t total = 0;
  for (const auto& bins : rgb.bins)
    for (const std::uint32_t n : bins) total += n;
  EXPECT_EQ(total, 9u);
}

TEST(View2dCamera, SanitiseFitAndWheelZoom) {
  ImageCamera c;
  c.zoom = std::numeric_limits<float>::quiet_NaN();
  c.offset = {std::numeric_limits<float>::quiet_NaN(), 5e9f};
  sanitize_image_camera(c);
  EXPECT_EQ(c.zoom, 1.f);
  EXPECT_EQ(c.offset[0], 0.f);
  EXPECT_EQ(c.offset[1], 1e9f);
  c.zoom = 100.f;
  sanitize_image_camera(c);
  EXPECT_EQ(c.zoom, 64.f);

  c.offset = {3.f, 4.f};
  fit_image_camera(c, {10.f, 10.f}, 1.f, 64, 64);
  EXPECT_FLOAT_EQ(c.zoom, 0.01f);
  EXPECT_EQ(c.offset, (std::array<float, 2>{0.f, 0.f}));
  fit_image_camera(c, {216.f, 116.f}, 1.f, 200, 50);
  EXPECT_FLOAT_EQ(c.zoom, 1.f);
  fit_image_camera(c, {616.f, 616.f}, 3.f, 100, 100);
  EXPECT_FLOAT_EQ(c.zoom, 2.f);

  // The image point under the pointer stays there; fit goes off.
  c = ImageCamera{1.f, {10.f, -20.f}, true};
  const tk::Vec2 centre{100.f, 100.f}, pointer{160.f, 40.f};
  const float ix = (pointer.x - (centre.x + c.offset[0])) / c.zoom;
  const float iy = (pointer.y - (centre.y + c.offset[1])) / c.zoom;
  wheel_zoom_image_camera(c, 100.f, pointer, centre);
  EXPECT_FALSE(c.fit);
  EXPECT_FLOAT_EQ(c.zoom, std::exp(0.3f));
  EXPECT_NEAR(centre.x + c.offset[0] + ix * c.zoom, pointer.x, 1e-3);
  EXPECT_NEAR(centre.y + c.offset[1] + iy * c.zoom, pointer.y, 1e-3);
  // No scroll: nothing changes, fit included.
  ImageCamera still{2.f, {0.f, 0.f}, true};
  wheel_zoom_image_camera(still, 0.f, pointer, centre);
  wheel_zoom_image_camera(still, std::numeric_limits<float>::quiet_NaN(), pointer, centre);
  EXPECT_EQ(still, (ImageCamera{2.f, {0.f, 0.f}, true}));
}

TEST(View2dStatus, SizeDepthZoomAndReadout) {
  std::string text;
  const Image colour = flat_colour(512, 512, {0.f, 0.f, 0.f, 1.f});
  view2d_status_text(text, colour, OutputFormat::U16, true, 1.f, std::nullopt);
  EXPECT_EQ(text, "512 x 512 (RGBA, 16bpc)   100%");
  struct Depth {
    OutputFormat format;
    bool has_result;
    const char* label;
  };
  const Depth depths[] = {{OutputFormat::Inherit, true, "16"}, {OutputFormat::U8, true, "8"},
                          {OutputFormat::F16, true, "16F"},    {OutputFormat::F32, true, "32F"},
                          {OutputFormat::U8, false, "16"}};
  for (const Depth& d : depths) {
    view2d_status_text(text, colour, d.format, d.has_result, 0.504f, std::nullopt);
    EXPECT_EQ(text, std::string("512 x 512 (RGBA, ") + d.label + "bpc)   50%");
  }
  const Image grey = Image::from_pixel_fn(8, 8, false, [](std::uint32_t x, std::uint32_t y) {
    const float v = x == 3 && y == 4 ? 0.5f : 0.f;
    return Rgba{v, v, v, 1.f};
  });
  view2d_status_text(text, grey, OutputFormat::U8, true, 2.f, std::array<double, 2>{3.5, 4.9});
  EXPECT_EQ(text, "8 x 8 (L, 8bpc)   200%   (3, 4)  0.500");
  // Outside the image the readout wraps into the repeated image.
  view2d_status_text(text, grey, OutputFormat::U8, true, 2.f, std::array<double, 2>{-4.5, 12.0});
  EXPECT_EQ(text, "8 x 8 (L, 8bpc)   200%   (3, 4)  0.500");
  view2d_status_text(text, flat_colour(2, 2, {0.25f, 0.5f, 1.f, 0.75f}), OutputFormat::F32, true, 1.f,
                     std::array<double, 2>{std::numeric_limits<double>::quiet_NaN(), 1.0});
  EXPECT_EQ(text, "2 x 2 (RGBA, 32Fbpc)   100%   (0, 1)  0.250 0.500 1.000 0.750");
}

TEST(View2dPanel, WithoutAnImageShowsThePlaceholderAndAnEmptyTitle) {
  AppHarness h(session_showing(std::nullopt), UiState{});
  OlvenicApp& app = h.app();
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    view2d_panel(app, root);
  };
  h.toolkit().step(ui);
  EXPECT_TRUE(h.toolkit().find_text("Click a node to show it here"));
  EXPECT_NE(h.toolkit().access().find_by_label("RGBA"), nullptr);  // the toolbar still draws
  EXPECT_EQ(tab_title(app), "2D View");
  EXPECT_FALSE(app.view2d_image);
}

// The kept pixels are the view's screenshot: once the view shows no image
// they are gone, and an image shown again under the same key is kept again.
TEST(View2dPanel, KeptPixelsFollowWhetherAnImageIsShown) {
  AppHarness h(session_showing(flat_colour(3, 1, {1.f, 0.f, 0.f, 1.f})), UiState{});
  OlvenicApp& app = h.app();
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    view2d_panel(app, root);
  };
  const auto uploads = [&] { return view2d_uploads(h); };
  h.toolkit().step(ui);
  ASSERT_TRUE(app.view2d_image);
  const NodeResult cooked = app.session.cook_result.nodes.at(1);

  // The shown node's result dropped, then back under the same key.
  app.session.cook_result.nodes.erase(1);
  h.toolkit().step(ui);
  EXPECT_TRUE(h.toolkit().find_text("Click a node to show it here"));
  EXPECT_FALSE(app.view2d_image);
  app.session.cook_result.nodes.insert_or_assign(1, cooked);
  h.toolkit().step(ui);
  EXPECT_EQ(uploads(), 1u);
  ASSERT_TRUE(app.view2d_image);
  EXPECT_EQ(app.view2d_image->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));

  // The shown node deleted, with nothing else to show.
  app.session.package.document.graphs[0].remove_nodes({NodeId{1}});
  h.toolkit().step(ui);
  EXPECT_TRUE(h.toolkit().find_text("Click a node to show it here"));
  EXPECT_FALSE(app.view2d_image);
}

TEST(View2dPanel, ShowsTheOutputWithItsStatusAndUploadsOnlyOnKeyChanges) {
  AppHarness h(session_showing(flat_colour(4, 2, {0.5f, 0.5f, 0.5f, 1.f})), UiState{});
  OlvenicApp& app = h.app();
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    view2d_panel(app, root);
  };
  const auto uploads = [&] { return view2d_uploads(h); };
  h.toolkit().step(ui);
  EXPECT_EQ(uploads(), 1u);
  ASSERT_TRUE(app.view2d.texture);
  const tk::TextureMeta* meta = h.ctx().textures().meta(*app.view2d.texture);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->options, tk::TextureOptions::nearest_repeat());
  ASSERT_TRUE(app.view2d_image);
  EXPECT_EQ(app.view2d_image->width, 4u);
  EXPECT_EQ(app.view2d_image->rgba.size(), 4u * 2u * 4u);
  EXPECT_EQ(app.view2d_image->rgba[0], 188);
  EXPECT_EQ(tab_title(app), "Output - 2D View");
  EXPECT_NE(h.toolkit().access().find_by_label("2D view"), nullptr);
  // Fit is on by default: the status names the fitted zoom.
  bool status = false;
  for (const tk::PaintRecord& r : h.toolkit().records())
    status |= r.text.starts_with("4 x 2 (RGBA, 16bpc)   ");
  EXPECT_TRUE(status);

  // Tiled and histogram redraw without a new texture.
  app.session.package.view_2d.tiled = true;
  app.session.package.view_2d.histogram = true;
  h.toolkit().step(ui);
  EXPECT_EQ(uploads(), 0u);
  ASSERT_TRUE(app.view2d.histogram);
  EXPECT_EQ(app.view2d.histogram->channels, 3u);
  // A new channel and a new cook result are new textures.
  app.session.package.view_2d.channel = "a";
  h.toolkit().step(ui);
  EXPECT_EQ(uploads(), 1u);
  EXPECT_EQ(app.view2d_image->rgba[0], 255);
  EXPECT_EQ(app.view2d.histogram->channels, 1u);
  app.session.cook_result.nodes.at(1).key = 8;
  h.toolkit().step(ui);
  EXPECT_EQ(uploads(), 1u);
}

// The texture is written into the pixels of its previous upload once they
// are back: every rebuild must still give the premultiplied kept pixels,
// translucent ones included, whatever the buffer held before.
TEST(View2dPanel, EveryRebuildUploadsThePremultipliedKeptPixels) {
  const Image mixed = Image::from_pixel_fn(67, 5, true, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<float>(x) / 66.f, static_cast<float>(y) / 4.f, 0.3f, x % 5 == 0 ? 0.25f : 1.f};
  });
  const Image opaque = flat_colour(67, 5, {0.9f, 0.1f, 0.4f, 1.f});
  AppHarness h(session_showing(mixed), UiState{});
  OlvenicApp& app = h.app();
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    view2d_panel(app, root);
  };
  std::uint64_t key = 1;
  for (const Image* shown : {&mixed, &opaque, &opaque, &mixed, &mixed, &opaque}) {
    NodeResult& result = app.session.cook_result.nodes.at(1);
    result.outputs = std::make_shared<const std::vector<NodeOutput>>(std::vector<NodeOutput>{*shown});
    result.key = ++key;
    h.toolkit().step(ui);
    const tk::TextureUpload* upload = nullptr;
    for (const tk::TextureUpload& u : h.toolkit().output().textures_delta.set)
      if (u.name == "view2d") upload = &u;
    ASSERT_NE(upload, nullptr) << key;
    ASSERT_TRUE(app.view2d_image);
    const auto want = tk::ImageData::from_unmultiplied_rgba(67, 5, app.view2d_image->rgba);
    ASSERT_TRUE(want);
    EXPECT_TRUE(upload->image.pixels == want->pixels) << "rebuild " << key;
  }
}

// Rebuild workers that start only when the test runs them.
struct HeldWorkers {
  std::vector<std::move_only_function<void()>> bodies;
  void install(View2dCache& cache) {
    cache.start_thread = [this](std::string_view name, std::move_only_function<void()>& body) {
      EXPECT_EQ(name, "olvenic-view2d");
      bodies.push_back(std::move(body));
      return 0;
    };
  }
  void run(std::size_t i) { std::move(bodies.at(i))(); }
};

// An image of more pixels than the frame converts itself.
Image large_gradient(float blue) {
  return Image::from_pixel_fn(1025, 1024, true, [blue](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<float>(x) / 1024.f, static_cast<float>(y) / 1023.f, blue, x % 9 == 0 ? 0.5f : 1.f};
  });
}

// A large image is converted off the frame: the view keeps its previous
// picture until the worker's result arrives; a result of a key no longer
// wanted is never shown, and what is shown is what the frame itself makes
// of a small image.
TEST(View2dPanel, ALargeImageIsConvertedOnAWorkerAndAStaleConversionIsNeverShown) {
  const Image first = large_gradient(0.2f), second = large_gradient(0.7f);
  ASSERT_GT(first.pixel_count(), kView2dInlinePixels);
  AppHarness h(session_showing(flat_colour(4, 2, {0.5f, 0.5f, 0.5f, 1.f}), 2), UiState{});
  OlvenicApp& app = h.app();
  app.session.package.view_2d.histogram = true;
  HeldWorkers workers;
  workers.install(app.view2d);
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    view2d_panel(app, root);
  };
  const auto show = [&](const Image& image, std::uint64_t key) {
    NodeResult& result = app.session.cook_result.nodes.at(1);
    result.outputs = std::make_shared<const std::vector<NodeOutput>>(std::vector<NodeOutput>{image});
    result.key = key;
  };
  h.toolkit().step(ui);  // the small image: made in the frame
  EXPECT_EQ(view2d_uploads(h), 1u);
  EXPECT_TRUE(workers.bodies.empty());
  const std::uint64_t small_key = app.view2d.texture_key;

  show(first, 3);
  h.toolkit().step(ui);
  ASSERT_EQ(workers.bodies.size(), 1u);
  EXPECT_EQ(view2d_uploads(h), 0u);
  EXPECT_EQ(app.view2d.texture_key, small_key);
  EXPECT_EQ(app.view2d_image->width, 4u);
  // A newer result before the first conversion is done: no second worker
  // while one runs, and the first one's result is dropped.
  show(second, 4);
  h.toolkit().step(ui);
  EXPECT_EQ(workers.bodies.size(), 1u);
  workers.run(0);
  h.toolkit().step(ui);
  EXPECT_EQ(view2d_uploads(h), 0u);
  EXPECT_EQ(app.view2d.texture_key, small_key);
  ASSERT_EQ(workers.bodies.size(), 2u);
  workers.run(1);
  h.toolkit().step(ui);
  EXPECT_EQ(view2d_uploads(h), 1u);
  EXPECT_NE(app.view2d.texture_key, small_key);

  // The same bytes as the frame makes: display pixels, their premultiplied
  // texture and the histogram.
  ASSERT_TRUE(app.view2d_image);
  const DisplayBytes full = view2d_display_pixels(second, "rgba");
  EXPECT_TRUE(std::ranges::equal(full, app.view2d_image->rgba));
  const tk::TextureUpload* upload = nullptr;
  for (const tk::TextureUpload& u : h.toolkit().output().textures_delta.set)
    if (u.name == "view2d") upload = &u;
  ASSERT_NE(upload, nullptr);
  const auto want = tk::ImageData::from_unmultiplied_rgba(1025, 1024, app.view2d_image->rgba);
  ASSERT_TRUE(want);
  EXPECT_TRUE(upload->image.pixels == want->pixels);
  ASSERT_TRUE(app.view2d.histogram);
  EXPECT_EQ(app.view2d.histogram->key, app.view2d.texture_key);
  EXPECT_EQ(app.view2d.histogram->bins, view2d_histogram(app.view2d_image->rgba, false, 0).bins);
  h.toolkit().step(ui);
  EXPECT_EQ(view2d_uploads(h), 0u);

  // Back to the picture shown while a conversion runs: its result is
  // dropped once it comes, not kept.
  show(first, 5);
  h.toolkit().step(ui);
  ASSERT_EQ(workers.bodies.size(), 3u);
  show(second, 4);
  h.toolkit().step(ui);
  workers.run(2);
  h.toolkit().step(ui);
  EXPECT_EQ(view2d_uploads(h), 0u);
  EXPECT_EQ(app.view2d.job, nullptr);
  EXPECT_TRUE(std::ranges::equal(full, app.view2d_image->rgba));
}

// The texture ids the last frame drew.
std::vector<tk::TextureId> drawn_textures(AppHarness& h) {
  std::vector<tk::TextureId> out;
  for (const tk::ClippedShape& c : h.toolkit().output().shapes)
    if (const auto* r = std::get_if<tk::RectShape>(&c.shape); r != nullptr && r->texture.value != 0)
      out.push_back(r->texture);
  return out;
}

// A large view with held workers whose pictures go up in pieces of 300
// rows of 1025 pixels: four frames for 1024 rows.
struct PiecesView {
  AppHarness h{session_showing(flat_colour(4, 2, {0.5f, 0.5f, 0.5f, 1.f}), 2), UiState{}};
  OlvenicApp& app = h.app();
  HeldWorkers workers;
  std::function<void(tk::Context&)> ui = [this](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    view2d_panel(app, root);
  };
  PiecesView() {
    workers.install(app.view2d);
    app.view2d.piece_pixels = 1025 * 300;
    h.toolkit().step(ui);  // the small image, made in the frame
  }
  // A new result whose worker has run; the next frame takes it in.
  void arrive(const Image& image, std::uint64_t key) {
    NodeResult& result = app.session.cook_result.nodes.at(1);
    result.outputs = std::make_shared<const std::vector<NodeOutput>>(std::vector<NodeOutput>{image});
    result.key = key;
    h.toolkit().step(ui);
    workers.run(workers.bodies.size() - 1);
  }
  bool draws(tk::TextureId id) { return std::ranges::count(drawn_textures(h), id) > 0; }
};

// Until its last piece is up the view draws the previous picture; then the
// two textures swap names, and a later picture of the same size goes into
// the storage of the one before, without new storage.
TEST(View2dPanel, ALargePictureGoesUpInPiecesWhileThePreviousOneIsShown) {
  PiecesView v;
  const Image first = large_gradient(0.2f), second = large_gradient(0.7f);
  const tk::TextureId small = *v.app.view2d.texture;
  const std::uint64_t small_key = v.app.view2d.texture_key;
  v.arrive(first, 3);
  tk::ImageData assembled{1025, 1024, tk::PixelVector(1025 * 1024)};
  std::vector<std::uint32_t> rows;
  std::optional<tk::TextureId> back;
  for (int frame = 0; frame < 4; ++frame) {
    v.h.toolkit().step(v.ui);
    for (const tk::TextureUpload& u : v.h.toolkit().output().textures_delta.set) {
      if (u.id == tk::TextureManager::kFontAtlas) continue;
      if (!u.offset) {
        EXPECT_EQ(frame, 0) << "storage is made once";
        EXPECT_TRUE(u.image.pixels.empty());
        EXPECT_EQ(u.name, "view2d-next");
        back = u.id;
        continue;
      }
      ASSERT_EQ(u.id, back);
      EXPECT_EQ((*u.offset)[0], 0u);
      rows.push_back((*u.offset)[1]);
      std::ranges::copy(u.image.pixels, assembled.pixels.begin() + std::ptrdiff_t{(*u.offset)[1]} * 1025);
    }
    ASSERT_TRUE(back);
    if (frame < 3) {
      EXPECT_EQ(v.app.view2d.texture_key, small_key) << frame;
      EXPECT_TRUE(v.draws(small) && !v.draws(*back)) << frame;
      EXPECT_EQ(v.app.view2d_image->width, 4u);
      EXPECT_EQ(v.h.toolkit().output().repaint_after, 0.0) << "the next piece is due at once";
    }
  }
  EXPECT_EQ(rows, (std::vector<std::uint32_t>{0, 300, 600, 900}));
  EXPECT_NE(v.app.view2d.texture_key, small_key);
  EXPECT_EQ(v.app.view2d.texture, back);
  EXPECT_TRUE(v.draws(*back) && !v.draws(small));
  EXPECT_EQ(v.h.ctx().textures().find("view2d"), back);
  EXPECT_EQ(v.h.ctx().textures().find("view2d-next"), small);
  ASSERT_TRUE(v.app.view2d_image);
  const auto want = tk::ImageData::from_unmultiplied_rgba(1025, 1024, v.app.view2d_image->rgba);
  EXPECT_TRUE(want && assembled.pixels == want->pixels);
  EXPECT_TRUE(std::ranges::equal(view2d_display_pixels(first, "rgba"), v.app.view2d_image->rgba));
  v.h.toolkit().step(v.ui);
  EXPECT_TRUE(v.h.toolkit().output().textures_delta.set.empty());

  // The second picture needs storage of this size beside the first; the
  // third goes into the first one's.
  v.arrive(second, 4);
  for (int frame = 0; frame < 4; ++frame) v.h.toolkit().step(v.ui);
  EXPECT_EQ(v.h.ctx().textures().find("view2d-next"), back);
  v.arrive(first, 5);
  for (int frame = 0; frame < 4; ++frame) {
    v.h.toolkit().step(v.ui);
    for (const tk::TextureUpload& u : v.h.toolkit().output().textures_delta.set) {
      if (u.name.starts_with("view2d")) {
        EXPECT_TRUE(u.offset && u.id == *back) << frame;
      }
    }
  }
  EXPECT_EQ(v.app.view2d.texture, back);
  EXPECT_TRUE(std::ranges::equal(view2d_display_pixels(first, "rgba"), v.app.view2d_image->rgba));
}

// A newer result while a picture goes up drops it for the newer one; the
// view's screenshot sends the rest of a picture going up at once.
TEST(View2dPanel, APictureGoingUpGivesWayToANewerOneAndSettlesAtOnce) {
  PiecesView v;
  const Image first = large_gradient(0.2f), second = large_gradient(0.7f);
  const std::uint64_t small_key = v.app.view2d.texture_key;
  v.arrive(first, 3);
  v.h.toolkit().step(v.ui);  // the first piece
  v.arrive(second, 4);       // the frame of the new key drops the pieces
  EXPECT_EQ(v.workers.bodies.size(), 2u);
  EXPECT_EQ(v.app.view2d.texture_key, small_key);
  v.h.toolkit().step(v.ui);  // the first piece of the second picture
  EXPECT_EQ(v.app.view2d.texture_key, small_key);
  settle_view2d(v.app, v.h.ctx());
  EXPECT_NE(v.app.view2d.texture_key, small_key);
  EXPECT_TRUE(std::ranges::equal(view2d_display_pixels(second, "rgba"), v.app.view2d_image->rgba));
  v.h.toolkit().step(v.ui);
  std::vector<std::uint32_t> rows;
  for (const tk::TextureUpload& u : v.h.toolkit().output().textures_delta.set)
    if (u.offset) rows.push_back((*u.offset)[1]);
  EXPECT_EQ(rows, (std::vector<std::uint32_t>{300})) << "the settled rest in one piece";
  EXPECT_TRUE(v.draws(*v.app.view2d.texture));
  EXPECT_EQ(v.workers.bodies.size(), 2u);
}

// Switching the histogram on over a large picture counts nothing in the
// frame: a worker counts the bins, the view draws the box once they are
// in. One counted for a picture no longer shown is dropped.
TEST(View2dPanel, TheHistogramOfALargePictureIsCountedOnAWorker) {
  PiecesView v;
  v.app.view2d.piece_pixels = kView2dPiecePixels;
  const Image first = large_gradient(0.2f), second = large_gradient(0.7f);
  const auto boxes = [&] {
    std::size_t n = 0;
    for (const tk::PaintRecord& r : v.h.toolkit().records()) n += r.fill == tk::Color32{0, 0, 0, 170};
    return n;
  };
  v.arrive(first, 3);
  v.h.toolkit().step(v.ui);
  ASSERT_EQ(v.workers.bodies.size(), 1u);
  EXPECT_FALSE(v.app.view2d.histogram) << "not counted while not shown";

  v.app.session.package.view_2d.histogram = true;
  v.h.toolkit().step(v.ui);
  EXPECT_FALSE(v.app.view2d.histogram);
  EXPECT_EQ(boxes(), 0u);
  ASSERT_EQ(v.workers.bodies.size(), 2u);
  v.h.toolkit().step(v.ui);
  EXPECT_EQ(v.workers.bodies.size(), 2u) << "one count at a time";
  v.workers.run(1);
  v.h.toolkit().step(v.ui);
  ASSERT_TRUE(v.app.view2d.histogram);
  EXPECT_EQ(v.app.view2d.histogram->key, v.app.view2d.texture_key);
  EXPECT_EQ(v.app.view2d.histogram->bins, view2d_histogram(v.app.view2d_image->rgba, false, 0).bins);
  EXPECT_EQ(boxes(), 1u);

  // Off, a new picture made without bins, on again: counted for it. The
  // next picture, asked for while the histogram is shown, brings its own
  // bins: the count of the one before is dropped when it ends.
  v.app.session.package.view_2d.histogram = false;
  v.arrive(second, 4);
  v.h.toolkit().step(v.ui);
  const std::uint64_t second_key = v.app.view2d.texture_key;
  v.app.session.package.view_2d.histogram = true;
  v.h.toolkit().step(v.ui);
  ASSERT_EQ(v.workers.bodies.size(), 4u);
  v.arrive(first, 5);
  EXPECT_EQ(v.workers.bodies.size(), 5u);
  v.h.toolkit().step(v.ui);
  EXPECT_NE(v.app.view2d.texture_key, second_key);
  ASSERT_TRUE(v.app.view2d.histogram);
  EXPECT_EQ(v.app.view2d.histogram->key, v.app.view2d.texture_key);
  const View2dHistogram counted = *v.app.view2d.histogram;
  v.workers.run(3);
  v.h.toolkit().step(v.ui);
  EXPECT_EQ(v.app.view2d.histogram_job, nullptr);
  EXPECT_EQ(v.app.view2d.histogram->bins, counted.bins);
  EXPECT_EQ(v.app.view2d.histogram->bins, view2d_histogram(v.app.view2d_image->rgba, false, 0).bins);
  EXPECT_EQ(v.workers.bodies.size(), 5u);
}

// The real worker: its picture is the frame's, and an application that
// goes while one runs waits for it.
TEST(View2dPanel, TheWorkerThreadMakesTheSamePictureAndIsWaitedForAtTheEnd) {
  const Image first = large_gradient(0.2f), second = large_gradient(0.7f);
  auto h = std::make_unique<AppHarness>(session_showing(first, 3), UiState{});
  OlvenicApp& app = h->app();
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    view2d_panel(app, root);
  };
  h->toolkit().step(ui);
  settle_view2d(app, h->ctx());
  ASSERT_TRUE(app.view2d_image);
  EXPECT_TRUE(std::ranges::equal(view2d_display_pixels(first, "rgba"), app.view2d_image->rgba));
  NodeResult& result = app.session.cook_result.nodes.at(1);
  result.outputs = std::make_shared<const std::vector<NodeOutput>>(std::vector<NodeOutput>{second});
  result.key = 4;
  h->toolkit().step(ui);
  EXPECT_NE(app.view2d.job, nullptr);
  h.reset();
}

// The view's screenshot is of what it asked for last: a conversion still on
// the worker is waited for, and one of a key no longer wanted is made anew.
TEST(View2dPanel, SettlingTakesTheWorkersResultOrMakesTheWantedPicture) {
  const Image first = large_gradient(0.2f), second = large_gradient(0.7f);
  AppHarness h(session_showing(first, 3), UiState{});
  OlvenicApp& app = h.app();
  HeldWorkers workers;
  workers.install(app.view2d);
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    view2d_panel(app, root);
  };
  h.toolkit().step(ui);
  ASSERT_EQ(workers.bodies.size(), 1u);
  EXPECT_FALSE(app.view2d_image);
  workers.run(0);
  settle_view2d(app, h.ctx());
  ASSERT_TRUE(app.view2d_image);
  EXPECT_TRUE(std::ranges::equal(view2d_display_pixels(first, "rgba"), app.view2d_image->rgba));
  h.toolkit().step(ui);
  EXPECT_EQ(workers.bodies.size(), 1u);  // taken in: nothing more to make

  NodeResult& result = app.session.cook_result.nodes.at(1);
  result.outputs = std::make_shared<const std::vector<NodeOutput>>(std::vector<NodeOutput>{second});
  result.key = 4;
  app.session.package.view_2d.channel = "g";
  h.toolkit().step(ui);
  ASSERT_EQ(workers.bodies.size(), 2u);
  // The worker ends before it converts anything: its result is not taken.
  app.session.package.view_2d.channel = "rgba";
  h.toolkit().step(ui);  // raises its cancel flag
  workers.run(1);
  settle_view2d(app, h.ctx());
  EXPECT_TRUE(std::ranges::equal(view2d_display_pixels(second, "rgba"), app.view2d_image->rgba));
  h.toolkit().step(ui);  // carries the settled texture, and asks for nothing more
  EXPECT_EQ(view2d_uploads(h), 1u);
  EXPECT_EQ(workers.bodies.size(), 2u);
  h.toolkit().step(ui);
  EXPECT_EQ(view2d_uploads(h), 0u);
}

TEST(View2dPanel, ALargeImageIsDownscaledForTheTextureWhileStatusAndPixelsStayFull) {
  // 8192 x 4096 under a 4096 limit, at a sixteenth of the size.
  const Image wide = Image::from_pixel_fn(512, 256, true, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<float>(x % 7) / 7.f, static_cast<float>(y % 5) / 5.f, 0.5f, x % 3 == 0 ? 0.25f : 1.f};
  });
  AppHarness h(session_showing(wide), UiState{});
  OlvenicApp& app = h.app();
  app.session.package.view_2d.histogram = true;
  h.ctx().textures().set_max_texture_side(256);
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    view2d_panel(app, root);
  };
  h.toolkit().step(ui);
  ASSERT_TRUE(app.view2d.texture);
  const tk::TextureMeta* meta = h.ctx().textures().meta(*app.view2d.texture);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->width, 256u);
  EXPECT_EQ(meta->height, 128u);
  EXPECT_EQ(meta->options, tk::TextureOptions::nearest_repeat());
  bool status = false;
  for (const tk::PaintRecord& r : h.toolkit().records()) status |= r.text.starts_with("512 x 256 (RGBA, ");
  EXPECT_TRUE(status);
  // The kept pixels are the full image's, and the histogram built with
  // them is that of the kept pixels.
  ASSERT_TRUE(app.view2d_image);
  const DisplayBytes full = view2d_display_pixels(wide, "rgba");
  EXPECT_TRUE(std::equal(full.begin(), full.end(), app.view2d_image->rgba.begin(), app.view2d_image->rgba.end()));
  ASSERT_TRUE(app.view2d.histogram);
  EXPECT_EQ(app.view2d.histogram->bins, view2d_histogram(app.view2d_image->rgba, false, 0).bins);
  EXPECT_EQ(app.view2d.histogram->key, app.view2d.texture_key);
}

TEST(View2dPanel, TheCheckerboardIsOneQuadOfATwoByTwoTile) {
  AppHarness h(session_showing(flat_colour(40, 24, {1.f, 0.f, 0.f, 0.5f})), UiState{});
  OlvenicApp& app = h.app();
  app.ui_state.image_camera = ImageCamera{1.f, {0.f, 0.f}, false};
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    view2d_panel(app, root);
  };
  h.toolkit().step(ui);
  ASSERT_TRUE(app.view2d.checker);
  const tk::TextureUpload* tile = nullptr;
  for (const tk::TextureUpload& u : h.toolkit().output().textures_delta.set)
    if (u.name == "view2d-checker") tile = &u;
  ASSERT_NE(tile, nullptr);
  const tk::Color32 square{85, 85, 85, 255}, back = app.view2d.checker_backdrop;
  EXPECT_EQ(tile->image.pixels, (tk::PixelVector{square, back, back, square}));
  EXPECT_EQ(tile->options, tk::TextureOptions::nearest_repeat());
  // A single channel shows no checkerboard; the tile is not made again.
  app.session.package.view_2d.channel = "r";
  h.toolkit().step(ui);
  for (const tk::TextureUpload& u : h.toolkit().output().textures_delta.set) EXPECT_NE(u.name, "view2d-checker");
}

TEST(View2dToolbar, ChipsTogglesAndCameraButtons) {
  AppHarness h(session_showing(flat_colour(4, 4, {1.f, 1.f, 1.f, 1.f})), UiState{});
  OlvenicApp& app = h.app();
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    view2d_panel(app, root);
  };
  h.toolkit().step(ui);
  const auto click = [&](std::string_view label) {
    const tk::AccessNode* n = h.toolkit().access().find_by_label(label);
    ASSERT_NE(n, nullptr) << label;
    h.toolkit().run(tk::testing::script::click(n->rect.center()), ui);
  };
  click("RGBA");  // already selected: still sent
  click("G");
  click("Tile 3x3");
  click("Histogram");
  EXPECT_EQ(sent(h), (std::vector<std::string>{R"(view.2d {"channel":"rgba"})", R"(view.2d {"channel":"g"})",
                                               R"(view.2d {"tiled":true})", R"(view.2d {"histogram":true})"}));
  h.clear_commands();
  EXPECT_EQ(app.session.package.view_2d.channel, "g");

  app.ui_state.image_camera = ImageCamera{3.f, {5.f, 6.f}, false};
  click("Fit");
  EXPECT_TRUE(app.ui_state.image_camera.fit);
  click("1:1");
  EXPECT_EQ(app.ui_state.image_camera, (ImageCamera{1.f, {0.f, 0.f}, false}));
  EXPECT_TRUE(h.commands().empty());
}

TEST(View2dToolbar, PreviewSizeMenuSendsTheChosenSize) {
  AppHarness h(session_showing(std::nullopt), UiState{});
  OlvenicApp& app = h.app();
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    view2d_panel(app, root);
  };
  h.toolkit().step(ui);
  const tk::AccessNode* box = h.toolkit().access().find_by_label("Preview resolution");
  ASSERT_NE(box, nullptr);
  h.toolkit().run(tk::testing::script::click(box->rect.center()), ui);
  const tk::AccessNode* full = h.toolkit().access().find_by_label("Full size");
  ASSERT_NE(full, nullptr);
  h.toolkit().run(tk::testing::script::click(full->rect.center()), ui);
  EXPECT_EQ(sent(h), (std::vector<std::string>{R"(view.previewSize {"size":0})"}));
}

TEST(View2dToolbar, SaveImageAsksOnlyWhenAnImageIsShown) {
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    AppHarness h(session_showing(shown ? std::optional<Image>(flat_grey(2, 2, 0.5f)) : std::nullopt), UiState{});
    OlvenicApp& app = h.app();
    const auto ui = [&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      view2d_panel(app, root);
    };
    h.toolkit().step(ui);
    const tk::AccessNode* save = h.toolkit().access().find_by_label("Save image...");
    ASSERT_NE(save, nullptr);
    h.toolkit().run(tk::testing::script::click(save->rect.center()), ui);
    EXPECT_EQ(app.file_dialog.is_busy(), shown);
  }
}

TEST(View2dMenu, AnItemShowsThatOutputAndThePanel) {
  AppHarness h(session_showing(std::nullopt), UiState{});
  OlvenicApp& app = h.app();
  toggle_panel(app.ui_state.dock, Panel::View2d);  // hidden first
  const std::vector<OutputEntry> entries{{1, 0, "Output"}, {2, 1, "Blend: mask"}};
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    view_output_2d_items(root, entries, app.shell);
  };
  h.toolkit().step(ui);
  const tk::AccessNode* item = h.toolkit().access().find_by_label("Blend: mask");
  ASSERT_NE(item, nullptr);
  h.toolkit().run(tk::testing::script::click(item->rect.center()), ui);
  EXPECT_EQ(sent(h), (std::vector<std::string>{R"(view.2d {"node":2,"port":1})"}));
  EXPECT_EQ(app.ui_state.dock.focus_request, Panel::View2d);
}

TEST(View2dThumbnail, SquareOfTheRequestedSide) {
  const tk::ImageData t = node_thumbnail_image(flat_colour(8, 4, {1.f, 0.f, 0.f, 1.f}), 6);
  EXPECT_EQ(t.width, 6u);
  EXPECT_EQ(t.height, 6u);
  ASSERT_EQ(t.pixels.size(), 36u);
  EXPECT_EQ(t.pixels[0], (tk::Color32{255, 0, 0, 255}));
}

}  // namespace view2d_test
}  // namespace olv::gui
