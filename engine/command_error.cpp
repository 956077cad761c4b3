/*
 * Turns a failure of any kind into the one text shown for it and builds command failures that own
 * their strings. The wording of a failure is put together only when text() is asked for it.
 */
#include "engine/command_error.hpp"

namespace olv {

std::string EngineError::text() const {
  struct Text {
    std::string operator()(const CommandError& e) const { return "`" + e.command + "`: " + e.message; }
    std::string operator()(const UnknownCommand& e) const { return "unknown command `" + e.command + "`"; }
    std::string operator()(const CommandUnavailable& e) const {
      return "`" + e.command + "` is not available: " + e.reason;
    }
    std::string operator()(const GraphError& e) const { return e.message(); }
    std::string operator()(const FormatError& e) const { return e.display(); }
    std::string operator()(const Plain& e) const { return e.message; }
  };
  // The visitor must accept every case of the variant, or this doesn't compile.
  return std::visit(Text{}, case_);
}

CommandError command_error(std::string_view command, std::string_view message) {
  return CommandError{std::string(command), std::string(message)};
}

CommandError command_error_owned(std::string_view command, std::string message) {
  return CommandError{std::string(command), std::move(message)};
}

}  // namespace olv
