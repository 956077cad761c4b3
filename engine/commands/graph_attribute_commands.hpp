#pragma once
// Descriptive data of explorer items in any open package (the active one or
// a parked one named by "document"): a graph's attribute texts and name, a
// folder's description and last segment.
#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "core/cow_vector.hpp"
#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/command_error.hpp"
#include "engine/graph_references.hpp"

namespace olv {

class Session;

// Sets the attribute texts of graph `index` that `args` carries (label,
// category, description, author, authorUrl, tags, group, userData, in that
// order; each must be text). Keys before a refused one stay set: the caller
// rolls the edit back.
std::expected<void, EngineError> apply_graph_attributes(std::size_t index, const Json& args, CowVector<Graph>& graphs);
// Names graph `index` `name` and re-points the references `renames` lists.
// {"name": name}.
std::expected<Json, EngineError> rename_graph_in_document(CowVector<Graph>& graphs, std::size_t index,
                                                          std::string name, const GraphRenames& renames);

// The "document" (absent or null: the active package; else an integer) and
// "folder" arguments of the folder commands, the folder checked to exist.
std::expected<std::pair<std::uint64_t, std::string>, CommandError> resolve_folder_arg(const Session& session,
                                                                                      const Json& args);

// graph.attributes {graph?, document?, label?, ...} -> null
// graph.rename {name, graph?, document?} -> {"name": new name}
// folder.attributes {folder, document?, identifier?, description?} -> {"folder": final path}
// folder.properties {folder, document?} -> {"description", "document", "folder", "identifier", "reserved"}
std::expected<Json, EngineError> handle_graph_attributes(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_rename(Session& session, const Json& args);
std::expected<Json, EngineError> handle_folder_attributes(Session& session, const Json& args);
std::expected<Json, EngineError> handle_folder_properties(Session& session, const Json& args);

}  // namespace olv
