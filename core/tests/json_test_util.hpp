#pragma once
// Reading helpers for the record tests: the same JSON text read as a value
// tree and straight from text (whose messages carry a position suffix).
#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/json_record.hpp"

namespace olv::test {

// Whether a message is one line of words followed by the position of
// JSON text, " at line {l} column {c}" (both whole numbers).
inline bool placed_in_text(std::string_view m) {
  const auto at = m.rfind(" at line ");
  if (at == std::string_view::npos || at == 0) return false;
  if (m.substr(0, at).find_first_of("\n\r") != std::string_view::npos) return false;
  std::size_t i = at + std::string_view(" at line ").size();
  auto number = [&] {
    const std::size_t start = i;
    while (i < m.size() && m[i] >= '0' && m[i] <= '9') ++i;
    return i > start;
  };
  if (!number() || m.substr(i, 8) != " column ") return false;
  i += 8;
  return number() && i == m.size();
}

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
