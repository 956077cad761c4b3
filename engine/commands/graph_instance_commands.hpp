#pragma once
// Graph instances: placing a graph of an open or library package as a node
// of the active graph (or of one of its function graphs), resolving an
// instance node back to the graph it stands for, and the check that keeps
// the graph dependencies of the open packages free of cycles.
#include <expected>
#include <string_view>

#include "core/json.hpp"
#include "core/package.hpp"
#include "engine/command_error.hpp"
#include "engine/session.hpp"

namespace olv {

// Whether (target key, target path) is reachable from (source key, source
// path) along instance references. Keys name packages: `source_key` is
// `source`, any other key the package of that text in `links`. References
// with an empty package stay in the package they are met in; bare
// "graph_instance" nodes are followed through their "graph" text.
bool instance_would_cycle(const PackageDocument& source, std::string_view source_key, std::string_view source_path,
                          std::string_view target_key, std::string_view target_path, const PackageLinks& links);

// graph.instance.add {graph, document?, package? ("sbs://..."), function?,
//   at?, snapToGrid?} -> {"id": new node id}; undo "Add graph instance".
std::expected<Json, EngineError> handle_graph_instance_add(Session& session, const Json& args);
// graph.instance.reference {id, function?} -> {"document": id or null,
//   "graph": index, "path": reference text}; changes nothing.
std::expected<Json, EngineError> handle_graph_instance_reference(Session& session, const Json& args);

}  // namespace olv
