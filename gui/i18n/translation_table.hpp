#pragma once
// The built-in translation table: English interface texts and their Arabic
// translations, compiled into the program.
#include <array>
#include <cstddef>
#include <string_view>

namespace olv::gui {

struct TranslationRow {
  std::string_view english;
  std::string_view translation;
};

inline constexpr std::size_t kTranslationRows = 405;
extern const std::array<TranslationRow, kTranslationRows> kTranslationTable;

// The About window's two sentences, which the table translates.
inline constexpr std::string_view kAboutTagline = "Node-based procedural material authoring, written in C++.";
inline constexpr std::string_view kAboutCredit = "An open-source Olvenic project, made together with its community.";

}  // namespace olv::gui
