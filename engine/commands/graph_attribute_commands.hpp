#pragma once
// Descriptive data of graphs in any open package (the active one or a parked
// one named by "document"): a graph's attribute texts and name.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "core/cow_vector.hpp"
#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/command_error.hpp"
#include "engine/command_args.hpp"
#include "engine/graph_references.hpp"

namespace olv {

class Session;
struct PackageState;

// graph.attributes: the graph and the attribute texts to set (each must be
// text when given; apply_graph_attributes sets them in table order up to the
// first that is not, which it reports).
struct GraphAttributesArgs {
  const Json* graph = nullptr;
  const Json* document = nullptr;
  Checked<std::optional<std::string>> label;
  Checked<std::optional<std::string>> category;
  Checked<std::optional<std::string>> description;
  Checked<std::optional<std::string>> author;
  Checked<std::optional<std::string>> authorUrl;
  Checked<std::optional<std::string>> tags;
  Checked<std::optional<std::string>> group;
  Checked<std::optional<std::string>> userData;
};
template <>
struct JsonRecord<GraphAttributesArgs> {
  static constexpr std::string_view name = "GraphAttributesArgs";
  static constexpr std::string_view summary = "sets a graph's attribute texts";
  static constexpr auto fields = std::tuple{
      arg_field<GraphArg>("graph", &GraphAttributesArgs::graph, "?"),
      arg_field<DocumentArg>("document", &GraphAttributesArgs::document, "?"),
      arg_field<CheckedArg<StrictTextArg<"`label` must be text">>>("label", &GraphAttributesArgs::label, "?"),
      arg_field<CheckedArg<StrictTextArg<"`category` must be text">>>("category", &GraphAttributesArgs::category, "?"),
      arg_field<CheckedArg<StrictTextArg<"`description` must be text">>>("description", &GraphAttributesArgs::description, "?"),
      arg_field<CheckedArg<StrictTextArg<"`author` must be text">>>("author", &GraphAttributesArgs::author, "?"),
      arg_field<CheckedArg<StrictTextArg<"`authorUrl` must be text">>>("authorUrl", &GraphAttributesArgs::authorUrl, "?"),
      arg_field<CheckedArg<StrictTextArg<"`tags` must be text">>>("tags", &GraphAttributesArgs::tags, "?"),
      arg_field<CheckedArg<StrictTextArg<"`group` must be text">>>("group", &GraphAttributesArgs::group, "?"),
      arg_field<CheckedArg<StrictTextArg<"`userData` must be text">>>("userData", &GraphAttributesArgs::userData, "?"),
  };
};

// graph.rename: the graph and its new name (text; trimmed, then required).
struct GraphRenameArgs {
  const Json* graph = nullptr;
  const Json* document = nullptr;
  std::optional<std::string> name;
};
template <>
struct JsonRecord<GraphRenameArgs> {
  static constexpr std::string_view name = "GraphRenameArgs";
  static constexpr std::string_view summary = "renames a graph and the references to it";
  static constexpr auto fields = std::tuple{
      arg_field<GraphArg>("graph", &GraphRenameArgs::graph, "?"),
      arg_field<DocumentArg>("document", &GraphRenameArgs::document, "?"),
      arg_field<TextArg>("name", &GraphRenameArgs::name),
  };
};

// Sets the attribute texts of graph `index` that `args` carries (label,
// category, description, author, authorUrl, tags, group, userData, in that
// order; each must be text). Keys before a refused one stay set: the caller
// rolls the edit back.
std::expected<void, EngineError> apply_graph_attributes(std::size_t index, const Json& args, CowVector<Graph>& graphs);
// Names graph `index` `name` and re-points the references `renames` lists.
// {"name": name}.
std::expected<Json, EngineError> rename_graph_in_document(CowVector<Graph>& graphs, std::size_t index,
                                                          std::string name, const GraphRenames& renames);

// The open package (active or parked) whose document id is `document_id`, or null.
const PackageState* open_package_state(const Session& session, std::uint64_t document_id);

// graph.attributes {graph?, document?, label?, ...} -> null
// graph.rename {name, graph?, document?} -> {"name": new name}
std::expected<Json, EngineError> handle_graph_attributes(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_rename(Session& session, const Json& args);

}  // namespace olv
