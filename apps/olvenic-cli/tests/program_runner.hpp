/*
 * Both ways of running fill the same Ran, so a test checks them alike. The in-process way hands
 * cli_run two memory streams. The other forks, sends the child's output to two files in its
 * working folder, execs the binary named by OLVENIC_CLI_PATH and reads the files once waitpid has
 * returned. TempDir supplies a folder to run in.
 */
#pragma once
// Runs olvenic-cli, in process (cli_run on memory streams) or as the real
// program, and collects its exit status, stdout and stderr.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "apps/olvenic-cli/cli.hpp"

namespace olv::testing {

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

inline Ran run_in_process(const std::vector<std::string>& args) {
  char* out_buf = nullptr;
  char* err_buf = nullptr;
  std::size_t out_len = 0, err_len = 0;
  std::FILE* out = open_memstream(&out_buf, &out_len);
  std::FILE* err = open_memstream(&err_buf, &err_len);
  Ran r;
  r.status = cli_run(args, CliIo{out, err});
  // Closing a memory stream settles its buffer pointer and length, so both must be closed before
  // the copies below. The buffers then belong to the caller, hence the free calls.
  std::fclose(out);
  std::fclose(err);
  r.out.assign(out_buf, out_len);
  r.err.assign(err_buf, err_len);
  std::free(out_buf);
  std::free(err_buf);
  return r;
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The real program with `args`, run in `cwd`, stdin empty.
inline Ran run_program(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  // Both files sit in `cwd` during the run, so a program that lists its folder sees them.
  std::filesystem::path out_path = cwd / ".stdout", err_path = cwd / ".stderr";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    std::string program = OLVENIC_CLI_PATH;
    argv.push_back(program.data());
    // argv points into these strings, so `copy` must not change before execv.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  Ran r;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An exit code of 127 also stands for a failed chdir or execv; -1 means a signal ended the
  // program.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_text(out_path);
  r.err = read_text(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return r;
}

// A fresh, empty folder removed at the end of the test.
class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    path_ = std::filesystem::temp_directory_path() / ("olvenic-cli-" + tag + "-" + std::to_string(::getpid()));
    // The process id keeps parallel test processes apart, but two live folders with one tag in one
    // process would share a path, and the second would empty the first.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace olv::testing
