// Control-protocol request lines, and the reply that echoes a request's
// parameters reads back with the same id and parameters.
#include "automation/rpc.hpp"
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace olv;
  const std::string_view line = fuzz::text_of(data, size);
  auto request = read_request(line);
  if (!request) {
    // A refusal still makes a reply line of one JSON object.
    const std::string reply = reply_line(failure_reply(request.error()));
    fuzz::check(!reply.empty() && reply.back() == '\n', "a refusal's reply is no line", reply);
    fuzz::check(parse_json(std::string_view(reply).substr(0, reply.size() - 1)).has_value(),
                "a refusal's reply is no JSON", reply);
    return 0;
  }
  const std::string reply = reply_line(success_reply(request->id, request->params));
  fuzz::check(!reply.empty() && reply.back() == '\n', "a reply is no line", reply);
  auto back = parse_json(std::string_view(reply).substr(0, reply.size() - 1));
  fuzz::check(back.has_value(), "a reply is no JSON", reply);
  const Json* result = back->get("result");
  if (result == nullptr) return 0;  // too long to send: replaced by a failure
  const Json* id = back->get("id");
  fuzz::check(id != nullptr && *id == request->id, "the reply's id differs", reply);
  fuzz::check(*result == request->params, "the reply's result differs from the parameters", reply);
  return 0;
}
