#pragma once
// Interface languages and the lookup of the texts shown to the user. The
// GUI is written with English texts; `tr` replaces one by its translation
// while the interface language is Arabic and the table has it, and returns
// it unchanged otherwise. Engine messages never go through here.
#include <array>
#include <concepts>
#include <cstddef>
#include <charconv>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace olv::gui {

struct Language {
  std::string_view code;
  std::string_view native_name;
  std::string_view english_name;
  // Whether the built-in translation table serves it (English needs none).
  bool has_table;
};

inline constexpr std::array<Language, 2> LANGUAGES = {{
    {"en", "English", "English", false},
    {"ar", "\u0627\u0644\u0639\u0631\u0628\u064a\u0629", "Arabic", true},
}};

// One of the codes of LANGUAGES for a locale text such as "ar_EG.UTF-8":
// the part before the first '-', '.', '@' or '_', ASCII-lowercased, is
// "ar" → "ar"; everything else (an empty part included) → "en".
std::string_view normalize_language(std::string_view locale) noexcept;

// The process-wide Arabic-active flag read by `tr`.
void set_arabic_active(bool active) noexcept;
bool arabic_active() noexcept;
// Sets the flag from a stored language: on exactly for "ar".
void set_interface_language(std::string_view language) noexcept;

// Builds the map from English text to translation once per process (safe
// when threads race; later calls return at once).
void init_translations();
// Whether the map was built.
bool translations_loaded() noexcept;
// The translation of an English text (exact, case-sensitive); builds the
// map when needed. None when the table lacks the text.
std::optional<std::string_view> find_translation(std::string_view english);

// The text to show for an English text. The result lives as long as the
// program (a table text) or as long as the argument.
std::string_view tr(std::string_view english);

// One named value for `tr_args`: texts and numbers, written as text.
struct TrArg {
  std::string_view name;
  std::string value;

  TrArg(std::string_view n, std::string_view v) : name(n), value(v) {}
  TrArg(std::string_view n, const char* v) : name(n), value(v) {}
  TrArg(std::string_view n, const std::string& v) : name(n), value(v) {}
  template <typename N>
    requires(std::integral<N> || std::floating_point<N>)
  TrArg(std::string_view n, N v) : name(n) {
    // Shortest text that reads back as the same number.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    value.assign(buf, r.ptr);
  }
};

// `tr` of the text with every "{name}" whose name a pair has replaced by
// that pair's value (the first match wins). An unknown placeholder stays as
// written, and a "{" with no "}" after it is kept with the rest of the text;
// there is no escape, so "{{name}" gives "{" and the value.
std::string tr_args(std::string_view english, std::span<const TrArg> args);
std::string tr_args(std::string_view english, std::initializer_list<TrArg> args);

// A panel title: a subject (a graph, node or mesh name, any script) and a
// translated word joined by " - ", or the word alone when the subject is
// blank. When either holds right-to-left text, the subject is isolated so
// that its direction cannot reorder the word (a name ending in digits next
// to "3D View"), and a right-to-left word makes the whole title read right
// to left. Titles of left-to-right text only get no direction marks. The
// title is appended to `out` (a frame that makes it again in the same
// string needs no new room for it).
void append_subject_title(std::string& out, std::string_view subject, std::string_view word);
// The part of a title's subject a tab or a window title can show: the
// whole text up to kTitleSubjectBytes, else its first kTitleSubjectBytes at
// most, cut before a character (append_subject_title then ends it with "…"). A
// name of millions of characters costs a title no more than this.
inline constexpr std::size_t kTitleSubjectBytes = 256;
std::string_view title_subject(std::string_view subject);
// Whether the first strongly directed letter of `text` is a right-to-left
// one (Hebrew, Arabic and their presentation forms).
bool starts_right_to_left(std::string_view text);

}  // namespace olv::gui
