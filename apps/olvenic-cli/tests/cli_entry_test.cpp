// Entry, usage, version and the split of subcommand arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/olvenic-cli/tests/program_runner.hpp"

namespace olv {
namespace cli_entry_test {

using testing::Ran;
using testing::run_in_process;

// Read from the test data on each call. A line added to the usage has to be added to that file, to
// kCliUsage and to the count of 38 below together.
std::string golden_usage() { return testing::read_text(OLVENIC_TEST_DATA "/usage.txt"); }

TEST(CliEntryTest, UsageAndVersion) {
  const std::string usage = golden_usage();
  ASSERT_EQ(std::count(usage.begin(), usage.end(), '\n'), 38);
  EXPECT_EQ(std::string(kCliUsage), usage);
  // No arguments at all count as a request for help, and `help` ignores what follows it, even
  // something like `-x`.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--help"}, {"-h"}, {"help", "cook", "-x"}}) {
    Ran r = run_in_process(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
  // A POSIX extended expression, matched whole.
  const char* const version = R"(olvenic-cli [^[:space:]]+ \([0-9a-f]{7} [0-9]{4}-[0-9]{2}-[0-9]{2}\))" "\n";
  for (const char* flag : {"-V", "--version"}) {
    Ran r = run_in_process({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, ::testing::MatchesRegex(version));
  }
  // Lower-case `-v` is taken for a subcommand name, not for the version. The error then carries
  // the whole usage after a blank line, and the newline that ends the message comes on top.
  Ran v = run_in_process({"-v"});
  EXPECT_EQ(v.status, 1);
  EXPECT_EQ(v.out, "");
  EXPECT_EQ(v.err, "olvenic-cli: unknown command `-v`\n\n" + usage + "\n");
}

TEST(CliEntryTest, ArgumentErrorsExitWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // `--` does not end the options here; it is looked up like any other and refused. An option at
  // the end of the list has no value to take, while an empty string is a value and gets the root's
  // own message. 70000 is above 65535, the largest port.
  const Case cases[] = {
      {{"cook", "sample", "-V"}, "unknown option `-V` for `cook`"},
      {{"run", "sample", "--"}, "unknown option `--` for `run`"},
      {{"export", "sample", "out", "--size"}, "--size needs a value"},
      {{"mcp", "--automation-read-root"}, "--automation-read-root needs a value"},
      {{"serve", "--token", "x"}, "unknown option `--token` for `serve`"},
      {{"info", "--filter", "x"}, "unknown option `--filter` for `info`"},
      {{"Info"}, "unknown command `Info`\n\n" + golden_usage()},
      {{"serve", "--read-root", ""}, "the automation read root is empty"},
      {{"serve", "--automation-write-root", ""}, "the automation write root is empty"},
      {{"serve", "--port", "70000"}, "--port: `70000` is not a valid number"},
      // Arguments past the last one a subcommand reads are refused, not dropped.
      {{"cook", "sample", "--set", "brightness=0.5", "contrast=1"}, "unexpected argument `contrast=1` for `cook`"},
      {{"run", "sample", "graph.cook", "{}", "out.sbs"}, "unexpected argument `out.sbs` for `run`"},
      {{"render", "sample", "a.png", "b.png"}, "unexpected argument `b.png` for `render`"},
      {{"commands", "graph"}, "unexpected argument `graph` for `commands`"},
      {{"serve", "4242"}, "unexpected argument `4242` for `serve`"},
  };
  for (const Case& c : cases) {
    Ran r = run_in_process(c.args);
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "olvenic-cli: " + c.error + "\n");
  }
}

// Standard output on a full disk: the result is lost, so the run fails.
TEST(CliEntryTest, AResultThatCannotBeWrittenFails) {
  // Three ways to standard output: the version, a help text and a printed document.
  for (std::vector<std::string> args : {std::vector<std::string>{"--version"}, {"cook", "--help"}, {"info", "sample"}}) {
    // /dev/full can be opened, but writes to it fail. Short output stays in the stdio buffer until
    // it is flushed, so cli_run has to flush and check before it returns; the fclose below comes
    // too late to change the status.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    char* err_buf = nullptr;
    std::size_t err_len = 0;
    std::FILE* err = open_memstream(&err_buf, &err_len);
    const int status = cli_run(args, CliIo{full, err});
    std::fclose(full);
    // open_memstream settles the buffer and its length on a flush or close, so the text is copied
    // only after this. The buffer belongs to the caller, hence the free.
    std::fclose(err);
    const std::string text(err_buf, err_len);
    std::free(err_buf);
    EXPECT_EQ(status, 1) << args.front();
    EXPECT_TRUE(text.starts_with("olvenic-cli: cannot write the result to standard output")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

TEST(CliEntryTest, OptionsPositionalsAndAliases) {
  // The name must be a known subcommand, as the lookup is dereferenced unchecked. A failed parse
  // is recorded and yields empty arguments, so the checks that follow do not touch a missing
  // value.
  auto parse = [](std::string_view sub, std::vector<std::string> args) {
    auto r = parse_subcommand_args(*find_subcommand(sub), args);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    return r ? *r : CliArgs{};
  };
  // `--yaw` and `--pitch` take the next argument whatever it looks like, so `-30` and `-inf` are
  // values. `--hq` takes none, which leaves `o.png` a positional. Standing alone, `-`, the empty
  // string and the number `-1e3` are positionals too.
  CliArgs render = parse("render", {"--yaw", "-30", "sample", "--hq", "o.png", "-", "", "-1e3", "--pitch", "-inf"});
  EXPECT_EQ(render.positionals, (std::vector<std::string>{"sample", "o.png", "-", "", "-1e3"}));
  EXPECT_EQ(**option_f32(render.options, "--yaw"), -30.0f);
  EXPECT_TRUE(has_flag(render.options, "--hq"));
  EXPECT_FALSE(has_flag(render.options, "--full"));

  // `--name` swallows `--size` as its value, so no `--size` is recorded and `pbr` stays a
  // positional.
  CliArgs made = parse("new", {"--name", "--size", "pbr", "out.sbs"});
  EXPECT_EQ(option_value(made.options, "--name"), "--size");
  EXPECT_EQ(option_value(made.options, "--size"), std::nullopt);

  // Repeated options are all kept in order. A single-value reader takes the last one, so `--graph`
  // gives 2, while a loop over the options sees both `--set` entries; `b=` is kept with its empty
  // right side.
  CliArgs cook = parse("cook", {"x", "--graph", "1", "--set", "a=1", "--graph", "2", "--set", "b="});
  EXPECT_EQ(**option_count(cook.options, "--graph"), 2u);
  std::vector<std::string> sets;
  for (const CliOption& o : cook.options)
    if (o.name == "--set") sets.push_back(*o.value);
  EXPECT_EQ(sets, (std::vector<std::string>{"a=1", "b="}));

  // The `--automation-` spellings are stored under the short names, so the later one overrides
  // `--read-root a`.
  CliArgs serve = parse("serve", {"--read-root", "a", "--automation-read-root", "b", "--automation-write-root", "c"});
  EXPECT_EQ(option_value(serve.options, "--read-root"), "b");
  EXPECT_EQ(option_value(serve.options, "--write-root"), "c");
  // Parsing accepts 70000 as plain text; the range is checked when option_port reads it.
  EXPECT_EQ(option_port(parse("serve", {"--port", "70000"}).options, "--port").error(),
            "--port: `70000` is not a valid number");
}

TEST(CliEntryTest, RealProgramStarts) {
  testing::TempDir dir("entry");
  Ran help = testing::run_program({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, golden_usage());
  Ran bad = testing::run_program({"cook", "--hlep"}, dir.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "olvenic-cli: unknown option `--hlep` for `cook`\n");
}

// Each subcommand has its own help: its lines of the usage, and the note on
// inputs where it takes one; it runs nothing.
TEST(CliEntryTest, EverySubcommandHasItsOwnHelp) {
  const std::string usage = golden_usage();
  // If the usage lost this phrase, substr would throw on the npos position and fail the test.
  const std::string note = usage.substr(usage.find("<input> is "));
  for (std::string_view name : {"info", "commands", "nodes", "run", "batch", "new", "cook", "export", "render", "mcp",
                                "serve"}) {
    for (const char* flag : {"--help", "-h"}) {
      // The help flag wins from between other arguments, even for subcommands that would refuse
      // `sample` or `out`.
      Ran r = run_in_process({std::string(name), "sample", flag, "out"});
      EXPECT_EQ(r.status, 0) << name;
      EXPECT_EQ(r.err, "") << name;
      const std::string head = std::string("olvenic-cli ") + std::string(name) + "\n\nUSAGE:\n  olvenic-cli " +
                               std::string(name) + (name == "commands" || name == "nodes" || name == "mcp" || name == "serve" ? " " : " <");
      EXPECT_TRUE(r.out.starts_with(head)) << r.out;
      const bool takes_input =
          name == "info" || name == "run" || name == "batch" || name == "cook" || name == "export" || name == "render";
      // Compared in both directions: a subcommand without an input must not show the note. `new`
      // is one of those, as it reads a template name.
      EXPECT_EQ(r.out.ends_with("\n" + note), takes_input) << r.out;
    }
  }
  Ran made = run_in_process({"new", "--help"});
  EXPECT_EQ(made.out,
            "olvenic-cli new\n\nUSAGE:\n"
            "  olvenic-cli new <template> <out.sbs> [--size <px>] [--name <name>] [--force]\n"
            "      A new package with one graph from a template (empty, pbr, atomics); --force replaces a file.\n");
  // As the value of an option it is a value.
  CliArgs named = parse_subcommand_args(*find_subcommand("new"), std::vector<std::string>{"--name", "--help"}).value();
  EXPECT_EQ(option_value(named.options, "--name"), "--help");
  EXPECT_FALSE(has_flag(named.options, "--help"));
}

}  // namespace cli_entry_test
}  // namespace olv
