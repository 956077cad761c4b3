/*
 * Produces listing rows for commands and node definitions, and picks nodes, graphs and folder
 * paths for canvas and package operations. The two entry filters work as generators: each call
 * scans on from the caller's iterator, leaves it just past the match and returns one JSON row,
 * with none marking the end. Text filters must arrive lower-cased, since only the listed texts are
 * converted. Sessions and graphs are only read, and results are returned as new values.
 */
#include "engine/listing_filters.hpp"

#include "core/text.hpp"
#include "engine/canvas.hpp"
#include "engine/canvas_edits.hpp"
#include "engine/commands/canvas_selection_commands.hpp"
#include "engine/item_names.hpp"
#include "engine/session.hpp"

namespace olv {

namespace {

// An empty part is found in every text, so an empty filter lets everything through.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Starts with a separator because it is appended to a command's own parameter text.
constexpr std::string_view kSelectionHelp =
    "; optional function: FunctionGraphTarget or pattern: owner node id, graph: owning graph index; embedded "
    "targets use explicit ids; copy returns clip";
constexpr std::string_view kAnnotationHelp = "; optional function: FunctionGraphTarget or pattern: owner node id";

bool command_matches(const CommandSpec& c, std::optional<std::string_view> filter) {
  return !filter || contains(ascii_lower(c.id), *filter) || contains(ascii_lower(c.label), *filter);
}

// With empty arguments a selection command goes to a canvas only when the
// active graph is a function graph: its body. None: not routed.
std::optional<bool> selection_command_enabled(const Session& session, std::string_view id) {
  // The arguments never change, so one empty object serves all calls.
  static const Json no_args{JsonObject{}};
  auto canvas = canvas_target_from_args(session, no_args);
  if (!canvas) return false;
  // None hands the decision back to command_entry_filter, which then asks the command's own
  // availability. This differs from false, which reports the command as disabled.
  if (std::holds_alternative<GraphCanvas>(*canvas)) return std::nullopt;
  return canvas_command_enabled(session, id, *canvas);
}

// The filter may match either id or label, but a given category must match as well. The id is
// compared as written, while label and category are lower-cased first.
bool definition_matches(const NodeDefinition& d, std::optional<std::string_view> filter,
                        std::optional<std::string_view> category) {
  if (filter && !contains(d.id, *filter) && !contains(ascii_lower(d.label), *filter)) return false;
  return !category || contains(ascii_lower(d.category), *category);
}

Json ports_json(const std::vector<PortDefinition>& ports) {
  JsonArray out;
  out.reserve(ports.size());
  for (const PortDefinition& p : ports) {
    JsonObject o;
    o.insert_or_assign("id", Json(p.id));
    o.insert_or_assign("label", Json(p.label));
    o.insert_or_assign("kind", Json(port_kind_name(p.kind)));
    out.emplace_back(std::move(o));
  }
  return Json(std::move(out));
}

Json parameters_json(const std::vector<ParameterDefinition>& parameters) {
  JsonArray out;
  out.reserve(parameters.size());
  for (const ParameterDefinition& p : parameters) {
    JsonObject o;
    o.insert_or_assign("id", Json(p.id));
    o.insert_or_assign("label", Json(p.label));
    o.insert_or_assign("default", p.default_value.to_json_value());
    o.insert_or_assign("min", Json(p.min));
    o.insert_or_assign("max", Json(p.max));
    // A parameter without options still gets an empty array, so the key is present in every row.
    JsonArray options;
    for (std::string_view option : p.options) options.emplace_back(option);
    o.insert_or_assign("options", Json(std::move(options)));
    out.emplace_back(std::move(o));
  }
  return Json(std::move(out));
}

}  // namespace

std::optional<Json> command_entry_filter(CommandIterator& it, CommandIterator end, std::optional<std::string_view> filter,
                                         const Session& session) {
  for (; it != end; ++it) {
    const CommandSpec& c = *it;
    if (!command_matches(c, filter)) continue;
    // Advancing before the return keeps the next call from giving the same command again.
    ++it;
    const bool selection = is_selection_command(c.id);
    std::optional<bool> enabled;
    if (selection) enabled = selection_command_enabled(session, c.id);
    // availability holds a value when the command cannot run, so an empty result means enabled.
    // Selection commands reach this only when they were not routed to a canvas.
    if (!enabled) enabled = !c.availability(session).has_value();
    std::string params(c.params);
    if (selection) params += kSelectionHelp;
    else if (c.id.starts_with("graph.annotation.") || c.id.starts_with("graph.frame.") || c.id.starts_with("graph.comment."))
      params += kAnnotationHelp;
    JsonArray menu;
    for (std::string_view m : c.menu) menu.emplace_back(m);
    JsonObject o;
    o.insert_or_assign("id", Json(c.id));
    o.insert_or_assign("label", Json(c.label));
    o.insert_or_assign("menu", Json(std::move(menu)));
    // A command without a shortcut gets a null here rather than a missing key.
    o.insert_or_assign("shortcut", c.shortcut ? Json(*c.shortcut) : Json());
    o.insert_or_assign("params", Json(std::move(params)));
    o.insert_or_assign("enabled", Json(*enabled));
    return Json(std::move(o));
  }
  return std::nullopt;
}

std::optional<Json> library_entry_filter(NodeDefinitionIterator& it, NodeDefinitionIterator end,
                                         std::optional<std::string_view> filter,
                                         std::optional<std::string_view> category) {
  for (; it != end; ++it) {
    const NodeDefinition& d = *it;
    if (!definition_matches(d, filter, category)) continue;
    // As with commands, the iterator must move on before the row is returned.
    ++it;
    JsonObject o;
    o.insert_or_assign("id", Json(d.id));
    o.insert_or_assign("label", Json(d.label));
    o.insert_or_assign("category", Json(d.category));
    o.insert_or_assign("description", Json(d.description));
    o.insert_or_assign("inputs", ports_json(d.inputs));
    o.insert_or_assign("outputs", ports_json(d.outputs));
    o.insert_or_assign("params", parameters_json(d.parameters));
    return Json(std::move(o));
  }
  return std::nullopt;
}

std::vector<std::uint32_t> nodes_in_rect(const FunctionGraph& graph, float x, float y, float w, float h) {
  std::vector<std::uint32_t> ids;
  for (const FunctionNode& n : graph.nodes) {
    const float px = n.pos[0];
    const float py = n.pos[1];
    // Only the node's position counts, not its size, and all edges are inclusive: with x = 10 and
    // w = 20, a node at 30 is in and one at 31 is out. A negative width or height selects nothing.
    if (x <= px && px <= x + w && y <= py && py <= y + h) ids.push_back(n.id);
  }
  return ids;
}

std::vector<Graph> clipboard_graphs(const CowVector<Graph>& graphs, std::optional<std::size_t> single_graph,
                                    std::optional<std::string_view> folder) {
  std::vector<Graph> out;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    const Graph& g = graphs[i];
    bool selected = true;
    // A graph index takes precedence over a folder, and an index past the end selects nothing.
    // With neither, or with an empty folder, every graph is copied.
    if (single_graph) selected = i == *single_graph;
    else if (folder && !folder->empty()) selected = is_same_or_inside_folder(*folder, g.folder);
    if (selected) out.push_back(g);
  }
  return out;
}

// Each pair holds the old path first and the new one second; the graphs themselves keep their
// folders.
std::vector<std::pair<std::string, std::string>> moved_graph_paths(const CowVector<Graph>& graphs,
                                                                   std::string_view from, std::string_view to) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Graph& g : graphs) {
    if (!is_same_or_inside_folder(from, g.folder)) continue;
    std::string folder(to);
    // The folder test above must come first, as this cuts off from by length alone. Moving "a/b"
    // to "c" leaves "/d" of "a/b/d" and gives "c/d"; a graph directly in "a/b" gets "c".
    folder.append(std::string_view(g.folder).substr(from.size()));
    out.emplace_back(join_folder_path(g.folder, g.name), join_folder_path(folder, g.name));
  }
  return out;
}

}  // namespace olv
