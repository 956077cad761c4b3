// The MCP service loop: handshake, method table, tool calls on workers,
// cancellation, and the line transport on descriptors.
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "automation/server/mcp_service.hpp"

namespace olv {
namespace mcp_service_test {

// A tool server whose "slow" tool waits until released.
class FakeServer : public McpToolServer {
 public:
  // Holds no `protocolVersion`: the service adds the negotiated one when it answers `initialize`.
  Json server_info() const override {
    return Json(JsonObject::from_entries({{"capabilities", Json(JsonObject::from_entries({{"tools", Json(JsonObject{})}}))},
                                          {"serverInfo", Json("fake")}}));
  }
  std::string tool_list_text() const override { return R"({"tools":[]})"; }
  // Runs on several worker threads at once, so the shared state is touched only under `m`. Other
  // names than "slow" fail at once, with the same code but different messages, which the service
  // reports in different ways.
  std::expected<Json, McpError> call_tool(std::string_view name, const Json* args) const override {
    if (name == "slow") {
      std::unique_lock lk(m);
      // Counted before blocking, so that `wait_for` can tell that the call has really arrived in
      // the tool.
      ++waiting;
      cv.notify_all();
      // Waiting gives up `m`, which lets a second "slow" call in. The predicate also covers a
      // release that came before the call.
      cv.wait(lk, [&] { return released; });
      // Absent arguments give "-", which keeps them apart from an empty object.
      return Json(std::string("done ") + (args != nullptr ? json_text(*args) : "-"));
    }
    if (name == "bad") return std::unexpected(McpError{kMcpInvalidParams, "failed to deserialize parameters: missing field `id`"});
    return std::unexpected(McpError{kMcpInvalidParams, "tool not found"});
  }
  // Blocks until at least `n` "slow" calls have arrived. The count never goes down, so it is the
  // total so far and not the number still blocked.
  void wait_for(int n) const {
    std::unique_lock lk(m);
    cv.wait(lk, [&] { return waiting >= n; });
  }
  // Stays in force: "slow" calls made after this return without blocking.
  void release() const {
    std::lock_guard lk(m);
    released = true;
    cv.notify_all();
  }
  mutable std::mutex m;
  mutable std::condition_variable cv;
  mutable int waiting = 0;
  mutable bool released = false;
};

// The order of members matters. `service` comes last, so the server, mutex and list it uses exist
// before it is built and are destroyed after it.
struct Harness {
  FakeServer server;
  std::mutex m;
  std::vector<std::string> out;
  // Replies to tool calls arrive from worker threads, so adding a line needs the lock.
  McpService service{server, [this](std::string_view l) {
                       std::lock_guard lk(m);
                       out.emplace_back(l);
                     }};
  // Returns a copy, so a test can look through the lines while workers add more.
  std::vector<std::string> lines() {
    std::lock_guard lk(m);
    return out;
  }
  // Completes the handshake, then drops the reply to `initialize`, so tests count their own
  // replies from zero.
  void init() {
    service.handle_line(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})");
    service.handle_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    std::lock_guard lk(m);
    out.clear();
  }
};

TEST(McpService, HandshakeNegotiatesTheVersion) {
  struct Case {
    std::string_view asked, answered;
  };
  // A supported version is echoed. An unknown one is answered with the newest, so 1999-01-01 gives
  // 2025-11-25.
  for (Case c : {Case{"2025-06-18", "2025-06-18"}, Case{"2024-11-05", "2024-11-05"}, Case{"1999-01-01", "2025-11-25"}}) {
    // Each case needs a new service, because a second `initialize` is refused.
    Harness h;
    h.service.handle_line(R"({"jsonrpc":"2.0","id":"a","method":"tools/list"})");
    h.service.handle_line(std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":")") +
                          std::string(c.asked) + R"(","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
    // Answering `initialize` is only half of the handshake. It is complete once the client's
    // notification has come in.
    EXPECT_FALSE(h.service.handshake_complete());
    h.service.handle_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_TRUE(h.service.handshake_complete());
    auto out = h.lines();
    // One error for the early `tools/list` and one result for `initialize`; the notification gets
    // no reply.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], R"({"error":{"code":-32600,"message":"the server is not initialized: send `initialize` first"},"id":"a","jsonrpc":"2.0"})");
    EXPECT_EQ(out[1], std::string(R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":")") +
                          std::string(c.answered) + R"(","serverInfo":"fake"}})");
  }
}

std::string kNotFound(std::string_view method, int id) {
  // The closing piece needs the delimiter `x`, because its text contains a parenthesis followed by
  // a quote, which would end a plain raw string.
  return R"({"error":{"code":-32601,"message":"Method not found: `)" + std::string(method) +
         "` is not a method of this server (initialize, ping, tools/list, tools/call, prompts/list, resources/list, "
         R"x(resources/templates/list, completion/complete, server/discover)"},"id":)x" +
         std::to_string(id) + R"(,"jsonrpc":"2.0"})";
}

TEST(McpService, MethodTableAndUnreadableLines) {
  Harness h;
  h.init();
  // Only the start of the reply. Each case adds its own id, since a message with a wrong version
  // is still answered under the id it carried.
  const std::string wrong_version =
      R"({"error":{"code":-32600,"message":"Invalid Request: `jsonrpc` must be \"2.0\""},"id":)";
  // `prompts/list` is answered with an empty list, while `prompts/get` is not a method here at
  // all. The last case shows that `jsonrpc` has to be the string "2.0": the number 2.0 is refused.
  const std::pair<std::string_view, std::string> cases[] = {
      {R"({"jsonrpc":"2.0","id":2,"method":"ping"})", R"({"id":2,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"prompts/list"})", R"({"id":3,"jsonrpc":"2.0","result":{"prompts":[]}})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"prompts/get","params":{"name":"x"}})",
       kNotFound("prompts/get", 4)},
      {R"({"jsonrpc":"2.0","id":5,"method":"logging/setLevel","params":{"level":"info"}})",
       kNotFound("logging/setLevel", 5)},
      {R"({"jsonrpc":"2.0","id":6,"method":"resources/templates/list"})",
       R"({"id":6,"jsonrpc":"2.0","result":{"resourceTemplates":[]}})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"completion/complete","params":{}})",
       R"({"id":7,"jsonrpc":"2.0","result":{"completion":{"values":[]}}})"},
      {R"({"jsonrpc":"2.0","id":8,"method":"tools/list"})", R"({"id":8,"jsonrpc":"2.0","result":{"tools":[]}})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"initialize","params":{}})",
       R"({"error":{"code":-32600,"message":"the server is already initialized"},"id":9,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"1.0","id":11,"method":"ping"})", wrong_version + R"(11,"jsonrpc":"2.0"})"},
      {R"({"id":12,"method":"ping"})", wrong_version + R"(12,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":2.0,"id":13,"method":"tools/list"})", wrong_version + R"(13,"jsonrpc":"2.0"})"},
  };
  for (const auto& [in, expected] : cases) {
    h.service.handle_line(R"({"jsonrpc":"2.0","method":"notifications/progress"})");
    h.service.handle_line(R"({"jsonrpc":"2.0","id":99,"result":{}})");
    // Taken after the notification and the response above, so the count below is about the reply
    // to `in` alone.
    std::size_t before = h.lines().size();
    h.service.handle_line(in);
    // These methods are answered before `handle_line` returns, so the reply can be read without
    // waiting.
    auto out = h.lines();
    ASSERT_EQ(out.size(), before + 1) << in;
    EXPECT_EQ(out.back(), expected);
  }
  h.service.handle_line(R"({"jsonrpc":"2.0","id":10,"method":"server/discover"})");
  Json discover = parse_json(h.lines().back()).value_or(Json());
  // The versions are listed newest first.
  EXPECT_EQ(json_text(*discover.get("result")->get("supportedVersions")),
            R"(["2025-11-25","2025-06-18","2025-03-26","2024-11-05"])");
}

TEST(McpService, ToolCallsRunOnWorkersAndShapeErrors) {
  Harness h;
  h.init();
  h.service.handle_line(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow","arguments":{"a":1}}})");
  h.service.handle_line(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"slow"}})");
  // Once both have arrived, two tool calls are provably blocked at the same time, so neither holds
  // up the other or this thread.
  h.server.wait_for(2);
  // Both calls are in flight; other requests are answered meanwhile.
  h.service.handle_line(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})");
  h.service.handle_line(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"Node_add","arguments":{}}})");
  h.service.handle_line(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"bad","arguments":{}}})");
  h.service.handle_line(R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"bad","arguments":[]}})");
  while (h.lines().size() < 4) std::this_thread::yield();
  // `tools/list` is answered on the calling thread before the later calls are even sent, so its
  // reply is sure to be first.
  EXPECT_EQ(h.lines()[0], R"({"id":3,"jsonrpc":"2.0","result":{"tools":[]}})");
  // Has to come before `drain`, which waits for the calls in flight; the two "slow" ones would
  // otherwise never end.
  h.server.release();
  h.service.drain();
  auto out = h.lines();
  ASSERT_EQ(out.size(), 6u);
  // Workers finish in no fixed order, so all but the first line are compared as a set.
  std::set<std::string> got(out.begin() + 1, out.end());
  EXPECT_TRUE(got.contains(R"({"id":1,"jsonrpc":"2.0","result":"done {\"a\":1}"})"));
  EXPECT_TRUE(got.contains(R"({"id":2,"jsonrpc":"2.0","result":"done -"})"));
  // An unknown tool is an error of the protocol and goes out as a JSON-RPC error.
  EXPECT_TRUE(got.contains(R"({"error":{"code":-32602,"message":"tool not found"},"id":4,"jsonrpc":"2.0"})"));
  // The tool failed with the same code as for id 4, but arguments that do not fit a known tool
  // become a normal result with `isError` set.
  EXPECT_TRUE(got.contains(
      R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"failed to deserialize parameters: missing field `id`","type":"text"}],"isError":true}})"));
  // The service itself refuses an array here; the fake tool has no such message.
  EXPECT_TRUE(got.contains(
      R"({"error":{"code":-32602,"message":"invalid params: `arguments` must be an object"},"id":6,"jsonrpc":"2.0"})"));
}

TEST(McpService, CancelledCallIsNotAnswered) {
  Harness h;
  h.init();
  h.service.handle_line(R"({"jsonrpc":"2.0","id":"c","method":"tools/call","params":{"name":"slow"}})");
  // Without this the cancellation could arrive before the tool had started, which would be another
  // case.
  h.server.wait_for(1);
  h.service.handle_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"c"}})");
  // Cancelling does not wake the fake tool, so it still has to be released before `drain` can
  // return.
  h.server.release();
  h.service.drain();
  // After `drain` no late reply can follow, so an empty list means that the result was dropped for
  // good.
  EXPECT_TRUE(h.lines().empty());
}

// Runs the line transport over pipes with the given input.
std::pair<std::expected<void, std::string>, std::string> serve(const std::string& input, std::size_t max_line = 0) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  FakeServer server;
  // Released in advance, so a "slow" call in the input returns at once.
  server.release();
  std::expected<void, std::string> result;
  // The thread writes `result`, and it is read only after `join`, so it needs no lock.
  std::thread t([&] { result = serve_mcp_lines(server, in[0], out[1], max_line); });
  EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // Closing the write end is what the service sees as the end of its input.
  close(in[1]);
  // Nobody reads the replies until the thread has ended, so they have to fit in the pipe's buffer.
  // A larger output would block the service and this `join` with it.
  t.join();
  close(in[0]);
  // While a write end stays open, the read loop below would wait for more and never meet the end.
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  return {result, text};
}

TEST(McpService, LineTransportEndsWithTheInput) {
  // Input that ends before any handshake is an error, but nothing is written about it.
  auto [closed, nothing] = serve("");
  EXPECT_FALSE(closed);
  EXPECT_EQ(nothing, "");

  // CR LF endings, a byte-order mark and a last line without a line feed.
  auto [ok, text] = serve(
      "\xEF\xBB\xBF{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\r\n\n"
      "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"slow\"}}");
  // The input ends right after the tool call, yet its reply is written: calls in flight are
  // finished before the service returns. The empty line in between gets no answer.
  EXPECT_TRUE(ok);
  EXPECT_EQ(text,
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\":{\"tools\":{}},\"protocolVersion\":\"2025-11-25\","
            "\"serverInfo\":\"fake\"}}\n{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":\"done -\"}\n");

  // `initialize` was answered but never confirmed, so the service still ends with an error. The
  // answer is kept for the comparisons below.
  auto [unfinished, answer] = serve("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\n");
  EXPECT_FALSE(unfinished);
  EXPECT_NE(answer, "");

  // A line over the limit (the line feed not counted) is dropped unread
  // and answered; the next line is served.
  const std::string initialize = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}";
  const std::string too_long =
      R"({"error":{"code":-32600,"message":"Invalid Request: the message is over 64 bytes"},"id":null,"jsonrpc":"2.0"})";
  // The first line has 8 + 60 + 1 = 69 bytes, over the limit of 64. Its id 7 is not picked up, so
  // the reply has a null id. The `initialize` line has 58 bytes and passes.
  auto [dropped, same] = serve("{\"id\":7," + std::string(60, ' ') + "}\n" + initialize + "\n", 64);
  EXPECT_FALSE(dropped);
  EXPECT_EQ(same, too_long + "\n" + answer);
  // Exactly one byte over the limit and without a line feed: the end of the input must also bring
  // out the refusal.
  auto [last, refused] = serve(initialize + "\n" + std::string(65, 'x'), 64);
  EXPECT_EQ(refused, answer + too_long + "\n");
}

// A reply that cannot be written ends the service with that reason, not
// with the handshake it kept from completing.
TEST(McpService, AnOutputThatFailsEndsTheServiceWithItsReason) {
  const std::string initialize = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\n";
  const std::string input = initialize + "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n";
  FakeServer server;
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  // On Linux each write to this device fails with "No space left on device".
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  // Nobody reads yet, as the service runs on this same thread below. The write returns because the
  // short input fits in the pipe's buffer.
  ASSERT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in[1]);
  auto served = serve_mcp_lines(server, in[0], full);
  close(in[0]);
  close(full);
  ASSERT_FALSE(served);
  // The input holds a full handshake, so the failed write is the only reason to stop.
  EXPECT_EQ(served.error(), "cannot write a reply: No space left on device (os error 28)");

  auto [unfinished, answer] = serve(initialize);
  ASSERT_FALSE(unfinished);
  // For contrast, a working output with an unfinished handshake gives the other reason.
  EXPECT_EQ(unfinished.error(), "MCP start: the input ended before the handshake completed");
}

// No line goes unanswered: unreadable lines get -32700, JSON that is no
// JSON-RPC message -32600, both with the id when one can be read.
TEST(McpService, UnreadableLinesAreAnswered) {
  Harness h;
  h.init();
  // The brackets balance, so it is only the nesting of 100000 levels that makes this unreadable.
  // It must give a parse error and not exhaust the stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The expected texts are only beginnings, which leaves the parser's own wording open. The
  // cut-off `ping` shows that an id inside unreadable JSON is not recovered. The last case has two
  // faults: the missing method is the one reported, and `true`, being no valid id, is replaced by
  // null.
  const std::pair<std::string, std::string_view> cases[] = {
      {"not json", R"({"error":{"code":-32700,"message":"Parse error: )"},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",", R"({"error":{"code":-32700,"message":"Parse error: )"},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xFFng\"}", R"({"error":{"code":-32700,"message":"Parse error: )"},
      {"\xC3\x28", R"({"error":{"code":-32700,"message":"Parse error: )"},
      {deep, R"({"error":{"code":-32700,"message":"Parse error: )"},
      {"[1,2]", R"({"error":{"code":-32600,"message":"Invalid Request: a message is one JSON object"},"id":null,)"},
      {R"({"jsonrpc":"2.0","id":4})", R"({"error":{"code":-32600,"message":"Invalid Request: `method` is required"},"id":4,)"},
      {R"({"jsonrpc":"2.0","id":"x","method":5})",
       R"({"error":{"code":-32600,"message":"Invalid Request: `method` must be a string"},"id":"x",)"},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})",
       R"({"error":{"code":-32600,"message":"Invalid Request: `id` must be a string or a number"},"id":null,)"},
      {R"({"jsonrpc":"2.0","id":true})", R"({"error":{"code":-32600,"message":"Invalid Request: `method` is required"},"id":null,)"},
  };
  for (const auto& [in, expected] : cases) {
    const std::size_t before = h.lines().size();
    h.service.handle_line(in);
    auto out = h.lines();
    ASSERT_EQ(out.size(), before + 1) << in.substr(0, 60);
    EXPECT_TRUE(out.back().starts_with(expected)) << out.back().substr(0, 200);
    // The varying parser text sits in the middle, so the null id is checked from the end of the
    // line.
    if (expected.find("-32700") != std::string_view::npos) {
      EXPECT_TRUE(out.back().ends_with(R"(,"id":null,"jsonrpc":"2.0"})"));
    }
  }
  // Responses and notifications of the client still get no reply.
  h.service.handle_line(R"({"jsonrpc":"2.0","id":99,"result":{}})");
  h.service.handle_line(R"({"jsonrpc":"2.0","id":98,"error":{"code":1,"message":"m"}})");
  h.service.handle_line(R"({"jsonrpc":"2.0","method":"notifications/progress"})");
  // One reply for each case and none for the three lines above.
  EXPECT_EQ(h.lines().size(), std::size(cases));
}

}  // namespace mcp_service_test
}  // namespace olv
