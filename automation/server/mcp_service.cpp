/*
 * Reads JSON-RPC lines on one thread and answers them, handing tool calls to a pool so that slow
 * ones do not hold up the rest. A line passes from serve_mcp_lines through handle_line, which
 * trims it, to handle_message, which validates it and routes it to State::request or
 * State::notification. Direct replies and pool replies meet in State::send. The handshake phase
 * and the sets of running and cancelled calls are shared under state_lock, which is released
 * before a reply is sent.
 */
#include "automation/server/mcp_service.hpp"

#include "automation/socket_io.hpp"
#include "formats/files/atomic_write.hpp"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

namespace olv {

namespace {

// Longest input line kept; a longer one is skipped whole and answered.
constexpr std::size_t kMaxLineBytes = 64u << 20;

inline constexpr int kMcpParseError = -32700;

Json object(std::vector<JsonObject::Entry> entries) { return Json(JsonObject::from_entries(std::move(entries))); }

// The id goes back as the JSON value that came in: a request with id 7 gets 7, one with id "7"
// gets "7".
std::string response_text(const Json& id, const Json& result) {
  return json_text(object({{"jsonrpc", Json("2.0")}, {"id", id}, {"result", result}}));
}

// Callers pass a default Json, written as null, when the message gave no valid id to answer to.
std::string error_text(const Json& id, const McpError& e) {
  return json_text(object({{"jsonrpc", Json("2.0")},
                           {"id", id},
                           {"error", object({{"code", Json(e.code)}, {"message", Json(e.message)}})}}));
}

Json empty_object() { return Json(JsonObject{}); }

// A fixed set of threads taking jobs in arrival order.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) threads_.emplace_back([this] { run(); });
  }
  // Jobs still queued are run, not discarded: a worker leaves only when stop_ is set and the queue
  // is empty, and the joins wait for that.
  ~WorkerPool() {
    {
      std::lock_guard lk(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  // pending_ goes up under the same lock as the push, so wait_idle cannot see a queued job that is
  // not yet counted.
  void post(std::function<void()> job) {
    {
      std::lock_guard lk(m_);
      jobs_.push_back(std::move(job));
      ++pending_;
    }
    cv_.notify_one();
  }
  // Waits on pending_ and not on the queue, because an empty queue says nothing of the jobs that
  // workers have already taken out.
  void wait_idle() {
    std::unique_lock lk(m_);
    idle_.wait(lk, [&] { return pending_ == 0; });
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lk(m_);
        cv_.wait(lk, [&] { return stop_ || !jobs_.empty(); });
        // The wait ends with an empty queue only when stop_ is set, so this is the one way out of
        // the loop.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs without the lock, so other workers can take jobs meanwhile. A job must not throw: an
      // exception leaving the thread function would end the process.
      job();
      std::lock_guard lk(m_);
      // Counted down after the job has run, so a zero means that its reply was also sent or
      // dropped.
      if (--pending_ == 0) idle_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable cv_, idle_;
  std::deque<std::function<void()>> jobs_;
  std::size_t pending_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// The phase only moves forward: the `initialize` request makes the first step and the
// `notifications/initialized` notification the second. Requests are refused for their phase only
// in AwaitInitialize, so a client that sends `tools/list` before its notification is still served.
enum class Phase { AwaitInitialize, AwaitInitialized, Serving };

}  // namespace

struct McpService::State {
  const McpToolServer& server;
  std::function<void(std::string_view)> write;
  // Separate from state_lock, so a client slow to read its replies does not block the handling of
  // a cancellation.
  std::mutex write_lock;
  std::mutex state_lock;
  Phase phase = Phase::AwaitInitialize;
  std::set<std::string> running;    // ids (as JSON text) of tool calls in flight
  std::set<std::string> cancelled;  // of those, the ones the client cancelled
  // Declared last, so it is destroyed first: its threads are joined while the locks, the sets and
  // `write`, which their jobs use, still exist.
  WorkerPool pool;

  State(const McpToolServer& s, std::function<void(std::string_view)> w, std::size_t workers)
      : server(s), write(std::move(w)), pool(workers) {}

  void send(const std::string& line) {
    std::lock_guard lk(write_lock);
    write(line);
  }

  void request(const Json& id, const std::string& method, const Json* params);
  void notification(const std::string& method, const Json* params);
  void call_tool(const Json& id, const Json* params);
};

McpService::McpService(const McpToolServer& server, std::function<void(std::string_view)> write,
                       std::size_t workers) {
  // hardware_concurrency may return 0 when the count is unknown; the floor of 4 covers that and
  // small machines.
  if (workers == 0) workers = std::max<std::size_t>(4, std::thread::hardware_concurrency());
  s_ = std::make_unique<State>(server, std::move(write), workers);
}

McpService::~McpService() { drain(); }

// Only pool jobs need waiting for. Other replies are written before handle_line returns.
void McpService::drain() { s_->pool.wait_idle(); }

bool McpService::handshake_complete() const {
  std::lock_guard lk(s_->state_lock);
  return s_->phase == Phase::Serving;
}

void McpService::handle_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  // A blank line, or one of only spaces, tabs and carriage returns, gets no reply.
  if (line.empty()) return;
  try {
    handle_message(line);
  } catch (const std::bad_alloc&) {
    // The id is null because memory may have run out before the message was parsed, so no id can
    // be relied on here.
    s_->send(error_text(Json(), {kMcpInvalidRequest, "Invalid Request: the message is too large to read"}));
  }
}

void McpService::reject_oversized_line(std::size_t limit) {
  s_->send(error_text(Json(), {kMcpInvalidRequest,
                               "Invalid Request: the message is over " + std::to_string(limit) + " bytes"}));
}

// Every message that cannot be served is answered, so that no client waits
// for a reply that never comes: -32700 when the line is no JSON text (not
// UTF-8, malformed, nested too deeply), -32600 when it is JSON but no
// JSON-RPC message, with the message's id when it has a valid one. Responses
// of the client (an id with "result" or "error", no method) get no reply.
void McpService::handle_message(std::string_view line) {
  auto parsed = parse_json(line);
  if (!parsed) return s_->send(error_text(Json(), {kMcpParseError, "Parse error: " + parsed.error()}));
  const Json& msg = *parsed;
  if (!msg.is_object())
    return s_->send(error_text(Json(), {kMcpInvalidRequest, "Invalid Request: a message is one JSON object"}));
  const Json* id = msg.get("id");
  const bool valid_id = id != nullptr && (id->is_string() || id->is_number());
  // Fixed before the other checks, so that the errors below carry the client's id where it is
  // usable and null otherwise.
  const Json reply_id = valid_id ? *id : Json();
  const Json* method = msg.get("method");
  if (method == nullptr) {
    if (valid_id && (msg.get("result") != nullptr || msg.get("error") != nullptr)) return;  // a response
    return s_->send(error_text(reply_id, {kMcpInvalidRequest, "Invalid Request: `method` is required"}));
  }
  if (const Json* version = msg.get("jsonrpc"); version == nullptr || !version->is_string() ||
                                                *version->if_string() != "2.0")
    return s_->send(error_text(reply_id, {kMcpInvalidRequest, "Invalid Request: `jsonrpc` must be \"2.0\""}));
  if (!method->is_string())
    return s_->send(error_text(reply_id, {kMcpInvalidRequest, "Invalid Request: `method` must be a string"}));
  if (id != nullptr && !valid_id)
    return s_->send(error_text(Json(), {kMcpInvalidRequest, "Invalid Request: `id` must be a string or a number"}));
  const Json* params = msg.get("params");
  // Only a message with no `id` member is a notification; an id of a wrong type was refused above,
  // not taken for a missing one.
  if (id == nullptr) {
    s_->notification(*method->if_string(), params);
    return;
  }
  s_->request(*id, *method->if_string(), params);
}

void McpService::State::notification(const std::string& method, const Json* params) {
  std::lock_guard lk(state_lock);
  if (method == "notifications/initialized") {
    // Ignored in the other phases: sent before `initialize` it does not skip the handshake, and
    // sent twice it changes nothing.
    if (phase == Phase::AwaitInitialized) phase = Phase::Serving;
  } else if (method == "notifications/cancelled" && params != nullptr) {
    if (const Json* rid = params->get("requestId")) {
      // The id's JSON text is the key, as in call_tool, so the number 1 and the string "1" name
      // different calls.
      std::string key = json_text(*rid);
      // Only a call in flight is marked. An unknown or finished id would otherwise stay in the set
      // and drop the reply of a later call that reuses it. The tool itself is not interrupted.
      if (running.contains(key)) cancelled.insert(std::move(key));
    }
  }
}

void McpService::State::request(const Json& id, const std::string& method, const Json* params) {
  Phase now;
  {
    std::lock_guard lk(state_lock);
    now = phase;
  }
  // Answered before the phase is looked at, so a client can ping at any time.
  if (method == "ping") return send(response_text(id, empty_object()));
  if (method == "initialize") {
    if (now != Phase::AwaitInitialize)
      return send(error_text(id, {kMcpInvalidRequest, "the server is already initialized"}));
    // Starts at the newest version and is replaced only by an exact match: a client asking for
    // "2025-03-26" gets that, one asking for "2020-01-01" or giving no string gets "2025-11-25".
    std::string_view version = kMcpProtocolVersions.front();
    if (params != nullptr)
      if (const Json* v = params->get("protocolVersion"); v != nullptr && v->is_string())
        for (std::string_view offered : kMcpProtocolVersions)
          if (*v->if_string() == offered) version = offered;
    Json info = server.server_info();
    // server_info must return a JSON object, since the result of if_object is used here without a
    // check.
    info.if_object()->insert_or_assign("protocolVersion", Json(version));
    {
      std::lock_guard lk(state_lock);
      phase = Phase::AwaitInitialized;
    }
    return send(response_text(id, info));
  }
  if (now == Phase::AwaitInitialize)
    return send(error_text(id, {kMcpInvalidRequest, "the server is not initialized: send `initialize` first"}));

  if (method == "tools/call") return call_tool(id, params);
  if (method == "tools/list") {
    // The result is already JSON text, so the reply is joined from pieces; only the id still has
    // to be written as JSON. With id 3 the line starts {"id":3,"jsonrpc":"2.0","result": and the
    // list text follows.
    std::string line = R"({"id":)";
    append_json_text(line, id);
    line += R"(,"jsonrpc":"2.0","result":)";
    line += server.tool_list_text();
    line += '}';
    return send(line);
  }
  if (method == "server/discover") {
    Json info = server.server_info();
    JsonArray versions;
    for (std::string_view v : kMcpProtocolVersions) versions.emplace_back(v);
    info.if_object()->insert_or_assign("supportedVersions", Json(std::move(versions)));
    return send(response_text(id, info));
  }
  if (method == "completion/complete")
    return send(response_text(id, object({{"completion", object({{"values", Json(JsonArray{})}})}})));
  if (method == "prompts/list") return send(response_text(id, object({{"prompts", Json(JsonArray{})}})));
  if (method == "resources/list") return send(response_text(id, object({{"resources", Json(JsonArray{})}})));
  if (method == "resources/templates/list")
    return send(response_text(id, object({{"resourceTemplates", Json(JsonArray{})}})));
  send(error_text(id, {kMcpMethodNotFound, "Method not found: `" + method +
                                                "` is not a method of this server (initialize, ping, tools/list, "
                                                "tools/call, prompts/list, resources/list, resources/templates/list, "
                                                "completion/complete, server/discover)"}));
}

void McpService::State::call_tool(const Json& id, const Json* params) {
  const Json* name = params != nullptr ? params->get("name") : nullptr;
  if (name == nullptr || !name->is_string())
    return send(error_text(id, {kMcpInvalidParams, "invalid params: `name` (a string) is required"}));
  const Json* args = params->get("arguments");
  // An explicit null counts as no arguments, so the tool server gets a null pointer in both cases.
  if (args != nullptr && args->is_null()) args = nullptr;
  if (args != nullptr && !args->is_object())
    return send(error_text(id, {kMcpInvalidParams, "invalid params: `arguments` must be an object"}));
  std::string key = json_text(id);
  {
    std::lock_guard lk(state_lock);
    // Entered before the job is posted: a cancellation on the next line then finds the call even
    // if no worker has started it.
    running.insert(key);
  }
  std::optional<Json> arguments;
  if (args != nullptr) arguments = *args;
  // The job owns copies of the id, the tool name and the arguments, because the parsed message
  // they point into is gone once handle_message returns.
  pool.post([this, id, key, tool = *name->if_string(), arguments = std::move(arguments)] {
    std::string line;
    try {
      auto r = server.call_tool(tool, arguments ? &*arguments : nullptr);
      if (r) {
        line = response_text(id, *r);
      } else if (r.error().code == kMcpInvalidParams &&
                 r.error().message.starts_with("failed to deserialize parameters:")) {
        Json item = object({{"type", Json("text")}, {"text", Json(r.error().message)}});
        line = response_text(id, object({{"content", Json(JsonArray{std::move(item)})}, {"isError", Json(true)}}));
      } else {
        line = error_text(id, r.error());
      }
    } catch (const std::exception& e) {
      line = error_text(id, {-32603, std::string("internal error: ") + e.what()});
    }
    bool drop;
    {
      std::lock_guard lk(state_lock);
      running.erase(key);
      // The call leaves `running` and its mark is taken in one locked step. A cancellation that
      // comes later finds no entry, and the reply is sent.
      drop = cancelled.erase(key) > 0;
    }
    if (!drop) send(line);
  });
}

// ---------------------------------------------------------------------------

std::expected<void, std::string> serve_mcp_lines(const McpToolServer& server, int in_fd, int out_fd,
                                                 std::size_t max_line_bytes) {
  if (max_line_bytes == 0) max_line_bytes = kMaxLineBytes;
  // A client that goes away is a write error here, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::atomic<bool> output_failed = false;
  std::atomic<int> output_error = 0;
  auto write_line = [&](std::string_view text) {
    // After one failed write nothing more is sent, since part of a line may already be out and
    // further text would run into it.
    if (output_failed) return;
    std::string line(text);
    line += '\n';
    if (const IoResult w = write_all(out_fd, line); w.status != IoStatus::Ok) {
      // Stored before the flag, so whoever sees output_failed set also reads the error that
      // belongs to it.
      output_error.store(w.error);
      output_failed.store(true);
    }
  };
  // Declared after write_line and the two atomics, so its destructor, which waits for running
  // calls, finishes before they go.
  McpService service(server, write_line);
  // A line over the limit (its line feed not counted) is dropped unread and
  // answered with an id of null.
  LineReader reader(in_fd, 1 << 16);
  std::string line;
  for (bool first = true; !output_failed; first = false) {
    // One byte more than the limit leaves room for the line feed. With a limit of 10, ten bytes
    // and a line feed fit; eleven bytes ending at the end of input also pass here, and the size
    // check below refuses them.
    const LineReader::Status status = reader.read_line(line, max_line_bytes + 1, true);
    if (status == LineReader::Status::OverLimit) {
      service.reject_oversized_line(max_line_bytes);
      continue;
    }
    if (status != LineReader::Status::Line) break;  // end of input, or it cannot be read
    std::string_view text = line;
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.size() > max_line_bytes) {  // a last line over the limit
      service.reject_oversized_line(max_line_bytes);
      continue;
    }
    // A UTF-8 byte order mark is dropped only at the start of the input. The flag is used up by
    // the first line even if that was rejected.
    if (first && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    service.handle_line(text);
  }
  // Calls still running may yet fail to write their replies, so output_failed is final only after
  // this.
  service.drain();
  // A reply that was not written is the failure, whatever the handshake's
  // state: the client never saw it.
  if (output_failed) return std::unexpected("cannot write a reply: " + os_error_text(output_error.load()));
  if (!service.handshake_complete())
    return std::unexpected(std::string("MCP start: the input ended before the handshake completed"));
  return {};
}

}  // namespace olv
