// The bridge client against a scripted application on a loopback port.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "automation/bridge.hpp"
#include "automation/control_token.hpp"
#include "automation/rpc_server.hpp"
#include "automation/socket_io.hpp"
#include "automation/tests/fake_control_app.hpp"

namespace olv {
namespace bridge_test {

using test::Answer;
using test::FakeApp;

// Twenty hex digits, within the 16 to 1024 characters a control token must have. The tests splice
// it into JSON text unescaped, so it must not contain a quote or a backslash.
const std::string kToken = "0123456789abcdef0123";

// Returns the id as JSON text, so that a reply carries it back exactly as it was sent. The result
// of get is dereferenced unchecked, so the request must have an id.
std::string id_of(const Json& request) { return json_text(*request.get("id")); }

// Accepts the right token and answers every other request with its params.
Answer echo(const Json& request) {
  if (*request.get("method") == Json("auth")) {
    // The whole params value is compared as parsed JSON, not as text, so neither spacing nor
    // member order matters.
    if (*request.get("params") == parse_json(R"({"token":")" + kToken + R"("})").value())
      return {R"({"id":)" + id_of(request) + R"(,"ok":true})" "\n"};
    // The second value sets the answer's close flag: the connection ends after this refusal.
    return {R"({"error":"authenticate first: {\"method\":\"auth\",\"params\":{\"token\":…}}","id":)" +
                id_of(request) + R"(,"ok":false})" "\n",
            true};
  }
  // Params come back as the result, so a test can tell from the value which request a reply
  // belongs to: ping with 5 yields 5.
  return {R"({"id":)" + id_of(request) + R"(,"ok":true,"result":)" + json_text(*request.get("params")) + "}\n"};
}

// Two calls lead to three requests on the wire. Authentication takes id 1, so the first call is
// sent as id 2 and the second as id 3, all on connection 0.
TEST(Bridge, AuthenticatesOnceAndNumbersEveryRequest) {
  FakeApp app(echo);
  Bridge bridge(kToken, app.port());
  EXPECT_EQ(bridge.call("ping", Json(5)).value(), Json(5));
  EXPECT_EQ(bridge.call("command.run", parse_json(R"({"id":"x"})").value()).value(),
            parse_json(R"({"id":"x"})").value());
  const auto got = app.received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(json_text(got[0].request), R"({"id":1,"method":"auth","params":{"token":")" + kToken + R"("}})");
  EXPECT_EQ(json_text(got[1].request), R"({"id":2,"method":"ping","params":5})");
  EXPECT_EQ(json_text(got[2].request), R"({"id":3,"method":"command.run","params":{"id":"x"}})");
  EXPECT_EQ(got[2].connection, 0);
}

TEST(Bridge, ReadsTheReplyCarryingItsId) {
  struct Case {
    std::string lines;  // what the app writes for the request with id 2
    std::string outcome;
  };
  // The last row puts six lines before the right one: id 2.0, id "2", no id, text that is not
  // JSON, an array, and the id 1 already used by authentication. The call must skip all six and
  // return 5, and it must accept the space and carriage return before the final line feed. The
  // first row shows that a missing result reads as null, the next two that a non-boolean ok or a
  // non-string error gives "unknown error".
  const Case cases[] = {
      {R"({"id":2,"ok":true})" "\n", "null"},
      {R"({"id":2,"ok":"true","result":5})" "\n", "error: app: unknown error"},
      {R"({"id":2,"ok":false,"error":{"code":1}})" "\n", "error: app: unknown error"},
      {R"({"id":2,"ok":false,"error":""})" "\n", "error: app: "},
      {R"({"id":2,"ok":false,"error":"timeout"})" "\n", "error: app: timeout"},
      {"{\"id\":2.0,\"ok\":true,\"result\":1}\n{\"id\":\"2\",\"ok\":true,\"result\":2}\n"
       "{\"ok\":true,\"result\":3}\nnot json\n[2]\n{\"id\":1,\"ok\":true,\"result\":4}\n"
       "{\"id\":2,\"ok\":true,\"result\":5} \r\n",
       "5"},
  };
  for (const Case& c : cases) {
    // Each case needs a new app and a new bridge: the canned lines name id 2, which is the id of
    // the ping only when it is the first call after authentication.
    FakeApp app([&](const Json& request) {
      if (*request.get("method") == Json("auth")) return echo(request);
      return Answer{c.lines};
    });
    Bridge bridge(kToken, app.port());
    auto outcome = bridge.call("ping", Json());
    // Success and failure are folded into one string so that a single table column can hold
    // either.
    EXPECT_EQ(outcome ? json_text(*outcome) : "error: " + outcome.error().text(), c.outcome) << c.lines;
  }
}

TEST(Bridge, ConnectionFailures) {
  std::uint16_t port = 0;
  {
    // The system picks a free port, and the listener is closed at the end of this block, which
    // leaves a port number that nobody listens on.
    auto listener = listen_loopback(0);
    port = local_port(listener->get()).value();
  }
  Bridge nobody(kToken, port);
  const std::string text = nobody.call("ping", Json()).error().text();
  const std::string p = std::to_string(port);
  // Only the text around the parentheses is compared, because what stands inside them is the
  // system's own error text.
  EXPECT_EQ(text.rfind("bridge: cannot connect to 127.0.0.1:" + p + " (", 0), 0u) << text;
  EXPECT_TRUE(text.ends_with("); start the app with `olvenic --control " + p + "`")) << text;

  FakeApp app(echo);
  // This token is well formed (23 characters), so the refusal has to come from the app and not
  // from a check of the token's format.
  Bridge wrong("wrong-token-wrong-token", app.port());
  EXPECT_EQ(wrong.call("ping", Json()).error().text(),
            "bridge: authentication failed: app: authenticate first: "
            "{\"method\":\"auth\",\"params\":{\"token\":…}}");
  const auto got = app.received();
  ASSERT_EQ(got.size(), 1u);  // the method was never sent
  EXPECT_EQ(*got[0].request.get("method"), Json("auth"));
}

TEST(Bridge, RetriesOnceOnANewConnection) {
  // The app closes each connection after its first request's reply, as one
  // that restarted or timed the idle connection out would.
  FakeApp app([](const Json& request) {
    Answer a = echo(request);
    // The reply to auth must leave the connection open, or the ping that follows it could not be
    // answered.
    a.close = *request.get("method") != Json("auth");
    return a;
  });
  Bridge bridge(kToken, app.port());
  EXPECT_EQ(bridge.call("ping", Json(1)).value(), Json(1));
  EXPECT_EQ(bridge.call("ping", Json(2)).value(), Json(2));
  const auto got = app.received();
  // The first connection carries auth 1 and ping 2, the second auth 4 and ping 5. Id 3 is missing
  // because it was spent on the attempt over the connection the app had already closed.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[2].connection, 1);
  EXPECT_EQ(json_text(got[2].request), R"({"id":4,"method":"auth","params":{"token":")" + kToken + R"("}})");
  EXPECT_EQ(json_text(got[3].request), R"({"id":5,"method":"ping","params":2})");

  // A full app answers with a null id and closes: no retry.
  FakeApp full([](const Json&) { return Answer{R"({"error":"too many connections","id":null,"ok":false})" "\n", true}; });
  Bridge refused(kToken, full.port());
  const std::string text = refused.call("ping", Json()).error().text();
  // Closing can reach the client as an end of stream or as a reset, depending on timing, so both
  // texts pass.
  EXPECT_TRUE(text == "bridge: the app closed the connection" || text.find("reset") != std::string::npos) << text;
  EXPECT_EQ(full.received().size(), 1u);
}

TEST(Bridge, ReplySizeLimitCountsTheLineFeed) {
  BridgeLimits limits;
  limits.max_reply_bytes = 1024;
  // Atomic because the app's handler reads it on another thread while the test changes it between
  // calls.
  std::atomic<std::size_t> result_bytes = 0;
  FakeApp app([&](const Json& request) {
    if (*request.get("method") == Json("auth")) return echo(request);
    const std::string head = R"({"id":)" + id_of(request) + R"(,"ok":true,"result":")";
    return Answer{head + std::string(result_bytes.load(), 'x') + "\"}\n"};
  });
  Bridge bridge(kToken, app.port(), limits);
  // The fixed part of the reply is 31 bytes with its line feed. A result of 993 characters
  // therefore makes exactly 1024 bytes and passes, and 994 makes 1025 and fails.
  const std::size_t overhead = std::string(R"({"id":2,"ok":true,"result":""})" "\n").size();
  result_bytes = 1024 - overhead;
  EXPECT_EQ(bridge.call("ping", Json()).value(), Json(std::string(result_bytes.load(), 'x')));
  result_bytes = 1025 - overhead;  // id 3 has as many digits as id 2
  EXPECT_EQ(bridge.call("ping", Json()).error().text(),
            "bridge: reply over 1024 bytes; the operation may have completed");
  // The connection was dropped: the next call authenticates anew.
  result_bytes = 1;
  EXPECT_TRUE(bridge.call("ping", Json()));
  EXPECT_EQ(app.received().back().connection, 1);
}

TEST(Bridge, TimeOuts) {
  BridgeLimits limits;
  limits.auth_timeout = std::chrono::milliseconds(30);
  limits.call_timeout = std::chrono::milliseconds(30);
  // An empty answer writes nothing and leaves the connection open, so the client can only run into
  // its own time limit.
  FakeApp silent([](const Json&) { return Answer{}; });
  EXPECT_EQ(Bridge(kToken, silent.port(), limits).call("ping", Json()).error().text(),
            "bridge: authentication timed out");

  FakeApp slow([](const Json& request) {
    if (*request.get("method") == Json("auth")) return echo(request);
    return Answer{};
  });
  // Authentication gets ample time here, so that on a slow machine the 30 ms call limit is still
  // the one that expires.
  limits.auth_timeout = std::chrono::seconds(10);
  Bridge bridge(kToken, slow.port(), limits);
  EXPECT_EQ(bridge.call("render", Json()).error().text(), "bridge: `render` timed out");
}

TEST(Bridge, ConcurrentCallsTakeTurnsOnOneConnection) {
  FakeApp app(echo);
  Bridge bridge(kToken, app.port());
  std::vector<std::thread> callers;
  std::mutex m;
  int ok = 0;
  for (int i = 0; i < 8; ++i)
    callers.emplace_back([&, i] {
      auto r = bridge.call("ping", Json(i));
      std::lock_guard lock(m);
      // The && keeps a failed result from being dereferenced. Each thread compares with its own i,
      // so a reply handed to the wrong caller would lower the count.
      ok += r && *r == Json(i);
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(ok, 8);
  const auto got = app.received();
  ASSERT_EQ(got.size(), 9u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Ids must arrive as 1 to 9 in order: one auth, then eight pings in whatever order the threads
    // got their turn. Choosing an id and sending its request must therefore stay one step, not
    // interleaved between callers.
    EXPECT_EQ(got[i].request.get("id")->as_u64(), i + 1);
    EXPECT_EQ(got[i].connection, 0);
  }
}

TEST(Bridge, FindsTheTokenFileOfAServerOnTheSamePort) {
  char dir[] = "/tmp/olv-bridge-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const char* old_tmpdir = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer that getenv returned. Afterwards old_tmpdir
  // is only compared with null, to tell an unset variable from a set one.
  const std::string saved = old_tmpdir != nullptr ? old_tmpdir : "";
  ::setenv("TMPDIR", dir, 1);
  ::unsetenv("OLVENIC_CONTROL_TOKEN");

  Fd listener = bind_loopback_listener(0).value();
  // The port has to be known before the token is obtained, since the token file's name contains
  // it.
  const std::uint16_t port = local_port(listener.get()).value();
  auto token = ControlToken::obtain(port);
  ASSERT_TRUE(token);
  RpcServer server([](std::string_view method, const Json&) -> std::expected<Json, AutomationError> {
    return Json(std::string(method));
  }, token->token);
  std::atomic<bool> stop{false};
  std::thread serving([&] { server.accept_loop(listener.get(), &stop); });

  // No token is passed and the variable is unset, so the bridge can only get it from the file that
  // obtain wrote.
  auto bridge = open_bridge(port, std::nullopt);
  ASSERT_TRUE(bridge) << bridge.error().text();
  EXPECT_EQ((*bridge)->call("ping", Json()).value(), Json("ping"));
  EXPECT_EQ(open_bridge(port, "bad").error().text(), "control token must be 16 to 1024 printable ASCII characters");
  // A malformed token is refused by open_bridge itself. This one is well formed, so opening
  // succeeds and the server refuses it at the first call.
  EXPECT_EQ(open_bridge(port, std::string(64, 'a')).value()->call("ping", Json()).error().text(),
            "bridge: authentication failed: app: authenticate first: "
            "{\"method\":\"auth\",\"params\":{\"token\":…}}");

  // The flag is set before the shutdown, so that the accept loop finds it set when the shutdown
  // wakes it. The join must come before the server and listener go out of scope.
  stop = true;
  ::shutdown(listener.get(), SHUT_RDWR);
  serving.join();
  if (old_tmpdir != nullptr) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
  std::filesystem::remove_all(dir);
}

}  // namespace bridge_test
}  // namespace olv
