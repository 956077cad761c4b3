// MCP messages, one per line: the handshake, requests, notifications,
// cancellations, tool calls and the answers to lines that are no message.
// Every line the service writes is one JSON-RPC 2.0 object.
#include <mutex>
#include <string>
#include <vector>

#include "automation/server/mcp_service.hpp"
#include "fuzz/harness.hpp"

namespace {

using namespace olv;

// A tool server with one tool that echoes its arguments and one whose
// arguments do not deserialize.
class EchoServer : public McpToolServer {
 public:
  Json server_info() const override {
    return Json(JsonObject::from_entries(
        {{"capabilities", Json(JsonObject::from_entries({{"tools", Json(JsonObject{})}}))}, {"serverInfo", Json("fuzz")}}));
  }
  std::string tool_list_text() const override { return R"({"tools":[{"name":"echo"},{"name":"bad"}]})"; }
  std::expected<Json, McpError> call_tool(std::string_view name, const Json* args) const override {
    if (name == "echo") return args != nullptr ? *args : Json();
    if (name == "bad") return std::unexpected(McpError{kMcpInvalidParams, "failed to deserialize parameters: no"});
    return std::unexpected(McpError{kMcpInvalidParams, "tool not found"});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const EchoServer server;
  std::mutex m;
  std::vector<std::string> out;
  {
    McpService service(server, [&](std::string_view line) {
      std::lock_guard lk(m);
      out.emplace_back(line);
    }, 1);
    std::string_view rest = fuzz::text_of(data, size);
    constexpr std::size_t limit = 4096;  // small, so that the oversized answer is reached
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      if (line.size() > limit)
        service.reject_oversized_line(limit);
      else
        service.handle_line(line);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    service.drain();
  }
  for (const std::string& line : out) {
    fuzz::check(line.find('\n') == std::string::npos, "an MCP answer spans lines", line);
    auto j = parse_json(line);
    fuzz::check(j.has_value() && j->if_object() != nullptr, "an MCP answer is no JSON object", line);
    const Json* version = j->get("jsonrpc");
    fuzz::check(version != nullptr && *version == Json("2.0"), "an MCP answer is no JSON-RPC 2.0 message", line);
  }
  return 0;
}
