// The one-shot subcommands: each builds a private headless backend on the
// built-in sample (host file access), opens its input on top of it when
// the input is not "sample", does one job and prints one JSON document.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <initializer_list>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "apps/olvenic-cli/subcommands.hpp"
#include "automation/headless.hpp"
#include "core/file_descriptor.hpp"
#include "engine/command_catalogue.hpp"
#include "engine/commands/file_commands.hpp"
#include "engine/inspect.hpp"
#include "engine/session.hpp"
#include "formats/files/atomic_write.hpp"
#include "formats/files/file_read.hpp"
#include "formats/format_error.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

namespace {

using Done = std::expected<void, std::string>;

#define OLV_TRY(var, expr)                                      \
  auto var = (expr);                                            \
  if (!var) return std::unexpected(std::string(var.error()));

void print_json(CliIo io, const Json& value) {
  std::string text = json_text(value, JsonStyle::Pretty);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), io.out);
  std::fflush(io.out);
}

// Whether opening the input cooks its graph: not for a subcommand that
// cooks it itself (after its --set values), whose cook would otherwise find
// every node in the cache and time nothing.
enum class OpenCook { now, later };

// The backend with `input` opened ("sample": the built-in sample only).
std::expected<HeadlessBackend, std::string> open_cli_input(std::string_view input, OpenCook cook = OpenCook::now) {
  HeadlessBackend backend = HeadlessBackend::open_sample(FileAccess::host());
  if (input == "sample") return backend;
  if (cook == OpenCook::later) {
    if (auto opened = backend.open_package_uncooked(input); !opened) return std::unexpected(opened.error().text());
  } else if (auto opened = backend.open_package(input); !opened) {
    return std::unexpected(opened.error().text());
  }
  return backend;
}

std::expected<Json, std::string> run(HeadlessBackend& backend, std::string_view id, Json args) {
  auto r = backend.run_command(id, args);
  if (!r) return std::unexpected(r.error().text());
  return std::move(*r);
}

Json object(std::vector<JsonObject::Entry> entries) { return Json(JsonObject::from_entries(std::move(entries))); }

Json text_or_null(std::optional<std::string_view> v) { return v ? Json(*v) : Json(); }

// JSON of a `--set` value: the text read as JSON, else the text itself.
Json set_value(std::string_view text) {
  auto parsed = parse_json(text);
  return parsed ? std::move(*parsed) : Json(text);
}

// `--graph` opens that graph, then every `--set` gives an input its value.
Done apply_graph_and_sets(HeadlessBackend& backend, const CliArgs& args) {
  OLV_TRY(graph, option_count(args.options, "--graph"));
  if (*graph) {
    OLV_TRY(opened, run(backend, "graph.open", object({{"graph", Json(static_cast<unsigned long long>(**graph))}})));
  }
  for (const CliOption& o : args.options) {
    if (o.name != "--set") continue;
    const std::string& text = *o.value;
    std::size_t eq = text.find('=');
    if (eq == std::string::npos) return std::unexpected(std::string("--set is <input>=<value>"));
    std::string name = text.substr(0, eq);
    auto set = backend.run_command("graph.exposed.set", object({{"id", Json(name)}, {"value", set_value(text.substr(eq + 1))}}));
    if (!set) return std::unexpected("--set " + name + ": " + set.error().text());
  }
  return {};
}

std::expected<HeadlessBackend, std::string> open_input_with_sets(const CliArgs& args) {
  OLV_TRY(input, positional_arg(args.positionals, 0, "<input>"));
  OLV_TRY(backend, open_cli_input(*input, OpenCook::later));
  OLV_TRY(applied, apply_graph_and_sets(*backend, args));
  return std::move(*backend);
}

// A whole regular host file (up to the bound), or why not.
std::expected<std::string, std::string> read_host_text(const std::string& path) {
  auto text = read_regular_file(path);
  if (!text) return std::unexpected(read_failure_text(path, text.error()));
  return std::move(*text);
}

// A package path that names no file, empty (an unset variable in a script)
// or a folder, is refused before any work, so a refused run prints nothing.
Done check_save_path(std::string_view path) {
  if (auto target = sbs_save_target(path); !target) return std::unexpected(std::move(target.error()));
  return {};
}

// Saves the active package to `path`; a name without .sbs or .olvx is saved
// with ".sbs" added, and stderr says so. What the package's file held that
// could not be read (and so is not in the file written) is said too, one
// warning a line: a run that saves over its input must not drop it unsaid.
std::expected<WrittenFile, std::string> save_to(HeadlessBackend& backend, std::string_view path, CliIo io) {
  auto saved = backend.save_package(path);
  if (!saved) return std::unexpected(saved.error().text());
  if (saved->path != path)
    std::fprintf(io.err, "olvenic-cli: saved as %s (a package file ends in .sbs or .olvx)\n", saved->path.c_str());
  for (const std::string& w : backend.session().package.warnings)
    std::fprintf(io.err, "olvenic-cli: warning: %s\n", w.c_str());
  return std::move(*saved);
}

// An export format as the command line takes it: file.export's names, and
// "jpeg" for the same format as "jpg".
std::string export_format_text(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string_view bare = lower;
  while (bare.starts_with('.')) bare.remove_prefix(1);
  if (bare == "jpeg") return "jpg";
  return std::string(text);
}

// `--depth` must be one the format stores; the message names the formats
// that store it.
Done check_export_depth(std::string_view format, std::optional<std::uint64_t> depth) {
  if (!depth) return {};
  struct Depths {
    std::string_view format;
    std::string_view held;
    bool bits8, bits16, bits32;
  };
  static constexpr Depths kDepths[] = {
      {"png", "8 or 16", true, true, false}, {"jpg", "8", true, false, false},  {"tga", "8", true, false, false},
      {"tif", "8, 16 or 32", true, true, true}, {"bmp", "8", true, false, false}, {"webp", "8", true, false, false},
      {"exr", "32 (float)", false, false, true}, {"hdr", "32 (float)", false, false, true},
  };
  std::string_view bare = format;
  while (bare.starts_with('.')) bare.remove_prefix(1);
  std::string lower(bare);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const auto holds = [&](const Depths& d) {
    return (*depth == 8 && d.bits8) || (*depth == 16 && d.bits16) || (*depth == 32 && d.bits32);
  };
  for (const Depths& d : kDepths) {
    if (d.format != lower || holds(d)) continue;
    std::string others;
    for (const Depths& o : kDepths)
      if (holds(o)) others += (others.empty() ? "" : ", ") + std::string(o.format);
    std::string text = "--depth " + std::to_string(*depth) + ": " + std::string(d.format) + " files hold " +
                       std::string(d.held) + " bits a sample";
    if (!others.empty()) text += "; give --format " + others + " for " + std::to_string(*depth) + "-bit files";
    return std::unexpected(std::move(text));
  }
  return {};
}

// A side of `--size WxH`: an optional "+" and decimal digits within 32 bits.
std::optional<std::uint32_t> size_side(std::string_view text) {
  auto n = parse_cli_count(text);
  if (!n || *n > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

}  // namespace

Done run_info(const CliArgs& args, CliIo io) {
  OLV_TRY(input, positional_arg(args.positionals, 0, "<input>"));
  OLV_TRY(backend, open_cli_input(*input, OpenCook::later));
  Session& s = backend->session();
  if (s.cook_pending) s.cook_active_graph();
  print_json(io, inspect_session(s));
  return {};
}

Done run_commands(const CliArgs& args, CliIo io) {
  HeadlessBackend backend = HeadlessBackend::open_sample(FileAccess::host());
  print_json(io, list_commands(backend.session(), option_value(args.options, "--filter")));
  return {};
}

// A `--category` that no node category contains (the match ignores letter
// case) is a mistake, not an empty list: the error names the categories.
Done check_node_category(std::optional<std::string_view> category) {
  if (!category) return {};
  auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  const std::string wanted = lower(*category);
  std::vector<std::string_view> names;
  for (const NodeDefinition& d : node_catalogue()) {
    if (lower(d.category).find(wanted) != std::string::npos) return {};
    if (std::ranges::find(names, d.category) == names.end()) names.push_back(d.category);
  }
  std::string list;
  for (std::string_view n : names) list += (list.empty() ? "" : ", ") + std::string(n);
  return std::unexpected("no node category matches `" + std::string(*category) + "`; the categories are " + list);
}

Done run_nodes(const CliArgs& args, CliIo io) {
  const auto category = option_value(args.options, "--category");
  OLV_TRY(known, check_node_category(category));
  HeadlessBackend backend = HeadlessBackend::open_sample(FileAccess::host());
  OLV_TRY(reply, run(backend, "library.list",
                     object({{"filter", text_or_null(option_value(args.options, "--filter"))},
                             {"category", text_or_null(category)}})));
  print_json(io, *reply);
  return {};
}

Done run_run(const CliArgs& args, CliIo io) {
  OLV_TRY(input, positional_arg(args.positionals, 0, "<input>"));
  const auto out = option_value(args.options, "-o");
  if (out) {
    OLV_TRY(out_ok, check_save_path(*out));
  }
  OLV_TRY(backend, open_cli_input(*input));
  OLV_TRY(id, positional_arg(args.positionals, 1, "<command-id>"));
  Json params;
  if (args.positionals.size() > 2) {
    auto parsed = parse_json(args.positionals[2]);
    if (!parsed) return std::unexpected("params: " + parsed.error());
    params = std::move(*parsed);
  }
  OLV_TRY(reply, run(*backend, *id, std::move(params)));
  print_json(io, *reply);
  if (out) {
    OLV_TRY(saved, save_to(*backend, *out, io));
  }
  return {};
}

// The script's keys: an object holds only "open", "steps" and "save"; a step
// only "id" and "params". A misspelt key would otherwise run nothing.
Done check_script_keys(const Json& script) {
  auto unknown = [](const JsonObject& o, std::initializer_list<std::string_view> known) -> const JsonString* {
    for (const auto& [key, value] : o)
      if (std::ranges::find(known, key.view()) == known.end()) return &key;
    return nullptr;
  };
  const JsonArray* steps = script.if_array();
  if (const JsonObject* top = script.if_object()) {
    if (const JsonString* key = unknown(*top, {"open", "save", "steps"}))
      return std::unexpected("script: unknown key `" + *key + "` (open, steps, save)");
    for (const char* name : {"open", "save"})
      if (const Json* v = top->find(name); v != nullptr && (!v->is_string() || v->if_string()->empty()))
        return std::unexpected("script: `" + std::string(name) + "` must be a path");
    if (const Json* s = top->find("steps")) {
      steps = s->if_array();
      if (steps == nullptr) return std::unexpected(std::string("script: `steps` must be a list of {\"id\", \"params\"}"));
    }
  } else if (steps == nullptr) {
    return std::unexpected(std::string("script: a list of steps or an object with open, steps and save"));
  }
  for (std::size_t i = 0; steps != nullptr && i < steps->size(); ++i) {
    const JsonObject* step = (*steps)[i].if_object();
    if (step == nullptr) return std::unexpected("script: step " + std::to_string(i) + " is not an object {\"id\", \"params\"}");
    if (const JsonString* key = unknown(*step, {"id", "params"}))
      return std::unexpected("script: step " + std::to_string(i) + ": unknown key `" + *key + "` (id, params)");
  }
  return {};
}

Done run_batch(const CliArgs& args, CliIo io) {
  OLV_TRY(path, positional_arg(args.positionals, 0, "<script.json>"));
  auto text = read_host_text(std::string(*path));
  if (!text) return std::unexpected("cannot read " + std::string(*path) + ": " + text.error());
  auto script = parse_json(*text);
  if (!script) return std::unexpected("script: " + script.error());
  OLV_TRY(checked, check_script_keys(*script));
  std::string input = "sample";
  std::optional<std::string> save;
  JsonArray none;
  const JsonArray* steps = &none;
  if (const JsonArray* list = script->if_array()) {
    steps = list;
  } else {
    if (const Json* open = script->get("open"); open != nullptr && open->is_string()) input = *open->if_string();
    if (const Json* s = script->get("steps"); s != nullptr && s->is_array()) steps = s->if_array();
    if (const Json* s = script->get("save"); s != nullptr && s->is_string()) save = *s->if_string();
  }
  if (save) {
    OLV_TRY(save_ok, check_save_path(*save));
  }
  OLV_TRY(backend, open_cli_input(input));
  Json report = backend->run_batch(*steps);
  print_json(io, report);
  if (const Json* failed = report.get("failed"); failed != nullptr && !failed->is_null())
    return std::unexpected(std::string("the batch stopped at an error"));
  if (save) {
    OLV_TRY(saved, save_to(*backend, *save, io));
  }
  return {};
}

// A graph is 16 to 8192 pixels a side, a power of two.
Done check_graph_size(std::optional<std::uint64_t> size) {
  if (!size || (*size >= 16 && *size <= 8192 && std::has_single_bit(*size))) return {};
  return std::unexpected("--size " + std::to_string(*size) +
                         ": a graph is 16 to 8192 pixels a side, a power of two (16, 32, ... 1024, ... 8192)");
}

Done run_new(const CliArgs& args, CliIo io) {
  OLV_TRY(tmpl, positional_arg(args.positionals, 0, "<template>"));
  OLV_TRY(out, positional_arg(args.positionals, 1, "<out.sbs>"));
  OLV_TRY(target, sbs_save_target(*out));
  OLV_TRY(size, option_count(args.options, "--size"));
  OLV_TRY(size_ok, check_graph_size(*size));
  auto name = option_value(args.options, "--name");
  // Anything already there is written over only when asked, but a character
  // device (such as /dev/null or a terminal), which keeps nothing.
  struct stat st {};
  const bool device = ::stat(target->c_str(), &st) == 0 && S_ISCHR(st.st_mode);
  if (!has_flag(args.options, "--force") && !device && ::lstat(target->c_str(), &st) == 0)
    return std::unexpected("`" + *target + "` exists: give --force to replace it, or choose another name");
  HeadlessBackend backend = HeadlessBackend::open_sample(FileAccess::host());
  OLV_TRY(package, run(backend, "file.newPackage", object({{"name", Json(name.value_or("Untitled package"))}})));
  OLV_TRY(graph, run(backend, "file.new",
                     object({{"template", Json(*tmpl)},
                             {"size", Json(static_cast<unsigned long long>(size->value_or(1024)))},
                             {"name", text_or_null(name)}})));
  OLV_TRY(deleted, run(backend, "graph.delete", object({{"graph", Json(0)}})));
  OLV_TRY(saved, save_to(backend, *out, io));
  print_json(io, written_file_json(*saved));
  return {};
}

Done run_cook(const CliArgs& args, CliIo io) {
  OLV_TRY(backend, open_input_with_sets(args));
  OLV_TRY(reply, run(*backend, "graph.cook", object({{"full", Json(has_flag(args.options, "--full"))}})));
  print_json(io, *reply);
  return {};
}

Done run_export(const CliArgs& args, CliIo io) {
  OLV_TRY(backend, open_input_with_sets(args));
  OLV_TRY(dir, positional_arg(args.positionals, 1, "<dir>"));
  auto count = [&](std::string_view name) -> std::expected<Json, std::string> {
    auto n = option_count(args.options, name);
    if (!n) return std::unexpected(n.error());
    return *n ? Json(static_cast<unsigned long long>(**n)) : Json();
  };
  OLV_TRY(graph, count("--graph"));
  const auto format_text = option_value(args.options, "--format");
  Json format = format_text ? Json(export_format_text(*format_text)) : Json();
  OLV_TRY(depth, count("--depth"));
  OLV_TRY(depth_n, option_count(args.options, "--depth"));
  OLV_TRY(depth_ok, check_export_depth(format_text ? export_format_text(*format_text) : "png", *depth_n));
  OLV_TRY(size, count("--size"));
  Json pattern = text_or_null(option_value(args.options, "--pattern"));
  Json params = object({{"dir", Json(*dir)},
                        {"graph", std::move(*graph)},
                        {"format", std::move(format)},
                        {"depth", std::move(*depth)},
                        {"size", std::move(*size)},
                        {"pattern", std::move(pattern)}});
  auto files = backend->export_outputs(params);
  if (!files) return std::unexpected(files.error().text());
  JsonArray list;
  for (std::string& f : *files) list.emplace_back(std::move(f));
  print_json(io, object({{"files", Json(std::move(list))}}));
  return {};
}

// A picture written over the package it was rendered from would leave the
// user without the package: the output must be another file (links
// followed, so another name for the same file counts as the same).
Done check_output_is_not_input(std::string_view input, std::string_view out) {
  struct stat in {};
  struct stat to {};
  if (input == "sample" || ::stat(std::string(input).c_str(), &in) != 0 || ::stat(std::string(out).c_str(), &to) != 0)
    return {};
  if (in.st_dev == to.st_dev && in.st_ino == to.st_ino)
    return std::unexpected("`" + std::string(out) + "` is the input package: writing the picture there would replace it; choose another name");
  return {};
}

Done run_render(const CliArgs& args, CliIo io) {
  OLV_TRY(input, positional_arg(args.positionals, 0, "<input>"));
  OLV_TRY(out, positional_arg(args.positionals, 1, "<out.png>"));
  OLV_TRY(distinct, check_output_is_not_input(*input, *out));
  OLV_TRY(backend, open_input_with_sets(args));
  RenderRequest request;
  if (auto size = option_value(args.options, "--size")) {
    std::size_t x = size->find('x');
    if (x == std::string_view::npos) return std::unexpected(std::string("--size is <W>x<H>"));
    request.width = size_side(size->substr(0, x));
    if (!request.width) return std::unexpected(std::string("bad --size width"));
    request.height = size_side(size->substr(x + 1));
    if (!request.height) return std::unexpected(std::string("bad --size height"));
  }
  if (auto v = option_value(args.options, "--view")) request.view = std::string(*v);
  OLV_TRY(yaw, option_f32(args.options, "--yaw"));
  OLV_TRY(pitch, option_f32(args.options, "--pitch"));
  request.yaw = *yaw;
  request.pitch = *pitch;
  if (auto v = option_value(args.options, "--scene")) request.scene = std::string(*v);
  OLV_TRY(node, option_count(args.options, "--node"));
  request.node = *node;
  request.full = has_flag(args.options, "--full");
  OLV_TRY(tiling, option_f32(args.options, "--tiling"));
  request.tiling = *tiling;
  request.hq = has_flag(args.options, "--hq");
  OLV_TRY(displacement, option_f32(args.options, "--displacement"));
  request.displacement = *displacement;

  auto png = backend->render(request);
  if (!png) return std::unexpected(png.error().text());
  if ((request.width && *request.width != png->width) || (request.height && *request.height != png->height))
    std::fprintf(io.err, "olvenic-cli: rendered at %ux%u (16 to 4096 pixels a side, the aspect kept)\n",
                 static_cast<unsigned>(png->width), static_cast<unsigned>(png->height));
  if (auto w = write_file_atomically(std::filesystem::path(std::string(*out)), png->png); !w)
    return std::unexpected(FormatError::io(std::move(w.error())).display());
  print_json(io, object({{"height", Json(png->height)}, {"path", Json(*out)}, {"width", Json(png->width)}}));
  return {};
}

}  // namespace olv
