/*
 * Lists the functions held by the loaded library packages and adds one of them to a function
 * canvas. Both handlers read the session's package links, which map an alias to a loaded package.
 * Listing walks the graphs of the library packages, drops those without a function body, applies
 * the filter and builds one JSON entry per graph. Adding fills in the default package, checks that
 * the link and the graph resolve to a function, then hands the completed arguments to the graph
 * instance command, which does the edit.
 */
#include "engine/commands/function_library_commands.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/annotations_json.hpp"
#include "engine/commands/graph_instance_commands.hpp"
#include "engine/session.hpp"
#include "engine/text_case.hpp"
#include "formats/library/builtin_functions.hpp"
#include "nodes/function/instances.hpp"

namespace olv {
namespace {

constexpr std::string_view kLibraryPrefix = "sbs://";

Json graph_ports_json(const std::vector<GraphPort>& ports) {
  JsonArray out;
  out.reserve(ports.size());
  for (const GraphPort& p : ports) out.push_back(to_json(p));
  return Json(std::move(out));
}

// True when the body has no output or when one of its nodes is flagged missing; the scan stops at
// the first such node.
bool function_missing(const FunctionGraph& body) {
  if (!body.output) return true;
  for (const FunctionNode& n : body.nodes)
    if (n.missing) return true;
  return false;
}

// Category falls back to the graph's folder when the attribute is empty. The caller must pass a
// graph that has a function body, because it is dereferenced for the missing flag.
Json function_entry(std::string_view alias, const Graph& graph, std::string path, std::string label) {
  std::vector<JsonObject::Entry> o;
  o.reserve(9);
  o.emplace_back("category", Json(graph.attributes.category.empty() ? graph.folder : graph.attributes.category));
  o.emplace_back("description", Json(graph.attributes.description));
  // A graph whose interface cannot be built is listed all the same, with
  // no ports and the failure text.
  auto signature = function_graph::signature(graph);
  const FunctionSignature none;
  o.emplace_back("error", signature ? Json(nullptr) : Json(signature.error()));
  o.emplace_back("inputs", graph_ports_json(signature ? signature->inputs : none.inputs));
  o.emplace_back("outputs", graph_ports_json(signature ? signature->outputs : none.outputs));
  o.emplace_back("graph", Json(std::move(path)));
  o.emplace_back("label", Json(std::move(label)));
  o.emplace_back("missing", Json(function_missing(*graph.function)));
  o.emplace_back("package", Json(alias));
  return Json(JsonObject::from_entries(std::move(o)));
}

}  // namespace

std::expected<Json, EngineError> handle_library_functions(Session& session, const Json& json) {
  auto args = read_arguments<LibraryFunctionsArgs>("library.functions", json);
  if (!args) return std::unexpected(std::move(args.error()));
  std::string filter;
  if (args->filter) filter = unicode_lower(*args->filter);
  JsonArray out;
  std::string lowered;
  for (const auto& [alias, package] : session.package_links) {
    if (alias.size() < kLibraryPrefix.size() || !alias.starts_with(kLibraryPrefix) || !package) continue;
    for (const Graph& graph : package->graphs) {
      if (!graph.function) continue;
      std::string path = graph.path();
      std::string label = graph.attributes.label.empty() ? graph.name : graph.attributes.label;
      // Both tests share one buffer declared outside the loops, so each call replaces the text
      // lowered before it.
      auto lowered_contains = [&](std::string_view text) {
        unicode_lower_into(text, lowered);
        return lowered.find(filter) != std::string::npos;
      };
      // An empty filter skips the search and lists everything. The path and label are moved out
      // only after this test has read them.
      if (!filter.empty() && !lowered_contains(path) && !lowered_contains(label)) continue;
      out.push_back(function_entry(alias, graph, std::move(path), std::move(label)));
    }
  }
  return Json(std::move(out));
}

std::expected<Json, EngineError> handle_library_function_add(Session& session, const Json& args) {
  constexpr std::string_view kCommand = "library.function.add";
  if (!args.is_object()) return std::unexpected(EngineError(command_error(kCommand, "expected an object")));
  auto read = read_arguments<LibraryFunctionAddArgs>(kCommand, args);
  if (!read) return std::unexpected(std::move(read.error()));
  // The caller's arguments are const, so the default goes into a copy. The object check above
  // makes the dereference below valid.
  Json copy = args;
  JsonObject& fields = *copy.if_object();
  if (read->package == nullptr) fields.insert_or_assign("package", Json(kFunctionsLibraryAlias));

  // The key exists by now, either given or just inserted. A package that is not text yields null
  // here and ends as unavailable.
  const JsonString* package = fields.find("package")->if_string();
  const std::optional<std::string>& graph = read->graph;
  bool available = false;
  if (package != nullptr && graph) {
    if (const auto it = session.package_links.find(*package); it != session.package_links.end() && it->second) {
      const std::optional<GraphRef> found = it->second->find_graph(*graph);
      available = found && found->graph->function.has_value();
    }
  }
  if (!available) return std::unexpected(EngineError(command_error(kCommand, "the library function is unavailable")));
  // Passes the copy, not the original arguments, so that the instance command sees the default
  // package too.
  return handle_graph_instance_add(session, copy);
}

}  // namespace olv
