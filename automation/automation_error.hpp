#pragma once
// The failure of every fallible operation of the command-line program's
// automation side (control protocol, headless backend, host files, bridge,
// MCP tools).
//
// Six kinds; `text()` is the one way a failure is shown: in the "error"
// member of a control-protocol reply, in an MCP error result and on stderr.
//
// | kind     | text                                   |
// |----------|----------------------------------------|
// | Request  | the message alone                      |
// | Io       | "I/O: {message}"                       |
// | Engine   | the engine error's own text            |
// | Bridge   | "bridge: {message}"                    |
// | App      | "app: {message}"                       |
// | Internal | the message alone                      |
#include <cstdint>
#include <memory>
#include <string>

namespace olv {

class EngineError;

class AutomationError {
 public:
  enum class Kind : std::uint8_t { Request, Io, Engine, Bridge, App, Internal };

  // A request that cannot be served as asked (parameters, limits, refused
  // methods and paths).
  static AutomationError request(std::string message) { return {Kind::Request, std::move(message)}; }
  // Host input and output failures.
  static AutomationError io(std::string message) { return {Kind::Io, std::move(message)}; }
  // An engine failure, kept unchanged.
  static AutomationError engine(EngineError error);
  // The bridge client talking to the running application.
  static AutomationError bridge(std::string message) { return {Kind::Bridge, std::move(message)}; }
  // An error the running application answered.
  static AutomationError app(std::string message) { return {Kind::App, std::move(message)}; }
  // A failure inside the tool itself.
  static AutomationError internal(std::string message) { return {Kind::Internal, std::move(message)}; }

  Kind kind() const noexcept { return kind_; }
  // The message as carried (for Engine: the engine error's text).
  const std::string& message() const noexcept { return message_; }
  // The engine failure of an Engine error, else null.
  const EngineError* engine_error() const noexcept { return engine_.get(); }
  // The display text.
  std::string text() const;

  bool operator==(const AutomationError& other) const noexcept {
    return kind_ == other.kind_ && message_ == other.message_;
  }

 private:
  AutomationError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
  std::shared_ptr<const EngineError> engine_;
};

}  // namespace olv
