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
#include <cstdint>
#include <expected>
#include <optional>

#include "core/json.hpp"
#include "engine/command_error.hpp"
#include "engine/command_args.hpp"

namespace olv {

class Session;

// edit.undo and edit.redo: the package (default the active one).
struct HistoryStepArgs {
  std::optional<std::uint64_t> document;
};
template <>
struct JsonRecord<HistoryStepArgs> {
  static constexpr std::string_view name = "HistoryStepArgs";
  static constexpr std::string_view summary = "defaults to the active package";
  static constexpr auto fields = std::tuple{
      arg_field<UIntArg<"document must be an unsigned integer">>("document", &HistoryStepArgs::document, "?"),
  };
};

// edit.finish takes nothing.
struct EditFinishArgs {};
template <>
struct JsonRecord<EditFinishArgs> {
  static constexpr std::string_view name = "EditFinishArgs";
  static constexpr std::string_view summary = "ends the current undo group";
  static constexpr auto fields = std::tuple{};
};

// session.history: the undo limit to set; none reads the settings.
struct SessionHistoryArgs {
  std::optional<std::uint64_t> undoLimit;
};
template <>
struct JsonRecord<SessionHistoryArgs> {
  static constexpr std::string_view name = "SessionHistoryArgs";
  static constexpr std::string_view summary =
      "sets retained steps per package; {} reads preferences; does not modify packages";
  static constexpr auto fields = std::tuple{
      arg_field<UIntArg<"undoLimit must be an integer from 1 to 10000", 1, 10000>>(
          "undoLimit", &SessionHistoryArgs::undoLimit, "?: 1..10000"),
  };
};

std::expected<Json, EngineError> handle_edit_undo(Session& session, const Json& args);
std::expected<Json, EngineError> handle_edit_redo(Session& session, const Json& args);
std::expected<Json, EngineError> handle_edit_finish(Session& session, const Json& args);
std::expected<Json, EngineError> handle_session_history(Session& session, const Json& args);

}  // namespace olv
