#pragma once
// The session.inspect command.
#include <expected>

#include "core/json.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// {graph?}: the inspect report (engine/inspect.hpp) of the graph the
// argument names, else of the active graph. Reads only; never fails.
std::expected<Json, EngineError> handle_session_inspect(Session& session, const Json& args);

}  // namespace olv
