/*
 * Draws the parts that update dialogs are built from: backdrop, window frame, header, separators
 * and buttons, all coloured from one DialogPalette. The window's contents are drawn between
 * DialogWindow::begin and end, and end needs the Prepared value that begin returned. begin
 * installs a style with named text styles, and dialog_text yields those same names. Decoded icons
 * and the frame in which a primary button was last drawn are kept in the context's memory from one
 * frame to the next.
 */
#include "vrell-libs/update/dialog_frame.hpp"

#include <stb_image.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace vrell::update {

namespace dialog_frame_detail {

using tk::Color32;

constexpr Rgb kDefaultAccent{52, 120, 246};
// The largest width or height an icon may have, in pixels; the context's own texture limit applies
// when it is smaller.
constexpr std::uint32_t kIconSideLimit = 1024;
constexpr std::uint64_t kIconByteLimit = 512ull << 20;

// The icon of one identity in the context's memory: its texture, or none
// when decoding failed (it is not tried again).
struct IconEntry {
  std::optional<tk::TextureId> texture;
};

// Turns an 8-bit sRGB channel into linear light, since luminance may only be summed from linear
// values: 128 gives about 0.216, not 0.5.
double linear_channel(std::uint8_t c8) {
  const double c = c8 / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::optional<tk::TextureId> decode_icon(tk::Context& ctx, const AppIdentity& identity,
                                         std::span<const std::uint8_t> bytes) {
  // stb_image takes the length as an int, so anything larger has to be refused before the cast.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, comp = 0;
  // Reads only the size from the header, so that an oversized picture is refused before memory for
  // its pixels is allocated.
  if (stbi_info_from_memory(data, len, &w, &h, &comp) == 0) return std::nullopt;
  const std::uint32_t side = std::min(ctx.textures().max_texture_side(), kIconSideLimit);
  if (w <= 0 || h <= 0 || static_cast<std::uint32_t>(w) > side || static_cast<std::uint32_t>(h) > side)
    return std::nullopt;
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 4 > kIconByteLimit) return std::nullopt;
  // The 4 asks for RGBA whatever the picture holds, which the span length below relies on; comp
  // still receives the picture's own channel count. The pointer frees the pixels on each way out.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, len, &w, &h, &comp, 4),
                                                   stbi_image_free);
  if (!pixels) return std::nullopt;
  auto image = tk::ImageData::from_unmultiplied_rgba(
      static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
      std::span<const std::uint8_t>(pixels.get(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4));
  if (!image) return std::nullopt;
  std::string name = "vrell_update.icon.";
  name += identity.id;
  auto id = ctx.load_texture(name, std::move(*image),
                             tk::TextureOptions{tk::TextureFilter::Linear, tk::TextureFilter::Linear,
                                                tk::TextureWrap::Clamp, false});
  if (!id) return std::nullopt;
  return *id;
}

// The first whole UTF-8 character of a text, "A" for an empty one.
std::string_view first_character(std::string_view s) {
  if (s.empty()) return "A";
  const auto c = static_cast<unsigned char>(s[0]);
  // The lead byte tells the length: 0x41 gives 1, 0xc3 gives 2 and 0xe2 gives 3. A byte that can't
  // start a character counts as 1.
  std::size_t n = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 1;
  n = std::min(n, s.size());
  // If a following byte isn't a continuation byte the sequence is broken, and only the first byte
  // is returned.
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[k]) & 0xc0) != 0x80) return s.substr(0, 1);
  return s.substr(0, n);
}

void paint_icon(tk::Ui& ui, tk::Rect area, const AppIdentity& identity, const DialogPalette& palette) {
  tk::Context& ctx = ui.ctx();
  const tk::Painter p = ui.painter();
  if (identity.icon) {
    // Keyed by the app's id and not by the icon's bytes, so another picture under the same id
    // isn't decoded while the entry exists.
    const tk::Id key = tk::Id::of("vrell_update.icon").with(identity.id);
    const IconEntry* entry = ctx.data().get<IconEntry>(key);
    if (entry == nullptr) {
      ctx.data().insert(key, IconEntry{decode_icon(ctx, identity, *identity.icon)});
      // Looked up again so that entry points at the stored value for the code below, also when
      // decoding gave no texture.
      entry = ctx.data().get<IconEntry>(key);
    }
    if (entry->texture) {
      p.image(*entry->texture, area, tk::Rect{{0.f, 0.f}, {1.f, 1.f}}, Color32::white());
      return;
    }
  }
  // Without a usable icon the area is a plain accent square with the first character of the app's
  // name.
  p.rect_filled(area, {}, palette.accent);
  p.text(area.center(), tk::Align2::center_center(), first_character(identity.display_name),
         tk::FontId{18.f, tk::FontFamily::Monospace}, palette.on_accent);
}

Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Color32::rgb(r, g, b); }

}  // namespace dialog_frame_detail

tk::Color32 text_on_accent(Rgb accent) {
  using dialog_frame_detail::linear_channel;
  const double l = 0.2126 * linear_channel(accent.r) + 0.7152 * linear_channel(accent.g) +
                   0.0722 * linear_channel(accent.b);
  const double with_white = 1.05 / (l + 0.05);
  const double with_black = (l + 0.05) / 0.05;
  return with_white >= with_black ? tk::Color32::white() : tk::Color32::black();
}

DialogPalette dialog_palette(const tk::Context& ctx, std::optional<Rgb> accent) {
  using dialog_frame_detail::rgb;
  const bool dark = ctx.style().visuals.dark_mode;
  // The accent is the same in dark and light mode, so on_accent is worked out from it alone and
  // not from the mode.
  const Rgb a = accent.value_or(dialog_frame_detail::kDefaultAccent);
  DialogPalette p;
  p.is_dark = dark;
  p.background = dark ? rgb(26, 26, 28) : rgb(255, 255, 255);
  p.border = dark ? rgb(52, 52, 56) : rgb(215, 215, 220);
  p.text = dark ? rgb(245, 245, 248) : rgb(20, 20, 25);
  p.weak_text = dark ? rgb(150, 150, 160) : rgb(105, 105, 115);
  p.accent = rgb(a.r, a.g, a.b);
  p.on_accent = text_on_accent(a);
  p.warning_text = dark ? rgb(225, 95, 30) : rgb(184, 66, 8);
  p.warning_fill = dark ? rgb(44, 26, 18) : rgb(255, 242, 235);
  return p;
}

// Dims the whole screen and returns true for a primary click on the dimmed part, which a caller
// can take as a wish to close. The layer's order is Middle, while DialogWindow uses Foreground, so
// the window lies above it.
bool modal_backdrop(tk::Context& ctx) {
  const tk::LayerId layer{tk::Order::Middle, tk::Id::of("vrell_update.backdrop")};
  const tk::Rect screen = ctx.screen_rect();
  ctx.layer_painter(layer).rect_filled(screen, {}, tk::Color32::black_alpha(150));
  const tk::Response r = ctx.interact(screen, layer.id, tk::Sense::click_and_drag(), layer);
  ctx.set_layer_area(layer, screen);
  return r.primary_clicked();
}

bool consume_dialog_escape(tk::Context& ctx) {
  return ctx.input_mut().consume_key(tk::Modifiers::none(), tk::Key::Escape);
}

// Measures all texts first, because the row's height and the vertical centring depend on them,
// then allocates one row and paints into it. Returns true in the frame in which the close cross is
// clicked.
bool update_dialog_header(tk::Ui& ui, const AppIdentity& identity, const DialogPalette& palette,
                          const UpdateTextFn& text_fn, bool show_badge, std::string_view subtitle) {
  using tk::FontFamily;
  using tk::FontId;
  using tk::Rect;
  using tk::Vec2;
  const tk::Painter painter = ui.painter();
  const float gap = ui.style().spacing.item_spacing.x;

  auto name = painter.layout(identity.display_name, FontId{15.f, FontFamily::Strong}, palette.text);
  auto by = painter.layout(text_fn("by {developer}", {{"developer", std::string(identity.developer)}}),
                           FontId{11.5f, FontFamily::Proportional}, palette.weak_text);
  std::shared_ptr<const tk::Galley> badge;
  if (show_badge)
    badge = painter.layout(dialog_upper(text_fn("Update", {})), FontId{10.f, FontFamily::Monospace},
                           palette.on_accent);
  auto sub = painter.layout(subtitle, FontId{11.f, FontFamily::Monospace}, palette.weak_text);

  // The padding is 4 points left and right and 1 above and below; the badge's text is drawn at
  // half of this sum, so both places must change together.
  const Vec2 badge_size = badge ? badge->size + Vec2{8.f, 2.f} : Vec2{};
  const float row1_h = std::max({name->size.y, by->size.y, badge_size.y});
  const float row1_w = name->size.x + gap + by->size.x + (badge ? gap + badge_size.x : 0.f);
  const float column_h = row1_h + 2.f + sub->size.y;
  const float column_w = std::max(row1_w, sub->size.x);

  // At least as high as the icon, which is 34 points. With a text column of 30 the row stays 34
  // and the column starts 2 points below its top.
  const float height = std::max(34.f, column_h);
  const Rect row = ui.allocate_space({ui.available_width(), height});

  // Icon, then 4 points, then the column; all centred vertically.
  const Rect icon = Rect::from_min_size({row.min.x, row.center().y - 17.f}, {34.f, 34.f});
  dialog_frame_detail::paint_icon(ui, icon, identity, palette);
  const Vec2 col{icon.max.x + gap + 4.f, row.center().y - column_h * 0.5f};
  float x = col.x;
  // Each item is centred in the first line by half the height it lacks, so texts of different
  // sizes share a middle line.
  painter.galley({x, col.y + (row1_h - name->size.y) * 0.5f}, name);
  x += name->size.x + gap;
  painter.galley({x, col.y + (row1_h - by->size.y) * 0.5f}, by);
  x += by->size.x + gap;
  if (badge) {
    const Rect b = Rect::from_min_size({x, col.y + (row1_h - badge_size.y) * 0.5f}, badge_size);
    painter.rect_filled(b, {}, palette.accent);
    painter.galley(b.min + Vec2{4.f, 1.f}, badge);
  }
  painter.galley({col.x, col.y + row1_h + 2.f}, sub);
  (void)column_w;

  // The close cross at the right, top-aligned.
  const Rect cross = Rect::from_min_size({row.max.x - 18.f, row.min.y}, {18.f, 18.f});
  const tk::Response r = ui.interact(cross, ui.make_id("vrell_update.close"), tk::Sense::clicks());
  // The cross is drawn from two lines and has no text, so its name has to be given to assistive
  // technology here.
  ui.ctx().describe_widget(r, tk::AccessRole::Button, text_fn("Close", {}));
  const tk::Color32 c = r.hovered ? palette.text : palette.weak_text;
  const Vec2 m = cross.center();
  const tk::Stroke s{1.5f, c};
  painter.line_segment({m.x - 4.5f, m.y + 4.5f}, {m.x + 4.5f, m.y - 4.5f}, s);
  painter.line_segment({m.x - 4.5f, m.y - 4.5f}, {m.x + 4.5f, m.y + 4.5f}, s);
  if (r.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  return r.primary_clicked();
}

// Opens the window and replaces the context's style until end() puts the old one back. Each call
// therefore needs exactly one end() with the returned value, or the rest of the program keeps the
// dialog's style.
DialogWindow::Prepared DialogWindow::begin(tk::Context& ctx, const DialogPalette& palette) const {
  using dialog_frame_detail::rgb;
  tk::Area area;
  area.id = id;
  area.anchor = tk::Align2::center_center();
  area.offset = {0.f, 0.f};
  area.order = tk::Order::Foreground;
  tk::BoxFrame frame;
  frame.fill = palette.background;
  frame.stroke = tk::Stroke{1.f, palette.border};
  frame.inner_margin = tk::Margin{20.f, 20.f, 18.f, 18.f};
  area.frame = frame;
  // The area's width includes the frame, so the side margins are added to leave the contents their
  // full width.
  area.width = kDialogContentWidth + frame.inner_margin.sum().x;

  tk::Style saved = ctx.style();
  // Starts from the current style, so whatever isn't set below stays as the program has it.
  tk::Style dialog = saved;
  dialog.spacing.item_spacing = {8.f, 6.f};
  auto state = [&](tk::WidgetVisuals& v, tk::Color32 fill, float width, tk::Color32 outline) {
    v.bg_fill = fill;
    v.weak_bg_fill = fill;
    v.bg_stroke = tk::Stroke{width, outline};
  };
  auto& w = dialog.visuals.widgets;
  state(w.inactive, palette.background, 1.f, palette.border);
  state(w.hovered, palette.is_dark ? rgb(44, 44, 48) : rgb(236, 236, 241), 1.f, palette.border);
  state(w.active, palette.is_dark ? rgb(58, 58, 64) : rgb(222, 222, 230), 2.f, palette.text);
  // These sizes must match the names in dialog_text: a size added only here would overwrite the
  // style of 12.5.
  for (float size : {11.5f, 12.f, 12.5f})
    dialog.text_styles[dialog_text(size)] = tk::FontId{size, tk::FontFamily::Proportional};
  dialog.text_styles[dialog_text(12.5f, true)] = tk::FontId{12.5f, tk::FontFamily::Strong};
  ctx.set_style(std::move(dialog));
  tk::Area::Prepared inner = area.begin(ctx);
  // Tab goes round the window's own controls, never on to what lies beneath.
  ctx.begin_focus_scope();
  return Prepared{std::move(area), std::move(inner), std::move(saved)};
}

// Undoes begin() in reverse order. The style is restored last, so that the area still ends under
// the style it began with, and p can't be used again because its style is moved out.
tk::AreaOutput DialogWindow::end(tk::Context& ctx, Prepared& p) const {
  ctx.end_focus_scope();
  tk::AreaOutput out = p.area.end(ctx, p.inner);
  ctx.set_style(std::move(p.saved_style));
  return out;
}

// Exact comparison works because 11.5 and 12 are exact as floats. Any other size gets the name for
// 12.5, and begin() defines a strong style for 12.5 only.
tk::TextStyle dialog_text(float size, bool strong) {
  const char* name = size == 11.5f ? "vrell_update.11.5" : size == 12.f ? "vrell_update.12" : "vrell_update.12.5";
  return tk::TextStyle::named(strong ? std::string(name) + ".strong" : std::string(name));
}

void dialog_separator(tk::Ui& ui, const DialogPalette& palette) {
  const tk::Rect r = ui.allocate_space({ui.available_width(), 1.f});
  ui.painter().line_segment(r.left_top(), r.right_top(), tk::Stroke{1.f, palette.border});
}

bool DialogButton::show(tk::Ui& ui, const DialogPalette& palette, const UpdateTextFn& text_fn) const {
  using tk::Vec2;
  const bool primary = kind == DialogButtonKind::Primary;
  const tk::Color32 text_color = primary ? palette.on_accent : weak_text ? palette.weak_text : palette.text;
  const std::string caption = dialog_upper(text_fn(templ, {}));
  // There is no bold monospace face: primary captions differ by their colours.
  auto g = ui.painter().layout(caption, tk::FontId{10.5f, tk::FontFamily::Monospace}, text_color);
  const Vec2 pad = ui.style().spacing.button_padding;
  // The caption plus padding sets the size, but never below min_size or 26 points in height: a
  // caption 12 high with padding of 4 would need 20 and gets 26.
  const Vec2 size{std::max(min_size.x, g->size.x + 2.f * pad.x), std::max({min_size.y, 26.f, g->size.y + 2.f * pad.y})};
  // Made from the untranslated template, so the id, and with it the focus, survives a change of
  // language. Two buttons with the same template in one Ui would ask for the same id.
  const tk::Id id = ui.make_id(templ);
  if (primary) {
    // The primary button has the keyboard from the first frame it shows
    // (its window opened, or a new state of the window brought it), so
    // that Enter answers it and Tab walks on through the window.
    tk::Context& ctx = ui.ctx();
    const tk::Id seen = id.with("drawn-frame");
    const std::uint64_t* last = ctx.data().get<std::uint64_t>(seen);
    // Asks for the focus only when the button wasn't drawn in the frame before. Drawn in frames 10
    // and 11, it asks in 10 alone; absent in 12 and back in 13, it asks again, since 11 + 1 isn't
    // 13. Asking in each frame would pull the focus back from wherever Tab had moved it.
    if (last == nullptr || *last + 1 != ctx.frame_nr()) ctx.request_focus(id);
    ctx.data().insert<std::uint64_t>(seen, ctx.frame_nr());
  }
  const tk::Response r = ui.allocate_response_with_id(size, id, tk::Sense::clicks());
  const auto& w = ui.style().visuals.widgets;
  const bool pressed = r.is_pointer_button_down_on;
  // Pressed is tested first, since a button held down is normally hovered as well.
  const tk::WidgetVisuals& v = pressed ? w.active : r.hovered ? w.hovered : w.inactive;
  const tk::Painter p = ui.painter();
  // A primary button keeps its accent fill in each state, so hovering and pressing can only show
  // in its outline.
  p.rect(r.rect, {}, primary ? palette.accent : v.bg_fill, v.bg_stroke);
  // The keyboard focus, as the "What's new" link shows it.
  if (r.has_focus) p.rect_stroke(r.rect.expand(2.f), {}, tk::Stroke{2.f, palette.text}, tk::StrokeKind::Outside);
  const Vec2 at = r.rect.center() - g->size * 0.5f;
  p.galley(at, g);
  ui.ctx().describe_widget(r, tk::AccessRole::Button, caption);
  return r.primary_clicked();
}

// Uses the full Unicode mapping, so the result can be longer than the text: "ß" becomes "SS". The
// root locale makes it independent of the user's language; under Turkish rules "i" would become a
// dotted capital.
std::string dialog_upper(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace vrell::update
