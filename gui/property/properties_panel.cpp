/*
 * Chooses one subject for the Properties panel each frame and draws its sections, as a chain of
 * early returns in order of precedence. Installation builds a set of hooks and stores a panel body
 * that owns them; each frame that body refreshes the last selected node and passes it to the
 * panel. Drawing can run commands that change the document, so subjects are copied out or commands
 * are queued until the rows are done. Parameter rows drawn on the way are logged in the context's
 * data, which the panel resets at the start of each frame.
 */
#include "gui/property/properties_panel.hpp"

#include <memory>
#include <string>

#include "engine/session.hpp"
#include "gui/annotation/annotation_properties.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/property/attribute_rows.hpp"
#include "gui/property/expose_dialog.hpp"
#include "gui/property/expose_pieces.hpp"
#include "gui/property/function_node_properties.hpp"
#include "gui/property/fxmap_node_properties.hpp"
#include "gui/property/graph_properties.hpp"
#include "gui/property/node_base.hpp"
#include "gui/property/node_sections.hpp"
#include "gui/property/property_section.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/style/theme.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace properties_panel_detail {

// The name serves as part of an id salt, such as "Frame(12)" for the frame with id 12, so
// annotations of different kinds with the same number get separate scopes.
std::string_view annotation_kind_name(AnnotationRef::Kind kind) {
  switch (kind) {
    case AnnotationRef::Kind::Frame: return "Frame";
    case AnnotationRef::Kind::Comment: return "Comment";
    case AnnotationRef::Kind::Pin: return "Pin";
  }
  return "";
}

// The node shown keeps a copy of its own between frames, replaced only
// when the document's node differs: commands run while drawing may change
// the document under the sections.
struct ShownNode {
  Node node;
};

// Used when no graph properties hook is set. The rows read a copy of the graph and only queue
// their edits.
void graph_base_parameters(AppShell& app, tk::Ui& ui, std::uint64_t document, std::size_t graph) {
  auto found = app.session.find_package(document, graph);
  if (!found || *found == nullptr) return;
  PendingGraphCommands pending{document, graph, {}};
  const Graph copy = **found;
  property_section(ui, "Base parameters", "graph-base-parameters",
                   [&](tk::Ui& body) { graph_settings_rows(copy, body, pending); });
  // The commands run after the section is drawn, so none of them changes the graph while rows are
  // being laid out.
  for (PendingGraphCommand& c : pending.commands) run_document_command(app, c.id, std::move(c.args));
}

}  // namespace properties_panel_detail

// The records live in the context's data under a fixed id and are created empty on first use, so
// every caller with the same context shares them.
PropertyRowRecords& property_row_records(tk::Context& ctx) {
  return ctx.data().get_or_insert_with<PropertyRowRecords>(tk::Id::of("property-rows"),
                                                           [] { return PropertyRowRecords{}; });
}

// Entries past `count` are leftovers to be overwritten, and `count` never exceeds the size of
// `rows`. After a frame of five rows, a frame of three leaves five entries with a count of 3, and
// no entry is allocated anew.
void record_property_row(tk::Context& ctx, std::string_view label, tk::Rect rect) {
  PropertyRowRecords& r = property_row_records(ctx);
  if (r.count == r.rows.size()) r.rows.emplace_back();
  r.rows[r.count].label.assign(label);
  r.rows[r.count].rect = rect;
  ++r.count;
}

// Copies only the counted entries, leaving out leftovers of longer frames. Called while the panel
// is drawing, it returns just the rows recorded so far.
std::vector<PropertyRowRecord> drawn_property_rows(tk::Context& ctx) {
  const PropertyRowRecords& r = property_row_records(ctx);
  return {r.rows.begin(), r.rows.begin() + static_cast<std::ptrdiff_t>(r.count)};
}

// "a/b/c" gives "c", and a path that ends in a slash gives an empty text. The result is a view
// into `path`, which must outlive it.
std::string_view folder_identifier(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The document id is the outer scope and the graph index the inner one, because graph indices
// repeat between documents and would otherwise share widget state.
void show_graph_properties(AppShell& app, tk::Ui& ui, std::uint64_t document, std::size_t graph,
                           const PropertiesHooks& hooks) {
  ui.with_id(document, [&](tk::Ui& a) {
    a.with_id(static_cast<std::uint64_t>(graph), [&](tk::Ui& scoped) {
      if (hooks.graph_properties) hooks.graph_properties(app, scoped, document, graph);
      else properties_panel_detail::graph_base_parameters(app, scoped, document, graph);
    });
  });
}

void properties_panel(AppShell& app, tk::Ui& ui, std::optional<NodeId> last_selected_node,
                      const PropertiesHooks& hooks) {
  using namespace properties_panel_detail;
  ui.set_min_width(ui.available_width());
  // Reset before any early return, so a subject without parameter rows does not leave the rows of
  // the previous subject on record.
  property_row_records(ui.ctx()).count = 0;
  Session& s = app.session;

  if (app.inspected_item) {
    // A copy, because the commit below and the hooks receive the whole application state and may
    // change the inspected item. The identifier is a view into this copy.
    const InspectedItem item = *app.inspected_item;
    // An edit left open on another folder is committed before the document is looked up, so the
    // description read below already includes its effect.
    if (const auto& pending = app.pending_folder_attribute_edit;
        pending && (pending->document != item.document || pending->folder != item.path))
      commit_folder_attribute_edit(app);
    auto document = s.document_by_id(item.document);
    if (!document || *document == nullptr) return;
    const std::string_view identifier = folder_identifier(item.path);
    const auto d = (*document)->folder_descriptions.find(item.path);
    // The description is copied out of the document's map, since a hook may run a command that
    // alters the map while the text is still in use.
    const std::string description = d != (*document)->folder_descriptions.end() ? d->second : std::string();
    const std::string path = item.path;
    property_section(ui, "Attributes", "folder-attributes", [&](tk::Ui& body) {
      if (hooks.folder_attribute_rows) {
        hooks.folder_attribute_rows(app, body, identifier, description, path, item.document);
      } else {
        tk::label(body, identifier);
        if (!description.empty()) tk::label(body, description);
      }
    });
    return;
  }

  if (app.inspected_graph) {
    const InspectedGraph g = *app.inspected_graph;
    if (auto found = s.find_package(g.document, g.graph); found && *found != nullptr) {
      show_graph_properties(app, ui, g.document, g.graph, hooks);
      return;
    }
    // Forgetting the graph does not end the frame: control goes on to the annotation and editor
    // rules, so the panel still has a subject.
    app.inspected_graph.reset();
  }

  const ActiveEditor editor = app.active_editor;
  if (const auto& annotation = s.package.selected_annotation;
      annotation && (editor == ActiveEditor::NodeGraph || s.package.annotation_canvas == app.edit_target)) {
    std::string salt(annotation_kind_name(annotation->kind));
    salt.append("(").append(std::to_string(annotation->id)).append(")");
    ui.with_id(salt, [&](tk::Ui& scoped) {
      if (hooks.annotation_properties) hooks.annotation_properties(app, scoped);
    });
    return;
  }

  switch (editor) {
    case ActiveEditor::NodeGraph: {
      // The back of the selection is the newest node. The node selected last counts only while
      // nothing is selected.
      std::optional<NodeId> shown = s.package.selection.empty() ? last_selected_node
                                                                : std::optional<NodeId>(s.package.selection.back());
      const std::size_t graph = s.package.active_graph;
      const Node* node = nullptr;
      // Package, index and node are all checked here; if one is missing, `node` stays null and the
      // graph's properties are drawn instead.
      if (shown && s.package_open && graph < s.package.document.graphs.size())
        node = s.package.document.graphs[graph].find_node(*shown);
      ui.with_id(static_cast<std::uint64_t>(graph), [&](tk::Ui& a) {
        // Without a node the scope is salted with the largest 64-bit number, which keeps the
        // widgets of the graph view apart from those of a node.
        a.with_id(node != nullptr ? static_cast<std::uint64_t>(*shown) : ~std::uint64_t{0}, [&](tk::Ui& scoped) {
          if (node == nullptr) {
            show_graph_properties(app, scoped, s.package.document_id, graph, hooks);
            return;
          }
          // The key is made inside the scopes of graph and node, so each node shown has a stored
          // copy of its own.
          const tk::Id key = scoped.make_id("shown-node");
          ShownNode& copy = scoped.ctx().data().get_or_insert_with<ShownNode>(key, [] { return ShownNode{}; });
          // Comparing first avoids a full copy in frames where the node is unchanged. The sections
          // get the stored copy, not the pointer into the document, which a command could leave
          // dangling.
          if (!(copy.node == *node)) copy.node = *node;
          node_property_sections(app, scoped, copy.node);
        });
      });
      return;
    }
    case ActiveEditor::Function:
      if (hooks.function_node_properties) hooks.function_node_properties(app, ui);
      return;
    case ActiveEditor::Pattern:
      if (hooks.fx_map_node_properties) hooks.fx_map_node_properties(app, ui);
      return;
  }
}

// The graph hook captures the application by reference, so the application must outlive the hooks.
// The remaining hooks stay empty until the caller fills them.
PropertiesHooks built_properties_hooks(OlvenicApp& app) {
  PropertiesHooks hooks;
  hooks.folder_attribute_rows = [](AppShell& shell, tk::Ui& ui, std::string_view identifier,
                                   std::string_view description, std::string_view path, std::uint64_t document) {
    folder_attribute_rows(ui, identifier, description, path, document, shell);
  };
  hooks.graph_properties = [&app](AppShell&, tk::Ui& ui, std::uint64_t document, std::size_t graph) {
    graph_properties(app, ui, document, graph);
  };
  return hooks;
}

void install_properties_panel(OlvenicApp& app) {
  install_expose_dialog(app);
  // Shared ownership is needed because the body stored below is a copyable function object and
  // must keep the hooks alive between frames.
  auto hooks = std::make_shared<PropertiesHooks>(built_properties_hooks(app));
  hooks->annotation_properties = [](AppShell& shell, tk::Ui& ui) {
    // The selection is copied into a local, so the reference passed on stays valid if drawing
    // clears or changes the selected annotation.
    if (const std::optional<AnnotationRef> a = shell.session.package.selected_annotation)
      annotation_properties(shell, ui, *a);
  };
  // Captures a plain pointer to the hooks that contain this very function. A shared pointer here
  // would form a cycle and the hooks would never be freed.
  hooks->function_node_properties = [&app, h = hooks.get()](AppShell&, tk::Ui& ui) {
    function_graph_properties(app, ui, *h);
  };
  hooks->fx_map_node_properties = [&app](AppShell&, tk::Ui& ui) { fxmap_node_properties(app, ui); };
  app.panel_bodies.properties_root = [&app, hooks](AppShell& shell, tk::Ui& ui) {
    // The graph canvas keeps the last selected node too; the panel does it
    // here as well so that the rule holds while no canvas is drawn.
    if (!shell.session.package.selection.empty())
      app.editor_selections.last_selected_node = shell.session.package.selection.back();
    properties_panel(shell, ui, app.editor_selections.last_selected_node, *hooks);
  };
}

}  // namespace olv::gui
