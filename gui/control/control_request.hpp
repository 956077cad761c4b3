#pragma once
// A control request on its way from a connection thread of the control
// server to the GUI thread, and the reply objects the GUI thread answers
// with. The connection thread adds the request's "id" when it writes the
// reply.
//
//   success  {"ok": true, "result": value}
//   failure  {"error": text, "ok": false}
#include <string>
#include <string_view>
#include <utility>

#include "core/channel.hpp"
#include "core/json.hpp"

namespace olv::gui {

struct ControlRequest {
  std::string method;
  Json params;
  // Used for at most one reply; the connection thread waits on the other
  // end (and may have stopped waiting, so a send can fail).
  Sender<Json> reply;

  // The request with a fresh reply channel, and that channel's receiving end.
  static std::pair<ControlRequest, Receiver<Json>> make(std::string method, Json params);
};

// {"ok": true, "result": value}; a float that is not finite reads null when
// written.
Json control_ok_reply(Json value);
// {"error": text, "ok": false}.
Json control_error_reply(std::string text);
Json control_error_reply_str(std::string_view text);

}  // namespace olv::gui
