#include "engine/commands/inspect_commands.hpp"

#include "engine/inspect.hpp"

namespace olv {

ArgStatus InspectGraphArg::take(const Json* value, std::optional<std::size_t>& out) {
  out = value != nullptr ? inspect_graph_index(*value) : std::nullopt;
  return {};
}

std::expected<Json, EngineError> handle_session_inspect(Session& session, const Json& json) {
  auto args = read_arguments<InspectArgs>("session.inspect", json);
  if (!args) return std::unexpected(std::move(args.error()));
  return inspect_session(session, args->graph);
}

}  // namespace olv
