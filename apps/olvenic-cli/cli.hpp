#pragma once
// The entry of olvenic-cli: usage and version, the option table of each
// subcommand, the split of a subcommand's arguments into positionals and
// options, and the exit status (0 on success, 1 on any failure, argument
// errors included). Every failure is printed as "olvenic-cli: {text}" on
// stderr.
#include <cstddef>
#include <cstdio>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "automation/cli_args.hpp"

namespace olv {

// Where a run prints: results on `out`, failures and notices on `err`.
struct CliIo {
  std::FILE* out;
  std::FILE* err;
};

// The option table of one subcommand, and how many positionals it takes at
// most (more fail with "unexpected argument `{}` for `{}`").
struct SubcommandSpec {
  std::string_view name;
  std::span<const std::string_view> value_options;
  std::span<const std::string_view> flags;
  std::size_t max_positionals;
};

// The table entry of a subcommand name (matched exactly), or null.
const SubcommandSpec* find_subcommand(std::string_view name) noexcept;

// The usage text, each line ending in a newline.
extern const std::string_view kCliUsage;
// "olvenic-cli {version} ({commit} {date})", fixed by the build.
std::string cli_version_line();

// The help of one subcommand (`olvenic-cli <name> --help`): its lines of
// the usage text, and the note on inputs for those that take one.
std::string subcommand_usage(std::string_view name);

// Splits the arguments after the subcommand name. "--help" and "-h" are
// flags of every subcommand. Options may stand
// anywhere; a value option takes the next argument whatever it looks like;
// an argument starting with "-" that reads as a number is a positional.
// Failures: "{option} needs a value", "unknown option `{}` for `{}`".
std::expected<CliArgs, std::string> parse_subcommand_args(const SubcommandSpec& spec,
                                                          std::span<const std::string> args);

// Runs a subcommand (apps/olvenic-cli/subcommands.cpp): nothing on success,
// else the failure text. A name outside the table: "unknown command `{}`".
std::expected<void, std::string> run_subcommand(std::string_view name, const CliArgs& args, CliIo io);

// The whole program on the arguments after the program path; returns the
// exit status.
int cli_run(std::span<const std::string> args, CliIo io);
// Process entry: installs the library source and runs cli_run on argv.
int cli_process_main(int argc, char** argv);

}  // namespace olv
