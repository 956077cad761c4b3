// `olvenic-cli serve` as a real program: on stdio, and on a loopback port
// with the control token.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/olvenic-cli/tests/program_runner.hpp"
#include "automation/socket_io.hpp"
#include "automation/tests/control_client.hpp"

namespace olv {
namespace serve_and_bridge_test {

using testing::TempDir;

// The real program with its stdin read from `input`, stdout to `output`,
// stderr to a pipe, and the environment changed by `env` (an empty value
// unsets the variable).
class Program {
 public:
  // The environment and the ignored signals are changed in the child alone, between fork and exec,
  // so the test process keeps its own. An ignored signal stays ignored across exec, which is how
  // nohup works too. `input` and `output` remain the caller's to close.
  Program(const std::vector<std::string>& args, int input, int output,
          const std::vector<std::pair<std::string, std::string>>& env, const std::vector<int>& ignored = {}) {
    int err[2];
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      for (const auto& [name, value] : env) {
        if (value.empty()) ::unsetenv(name.c_str());
        else ::setenv(name.c_str(), value.c_str(), 1);
      }
      for (int sig : ignored) ::signal(sig, SIG_IGN);
      ::dup2(input, 0);
      ::dup2(output, 1);
      ::dup2(err[1], 2);
      std::vector<std::string> copy = args;
      std::string program = OLVENIC_CLI_PATH;
      std::vector<char*> argv{program.data()};
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    // The parent's copy of the write end is closed by now; with it open, err_line would never see
    // the end of stderr after the program has gone.
    err_ = Fd(err[0]);
    reader_ = std::make_unique<LineReader>(err_.get());
  }
  // A test that leaves early still has a running child, which is killed and reaped here. After
  // wait or wait_status pid_ is -1 and nothing is signalled.
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The next line on stderr, without its line feed.
  std::string err_line() {
    std::string line;
    // The result is not checked: when nothing arrives before the end of stderr or within 30
    // seconds, `line` stays empty. Tests therefore compare with "" to say that nothing more was
    // printed; a blank line would look the same.
    reader_->read_line(line, 1 << 16, false, std::chrono::steady_clock::now() + std::chrono::seconds(30));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // Call this before wait or wait_status. Afterwards pid_ is -1, which kill takes to mean every
  // process the caller may signal.
  void signal(int sig) { ::kill(pid_, sig); }
  pid_t pid() const { return pid_; }
  // Gives the exit code, or -1 when a signal ended the program; use wait_status where the signal
  // matters. Either one can be called once, as it reaps the child.
  int wait() {
    const int status = wait_status();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The status as waitpid gives it.
  int wait_status() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Once reaped, the number may be given to another process, so it is forgotten here and the
    // destructor leaves it alone.
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  Fd err_;
  // Reads from err_'s descriptor without owning it, so it is declared after err_ and destroyed
  // before it.
  std::unique_ptr<LineReader> reader_;
};

// The mode 0600 counts only when `flags` holds O_CREAT. Close-on-exec keeps the descriptor itself
// out of started programs; they get their copy through dup2.
int file_fd(const std::string& path, int flags) { return ::open(path.c_str(), flags | O_CLOEXEC, 0600); }

// One run takes good, malformed, oversized and unknown requests in a row, to show that a bad line
// costs its own reply and not the ones after it. The last request has no line feed and is still
// answered.
TEST(ServeProgram, AnswersStandardInputToItsEnd) {
  TempDir dir("serve-stdio");
  const std::string in_path = (dir.path() / "in").string(), out_path = (dir.path() / "out").string();
  {
    // The inner block closes the stream, which flushes the input to disk before the server opens
    // it.
    std::ofstream in(in_path, std::ios::binary);
    in << R"({"id":1,"method":"ping"})" "\n"
       << "[1,2]\n"
       << "\n"
       << R"({"id":2,"method":"ping"} {"id":3,"method":"ping"})" "\n"
       << std::string(8388608, 'x') << "\n"
       << R"({"id":5,"method":"Ping"})" "\n"
       << R"({"id":4,"method":"ping"})";
  }
  Fd in(file_fd(in_path, O_RDONLY)), out(file_fd(out_path, O_WRONLY | O_CREAT | O_TRUNC));
  Program program({"serve"}, in.get(), out.get(), {});
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(program.err_line(), "");  // nothing printed before or after serving
  const std::string replies = testing::read_text(out_path);
  // The replies are compared as a head and a tail, leaving the JSON parser's own wording between
  // them open. The reply just before the oversize one carries a null id: two objects on one line
  // are a bad request, not requests 2 and 3. `Ping` fails because method names are case-sensitive.
  const std::string expected_head =
      R"({"id":1,"ok":true,"result":"pong"})" "\n"
      R"({"error":"`method` is required","id":null,"ok":false})" "\n"
      R"({"error":"bad JSON: )";
  EXPECT_EQ(replies.substr(0, expected_head.size()), expected_head) << replies;
  EXPECT_TRUE(replies.ends_with(",\"id\":null,\"ok\":false}\n"
                                R"({"error":"request exceeds 8388608 bytes","id":null,"ok":false})" "\n"
                                R"x({"error":"unknown method `Ping` (see `methods`)","id":5,"ok":false})x" "\n"
                                R"({"id":4,"ok":true,"result":"pong"})" "\n"))
      << replies;
}

// A pipe whose ends close on exec (the child's copies are made by dup2).
struct Pipe {
  Pipe() {
    int fds[2];
    // Without close-on-exec the server would inherit the write end of its own input, and closing
    // the test's end would never look like the end of input to it.
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read = Fd(fds[0]);
    write = Fd(fds[1]);
  }
  Fd read, write;
};

// A server run on pipes: requests written one at a time, each reply read
// before the next request.
struct PipedServer {
  // The server holds its own copies of the two ends it uses. The test drops its own below, so that
  // `replies` reaches an end when the server exits.
  PipedServer(const std::vector<std::string>& args, const std::vector<int>& ignored = {},
              const std::vector<std::pair<std::string, std::string>>& env = {})
      : program(args, in.read.get(), out.write.get(), env, ignored), replies(out.read.get()) {
    in.read = Fd();
    out.write = Fd();
  }
  // For requests that get a reply. One that gets none, such as a notification, would hold this up
  // for the full 60 seconds of reply().
  std::string ask(const std::string& line) {
    EXPECT_EQ(write_all(in.write.get(), line + "\n").status, IoStatus::Ok);
    return reply();
  }
  // The line feed is kept, so exact comparisons need "\n" at the end. Empty means the end of
  // stdout or no answer in time.
  std::string reply() {
    std::string got;
    replies.read_line(got, 1 << 20, false, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    return got;
  }
  // The order matters: the pipes must exist before `program` and `replies` take their descriptors,
  // and on destruction the server is killed before the pipes close.
  Pipe in, out;
  Program program;
  LineReader replies;
};

// Put in as the whole `params` value, so the text around it has to close the outer brace.
const std::string kAddNode = R"({"id":"graph.node.add","params":{"def":"uniform"}})";

// The end of the input, an interrupt, a termination and a hang-up each end
// the server with a word on stderr for the package it leaves unsaved, after
// the replies and apart from them; one without changes ends silent.
TEST(ServeProgram, SaysWhichPackagesItsEndLeavesUnsaved) {
  struct Case {
    int end;  // 0: the input ends
    bool edit_after_save;
  };
  // The three signals are each tried with an edit after the save. The two cases without one expect
  // silence, which shows that the notice depends on unsaved changes and not on the way of ending.
  const Case cases[] = {{0, true}, {SIGTERM, true}, {SIGINT, true}, {SIGHUP, true}, {0, false}, {SIGTERM, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "end " << c.end << " edit " << c.edit_after_save);
    TempDir dir("serve-unsaved");
    PipedServer server({"serve", "--read-root", dir.path().string(), "--write-root", dir.path().string()});
    const std::string run = R"({"id":1,"method":"command.run","params":)" + kAddNode + "}";
    // rfind from position 0 finds the text only at the very start, so this checks the prefix and
    // leaves the command's result open.
    EXPECT_EQ(server.ask(run).rfind(R"({"id":1,"ok":true)", 0), 0u);
    const std::string saved = server.ask(R"({"id":2,"method":"package.save","params":{"path":"wall.sbs"}})");
    EXPECT_NE(saved.find(R"("path":"wall.sbs")"), std::string::npos) << saved;
    if (c.edit_after_save) {
      // The same request again, id included, adds a second node after the save and so makes the
      // package differ from its file.
      EXPECT_EQ(server.ask(run).rfind(R"({"id":1,"ok":true)", 0), 0u);
    }
    // Assigning an empty Fd closes the pipe's write end, which the server sees as the end of its
    // input.
    if (c.end == 0) server.in.write = Fd();
    else server.program.signal(c.end);
    const std::string expected =
        c.edit_after_save ? R"(olvenic-cli: ending without saving the changes to "Atomic sample" (wall.sbs))" : "";
    EXPECT_EQ(server.program.err_line(), expected);
    // Waiting for the end of stderr here also proves that the notice came once.
    EXPECT_EQ(server.program.err_line(), "");
    // After a signal the server must die of that same signal, not exit with a code, so that
    // whoever started it sees the true cause. The end of the input is a normal exit with 0.
    const int status = server.program.wait_status();
    if (c.end == 0) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    else EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.end) << status;
    EXPECT_EQ(server.reply(), "") << "nothing more on stdout";
  }
}

// What the kernel says the threads of a process are doing: the system call
// each waits in (the first field of /proc/{pid}/task/{tid}/syscall) by
// thread name, and whether the process has ended.
struct Threads {
  // Pairs rather than a map, since several threads can share a name.
  std::vector<std::pair<std::string, long>> calls;
  bool ended = false;
};

Threads threads_of(pid_t pid) {
  namespace fs = std::filesystem;
  Threads out;
  const fs::path proc = "/proc/" + std::to_string(pid);
  const std::string stat = testing::read_text(proc / "stat");
  // The stat line reads `pid (name) state …`, and the name may itself hold spaces or parentheses,
  // so the last `)` is the one to trust. In `4242 (olvenic-cli) S 1` it is at index 17 and the
  // state at 19. `Z` is a process that has ended but is not yet reaped, which is how a finished
  // server looks until wait_status. A missing or cut-off line counts as ended too.
  const std::size_t close = stat.rfind(')');
  out.ended = close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
  std::error_code ec;
  // Threads may end during the walk. The error_code forms stop the loop instead of throwing, and a
  // file that has vanished reads as empty text.
  for (fs::directory_iterator task(proc / "task", ec), end; !ec && task != end; task.increment(ec)) {
    std::string name = testing::read_text(task->path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    const std::string call = testing::read_text(task->path() / "syscall");
    // The kernel writes `running` for a thread on the processor and -1 for one blocked outside a
    // system call; both are skipped by the test for a digit. stol stops at the space after the
    // number, leaving out the arguments.
    if (!call.empty() && call[0] >= '0' && call[0] <= '9') out.calls.emplace_back(name, std::stol(call));
  }
  return out;
}

// Waits until `done` holds of the process's threads (or 30 seconds pass).
template <class Done>
bool wait_for_threads(pid_t pid, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Each round takes a new snapshot, thread by thread, so `done` should look for states that last,
  // such as a blocked call, and not for passing ones.
  while (!done(threads_of(pid))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Told to stop while a save is under way, the server ends once the save is
// written, and no notice calls the package unsaved. The save is held at the
// lock of the resources folder (saves into one folder take turns) until the
// signal has been taken.
TEST(ServeProgram, ASaveUnderWayIsWrittenBeforeASignalEndsTheServer) {
  TempDir dir("serve-saving");
  std::filesystem::create_directory(dir.path() / "resources");
  // The lock belongs to this open folder and not to the process. As file_fd sets close-on-exec,
  // the server does not keep a copy, and closing `folder` later really releases the lock.
  Fd folder(file_fd((dir.path() / "resources").string(), O_RDONLY | O_DIRECTORY));
  ASSERT_EQ(::flock(folder.get(), LOCK_EX), 0);
  PipedServer server({"serve", "--read-root", dir.path().string(), "--write-root", dir.path().string()});
  const pid_t pid = server.program.pid();
  EXPECT_EQ(server.ask(R"({"id":1,"method":"command.run","params":)" + kAddNode + "}").rfind(R"({"id":1,"ok":true)", 0),
            0u);
  // Written without waiting for the reply, which cannot come while the test holds the lock.
  ASSERT_EQ(write_all(server.in.write.get(), R"({"id":2,"method":"package.save","params":{"path":"wall.sbs"}})" "\n")
                .status,
            IoStatus::Ok);
  // An empty name matches threads of every name.
  const auto in_call = [](const Threads& t, std::string_view name, long call) {
    return std::ranges::any_of(t.calls, [&](const auto& c) { return (name.empty() || c.first == name) && c.second == call; });
  };
  // A thread waiting in flock shows that the save has begun and is held; a signal sent earlier
  // might arrive before the save.
  ASSERT_TRUE(wait_for_threads(pid, [&](const Threads& t) { return in_call(t, "", SYS_flock); }));
  server.program.signal(SIGTERM);
  // The signal thread waiting in futex is the sign that it has taken SIGTERM and is held up by the
  // save. Should the server end too soon, `ended` stops the wait at once and the checks below
  // report it.
  ASSERT_TRUE(wait_for_threads(
      pid, [&](const Threads& t) { return t.ended || in_call(t, "olvenic-signals", SYS_futex); }));
  folder = Fd();
  // The reply may or may not get out before the end; the file does.
  const std::string saved = server.reply();
  EXPECT_TRUE(saved.empty() || saved.find(R"("path":"wall.sbs")") != std::string::npos) << saved;
  EXPECT_TRUE(testing::read_text(dir.path() / "wall.sbs").starts_with("<?xml"));
  // The added node is in the file by now, so there is nothing to call unsaved.
  EXPECT_EQ(server.program.err_line(), "");
  const int status = server.program.wait_status();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// Started to ignore hang-ups (nohup), the server keeps serving through one.
TEST(ServeProgram, AnIgnoredHangUpLeavesItServing) {
  TempDir dir("serve-nohup");
  for (const bool port : {false, true}) {
    SCOPED_TRACE(port);
    std::vector<std::string> args{"serve"};
    if (port) args.insert(args.end(), {"--port", "0"});
    // An empty value unsets the token variable, so the server on a port makes its own token, and
    // TMPDIR keeps that token's file inside the test's folder.
    PipedServer server(args, {SIGHUP}, {{"TMPDIR", dir.path().string()}, {"OLVENIC_CONTROL_TOKEN", ""}});
    if (port) {
      // Reading this line, or the reply in the other case, makes sure the server is up before the
      // hang-up is sent.
      EXPECT_EQ(server.program.err_line().rfind("olvenic-cli: serving JSON lines on 127.0.0.1:", 0), 0u);
    } else {
      EXPECT_EQ(server.ask(R"({"id":1,"method":"command.run","params":)" + kAddNode + "}").rfind(R"({"id":1,"ok":true)", 0), 0u);
    }
    server.program.signal(SIGHUP);
    if (!port) {
      EXPECT_EQ(server.ask(R"({"id":2,"method":"ping"})"), R"({"id":2,"ok":true,"result":"pong"})" "\n");
    }
    server.program.signal(SIGTERM);
    const int status = server.program.wait_status();
    // This also covers the port case, where no ping is sent: had the hang-up ended the server, the
    // status would name SIGHUP.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  }
}

// Headless MCP: the same word when the client's input ends or the server is
// told to stop, never on stdout, which carries MCP messages only.
TEST(McpProgram, SaysWhichPackagesItsEndLeavesUnsaved) {
  for (const int end : {0, SIGTERM}) {
    SCOPED_TRACE(end);
    PipedServer server({"mcp"});
    EXPECT_NE(server.ask(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"),
              "");
    // A notification has no id and gets no reply, so it is written directly and not through ask.
    EXPECT_EQ(write_all(server.in.write.get(), R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n").status,
              IoStatus::Ok);
    const std::string added =
        server.ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"node_add","arguments":{"def":"uniform"}}})");
    EXPECT_NE(added.find(R"("isError":false)"), std::string::npos) << added;
    if (end == 0) server.in.write = Fd();
    else server.program.signal(end);
    // With no save in this session, the notice says `never saved` where the other test expects a
    // path.
    EXPECT_EQ(server.program.err_line(),
              R"(olvenic-cli: ending without saving the changes to "Atomic sample" (never saved))");
    EXPECT_EQ(server.program.err_line(), "");
    const int status = server.program.wait_status();
    if (end == 0) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    else EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == end) << status;
    EXPECT_EQ(server.reply(), "");
  }
}

using Client = test::ControlClient;

TEST(ServeProgram, ServesAPortWithAGeneratedToken) {
  TempDir dir("serve-tcp");
  Fd null_in(file_fd("/dev/null", O_RDONLY)), null_out(file_fd("/dev/null", O_WRONLY));
  Program program({"serve", "--port", "0"}, null_in.get(), null_out.get(),
                  {{"TMPDIR", dir.path().string()}, {"OLVENIC_CONTROL_TOKEN", ""}});
  const std::string serving = program.err_line();
  const std::string prefix = "olvenic-cli: serving JSON lines on 127.0.0.1:";
  ASSERT_EQ(serving.rfind(prefix, 0), 0u) << serving;
  // Port 0 lets the system choose a free port, so the real number has to be read from the end of
  // the line. It also names the token file.
  const auto port = static_cast<std::uint16_t>(std::stoi(serving.substr(prefix.size())));
  ASSERT_NE(port, 0);
  const std::string path = (dir.path() / ("olvenic-control-" + std::to_string(port) + ".token")).string();
  EXPECT_EQ(program.err_line(), "olvenic-cli: token in " + path);

  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string token = testing::read_text(path);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);

  // The shared start of both refusals. Only the id differs: null for a line that is not JSON, 1
  // for a well-formed request with a wrong token.
  const std::string refused =
      R"({"error":"authenticate first: {\"method\":\"auth\",\"params\":{\"token\":…}}",)";
  {
    Client c(port);
    c.send("hello\n");
    EXPECT_EQ(c.line(), refused + R"("id":null,"ok":false})");
    EXPECT_EQ(c.line(), "<end>");
  }
  // One character too many, one too few, and the right length with the last character changed (`a`
  // becomes `b`, anything else `a`), so a comparison that stops early or checks just a prefix
  // would be caught.
  for (const std::string& wrong : {token + "0", token.substr(0, 63), token.substr(0, 63) + (token[63] == 'a' ? "b" : "a")}) {
    Client c(port);
    EXPECT_EQ(c.auth(wrong), refused + R"("id":1,"ok":false})");
    EXPECT_EQ(c.line(), "<end>");
  }

  // Holding the clients here keeps all 16 connections open at once. The next one is turned away
  // before it sends anything, while the first is still served.
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 16; ++i) {
    clients.push_back(std::make_unique<Client>(port));
    ASSERT_EQ(clients.back()->auth(token), R"({"id":1,"ok":true})");
  }
  {
    Client extra(port);
    EXPECT_EQ(extra.line(), R"({"error":"too many connections","id":null,"ok":false})");
  }
  Client& c = *clients.front();
  c.send(R"({"id":2,"method":"ping"})" "\n");
  EXPECT_EQ(c.line(), R"({"id":2,"ok":true,"result":"pong"})");
  // One byte over 8388608 before the line feed. On a port this ends the connection, whereas the
  // server on stdio goes on to the next line.
  c.send(std::string(8388609, ' ') + "\n");
  EXPECT_EQ(c.line(), R"({"error":"request too large","id":null,"ok":false})");
  EXPECT_EQ(c.line(), "<end>");

  // The token file goes with the server, also when it is told to stop.
  program.signal(SIGTERM);
  program.wait();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ServeProgram, AnInvalidTokenInTheEnvironmentStopsServing) {
  TempDir dir("serve-env");
  Fd null_in(file_fd("/dev/null", O_RDONLY)), null_out(file_fd("/dev/null", O_WRONLY));
  Program program({"serve", "--port", "0"}, null_in.get(), null_out.get(),
                  {{"TMPDIR", dir.path().string()}, {"OLVENIC_CONTROL_TOKEN", "too-short"}});
  EXPECT_EQ(program.err_line(), "olvenic-cli: control token must be 16 to 1024 printable ASCII characters");
  EXPECT_EQ(program.wait(), 1);
  // The nine characters of `too-short` are refused before a token file is written, so the folder
  // stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(BridgeStartUp, FindsTheTokenBeforeServing) {
  TempDir dir("bridge-token");
  const std::string path = (dir.path() / "olvenic-control-4242.token").string();
  // The unnamed stream closes at the end of this statement, so the file is complete before its
  // mode changes. Its 64 characters have the form of a generated token, leaving the group's read
  // permission from 0640 as the reason for refusal.
  std::ofstream(path) << std::string(64, 'a');
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  Fd null_in(file_fd("/dev/null", O_RDONLY)), null_out(file_fd("/dev/null", O_WRONLY));
  const std::vector<std::pair<std::string, std::string>> env{{"TMPDIR", dir.path().string()},
                                                             {"OLVENIC_CONTROL_TOKEN", ""}};
  {
    Program program({"mcp", "--bridge", "4242"}, null_in.get(), null_out.get(), env);
    EXPECT_EQ(program.err_line(),
              "olvenic-cli: no control token: set OLVENIC_CONTROL_TOKEN or start the app with `--control 4242` so it "
              "writes " + path + " (refusing the token file: readable or writable by other users)");
    EXPECT_EQ(program.wait(), 1);
  }
  {
    // A token on the command line is judged by itself: the error is about its length and no longer
    // about the file.
    Program program({"mcp", "--bridge", "4242", "--token", "short"}, null_in.get(), null_out.get(), env);
    EXPECT_EQ(program.err_line(), "olvenic-cli: control token must be 16 to 1024 printable ASCII characters");
    EXPECT_EQ(program.wait(), 1);
  }
  {
    // 70000 is above 65535, the highest port. The number is reported although the token file is
    // still unusable, so it is checked first.
    Program program({"mcp", "--bridge", "70000"}, null_in.get(), null_out.get(), env);
    EXPECT_EQ(program.err_line(), "olvenic-cli: --bridge: `70000` is not a valid number");
    EXPECT_EQ(program.wait(), 1);
  }
}

}  // namespace serve_and_bridge_test
}  // namespace olv
