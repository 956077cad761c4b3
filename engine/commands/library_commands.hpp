#pragma once
// The library panel's commands. The entry list is built afresh on every call
// from the session's library and the active package's dependencies, so an
// entry id stays valid only while neither changes.
//
//   "library.tree"   {filter?, category?, canvas?} -> {"categories", "entries", "layouts"}
//   "library.add"    {entry, at?, snapToGrid?, function?, pattern?} -> {"entry": id, "result": reply}
//   "library.reload" {} -> {"available", "entries", "layouts"}
//   "library.list"   {filter?, category?} -> [node definition, ...]
//
// library.add creates nothing itself: it runs the command that makes the
// entry's kind of item (graph.node.add, graph.instance.add,
// graph.function.edit, graph.pattern.edit, library.function.add,
// graph.comment.add, graph.frame.add, graph.pin.add) through the
// dispatcher, whose errors come back unchanged.
#include <expected>

#include "core/json.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;
struct LibraryEntry;

// One entry as the tree lists it: "id", "label", "category", "description",
// "type", the payload of its kind, "canvas", and "missing" and "warning"
// when the entry has them.
Json library_entry_to_json(LibraryEntry entry);

std::expected<Json, EngineError> handle_library_tree(Session& session, const Json& args);
std::expected<Json, EngineError> handle_library_add(Session& session, const Json& args);
std::expected<Json, EngineError> handle_library_reload(Session& session, const Json& args);
std::expected<Json, EngineError> handle_library_list(Session& session, const Json& args);

}  // namespace olv
