#include "engine/commands/graph_attribute_commands.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "core/text.hpp"
#include "engine/commands/explorer_names.hpp"
#include "engine/commands/folder_commands.hpp"
#include "engine/document_walks.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/session.hpp"

namespace olv {

using namespace explorer_names;

namespace {

constexpr std::size_t kMaxDescriptionBytes = 65536;

struct AttributeKey {
  std::string_view name;
  std::string GraphAttributes::*field;
};
constexpr std::array<AttributeKey, 8> kAttributeKeys{{
    {"label", &GraphAttributes::label},
    {"category", &GraphAttributes::category},
    {"description", &GraphAttributes::description},
    {"author", &GraphAttributes::author},
    {"authorUrl", &GraphAttributes::authorUrl},
    {"tags", &GraphAttributes::tags},
    {"group", &GraphAttributes::group},
    {"userData", &GraphAttributes::userData},
}};

using command_helpers::fail;

const PackageState* open_package(const Session& session, std::uint64_t document_id) {
  if (session.package_open && document_id == session.package.document_id) return &session.package;
  const auto it = session.parked.find(document_id);
  return it == session.parked.end() ? nullptr : &it->second;
}

}  // namespace

std::expected<void, EngineError> apply_graph_attributes(std::size_t index, const Json& args, CowVector<Graph>& graphs) {
  const JsonObject* o = args.if_object();
  if (o == nullptr || o->empty()) return {};
  if (index >= graphs.size()) return std::unexpected(EngineError(GraphError::no_graph(std::to_string(index))));
  Graph& graph = graphs[index];
  for (const AttributeKey& key : kAttributeKeys) {
    const Json* v = args.get(key.name);
    if (v == nullptr) continue;
    const JsonString* text = v->if_string();
    if (text == nullptr)
      return std::unexpected(
          EngineError(command_error_owned("graph.attributes", "`" + std::string(key.name) + "` must be text")));
    graph.attributes.*key.field = *text;
  }
  return {};
}

std::expected<Json, EngineError> rename_graph_in_document(CowVector<Graph>& graphs, std::size_t index,
                                                          std::string name, const GraphRenames& renames) {
  if (index >= graphs.size()) return std::unexpected(EngineError(GraphError::no_graph(std::to_string(index))));
  graphs[index].name = name;
  rewrite_graph_references(graphs, renames);
  JsonObject o;
  o.insert_or_assign("name", Json(std::move(name)));
  return Json(std::move(o));
}

std::expected<std::pair<std::uint64_t, std::string>, CommandError> resolve_folder_arg(const Session& session,
                                                                                      const Json& args) {
  std::uint64_t document_id = session.package.document_id;
  if (const Json* d = args.get("document"); d != nullptr && !d->is_null()) {
    if (d->type() != JsonType::UInt)
      return std::unexpected(command_error("folder", "document must be an open document id"));
    document_id = d->uint_unchecked();
  }
  const Json* f = args.get("folder");
  const JsonString* folder = f != nullptr ? f->if_string() : nullptr;
  if (folder == nullptr || folder->empty()) return std::unexpected(command_error("folder", "folder is required"));
  const PackageState* p = open_package(session, document_id);
  if (p == nullptr) return std::unexpected(package_not_open_error());
  if (auto r = require_folder(p->document, *folder); !r) return std::unexpected(std::move(r.error()));
  return std::pair{document_id, *folder};
}

std::expected<Json, EngineError> handle_graph_attributes(Session& session, const Json& args) {
  auto target = session.resolve_graph_arg(args);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto [document_id, index] = *target;
  return EditTransaction::run_on_document(session, document_id, "Graph attributes",
                                          [&](PackageState& p) -> std::expected<Json, EngineError> {
                                            if (auto r = apply_graph_attributes(index, args, p.document.graphs); !r)
                                              return std::unexpected(std::move(r.error()));
                                            return Json();
                                          });
}

std::expected<Json, EngineError> handle_graph_rename(Session& session, const Json& args) {
  auto target = session.resolve_graph_arg(args);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto [document_id, index] = *target;
  const PackageState* p = open_package(session, document_id);
  if (p == nullptr) return std::unexpected(EngineError(package_not_open_error()));
  const PackageDocument& document = p->document;

  const Json* name_arg = args.get("name");
  const JsonString* given = name_arg != nullptr ? name_arg->if_string() : nullptr;
  const std::string_view trimmed = given != nullptr ? trim_unicode(*given) : std::string_view();
  if (trimmed.empty()) return fail("graph.rename", "`name` is required");
  if (index >= document.graphs.size()) return std::unexpected(EngineError(GraphError::no_graph(std::to_string(index))));
  const Graph& graph = document.graphs[index];
  for (std::size_t i = 0; i < document.graphs.size(); ++i)
    if (i != index && document.graphs[i].folder == graph.folder && document.graphs[i].name == trimmed)
      return std::unexpected(
          EngineError(command_error_owned("graph.rename", "a graph is already called `" + std::string(trimmed) + "`")));
  auto name = validate_item_name(trimmed);
  if (!name) return std::unexpected(EngineError(std::move(name.error())));
  const std::string new_path = join_folder_path(graph.folder, *name);
  if (document.folder_paths().contains(new_path) ||
      resources_contain_path(document.resources, new_path))
    return fail("graph.rename", "a folder or resource already has that name");
  const GraphRenames renames = extend_graph_renames(document, GraphRenames{{graph.path(), new_path}});
  return EditTransaction::run_on_document(session, document_id, "Rename graph",
                                          [&](PackageState& state) -> std::expected<Json, EngineError> {
                                            return rename_graph_in_document(state.document.graphs, index, *name,
                                                                            renames);
                                          });
}

std::expected<Json, EngineError> handle_folder_attributes(Session& session, const Json& args) {
  auto target = resolve_folder_arg(session, args);
  if (!target) return std::unexpected(EngineError(std::move(target.error())));
  const auto& [document_id, folder] = *target;

  std::optional<std::string> description;
  if (const Json* d = args.get("description")) {
    const JsonString* text = d->if_string();
    if (text == nullptr || text->size() > kMaxDescriptionBytes)
      return fail("folder.attributes", "description must be text of at most 64 KiB");
    description = *text;
  }
  std::optional<std::string> new_path;
  if (const Json* id = args.get("identifier")) {
    const JsonString* text = id->if_string();
    if (text == nullptr) return fail("folder.attributes", "identifier must be text");
    auto name = validate_item_name(*text);
    if (!name) return std::unexpected(EngineError(std::move(name.error())));
    new_path = join_folder_path(parent_folder(folder), *name);
  }

  return EditTransaction::run_on_document(session, document_id, "Folder attributes",
                                          [&](PackageState& p) -> std::expected<Json, EngineError> {
    std::string final_path = folder;
    if (new_path && *new_path != folder) {
      auto moved = move_folder_in_document(p.document, folder, *new_path);
      if (!moved) return std::unexpected(EngineError(std::move(moved.error())));
      final_path = *new_path;
    }
    if (description) {
      if (description->empty()) p.document.folder_descriptions.erase(final_path);
      else p.document.folder_descriptions.insert_or_assign(final_path, *description);
    }
    JsonObject o;
    o.insert_or_assign("folder", Json(std::move(final_path)));
    return Json(std::move(o));
  });
}

std::expected<Json, EngineError> handle_folder_properties(Session& session, const Json& args) {
  auto target = resolve_folder_arg(session, args);
  if (!target) return std::unexpected(EngineError(std::move(target.error())));
  const auto& [document_id, folder] = *target;
  const PackageState* p = open_package(session, document_id);
  std::string description;
  if (const auto it = p->document.folder_descriptions.find(folder); it != p->document.folder_descriptions.end())
    description = it->second;
  JsonObject o;
  o.insert_or_assign("description", Json(std::move(description)));
  o.insert_or_assign("document", Json(document_id));
  o.insert_or_assign("folder", Json(folder));
  o.insert_or_assign("identifier", Json(std::string(last_segment(folder))));
  o.insert_or_assign("reserved", Json(ascii_iequal(folder, resources_root_name())));
  return Json(std::move(o));
}

}  // namespace olv
