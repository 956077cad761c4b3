#include "nodes/raster/stroke_font.hpp"

#include <array>

namespace olv {

constexpr std::array<StrokeFontEntry, 86> kStrokeFontTable{{
    {0x0041, "062046 1333"},  // A
    {0x0042, "06003041423303 3344453606"},  // B
    {0x0043, "4130100105163645"},  // C
    {0x0044, "06003041453606"},  // D
    {0x0045, "40000646 0333"},  // E
    {0x0046, "400006 0333"},  // F
    {0x0047, "41301001051636454323"},  // G
    {0x0048, "0006 4046 0343"},  // H
    {0x0049, "1030 2026 1636"},  // I
    {0x004A, "4045361605"},  // J
    {0x004B, "0006 4004 1346"},  // K
    {0x004C, "000646"},  // L
    {0x004D, "0600234046"},  // M
    {0x004E, "06004640"},  // N
    {0x004F, "103041453616050110"},  // O
    {0x0050, "06003041423303"},  // P
    {0x0051, "103041453616050110 2446"},  // Q
    {0x0052, "06003041423303 2346"},  // R
    {0x0053, "413010010213334445361605"},  // S
    {0x0054, "0040 2026"},  // T
    {0x0055, "000516364540"},  // U
    {0x0056, "002640"},  // V
    {0x0057, "0016233640"},  // W
    {0x0058, "0046 4006"},  // X
    {0x0059, "002340 2326"},  // Y
    {0x005A, "00400646"},  // Z
    {0x0061, "4246 4332120305163645"},  // a
    {0x0062, "0006 0312324345361605"},  // b
    {0x0063, "4332120305163645"},  // c
    {0x0064, "4046 4332120305163645"},  // d
    {0x0065, "04444332120305163645"},  // e
    {0x0066, "4130201116 0232"},  // f
    {0x0067, "4247381807 4332120305163645"},  // g
    {0x0068, "0006 0312324346"},  // h
    {0x0069, "2226 20"},  // i
    {0x006A, "3237281807 30"},  // j
    {0x006B, "0006 3205 1436"},  // k
    {0x006C, "10202536"},  // l
    {0x006D, "0206 03122326 23324346"},  // m
    {0x006E, "0206 0312324346"},  // n
    {0x006F, "123243453616050312"},  // o
    {0x0070, "0208 0312324345361605"},  // p
    {0x0071, "4248 4332120305163645"},  // q
    {0x0072, "0206 04223243"},  // r
    {0x0073, "43321203143445361605"},  // s
    {0x0074, "10152636 0232"},  // t
    {0x0075, "0205163645 4246"},  // u
    {0x0076, "022642"},  // v
    {0x0077, "0216243642"},  // w
    {0x0078, "0246 4206"},  // x
    {0x0079, "0226 4218"},  // y
    {0x007A, "02420646"},  // z
    {0x0030, "103041453616050110 3115"},  // 0
    {0x0031, "112026 1636"},  // 1
    {0x0032, "01103041420646"},  // 2
    {0x0033, "01103041423313 334445361605"},  // 3
    {0x0034, "36300444"},  // 4
    {0x0035, "400003334445361605"},  // 5
    {0x0036, "30100105163645443303"},  // 6
    {0x0037, "004016"},  // 7
    {0x0038, "13020110304142331304051636454433"},  // 8
    {0x0039, "43130201103041453616"},  // 9
    {0x002E, "26"},  // full stop
    {0x002C, "2617"},  // comma
    {0x0021, "2024 26"},  // exclamation mark
    {0x003F, "0110304142332324 26"},  // question mark
    {0x003A, "22 26"},  // colon
    {0x003B, "22 2617"},  // semicolon
    {0x002D, "1333"},  // hyphen-minus
    {0x002B, "1333 2224"},  // plus sign
    {0x003D, "1232 1434"},  // equals sign
    {0x002A, "1135 3115 0333"},  // asterisk
    {0x002F, "4006"},  // solidus
    {0x005C, "0046"},  // reverse solidus
    {0x0028, "30212536"},  // left parenthesis
    {0x0029, "10212516"},  // right parenthesis
    {0x005B, "30202636"},  // left square bracket
    {0x005D, "10202616"},  // right square bracket
    {0x003C, "410345"},  // less-than sign
    {0x003E, "014305"},  // greater-than sign
    {0x0027, "2021"},  // apostrophe
    {0x0022, "1011 3031"},  // quotation mark
    {0x005F, "0747"},  // low line
    {0x0023, "1115 3135 0242 0444"},  // number sign
    {0x0025, "4006 01 45"},  // percent sign
    {0x0020, ""},  // space
}};

namespace {

struct ParsedFont {
  std::vector<StrokeGlyph> glyphs;        // parallel to kStrokeFontTable
  std::array<std::int16_t, 128> ascii{};  // table index per ASCII code, -1 when absent
  std::size_t question = 0;
};

const ParsedFont& parsed_font() {
  static const ParsedFont font = [] {
    ParsedFont f;
    f.ascii.fill(-1);
    f.glyphs.reserve(kStrokeFontTable.size());
    for (std::size_t i = 0; i < kStrokeFontTable.size(); ++i) {
      f.glyphs.push_back(parse_stroke_glyph(kStrokeFontTable[i].strokes));
      const char32_t c = kStrokeFontTable[i].character;
      // The first entry of a character wins, as a lookup in table order would.
      if (c < 128 && f.ascii[c] < 0) f.ascii[c] = static_cast<std::int16_t>(i);
      if (c == U'?' && f.ascii[c] == static_cast<std::int16_t>(i)) f.question = i;
    }
    return f;
  }();
  return font;
}

int glyph_digit(char c) {
  const int code = static_cast<unsigned char>(c);
  return code < 48 ? 0 : code - 48;
}

}  // namespace

StrokeGlyph parse_stroke_glyph(std::string_view text) {
  StrokeGlyph glyph;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t space = text.find(' ', i);
    const std::size_t end = space == std::string_view::npos ? text.size() : space;
    const std::string_view run = text.substr(i, end - i);
    if (run.size() >= 2) {
      for (std::size_t k = 0; k + 1 < run.size(); k += 2)
        glyph.points.push_back({glyph_digit(run[k]), glyph_digit(run[k + 1])});
      glyph.stroke_ends.push_back(static_cast<std::uint32_t>(glyph.points.size()));
    }
    i = end + 1;
  }
  return glyph;
}

const StrokeGlyph& stroke_glyph(char32_t c) {
  const ParsedFont& font = parsed_font();
  if (c < 128) {
    const std::int16_t index = font.ascii[c];
    return font.glyphs[index < 0 ? font.question : static_cast<std::size_t>(index)];
  }
  return font.glyphs[font.question];
}

}  // namespace olv
