#pragma once
// Failures of engine commands.
//
// A command either returns its reply or an `EngineError`. Most failures are a
// `CommandError`: the id under which the failure is reported (the command's
// own, such as "graph.connect", or the id of a shared routine's group, such as
// "edit" or "graph selection") and a message, shown together as
// "`graph.connect`: the source has no outputs".
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/graph.hpp"
#include "formats/format_error.hpp"
#include "engine/json_args.hpp"

namespace olv {

struct CommandError {
  std::string command;
  std::string message;

  bool operator==(const CommandError&) const = default;
};

// A command id that names no command.
struct UnknownCommand {
  std::string command;
  bool operator==(const UnknownCommand&) const = default;
};

// A command refused by its availability check, with the check's reason.
struct CommandUnavailable {
  std::string command;
  std::string reason;
  bool operator==(const CommandUnavailable&) const = default;
};

class EngineError {
 public:
  // A failure whose message stands alone.
  struct Plain {
    std::string message;
    bool operator==(const Plain&) const = default;
  };
  using Case = std::variant<CommandError, UnknownCommand, CommandUnavailable, GraphError, FormatError, Plain>;

  EngineError(CommandError e) : case_(std::move(e)) {}
  EngineError(UnknownCommand e) : case_(std::move(e)) {}
  EngineError(CommandUnavailable e) : case_(std::move(e)) {}
  EngineError(GraphError e) : case_(std::move(e)) {}
  EngineError(FormatError e) : case_(std::move(e)) {}
  EngineError(Plain e) : case_(std::move(e)) {}

  const Case& get() const noexcept { return case_; }
  // The command-failure case, or null.
  const CommandError* command_error() const noexcept { return std::get_if<CommandError>(&case_); }

  // "`{command}`: {message}", "unknown command `{}`", "`{}` is not available:
  // {}", the graph error's own text, the format error's display ("not a
  // Olvenic package: {}", "image: {}", "I/O: {}", a mesh reader's message as
  // it is), or the plain message.
  std::string text() const;

  bool operator==(const EngineError&) const = default;

 private:
  Case case_;
};

// A command failure under `command`, copying both texts.
CommandError command_error(std::string_view command, std::string_view message);
// The same, taking over an already formatted message.
CommandError command_error_owned(std::string_view command, std::string message);

// Helpers that command handlers bring into their files with a
// using-declaration, so every file shares one definition of each.
namespace command_helpers {
// A failed reply of `command`.
inline std::unexpected<EngineError> fail(std::string_view command, std::string_view message) {
  return std::unexpected(EngineError(command_error(command, message)));
}
// The same failure as an error value.
inline EngineError failure(std::string_view command, std::string_view message) {
  return EngineError(command_error(command, message));
}
// The graph index given names no graph of the package.
inline EngineError no_graph(std::size_t index) { return EngineError(GraphError::no_graph(std::to_string(index))); }
}  // namespace command_helpers

// The argument `key` of a command's argument object read as a T on the
// direct path, an absent key (or arguments that are no object) read as null.
// A refused value fails under `command` with the reader's message.
template <class T>
std::expected<T, CommandError> read_argument(std::string_view command, const Json& args, std::string_view key) {
  static const Json absent;
  const Json* value = args.get(key);
  auto r = read_json_value<T>(value != nullptr ? *value : absent);
  if (!r) return std::unexpected(command_error_owned(command, std::move(r.error())));
  return std::move(*r);
}

}  // namespace olv
