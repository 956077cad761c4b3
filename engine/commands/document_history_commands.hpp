#pragma once
// Undo, redo and the undo settings of the session.
//
//   "edit.undo"       {document?} -> {"undone": label}   the active package by default
//   "edit.redo"       {document?} -> {"redone": label}
//   "edit.finish"     {}          -> null                closes every open undo group
//   "session.history" {undoLimit?: 1..10000} -> {"undoLimit": n}
//
// `document` must be a JSON unsigned integer (2.0 is refused); undo acts on
// that one package even when the availability check found steps elsewhere,
// failing with "nothing to undo in this package".
#include <expected>

#include "core/json.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

std::expected<Json, EngineError> handle_edit_undo(Session& session, const Json& args);
std::expected<Json, EngineError> handle_edit_redo(Session& session, const Json& args);
std::expected<Json, EngineError> handle_edit_finish(Session& session, const Json& args);
std::expected<Json, EngineError> handle_session_history(Session& session, const Json& args);

}  // namespace olv
