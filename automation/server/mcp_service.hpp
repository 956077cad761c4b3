#pragma once
// The MCP service loop: JSON-RPC 2.0 messages, one per line in each
// direction, between a client and a tool server.
//
// Handshake: the client's "initialize" request is answered with the server
// information and the negotiated protocol version (the client's when it is
// one of kMcpProtocolVersions, else the newest); its
// "notifications/initialized" notification completes the handshake. A
// "ping" before "initialize" is answered; any other request then gets error
// -32600.
//
// Served methods: "initialize", "ping", "tools/list", "tools/call",
// "server/discover", "completion/complete" (an empty completion),
// "prompts/list", "resources/list" and "resources/templates/list" (empty
// lists). Every other method gets error -32601 whose message is the method
// name. Notifications get no reply; "notifications/cancelled" drops the
// response of the request it names. A line that is not JSON (malformed, not
// UTF-8, nested too deeply) is answered with error -32700 and id null; one
// that is JSON but no request, notification or response, or a line over the
// length limit, with error -32600 and the message's id when it has a valid
// one, else null.
//
// Threads: lines are read and every request but "tools/call" is answered on
// the reading thread, so a slow tool never holds up "ping" or "tools/list".
// Each "tools/call" runs on a pool of worker threads; responses are written
// in the order the requests complete, each line whole.
#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace olv {

// Newest first.
inline constexpr std::array<std::string_view, 4> kMcpProtocolVersions{"2025-11-25", "2025-06-18", "2025-03-26",
                                                                      "2024-11-05"};

// A JSON-RPC error answered for a request.
struct McpError {
  int code = 0;
  std::string message;
};

inline constexpr int kMcpInvalidRequest = -32600;
inline constexpr int kMcpMethodNotFound = -32601;
inline constexpr int kMcpInvalidParams = -32602;

// What the service needs of a tool server. Calls may come from several
// threads at once.
class McpToolServer {
 public:
  virtual ~McpToolServer() = default;
  // The "initialize" result without "protocolVersion": "capabilities",
  // "serverInfo" and "instructions".
  virtual Json server_info() const = 0;
  // The "tools/list" result as JSON text.
  virtual std::string tool_list_text() const = 0;
  // A "tools/call": the tool result, or a JSON-RPC error (an error with code
  // -32602 whose message begins "failed to deserialize parameters:" is
  // answered as an error tool result instead).
  virtual std::expected<Json, McpError> call_tool(std::string_view name, const Json* arguments) const = 0;
};

class McpService {
 public:
  // `write` receives each outgoing message as one line without its line
  // feed; it is called under a lock, one line at a time.
  McpService(const McpToolServer& server, std::function<void(std::string_view)> write,
             std::size_t workers = 0);
  ~McpService();
  McpService(const McpService&) = delete;
  McpService& operator=(const McpService&) = delete;

  // Handles one input line (without its line feed).
  void handle_line(std::string_view line);
  // Answers a line that was dropped for being over `limit` bytes.
  void reject_oversized_line(std::size_t limit);
  // Waits until every tool call that was started has been answered.
  void drain();
  // Whether "initialize" was answered and "notifications/initialized" seen.
  bool handshake_complete() const;

 private:
  void handle_message(std::string_view line);
  struct State;
  std::unique_ptr<State> s_;
};

// Serves MCP on the two descriptors until the input ends or the output
// fails. Failures: "cannot write a reply: {system error}" when the output
// failed, else "MCP start: the input ended before the handshake completed"
// when it did not complete. Lines are at most
// `max_line_bytes` long without the line feed (0: 64 MiB).
std::expected<void, std::string> serve_mcp_lines(const McpToolServer& server, int in_fd, int out_fd,
                                                 std::size_t max_line_bytes = 0);

}  // namespace olv
