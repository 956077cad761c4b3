#include <gtest/gtest.h>

#include <string>

#include "engine/library_labels.hpp"

namespace olv {
namespace library_labels_test {

TEST(LibraryLabels, CapitalizeFirst) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"blur", "Blur"},
      {"Blur", "Blur"},
      {"3d view", "3d view"},
      {"\xC3\x9F" "e", "SSe"},              // sharp s
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"},  // é -> É, the rest unchanged
      {"\xC2\xAA", "\xC2\xAA"},              // below U+00B5: unchanged
      {"\xFF" "abc", "\xFF" "abc"},          // not UTF-8: unchanged
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(capitalize_first(in), out) << in;
}

}  // namespace library_labels_test
}  // namespace olv
