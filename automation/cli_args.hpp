#pragma once
// The parsed command line of one olvenic-cli subcommand and the lookups
// every subcommand reads its options with. Parsing itself (the option tables
// of the subcommands) belongs to the program's entry, apps/olvenic-cli.
//
// Repeated options are all kept in order: the lookups read the last
// occurrence, except where a subcommand walks every occurrence (`--set`).
// Failures are the texts the program prints after "olvenic-cli: ".
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace olv {

struct CliOption {
  std::string name;                  // canonical name ("--read-root" for "--automation-read-root")
  std::optional<std::string> value;  // none for a flag
};

struct CliArgs {
  std::vector<std::string> positionals;
  std::vector<CliOption> options;
};

// The value of the last occurrence of `name`, none when it does not occur.
std::optional<std::string_view> option_value(const std::vector<CliOption>& options, std::string_view name);
// Whether `name` occurs at all.
bool has_flag(const std::vector<CliOption>& options, std::string_view name);
// Positional argument `index`, or "missing {label}".
std::expected<std::string_view, std::string> positional_arg(const std::vector<std::string>& positionals,
                                                            std::size_t index, std::string_view label);

// Numbers of the last occurrence, none when absent; a value that does not
// parse fails with "{name}: `{value}` is not a valid number".
// An optional "+" and decimal digits, within 64 bits.
std::expected<std::optional<std::uint64_t>, std::string> option_count(const std::vector<CliOption>& options,
                                                                       std::string_view name);
// The same within 0..65535.
std::expected<std::optional<std::uint16_t>, std::string> option_port(const std::vector<CliOption>& options,
                                                                     std::string_view name);
// Decimal floating point (optional sign, digits with optional fraction and
// exponent) or "inf", "infinity", "nan" in any case.
std::expected<std::optional<float>, std::string> option_f32(const std::vector<CliOption>& options,
                                                            std::string_view name);

// The parsers behind the lookups; none when the text is refused.
std::optional<std::uint64_t> parse_cli_count(std::string_view text) noexcept;
std::optional<float> parse_cli_f32(std::string_view text);

}  // namespace olv
