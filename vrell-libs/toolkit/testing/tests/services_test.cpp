#include <gtest/gtest.h>

#include "vrell-libs/toolkit/core/constants.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace vrell::tk::testing {
namespace services_test {

TEST(ToolkitTextures, NamedTexturesAreReplacedInPlace) {
  Harness h;
  // The first frame uploads the stand-in font atlas: one white texel.
  const FullOutput& first = h.step({});
  ASSERT_EQ(first.textures_delta.set.size(), 1u);
  EXPECT_EQ(first.textures_delta.set[0].id, TextureManager::kFontAtlas);
  EXPECT_EQ(first.textures_delta.set[0].image.pixels, PixelVector{Color32::white()});

  Context& ctx = h.ctx();
  const auto view = ctx.load_texture("view2d", ImageData::filled(4, 2, Color32::black()),
                                     TextureOptions::nearest_repeat());
  ASSERT_TRUE(view);
  const auto again = ctx.load_texture("view2d", ImageData::filled(8, 8, Color32::white()));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *view);
  EXPECT_EQ(ctx.textures().meta(*view)->width, 8u);
  const auto thumb = ctx.load_texture("node-1-2", ImageData::filled(96, 96, Color32::black()));
  ASSERT_TRUE(thumb);
  EXPECT_NE(*thumb, *view);
  EXPECT_NE(*thumb, TextureManager::kFontAtlas);

  ctx.textures().set_max_texture_side(64);
  const auto big = ctx.load_texture("big", ImageData::filled(65, 1, Color32::black()));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "texture `big` is 65×1 pixels, above the 64-pixel limit");
  EXPECT_FALSE(ctx.load_texture("empty", ImageData{}));
  ImageData broken = ImageData::filled(2, 2, Color32::black());
  broken.pixels.pop_back();
  EXPECT_FALSE(ctx.load_texture("broken", broken));
  EXPECT_FALSE(ctx.textures().find("big"));
  EXPECT_FALSE(ImageData::from_unmultiplied_rgba(2, 2, std::vector<std::uint8_t>(15)));

  ctx.textures().free(*thumb);
  const FullOutput& out = h.step({});
  // Only the latest image of "view2d" is uploaded; the freed thumbnail is not.
  ASSERT_EQ(out.textures_delta.set.size(), 1u);
  EXPECT_EQ(out.textures_delta.set[0].name, "view2d");
  EXPECT_EQ(out.textures_delta.set[0].image.width, 8u);
  EXPECT_EQ(out.textures_delta.free, std::vector<TextureId>{*thumb});
  EXPECT_TRUE(h.step({}).textures_delta.is_empty());
}

// A texture replaced often is written into the pixels of its last upload
// once the renderer is done with them, rather than into fresh memory.
TEST(ToolkitTextures, AReplacedTextureIsWrittenIntoItsLastUploadedPixels) {
  TextureManager textures;
  const auto id = textures.load("view2d", ImageData::filled(64, 32, Color32::black()), {});
  ASSERT_TRUE(id);
  TexturesDelta applied = textures.take_delta();
  textures.take_back(applied);
  EXPECT_FALSE(applied.set.at(0).image.pixels.empty()) << "kept before the texture asked";

  PixelVector pixels = textures.spare_pixels(*id, 64 * 32);  // from now on kept
  ASSERT_EQ(pixels.size(), 64u * 32u);
  ASSERT_TRUE(textures.load("view2d", ImageData{64, 32, std::move(pixels)}, {}));
  applied = textures.take_delta();
  const Color32* uploaded = applied.set.at(0).image.pixels.data();
  textures.take_back(applied);
  EXPECT_EQ(textures.spare_pixels(*id, 64 * 32).data(), uploaded);
  EXPECT_EQ(textures.spare_pixels(*id, 10).size(), 10u) << "another size: new pixels";

  // An upload superseded by one of another size is not kept.
  ASSERT_TRUE(textures.load("view2d", ImageData::filled(64, 32, Color32::black()), {}));
  applied = textures.take_delta();
  ASSERT_TRUE(textures.load("view2d", ImageData::filled(16, 16, Color32::black()), {}));
  textures.take_back(applied);
  EXPECT_FALSE(applied.set.at(0).image.pixels.empty());
  // A freed texture keeps nothing; asking for it still gives pixels.
  textures.free(*id);
  EXPECT_EQ(textures.spare_pixels(*id, 4).size(), 4u);
}

// A texture allocated without pixels is filled by patches; names swapped,
// it takes the place of another; renamed, the place of the texture of that
// name, which is freed.
TEST(ToolkitTextures, AnAllocatedTextureIsFilledByPatchesAndRenamedIntoPlace) {
  TextureManager textures;
  textures.set_max_texture_side(64);
  const auto shown = textures.load("view2d", ImageData::filled(2, 2, Color32::black()), {});
  ASSERT_TRUE(shown);
  (void)textures.take_delta();
  const auto next = textures.allocate("view2d-next", 4, 3, TextureOptions::nearest_repeat());
  ASSERT_TRUE(next);
  EXPECT_NE(*next, *shown);
  EXPECT_EQ(textures.meta(*next)->width, 4u);
  EXPECT_EQ(textures.meta(*next)->height, 3u);
  ASSERT_TRUE(textures.patch(*next, 0, 0, ImageData::filled(4, 2, Color32::white())));
  ASSERT_TRUE(textures.patch(*next, 1, 2, ImageData::filled(3, 1, Color32::black())));
  struct Bad {
    std::uint32_t x, y, w, h;
  };
  for (const Bad b : {Bad{0, 2, 4, 2}, Bad{2, 0, 3, 1}, Bad{5, 0, 1, 1}, Bad{0, 4, 1, 1}})
    EXPECT_EQ(textures.patch(*next, b.x, b.y, ImageData::filled(b.w, b.h, Color32::white())).error(),
              "a patch of texture `view2d-next` goes outside it")
        << b.x << "," << b.y << " " << b.w << "x" << b.h;
  EXPECT_FALSE(textures.patch(*next, 0, 0, ImageData{2, 2, PixelVector(3)}));
  EXPECT_FALSE(textures.patch(TextureId{999}, 0, 0, ImageData::filled(1, 1, Color32::white())));
  EXPECT_FALSE(textures.allocate("wide", 65, 1, {}));
  EXPECT_FALSE(textures.allocate("none", 0, 4, {}));

  TexturesDelta delta = textures.take_delta();
  ASSERT_EQ(delta.set.size(), 3u);
  EXPECT_FALSE(delta.set[0].offset);
  EXPECT_TRUE(delta.set[0].image.pixels.empty()) << "storage only";
  EXPECT_EQ(delta.set[0].image.width, 4u);
  EXPECT_EQ(delta.set[1].offset, (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_EQ(delta.set[2].offset, (std::array<std::uint32_t, 2>{1, 2}));
  EXPECT_EQ(delta.set[2].options, TextureOptions::nearest_repeat());

  // Swapped, each keeps its image under the other's name.
  ASSERT_TRUE(textures.swap_names(*next, *shown));
  EXPECT_EQ(textures.find("view2d"), next);
  EXPECT_EQ(textures.find("view2d-next"), shown);
  EXPECT_EQ(textures.meta(*next)->width, 4u);
  ASSERT_TRUE(textures.swap_names(*next, *shown));
  EXPECT_FALSE(textures.swap_names(*next, TextureId{999}));

  ASSERT_TRUE(textures.rename(*next, "view2d"));
  EXPECT_EQ(textures.find("view2d"), next);
  EXPECT_FALSE(textures.find("view2d-next"));
  EXPECT_EQ(textures.meta(*shown), nullptr);
  delta = textures.take_delta();
  EXPECT_TRUE(delta.set.empty()) << "a rename uploads nothing";
  EXPECT_EQ(delta.free, std::vector<TextureId>{*shown});

  // A patch's pixels come back for the texture's next patch of that size.
  ASSERT_TRUE(textures.patch(*next, 0, 1, ImageData{4, 1, textures.spare_pixels(*next, 4)}));
  delta = textures.take_delta();
  const Color32* sent = delta.set.at(0).image.pixels.data();
  textures.take_back(delta);
  EXPECT_EQ(textures.spare_pixels(*next, 4).data(), sent);
}

// The context hands an output's uploads back when the output returns at the
// next frame's start. (Pixels above 32 MiB are mapped apart and never
// touched here: had the upload been freed instead, the blocker would take
// its place.)
TEST(ToolkitTextures, TheContextTakesUploadsBackWithTheReturnedOutput) {
  constexpr std::uint32_t w = 4096, hgt = 2080;
  constexpr std::size_t n = std::size_t{w} * hgt;
  Harness h;
  h.step({});
  Context& ctx = h.ctx();
  ctx.textures().set_max_texture_side(w);
  const auto id = ctx.load_texture("view2d", ImageData{1, 1, PixelVector(1, Color32::black())});
  ASSERT_TRUE(id);
  ASSERT_TRUE(ctx.load_texture("view2d", ImageData{w, hgt, ctx.textures().spare_pixels(*id, n)}));
  const Color32* uploaded = h.step({}).textures_delta.set.at(0).image.pixels.data();
  h.step({});
  const PixelVector blocker(n);
  EXPECT_EQ(ctx.textures().spare_pixels(*id, n).data(), uploaded);
}

struct GraphPayload {
  std::uint64_t document = 0;
  std::string path;
};

TEST(ToolkitDragAndDrop, PayloadLivesUntilTheFrameAfterTheRelease) {
  Harness h;
  const Rect source = Rect::from_min_size({10, 10}, {50, 20});
  const Rect target = Rect::from_min_size({200, 200}, {100, 100});
  std::optional<GraphPayload> dropped;
  bool seen_while_dragging = false;
  auto ui = [&](Context& ctx) {
    const Response src = ctx.interact(source, Id::of("row"), Sense::drags(), LayerId::background());
    if (src.drag_started) ctx.set_drag_payload(GraphPayload{3, "folder/graph"});
    const Response dst = ctx.interact(target, Id::of("canvas"), Sense::hover(), LayerId::background());
    if (ctx.drag_payload<GraphPayload>() && !ctx.input().pointer().any_released()) seen_while_dragging = true;
    if (dst.contains_pointer && ctx.input().pointer().any_released()) {
      EXPECT_EQ(ctx.drag_payload<int>(), nullptr);  // another type finds nothing
      dropped = ctx.take_drag_payload<GraphPayload>();
    }
  };
  h.run(script::drag({20, 20}, {250, 250}, 4), ui);
  EXPECT_TRUE(seen_while_dragging);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->path, "folder/graph");
  // A payload not taken on the release frame is gone one frame later.
  dropped.reset();
  h.run(script::drag({20, 20}, {600, 500}, 2), ui);
  EXPECT_TRUE(h.ctx().has_drag_payload());
  h.step(ui);
  EXPECT_FALSE(h.ctx().has_drag_payload());
  EXPECT_FALSE(dropped);
}

TEST(ToolkitTooltips, DueAfterThePointerRests) {
  Harness h;
  const Rect r = Rect::from_min_size({10, 10}, {50, 20});
  bool due = false;
  auto ui = [&](Context& ctx) { due = ctx.tooltip_due(ctx.interact(r, Id::of("b"), Sense::clicks(), LayerId::background())); };
  h.run({script::move({20, 20})}, ui);
  EXPECT_FALSE(due);
  EXPECT_TRUE(h.output().repaint_after.has_value());
  int frames = 1;
  while (!due && frames < 100) {
    h.step(ui);
    ++frames;
  }
  EXPECT_NEAR(frames / 60.0, constants::kTooltipDelay, 2.0 / 60.0);
  h.run({script::press({20, 20})}, ui);
  EXPECT_FALSE(due);
}

TEST(ToolkitText, GalleysAreReusedWhileInUse) {
  Harness h;
  std::shared_ptr<const Galley> a, b;
  auto paint = [&](Context& ctx) {
    a = ctx.layout({"Base Color", {12.f}, Color32::white()});
    b = ctx.layout({"Base Color", {12.f}, Color32::white()});
  };
  h.step(paint);
  EXPECT_EQ(a, b);
  const auto kept = a;
  h.step(paint);
  EXPECT_EQ(a, kept);
  EXPECT_NE(h.ctx().layout({"Base Color", {14.f}, Color32::white()}), kept);
  EXPECT_NE(h.ctx().layout({"Base Color", {12.f}, Color32::black()}), kept);
  h.step({});
  h.step({});  // unused for a whole frame: laid out anew
  EXPECT_NE(h.ctx().layout({"Base Color", {12.f}, Color32::white()}), kept);

  // An elided text is found again although its galley holds the shorter text.
  LayoutJob elided{"A title far wider than its box", {12.f}, Color32::white(), 40.f};
  elided.elide = true;
  const auto first = h.ctx().layout(elided);
  ASSERT_TRUE(first->elided);
  h.step([&](Context& ctx) { EXPECT_EQ(ctx.layout(elided), first); });

  // A job given as its parts finds the same galley, also for a text longer
  // than a short string.
  const std::string_view text = "A comment on this part of the graph";
  const auto whole = h.ctx().layout({std::string(text), {12.f}, Color32::white(), 80.f});
  EXPECT_EQ(h.ctx().layout(text, {12.f}, Color32::white(), 80.f), whole);
  EXPECT_NE(h.ctx().layout(text, {12.f}, Color32::white(), 90.f), whole);
  EXPECT_EQ(h.ctx().layout(text, {12.f}, Color32::white(), 90.f)->job.text, text);
}

}  // namespace services_test
}  // namespace vrell::tk::testing
