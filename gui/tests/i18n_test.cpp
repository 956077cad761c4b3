/*
 * Checks the interface translation: the rows of the table, lookup through tr and tr_args, the
 * choice of a language code from a locale text, and the titles joined from a subject and a word.
 * The language flag is shared by the whole process, so tests that set it hold a LanguageScope,
 * which turns Arabic off again at the end of its block. The loaded translation map is shared too
 * and outlasts a test, so no test may assume that it starts unloaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "gui/i18n/i18n.hpp"
#include "gui/i18n/translation_table.hpp"

namespace olv::gui {
namespace i18n_test {

// A title made afresh.
std::string subject_title(std::string_view subject, std::string_view word) {
  std::string title;
  append_subject_title(title, subject, word);
  return title;
}

// Leaves the interface in English whatever a test did.
struct LanguageScope {
  // The code is passed on as given, without normalize_language, so a case can show what an
  // unnormalized code such as "AR" does.
  explicit LanguageScope(std::string_view code) { set_interface_language(code); }
  // This sets English outright instead of restoring the earlier language: an inner scope that ends
  // would leave an enclosing Arabic scope in English.
  ~LanguageScope() { set_arabic_active(false); }
};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// UTF-8 bytes from 0x80 up become where char is signed.
std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Returns the placeholders in order of appearance, braces included: "{name}: {count}" gives
// "{name}" and "{count}". An opening brace that is not closed ends the search.
std::vector<std::string> placeholders(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t open = s.find('{'); open != std::string_view::npos; open = s.find('{', open)) {
    const std::size_t close = s.find('}', open);
    if (close == std::string_view::npos) break;
    out.emplace_back(s.substr(open, close - open + 1));
    open = close + 1;
  }
  return out;
}

// One byte is proof enough: UTF-8 continuation bytes are 0x80..0xBF, so a byte in this range can't
// come from the inside of another character.
bool has_arabic_letter(std::string_view s) {
  // Arabic letters are U+0600..U+06FF: UTF-8 lead bytes 0xD8..0xDB.
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0xD8 && b <= 0xDB;
  });
}

TEST(TranslationTable, RowsAreUniqueOrderedAndKeepPlaceholders) {
  std::set<std::string_view> seen;
  // Texts that read the same in Arabic: names, formats and variables.
  const std::set<std::string_view> untranslated = {"$pos",  "$size",  "DirectX (Y-)", "OpenGL (Y+)",
                                                   "SVG",   "Float2", "Float3",       "Float4"};
  for (std::size_t i = 0; i < kTranslationTable.size(); ++i) {
    const TranslationRow& row = kTranslationTable[i];
    EXPECT_TRUE(seen.insert(row.english).second) << "twice: " << row.english;
    // Rows are ordered without regard to ASCII case. Equal neighbours are allowed here because two
    // texts may differ in case alone, while the set above still refuses exact repeats.
    if (i > 0) {
      EXPECT_LE(lowered(kTranslationTable[i - 1].english), lowered(row.english)) << row.english;
    }
    // The lists are compared as vectors, so a translation must keep the placeholders' order and
    // number as well as their names.
    EXPECT_EQ(placeholders(row.english), placeholders(row.translation)) << row.english;
    // A row that reads the same in both languages has to be listed above, or the letter check
    // reports it as left untranslated.
    if (untranslated.contains(row.english))
      EXPECT_EQ(row.translation, row.english);
    else
      EXPECT_TRUE(has_arabic_letter(row.translation)) << "left untranslated: " << row.english;
  }
  EXPECT_EQ(seen.size(), kTranslationRows);
  for (std::string_view about : {kAboutTagline, kAboutCredit}) EXPECT_TRUE(seen.contains(about)) << about;
}

TEST(Translate, LookupFollowsTheLanguageFlagAndMatchesExactly) {
  struct Case {
    const char* language;
    const char* english;
    const char* shown;
  };
  const Case cases[] = {
      {"ar", "Undo", "\u062A\u0631\u0627\u062C\u0639"},
      {"ar", "Redo", "\u0625\u0639\u0627\u062F\u0629"},
      {"ar", "File", "\u0645\u0644\u0641"},
      {"ar", "Help", "\u0645\u0633\u0627\u0639\u062F\u0629"},
      {"ar", "Graph...", "\u0645\u062E\u0637\u0637..."},
      {"ar", "Language", "\u0627\u0644\u0644\u063A\u0629"},
      {"ar", "OpenGL (Y+)", "OpenGL (Y+)"},
      // Labels of the Library, the Expose dialog and the Preferences.
      {"ar", "Favorites", "\u0627\u0644\u0645\u0641\u0636\u0644\u0629"},
      {"ar", "Function nodes", "\u0639\u0642\u062F \u0627\u0644\u062F\u0648\u0627\u0644"},
      {"ar", "{format} export isn't available yet",
       "\u062A\u0635\u062F\u064A\u0631 {format} \u063A\u064A\u0631 \u0645\u062A\u0627\u062D \u0628\u0639\u062F"},
      // Only "ar" exactly turns Arabic on.
      {"AR", "Undo", "Undo"},
      {"en", "Undo", "Undo"},
      {"ar_EG", "Undo", "Undo"},
      {"", "Undo", "Undo"},
      // Exact, case-sensitive, untrimmed matches only.
      {"ar", "undo", "undo"},
      {"ar", "Undo ", "Undo "},
      {"ar", "Graph\u2026", "Graph\u2026"},
      {"ar", "", ""},
      // Texts the table lacks stay English.
      {"ar", "Discard", "Discard"},
      {"ar", "Unsaved changes", "Unsaved changes"},
      {"ar", "Not available yet", "Not available yet"},
      {"ar", "Function Graph", "Function Graph"},
      {"ar", "Rename", "Rename"},
  };
  for (const Case& c : cases) {
    // The scope ends with each turn of the loop, so one case's language can't reach the next.
    LanguageScope lang(c.language);
    EXPECT_EQ(tr(c.english), c.shown) << c.language << " / " << c.english;
  }
}

TEST(Translate, MapIsBuiltOnceOnFirstArabicUseAndKept) {
  {
    // English never builds the map, and returns the very argument.
    LanguageScope en("en");
    // An earlier test in the same process may have loaded the map already, so the check is that
    // the state doesn't change, not that it is false.
    const bool before = translations_loaded();
    const std::string undo = "Undo";
    // Equal data pointers show that the result is a view of the argument and not a copy. The
    // argument must therefore outlive the result, which is why it is a named string here.
    EXPECT_EQ(tr(undo).data(), undo.data());
    EXPECT_EQ(translations_loaded(), before);
  }
  {
    LanguageScope ar("ar");
    EXPECT_NE(tr("Cancel"), "Cancel");
    EXPECT_TRUE(translations_loaded());
    // A repeated call after loading must leave the map usable: the lookups at the end of the test
    // run after it.
    init_translations();
    // Every row has a text of its own: the map holds one entry per row.
    std::set<std::string_view> english;
    for (const TranslationRow& row : kTranslationTable) english.insert(row.english);
    EXPECT_EQ(english.size(), kTranslationRows);
  }
  LanguageScope en("en");
  EXPECT_TRUE(translations_loaded());  // back in English the map stays
  // tr follows the language flag, while find_translation below reads the map even though the
  // interface is English.
  EXPECT_EQ(tr("Cancel"), "Cancel");
  // Every row is found under its own text.
  for (const TranslationRow& row : kTranslationTable) EXPECT_EQ(find_translation(row.english), row.translation);
}

TEST(Language, NormalizedFromLocaleTexts) {
  struct Case {
    const char* locale;
    const char* code;
  };
  // The text before the first '_', '.', '-' or '@' decides, in either case: "ar_EG.UTF-8" gives
  // "ar". "ara" is longer than the code and "_ar" has nothing before its separator, so both fall
  // back to English.
  const Case cases[] = {
      {"ar", "ar"},         {"AR", "ar"},    {"aR", "ar"},          {"ar_EG.UTF-8", "ar"}, {"ar-SA", "ar"},
      {"ar.UTF-8", "ar"},   {"ar@latin", "ar"}, {"C", "en"},         {"_ar", "en"},         {".ar", "en"},
      {"-ar", "en"},        {"@ar", "en"},   {"", "en"},            {"en_US.UTF-8", "en"}, {"de_DE", "en"},
      {"ara", "en"},        {"a", "en"},     {"arabic", "en"},      {"POSIX", "en"},
  };
  for (const Case& c : cases) {
    const std::string_view code = normalize_language(c.locale);
    EXPECT_EQ(code, c.code) << '"' << c.locale << '"';
    EXPECT_TRUE(std::any_of(LANGUAGES.begin(), LANGUAGES.end(), [&](const auto& l) { return l.code == code; }));
  }
}

TEST(TranslateArgs, PlaceholdersReplacedByName) {
  struct Case {
    const char* text;
    std::vector<TrArg> args;
    const char* result;
  };
  // A brace that opens no known placeholder is plain text, and scanning goes on right behind it:
  // in "{unknown {name}}" the first brace is copied, "{name}" becomes "x" and the last brace
  // stays. A placeholder without an argument is kept as written.
  const Case cases[] = {
      {"{name}: {count} entries", {{"name", "Recent"}, {"count", 3}}, "Recent: 3 entries"},
      {"{name}: {count} entries", {{"name", "Recent"}}, "Recent: {count} entries"},
      {"{{name}", {{"name", "x"}}, "{x"},
      {"tail {", {{"name", "x"}}, "tail {"},
      {"{name} and {", {{"name", "x"}}, "x and {"},
      {"{name", {{"name", "x"}}, "{name"},
      {"{unknown {name}}", {{"name", "x"}}, "{unknown x}"},
      {"{a}{a}", {{"a", "1"}, {"a", "2"}}, "11"},  // the first pair wins
      {"[{}]", {{"", "e"}}, "[e]"},
      {"{n} px at {s}x", {{"n", 1024u}, {"s", 1.5}}, "1024 px at 1.5x"},
      {"{value} stays", {}, "{value} stays"},
      {"", {{"a", "1"}}, ""},
      {"{name}", {{"name", "{name}"}}, "{name}"},  // values are not scanned again
  };
  for (const Case& c : cases) EXPECT_EQ(tr_args(c.text, c.args), c.result) << c.text;
}

TEST(TranslateArgs, TranslatesBeforeSubstituting) {
  LanguageScope ar("ar");
  // The table is searched for the pattern with its placeholder still in it; a text with "PNG"
  // already filled in would find no row. The second pattern has no row, so its English text is
  // filled in.
  EXPECT_EQ(tr_args("{format} export isn't available yet", {{"format", "PNG"}}),
            "\u062A\u0635\u062F\u064A\u0631 PNG \u063A\u064A\u0631 \u0645\u062A\u0627\u062D \u0628\u0639\u062F");
  EXPECT_EQ(tr_args("Opened {path}", {{"path", "a.sbs"}}), "Opened a.sbs");
}

TEST(SubjectTitle, TheWordKeepsItsPlaceWhateverTheSubjectsScript) {
  // These are Unicode isolates: the first takes its direction from its content, the second is
  // right-to-left, and the third closes either. They keep the digit at the end of the Arabic
  // subject from being reordered with the separator and the word.
  const std::string fsi = "\u2068", rli = "\u2067", pdi = "\u2069";
  const std::string cube = "\u0645\u0643\u0639\u0628 3";  // Arabic ending in a digit
  const std::string view = "\u0627\u0644\u0639\u0631\u0636";
  struct Case {
    std::string subject, word, title;
  };
  // Two Latin parts get no marks. An Arabic subject before a Latin word is isolated alone; an
  // Arabic word puts the whole title in a right-to-left isolate, with the subject isolated inside
  // it. A blank subject leaves the word by itself.
  for (const Case& c : {
           Case{"wood", "Properties", "wood - Properties"},
           Case{"", "Properties", "Properties"},
           Case{" \t", "2D View", "2D View"},
           Case{cube, "3D View", fsi + cube + pdi + " - 3D View"},
           Case{cube, view, rli + fsi + cube + pdi + " - " + view + pdi},
           Case{"g1", view, rli + fsi + "g1" + pdi + " - " + view + pdi},
       })
    EXPECT_EQ(subject_title(c.subject, c.word), c.title) << c.subject << " / " << c.word;
  // A name of a million characters gives a title of a few hundred bytes,
  // cut before a character (here a two-byte one), ending in "…".
  const std::string long_name = "a" + std::string(1'000'000, ' ') + "\u00e9\u00e9";
  std::string many_e;
  for (int k = 0; k < 300; ++k) many_e += "\u00e9";
  EXPECT_EQ(subject_title(many_e, "Properties"), many_e.substr(0, kTitleSubjectBytes) + "\u2026 - Properties");
  // The leading one-byte "x" shifts each two-byte character to an odd offset, so the limit now
  // splits one and the cut moves back by a byte.
  const std::string odd = "x" + many_e;  // the cut falls inside a character
  EXPECT_EQ(subject_title(odd, "Graph"), odd.substr(0, kTitleSubjectBytes - 1) + "\u2026 - Graph");
  // The 16 spare bytes cover the three of "…" and the eight of " - Graph".
  EXPECT_LE(subject_title(long_name, "Graph").size(), kTitleSubjectBytes + 16);
  // The first letter with a direction decides: the bracket is passed over, the "D" of "3D" settles
  // it as left-to-right, and a text without letters counts as not right-to-left.
  EXPECT_TRUE(starts_right_to_left("(" + view));
  EXPECT_FALSE(starts_right_to_left("3D " + view));
  EXPECT_FALSE(starts_right_to_left("12 - "));
}

}  // namespace i18n_test
}  // namespace olv::gui
