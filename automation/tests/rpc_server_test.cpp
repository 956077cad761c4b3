// Answering request lines, serving standard input and output, and the TCP
// server with its authentication, connection limit and deadlines.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "automation/rpc_server.hpp"
#include "automation/tests/control_client.hpp"

namespace olv {
namespace rpc_server_test {

// The wrong tokens below are made from this one by adding, cutting or replacing its last
// character. It must not end in "2", or the replaced one would be right.
const std::string kToken = "test-token-0123456789";

// ping answers "pong", echo its params, fail a Request error, boom throws.
std::expected<Json, AutomationError> fake_dispatch(std::string_view method, const Json& params) {
  if (method == "ping") return Json("pong");
  if (method == "echo") return params;
  if (method == "fail") return std::unexpected(AutomationError::request("`path` is required"));
  // The text of this exception must not reach a client: the expected replies name only the method,
  // "internal error in `boom`".
  if (method == "boom") throw std::runtime_error("secret detail");
  return std::unexpected(AutomationError::request("unknown method `" + std::string(method) + "`"));
}

std::string answer(std::string_view line) { return json_text(handle_rpc_request(fake_dispatch, line)); }

TEST(HandleRpcRequest, AnswersEveryLineWithOneReply) {
  struct Case {
    std::string line;
    std::string reply;
  };
  // The id comes back whatever its JSON type, and is null when missing. A line that is valid JSON
  // but no object counts as a request without a method.
  const Case cases[] = {
      {R"({"id":1,"method":"ping"})" "\n", R"({"id":1,"ok":true,"result":"pong"})"},
      {R"({"method":"ping"})", R"({"id":null,"ok":true,"result":"pong"})"},
      {R"({"id":{"a":[1]},"method":"echo","params":[1,2]})", R"({"id":{"a":[1]},"ok":true,"result":[1,2]})"},
      {"[1,2]\n", R"({"error":"`method` is required","id":null,"ok":false})"},
      {R"({"id":"x","method":5})", R"({"error":"`method` is required","id":"x","ok":false})"},
      {R"({"id":3,"method":"fail"})", R"({"error":"`path` is required","id":3,"ok":false})"},
      {R"({"id":4,"method":"boom"})", R"({"error":"internal error in `boom`","id":4,"ok":false})"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer(c.line), c.reply) << c.line;

  // Trailing text after a complete object and an object cut short are both bad JSON. The id is
  // null even though "id":1 can be read in the line, since nothing of a line that fails to parse
  // is used.
  for (const char* line : {"{\"id\":1,\"method\":\"ping\"} {}\n", "{\"id\":1} x", "{\"id\":1"}) {
    const Json reply = handle_rpc_request(fake_dispatch, line);
    EXPECT_EQ(*reply.get("id"), Json()) << line;
    EXPECT_EQ(reply.get("error")->if_string()->rfind("bad JSON: ", 0), 0u) << line;
  }
}

// A descriptor reading `content` from an unlinked temporary file.
int input_fd(const std::string& content) {
  std::FILE* f = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), f);
  // The duplicate shares the file but not the buffer of `f`, so the content has to be written out
  // before the descriptor is used.
  std::fflush(f);
  // The duplicate keeps the file alive after fclose, which removes it otherwise. The caller owns
  // the descriptor and must close it.
  const int fd = ::dup(fileno(f));
  std::fclose(f);
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string read_all(int fd) {
  ::lseek(fd, 0, SEEK_SET);
  // The offset was moved back to the start just before, because writing through this descriptor
  // left it at the end of the file.
  std::string out;
  char buf[4096];
  // Stops at end of file (0) and on an error (-1) alike.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

TEST(ServeStdio, ServesToEndOfInput) {
  // Blank lines get no reply. 8388608 spaces and an "x" are over the limit and get an error, while
  // 8388607 spaces and a line feed are exactly at it and count as blank. The last request has no
  // line feed and is still answered, which makes five replies.
  const std::string input = "\n  \t\n" R"({"id":1,"method":"ping"})" "\n" + std::string(8388608, ' ') + "x\n" +
                            "\xFF\n" R"({"id":2,"method":"boom"})" "\n" + std::string(8388607, ' ') + "\n" +
                            R"({"id":3,"method":"ping"})";
  Fd in(input_fd(input));
  Fd out(input_fd(""));
  // Unlike a TCP connection, standard input is served on after a line over the limit.
  ASSERT_TRUE(serve_stdio(fake_dispatch, in.get(), out.get()));
  EXPECT_EQ(read_all(out.get()),
            R"({"id":1,"ok":true,"result":"pong"})" "\n"
            R"({"error":"request exceeds 8388608 bytes","id":null,"ok":false})" "\n"
            R"({"error":"request is not UTF-8","id":null,"ok":false})" "\n"
            R"({"error":"internal error in `boom`","id":2,"ok":false})" "\n"
            R"({"id":3,"ok":true,"result":"pong"})" "\n");
}

TEST(ServeStdio, WriteFailureEndsServing) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  Fd write_end(pipe_fds[1]);
  Fd in(input_fd(R"({"id":1,"method":"ping"})" "\n"));
  // The read end is already closed. With the default action the signal would kill the test process
  // at the first write; ignored, the write fails and serve_stdio can return that failure.
  std::signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(serve_stdio(fake_dispatch, in.get(), write_end.get()));
}

using Client = test::ControlClient;

class RpcServerTest : public ::testing::Test {
 protected:
  void start(RpcServerLimits limits = {}) {
    // Port 0 lets the system choose a free port, which is then read back, so tests running side by
    // side do not collide.
    auto listener = bind_loopback_listener(0);
    ASSERT_TRUE(listener);
    listener_ = std::move(*listener);
    port_ = local_port(listener_.get()).value();
    server_ = std::make_unique<RpcServer>(fake_dispatch, kToken, limits);
    // The thread works on members of the fixture, so it has to be joined in TearDown, before they
    // are destroyed.
    thread_ = std::thread([this] { server_->accept_loop(listener_.get(), &stop_); });
  }
  void TearDown() override {
    // The flag is set before the shutdown: when the blocked accept wakes up, the loop must already
    // see that it should end.
    stop_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    // Not joinable when `start` did not get as far as creating the thread; joining then would
    // throw.
    if (thread_.joinable()) thread_.join();
  }

  Fd listener_;
  std::uint16_t port_ = 0;
  std::unique_ptr<RpcServer> server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

const std::string kAuthFirst =
    R"("error":"authenticate first: {\"method\":\"auth\",\"params\":{\"token\":…}}")";

TEST_F(RpcServerTest, AuthenticatesTheFirstRequest) {
  start();
  {
    Client c(port_);
    c.send("hello\n");
    // Before authentication even a line that is no JSON gets this reply rather than a parse error,
    // and the connection is closed after it.
    EXPECT_EQ(c.line(), "{" + kAuthFirst + R"(,"id":null,"ok":false})");
    EXPECT_EQ(c.line(), "<end>");
  }
  // One character too long, one too short, and the right length with only the last character
  // changed: neither a prefix nor an equal length may pass.
  for (const std::string& wrong : {kToken + "x", kToken.substr(0, kToken.size() - 1),
                                   kToken.substr(0, kToken.size() - 1) + "2"}) {
    Client c(port_);
    EXPECT_EQ(c.auth(wrong), "{" + kAuthFirst + R"(,"id":1,"ok":false})") << wrong;
    EXPECT_EQ(c.line(), "<end>");
  }
  {
    Client c(port_);
    // The id of the refused request is still echoed, here 1 and not null.
    c.send(R"({"id":1,"method":"ping"})" "\n");
    EXPECT_EQ(c.line(), "{" + kAuthFirst + R"(,"id":1,"ok":false})");
  }
  {
    Client c(port_);
    c.send("\xFF\n");
    EXPECT_EQ(c.line(), R"({"error":"request is not UTF-8","id":null,"ok":false})");
    EXPECT_EQ(c.line(), "<end>");
  }
  Client c(port_);
  c.send("\n   \n");  // blank lines are no attempt
  EXPECT_EQ(c.auth(kToken), R"({"id":1,"ok":true})");
  // All five lines are sent at once and answered in order. After authentication a faulty line
  // costs only its own error reply, and the connection stays open.
  c.send("x\n\xFF\n" R"({"id":2,"method":"boom"})" "\n" R"({"id":3,"method":"ping"})" "\n"
         R"({"id":4,"method":"auth","params":{}})" "\n");
  EXPECT_EQ(c.line().rfind(R"({"error":"bad JSON: )", 0), 0u);
  EXPECT_EQ(c.line(), R"({"error":"request is not UTF-8","id":null,"ok":false})");
  EXPECT_EQ(c.line(), R"({"error":"internal error in `boom`","id":2,"ok":false})");
  EXPECT_EQ(c.line(), R"({"id":3,"ok":true,"result":"pong"})");
  // After authentication "auth" is an ordinary method.
  EXPECT_EQ(c.line(), R"({"error":"unknown method `auth`","id":4,"ok":false})");
}

TEST_F(RpcServerTest, RefusesTheConnectionOverTheLimit) {
  start();
  std::vector<std::unique_ptr<Client>> clients;
  // 16 authenticated connections fill the default limit; each must be in before the next one is
  // tried.
  for (int i = 0; i < 16; ++i) {
    clients.push_back(std::make_unique<Client>(port_));
    ASSERT_EQ(clients.back()->auth(kToken), R"({"id":1,"ok":true})");
  }
  {
    Client extra(port_);
    // The refusal arrives without the client having sent anything, and the connection is then
    // closed.
    EXPECT_EQ(extra.line(), R"({"error":"too many connections","id":null,"ok":false})");
    EXPECT_EQ(extra.line(), "<end>");
  }
  clients.front().reset();
  // The slot comes back once the server has seen the close.
  std::string reply;
  // The server notices the closed connection in its own time, so an attempt may still be refused.
  // The loop tries until one gets in, 1000 times at most.
  for (int attempt = 0; attempt < 1000 && reply != R"({"id":1,"ok":true})"; ++attempt) {
    Client again(port_);
    reply = again.auth(kToken);
  }
  EXPECT_EQ(reply, R"({"id":1,"ok":true})");
}

// Connections without the token wait in a small pool of their own; when it
// is full the oldest is shut down, so a client with the token always gets in.
TEST_F(RpcServerTest, SilentConnectionsNeverKeepATokenHolderOut) {
  RpcServerLimits limits;
  // With 3 places, the 20 silent clients leave only the last three waiting, and the holder's
  // arrival pushes out one more. So index 16 is surely gone and index 19 still waits.
  limits.max_pending = 3;
  start(limits);
  std::vector<std::unique_ptr<Client>> silent;
  for (int i = 0; i < 20; ++i) silent.push_back(std::make_unique<Client>(port_));
  Client holder(port_);
  EXPECT_EQ(holder.auth(kToken), R"({"id":1,"ok":true})");
  holder.send(R"({"id":2,"method":"ping"})" "\n");
  EXPECT_EQ(holder.line(), R"({"id":2,"ok":true,"result":"pong"})");
  // The oldest were pushed out; the newest still wait and may authenticate.
  EXPECT_EQ(silent.front()->line(), "<end>");
  EXPECT_EQ(silent[16]->line(), "<end>");
  EXPECT_EQ(silent.back()->auth(kToken, 7), R"({"id":7,"ok":true})");
}

TEST(AcceptConnections, BacksOffAndLogsOnceWhileAcceptKeepsFailing) {
  // A socket that is not listening: every accept fails the same way.
  Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(socket.valid());
  std::vector<std::string> logged;
  std::vector<std::chrono::milliseconds> pauses;
  std::atomic<bool> stop{false};
  AcceptOptions options;
  options.on_accept_failure = [&](const std::string& text) { logged.push_back(text); };
  // Stands in for the real wait, so the test takes no time. The ninth pause sets the stop flag,
  // which ends the otherwise endless loop.
  options.pause = [&](std::chrono::milliseconds d) {
    pauses.push_back(d);
    if (pauses.size() == 9) stop = true;
  };
  options.stop = &stop;
  accept_connections(socket.get(), options, [](PendingConnection, Fd) { ADD_FAILURE() << "nothing to accept"; });
  // Nine failures in a row but one log entry, so a lasting fault does not flood the log.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("Invalid argument", 0), 0u) << logged[0];
  using ms = std::chrono::milliseconds;
  // The pause doubles from 10 ms; after 640 it would be 1280 and is held at 1000.
  EXPECT_EQ(pauses, (std::vector<ms>{ms(10), ms(20), ms(40), ms(80), ms(160), ms(320), ms(640), ms(1000), ms(1000)}));
}

TEST_F(RpcServerTest, ClosesAfterAnOverLimitLine) {
  start();
  Client c(port_);
  ASSERT_EQ(c.auth(kToken), R"({"id":1,"ok":true})");
  // A line of exactly 8388608 bytes, its line feed included, is served.
  const std::string head = R"({"id":2,"method":"echo","params":")";
  // The 3 bytes taken off are the closing quote, the brace and the line feed, so head, filling and
  // ending add up to exactly 8388608.
  const std::size_t n = 8388608 - head.size() - 3;
  c.send(head + std::string(n, 'a') + "\"}\n");
  EXPECT_EQ(c.line(), R"({"id":2,"ok":true,"result":")" + std::string(n, 'a') + "\"}");
  // With its line feed this line is one byte too long. The ping sent behind it is never answered,
  // because the connection closes after the error.
  c.send(std::string(8388608, ' ') + "\n" + R"({"id":3,"method":"ping"})" "\n");
  EXPECT_EQ(c.line(), R"({"error":"request too large","id":null,"ok":false})");
  EXPECT_EQ(c.line(), "<end>");
}

TEST_F(RpcServerTest, ShutsDownSilentConnectionsAtTheDeadline) {
  RpcServerLimits limits;
  // The two times are far apart so that the test can tell which of them closed a connection.
  limits.auth_deadline = std::chrono::milliseconds(50);
  limits.receive_timeout = std::chrono::milliseconds(400);
  start(limits);
  Client silent(port_);
  EXPECT_EQ(silent.line(), "<end>");
  Client blank(port_);
  // A blank line is neither an attempt nor a way to put off the deadline.
  blank.send("\n");
  EXPECT_EQ(blank.line(), "<end>");
  // Authenticated, the deadline is called off; the receive time-out still
  // closes a connection that stays silent.
  Client idle(port_);
  EXPECT_EQ(idle.auth(kToken), R"({"id":1,"ok":true})");
  // 150 ms lie past the 50 ms deadline but before the 400 ms time-out, so still being connected
  // shows that the deadline no longer applies.
  EXPECT_EQ(idle.line(std::chrono::milliseconds(150)), "<timeout>");
  idle.send(R"({"id":2,"method":"ping"})" "\n");
  EXPECT_EQ(idle.line(), R"({"id":2,"ok":true,"result":"pong"})");
  EXPECT_EQ(idle.line(), "<end>");
}

TEST(ServeControlConnection, CanAnswerBadJsonBeforeAuthentication) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  Fd client(pair[0]);
  ControlConnectionOptions options;
  // With this set, a line that is no JSON gets the parse error instead of the "authenticate first"
  // reply which the server tests expect.
  options.bad_json_reply_before_auth = true;
  // The thread owns its end of the pair. The lambda is mutable so that the descriptor can be moved
  // on into the call.
  std::thread server([&, stream = Fd(pair[1])]() mutable {
    serve_control_connection(std::move(stream), kToken, options, [](std::string_view) { return Json(); });
  });
  write_all(client.get(), "x\n");
  LineReader reader(client.get());
  std::string line;
  ASSERT_EQ(reader.read_line(line, 1024), LineReader::Status::Line);
  // The line read keeps its line feed, so the expected text has one too.
  EXPECT_EQ(line, R"({"error":"bad JSON: expected value at line 1 column 1","id":null,"ok":false})" "\n");
  // The option changes only the reply: the connection still ends after the first failed attempt.
  EXPECT_EQ(reader.read_line(line, 1024), LineReader::Status::End);
  server.join();
}

TEST(BindLoopbackListener, ReportsAPortInUse) {
  // `first` stays in scope to keep the port taken while the second bind is tried.
  Fd first = bind_loopback_listener(0).value();
  const std::uint16_t port = local_port(first.get()).value();
  const std::string text = bind_loopback_listener(port).error().text();
  EXPECT_EQ(text.rfind("I/O: cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use", 0), 0u)
      << text;
}

}  // namespace rpc_server_test
}  // namespace olv
