#pragma once
// The same JSON text read on the direct path (from its value tree) and on
// the buffered path (the value tree held back as content), with the
// expected messages of both.
#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "engine/json_args.hpp"

namespace olv::test {

template <class T>
std::expected<T, std::string> direct(std::string_view text) {
  auto j = parse_json(text);
  if (!j) return std::unexpected("parse: " + j.error());
  return read_json_value<T>(*j);
}

template <class T>
std::expected<T, std::string> buffered(std::string_view text) {
  auto j = parse_json(text);
  if (!j) return std::unexpected("parse: " + j.error());
  return read_content<T>(JsonIn(*j));
}

template <class T>
std::string error_of(const std::expected<T, std::string>& r) {
  return r ? std::string() : r.error();
}

// Buffered message the same as the direct one.
inline constexpr std::string_view kSame = "=";

// Expects `text` to fail with `on_direct` and `on_buffered` ("" reads).
template <class T>
void expect_read(std::string_view text, std::string_view on_direct, std::string_view on_buffered = kSame) {
  SCOPED_TRACE(text);
  EXPECT_EQ(error_of(direct<T>(text)), on_direct);
  EXPECT_EQ(error_of(buffered<T>(text)), on_buffered == kSame ? on_direct : on_buffered);
}

// Reads `text` on both paths, which must agree; the direct path's result.
template <class T>
T read_both(std::string_view text) {
  SCOPED_TRACE(text);
  auto d = direct<T>(text);
  auto b = buffered<T>(text);
  EXPECT_TRUE(d.has_value()) << d.error();
  EXPECT_TRUE(b.has_value()) << b.error();
  if (!d || !b) return T{};
  EXPECT_TRUE(*d == *b);
  return std::move(*d);
}

}  // namespace olv::test
