#include "engine/commands/library_commands.hpp"

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/graph_json.hpp"
#include "core/text.hpp"
#include "engine/canvas.hpp"
#include "engine/canvas_records.hpp"
#include "engine/library_categories.hpp"
#include "engine/library_entries.hpp"
#include "engine/listing_filters.hpp"
#include "engine/session.hpp"
#include "engine/text_case.hpp"
#include "nodes/catalogue.hpp"
#include "engine/commands/command_helpers.hpp"

namespace olv {
namespace {

using Kind = LibraryEntryKind;

std::unexpected<EngineError> library_failure(std::string_view message) {
  return std::unexpected(EngineError(command_error("library.add", message)));
}
std::unexpected<EngineError> fail_owned(std::string message) {
  return std::unexpected(EngineError(command_error_owned("library.add", std::move(message))));
}

std::string_view canvas_name(LibraryCanvas canvas) {
  switch (canvas) {
    case LibraryCanvas::Any: return "any";
    case LibraryCanvas::Material: return "material";
    case LibraryCanvas::Function: return "function";
    case LibraryCanvas::Pattern: return "pattern";
  }
  return "any";
}

std::vector<LibraryEntry> session_library_entries(const Session& session) {
  static const SbsLibrary empty;
  return build_library_entries(session.library ? *session.library : empty, session.package.document.dependencies,
                               library_entry_rules());
}

bool category_kept(std::string_view category, const std::optional<std::string>& wanted) {
  if (!wanted) return true;
  if (category == *wanted) return true;
  return category.size() > wanted->size() && category.starts_with(*wanted) && category[wanted->size()] == '/';
}

Json layouts_json() {
  // The library reads no layouts yet; the list is passed on as it stands.
  return Json(JsonArray{});
}

// "at": [x, y] when both are finite numbers as 32-bit floats.
std::optional<Float2> read_position(const Json* at) {
  const JsonArray* a = at != nullptr ? at->if_array() : nullptr;
  if (a == nullptr || a->size() < 2 || !(*a)[0].is_number() || !(*a)[1].is_number()) return std::nullopt;
  const float x = static_cast<float>(*(*a)[0].as_f64());
  const float y = static_cast<float>(*(*a)[1].as_f64());
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return Float2{x, y};
}

Json position_json(Float2 at) { return Json(JsonArray{Json(at[0]), Json(at[1])}); }

using command_helpers::object;

// Runs the command that creates the item and wraps its reply.
std::expected<Json, EngineError> run_for_entry(Session& session, const LibraryEntry& entry, std::string_view command,
                                               const Json& args) {
  auto result = session.dispatch_command(command, args);
  if (!result) return result;
  return object({{"entry", Json(std::move(entry.id))}, {"result", std::move(*result)}});
}

}  // namespace

Json library_entry_to_json(LibraryEntry entry) {
  std::vector<JsonObject::Entry> o;
  o.reserve(12);
  o.emplace_back("id", Json(std::move(entry.id)));
  o.emplace_back("label", Json(std::move(entry.label)));
  o.emplace_back("category", Json(std::move(entry.category)));
  o.emplace_back("description", Json(std::move(entry.description)));
  o.emplace_back("canvas", Json(canvas_name(entry.canvas)));
  if (entry.note) o.emplace_back("missing", Json(std::move(*entry.note)));
  if (entry.warning) o.emplace_back("warning", Json(std::move(*entry.warning)));
  std::visit(
      [&](auto& k) {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, Kind::Node>) {
          o.emplace_back("type", Json("node"));
          o.emplace_back("def", Json(std::move(k.definition)));
        } else if constexpr (std::is_same_v<T, Kind::Comment>) {
          o.emplace_back("type", Json("comment"));
        } else if constexpr (std::is_same_v<T, Kind::Frame>) {
          o.emplace_back("type", Json("frame"));
        } else if constexpr (std::is_same_v<T, Kind::Pin>) {
          o.emplace_back("type", Json("pin"));
        } else if constexpr (std::is_same_v<T, Kind::Instance>) {
          o.emplace_back("type", Json("instance"));
          o.emplace_back("package", Json(std::move(k.package)));
          o.emplace_back("graph", Json(std::move(k.graph)));
        } else if constexpr (std::is_same_v<T, Kind::Operation>) {
          o.emplace_back("type", Json("operation"));
          o.emplace_back("operation", Json(std::move(k.operation)));
        } else if constexpr (std::is_same_v<T, Kind::FunctionInstance>) {
          o.emplace_back("type", Json("functionInstance"));
          o.emplace_back("package", Json(std::move(k.package)));
          o.emplace_back("graph", Json(std::move(k.graph)));
        } else if constexpr (std::is_same_v<T, Kind::Pattern>) {
          o.emplace_back("type", Json("pattern"));
          o.emplace_back("kind", Json(JsonEnumNames<PatternNodeKind>::names[static_cast<std::size_t>(k.kind)]));
        } else {
          o.emplace_back("type", Json("bitmap"));
          o.emplace_back("resource", Json(std::move(k.resource)));
        }
      },
      entry.kind.value);
  return Json(JsonObject::from_entries(std::move(o)));
}

std::expected<Json, EngineError> handle_library_tree(Session& session, const Json& json) {
  auto args = read_arguments<LibraryTreeArgs>("library.tree", json);
  if (!args) return std::unexpected(std::move(args.error()));
  std::optional<std::string> filter;
  if (const std::optional<std::string>& f = args->filter; f && !f->empty()) filter = unicode_lower(*f);
  const std::optional<std::string>& category = args->category;
  std::optional<LibraryCanvas> canvas;
  if (const std::optional<std::string>& c = args->canvas) {
    if (*c == "material") canvas = LibraryCanvas::Material;
    else if (*c == "function") canvas = LibraryCanvas::Function;
    else if (*c == "pattern") canvas = LibraryCanvas::Pattern;
    else
      return std::unexpected(EngineError(
          command_error_owned("library.tree", "unknown canvas `" + *c + "`: material, function or pattern")));
  }

  JsonArray categories;
  for (const LibraryCategory& c : library_categories()) {
    JsonArray subs;
    for (std::string_view s : c.subcategories) subs.push_back(Json(s));
    categories.push_back(object({{"name", Json(c.name)}, {"subcategories", Json(std::move(subs))}}));
  }

  JsonArray entries;
  std::string lowered;
  auto lowered_contains = [&](std::string_view text) {
    unicode_lower_into(text, lowered);
    return lowered.find(*filter) != std::string::npos;
  };
  for (LibraryEntry& e : session_library_entries(session)) {
    if (!category_kept(e.category, category)) continue;
    if (canvas && e.canvas != LibraryCanvas::Any && e.canvas != *canvas) continue;
    if (filter && !lowered_contains(e.label) && !lowered_contains(e.id) &&
        !(unicode_lower_into(e.keywords, lowered), library_keywords_match(lowered, *filter)))
      continue;
    entries.push_back(library_entry_to_json(std::move(e)));
  }
  return object({{"categories", Json(std::move(categories))},
                 {"entries", Json(std::move(entries))},
                 {"layouts", layouts_json()}});
}

ArgStatus LibraryAtArg::take(const Json* value, std::optional<Float2>& out) {
  out = read_position(value);
  return {};
}

std::expected<Json, EngineError> handle_library_add(Session& session, const Json& json) {
  auto read = read_arguments<LibraryAddArgs>("library.add", json);
  if (!read) return std::unexpected(std::move(read.error()));
  const Json& args = json;  // the canvas reader takes the argument object
  const std::optional<std::string>& wanted = read->entry;
  if (!wanted) return library_failure("`entry` is required (an id from library.tree)");
  std::vector<LibraryEntry> entries = session_library_entries(session);
  const LibraryEntry* entry = nullptr;
  for (const LibraryEntry& e : entries)
    if (e.id == *wanted) {
      entry = &e;
      break;
    }
  if (entry == nullptr) return fail_owned("no library entry `" + *wanted + "`");
  if (entry->note) return fail_owned(entry->label + ": " + *entry->note);

  const Float2 at = read->at.value_or(Float2{0.0f, 0.0f});
  const bool snap = read->snapToGrid;

  const auto& graphs = std::as_const(session.package.document).graphs;
  const std::size_t active = session.package.active_graph;
  if (active >= graphs.size()) return std::unexpected(EngineError(GraphError::no_graph(std::to_string(active))));
  const bool function_graph = graphs[active].function.has_value();
  const Json* function = read->function;
  if (function != nullptr && function->is_null()) function = nullptr;
  const auto& kind = entry->kind.value;

  switch (entry->canvas) {
    case LibraryCanvas::Material: {
      if (function_graph || function != nullptr || read->pattern != nullptr)
        return fail_owned(entry->label + " goes in a material graph, not a Function Graph");
      if (const auto* node = std::get_if<Kind::Node>(&kind))
        return run_for_entry(session, *entry, "graph.node.add",
                             object({{"def", Json(node->definition)}, {"at", position_json(at)}, {"snapToGrid", Json(snap)}}));
      if (const auto* instance = std::get_if<Kind::Instance>(&kind))
        return run_for_entry(session, *entry, "graph.instance.add",
                             object({{"package", Json(instance->package)},
                                     {"graph", Json(instance->graph)},
                                     {"at", position_json(at)},
                                     {"snapToGrid", Json(snap)}}));
      return fail_owned(entry->label + " can't be added to a graph");
    }
    case LibraryCanvas::Function: {
      FunctionGraphTarget target;
      if (function != nullptr) {
        auto read = read_json_value<FunctionGraphTarget>(*function);
        if (!read) return fail_owned(std::move(read.error()));
        target = std::move(*read);
      } else if (function_graph) {
        target = FunctionGraphTarget{FunctionGraphTarget::Graph{}};
      } else {
        return fail_owned(entry->label + " goes in a Function canvas: open a Function Graph or pass `function`");
      }
      if (const auto* op = std::get_if<Kind::Operation>(&kind))
        return run_for_entry(session, *entry, "graph.function.edit",
                             object({{"target", to_json(target)},
                                     {"edit", object({{"action", Json("add")},
                                                      {"operation", Json(op->operation)},
                                                      {"at", position_json(at)},
                                                      {"snap", Json(snap)}})}}));
      if (const auto* instance = std::get_if<Kind::FunctionInstance>(&kind))
        return run_for_entry(session, *entry, "library.function.add",
                             object({{"package", Json(instance->package)},
                                     {"graph", Json(instance->graph)},
                                     {"function", to_json(target)},
                                     {"at", position_json(at)},
                                     {"snapToGrid", Json(snap)}}));
      return library_failure("unexpected function entry");
    }
    case LibraryCanvas::Pattern:
      return fail_owned(entry->label + " is an FX-Map node: add it with graph.pattern.edit");
    case LibraryCanvas::Any: break;
  }

  auto canvas = canvas_target_from_args(session, args);
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  if (const auto* node = std::get_if<Kind::Node>(&kind); node != nullptr && node->definition == "dot") {
    std::expected<Json, EngineError> added;
    if (std::holds_alternative<GraphCanvas>(*canvas)) {
      added = run_for_entry(session, *entry, "graph.node.add",
                            object({{"def", Json("dot")}, {"at", position_json(at)}, {"snapToGrid", Json(snap)}}));
    } else if (const auto* pattern = std::get_if<PatternCanvas>(&*canvas)) {
      added = run_for_entry(session, *entry, "graph.pattern.edit",
                            object({{"id", Json(pattern->owner)},
                                    {"edit", object({{"action", Json("add")},
                                                     {"kind", Json("passthrough")},
                                                     {"at", position_json(at)},
                                                     {"snap", Json(snap)}})}}));
    } else {
      added = run_for_entry(session, *entry, "graph.function.edit",
                            object({{"target", to_json(std::get<FunctionCanvas>(*canvas).target)},
                                    {"edit", object({{"action", Json("add")},
                                                     {"operation", Json("passthrough")},
                                                     {"at", position_json(at)},
                                                     {"snap", Json(snap)}})}}));
    }
    if (added) session.package.selected_annotation.reset();
    return added;
  }

  std::string_view command;
  Json item = annotation_owner_to_json(*canvas);
  JsonObject& fields = *item.if_object();
  fields.insert_or_assign("at", position_json(at));
  if (std::holds_alternative<Kind::Comment>(kind)) {
    command = "graph.comment.add";
  } else if (std::holds_alternative<Kind::Frame>(kind)) {
    command = "graph.frame.add";
    fields.insert_or_assign("rect", Json(JsonArray{Json(at[0]), Json(at[1]), Json(400.0f), Json(260.0f)}));
  } else if (std::holds_alternative<Kind::Pin>(kind)) {
    command = "graph.pin.add";
  } else {
    return library_failure("unknown graph item");
  }
  return run_for_entry(session, *entry, command, item);
}

std::expected<Json, EngineError> handle_library_reload(Session& session, const Json&) {
  std::shared_ptr<const SbsLibrary> library = reload_sbs_library();
  if (!library) library = std::make_shared<const SbsLibrary>();

  // Every open document holds the library packages among its dependencies;
  // a copy is replaced or dropped in all of them at once.
  auto for_each_document = [&](auto&& visit) {
    visit(session.package.document);
    for (auto& [id, parked] : session.parked) visit(parked.document);
  };
  std::set<std::string, std::less<>> changed;
  std::vector<std::string> gone;
  for (auto& [key, copy] : session.library_links) {
    const auto fresh = library->packages.find(key);
    if (fresh == library->packages.end()) {
      gone.push_back(key);
      continue;
    }
    if (copy == fresh->second || (copy && fresh->second && *copy == *fresh->second)) continue;
    copy = fresh->second;
    session.package_links.insert_or_assign(key, fresh->second);
    for_each_document([&](PackageDocument& d) { d.dependencies.insert_or_assign(key, fresh->second); });
    changed.insert(key);
  }
  for (const std::string& key : gone) {
    session.library_links.erase(key);
    session.package_links.erase(key);
    for_each_document([&](PackageDocument& d) { d.dependencies.erase(key); });
    changed.insert(key);
  }
  // Packages new to the library join under keys no open package uses yet.
  for (const auto& [key, shared] : library->packages) {
    if (session.package_links.contains(key)) continue;
    session.library_links.emplace(key, shared);
    session.package_links.emplace(key, shared);
    for_each_document([&](PackageDocument& d) { d.dependencies.emplace(key, shared); });
  }

  for (const std::string& w : library->warnings) session.log_message("Warning: " + w);
  session.library = library;
  session.refresh_package_links(std::move(changed));

  std::uint64_t available = 0;
  const std::vector<LibraryEntry> entries = session_library_entries(session);
  for (const LibraryEntry& e : entries)
    if (!e.note) ++available;
  return object({{"available", Json(available)},
                 {"entries", Json(static_cast<std::uint64_t>(entries.size()))},
                 {"layouts", layouts_json()}});
}

std::expected<Json, EngineError> handle_library_list(Session&, const Json& json) {
  auto args = read_arguments<LibraryListArgs>("library.list", json);
  if (!args) return std::unexpected(std::move(args.error()));
  std::optional<std::string> filter, category;
  if (args->filter) filter = ascii_lower(*args->filter);
  if (args->category) category = ascii_lower(*args->category);
  const std::vector<NodeDefinition>& catalogue = node_catalogue();
  JsonArray out;
  auto it = catalogue.begin();
  while (std::optional<Json> entry = library_entry_filter(it, catalogue.end(), filter, category))
    out.push_back(std::move(*entry));
  return Json(std::move(out));
}

}  // namespace olv
