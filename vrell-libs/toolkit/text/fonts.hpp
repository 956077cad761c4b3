#pragma once
// Font definitions: named fonts (file bytes, or the toolkit's drawn icons)
// and the two families, each an ordered fallback chain of font names. A
// character is drawn with the first font of its family's chain that has a
// glyph for it; when none has, a replacement box is drawn.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrell::tk::text {

enum class LogLevel : std::uint8_t { Info, Warning };
// Where the text engine's log records go; none by default.
using LogFn = std::function<void(LogLevel, std::string_view)>;

// Inclusive code point range.
using CodeRange = std::pair<char32_t, char32_t>;

struct FontData {
  std::string name;
  // The file's bytes; empty for the drawn icon font.
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  // Face index inside the file.
  int index = 0;
  // The toolkit's drawn icons (private-use code points) instead of a file.
  bool icons = false;
  // Code points this font is never used for, even when the file has glyphs
  // for them.
  std::vector<CodeRange> excluded;
};

struct FontDefinitions {
  std::vector<FontData> fonts;
  std::vector<std::string> proportional;
  std::vector<std::string> monospace;
  // The strong (bold) family; empty: the proportional one.
  std::vector<std::string> strong;

  // The toolkit's built-in set: the text font "text" (proportional) and
  // "mono" (monospace) read from the system's DejaVu files, with the drawn
  // icons "icons" as the second font of the proportional family; the
  // strong family is "text-bold" (DejaVu Sans Bold) before the
  // proportional family's fonts. The text
  // fonts are used for the Latin, Greek and Cyrillic scripts and symbols, not
  // for Arabic, which comes from a fallback font of its own. A file that
  // cannot be read is left out with a log line.
  static FontDefinitions defaults(const LogFn& log = {});

  // Adds (or replaces) a font by name.
  void add(FontData font);
  // Appends a font's name as the last font of every family.
  void append_to_both(const std::string& name);
};

// Reads a whole font file; none when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_font_file(const std::string& path);

// ---- the Arabic system font ----

struct FontCandidate {
  std::string path;
  int index = 0;
};

// The fixed search list, in order.
std::vector<FontCandidate> arabic_font_candidates();

// Searches the candidates in order: the first that is a regular file of 1
// byte to 128 MiB whose content can be read is taken (logged as "UI font
// fallback for Arabic: {path}"). Others are skipped silently. None when no
// candidate is taken.
std::optional<FontData> find_arabic_font(std::span<const FontCandidate> candidates, const LogFn& log);

// The name the Arabic fallback is registered under.
inline constexpr std::string_view kArabicFontName = "script-Arab";

class FontText;

// Installs the Arabic fallback once it is needed: while `wanted` (the
// interface language is Arabic, or the language list is on screen) and the
// set is not installed yet, searches the candidates (warning "no font found
// for Arabic text; system fonts may show boxes" when none is taken, and
// trying again at the next call), then appends "script-Arab" to both
// families of the backend's definitions. Once installed it stays.
class ArabicFontInstaller {
 public:
  explicit ArabicFontInstaller(std::vector<FontCandidate> candidates = arabic_font_candidates())
      : candidates_(std::move(candidates)) {}
  void update(FontText& backend, bool wanted, const LogFn& log);
  bool installed() const { return installed_; }

 private:
  std::vector<FontCandidate> candidates_;
  std::optional<FontData> fallback_;
  bool installed_ = false;
};

}  // namespace vrell::tk::text
