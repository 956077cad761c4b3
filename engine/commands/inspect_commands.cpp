#include "engine/commands/inspect_commands.hpp"

#include "engine/inspect.hpp"

namespace olv {

std::expected<Json, EngineError> handle_session_inspect(Session& session, const Json& args) {
  return inspect_session(session, inspect_graph_arg(args));
}

}  // namespace olv
