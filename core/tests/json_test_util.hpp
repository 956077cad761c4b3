#pragma once
// Reading helpers for the record tests: the same JSON text read as a value
// tree and straight from text (whose messages carry a position suffix).
#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/json_record.hpp"

namespace olv::test {

inline std::string strip_position(std::string m) {
  const auto at = m.rfind(" at line ");
  if (at != std::string::npos) m.erase(at);
  return m;
}

template <class T>
std::expected<T, std::string> read_tree(std::string_view text) {
  auto j = parse_json(text);
  if (!j) return std::unexpected("parse: " + j.error());
  return from_json<T>(*j);
}

template <class T>
std::expected<T, std::string> read_text(std::string_view text) {
  auto r = from_json_text<T>(text);
  if (!r) return std::unexpected(strip_position(r.error()));
  return r;
}

template <class T>
std::string error_of(const std::expected<T, std::string>& r) {
  return r ? std::string("<ok>") : r.error();
}

}  // namespace olv::test
