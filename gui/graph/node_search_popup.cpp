/*
 * Opens the search popup over the graph canvas, draws it each frame and turns the chosen entry
 * into document commands. Opening builds a new NodeSearchPopup with its own catalogue and stores
 * it in `app.node_search`; an empty value there means that no popup is open.
 * draw_node_search_popup shows the body, then looks for a choice, a press outside or a close
 * request. A choice closes the popup before add_chosen_node runs the add command and, for a wire
 * dragged from an input, a separate connect command.
 */
#include "gui/graph/node_search_popup.hpp"

#include <cmath>

#include "engine/library_categories.hpp"
#include "engine/library_entries.hpp"
#include "engine/session.hpp"
#include "eval/ports.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/widgets/frames.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace node_search_popup_detail {

const tk::Id kAreaId = tk::Id::of("node-search");

bool all_actions_allowed(const OlvenicApp& app, const tk::Context& ctx) { return action_gate(app.shell, ctx) == 255; }

// The node catalogue and, over a material graph, the usable library graphs
// of the session as definitions with one output.
void fill_catalogue(NodeSearchPopup& popup, const Session& session) {
  // Starts from a copy of the built-in nodes, to which library entries can be appended. Over a
  // function graph, or when the active index is out of range, the copy stays as it is.
  popup.catalogue = node_catalogue();
  const PackageState& p = session.package;
  if (p.active_graph >= p.document.graphs.size() || p.document.graphs[p.active_graph].function) return;
  static const SbsLibrary no_library;
  for (const LibraryEntry& e : build_library_entries(session.library ? *session.library : no_library,
                                                     p.document.dependencies, library_entry_rules())) {
    const auto* instance = std::get_if<LibraryEntryKind::Instance>(&e.kind.value);
    if (instance == nullptr || e.note || !instance->package.starts_with("sbs://")) continue;
    NodeDefinition d;
    // The popup stores its own copy of each text and fills the definition from that copy, not from
    // the library entry. `texts` and `catalogue` therefore belong together and move as one.
    d.id = popup.texts.emplace_back(e.id);
    d.label = popup.texts.emplace_back(e.label);
    d.category = popup.texts.emplace_back(e.category);
    d.description = popup.texts.emplace_back(e.description);
    // This output lets the entry pass the filter for a pending link, which drops definitions
    // without outputs. Its name is not used for wiring: first_output looks up the real port after
    // the node has been added.
    d.outputs.push_back(PortDefinition{"output", "Output", olv::PortKind::Any});
    // add_chosen_node uses this set to tell a library entry from a built-in node, as the choice
    // comes back as a bare id.
    popup.library_ids.insert(e.id);
    popup.catalogue.push_back(std::move(d));
  }
}

void open_popup(OlvenicApp& app, const tk::Context& ctx, std::optional<NodeSearchLink> from,
                std::optional<NodeSearchLink> to, tk::Vec2 at) {
  if (!all_actions_allowed(app, ctx)) return;
  NodeSearchPopup popup;
  fill_catalogue(popup, app.session);
  popup.content.opened = true;
  popup.content.scroll_to_selected = true;
  // Copied here before `to` is moved from below. Only a wire that needs a source restricts the
  // results; `from` does not.
  popup.content.pending_link = to;
  popup.connect_from = std::move(from);
  popup.connect_to = std::move(to);
  popup.position = at;
  // Replaces a popup that is already open, along with its query and results.
  app.node_search = std::move(popup);
}

// JSON has no NaN or infinity, so a coordinate that is not finite becomes an empty value.
Json coordinate(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

// The output ports of the node `id` of the active graph.
std::optional<std::string> first_output(const Session& session, NodeId id) {
  // Searches the graph that is active at the time of the call, so the node must already have been
  // added there. A missing node or one without outputs gives no port, and the caller then leaves
  // out the wire.
  const PackageState& p = session.package;
  if (p.active_graph >= p.document.graphs.size()) return std::nullopt;
  const Graph& g = p.document.graphs[p.active_graph];
  const Node* node = g.find_node(id);
  if (node == nullptr) return std::nullopt;
  const NodePorts ports = node_ports(p.document, g, *node);
  if (ports.outputs.empty()) return std::nullopt;
  return std::string(ports.outputs.front().id);
}

void add_chosen_node(OlvenicApp& app, const NodeSearchPopup& popup, const std::string& def) {
  const bool library = popup.library_ids.contains(def);
  JsonObject args;
  args.insert_or_assign(library ? "entry" : "def", Json(def));
  JsonArray at;
  at.push_back(coordinate(popup.position.x));
  // The node is placed 20 units above the popup's position: (300, 200) is sent as [300, 180].
  at.push_back(coordinate(popup.position.y - 20.f));
  args.insert_or_assign("at", Json(std::move(at)));
  // This wire travels inside the add command. The one to `connect_to` cannot, because it needs the
  // new node's id, which is known only from the reply.
  if (popup.connect_from && !library) {
    JsonObject from;
    from.insert_or_assign("node", Json(static_cast<std::uint64_t>(popup.connect_from->node)));
    from.insert_or_assign("port", Json(popup.connect_from->port));
    args.insert_or_assign("connectFrom", Json(std::move(from)));
  }
  const std::optional<Json> reply =
      run_document_command(app.shell, library ? "library.add" : "graph.node.add", Json(std::move(args)));
  if (!reply || !reply->is_object() || !popup.connect_to) return;
  // library.add answers with the added node's command result.
  const Json* added = library && reply->get("result") != nullptr ? reply->get("result") : &*reply;
  // Without a readable id the wire is skipped, but the node stays added.
  const Json* id = added->get("id");
  const std::optional<std::uint64_t> new_id = id != nullptr ? id->as_u64() : std::nullopt;
  if (!new_id) return;
  const std::optional<std::string> port = first_output(app.session, *new_id);
  if (!port) return;
  JsonObject connect;
  connect.insert_or_assign("from", Json(*new_id));
  connect.insert_or_assign("fromPort", Json(*port));
  connect.insert_or_assign("to", Json(static_cast<std::uint64_t>(popup.connect_to->node)));
  connect.insert_or_assign("toPort", Json(popup.connect_to->port));
  run_document_command(app.shell, "graph.connect", Json(std::move(connect)));
}

}  // namespace node_search_popup_detail

void open_node_search(OlvenicApp& app, const tk::Context& ctx, std::optional<NodeSearchLink> connect_from, tk::Vec2 at) {
  node_search_popup_detail::open_popup(app, ctx, std::move(connect_from), std::nullopt, at);
}

void open_node_search_to(OlvenicApp& app, const tk::Context& ctx, NodeSearchLink connect_to, tk::Vec2 at) {
  node_search_popup_detail::open_popup(app, ctx, std::nullopt, std::move(connect_to), at);
}

void draw_node_search_popup(OlvenicApp& app, tk::Context& ctx, const CanvasTransform& transform) {
  using namespace node_search_popup_detail;
  // Taken once before drawing, so the press test and the choice in this frame follow the same
  // answer.
  const bool allowed = all_actions_allowed(app, ctx);
  if (!app.node_search) return;
  NodeSearchPopup& popup = *app.node_search;

  tk::Area area;
  area.id = kAreaId;
  area.anchor = tk::Align2::left_top();
  // The position is kept in graph units and converted each frame, so the popup follows the canvas
  // when it is panned or zoomed.
  area.offset = transform.to_screen(popup.position);
  area.order = tk::Order::Foreground;
  area.frame = tk::BoxFrame::popup(ctx.style());
  // A fixed width: the body's list would otherwise lay out into the
  // area's unbounded room.
  area.width = kNodeSearchWidth + area.frame->inner_margin.sum().x + area.frame->outer_margin.sum().x;
  // Opened near the window's right or bottom edge it moves in, whole.
  area.constrain = true;
  // The press of the double click that opened the popup is not one outside
  // it (a quick click brings its press and release in one frame).
  const bool opening = popup.content.opened;
  // The body clears `content.opened`, so `opening` has to be read before this call.
  area.show(ctx, [&](tk::Ui& ui) { node_search_popup(ui, popup.content, popup.catalogue); });

  bool outside = false;
  if (allowed && !opening && ctx.input().pointer().any_pressed()) {
    const std::optional<tk::Vec2> at = ctx.input().pointer().press_origin();
    const std::optional<tk::LayerId> layer = at ? ctx.layer_id_at(*at) : std::nullopt;
    // A press counts as outside when it hits no layer or a layer other than the popup's own area.
    outside = !layer || layer->id != kAreaId;
  }

  if (popup.content.chosen_id && allowed) {
    // The popup is moved out and closed before any command runs. After the reset `popup` refers to
    // a destroyed object, so only `taken` may be used and the function must return here.
    const NodeSearchPopup taken = std::move(*app.node_search);
    app.node_search.reset();
    add_chosen_node(app, taken, *taken.content.chosen_id);
    return;
  }
  // A choice while actions are blocked is forgotten; the popup stays.
  popup.content.chosen_id.reset();
  // A close request from Escape works even while actions are blocked; a press outside does not,
  // since `outside` is set only when they are allowed.
  if (outside || popup.content.close_request) app.node_search.reset();
}

}  // namespace olv::gui
