#pragma once
// Command arguments for handler tests, from JSON text (a parse failure fails
// the test and gives null), and a command run through the session whose
// reply or failure comes back as text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "engine/session.hpp"

namespace olv::test {

inline Json args(std::string_view text) {
  auto j = parse_json(text);
  EXPECT_TRUE(j) << text;
  return j ? std::move(*j) : Json();
}

// The reply as compact JSON text, or the failure's text.
inline std::string run(Session& s, std::string_view id, std::string_view text = "{}") {
  auto r = s.execute_command(id, args(text));
  return r ? json_text(*r) : r.error().text();
}

}  // namespace olv::test
