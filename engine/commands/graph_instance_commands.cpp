/*
 * Adds a graph to a canvas as an instance node, and resolves such a node back to its graph. Adding
 * settles the canvas first, then finds the source graph, reads its ports and refuses a reference
 * that would close a dependency cycle; only then does a filled GraphInstance go to a transaction.
 * Both directions share one convention: an empty package text means the package holding the
 * instance, and other text is a key into the session's package_links.
 */
#include "engine/commands/graph_instance_commands.hpp"

#include "engine/commands/edit_commands.hpp"
#include "engine/commands/graph_commands.hpp"

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/canvas.hpp"
#include "engine/canvas_edits.hpp"
#include "engine/canvas_records.hpp"
#include "engine/commands/annotation_commands.hpp"
#include "engine/edit_transaction.hpp"
#include "formats/sbs/package_references.hpp"
#include "nodes/function/instances.hpp"
#include "nodes/interface.hpp"

namespace olv {

namespace {

constexpr std::string_view kInstanceAdd = "graph.instance.add";
constexpr std::string_view kReference = "graph.instance.reference";

using command_helpers::fail;

// The key of the active package during the cycle walk.
std::string active_package_key(const Session& session) {
  // A saved package is keyed by its path, the same text other packages store as their reference to
  // it, so a walk that comes back through the links meets the same key. An unsaved one gets a
  // made-up key, such as "unsaved:7" for document 7.
  if (session.package.path) return *session.package.path;
  return "unsaved:" + std::to_string(session.package.document_id);
}

// The set holds views into `ports`, which must stay unchanged during the loop. An empty list
// counts as unique.
bool unique_identifiers(const std::vector<GraphPort>& ports) {
  std::set<std::string_view> seen;
  for (const GraphPort& p : ports)
    if (!seen.insert(p.identifier).second) return false;
  return true;
}

std::expected<FunctionGraphTarget, EngineError> read_function_target(std::string_view command, const Json& value) {
  auto target = read_json_value<FunctionGraphTarget>(value);
  if (!target) return std::unexpected(EngineError(command_error_owned(command, std::move(target.error()))));
  return std::move(*target);
}

Json reference_reply(std::optional<std::uint64_t> document, std::size_t graph, std::string path) {
  JsonObject o;
  o.insert_or_assign("document", document ? Json(*document) : Json());
  o.insert_or_assign("graph", Json(static_cast<std::uint64_t>(graph)));
  o.insert_or_assign("path", Json(std::move(path)));
  return Json(std::move(o));
}

}  // namespace

// Walks depth first with an explicit stack of (package key, graph path) pairs. The new instance
// makes the target depend on the source, so it closes a cycle if the source already leads to the
// target. Example: placing B in A, where B holds C and C holds A, pops B, then C, then A and
// returns true. Placing a graph in itself matches on the first pop.
bool instance_would_cycle(const PackageDocument& source, std::string_view source_key, std::string_view source_path,
                          std::string_view target_key, std::string_view target_path, const PackageLinks& links) {
  using Pair = std::pair<std::string, std::string>;
  std::vector<Pair> stack{{std::string(source_key), std::string(source_path)}};
  std::set<Pair, std::less<>> visited;
  while (!stack.empty()) {
    Pair pair = std::move(stack.back());
    stack.pop_back();
    // Skipping visited pairs ends the walk even if the documents already contain a cycle, and
    // expands a graph shared by several parents once.
    if (!visited.insert(pair).second) continue;
    const auto& [key, path] = pair;
    // Compared before the package lookup, so the target is recognised even when its package has no
    // entry in `links`.
    if (key == target_key && path == target_path) return true;
    const PackageDocument* package = nullptr;
    if (key == source_key) {
      package = &source;
    } else if (const auto it = links.find(key); it != links.end()) {
      package = it->second.get();
    }
    // A package or graph that cannot be found is a dead end, not an error: there are no references
    // to follow from it.
    if (package == nullptr) continue;
    const std::optional<GraphRef> found = package->find_graph(path);
    if (!found || found->graph == nullptr) continue;
    const Graph& graph = *found->graph;
    // `key` refers to the local `pair`, not to a stack element, so it stays valid when the stack
    // grows.
    for_each_instance_record(graph, [&](const GraphInstance& inst) {
      stack.emplace_back(inst.package.empty() ? key : inst.package, inst.graph);
    });
    for (const Node& node : graph.nodes) {
      // Only nodes without an instance record are read here. Their text carries no package, so the
      // current key is kept.
      if (node.instance || std::string_view(node.def) != "graph_instance") continue;
      const auto it = node.params.find("graph");
      if (it == node.params.end()) continue;
      if (const std::string* text = it->second.as_text()) stack.emplace_back(key, *text);
    }
  }
  return false;
}

std::expected<Json, EngineError> handle_graph_instance_add(Session& session, const Json& json) {
  auto args = read_arguments<GraphInstanceAddArgs>(kInstanceAdd, json);
  if (!args) return std::unexpected(std::move(args.error()));
  if (args->pattern != nullptr) return fail(kInstanceAdd, "FX-Map graphs do not accept graph instances");

  // The canvas: a named function graph, the active graph's own function
  // body, or the main canvas.
  std::optional<FunctionGraphTarget> target;
  if (const Json* function = args->function) {
    auto t = read_function_target(kInstanceAdd, *function);
    if (!t) return std::unexpected(std::move(t.error()));
    target = std::move(*t);
  } else {
    const PackageState& p = session.package;
    if (p.active_graph < p.document.graphs.size() && p.document.graphs[p.active_graph].function)
      target = FunctionGraphTarget{FunctionGraphTarget::Graph{}};
  }
  // From here on an empty `target` means the main node canvas. The target is resolved early, with
  // the graph itself unused, so that a bad one is reported before the source is searched.
  if (target)
    if (auto r = session.function_target_graph(*target); !r) return std::unexpected(std::move(r.error()));

  const std::optional<std::string>& graph_name = args->graph;
  if (!graph_name) return fail(kInstanceAdd, "graph is required");

  // The source package.
  const std::optional<std::uint64_t> document = args->document;
  const PackageDocument* source = nullptr;
  std::optional<std::string> source_path;
  const Json* package_arg = args->package;
  // A text `package` wins over `document`; any other value of it takes the document route.
  if (const JsonString* alias = package_arg != nullptr ? package_arg->if_string() : nullptr) {
    if (alias->size() < 6 || !alias->starts_with("sbs://"))
      return fail(kInstanceAdd, "library instances require an sbs:// package");
    const auto it = session.package_links.find(*alias);
    if (it == session.package_links.end() || !it->second) return fail(kInstanceAdd, "the library package is missing");
    source = it->second.get();
    source_path = *alias;
  } else {
    if (!document) return fail(kInstanceAdd, "document is required");
    for (const OpenPackage& o : session.open_packages()) {
      if (o.document_id != *document) continue;
      source = o.document;
      // Stays empty for a package that was never saved, which matters when the reference is built
      // below.
      if (o.path != nullptr) source_path = *o.path;
    }
    if (source == nullptr) return fail(kInstanceAdd, "the source package is not open");
  }

  const std::optional<GraphRef> found = source->find_graph(*graph_name);
  if (!found || found->graph == nullptr) return fail(kInstanceAdd, "the source graph no longer exists");
  const Graph& source_graph = *found->graph;
  // Both sides must be function graphs or neither: a function graph on the main canvas compares
  // true with false and is refused.
  if (source_graph.function.has_value() != target.has_value())
    return fail(kInstanceAdd, "Function instances require a Function canvas; main instances require a main graph");

  std::vector<GraphPort> inputs, outputs;
  if (target) {
    auto signature = function_graph::signature(source_graph);
    if (!signature) return std::unexpected(EngineError(command_error_owned(kInstanceAdd, std::move(signature.error()))));
    inputs = std::move(signature->inputs);
    outputs = std::move(signature->outputs);
  } else {
    GraphInterface gi = graph_interface(source_graph);
    inputs = std::move(gi.inputs);
    outputs = std::move(gi.outputs);
  }
  // A source without inputs is accepted; only outputs are required.
  if (outputs.empty()) return fail(kInstanceAdd, "the source graph needs an output before it can be instanced");
  // The two lists are checked separately, so an input and an output may share an identifier.
  if (!unique_identifiers(inputs) || !unique_identifiers(outputs))
    return fail(kInstanceAdd, "source connector identifiers must be unique");

  // The reference: empty within the active package, else the source's path.
  const bool same_package =
      document && session.package_open && *document == session.package.document_id && package_arg == nullptr;
  std::string reference;
  std::string source_key;
  // Source and target get their keys from the same function here, so instancing within an unsaved
  // package works and a graph placed in itself is caught.
  if (same_package) {
    source_key = active_package_key(session);
  } else {
    // A reference to another package is stored as its path or alias, and an unsaved package has
    // neither.
    if (!source_path) return fail(kInstanceAdd, "save the source SBS file before instancing its graph in another package");
    reference = *source_path;
    source_key = reference;
  }
  const std::string target_key = active_package_key(session);

  const PackageState& p = session.package;
  if (p.active_graph >= p.document.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
  // The active graph counts as the dependent one even when the node goes onto a function canvas.
  const std::string target_path = p.document.graphs[p.active_graph].path();
  const std::string source_graph_path = source_graph.path();
  if (instance_would_cycle(*source, source_key, source_graph_path, target_key, target_path, session.package_links))
    return fail(kInstanceAdd, "the instance would create a graph dependency cycle");

  GraphInstance instance;
  instance.package = std::move(reference);
  // Stores the graph's own path, not the argument text, which may have been just a name.
  instance.graph = source_graph_path;
  instance.inputs = std::move(inputs);
  instance.outputs = std::move(outputs);
  instance.cached_label = source_graph.attributes.label.empty() ? source_graph.name : source_graph.attributes.label;

  const bool snap = args->snapToGrid;
  const Float2 at = position_argument(json).value_or(Float2{0.0f, 0.0f});
  const Float2 pos = sanitize_node_position(at[0], at[1], snap);

  if (target) return transact_add_function_instance(session, *target, std::move(instance), pos);
  return transact_add_graph_instance(session, std::move(instance), pos);
}

std::expected<Json, EngineError> handle_graph_instance_reference(Session& session, const Json& json) {
  auto args = read_arguments<GraphInstanceReferenceArgs>(kReference, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::optional<std::uint64_t> id = args->id;
  if (!id) return fail(kReference, "id is required");

  const PackageState& p = session.package;
  const GraphInstance* instance = nullptr;
  if (const Json* function = args->function) {
    auto target = read_function_target(kReference, *function);
    if (!target) return std::unexpected(std::move(target.error()));
    // Ids arrive as 64 bits; one above 4294967295 is refused as invalid instead of being searched
    // for.
    if (*id > std::numeric_limits<std::uint32_t>::max()) return fail(kReference, "invalid function node id");
    auto graph = session.function_target_graph(*target);
    if (!graph) return std::unexpected(std::move(graph.error()));
    // An unknown id and a node without an instance both leave `instance` null and get the same
    // error below, while the main canvas reports an unknown node separately.
    for (const FunctionNode& n : (*graph)->nodes)
      if (n.id == *id && n.instance) instance = &*n.instance;
  } else {
    if (p.active_graph >= p.document.graphs.size())
      return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
    const Node* node = p.document.graphs[p.active_graph].find_node(*id);
    if (node == nullptr) return std::unexpected(EngineError(GraphError::no_node(*id)));
    if (node->instance) instance = &*node->instance;
  }
  if (instance == nullptr) return fail(kReference, "the node has no graph reference");

  const PackageDocument* package = &p.document;
  if (!instance->package.empty()) {
    const auto it = session.package_links.find(instance->package);
    // A link entry can exist with a null package, so finding the key is not enough.
    if (it == session.package_links.end() || !it->second) return fail(kReference, "the source file is unavailable");
    package = it->second.get();
  }
  const std::optional<GraphRef> found = package->find_graph(instance->graph);
  if (!found) return fail(kReference, "the source graph is missing");

  std::optional<std::uint64_t> document;
  if (instance->package.empty()) {
    document = p.document_id;
  } else {
    // The document stays null when no open package has this path, as for a linked package that is
    // not open itself. The reply still carries the reference text.
    for (const OpenPackage& o : session.open_packages())
      if (o.path != nullptr && *o.path == instance->package) {
        document = o.document_id;
        break;
      }
  }
  return reference_reply(document, found->index, instance->package);
}

}  // namespace olv
