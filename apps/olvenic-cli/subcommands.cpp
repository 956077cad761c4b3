/*
 * Looks a subcommand's name up in a fixed table and hands its runner the arguments and streams
 * unchanged; a name outside the table comes back as an error text.
 */
#include "apps/olvenic-cli/subcommands.hpp"

namespace olv {

std::expected<void, std::string> run_subcommand(std::string_view name, const CliArgs& args, CliIo io) {
  using Runner = std::expected<void, std::string> (*)(const CliArgs&, CliIo);
  struct Entry {
    std::string_view name;
    Runner run;
  };
  static constexpr Entry kRunners[] = {
      {"info", run_info},     {"commands", run_commands}, {"nodes", run_nodes},   {"run", run_run},
      {"batch", run_batch},   {"new", run_new},           {"cook", run_cook},     {"export", run_export},
      {"render", run_render}, {"mcp", run_mcp},           {"serve", run_serve},
  };
  // The comparison is exact, case included: `Info` would match no entry.
  for (const Entry& e : kRunners)
    if (e.name == name) return e.run(args, io);
  return std::unexpected("unknown command `" + std::string(name) + "`");
}

}  // namespace olv
