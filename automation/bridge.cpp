/*
 * Sends method calls to the running application as JSON lines over loopback TCP and waits for each
 * reply. Calls from several threads are served one at a time by ticket, and that turn guards the
 * kept connection and the request ids. A call reuses the idle connection or makes and
 * authenticates a new one, runs one exchange on it, and puts it back only if a complete reply
 * arrived. Exchange outcomes are sorted by kind, which decides between returning, retrying and
 * dropping the connection.
 */
#include "automation/bridge.hpp"

#include <optional>
#include <utility>

#include "automation/control_token.hpp"
#include "automation/socket_io.hpp"

namespace olv {

struct Bridge::Connection {
  explicit Connection(Fd s) : stream(std::move(s)), reader(stream.get()) {}
  // Must stay declared before `reader`, which is built from its descriptor; members are
  // initialised in declaration order.
  Fd stream;
  LineReader reader;
  std::string line;
};

// How one exchange ended.
struct Bridge::Exchange {
  enum class Kind : std::uint8_t {
    Result,             // value holds the reply's result
    App,                // the application answered an error
    TimedOut,           // the deadline passed
    ConnectionFailure,  // writing or reading failed, or the stream ended
    OverLimit,          // a line longer than the limit
  };
  Kind kind;
  Json value;
  // Set for App, ConnectionFailure and OverLimit, where callers dereference it; empty for Result
  // and TimedOut.
  std::optional<AutomationError> error;
};

namespace {

// Takes a turn among the calls, in arrival order.
class Turn {
 public:
  Turn(std::mutex& mutex, std::condition_variable& changed, std::uint64_t& next_ticket, std::uint64_t& serving)
      : mutex_(mutex), changed_(changed), serving_(serving) {
    std::unique_lock lock(mutex_);
    // Drawn under the lock, so numbers follow the order in which callers got the mutex. A caller
    // that draws 7 while 5 is being served waits until two turns have ended.
    const std::uint64_t ticket = next_ticket++;
    changed_.wait(lock, [&] { return serving_ == ticket; });
  }
  ~Turn() {
    {
      std::lock_guard lock(mutex_);
      ++serving_;
    }
    // Each waiter waits for a different number, so all must be woken: a single wake-up could reach
    // the wrong one and leave the next in line asleep.
    changed_.notify_all();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  std::mutex& mutex_;
  std::condition_variable& changed_;
  std::uint64_t& serving_;
};

std::string request_line(std::uint64_t id, std::string_view method, const Json& params) {
  std::string line;
  line.reserve(64);
  JsonTextWriter w(line);
  w.begin_object();
  w.key("id");
  w.u64(id);
  w.key("method");
  w.string(method);
  w.key("params");
  w.value(params);
  w.end_object();
  line += '\n';
  return line;
}

}  // namespace

Bridge::Bridge(std::string token, std::uint16_t port, BridgeLimits limits)
    : token_(std::move(token)), port_(port), limits_(limits) {}

// Defined here, where Connection is a complete type, as deleting the idle connection requires.
Bridge::~Bridge() = default;

Bridge::Exchange Bridge::exchange(Connection& connection, std::uint64_t id, std::string_view method,
                                  const Json& params, std::chrono::milliseconds timeout) {
  using Kind = Exchange::Kind;
  // One deadline spans the write and all reads, so lines that are passed over don't extend the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const IoResult written = write_all(connection.stream.get(), request_line(id, method, params), deadline);
  if (written.status == IoStatus::TimedOut) return {Kind::TimedOut, {}, {}};
  if (written.status == IoStatus::Error)
    return {Kind::ConnectionFailure, {}, AutomationError::bridge(errno_text(written.error))};
  for (;;) {
    switch (connection.reader.read_line(connection.line, limits_.max_reply_bytes, false, deadline)) {
      case LineReader::Status::Line:
        break;
      case LineReader::Status::End:
        return {Kind::ConnectionFailure, {}, AutomationError::bridge("the app closed the connection")};
      case LineReader::Status::TimedOut:
        return {Kind::TimedOut, {}, {}};
      case LineReader::Status::Error:
        return {Kind::ConnectionFailure, {}, AutomationError::bridge(errno_text(connection.reader.error()))};
      case LineReader::Status::OverLimit:
        return {Kind::OverLimit, {},
                AutomationError::bridge("reply over " + std::to_string(limits_.max_reply_bytes) +
                                        " bytes; the operation may have completed")};
    }
    auto reply = parse_json(connection.line);
    // Lines that are no JSON object, or that lack this request's integer id, are passed over and
    // the next one is read.
    if (!reply || !reply->is_object()) continue;
    const Json* reply_id = reply->get("id");
    if (reply_id == nullptr || !reply_id->is_integer() || reply_id->as_u64() != id) continue;
    const Json* ok = reply->get("ok");
    // Only a literal true counts as success, and a missing result then yields a default Json.
    // Anything else is taken as an application error, with a stock text if `error` is no string.
    if (ok != nullptr && ok->as_bool() == true) {
      const Json* result = reply->get("result");
      return {Kind::Result, result != nullptr ? *result : Json(), {}};
    }
    const Json* error = reply->get("error");
    const JsonString* text = error != nullptr ? error->if_string() : nullptr;
    return {Kind::App, {}, AutomationError::app(text != nullptr ? text->str() : std::string("unknown error"))};
  }
}

std::expected<std::unique_ptr<Bridge::Connection>, AutomationError> Bridge::connect() {
  const std::string address = "127.0.0.1:" + std::to_string(port_);
  auto stream = connect_loopback(port_, limits_.connect_timeout);
  if (!stream) {
    if (stream.error().timed_out) return std::unexpected(AutomationError::bridge("timed out connecting to " + address));
    return std::unexpected(AutomationError::bridge("cannot connect to " + address + " (" + stream.error().text +
                                                   "); start the app with `olvenic --control " +
                                                   std::to_string(port_) + "`"));
  }
  auto connection = std::make_unique<Connection>(std::move(*stream));
  JsonObject params;
  params.insert_or_assign("token", Json(token_));
  // Authentication is an ordinary exchange and takes an id from the same counter as the calls, so
  // ids on a connection don't repeat.
  Exchange auth = exchange(*connection, next_id_++, "auth", Json(std::move(params)), limits_.auth_timeout);
  switch (auth.kind) {
    case Exchange::Kind::Result:
      return connection;
    case Exchange::Kind::TimedOut:
      return std::unexpected(AutomationError::bridge("authentication timed out"));
    case Exchange::Kind::ConnectionFailure:
      return std::unexpected(std::move(*auth.error));
    case Exchange::Kind::App:
    case Exchange::Kind::OverLimit:
      // text() keeps the inner prefix: an application error "bad token" is finally shown as
      // "bridge: authentication failed: app: bad token".
      return std::unexpected(AutomationError::bridge("authentication failed: " + auth.error->text()));
  }
  return std::unexpected(AutomationError::bridge("authentication failed"));
}

std::expected<Json, AutomationError> Bridge::call(std::string_view method, const Json& params) {
  // Held for the whole call, including connecting and the retry, because `idle_` and `next_id_`
  // have no other lock here.
  Turn turn(turn_mutex_, turn_changed_, next_ticket_, serving_);
  for (int attempt = 1;; ++attempt) {
    // Taking the connection out leaves `idle_` null, so any path that doesn't put it back drops it
    // and the next attempt connects anew.
    std::unique_ptr<Connection> connection = std::move(idle_);
    if (!connection) {
      auto made = connect();
      if (!made) return std::unexpected(std::move(made.error()));
      connection = std::move(*made);
    }
    Exchange outcome = exchange(*connection, next_id_++, method, params, limits_.call_timeout);
    switch (outcome.kind) {
      case Exchange::Kind::Result:
        // The reply was read to its end, so the stream stands at a line boundary and can serve the
        // next call. The same holds for an application error, but not after a timeout or an
        // oversized line.
        idle_ = std::move(connection);
        return std::move(outcome.value);
      case Exchange::Kind::App:
        idle_ = std::move(connection);
        return std::unexpected(std::move(*outcome.error));
      case Exchange::Kind::TimedOut:
        return std::unexpected(AutomationError::bridge("`" + std::string(method) + "` timed out"));
      case Exchange::Kind::ConnectionFailure:
        // An idle connection may have died since its last use, so the first failure leads to one
        // more attempt, with a fresh connection and a full timeout. A failure to connect is
        // returned at once.
        if (attempt < 2) continue;
        return std::unexpected(std::move(*outcome.error));
      case Exchange::Kind::OverLimit:
        return std::unexpected(std::move(*outcome.error));
    }
  }
}

std::expected<std::unique_ptr<Bridge>, AutomationError> open_bridge(std::uint16_t port,
                                                                    std::optional<std::string_view> token,
                                                                    BridgeLimits limits) {
  // Only the token is looked up here. No connection is tried, so an application that isn't running
  // shows up at the first call.
  auto found = ControlToken::for_client(port, token);
  if (!found) return std::unexpected(std::move(found.error()));
  return std::make_unique<Bridge>(std::move(*found), port, limits);
}

}  // namespace olv
