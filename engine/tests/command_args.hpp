#pragma once
// Command arguments for handler tests, from JSON text: a parse failure fails
// the test and gives null.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "core/json.hpp"

namespace olv::test {

inline Json args(std::string_view text) {
  auto j = parse_json(text);
  EXPECT_TRUE(j) << text;
  return j ? std::move(*j) : Json();
}

}  // namespace olv::test
