/*
 * Turns the command-line words into one subcommand run and an exit status. cli_process_main copies
 * argv and calls cli_run, which answers the usage and version requests itself, looks the first
 * word up in a static option table, splits the rest by that entry and passes the result to
 * run_subcommand. The usage text is data too: the help of one subcommand is cut out of it by line
 * shape. Failures come back as text, and cli_run alone prints them and turns them into status 1.
 */
#include "apps/olvenic-cli/cli.hpp"

#include <array>
#include <cerrno>
#include <vector>

#include "core/text.hpp"
#include "engine/sbs_library.hpp"
#include "engine/sbs_library_folder.hpp"
#include "formats/files/atomic_write.hpp"

namespace olv {

namespace {

using Names = std::span<const std::string_view>;

// An array cannot have zero elements, so this holds one that is never seen: none() takes a span of
// length 0 over it.
constexpr std::string_view kNone[] = {""};
constexpr std::string_view kCommandsValues[] = {"--filter"};
constexpr std::string_view kNodesValues[] = {"--filter", "--category"};
constexpr std::string_view kRunValues[] = {"-o"};
constexpr std::string_view kNewValues[] = {"--size", "--name"};
constexpr std::string_view kNewFlags[] = {"--force"};
// `--graph` and `--set` recur in the cook, export and render tables because all three open their
// input through open_input_with_sets, which reads both.
constexpr std::string_view kCookValues[] = {"--graph", "--set"};
constexpr std::string_view kCookFlags[] = {"--full"};
constexpr std::string_view kExportValues[] = {"--graph", "--set", "--format", "--depth", "--size", "--pattern"};
constexpr std::string_view kRenderValues[] = {"--size", "--view",  "--scene", "--node",   "--yaw",
                                              "--pitch", "--graph", "--set",   "--tiling", "--displacement"};
constexpr std::string_view kRenderFlags[] = {"--full", "--hq"};
// Both spellings of each root option must be listed: the parser looks up the typed name here
// before canonical_option shortens it.
constexpr std::string_view kMcpValues[] = {"--bridge",    "--token",     "--read-root", "--write-root",
                                           "--automation-read-root", "--automation-write-root"};
constexpr std::string_view kServeValues[] = {"--port", "--read-root", "--write-root", "--automation-read-root",
                                             "--automation-write-root"};

constexpr Names none() { return Names(kNone, 0); }

// The last number is the limit on positionals, optional ones included: run has 3 for input,
// command id and params. A new entry also needs a synopsis in kCliUsage, or its `--help` shows an
// empty USAGE block.
const SubcommandSpec kSubcommands[] = {
    {"info", none(), none(), 1},
    {"commands", kCommandsValues, none(), 0},
    {"nodes", kNodesValues, none(), 0},
    {"run", kRunValues, none(), 3},
    {"batch", none(), none(), 1},
    {"new", kNewValues, kNewFlags, 2},
    {"cook", kCookValues, kCookFlags, 1},
    {"export", kExportValues, none(), 2},
    {"render", kRenderValues, kRenderFlags, 2},
    {"mcp", kMcpValues, none(), 0},
    {"serve", kServeValues, none(), 0},
};

// Compares whole arguments, so `--graph=2` does not match `--graph` and ends as an unknown option.
bool contains(Names names, std::string_view s) {
  for (std::string_view n : names)
    if (n == s) return true;
  return false;
}

// Stores both spellings under one name, so code that looks up `--read-root` also finds a value
// given as `--automation-read-root`.
std::string_view canonical_option(std::string_view name) {
  if (name == "--automation-read-root") return "--read-root";
  if (name == "--automation-write-root") return "--write-root";
  return name;
}

}  // namespace

// subcommand_usage depends on this layout: a synopsis starts with two spaces and "olvenic-cli ",
// its continuation and description lines do not, a blank line ends the last block, and the closing
// note starts with "<input> is ".
const std::string_view kCliUsage =
    "olvenic-cli: headless Olvenic\n"
    "\n"
    "USAGE:\n"
    "  olvenic-cli --version\n"
    "  olvenic-cli <command> --help\n"
    "  olvenic-cli info <input>\n"
    "      Graphs, nodes, outputs and cook results, as JSON.\n"
    "  olvenic-cli commands [--filter <text>]\n"
    "      List the engine commands (id, label, params).\n"
    "  olvenic-cli nodes [--filter <text>] [--category <text>]\n"
    "      List the node library (ids, ports, parameters).\n"
    "  olvenic-cli run <input> <command-id> [params-json] [-o <out.sbs>]\n"
    "      Run one command and print its JSON result; -o saves the package.\n"
    "  olvenic-cli batch <script.json>\n"
    "      Run [{\"id\", \"params\"}, ...] or {\"open\": <input>, \"steps\": [...], \"save\": <out.sbs>}.\n"
    "  olvenic-cli new <template> <out.sbs> [--size <px>] [--name <name>] [--force]\n"
    "      A new package with one graph from a template (empty, pbr, atomics); --force replaces a file.\n"
    "  olvenic-cli cook <input> [--graph <index>] [--set <input>=<value>]... [--full]\n"
    "      Cook a graph and print per-node timings and errors.\n"
    "  olvenic-cli export <input> <dir> [--graph <index>] [--set <input>=<value>]... [--format <ext>]\n"
    "                   [--depth 8|16|32] [--size <px>] [--pattern <p>]\n"
    "      Cook at full size and write every output (png, jpg, tga, tif, bmp, webp, exr, hdr).\n"
    "  olvenic-cli render <input> <out.png> [--size <W>x<H>] [--view 3d|2d] [--scene <id>] [--node <id>]\n"
    "                   [--yaw <deg>] [--pitch <deg>] [--graph <index>] [--set <input>=<value>]... [--full]\n"
    "                   [--tiling <n>] [--hq [--displacement <radii>]]\n"
    "      Render the material on a 3D scene (rounded_cube, cube, sphere, cylinder, plane, torus,\n"
    "      material_ball), or one node's output (--view 2d), to PNG. No GPU needed. The height output\n"
    "      raises the surface; --hq is a beauty render with a finer mesh, ambient occlusion and a key light.\n"
    "  olvenic-cli mcp [--bridge <port>] [--token <token>] [--read-root <dir>] [--write-root <dir>]\n"
    "      MCP server on stdio: headless (file access only below the roots), or bridged to\n"
    "      `olvenic --control <port>`. --automation-read-root / --automation-write-root are\n"
    "      the same as --read-root / --write-root (mcp and serve).\n"
    "  olvenic-cli serve [--port <port>] [--read-root <dir>] [--write-root <dir>]\n"
    "      JSON lines ({\"id\",\"method\",\"params\"}) on stdio, or on 127.0.0.1:<port> with a token.\n"
    "\n"
    "<input> is an .sbs or .olvx package or `sample` (the built-in atomic sample). Packages save as .sbs or .olvx.\n"
    "--set gives a graph input a value (JSON, else text; e.g. `olvenic-cli cook sample --set brightness=0.8`)\n"
    "before cooking; `info` lists a graph's inputs. See docs/control-protocol.md.\n";

// The pointer leads into the static table, so it stays valid for the whole run.
const SubcommandSpec* find_subcommand(std::string_view name) noexcept {
  for (const SubcommandSpec& s : kSubcommands)
    if (s.name == name) return &s;
  return nullptr;
}

std::string subcommand_usage(std::string_view name) {
  // The subcommand's lines of the usage text: its synopsis up to the next.
  const std::string head = "  olvenic-cli " + std::string(name);
  std::string block;
  bool inside = false;
  for (std::size_t at = 0; at < kCliUsage.size();) {
    // Needs a newline at the end of the text: without one, end would be npos, end + 1 would wrap
    // to 0 and the loop would start over.
    const std::size_t end = kCliUsage.find('\n', at);
    const std::string_view line = kCliUsage.substr(at, end - at + 1);
    at = end + 1;
    const bool synopsis = line.starts_with("  olvenic-cli ");
    // The space or newline after the name keeps a name from matching a longer one that begins with
    // it. Lines that are no synopsis leave `inside` as it was, so they follow the synopsis above
    // them.
    if (synopsis) inside = line.starts_with(head + " ") || line == head + "\n";
    else if (line == "\n") inside = false;
    if (inside) block += line;
  }
  std::string out = "olvenic-cli " + std::string(name) + "\n\nUSAGE:\n" + block;
  // The note on inputs for the subcommands that take one.
  if (block.find("<input>") != std::string::npos) {
    const std::size_t note = kCliUsage.find("<input> is ");
    out += "\n" + std::string(kCliUsage.substr(note));
  }
  return out;
}

std::expected<CliArgs, std::string> parse_subcommand_args(const SubcommandSpec& spec,
                                                          std::span<const std::string> args) {
  CliArgs out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out.options.push_back({"--help", std::nullopt});
    } else if (contains(spec.value_options, a)) {
      // The message quotes the option as typed, not its canonical name.
      if (i + 1 == args.size()) return std::unexpected(a + " needs a value");
      out.options.push_back({std::string(canonical_option(a)), args[i + 1]});
      // Skips the value just taken: in `--yaw -30` the -30 is stored with the option and not
      // looked at again.
      ++i;
    } else if (contains(spec.flags, a)) {
      // Repeated options are all kept in order, which lets several `--set` apply one after
      // another.
      out.options.push_back({a, std::nullopt});
    } else if (a.size() > 1 && a.front() == '-' && !parse_cli_f32(a)) {
      return std::unexpected("unknown option `" + a + "` for `" + std::string(spec.name) + "`");
    } else {
      out.positionals.push_back(a);
    }
  }
  return out;
}

int cli_run(std::span<const std::string> args, CliIo io) {
  auto fail = [&](const std::string& text) {
    std::fprintf(io.err, "olvenic-cli: %s\n", text.c_str());
    std::fflush(io.err);
    return 1;
  };
  // A result that never reached its reader (a full disk under `> out.json`,
  // a closed pipe) is a failure, not a success.
  auto written = [&] {
    // Cleared so that an older error is not reported as the cause. ferror also catches a write
    // that failed earlier, when this flush has nothing left to do; the cause may then be unknown
    // and is left out.
    errno = 0;
    if (std::fflush(io.out) == 0 && !std::ferror(io.out)) return 0;
    const int error = errno;
    return fail("cannot write the result to standard output" + (error != 0 ? ": " + os_error_text(error) : ""));
  };
  auto print = [&](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), io.out);
    return written();
  };
  // Comes before any argument is interpreted or quoted in a message.
  for (const std::string& a : args)
    if (!is_valid_utf8(a)) return fail("an argument is not valid UTF-8 text");
  if (args.empty()) return print(kCliUsage);
  const std::string& word = args.front();
  if (word == "-h" || word == "--help" || word == "help") return print(kCliUsage);
  if (word == "-V" || word == "--version") return print(cli_version_line() + "\n");
  const SubcommandSpec* spec = find_subcommand(word);
  if (spec == nullptr) return fail("unknown command `" + word + "`\n\n" + std::string(kCliUsage));
  auto parsed = parse_subcommand_args(*spec, args.subspan(1));
  if (!parsed) return fail(parsed.error());
  // Tested before the positional count, so `info a b --help` still prints help; an unknown option
  // has already failed by then.
  if (has_flag(parsed->options, "--help")) return print(subcommand_usage(word));
  // An argument no subcommand reads would otherwise be dropped without a
  // word: a forgotten `--set` or `-o` before it changes nothing.
  if (parsed->positionals.size() > spec->max_positionals)
    return fail("unexpected argument `" + parsed->positionals[spec->max_positionals] + "` for `" + word + "`");
  auto ran = run_subcommand(word, *parsed, io);
  // Puts the results out before any failure text: a batch that stops prints its report and then
  // fails.
  std::fflush(io.out);
  if (!ran) return fail(ran.error());
  return written();
}

// The two setup calls are not part of cli_run, so a caller that uses cli_run directly has to make
// them itself.
int cli_process_main(int argc, char** argv) {
  fail_writes_past_the_file_size_limit();
  use_sbs_library_folder();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return cli_run(args, CliIo{stdout, stderr});
}

}  // namespace olv
