/*
 * Edits a graph's descriptive texts and its name in the active package or a parked one. Each
 * handler first resolves its arguments to a document id and a graph index, then runs the change as
 * an edit transaction on that document. The change itself sits in a separate step that works on
 * the bare graph list, and the attribute step is also used to replay stored edits. Renaming does
 * its checks and collects the affected references before the transaction starts, because both
 * depend on the old paths.
 */
#include "engine/commands/graph_attribute_commands.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "core/text.hpp"
#include "engine/command_failures.hpp"
#include "engine/commands/explorer_names.hpp"
#include "engine/document_walks.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/session.hpp"

namespace olv {

using namespace explorer_names;

namespace {

// Each attribute text of the arguments and the attribute it sets.
struct AttributeKey {
  std::string_view key;
  // Member pointers tie an argument to its attribute, so one loop serves all the texts.
  Checked<std::optional<std::string>> GraphAttributesArgs::*given;
  std::string GraphAttributes::*field;
};
// Row order is the order of application, and so decides which refusal is reported when several
// texts are bad.
constexpr std::array<AttributeKey, 8> kAttributeKeys{{
    {"label", &GraphAttributesArgs::label, &GraphAttributes::label},
    {"category", &GraphAttributesArgs::category, &GraphAttributes::category},
    {"description", &GraphAttributesArgs::description, &GraphAttributes::description},
    {"author", &GraphAttributesArgs::author, &GraphAttributes::author},
    {"authorUrl", &GraphAttributesArgs::authorUrl, &GraphAttributes::authorUrl},
    {"tags", &GraphAttributesArgs::tags, &GraphAttributes::tags},
    {"group", &GraphAttributesArgs::group, &GraphAttributes::group},
    {"userData", &GraphAttributesArgs::userData, &GraphAttributes::userData},
}};

using command_helpers::fail;

}  // namespace

// The active package counts only while one is open; otherwise the parked ones are searched. The
// result points into the session and is not owned by the caller.
const PackageState* open_package_state(const Session& session, std::uint64_t document_id) {
  if (session.package_open && document_id == session.package.document_id) return &session.package;
  const auto it = session.parked.find(document_id);
  return it == session.parked.end() ? nullptr : &it->second;
}

// Arguments that are no object, or an empty one, succeed without a change, and this is decided
// before the index is checked.
std::expected<void, EngineError> apply_graph_attributes(std::size_t index, const Json& args, CowVector<Graph>& graphs) {
  const JsonObject* o = args.if_object();
  if (o == nullptr || o->empty()) return {};
  if (index >= graphs.size()) return std::unexpected(EngineError(GraphError::no_graph(std::to_string(index))));
  // This step also replays stored graph edits, given as the argument object.
  const GraphAttributesArgs read = read_arguments<GraphAttributesArgs>(args).value_or(GraphAttributesArgs{});
  Graph& graph = graphs[index];
  for (const AttributeKey& key : kAttributeKeys) {
    const Checked<std::optional<std::string>>& text = read.*key.given;
    // A refusal ends the loop at once. With a good label and a number for tags, the label is
    // already written when the tags error returns.
    if (text.refusal) return std::unexpected(EngineError(attribute_not_text_error(key.key)));
    // A text that was not given leaves the attribute as it was.
    if (text.value) graph.attributes.*key.field = *text.value;
  }
  return {};
}

// The renames must be worked out before this call, since the graph's old path is gone once the
// name is set. The name is copied into the graph because the reply still needs it.
std::expected<Json, EngineError> rename_graph_in_document(CowVector<Graph>& graphs, std::size_t index,
                                                          std::string name, const GraphRenames& renames) {
  if (index >= graphs.size()) return std::unexpected(EngineError(GraphError::no_graph(std::to_string(index))));
  graphs[index].name = name;
  rewrite_graph_references(graphs, renames);
  JsonObject o;
  o.insert_or_assign("name", Json(std::move(name)));
  return Json(std::move(o));
}

std::expected<Json, EngineError> handle_graph_attributes(Session& session, const Json& args) {
  auto target = session.resolve_graph_arg(args);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto [document_id, index] = *target;
  return EditTransaction::run_on_document(session, document_id, "Graph attributes",
                                          [&](PackageState& p) -> std::expected<Json, EngineError> {
                                            // The error is passed on as the result of the edit,
                                            // which lets the transaction see that the step failed.
                                            if (auto r = apply_graph_attributes(index, args, p.document.graphs); !r)
                                              return std::unexpected(std::move(r.error()));
                                            return Json();
                                          });
}

// The checks run on a const view of the document, so a refused name returns before a transaction
// is started.
std::expected<Json, EngineError> handle_graph_rename(Session& session, const Json& json) {
  auto args = read_arguments<GraphRenameArgs>("graph.rename", json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto target = session.resolve_graph_arg(json);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto [document_id, index] = *target;
  const PackageState* p = open_package_state(session, document_id);
  if (p == nullptr) return std::unexpected(EngineError(package_not_open_error()));
  const PackageDocument& document = p->document;

  // An absent name becomes an empty view and meets the same error as a blank one. The view points
  // into the parsed arguments, which must stay alive while it is used.
  const std::string_view trimmed = args->name ? trim_unicode(*args->name) : std::string_view();
  if (trimmed.empty()) return fail("graph.rename", "`name` is required");
  if (index >= document.graphs.size()) return std::unexpected(EngineError(GraphError::no_graph(std::to_string(index))));
  const Graph& graph = document.graphs[index];
  // Names need to be unique within a folder, not across the package. The graph itself is skipped,
  // so its current name does not count as a clash.
  for (std::size_t i = 0; i < document.graphs.size(); ++i)
    if (i != index && document.graphs[i].folder == graph.folder && document.graphs[i].name == trimmed)
      return std::unexpected(
          EngineError(command_error_owned("graph.rename", "a graph is already called `" + std::string(trimmed) + "`")));
  auto name = validate_item_name(trimmed);
  if (!name) return std::unexpected(EngineError(std::move(name.error())));
  const std::string new_path = join_folder_path(graph.folder, *name);
  // Graphs, folders and resources are compared by full path here, so a graph cannot take the path
  // of a folder or resource.
  if (document.folder_paths().contains(new_path) ||
      resources_contain_path(document.resources, new_path))
    return fail("graph.rename", "a folder or resource already has that name");
  // Starts from the one pair of old and new path and is extended from the document while that
  // still holds the old name.
  const GraphRenames renames = extend_graph_renames(document, GraphRenames{{graph.path(), new_path}});
  return EditTransaction::run_on_document(session, document_id, "Rename graph",
                                          [&](PackageState& state) -> std::expected<Json, EngineError> {
                                            return rename_graph_in_document(state.document.graphs, index, *name,
                                                                            renames);
                                          });
}

}  // namespace olv
