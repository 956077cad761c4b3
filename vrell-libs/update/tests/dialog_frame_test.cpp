#include "vrell-libs/update/dialog_frame.hpp"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstring>
#include <string>
#include <vector>

#include "vrell-libs/toolkit/testing/harness.hpp"

namespace dialog_frame_test {

using namespace vrell::update;
using vrell::tk::Color32;
using vrell::tk::Context;
using vrell::tk::PaintKind;
using vrell::tk::PaintRecord;
using vrell::tk::Vec2;
using vrell::tk::testing::Harness;

std::vector<std::uint8_t> png(int w, int h) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 200);
  std::vector<std::uint8_t> out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
        o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

std::string fill(std::string_view templ, const TextPairs& pairs) { return fill_update_placeholders(templ, pairs); }

struct Drawn {
  bool closed = false;
  bool later = false;
  bool backdrop = false;
};

// One frame of a window with the header and a "Later" button.
Drawn draw(Context& ctx, const AppIdentity& identity, bool badge = true, std::string_view subtitle = "v0.4.1 to 1.5.0") {
  Drawn d;
  d.backdrop = modal_backdrop(ctx);
  const DialogPalette palette = dialog_palette(ctx, identity.accent);
  DialogWindow{vrell::tk::Id::of("test.update-window")}.show(ctx, palette, [&](vrell::tk::Ui& ui) {
    d.closed = update_dialog_header(ui, identity, palette, fill, badge, subtitle);
    dialog_separator(ui, palette);
    d.later = DialogButton{"Later", DialogButtonKind::Secondary, {90.f, 26.f}}.show(ui, palette, fill);
  });
  return d;
}

TEST(DialogPalette, AccentAndTextOnIt) {
  struct Case {
    std::optional<Rgb> accent;
    Color32 expected_accent, on_accent;
  };
  const Case cases[] = {
      {std::nullopt, Color32::rgb(52, 120, 246), Color32::black()},  // contrast 5.16 black, 4.07 white
      {Rgb{23, 138, 156}, Color32::rgb(23, 138, 156), Color32::black()},
      {Rgb{40, 40, 40}, Color32::rgb(40, 40, 40), Color32::white()},
      {Rgb{0, 0, 0}, Color32::rgb(0, 0, 0), Color32::white()},
      {Rgb{255, 255, 255}, Color32::rgb(255, 255, 255), Color32::black()},
      // Luminance 0.1746, just below the tie at 0.179: white.
      {Rgb{117, 117, 117}, Color32::rgb(117, 117, 117), Color32::white()},
      // Luminance 0.1779... 118 grey is 0.1812: above the tie, black.
      {Rgb{118, 118, 118}, Color32::rgb(118, 118, 118), Color32::black()},
  };
  Harness h;
  for (const Case& c : cases) {
    const DialogPalette p = dialog_palette(h.ctx(), c.accent);
    EXPECT_EQ(p.accent, c.expected_accent);
    EXPECT_EQ(p.on_accent, c.on_accent) << int(c.expected_accent.r);
  }
}

TEST(DialogPalette, FollowsTheTheme) {
  Harness h;
  vrell::tk::Style style = h.ctx().style();
  style.visuals.dark_mode = true;
  h.ctx().set_style(style);
  DialogPalette p = dialog_palette(h.ctx(), std::nullopt);
  EXPECT_TRUE(p.is_dark);
  EXPECT_EQ(p.background, Color32::rgb(26, 26, 28));
  EXPECT_EQ(p.warning_fill, Color32::rgb(44, 26, 18));
  style.visuals.dark_mode = false;
  h.ctx().set_style(style);
  p = dialog_palette(h.ctx(), std::nullopt);
  EXPECT_FALSE(p.is_dark);
  EXPECT_EQ(p.background, Color32::rgb(255, 255, 255));
  EXPECT_EQ(p.text, Color32::rgb(20, 20, 25));
  EXPECT_EQ(p.warning_text, Color32::rgb(184, 66, 8));
}

TEST(DialogHeader, LetterFallbackAndTexts) {
  struct Case {
    std::string_view name;
    std::optional<Rgb> accent;
    std::string letter;
    Color32 letter_color;
  };
  const Case cases[] = {
      {"Olvenic", std::nullopt, "O", Color32::black()},
      {"Olvenic", Rgb{40, 40, 40}, "O", Color32::white()},
      {"", std::nullopt, "A", Color32::black()},
      {"\xc3\xa9lan", std::nullopt, "\xc3\xa9", Color32::black()},
      {"olvenic", std::nullopt, "o", Color32::black()},
  };
  for (const Case& c : cases) {
    Harness h;
    const AppIdentity id{.id = "olvenic", .display_name = c.name, .developer = "Tamsel", .accent = c.accent};
    h.step([&](Context& ctx) { draw(ctx, id); });
    h.step([&](Context& ctx) { draw(ctx, id); });
    const auto letter = h.find_text(c.letter);
    ASSERT_TRUE(letter.has_value()) << c.letter;
    EXPECT_EQ(letter->fill, c.letter_color) << c.letter;
    EXPECT_TRUE(h.find_text("by Tamsel").has_value());
    EXPECT_TRUE(h.find_text("UPDATE").has_value());
    EXPECT_TRUE(h.find_text("v0.4.1 to 1.5.0").has_value());
    EXPECT_TRUE(h.find_text("LATER").has_value());
  }
}

TEST(DialogHeader, IconIsDecodedOncePerContext) {
  const std::vector<std::uint8_t> good = png(4, 4);
  const std::vector<std::uint8_t> wide = png(1025, 1);
  const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  for (const auto* bad : {&junk, &wide}) {
    Harness h;
    AppIdentity id{.id = "olvenic", .display_name = "Olvenic", .developer = "Tamsel"};
    id.icon = std::span<const std::uint8_t>(*bad);
    h.step([&](Context& ctx) { draw(ctx, id); });
    EXPECT_TRUE(h.find_text("O").has_value());
    // Good bytes later do not bring a second attempt.
    id.icon = std::span<const std::uint8_t>(good);
    h.step([&](Context& ctx) { draw(ctx, id); });
    EXPECT_TRUE(h.find_text("O").has_value());
    EXPECT_FALSE(h.ctx().textures().find("vrell_update.icon.olvenic").has_value());
  }

  Harness h;
  AppIdentity id{.id = "olvenic", .display_name = "Olvenic", .developer = "Tamsel"};
  id.icon = std::span<const std::uint8_t>(good);
  h.step([&](Context& ctx) { draw(ctx, id); });
  const auto texture = h.ctx().textures().find("vrell_update.icon.olvenic");
  ASSERT_TRUE(texture.has_value());
  EXPECT_FALSE(h.output().textures_delta.set.empty());
  h.step([&](Context& ctx) { draw(ctx, id); });
  EXPECT_TRUE(h.output().textures_delta.set.empty());
  EXPECT_FALSE(h.find_text("O").has_value());
  int images = 0;
  for (const PaintRecord& r : h.records())
    if (r.kind == PaintKind::Image) {
      ++images;
      EXPECT_EQ(r.rect.size(), (Vec2{34.f, 34.f}));
    }
  EXPECT_EQ(images, 1);
}

TEST(DialogWindow, CentredCardOverADimmedScreen) {
  Harness h({800.f, 600.f});
  const AppIdentity id{.id = "olvenic", .display_name = "Olvenic", .developer = "Tamsel"};
  bool below_clicked = false;
  Drawn d;
  auto frame = [&](Context& ctx) {
    // Something of the application underneath the dialog.
    below_clicked |= ctx.interact(ctx.screen_rect(), vrell::tk::Id::of("app"), vrell::tk::Sense::clicks(),
                                  vrell::tk::LayerId::background())
                         .primary_clicked();
    d = draw(ctx, id);
  };
  h.step(frame);
  h.step(frame);
  const DialogPalette p = dialog_palette(h.ctx(), std::nullopt);
  // The card is the widest rectangle in the window's colours (the idle
  // secondary button shares them).
  auto card_rect = [&]() {
    vrell::tk::Rect card = vrell::tk::Rect::nothing();
    bool found = false;
    for (const PaintRecord& r : h.records())
      if (r.kind == PaintKind::Rect && r.fill == p.background && r.stroke.color == p.border &&
          (!found || r.rect.width() > card.width())) {
        card = r.rect;
        found = true;
      }
    return card;
  };
  bool dimmed = false;
  for (const PaintRecord& r : h.records())
    if (r.kind == PaintKind::Rect && r.fill == Color32::black_alpha(150) && r.rect.size() == Vec2{800.f, 600.f})
      dimmed = true;
  EXPECT_TRUE(dimmed);
  const vrell::tk::Rect card = card_rect();
  EXPECT_FLOAT_EQ(card.width(), 440.f);
  EXPECT_FLOAT_EQ(card.center().x, 400.f);
  EXPECT_NEAR(card.center().y, 300.f, 0.5f);

  // A click beside the card reaches the backdrop, not the application.
  Drawn seen;
  h.run(vrell::tk::testing::script::click({20.f, 20.f}), frame, [&](const auto&) { seen.backdrop |= d.backdrop; });
  EXPECT_TRUE(seen.backdrop);
  EXPECT_FALSE(below_clicked);

  // The close cross sits at the top right of the content.
  const Vec2 cross{card.max.x - 20.f - 9.f, card.min.y + 18.f + 9.f};
  const vrell::tk::AccessNode* close = h.access().find_by_label("Close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->role, vrell::tk::AccessRole::Button);
  bool closed = false;
  h.run(vrell::tk::testing::script::click(cross), frame, [&](const auto&) { closed |= d.closed; });
  EXPECT_TRUE(closed);
  EXPECT_FALSE(below_clicked);
}

TEST(DialogWindow, EscapeIsTakenOutOfTheFrame) {
  Harness h;
  int escapes = 0, seen_after = 0;
  h.run(vrell::tk::testing::script::key(vrell::tk::Key::Escape), [&](Context& ctx) {
    escapes += consume_dialog_escape(ctx) ? 1 : 0;
    seen_after += ctx.input().key_pressed(vrell::tk::Key::Escape) ? 1 : 0;
  });
  EXPECT_EQ(escapes, 1);
  EXPECT_EQ(seen_after, 0);
}

TEST(DialogButton, CaptionsAreUpperCasedFully) {
  EXPECT_EQ(dialog_upper("Update and Restart"), "UPDATE AND RESTART");
  EXPECT_EQ(dialog_upper("stra\xc3\x9f" "e"), "STRASSE");
  EXPECT_EQ(dialog_upper(""), "");
}

}  // namespace dialog_frame_test
