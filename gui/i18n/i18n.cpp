/*
 * Chooses the interface language, replaces English texts by their translations and joins titles
 * that mix writing directions. The language flag and the translation map are process-wide: the
 * first lookup builds the map, and after that it is read without a lock. `tr` tests the flag
 * first, so showing English never builds the map, and `tr_args` fills placeholders in whatever
 * `tr` returned. The title functions use neither and expect a word that is already translated.
 */
#include "gui/i18n/i18n.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <unordered_map>

#include "core/siphash.hpp"
#include "core/text.hpp"
#include "gui/i18n/translation_table.hpp"

namespace olv::gui {
namespace i18n_lookup {

// Keyed SipHash-1-3 of the text's bytes followed by one 0xFF byte, under
// keys drawn when the map is built.
struct KeyedTextHash {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  std::size_t operator()(std::string_view s) const noexcept {
    SipHasher13 h(k0, k1);
    h.write(s);
    const unsigned char end = 0xFF;
    h.write(&end, 1);
    return static_cast<std::size_t>(h.finish());
  }
};

using TranslationMap = std::unordered_map<std::string_view, std::string_view, KeyedTextHash>;

std::atomic<bool> g_arabic{false};
std::atomic<bool> g_loaded{false};
std::once_flag g_once;
// Built once, then only read; both texts borrow the static table.
const TranslationMap* g_map = nullptr;

void build_map() {
  std::random_device rd;
  KeyedTextHash hash;
  // random_device yields 32 bits a call, so each 64-bit key takes two. The keys must be set before
  // the map is made, because the map keeps its own copy of the hash.
  hash.k0 = (static_cast<std::uint64_t>(rd()) << 32) | rd();
  hash.k1 = (static_cast<std::uint64_t>(rd()) << 32) | rd();
  // Never freed, so lookups made while the program shuts down still find it.
  auto* map = new TranslationMap(0, hash);
  map->reserve(kTranslationTable.size());
  // A text listed twice takes the later row.
  for (const TranslationRow& row : kTranslationTable) map->insert_or_assign(row.english, row.translation);
  g_map = map;
  // Stored last and with release order: a thread that reads true through the acquire load also
  // sees g_map and all its rows.
  g_loaded.store(true, std::memory_order_release);
}

}  // namespace i18n_lookup

std::string_view normalize_language(std::string_view locale) noexcept {
  // Without a separator find_first_of returns npos and the whole text is the head: "AR" becomes
  // "ar", while "ara" has three bytes and becomes "en".
  const std::string_view head = locale.substr(0, locale.find_first_of("-.@_"));
  if (head.size() != 2) return "en";
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(head[0]) == 'a' && lower(head[1]) == 'r' ? "ar" : "en";
}

// Relaxed order is enough, since no other data is published through this flag.
void set_arabic_active(bool active) noexcept { i18n_lookup::g_arabic.store(active, std::memory_order_relaxed); }

bool arabic_active() noexcept { return i18n_lookup::g_arabic.load(std::memory_order_relaxed); }

void set_interface_language(std::string_view language) noexcept { set_arabic_active(language == "ar"); }

void init_translations() {
  // Once the map is built a lookup needs no more than this load.
  if (translations_loaded()) return;
  // Threads that arrive during the build wait here, so g_map is set for all of them on return.
  std::call_once(i18n_lookup::g_once, i18n_lookup::build_map);
}

bool translations_loaded() noexcept { return i18n_lookup::g_loaded.load(std::memory_order_acquire); }

std::optional<std::string_view> find_translation(std::string_view english) {
  init_translations();
  const auto it = i18n_lookup::g_map->find(english);
  if (it == i18n_lookup::g_map->end()) return std::nullopt;
  return it->second;
}

std::string_view tr(std::string_view english) {
  if (!arabic_active()) return english;
  if (auto t = find_translation(english)) return *t;
  return english;
}

std::string tr_args(std::string_view english, std::span<const TrArg> args) {
  const std::string_view text = tr(english);
  // Without arguments no braces are examined.
  if (args.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    out.append(text, pos, open - pos);
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) {
      pos = open;  // the rest, this brace included, as it is
      break;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const TrArg* hit = nullptr;
    for (const TrArg& a : args) {
      if (a.name == name) {
        hit = &a;
        break;
      }
    }
    if (hit != nullptr) {
      // The value is appended without being scanned again, so braces inside it stay as they are.
      out += hit->value;
      pos = close + 1;
    } else {
      out += '{';
      // Steps past this brace only, so a later one can still open a placeholder. In "{{n}" the
      // first name read is "{n", which is unknown; the scan resumes at the second brace and finds
      // "n".
      pos = open + 1;
    }
  }
  // Adds the text after the last placeholder, and the unclosed remainder when the loop broke off.
  if (pos < text.size()) out.append(text, pos);
  return out;
}

std::string tr_args(std::string_view english, std::initializer_list<TrArg> args) {
  return tr_args(english, std::span<const TrArg>(args.begin(), args.size()));
}

namespace {

enum class Strong : std::uint8_t { None, Left, Right };

Strong strong_direction(char32_t c) {
  // Must come before the left-to-right ranges, since 0x0590 to 0x08FF also lies inside 0x00C0 to
  // 0x2000. Digits, spaces and ASCII punctuation match no range and have no direction.
  if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
    return Strong::Right;
  if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return Strong::Left;
  // Latin, Greek, Cyrillic and the other scripts written left to right,
  // without the general punctuation and symbol blocks.
  if (c >= 0x00C0 && c < 0x2000 && c != 0x00D7 && c != 0x00F7) return Strong::Left;
  if (c >= 0x3040 && c < 0xFB1D) return Strong::Left;
  return Strong::None;
}

bool has_right_to_left(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char u = decode_utf8(text, i);
    // A length of 0 would leave i where it is and loop forever, so it ends the scan.
    if (u.length == 0) return false;
    if (strong_direction(u.code) == Strong::Right) return true;
    i += u.length;
  }
  return false;
}

constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kRightToLeftIsolate = "\u2067";
constexpr std::string_view kPopIsolate = "\u2069";

}  // namespace

bool starts_right_to_left(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char u = decode_utf8(text, i);
    if (u.length == 0) return false;
    if (const Strong d = strong_direction(u.code); d != Strong::None) return d == Strong::Right;
    i += u.length;
  }
  return false;
}

std::string_view title_subject(std::string_view subject) {
  if (subject.size() <= kTitleSubjectBytes) return subject;
  // Longer than the limit, so subject[end] exists. The loop steps back over UTF-8 continuation
  // bytes: a three-byte character at 255 to 257 moves the cut from 256 to 255 and is dropped
  // whole.
  std::size_t end = kTitleSubjectBytes;
  while (end > 0 && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80) --end;
  return subject.substr(0, end);
}

void append_subject_title(std::string& out, std::string_view whole, std::string_view word) {
  // A cut subject is its head and "…", appended as two pieces.
  const bool cut = whole.size() > kTitleSubjectBytes;
  const std::string_view head = cut ? title_subject(whole) : whole;
  const std::string_view tail = cut ? std::string_view("\u2026") : std::string_view();
  // A cut subject is never taken for blank, even if the part kept is only spaces.
  if (tail.empty() && trim_unicode(head).empty()) {
    out.append(word);
    return;
  }
  if (!has_right_to_left(head) && !has_right_to_left(word)) {
    out.append(head).append(tail).append(" - ").append(word);
    return;
  }
  // The outer isolate opens before the subject's and closes after it, so the two pairs nest. The
  // subject's own isolate takes its direction from its first strong letter.
  const bool rtl = starts_right_to_left(word);
  if (rtl) out.append(kRightToLeftIsolate);
  out.append(kFirstStrongIsolate).append(head).append(tail).append(kPopIsolate).append(" - ").append(word);
  if (rtl) out.append(kPopIsolate);
}

}  // namespace olv::gui
