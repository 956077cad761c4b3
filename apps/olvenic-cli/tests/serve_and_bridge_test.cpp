// `olvenic-cli serve` as a real program: on stdio, and on a loopback port
// with the control token.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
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
  Program(const std::vector<std::string>& args, int input, int output,
          const std::vector<std::pair<std::string, std::string>>& env) {
    int err[2];
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      for (const auto& [name, value] : env) {
        if (value.empty()) ::unsetenv(name.c_str());
        else ::setenv(name.c_str(), value.c_str(), 1);
      }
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
    err_ = Fd(err[0]);
    reader_ = std::make_unique<LineReader>(err_.get());
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The next line on stderr, without its line feed.
  std::string err_line() {
    std::string line;
    reader_->read_line(line, 1 << 16, false, std::chrono::steady_clock::now() + std::chrono::seconds(30));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  void signal(int sig) { ::kill(pid_, sig); }
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  Fd err_;
  std::unique_ptr<LineReader> reader_;
};

int file_fd(const std::string& path, int flags) { return ::open(path.c_str(), flags | O_CLOEXEC, 0600); }

TEST(ServeProgram, AnswersStandardInputToItsEnd) {
  TempDir dir("serve-stdio");
  const std::string in_path = (dir.path() / "in").string(), out_path = (dir.path() / "out").string();
  {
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

using Client = test::ControlClient;

TEST(ServeProgram, ServesAPortWithAGeneratedToken) {
  TempDir dir("serve-tcp");
  Fd null_in(file_fd("/dev/null", O_RDONLY)), null_out(file_fd("/dev/null", O_WRONLY));
  Program program({"serve", "--port", "0"}, null_in.get(), null_out.get(),
                  {{"TMPDIR", dir.path().string()}, {"OLVENIC_CONTROL_TOKEN", ""}});
  const std::string serving = program.err_line();
  const std::string prefix = "olvenic-cli: serving JSON lines on 127.0.0.1:";
  ASSERT_EQ(serving.rfind(prefix, 0), 0u) << serving;
  const auto port = static_cast<std::uint16_t>(std::stoi(serving.substr(prefix.size())));
  ASSERT_NE(port, 0);
  const std::string path = (dir.path() / ("olvenic-control-" + std::to_string(port) + ".token")).string();
  EXPECT_EQ(program.err_line(), "olvenic-cli: token in " + path);

  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string token = testing::read_text(path);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);

  const std::string refused =
      R"({"error":"authenticate first: {\"method\":\"auth\",\"params\":{\"token\":…}}",)";
  {
    Client c(port);
    c.send("hello\n");
    EXPECT_EQ(c.line(), refused + R"("id":null,"ok":false})");
    EXPECT_EQ(c.line(), "<end>");
  }
  for (const std::string& wrong : {token + "0", token.substr(0, 63), token.substr(0, 63) + (token[63] == 'a' ? "b" : "a")}) {
    Client c(port);
    EXPECT_EQ(c.auth(wrong), refused + R"("id":1,"ok":false})");
    EXPECT_EQ(c.line(), "<end>");
  }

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
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(BridgeStartUp, FindsTheTokenBeforeServing) {
  TempDir dir("bridge-token");
  const std::string path = (dir.path() / "olvenic-control-4242.token").string();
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
    Program program({"mcp", "--bridge", "4242", "--token", "short"}, null_in.get(), null_out.get(), env);
    EXPECT_EQ(program.err_line(), "olvenic-cli: control token must be 16 to 1024 printable ASCII characters");
    EXPECT_EQ(program.wait(), 1);
  }
  {
    Program program({"mcp", "--bridge", "70000"}, null_in.get(), null_out.get(), env);
    EXPECT_EQ(program.err_line(), "olvenic-cli: --bridge: `70000` is not a valid number");
    EXPECT_EQ(program.wait(), 1);
  }
}

}  // namespace serve_and_bridge_test
}  // namespace olv
