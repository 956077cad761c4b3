#include "gui/view2d/view2d.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "engine/session.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/graph/node_title.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/frames.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace view2d_detail {

constexpr std::string_view kView2dTexture = "view2d";
constexpr float kStatusHeight = 20.0f;
constexpr float kChecker = 8.0f;
constexpr tk::Color32 kCheckerColour{85, 85, 85, 255};
constexpr tk::Color32 kTileOutline{60, 60, 60, 60};
constexpr tk::Color32 kHistogramBox{0, 0, 0, 170};
constexpr tk::Color32 kSingleBars{210, 210, 210, 255};
constexpr std::array<tk::Color32, 3> kRgbBars{
    {tk::Color32{138, 47, 47, 150}, tk::Color32{47, 124, 53, 150}, tk::Color32{53, 76, 150, 150}}};

// 0..3 for a single-byte channel text on a colour image, else none.
std::optional<std::size_t> isolated_byte(std::string_view channel) {
  if (channel.size() != 1) return std::nullopt;
  switch (channel[0]) {
    case 'r': return 0;
    case 'g': return 1;
    case 'b': return 2;
    case 'a': return 3;
    default: return std::nullopt;
  }
}

// A double as a saturated 64-bit integer, NaN as 0.
std::int64_t saturating_floor(double v) {
  if (std::isnan(v)) return 0;
  const double f = std::floor(v);
  if (f <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  if (f >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(f);
}

std::uint32_t wrap_coordinate(std::int64_t v, std::uint32_t size) {
  const std::int64_t n = size;
  std::int64_t m = v % n;
  if (m < 0) m += n;
  return static_cast<std::uint32_t>(m);
}

void append_3(std::string& out, float v) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
  if (n > 0) out.append(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)));
}

void append_number(std::string& out, long long v) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%lld", v);
  if (n > 0) out.append(buf, static_cast<std::size_t>(n));
}

const NodeResult* shown_result(const Session& session, std::optional<NodeId> node) {
  if (!node) return nullptr;
  const auto it = session.cook_result.nodes.find(*node);
  return it == session.cook_result.nodes.end() ? nullptr : &it->second;
}

const Node* shown_node(const Session& session, std::optional<NodeId> node) {
  const PackageState& p = session.package;
  if (!node || p.active_graph >= p.document.graphs.size()) return nullptr;
  return p.document.graphs[p.active_graph].find_node(*node);
}

// Rebuilds the texture, the kept pixels and the screenshot image when the
// key moved.
void refresh_view2d_texture(OlvenicApp& app, tk::Context& ctx, const Image& image, std::uint64_t key,
                            std::uint32_t max_side) {
  View2dCache& cache = app.view2d;
  if (cache.texture && cache.texture_key == key) return;
  const std::string& channel = app.session.package.view_2d.channel;
  DisplayBytes full = view2d_display_pixels(image, channel);
  View2dTextureImage texture = view2d_texture_image(image, channel, full, max_side);
  auto loaded = ctx.load_texture(kView2dTexture, std::move(texture.image), tk::TextureOptions::nearest_repeat());
  if (loaded) cache.texture = *loaded;
  cache.texture_key = key;
  if (!app.view2d_image) app.view2d_image.emplace();
  app.view2d_image->width = image.width();
  app.view2d_image->height = image.height();
  app.view2d_image->rgba.assign(full.begin(), full.end());
}

void draw_checkerboard(const tk::Painter& painter, tk::Rect area) {
  if (!(area.height() > 0.0f) || !(area.width() > 0.0f)) return;
  int row = 0;
  for (float y = area.min.y; y < area.max.y; y += kChecker, ++row) {
    const float bottom = std::min(y + kChecker, area.max.y);
    for (float x = area.min.x + (row % 2 == 1 ? kChecker : 0.0f); x < area.max.x; x += 2 * kChecker) {
      const tk::Rect square{{x, y}, {std::min(x + kChecker, area.max.x), bottom}};
      painter.rect_filled(square, tk::CornerRadius{}, kCheckerColour);
    }
  }
}

void draw_histogram(const tk::Painter& painter, const View2dHistogram& h, tk::Rect canvas) {
  const tk::Rect box{{canvas.max.x - 208.0f, canvas.max.y - 96.0f}, {canvas.max.x - 8.0f, canvas.max.y - 8.0f}};
  painter.rect_filled(box, tk::CornerRadius::same(4.0f), kHistogramBox);
  const float bar = (box.width() - 12.0f) / 64.0f;
  const float tallest = box.height() - 12.0f;
  std::uint32_t m = 1;
  for (std::uint32_t c = 0; c < h.channels; ++c)
    for (const std::uint32_t n : h.bins[c]) m = std::max(m, n);
  const float left = box.min.x + 6.0f, bottom = box.max.y - 6.0f;
  for (std::uint32_t c = 0; c < h.channels; ++c) {
    const tk::Color32 colour = h.channels == 1 ? kSingleBars : kRgbBars[c];
    for (std::size_t i = 0; i < 64; ++i) {
      if (h.bins[c][i] == 0) continue;
      const float height = std::sqrt(static_cast<float>(h.bins[c][i]) / static_cast<float>(m)) * tallest;
      const float x = left + static_cast<float>(i) * bar;
      painter.rect_filled(tk::Rect{{x, bottom - height}, {x + bar, bottom}}, tk::CornerRadius{}, colour);
    }
  }
}

void draw_placeholder(tk::Ui& ui, const ThemeColors& palette) {
  tk::Context& ctx = ui.ctx();
  const tk::Response r = ui.allocate_response(ui.available_size(), tk::Sense::hover());
  set_accessible_label(ctx, r, tk::AccessRole::Image, "2D view");
  const tk::Painter painter = ui.painter();
  painter.rect_filled(r.rect, tk::CornerRadius{}, palette.colors[slot::extreme_fill]);
  auto galley = ctx.layout({std::string(tr("Click a node to show it here")),
                            tk::FontId{12.0f, tk::FontFamily::Proportional}, palette.colors[slot::text_muted]});
  painter.galley(r.rect.center() - galley->size * 0.5f, galley);
}

}  // namespace view2d_detail

DisplayBytes view2d_display_pixels(const Image& image, std::string_view channel) {
  DisplayBytes pixels = image_to_rgba8(image);
  const std::optional<std::size_t> byte = view2d_detail::isolated_byte(channel);
  if (!byte || !image.color()) return pixels;
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const std::uint8_t x = pixels[i + *byte];
    pixels[i] = x;
    pixels[i + 1] = x;
    pixels[i + 2] = x;
    pixels[i + 3] = 255;
  }
  return pixels;
}

std::uint64_t view2d_texture_key(std::uint32_t width, std::uint32_t height, std::string_view channel,
                                 std::uint32_t port, std::uint32_t max_texture_side, std::uint64_t result_key) {
  const std::uint64_t l = channel.size();
  const std::uint64_t c0 = channel.empty() ? 0 : static_cast<unsigned char>(channel[0]);
  const std::uint64_t m = max_texture_side == 0 ? 1 : max_texture_side;
  return (l * 31) ^ std::uint64_t{height} ^ (std::uint64_t{width} << 16) ^ std::rotl(m, 32) ^ result_key ^
         (std::uint64_t{port} * 40503) ^ c0;
}

View2dTextureImage view2d_texture_image(const Image& image, std::string_view channel, const DisplayBytes& full,
                                        std::uint32_t max_side) {
  const std::uint32_t m = max_side == 0 ? 1 : max_side;
  const std::uint32_t w = image.width(), h = image.height();
  View2dTextureImage out;
  if (std::max(w, h) <= m) {
    out.width = w;
    out.height = h;
    if (auto data = tk::ImageData::from_unmultiplied_rgba(w, h, full)) out.image = std::move(*data);
    return out;
  }
  const double scale = static_cast<double>(m) / static_cast<double>(std::max(w, h));
  const auto side = [&](std::uint32_t v) {
    return static_cast<std::uint32_t>(std::clamp(std::floor(static_cast<double>(v) * scale), 1.0, 4294967295.0));
  };
  out.width = side(w);
  out.height = side(h);
  const Image small = resample_image(image, out.width, out.height, false);
  const DisplayBytes pixels = view2d_display_pixels(small, channel);
  if (auto data = tk::ImageData::from_unmultiplied_rgba(out.width, out.height, pixels)) out.image = std::move(*data);
  return out;
}

View2dHistogram view2d_histogram(std::span<const std::uint8_t> rgba, bool single, std::uint64_t key) {
  View2dHistogram h;
  h.key = key;
  h.channels = single ? 1 : 3;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    for (std::uint32_t c = 0; c < h.channels; ++c) ++h.bins[c][rgba[i + c] / 4];
  return h;
}

void sanitize_image_camera(ImageCamera& camera) {
  camera.zoom = std::isnan(camera.zoom) ? 1.0f : std::clamp(camera.zoom, 0.02f, 64.0f);
  for (float& o : camera.offset) o = std::isnan(o) ? 0.0f : std::clamp(o, -1e9f, 1e9f);
}

void fit_image_camera(ImageCamera& camera, tk::Vec2 canvas_size, float tiles, std::uint32_t width,
                      std::uint32_t height) {
  const float zx = (canvas_size.x - 16.0f) / (tiles * static_cast<float>(width));
  const float zy = (canvas_size.y - 16.0f) / (tiles * static_cast<float>(height));
  camera.zoom = std::max(std::min(zx, zy), 0.01f);
  camera.offset = {0.0f, 0.0f};
}

void wheel_zoom_image_camera(ImageCamera& camera, float scroll, std::optional<tk::Vec2> pointer, tk::Vec2 centre) {
  if (scroll == 0.0f || std::isnan(scroll)) return;
  camera.fit = false;
  const float z0 = camera.zoom;
  camera.zoom = std::clamp(z0 * std::exp(0.003f * scroll), 0.02f, 64.0f);
  if (!pointer) return;
  const float f = camera.zoom / z0 - 1.0f;
  camera.offset[0] -= f * (pointer->x - (centre.x + camera.offset[0]));
  camera.offset[1] -= f * (pointer->y - (centre.y + camera.offset[1]));
}

std::string_view bit_depth_label(OutputFormat format) {
  switch (format) {
    case OutputFormat::U8: return "8";
    case OutputFormat::F16: return "16F";
    case OutputFormat::F32: return "32F";
    case OutputFormat::Inherit:
    case OutputFormat::U16: break;
  }
  return "16";
}

void view2d_status_text(std::string& out, const Image& image, OutputFormat format, bool has_result, float zoom,
                        std::optional<std::array<double, 2>> image_pos) {
  using namespace view2d_detail;
  out.clear();
  append_number(out, image.width());
  out += " x ";
  append_number(out, image.height());
  out += image.color() ? " (RGBA, " : " (L, ";
  out += has_result ? bit_depth_label(format) : std::string_view("16");
  out += "bpc)   ";
  append_number(out, std::llround(static_cast<double>(zoom) * 100.0));
  out += '%';
  if (!image_pos) return;
  const std::uint32_t x = wrap_coordinate(saturating_floor((*image_pos)[0]), image.width());
  const std::uint32_t y = wrap_coordinate(saturating_floor((*image_pos)[1]), image.height());
  out += "   (";
  append_number(out, x);
  out += ", ";
  append_number(out, y);
  out += ")  ";
  const std::size_t index = std::size_t{x} + std::size_t{image.width()} * y;
  const Rgba px = image.pixel_rgba(index);
  if (!image.color()) {
    append_3(out, index < image.pixel_count() ? px[0] : 0.0f);
    return;
  }
  append_3(out, px[0]);
  out += ' ';
  append_3(out, px[1]);
  out += ' ';
  append_3(out, px[2]);
  out += ' ';
  append_3(out, px[3]);
}

void view2d_panel(OlvenicApp& app, tk::Ui& ui) {
  using namespace view2d_detail;
  tk::Context& ctx = ui.ctx();
  const ThemeColors palette = theme_colors(ctx);

  // The toolbar strip, with or without an image.
  tk::BoxFrame strip;
  strip.inner_margin = tk::Margin{6.0f, 6.0f, 3.0f, 3.0f};
  strip.fill = palette.colors[slot::surface];
  strip.show(ui, [&](tk::Ui& inner) {
    inner.set_min_width(inner.available_width());
    inner.row_centered(ui.style().spacing.interact_size.y, [&](tk::Ui& row) { view2d_toolbar(app, row); });
  });

  const View2dImage shown = app.session.view_2d_image();
  if (!shown.image) {
    draw_placeholder(ui, palette);
    return;
  }
  const Image& image = *shown.image;
  const View2dState& state = app.session.package.view_2d;
  const NodeResult* result = shown_result(app.session, shown.node);
  const std::uint32_t max_side = std::max<std::uint32_t>(ctx.textures().max_texture_side(), 1);
  const std::uint32_t port = shown.node && state.node == shown.node ? state.port : 0;
  const std::uint64_t key = view2d_texture_key(image.width(), image.height(), state.channel, port, max_side,
                                               result != nullptr ? result->key : 0);
  refresh_view2d_texture(app, ctx, image, key, max_side);

  // The canvas.
  const float height = std::max(ui.available_height() - kStatusHeight, 40.0f);
  const tk::Response canvas = ui.allocate_response({ui.available_width(), height}, tk::Sense::click_and_drag());
  set_accessible_label(ctx, canvas, tk::AccessRole::Image, "2D view");
  const tk::Rect area = canvas.rect;
  const tk::Painter painter = ui.painter().with_clip_rect(area);
  painter.rect_filled(area, tk::CornerRadius{}, palette.colors[slot::extreme_fill]);

  // The camera.
  ImageCamera& camera = app.ui_state.image_camera;
  sanitize_image_camera(camera);
  const float k = state.tiled ? 3.0f : 1.0f;
  if (camera.fit) fit_image_camera(camera, area.size(), k, image.width(), image.height());
  const std::optional<tk::Vec2> hover = ctx.input().pointer().hover_pos();
  if (canvas.hovered) wheel_zoom_image_camera(camera, ctx.input().scroll_delta().y, hover, area.center());
  if (canvas.dragged) {
    camera.fit = false;
    camera.offset[0] += canvas.drag_delta.x;
    camera.offset[1] += canvas.drag_delta.y;
  }
  const tk::Vec2 s{camera.zoom * static_cast<float>(image.width()), camera.zoom * static_cast<float>(image.height())};
  const tk::Vec2 c = area.center() + tk::Vec2{camera.offset[0], camera.offset[1]};
  const tk::Rect image_rect{c - s * (k / 2.0f), c + s * (k / 2.0f)};

  if (image.color() && state.channel == "rgba") draw_checkerboard(painter, image_rect.intersect(area));
  if (app.view2d.texture)
    painter.image(*app.view2d.texture, image_rect, tk::Rect{{0.0f, 0.0f}, {k, k}}, tk::Color32::white());
  if (state.tiled)
    painter.rect_stroke(tk::Rect{c - s * 0.5f, c + s * 0.5f}, tk::CornerRadius{}, tk::Stroke{1.0f, kTileOutline},
                        tk::StrokeKind::Outside);
  if (state.histogram && app.view2d_image) {
    const bool single = !image.color() || state.channel != "rgba";
    if (!app.view2d.histogram || app.view2d.histogram->key != app.view2d.texture_key)
      app.view2d.histogram = view2d_histogram(app.view2d_image->rgba, single, app.view2d.texture_key);
    draw_histogram(painter, *app.view2d.histogram, area);
  }

  // The status strip.
  const tk::Rect status{{area.min.x, area.max.y}, {area.max.x, area.max.y + kStatusHeight}};
  const tk::Painter panel_painter = ui.painter();
  panel_painter.rect_filled(status, tk::CornerRadius{}, palette.colors[slot::surface]);
  std::optional<std::array<double, 2>> pos;
  if (canvas.hovered && hover) {
    const double left = static_cast<double>(c.x) - static_cast<double>(s.x) / 2.0;
    const double top = static_cast<double>(c.y) - static_cast<double>(s.y) / 2.0;
    pos = std::array<double, 2>{(static_cast<double>(hover->x) - left) / static_cast<double>(camera.zoom),
                                (static_cast<double>(hover->y) - top) / static_cast<double>(camera.zoom)};
  }
  view2d_status_text(app.view2d.status, image, result != nullptr ? result->settings.format : OutputFormat::Inherit,
                     result != nullptr, camera.zoom, pos);
  auto galley = ctx.layout({app.view2d.status, tk::FontId{11.0f, tk::FontFamily::Proportional},
                            palette.colors[slot::text]});
  panel_painter.galley({status.min.x + 6.0f, status.center().y - galley->size.y * 0.5f}, galley);
  ui.advance_past(status);
}

std::string view2d_node_title(OlvenicApp& app) {
  const View2dImage shown = app.session.view_2d_image();
  if (!shown.image) return {};
  const Node* node = view2d_detail::shown_node(app.session, shown.node);
  return node != nullptr ? node_title(app.session.package.document, *node) : std::string();
}

std::string view2d_tab_title(OlvenicApp& app) {
  std::string title = view2d_node_title(app);
  title += " - ";
  title += tr("2D View");
  return title;
}

void view_in_2d_menu_items(std::span<const std::tuple<std::uint64_t, std::uint64_t, std::string>> entries,
                           OlvenicApp& app, tk::Ui& ui) {
  for (const auto& [node, port, label] : entries) {
    if (!tk::button(ui, label).primary_clicked()) continue;
    JsonObject args;
    args.insert_or_assign("node", Json(node));
    args.insert_or_assign("port", Json(port));
    (void)run_document_command(app.shell, "view.2d", Json(std::move(args)));
    show_panel(app.ui_state.dock, Panel::View2d);
    tk::close_menus(ui.ctx());
  }
}

tk::ImageData node_thumbnail_image(const Image& image, std::uint32_t side) {
  const std::uint32_t n = std::max<std::uint32_t>(side, 1);
  const DisplayBytes pixels = image_to_rgba8(resample_image(image, n, n, true));
  if (auto data = tk::ImageData::from_unmultiplied_rgba(n, n, pixels)) return std::move(*data);
  return tk::ImageData::filled(n, n, tk::Color32{});
}

}  // namespace olv::gui
