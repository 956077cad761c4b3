#pragma once
// The text sheet the golden tests draw: one sample line at each size from
// 5.5 to 48 points, every drawn icon, both scripts (the Arabic joined and
// ordered), and a replacement box.
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"
#include "vrell-libs/toolkit/text/icons.hpp"
#include "vrell-libs/toolkit/text/tests/drawn_icons.hpp"

namespace vrell::tk::text::sheet {

// An 8-bit grey image read from a binary PGM file (the golden's format).
struct Gray {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

inline std::optional<Gray> read_pgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  Gray g;
  int maxval = 0;
  if (!(in >> magic >> g.width >> g.height >> maxval) || magic != "P5" || maxval != 255) return std::nullopt;
  in.get();
  g.pixels.resize(static_cast<std::size_t>(g.width) * g.height);
  in.read(reinterpret_cast<char*>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
  if (!in) return std::nullopt;
  return g;
}

inline constexpr float kWidth = 512.f;
inline constexpr float kHeight = 360.f;

inline std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

inline void draw(Context& ctx) {
  Painter p = ctx.layer_painter(LayerId::background());
  float y = 4.f;
  for (float size : {5.5f, 8.f, 10.f, 11.5f, 12.f, 14.f, 18.f, 24.f, 36.f, 48.f}) {
    auto g = ctx.layout({"Olvenic \u00c9t\u00e9 0123 Graph\u2026", {size}, Color32::white()});
    p.galley({4.f, y}, g);
    y += g->size.y;
  }
  std::string icons;
  for (char32_t c : drawn_icons()) icons += utf8(c);
  auto g = ctx.layout({icons, {16.f}, Color32::white(), kWidth - 8.f});
  p.galley({4.f, y}, g);
  y += g->size.y;
  for (float size : {14.f, 24.f}) {
    g = ctx.layout({"\u062A\u0631\u0627\u062C\u0639 \u062D\u0641\u0638 (Ctrl+S) \u6F22", {size}, Color32::white()});
    p.galley({4.f, y}, g);
    y += g->size.y;
  }
  g = ctx.layout({"Monospace 11.5: fn(x) = x * 2;", {11.5f, FontFamily::Monospace}, Color32::white()});
  p.galley({4.f, y}, g);
}

}  // namespace vrell::tk::text::sheet
