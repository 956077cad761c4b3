#include "gui/control/control_request.hpp"

namespace olv::gui {

std::pair<ControlRequest, Receiver<Json>> ControlRequest::make(std::string method, Json params) {
  auto [sender, receiver] = make_channel<Json>();
  return {ControlRequest{std::move(method), std::move(params), std::move(sender)}, std::move(receiver)};
}

Json control_ok_reply(Json value) {
  return Json(JsonObject::from_sorted_entries({{"ok", Json(true)}, {"result", std::move(value)}}));
}

Json control_error_reply(std::string text) {
  return Json(JsonObject::from_sorted_entries({{"error", Json(std::move(text))}, {"ok", Json(false)}}));
}

Json control_error_reply_str(std::string_view text) { return control_error_reply(std::string(text)); }

}  // namespace olv::gui
