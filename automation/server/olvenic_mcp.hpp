#pragma once
// The MCP tool server of `olvenic-cli mcp`: its backend (an in-process
// engine session or the bridge to a running application), the catalogue of
// its 20 tools with their published input schemas, and the server
// information given at the handshake.
//
// Each tool call reads its arguments into the tool's parameter record
// (automation/server/parameter), runs one control-protocol method on the
// backend (automation/server/tool_handlers.hpp) and answers a tool result:
// {"content": [items], "isError": flag}.
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "automation/automation_error.hpp"
#include "automation/server/mcp_service.hpp"
#include "core/json.hpp"

namespace olv {

class HeadlessBackend;
class UnsavedNotice;
class Bridge;

// The in-process backend behind the backend lock: one method at a time.
struct LockedHeadlessBackend {
  explicit LockedHeadlessBackend(std::unique_ptr<HeadlessBackend> b);
  ~LockedHeadlessBackend();
  std::mutex lock;
  std::unique_ptr<HeadlessBackend> backend;
  // Kept after every call when the server says on its end what it loses.
  std::shared_ptr<UnsavedNotice> unsaved;
};

// Headless (an engine session in this process) or bridge (a running
// application reached over the control protocol).
using ToolServerBackend = std::variant<std::shared_ptr<LockedHeadlessBackend>, std::shared_ptr<Bridge>>;

// What a client sees of a tool: exactly "name", "description" and
// "inputSchema", written in that order.
struct ToolDefinition {
  std::string name;
  std::string description;
  std::shared_ptr<const Json> input_schema;
};

// The definition's JSON text, members in the order above.
std::string tool_definition_text(const ToolDefinition& d);

class OlvenicMcp;
// Reads a call's arguments into the tool's record and runs its handler; a
// record that cannot be read is the invalid-params error "failed to
// deserialize parameters: {}".
using ToolCall = std::expected<Json, McpError> (*)(const OlvenicMcp&, const Json* arguments);

struct ToolEntry {
  ToolDefinition definition;
  ToolCall call = nullptr;
};

// Tool name to entry; never changes once built.
using ToolCatalogue = std::map<std::string, ToolEntry, std::less<>>;

// The input schema of the tools without parameters,
// {"properties": {}, "type": "object"}: one shared object.
std::shared_ptr<const Json> no_parameters_schema();

// The published input schema made from a record's generated schema: its
// root "type" must be "object" (else one of the failure texts below);
// the root "title" and "description" are removed.
std::expected<std::shared_ptr<const Json>, std::string> publish_input_schema(const Json& generated);

// The instructions text sent at the handshake (one line, 568 characters).
extern const std::string_view kMcpInstructions;

class OlvenicMcp : public McpToolServer {
 public:
  explicit OlvenicMcp(ToolServerBackend backend);

  const ToolServerBackend& backend() const noexcept { return *backend_; }
  const ToolCatalogue& catalogue() const noexcept { return catalogue_; }
  // The definitions of every tool, sorted by name.
  std::vector<ToolDefinition> list_tools() const;

  Json server_info() const override;
  std::string tool_list_text() const override;
  // Unknown names (compared exactly) are the error -32602 "tool not found".
  std::expected<Json, McpError> call_tool(std::string_view name, const Json* arguments) const override;

  // Runs one control-protocol method on the backend; on the bridge some
  // methods are refused or rewritten (tool_handlers.cpp).
  std::expected<Json, AutomationError> call(std::string_view method, Json params) const;
  // A method only the running application answers: refused at once on the
  // headless backend.
  std::expected<Json, AutomationError> call_app(std::string_view method, Json params) const;
  // "command.run" with {"id": command id, "params": params}.
  std::expected<Json, AutomationError> call_command(std::string_view command_id, Json params) const;

 private:
  std::shared_ptr<const ToolServerBackend> backend_;
  ToolCatalogue catalogue_;
};

}  // namespace olv
