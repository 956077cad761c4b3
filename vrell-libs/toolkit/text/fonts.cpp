/*
 * Builds the font set the text engine starts with and adds a fallback font for Arabic on demand.
 * Fonts and family chains are tied together by name alone, so a chain entry means nothing until a
 * font of that name is in the list. The default text fonts are barred from the Arabic ranges,
 * which leaves those characters to the fallback that the installer finds, keeps, and puts at the
 * end of the chains.
 */
#include "vrell-libs/toolkit/text/fonts.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "vrell-libs/toolkit/text/font_text.hpp"

namespace vrell::tk::text {
namespace {

// Without these exclusions a text font holding Arabic glyphs would win, being earlier in the
// chain. The bar belongs to the FontData, not the file, so DejaVuSans.ttf can still serve as the
// Arabic fallback.
constexpr std::array<CodeRange, 5> kArabic{{
    {0x0600, 0x06FF},
    {0x0750, 0x077F},
    {0x08A0, 0x08FF},
    {0xFB50, 0xFDFF},
    {0xFE70, 0xFEFF},
}};

constexpr std::uint64_t kMaxFallbackBytes = 134'217'728;  // 128 MiB

void log_to(const LogFn& log, LogLevel level, std::string_view text) {
  if (log) log(level, text);
}

std::optional<FontData> file_font(std::string name, const std::string& path, const LogFn& log) {
  auto bytes = read_font_file(path);
  if (!bytes) {
    log_to(log, LogLevel::Warning, "font file " + path + " could not be read; font \"" + name + "\" left out");
    return std::nullopt;
  }
  FontData f;
  f.name = std::move(name);
  f.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  return f;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_font_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 65536> buf;
  bool ok = true;
  for (;;) {
    const std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
    // A short read means end of file or an error, and ferror tells them apart. A 70000-byte file
    // takes reads of 65536 and 4464 bytes; an empty file gives an empty vector, not nullopt.
    if (n < buf.size()) {
      ok = std::ferror(f) == 0;
      break;
    }
  }
  std::fclose(f);
  if (!ok) return std::nullopt;
  return out;
}

FontDefinitions FontDefinitions::defaults(const LogFn& log) {
  FontDefinitions d;
  const std::vector<CodeRange> no_arabic(kArabic.begin(), kArabic.end());
  if (auto f = file_font("text", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", log)) {
    f->excluded = no_arabic;
    d.fonts.push_back(std::move(*f));
    d.proportional.push_back("text");
  }
  FontData icons;
  icons.name = "icons";
  icons.icons = true;
  d.fonts.push_back(std::move(icons));
  d.proportional.push_back("icons");
  if (auto f = file_font("mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", log)) {
    f->excluded = no_arabic;
    d.fonts.push_back(std::move(*f));
    d.monospace.push_back("mono");
  }
  if (auto f = file_font("text-bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", log)) {
    f->excluded = no_arabic;
    d.fonts.push_back(std::move(*f));
    d.strong.push_back("text-bold");
  }
  // Runs after the proportional chain is complete. With every file readable the result is
  // text-bold, text, icons; the icons entry is unconditional, so this family is not empty.
  for (const std::string& n : d.proportional) d.strong.push_back(n);
  return d;
}

void FontDefinitions::add(FontData font) {
  for (FontData& f : fonts) {
    if (f.name == font.name) {
      // Replacing in place leaves the chains valid, since they refer to the font by name.
      f = std::move(font);
      return;
    }
  }
  fonts.push_back(std::move(font));
}

void FontDefinitions::append_to_both(const std::string& name) {
  proportional.push_back(name);
  monospace.push_back(name);
  // An empty strong chain stands for the proportional one. Adding a name to it would turn it into
  // a chain of that single font.
  if (!strong.empty()) strong.push_back(name);
}

std::vector<FontCandidate> arabic_font_candidates() {
  return {
      {"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf", 0},
      {"/usr/share/fonts/noto/NotoSansArabic-Regular.ttf", 0},
      {"/usr/share/fonts/google-noto/NotoSansArabic-Regular.ttf", 0},
      {"/usr/local/share/fonts/noto/NotoSansArabic-Regular.ttf", 0},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
      {"/usr/share/fonts/dejavu/DejaVuSans.ttf", 0},
      {"/usr/local/share/fonts/dejavu/DejaVuSans.ttf", 0},
  };
}

std::optional<FontData> find_arabic_font(std::span<const FontCandidate> candidates, const LogFn& log) {
  for (const FontCandidate& c : candidates) {
    struct stat st {};
    if (::stat(c.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_size < 1 || static_cast<std::uint64_t>(st.st_size) > kMaxFallbackBytes) continue;
    auto bytes = read_font_file(c.path);
    // The size is checked again because the file may have changed since stat.
    if (!bytes || bytes->empty() || bytes->size() > kMaxFallbackBytes) continue;
    FontData f;
    f.name = std::string(kArabicFontName);
    f.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    f.index = c.index;
    log_to(log, LogLevel::Info, "UI font fallback for Arabic: " + c.path);
    return f;
  }
  return std::nullopt;
}

void ArabicFontInstaller::update(FontText& backend, bool wanted, const LogFn& log) {
  if (!wanted || installed_) return;
  // A found font is kept in the member, while a failed search leaves it empty so that the next
  // wanted call searches again.
  if (!fallback_) {
    fallback_ = find_arabic_font(candidates_, log);
    if (!fallback_) {
      log_to(log, LogLevel::Warning, "no font found for Arabic text; system fonts may show boxes");
      return;
    }
  }
  FontDefinitions defs = backend.definitions();
  defs.add(*fallback_);
  const std::string name(kArabicFontName);
  // Old entries go first, so that the name ends up once in a chain and in last place.
  std::erase(defs.proportional, name);
  std::erase(defs.monospace, name);
  std::erase(defs.strong, name);
  defs.append_to_both(name);
  backend.set_definitions(std::move(defs));
  installed_ = true;
}

}  // namespace vrell::tk::text
