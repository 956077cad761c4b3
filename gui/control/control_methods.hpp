#pragma once
// The control methods of the GUI program, run on the GUI thread, one at a
// time, inside the per-frame intake of control requests.
//
// Each method checks its params and answers one reply object: success
// {"ok": true, "result": value} or failure {"error": text, "ok": false}. A
// name outside the table is answered "unknown method `{}`"; names are
// compared byte for byte. Named params are looked up in "params" when it is
// an object (any other value has none of them); unknown names are ignored.
//
//   ping             -> "pong"
//   ui.set           part of the JSON view of the GUI state -> null;
//                    "invalid UI state: {}"
//   ui.input         "events" -> {"frames": n}
//   ui.resize        "width", "height" (points, clamped to 640..7680) -> null;
//                    "`width` and `height` (points, 640..7680) are required"
//   ui.inspect       -> the UI report
//   command.run      "id", "params" -> the command's value; "`id` is
//                    required", the command's error, "internal error in
//                    command request: {}"
//   command.list     "filter" -> the command list
//   ui.menu.list     -> the menu entries
//   ui.menu.invoke   "id" -> null; "`id` is required", "menu item `{}` is
//                    not implemented", "menu item `{}` cannot run while {}
//                    is open"
//   session.inspect  -> the session report; "invalid graph {}", "internal
//                    error in session.inspect: {}"
//   view.screenshot  "view" ("2d", else the 3D view) -> {"height", "png",
//                    "width"}; "that view has not drawn anything yet"
//   ui.screenshot    parked by the intake, answered after a frame is drawn
#include <cstdint>
#include <span>
#include <string_view>

#include "core/json.hpp"
#include "gui/control/control_request.hpp"
#include "vrell-libs/toolkit/shell_sdl/frame.hpp"

namespace olv::gui {

class OlvenicApp;

using ControlMethodFn = Json (*)(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Frame& frame, const Json& params);
struct ControlMethod {
  std::string_view name;
  ControlMethodFn run;
};
// The method table, in the order above (without "ui.screenshot").
std::span<const ControlMethod> control_methods();

Json control_dispatch(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Frame& frame, std::string_view method,
                      const Json& params);
// control_dispatch under the panic guard: an exception clears the session's
// cook-pending flag and is answered "internal error in control request: {}".
Json run_control_request(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Frame& frame, std::string_view method,
                         const Json& params);
// The per-frame intake: every request waiting now, in arrival order;
// "ui.screenshot" is parked for the frame's drawing, the others run and are
// answered at once (an answer nobody waits for any more is dropped).
void drain_control_requests(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Frame& frame);

// "command.run"'s outcome: the command's value, its refusal, or the text of
// an exception it threw. The command runs as an undo step of its own.
struct CommandOutcome {
  enum class Kind : std::uint8_t { Done, Refused, Panicked };
  Kind kind = Kind::Done;
  Json value;
  std::string text;
};
CommandOutcome run_command_request(OlvenicApp& app, std::string_view id, const Json& params);

}  // namespace olv::gui
