/*
 * Builds errors from engine failures, keeping the original alongside its text, and renders errors
 * for display.
 */
#include "automation/automation_error.hpp"

#include "engine/command_error.hpp"

namespace olv {

AutomationError AutomationError::engine(EngineError error) {
  AutomationError e(Kind::Engine, error.text());
  // The text was copied first, because this move may leave `error` without it.
  e.engine_ = std::make_shared<const EngineError>(std::move(error));
  return e;
}

std::string AutomationError::text() const {
  switch (kind_) {
    case Kind::Io:
      return "I/O: " + message_;
    case Kind::Bridge:
      return "bridge: " + message_;
    case Kind::App:
      return "app: " + message_;
    case Kind::Request:
    case Kind::Engine:
    case Kind::Internal:
      break;
  }
  return message_;
}

}  // namespace olv
