/*
 * Turns a layout job into a galley. compute() splits the text at newlines, and shape() picks a
 * face for each character and returns units in logical order, which compute() breaks into rows,
 * reorders and positions. glyph() rasterises on first use, and allocate() finds room in the atlas,
 * growing it if needed. Positions are worked out in physical pixels and divided by ppp last.
 * Cached galleys, cached glyphs and the atlas belong together: growth rescales the galleys'
 * texture coordinates, and a reset forgets every glyph place, so it must not happen during a
 * layout.
 */
#pragma once
// The text engine's state behind `FontText`: the faces, the shaper, the
// glyph atlas and the layout cache. Included by the engine and by its
// tests, which look at how a text was shaped.
#include "vrell-libs/toolkit/text/font_text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "vrell-libs/toolkit/paint/texture.hpp"
#include "vrell-libs/toolkit/text/icons.hpp"

namespace vrell::tk::text {

struct LayoutStats {
  // Layouts computed (each shapes its text) and layouts served from the cache.
  std::uint64_t shaped = 0;
  std::uint64_t cache_hits = 0;
};

inline constexpr std::string_view kEllipsis = "\u2026";
// The width is fixed and only the height grows, so a pixel's index, y * width + x, stays the same
// across growth.
inline constexpr std::uint32_t kAtlasWidth = 1024;
inline constexpr std::uint32_t kAtlasStartHeight = 512;
// The height doubles from 512, so this allows three growths.
inline constexpr std::uint32_t kAtlasMaxHeight = 4096;
// Pixel sizes outside this range are clamped (a 192-point icon at three
// times the native scale is 576 pixels; a glyph must fit the atlas's width).
inline constexpr float kMinPx = 1.f;
// The upper limit also keeps the size within its 20 bits of the glyph key: 1000 * 64 is 64000.
inline constexpr float kMaxPx = 1000.f;
// One less than the first face index; the glyph key adds one to the face, which makes this 0.
inline constexpr int kBoxFace = -1;

// Sizes are compared by their bits, so that equal keys have equal hashes and even a NaN equals
// itself and can be found again.
inline std::uint32_t float_bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Decodes one UTF-8 sequence at `i`; an invalid byte decodes as U+FFFD and
// takes one byte, as the shaper does.
inline char32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // Tests the bound before reading, so a sequence cut off at the end of the text is not read past
  // its end.
  auto cont = [&](std::size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  auto cb = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  len = 1;
  if (b0 < 0x80) return b0;
  // Lead bytes C0 and C1 are left out, as they could only spell characters below 0x80 in two
  // bytes. C3 A9 gives (3 << 6) | 0x29, which is 0xE9.
  if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
    len = 2;
    return (static_cast<char32_t>(b0 & 0x1F) << 6) | cb(1);
  }
  if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
    const char32_t c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (cb(1) << 6) | cb(2);
    // Refuses characters that fit in fewer bytes, and surrogates. ED A0 80 would be 0xD800, so it
    // falls through to U+FFFD with a length of one, and the next call starts at A0.
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      len = 3;
      return c;
    }
  }
  if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
    const char32_t c = (static_cast<char32_t>(b0 & 0x07) << 18) | (cb(1) << 12) | (cb(2) << 6) | cb(3);
    // The same check for four bytes: F0 can start a form that is too long, and F4 can pass the
    // last code point.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      len = 4;
      return c;
    }
  }
  return 0xFFFD;
}

struct JobKey {
  std::string text;
  std::uint32_t size;
  FontFamily family;
  std::uint32_t wrap;
  bool elide;
  bool operator==(const JobKey&) const = default;
};
struct JobKeyHash {
  std::size_t operator()(const JobKey& k) const {
    std::size_t h = std::hash<std::string>{}(k.text);
    auto mix = [&](std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(k.size);
    // The shift leaves the lowest bit free for the elide flag.
    mix(static_cast<std::uint64_t>(k.family) << 1 | (k.elide ? 1 : 0));
    mix(k.wrap);
    return h;
  }
};

// The colour is not part of the key: a text measured in one colour and
// drawn in another is shaped once.
inline JobKey key_of(const LayoutJob& j) {
  return {j.text, float_bits(j.font.size), j.font.family, float_bits(j.wrap_width), j.elide};
}


struct FontText::Impl {
  // Holds raw library handles that unload() frees. It has no destructor of its own, so a Face can
  // be moved into the vector without closing anything, but dropping one elsewhere would leak its
  // handles.
  struct Face {
    FontData data;
    FT_Face ft = nullptr;
    hb_face_t* hb_face = nullptr;
    hb_font_t* hb = nullptr;
    // The initial -1 matches no real size, so the first glyph drawn sets it.
    long ft_size = -1;  // 26.6 pixels the FreeType face is set to
    float ascender = 0.93f, descender = 0.24f;  // ems, both positive

    bool has(char32_t c) const {
      // Excluded ranges include both ends and are tested before the font itself, so that an
      // excluded character moves on to the next face of the family.
      for (const auto& [a, b] : data.excluded)
        if (c >= a && c <= b) return false;
      if (data.icons) return has_icon(c);
      // Glyph index 0 is the font's missing glyph.
      return FT_Get_Char_Index(ft, c) != 0;
    }
  };

  struct Family {
    // Indices into Impl::faces, in fallback order. They go stale when the fonts are loaded again,
    // so load() rebuilds them.
    std::vector<int> faces;
    float ascender = 0.93f, descender = 0.24f;
  };

  struct AtlasGlyph {
    // Stays false both for a glyph with nothing to draw and for one that found no room; compute()
    // then adds no box but still advances.
    bool placed = false;
    int x = 0, y = 0, w = 0, h = 0;  // texels
    // Offsets from the pen and the baseline to the bitmap's top left corner, with top counted
    // upwards.
    int left = 0, top = 0;
  };

  // One shaped glyph of a paragraph, in pixels.
  struct ShapedGlyph {
    int face;
    std::uint32_t gid;
    float x_offset, y_offset, advance;
  };
  // A cluster: the smallest piece of text that lines break between, with
  // its glyphs in visual order.
  struct Unit {
    // Byte offset within the paragraph, not within the whole text.
    std::uint32_t byte;
    float advance;
    // The unit's glyphs are Shaped::glyphs from first to first + count.
    std::uint32_t first, count;
    // Bidirectional level; an odd level reads right to left.
    std::uint8_t level;
    bool space;
  };
  struct Shaped {
    std::vector<Unit> units;  // logical order
    std::vector<ShapedGlyph> glyphs;
    float width = 0.f;
  };

  // The galleys of one job, one per colour asked for (the first shaped,
  // the others copies of it).
  struct Cached {
    // Held as non-const because grow_atlas() rewrites their texture coordinates, also in galleys
    // that callers already have.
    std::vector<std::shared_ptr<Galley>> galleys;
    std::uint64_t last_used = 0;
  };

  FT_Library ft = nullptr;
  LogFn log;
  FontDefinitions defs;
  // Waits for begin_frame(), so that the faces do not change in the middle of a frame.
  std::optional<FontDefinitions> pending;
  std::vector<Face> faces;
  // Proportional, monospace and strong, in the order that family() indexes them.
  Family families[3];

  float ppp = 1.f;
  std::uint64_t frame = 0;
  std::uint64_t gen = 1;
  LayoutStats stats;

  ImageData atlas;
  bool atlas_dirty = true;
  // Whether the whole image must go (new, rebuilt or grown); else the
  // rectangles (x, y, w, h) rasterised since the last upload.
  bool atlas_whole = true;
  std::vector<std::array<int, 4>> atlas_rects;
  // Set when a glyph finds no room and kept until the atlas is reset.
  bool atlas_full = false;
  struct Shelf {
    // Top row, height with the gap included, and the next free column.
    int y, h, x;
  };
  std::vector<Shelf> shelves;
  int atlas_bottom = 0;
  // References to the mapped values survive rehashing, and compute() relies on that: it keeps
  // pointers to entries while it adds more.
  std::unordered_map<std::uint64_t, AtlasGlyph> glyph_cache;
  std::unordered_map<JobKey, Cached, JobKeyHash> cache;

  hb_buffer_t* buf = nullptr;
  // Scratch of the paragraph being shaped.
  std::vector<FriBidiChar> cps;
  // Byte offset of each code point, parallel to cps; it links bidi results, which count
  // characters, to HarfBuzz clusters, which count bytes.
  std::vector<std::uint32_t> cp_bytes;
  std::vector<FriBidiCharType> types;
  std::vector<FriBidiBracketType> brackets;
  std::vector<FriBidiLevel> levels;
  std::vector<int> cp_face;

  Impl(FontDefinitions d, LogFn l) : log(std::move(l)) {
    // Without FreeType the engine still runs: load() skips the real fonts, and icons and the
    // replacement box remain.
    if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    buf = hb_buffer_create();
    load(std::move(d));
    reset_atlas();
  }

  ~Impl() {
    // The faces are closed first, as closing the library also destroys the faces it still owns.
    unload();
    hb_buffer_destroy(buf);
    if (ft) FT_Done_FreeType(ft);
  }

  void unload() {
    for (Face& f : faces) {
      if (f.hb) hb_font_destroy(f.hb);
      if (f.hb_face) hb_face_destroy(f.hb_face);
      if (f.ft) FT_Done_Face(f.ft);
    }
    faces.clear();
  }

  void warn(std::string_view text) const {
    if (log) log(LogLevel::Warning, text);
  }

  // Opens the fonts of the definitions; a font that fails to load is left
  // out of its families with a log line.
  void load(FontDefinitions d) {
    // The old faces go before defs is replaced, since FreeType and HarfBuzz read the font bytes in
    // place.
    unload();
    defs = std::move(d);
    // Skipped fonts leave no hole in faces, so an index there can differ from the one in
    // defs.fonts; families are therefore matched by name.
    for (const FontData& fd : defs.fonts) {
      Face f;
      f.data = fd;
      if (!fd.icons) {
        if (!ft || !fd.bytes || fd.bytes->empty()) {
          warn("font \"" + fd.name + "\" could not be loaded (no data); skipped");
          continue;
        }
        const FT_Error err = FT_New_Memory_Face(ft, fd.bytes->data(), static_cast<FT_Long>(fd.bytes->size()),
                                                fd.index, &f.ft);
        // The error can be 0 here, when the file opened but holds only bitmaps. The face then
        // exists and has to be closed before it is skipped.
        if (err != 0 || !f.ft || !FT_IS_SCALABLE(f.ft)) {
          if (f.ft) FT_Done_Face(f.ft);
          warn("font \"" + fd.name + "\" could not be loaded (error " + std::to_string(err) + "); skipped");
          continue;
        }
        FT_Select_Charmap(f.ft, FT_ENCODING_UNICODE);
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(fd.bytes->data()),
                                         static_cast<unsigned>(fd.bytes->size()), HB_MEMORY_MODE_READONLY,
                                         nullptr, nullptr);
        f.hb_face = hb_face_create(blob, static_cast<unsigned>(fd.index));
        // The HarfBuzz face keeps its own reference to the blob, so this one can be dropped at
        // once.
        hb_blob_destroy(blob);
        f.hb = hb_font_create(f.hb_face);
        // Font units become ems. FreeType's descender is normally negative, hence the sign: with
        // 1000 units per em, 950 and -250 give 0.95 and 0.25.
        const float upem = static_cast<float>(f.ft->units_per_EM);
        f.ascender = static_cast<float>(f.ft->ascender) / upem;
        f.descender = static_cast<float>(-f.ft->descender) / upem;
      }
      faces.push_back(std::move(f));
    }
    auto build = [&](Family& fam, const std::vector<std::string>& names) {
      fam = {};
      bool metrics = false;
      for (const std::string& n : names) {
        for (std::size_t i = 0; i < faces.size(); ++i) {
          if (faces[i].data.name != n) continue;
          // A face joins a family once, at its first mention, even when its name is listed twice.
          if (std::find(fam.faces.begin(), fam.faces.end(), static_cast<int>(i)) == fam.faces.end())
            fam.faces.push_back(static_cast<int>(i));
          // The first real font sets the family's metrics. Rows keep that height when a fallback
          // font draws some of their characters.
          if (!metrics && !faces[i].data.icons) {
            fam.ascender = faces[i].ascender;
            fam.descender = faces[i].descender;
            metrics = true;
          }
        }
      }
    };
    build(families[0], defs.proportional);
    build(families[1], defs.monospace);
    build(families[2], defs.strong.empty() ? defs.proportional : defs.strong);
  }

  // ---- atlas ----

  void reset_atlas() {
    atlas = ImageData::filled(kAtlasWidth, kAtlasStartHeight, Color32{});
    // Untextured shapes sample uv (0, 0): keep a white block there.
    for (std::uint32_t y = 0; y < 2; ++y)
      for (std::uint32_t x = 0; x < 2; ++x) atlas.pixels[y * kAtlasWidth + x] = Color32::white();
    shelves.clear();
    // Three rows are taken at the start: the white block's two and a gap. The first shelf begins
    // at column 3 beside the block, and its height admits only bitmaps two texels high.
    atlas_bottom = 3;
    shelves.push_back({0, 3, 3});
    // Destroys the entries that glyph() returned references to.
    glyph_cache.clear();
    atlas_dirty = true;
    atlas_whole = true;
    atlas_rects.clear();
    atlas_full = false;
  }

  void grow_atlas() {
    const std::uint32_t old_h = atlas.height;
    const std::uint32_t new_h = old_h * 2;
    // The width stays, so the old pixels keep their places and the new rows are added below,
    // transparent.
    atlas.pixels.resize(static_cast<std::size_t>(kAtlasWidth) * new_h, Color32{});
    atlas.height = new_h;
    atlas_dirty = true;
    atlas_whole = true;
    // Galleys already handed out keep pointing at the same texels.
    const float scale = static_cast<float>(old_h) / static_cast<float>(new_h);
    // Only the vertical coordinate changes: texel row 128 is 0.25 of a 512 atlas and 0.125 of a
    // 1024 one.
    for (auto& [k, c] : cache)
      for (auto& galley : c.galleys)
        for (Glyph& g : galley->glyphs) {
          g.uv.min.y *= scale;
          g.uv.max.y *= scale;
        }
  }

  // Finds room for a w × h block (plus a 1-texel gap).
  bool allocate(int w, int h, int& ox, int& oy) {
    const int W = static_cast<int>(kAtlasWidth);
    // Wider than an empty shelf, gap included; growing adds height only, so it could not help.
    if (w + 1 > W) return false;
    for (Shelf& s : shelves) {
      // A shelf must be high enough, at least 70 percent used in height, and have columns left. On
      // a shelf 20 high, a bitmap of 13 passes (14 * 10 against 140) and one of 12 does not, which
      // keeps low glyphs from wasting high shelves.
      if (h + 1 <= s.h && (h + 1) * 10 >= s.h * 7 && s.x + w + 1 <= W) {
        ox = s.x;
        oy = s.y;
        s.x += w + 1;
        return true;
      }
    }
    while (atlas_bottom + h + 1 > static_cast<int>(atlas.height)) {
      // Reached at full height, where 8192 exceeds the limit. Growth done earlier in this loop
      // stays.
      if (atlas.height * 2 > kAtlasMaxHeight) return false;
      grow_atlas();
    }
    shelves.push_back({atlas_bottom, h + 1, w + 1});
    ox = 0;
    oy = atlas_bottom;
    atlas_bottom += h + 1;
    return true;
  }

  const AtlasGlyph& glyph(int face, std::uint32_t gid, float px) {
    // Size in 1/64 pixel, the unit FreeType takes: 12 pixels are 768. Sizes that round to the same
    // value share a glyph.
    const auto px26 = static_cast<std::uint64_t>(std::lround(px * 64.f));
    // The glyph id takes the low 32 bits, the size the next 20 and the face the top 12.
    const std::uint64_t key = static_cast<std::uint64_t>(face + 1) << 52 | px26 << 32 | gid;
    // The entry exists before the glyph is drawn, so an empty glyph or one without room is
    // remembered too and not tried again until the atlas is reset.
    auto [it, inserted] = glyph_cache.try_emplace(key);
    if (!inserted) return it->second;
    AtlasGlyph& out = it->second;
    CoverageBitmap bm;
    if (face == kBoxFace || faces[static_cast<std::size_t>(face)].data.icons) {
      // For an icon face the glyph id is the character itself, as shape() stores it.
      bm = rasterize_icon(face == kBoxFace ? kReplacementBox : static_cast<char32_t>(gid), px);
    } else {
      Face& f = faces[static_cast<std::size_t>(face)];
      if (f.ft_size != static_cast<long>(px26)) {
        // At 72 dots per inch a point is a pixel, so the size passed here is the size in pixels.
        FT_Set_Char_Size(f.ft, 0, static_cast<FT_F26Dot6>(px26), 72, 72);
        f.ft_size = static_cast<long>(px26);
      }
      // Only greyscale coverage is taken (no colour or bitmap-only glyphs).
      if (FT_Load_Glyph(f.ft, gid, FT_LOAD_TARGET_LIGHT) == 0 &&
          FT_Render_Glyph(f.ft->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
          f.ft->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        const FT_Bitmap& b = f.ft->glyph->bitmap;
        bm.width = static_cast<int>(b.width);
        bm.height = static_cast<int>(b.rows);
        bm.left = f.ft->glyph->bitmap_left;
        bm.top = f.ft->glyph->bitmap_top;
        bm.coverage.resize(static_cast<std::size_t>(bm.width) * static_cast<std::size_t>(bm.height));
        // Copied row by row because FreeType's rows may be padded: pitch can differ from the
        // width.
        for (int y = 0; y < bm.height; ++y)
          std::memcpy(bm.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bm.width),
                      b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch, static_cast<std::size_t>(bm.width));
      }
    }
    if (bm.width <= 0 || bm.height <= 0) return out;  // nothing to draw (a space)
    int x = 0, y = 0;
    if (!allocate(bm.width, bm.height, x, y)) {
      // The glyph stays undrawn for now; the next begin_frame() sees the flag and starts an empty
      // atlas.
      atlas_full = true;
      return out;
    }
    for (int r = 0; r < bm.height; ++r)
      for (int c = 0; c < bm.width; ++c) {
        const std::uint8_t v = bm.coverage[static_cast<std::size_t>(r) * static_cast<std::size_t>(bm.width) +
                                           static_cast<std::size_t>(c)];
        // White premultiplied by the coverage, so all four channels hold the same value.
        atlas.pixels[static_cast<std::size_t>(y + r) * kAtlasWidth + static_cast<std::size_t>(x + c)] =
            Color32::premultiplied(v, v, v, v);
      }
    atlas_dirty = true;
    atlas_rects.push_back({x, y, bm.width, bm.height});
    out = {true, x, y, bm.width, bm.height, bm.left, bm.top};
    return out;
  }

  // ---- shaping ----

  int face_for(char32_t c, const Family& fam) const {
    for (int i : fam.faces)
      if (faces[static_cast<std::size_t>(i)].has(c)) return i;
    return kBoxFace;
  }

  static bool sticks(char32_t c) {
    // Marks and joiners stay with the font of the character before them
    // when it has them, so that they combine with it; everything else
    // (spaces and punctuation among them) follows the family's order.
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
      case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
      case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
      case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
        return true;
      default:
        return false;
    }
  }

  // The bidirectional marks, embeddings and isolates.
  static bool invisible_control(char32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
  }

  // Shapes one paragraph (no newline inside) at `px` pixels per em.
  Shaped shape(std::string_view para, const Family& fam, float px) {
    Shaped out;
    // The scratch vectors are members, reused from one paragraph to the next, so they still hold
    // the previous one here.
    cps.clear();
    cp_bytes.clear();
    bool needs_bidi = false;
    for (std::size_t i = 0; i < para.size();) {
      std::size_t len = 1;
      char32_t c = decode(para, i, len);
      if (c < 0x20 || c == 0x7F) c = ' ';  // tabs and controls show as spaces
      // Hebrew starts at 0x0590 and no right-to-left letter comes before it, so Latin, Greek or
      // Cyrillic text can skip the bidi pass and stay at level 0.
      if (c >= 0x0590) needs_bidi = true;
      cps.push_back(c);
      cp_bytes.push_back(static_cast<std::uint32_t>(i));
      i += len;
    }
    const std::size_t n = cps.size();
    if (n == 0) return out;
    levels.assign(n, 0);
    if (needs_bidi) {
      types.resize(n);
      brackets.resize(n);
      fribidi_get_bidi_types(cps.data(), static_cast<FriBidiStrIndex>(n), types.data());
      fribidi_get_bracket_types(cps.data(), static_cast<FriBidiStrIndex>(n), types.data(), brackets.data());
      // The paragraph's direction is fixed as left to right, whatever its first letter.
      FriBidiParType base = FRIBIDI_PAR_LTR;
      // FriBidi returns 0 on failure; the text is then laid out left to right throughout.
      if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), static_cast<FriBidiStrIndex>(n),
                                              &base, levels.data()) == 0)
        levels.assign(n, 0);
    }
    cp_face.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const char32_t c = cps[i];
      // A mark keeps the face of the character before it only if that face has the mark; otherwise
      // it takes the family's order like other characters.
      if (i > 0 && cp_face[i - 1] != kBoxFace && sticks(c) &&
          faces[static_cast<std::size_t>(cp_face[i - 1])].has(c)) {
        cp_face[i] = cp_face[i - 1];
        continue;
      }
      cp_face[i] = face_for(c, fam);
      // Direction marks and isolates no face draws are shaped invisibly
      // with the text around them rather than shown as boxes.
      if (cp_face[i] == kBoxFace && invisible_control(c)) {
        const auto drawable = [&](int f) { return f != kBoxFace && !faces[static_cast<std::size_t>(f)].data.icons; };
        // Takes the neighbour's font so that the control does not split the run, or else the
        // family's first real font. If there is none, it stays a box.
        if (i > 0 && drawable(cp_face[i - 1])) cp_face[i] = cp_face[i - 1];
        else
          for (int f : fam.faces)
            if (drawable(f)) {
              cp_face[i] = f;
              break;
            }
      }
    }
    // Runs: same face and level.
    std::vector<char> para_copy(para.begin(), para.end());
    // HarfBuzz reads these bytes rather than cps, so control characters have to become spaces here
    // too. Each is a single byte, so no offset moves.
    for (std::size_t i = 0; i < n; ++i)
      if (cps[i] == ' ' && para_copy[cp_bytes[i]] != ' ') para_copy[cp_bytes[i]] = ' ';
    // With this scale HarfBuzz gives positions in 1/64 pixel, hence the divisions by 64 below.
    const auto scale = static_cast<int>(std::lround(px * 64.f));
    std::size_t r0 = 0;
    while (r0 < n) {
      std::size_t r1 = r0 + 1;
      while (r1 < n && cp_face[r1] == cp_face[r0] && levels[r1] == levels[r0]) ++r1;
      const int face = cp_face[r0];
      const std::uint8_t level = levels[r0];
      const bool rtl = (level & 1) != 0;
      const std::size_t unit_begin = out.units.size();
      if (face == kBoxFace || faces[static_cast<std::size_t>(face)].data.icons) {
        // Icons and boxes need no shaping: one unit and one glyph for each character, already in
        // logical order, so no reversal follows.
        for (std::size_t i = r0; i < r1; ++i) {
          const char32_t c = face == kBoxFace ? kReplacementBox : cps[i];
          const float adv = icon_advance(c) * px;
          out.units.push_back({cp_bytes[i], adv, static_cast<std::uint32_t>(out.glyphs.size()), 1, level,
                               cps[i] == ' '});
          out.glyphs.push_back({face, static_cast<std::uint32_t>(c), 0.f, 0.f, adv});
        }
      } else {
        Face& f = faces[static_cast<std::size_t>(face)];
        hb_buffer_clear_contents(buf);
        const unsigned start = cp_bytes[r0];
        const unsigned end = r1 < n ? cp_bytes[r1] : static_cast<unsigned>(para.size());
        // Passes the whole paragraph and marks the run within it, so that letters at the run's
        // edges can take their joined forms from their neighbours. Clusters then are byte offsets
        // in the paragraph.
        hb_buffer_add_utf8(buf, para_copy.data(), static_cast<int>(para_copy.size()), start,
                           static_cast<int>(end - start));
        hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buf);
        hb_font_set_scale(f.hb, scale, scale);
        hb_shape(f.hb, buf, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        for (unsigned g = 0; g < count; ++g) {
          const auto gi = static_cast<std::uint32_t>(out.glyphs.size());
          const float adv = static_cast<float>(pos[g].x_advance) / 64.f;
          out.glyphs.push_back({face, info[g].codepoint, static_cast<float>(pos[g].x_offset) / 64.f,
                                static_cast<float>(pos[g].y_offset) / 64.f, adv});
          // Glyphs of one cluster form one unit. A letter and a mark drawn as two glyphs cannot be
          // parted by a line break, and a ligature of two letters is one unit with one glyph.
          if (g > 0 && info[g].cluster == info[g - 1].cluster) {
            Unit& u = out.units.back();
            u.count += 1;
            u.advance += adv;
          } else {
            out.units.push_back({info[g].cluster, adv, gi, 1, level, para_copy[info[g].cluster] == ' '});
          }
        }
        // HarfBuzz returns a right-to-left run in visual order. Reversing its units restores
        // logical order, which line breaking needs; the glyphs inside a unit are left in visual
        // order.
        if (rtl) std::reverse(out.units.begin() + static_cast<std::ptrdiff_t>(unit_begin), out.units.end());
      }
      r0 = r1;
    }
    for (const Unit& u : out.units) out.width += u.advance;
    return out;
  }

  // Units [b, e) of a row in visual order: runs reversed level by level,
  // highest first; spaces at the row's end take the paragraph's
  // left-to-right level.
  static std::vector<std::size_t> visual_order(const Shaped& s, std::size_t b, std::size_t e) {
    std::vector<std::size_t> order;
    std::vector<std::uint8_t> lv;
    order.reserve(e - b);
    lv.reserve(e - b);
    std::uint8_t max_level = 0;
    for (std::size_t k = b; k < e; ++k) {
      order.push_back(k);
      // Copied, because the levels of trailing spaces change below and s belongs to the caller.
      lv.push_back(s.units[k].level);
      max_level = std::max(max_level, s.units[k].level);
    }
    for (std::size_t k = order.size(); k > 0 && s.units[order[k - 1]].space; --k) lv[k - 1] = 0;
    // A letter at level 1 followed by two digits at level 2 starts as 0 1 2. Level 2 turns the
    // digits round, 0 2 1, and level 1 turns the whole run, 1 2 0: the digits stand left of the
    // letter and still read forwards.
    for (int level = max_level; level >= 1; --level) {
      for (std::size_t k = 0; k < order.size();) {
        if (lv[k] < level) {
          ++k;
          continue;
        }
        std::size_t m = k;
        while (m < order.size() && lv[m] >= level) ++m;
        std::reverse(order.begin() + static_cast<std::ptrdiff_t>(k), order.begin() + static_cast<std::ptrdiff_t>(m));
        // The levels move along with the units, as the next lower level looks at them by position.
        std::reverse(lv.begin() + static_cast<std::ptrdiff_t>(k), lv.begin() + static_cast<std::ptrdiff_t>(m));
        k = m;
      }
    }
    return order;
  }

  float px_of(float size) const {
    const float px = size * ppp;
    // A size that is infinite or not a number falls back to 12 pixels, as clamping would let a NaN
    // through.
    if (!std::isfinite(px)) return 12.f;
    return std::clamp(px, kMinPx, kMaxPx);
  }

  Family& family(FontFamily f) {
    return families[f == FontFamily::Monospace ? 1 : f == FontFamily::Strong ? 2 : 0];
  }

  float row_px(const Family& fam, float px) const {
    // Rows are a whole number of pixels high, at least one. With the default metrics at 12 pixels,
    // 1.17 * 12 is 14.04, so 14.
    return std::max(1.f, std::round((fam.ascender + fam.descender) * px));
  }

  // Width of one row of `text` in points, without rasterising.
  float measure(std::string_view text, FontFamily family_id, float size) {
    const float px = px_of(size);
    return shape(text, family(family_id), px).width / ppp;
  }

  std::shared_ptr<Galley> compute(LayoutJob job) {
    ++stats.shaped;
    auto g = std::make_shared<Galley>();
    Family& fam = family(job.font.family);
    const float px = px_of(job.font.size);
    const float row_h_px = row_px(fam, px);
    const float ascent_px = std::round(fam.ascender * px);
    // A width of zero or less, or one that is not finite, means no limit, and then elide has no
    // effect either.
    const bool wrap = std::isfinite(job.wrap_width) && job.wrap_width > 0.f;

    if (job.elide && wrap) {
      const std::size_t nl = job.text.find('\n');
      const std::string_view first = std::string_view(job.text).substr(0, nl);
      // A newline forces the ellipsis even when the first line fits, as the lines after it are
      // dropped.
      if (nl != std::string::npos || measure(first, job.font.family, job.font.size) > job.wrap_width) {
        // The longest prefix (whole characters) that fits with the ellipsis.
        std::vector<std::size_t> bounds;  // byte ends of prefixes of 0..n characters
        bounds.push_back(0);
        for (std::size_t i = 0; i < first.size();) {
          std::size_t len = 1;
          decode(first, i, len);
          i += len;
          bounds.push_back(i);
        }
        // The answer 0, an ellipsis alone, is never tested; it is the result when nothing longer
        // fits, even if it is itself too wide.
        std::size_t lo = 0, hi = bounds.size() - 1;  // answer in [lo, hi]
        std::string probe;
        auto fits = [&](std::size_t k) {
          probe.assign(first.substr(0, bounds[k]));
          probe += kEllipsis;
          return measure(probe, job.font.family, job.font.size) <= job.wrap_width;
        };
        // When the whole first row is there (cut at a newline), it may fit.
        if (nl == std::string::npos) hi = bounds.size() - 2;
        // Rounding up makes lo advance when hi is lo + 1; rounding down would repeat forever. Six
        // characters without a newline start with hi at 5, as the whole text is known not to fit,
        // and try 3 first. Each try shapes the text again.
        while (lo < hi) {
          const std::size_t mid = (lo + hi + 1) / 2;
          if (fits(mid)) lo = mid;
          else hi = mid - 1;
        }
        // Built in a separate string because first still points into job.text.
        std::string text(first.substr(0, bounds[lo]));
        text += kEllipsis;
        job.text = std::move(text);
        g->elided = true;
      }
    }
    const bool wrap_rows = wrap && !job.elide;

    // Holds one entry for each glyph box, at the same index as in g->glyphs, so the two must be
    // filled together.
    std::vector<const AtlasGlyph*> pending;
    float width = 0.f;
    std::size_t row_index = 0;
    std::size_t para_start = 0;
    // A view into job.text, so the job may be moved into the galley only after the last use.
    const std::string_view text = job.text;
    for (;;) {
      const std::size_t nl = text.find('\n', para_start);
      const std::size_t para_end = nl == std::string_view::npos ? text.size() : nl;
      const std::string_view para = text.substr(para_start, para_end - para_start);
      Shaped s = shape(para, fam, px);
      // Rows of this paragraph as unit ranges.
      std::vector<std::pair<std::size_t, std::size_t>> rows;
      const std::size_t nu = s.units.size();
      // An empty paragraph still gets a row, so blank lines and empty text have height.
      if (!wrap_rows || nu == 0) {
        rows.emplace_back(0, nu);
      } else {
        const float limit = job.wrap_width * ppp;
        std::size_t start = 0;
        float w = 0.f;
        std::size_t brk = 0;  // unit index after the last space of the row
        for (std::size_t i = 0; i < nu; ++i) {
          const Unit& u = s.units[i];
          // A row takes at least one unit, so a piece wider than the limit cannot cause empty rows
          // without end. Spaces do not start a new row; they hang past the edge.
          if (i > start && !u.space && w + u.advance > limit) {
            // Breaks after the last space, or before this unit if the row has none. With advances
            // of 6 and a limit of 40, "two words here" overflows at the r of "words", goes back to
            // unit 4, and gives rows of units 0 to 4, 4 to 10 and 10 to 14.
            const std::size_t end = brk > start ? brk : i;
            rows.emplace_back(start, end);
            start = end;
            w = 0.f;
            // The units carried over from the broken word already take room in the new row.
            for (std::size_t k = start; k < i; ++k) w += s.units[k].advance;
            brk = 0;
          }
          w += u.advance;
          if (u.space) brk = i + 1;
        }
        rows.emplace_back(start, nu);
      }
      for (std::size_t ri = 0; ri < rows.size(); ++ri) {
        auto [b, e] = rows[ri];
        const bool last_of_para = ri + 1 == rows.size();
        // Spaces at the end of a wrapped row take no room.
        std::size_t vis_end = e;
        // The paragraph's last row keeps its trailing spaces, so they count in its width.
        if (!last_of_para)
          while (vis_end > b && s.units[vis_end - 1].space) --vis_end;
        const std::vector<std::size_t> order = visual_order(s, b, vis_end);
        GalleyRow row;
        row.first_glyph = static_cast<std::uint32_t>(g->glyphs.size());
        const float y_px = static_cast<float>(row_index) * row_h_px;
        const float baseline = y_px + ascent_px;
        float pen = 0.f;
        for (std::size_t k : order) {
          const Unit& u = s.units[k];
          float gpen = pen;
          for (std::uint32_t gi = u.first; gi < u.first + u.count; ++gi) {
            const ShapedGlyph& sg = s.glyphs[gi];
            // This call may grow the atlas, which is why no texture coordinate is worked out yet.
            const AtlasGlyph& ag = glyph(sg.face, sg.gid, px);
            if (ag.placed) {
              // The glyph is rounded to a pixel, the pen is not, so errors do not add up: advances
              // of 6.4 put glyphs at 0, 6 and 13.
              const float x0 = std::round(gpen + sg.x_offset) + static_cast<float>(ag.left);
              // Galley rows run downwards, while the shaper's offset and the bitmap's top count
              // upwards from the baseline, hence the minus signs.
              const float y0 = baseline - std::round(sg.y_offset) - static_cast<float>(ag.top);
              Glyph out;
              out.rect = Rect::from_min_size({x0 / ppp, y0 / ppp},
                                             {static_cast<float>(ag.w) / ppp, static_cast<float>(ag.h) / ppp});
              // Counted in the text as laid out, that is, after eliding. Glyphs of one unit share
              // the offset.
              out.byte_offset = static_cast<std::uint32_t>(para_start) + u.byte;
              g->glyphs.push_back(out);
              pending.push_back(&ag);
            }
            // Runs for undrawn glyphs as well, which is how a space takes its room.
            gpen += sg.advance;
          }
          pen += u.advance;
        }
        row.glyph_count = static_cast<std::uint32_t>(g->glyphs.size()) - row.first_glyph;
        row.rect = Rect::from_min_size({0.f, y_px / ppp}, {pen / ppp, row_h_px / ppp});
        // True for a paragraph's last row when a newline follows, false for a row ended by
        // wrapping.
        row.ends_with_newline = last_of_para && nl != std::string_view::npos;
        width = std::max(width, pen / ppp);
        g->rows.push_back(row);
        ++row_index;
      }
      if (nl == std::string_view::npos) break;
      // A text that ends in a newline goes round once more with an empty paragraph, so "a" and a
      // newline make two rows.
      para_start = nl + 1;
    }
    // Texture coordinates once every glyph of the galley is in the atlas
    // (the atlas may have grown on the way).
    const float W = static_cast<float>(atlas.width), H = static_cast<float>(atlas.height);
    for (std::size_t i = 0; i < g->glyphs.size(); ++i) {
      const AtlasGlyph& ag = *pending[i];
      g->glyphs[i].uv = Rect{{static_cast<float>(ag.x) / W, static_cast<float>(ag.y) / H},
                             {static_cast<float>(ag.x + ag.w) / W, static_cast<float>(ag.y + ag.h) / H}};
    }
    g->size = {width, static_cast<float>(row_index) * row_h_px / ppp};
    g->job = std::move(job);
    return g;
  }
};

}  // namespace vrell::tk::text
