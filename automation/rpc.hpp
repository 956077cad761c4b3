#pragma once
// Control-protocol requests and replies as the command-line program reads
// and writes them, and the typed readers of request parameters.
//
// A request line holds one JSON object {"id", "method", "params"}: "id" (any
// value, null when missing) is copied into the reply, "method" names what to
// run, "params" (null when missing) holds its arguments. A reply is one
// compact JSON object on one line, keys sorted ("error", "id", "ok",
// "result"):
//
//   success  {"id": id, "ok": true, "result": value}
//   failure  {"error": text, "id": id or null, "ok": false}
//
// For example `{"error":"request is not UTF-8","id":null,"ok":false}`.
//
// Line reading, blank lines and authentication shared with the GUI
// program's control server are in automation/control_wire.hpp.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "automation/automation_error.hpp"
#include "core/json.hpp"

namespace olv {

// One request line, counting its line feed.
inline constexpr std::size_t MAX_REQUEST_BYTES = 8388608;
// One encoded reply, without its line feed.
inline constexpr std::size_t MAX_REPLY_BYTES = 8388608;
// Arrays and objects nested in one request, the outermost included.
inline constexpr std::size_t kMaxRequestDepth = 127;

struct RpcRequest {
  Json id;
  std::string method;
  Json params;
};

// A request line that cannot be served: the reply's "id" and "error".
struct RpcRefusal {
  Json id;
  std::string error;
};

// Parses a request line (white space around the value allowed, nested at
// most 127 levels); a failure is "bad JSON: {message at line/column}".
std::expected<Json, std::string> parse_request_line(std::string_view line);
// The "id" member of a parsed request, null when it is no object or has none.
Json request_id(const Json& request);
// Parses a line and reads its members: "bad JSON: {}" (id null), or
// "`method` is required" (with the request's id) when the value is no object
// or its "method" is missing or not a string.
std::expected<RpcRequest, RpcRefusal> read_request(std::string_view line);

Json success_reply(Json id, Json result);
Json failure_reply(Json id, std::string error);
inline Json failure_reply(const RpcRefusal& refusal) { return failure_reply(refusal.id, refusal.error); }
// The reply to a successful "auth": {"id": id, "ok": true}, no "result".
Json auth_success_reply(Json id);

// The compact encoding of a reply: "cannot encode the reply: {}"
// (Internal), or "reply is {} bytes, over the 8388608-byte limit; the
// operation may have completed" (Request) when it is longer than
// MAX_REPLY_BYTES.
std::expected<std::string, AutomationError> encode_reply(const Json& reply);
// The reply's line, line feed included. A reply that cannot be encoded is
// replaced by a failure reply with its "id" and the error's text.
std::string reply_line(const Json& reply);
// Writes reply_line(reply) to a descriptor (a socket or standard output),
// retrying interrupted and partial writes; a peer that went away is an
// error, not a signal. The failure is the system's error text.
std::expected<void, std::string> write_reply_line(int fd, const Json& reply);

// ---------------------------------------------------------------------------
// Parameter readers. `params` that is not an object has no members; a
// missing or null member is absent. Failures are Request errors naming the
// member.

// Any JSON number, rounded to the nearest 32-bit float; "`{}` must be a number".
std::expected<std::optional<float>, AutomationError> param_number(const Json& params, std::string_view name);
// An integer 0..4294967295 written without fraction or exponent; "`{}` must
// be a whole number".
std::expected<std::optional<std::uint32_t>, AutomationError> param_u32(const Json& params, std::string_view name);
// true or false (absent: false); "`{}` must be true or false".
std::expected<bool, AutomationError> param_bool(const Json& params, std::string_view name);
// A string member; any other value is absent. Borrowed from `params`.
std::optional<std::string_view> param_str(const Json& params, std::string_view name);
// The string "path"; "`path` is required" otherwise.
std::expected<std::string_view, AutomationError> require_path(const Json& params);

}  // namespace olv
