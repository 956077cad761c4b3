#pragma once
// Small helpers that many command files share. A file brings in the ones it
// uses with using-declarations (`using command_helpers::active_graph;`), so
// each has one definition however the files are compiled together.
#include <expected>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/command_error.hpp"
#include "engine/session.hpp"

namespace olv::command_helpers {

// A reply object from entries in any order.
inline Json object(std::vector<JsonObject::Entry> entries) { return Json(JsonObject::from_entries(std::move(entries))); }

// The package's active graph; a package without one fails with the graph
// lookup's error.
inline std::expected<Graph*, EngineError> active_graph(PackageState& p) {
  if (p.active_graph >= p.document.graphs.size()) return std::unexpected(no_graph(p.active_graph));
  return &p.document.graphs[p.active_graph];
}
inline std::expected<const Graph*, EngineError> active_graph(const PackageState& p) {
  if (p.active_graph >= p.document.graphs.size()) return std::unexpected(no_graph(p.active_graph));
  return &p.document.graphs[p.active_graph];
}
inline std::expected<const Graph*, EngineError> active_graph(const Session& s) { return active_graph(s.package); }

// The active graph, or null when the package has none.
inline const Graph* active_graph_or_null(const PackageState& p) {
  return p.active_graph < p.document.graphs.size() ? &p.document.graphs[p.active_graph] : nullptr;
}

}  // namespace olv::command_helpers
