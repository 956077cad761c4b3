// `olvenic-cli mcp` as a program: how it starts and how it ends.
#include <gtest/gtest.h>

#include "apps/olvenic-cli/tests/program_runner.hpp"

namespace olv {
namespace mcp_test {

using testing::run_program;
using testing::TempDir;

TEST(CliMcp, StartFailuresPrintOneLineAndNothingOnStdout) {
  TempDir dir("mcp");
  struct Case {
    std::vector<std::string> args;
    std::string err_prefix;
  };
  const Case cases[] = {
      // The input ends before the handshake.
      {{"mcp"}, "olvenic-cli: MCP start: "},
      // Without --bridge the token is not read.
      {{"mcp", "--token", "not used"}, "olvenic-cli: MCP start: "},
      {{"mcp", "--bridge", "70000"}, "olvenic-cli: --bridge: `70000` is not a valid number\n"},
      {{"mcp", "--read-root", "no-such-folder"}, "olvenic-cli: "},
      // With --bridge the roots are not opened; nothing connects before a call.
      {{"mcp", "--bridge", "1", "--token", "0123456789abcdef", "--read-root", "no-such-folder"},
       "olvenic-cli: MCP start: "},
  };
  for (const Case& c : cases) {
    testing::Ran r = run_program(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
    EXPECT_TRUE(r.err.starts_with(c.err_prefix)) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  testing::Ran missing_root = run_program({"mcp", "--read-root", "no-such-folder"}, dir.path());
  EXPECT_EQ(missing_root.err.find("MCP start"), std::string::npos) << missing_root.err;
}

}  // namespace mcp_test
}  // namespace olv
