/*
 * Turns request lines into id, method and parameters, builds the reply objects, and encodes each
 * reply as one bounded line. A line goes through parse_request_line and then read_request, which
 * yields either a request or a refusal that still carries an id to answer with. Replies go the
 * other way, from the builders through encode_reply and reply_line to write_reply_line. The param
 * readers are separate from that path and share one rule for absent members. The functions keep no
 * state between calls.
 */
#include "automation/rpc.hpp"

#include <cstring>
#include <new>

#include "automation/socket_io.hpp"

namespace olv {

std::expected<Json, std::string> parse_request_line(std::string_view line) {
  auto parsed = parse_json(line, kMaxRequestDepth);
  if (!parsed) return std::unexpected("bad JSON: " + parsed.error());
  return std::move(*parsed);
}

Json request_id(const Json& request) {
  const Json* id = request.get("id");
  return id != nullptr ? *id : Json();
}

std::expected<RpcRequest, RpcRefusal> read_request(std::string_view line) {
  auto parsed = parse_request_line(line);
  if (!parsed) return std::unexpected(RpcRefusal{Json(), std::move(parsed.error())});
  // The id is copied before the method is checked, so a refusal can still be matched to its
  // request: `{"id":7}` is refused with id 7, while a line that does not parse gets a null id.
  Json id = request_id(*parsed);
  const Json* method = parsed->get("method");
  if (method == nullptr || !method->is_string())
    return std::unexpected(RpcRefusal{std::move(id), "`method` is required"});
  const Json* params = parsed->get("params");
  return RpcRequest{std::move(id), *method->if_string(), params != nullptr ? *params : Json()};
}

Json success_reply(Json id, Json result) {
  // from_sorted_entries is given the keys already in order, here "id", "ok", "result"; a new
  // member must be put at its sorted place.
  return Json(JsonObject::from_sorted_entries(
      {{"id", std::move(id)}, {"ok", Json(true)}, {"result", std::move(result)}}));
}

Json failure_reply(Json id, std::string error) {
  return Json(JsonObject::from_sorted_entries(
      {{"error", Json(std::move(error))}, {"id", std::move(id)}, {"ok", Json(false)}}));
}

Json auth_success_reply(Json id) {
  return Json(JsonObject::from_sorted_entries({{"id", std::move(id)}, {"ok", Json(true)}}));
}

std::expected<std::string, AutomationError> encode_reply(const Json& reply) {
  std::string out;
  try {
    out.reserve(128);
    append_json_text(out, reply);
  } catch (const std::bad_alloc&) {
    return std::unexpected(AutomationError::internal("cannot encode the reply: out of memory"));
  } catch (const std::length_error&) {
    return std::unexpected(AutomationError::internal("cannot encode the reply: too long"));
  }
  // The limit is checked after encoding and leaves out the line feed: 8388608 bytes pass, 8388609
  // are refused. By then the method has already run, hence the wording of the error.
  if (out.size() > MAX_REPLY_BYTES)
    return std::unexpected(AutomationError::request(
        "reply is " + std::to_string(out.size()) + " bytes, over the " + std::to_string(MAX_REPLY_BYTES) +
        "-byte limit; the operation may have completed"));
  return out;
}

std::string reply_line(const Json& reply) {
  auto encoded = encode_reply(reply);
  std::string line;
  if (encoded) {
    line = std::move(*encoded);
  } else {
    const Json* id = reply.get("id");
    // Only the id is taken over from the refused reply, so the large result is dropped and the
    // client still gets a line it can match.
    line = json_text(failure_reply(id != nullptr ? *id : Json(), encoded.error().text()));
  }
  line += '\n';
  return line;
}

std::expected<void, std::string> write_reply_line(int fd, const Json& reply) {
  const IoResult written = write_all(fd, reply_line(reply));
  if (written.status != IoStatus::Ok) return std::unexpected(std::string(std::strerror(written.error)));
  return {};
}

// ---------------------------------------------------------------------------

namespace {

// Folds a null member into a missing one, so the callers test for a single absent case.
const Json* member(const Json& params, std::string_view name) {
  const Json* v = params.get(name);
  return v != nullptr && !v->is_null() ? v : nullptr;
}

std::string quoted(std::string_view name, std::string_view rest) {
  std::string s = "`";
  s.append(name);
  s += '`';
  s.append(rest);
  return s;
}

}  // namespace

std::expected<std::optional<float>, AutomationError> param_number(const Json& params, std::string_view name) {
  const Json* v = member(params, name);
  if (v == nullptr) return std::optional<float>();
  auto d = v->as_f64();
  if (!d) return std::unexpected(AutomationError::request(quoted(name, " must be a number")));
  return std::optional<float>(static_cast<float>(*d));
}

std::expected<std::optional<std::uint32_t>, AutomationError> param_u32(const Json& params, std::string_view name) {
  const Json* v = member(params, name);
  if (v == nullptr) return std::optional<std::uint32_t>();
  // The type is tested first because uint_unchecked relies on it. 4294967295 is accepted;
  // 4294967296, -1 and 1.5 are refused.
  if (v->type() != JsonType::UInt || v->uint_unchecked() > 0xFFFFFFFFull)
    return std::unexpected(AutomationError::request(quoted(name, " must be a whole number")));
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(v->uint_unchecked()));
}

std::expected<bool, AutomationError> param_bool(const Json& params, std::string_view name) {
  const Json* v = member(params, name);
  if (v == nullptr) return false;
  if (!v->is_bool()) return std::unexpected(AutomationError::request(quoted(name, " must be true or false")));
  return v->bool_unchecked();
}

std::optional<std::string_view> param_str(const Json& params, std::string_view name) {
  const Json* v = params.get(name);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  // The view points into the string held by `params`, so it must not outlive that object.
  return std::string_view(*v->if_string());
}

std::expected<std::string_view, AutomationError> require_path(const Json& params) {
  // A "path" of another type, such as 5, reads as absent and gives the same error as a missing
  // one. An empty string is accepted here.
  auto path = param_str(params, "path");
  if (!path) return std::unexpected(AutomationError::request("`path` is required"));
  return *path;
}

}  // namespace olv
