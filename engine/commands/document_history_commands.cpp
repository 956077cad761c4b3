/*
 * Turns JSON arguments into calls on the session's edit history and its results into JSON replies;
 * undo and redo share one path, so their checks and failures stay alike.
 */
#include "engine/commands/document_history_commands.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/reply_records.hpp"
#include "engine/session.hpp"

namespace olv {
namespace {

std::expected<Json, EngineError> step_history(Session& session, const Json& json, bool forward) {
  const std::string_view command = forward ? "edit.redo" : "edit.undo";
  auto args = read_arguments<HistoryStepArgs>(command, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::uint64_t document_id = args->document.value_or(session.package.document_id);
  auto label = forward ? session.redo(document_id) : session.undo(document_id);
  if (!label) return std::unexpected(std::move(label.error()));
  // Two layers are checked: a failed call was passed on above, while a successful call holding no
  // label means there was no step to take.
  if (!*label)
    return std::unexpected(EngineError(
        command_error(command, forward ? "nothing to redo in this package" : "nothing to undo in this package")));
  JsonObject o;
  o.insert_or_assign(forward ? "redone" : "undone", Json(std::move(**label)));
  return Json(std::move(o));
}

}  // namespace

std::expected<Json, EngineError> handle_edit_undo(Session& session, const Json& args) {
  return step_history(session, args, false);
}

std::expected<Json, EngineError> handle_edit_redo(Session& session, const Json& args) {
  return step_history(session, args, true);
}

// The arguments go unread, so nothing in them can make this command fail.
std::expected<Json, EngineError> handle_edit_finish(Session& session, const Json&) {
  session.finish_edit_gesture();
  return Json();
}

std::expected<Json, EngineError> handle_session_history(Session& session, const Json& json) {
  // The argument record spells out 10000 itself; changing the session's maximum alone stops the
  // build here.
  static_assert(Session::kMaxUndoLimit == 10000);
  auto args = read_arguments<SessionHistoryArgs>("session.history", json);
  if (!args) return std::unexpected(std::move(args.error()));
  // The accepted range of 1 to 10000 fits 32 bits, so the cast loses nothing.
  if (args->undoLimit) session.set_undo_limit(static_cast<std::uint32_t>(*args->undoLimit));
  return to_json(HistorySettings{session.undo_limit()});
}

}  // namespace olv
