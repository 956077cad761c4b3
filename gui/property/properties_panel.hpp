#pragma once
// The Properties panel: every frame it decides what the panel is about and
// draws that subject's sections. The first rule that applies:
// 1. an inspected folder: its "Attributes" section (a pending edit of
//    another folder is committed first; nothing when its package is gone);
// 2. an inspected graph that still resolves: the graph's properties (one
//    that no longer resolves is forgotten silently);
// 3. a selected annotation, when the node graph is the active editor or
//    the annotation belongs to the canvas the editors show: its properties;
// 4. the node graph editor: the newest selected node, else the node
//    selected last, in a scope of (active graph, node); without one the
//    active graph's properties;
// 5. the function graph editor, then the FX-map editor: their node
//    properties.
// Sections not built into this panel come in through `PropertiesHooks`;
// an empty hook draws nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/graph.hpp"
#include "gui/control/inspect.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

class OlvenicApp;

struct PropertiesHooks {
  // The "Attributes" rows of a folder: (identifier, description, path, document).
  std::function<void(AppShell&, vrell::tk::Ui&, std::string_view, std::string_view, std::string_view, std::uint64_t)>
      folder_attribute_rows;
  // The graph properties of (document, graph index); empty: its base
  // parameters alone.
  std::function<void(AppShell&, vrell::tk::Ui&, std::uint64_t, std::size_t)> graph_properties;
  // The selected annotation's properties.
  std::function<void(AppShell&, vrell::tk::Ui&)> annotation_properties;
  // The function graph node and FX-map node properties.
  std::function<void(AppShell&, vrell::tk::Ui&)> function_node_properties;
  std::function<void(AppShell&, vrell::tk::Ui&)> fx_map_node_properties;
};

void properties_panel(AppShell& app, vrell::tk::Ui& ui, std::optional<NodeId> last_selected_node,
                      const PropertiesHooks& hooks = {});

// The graph's properties in a scope salted with (document, graph).
void show_graph_properties(AppShell& app, vrell::tk::Ui& ui, std::uint64_t document, std::size_t graph,
                           const PropertiesHooks& hooks = {});

// The folder path's last "/" part (the whole path without one).
std::string_view folder_identifier(std::string_view path);

// The parameter rows drawn in the last frame (for "ui.inspect"): the first
// `count` entries of `rows` (kept to reuse their memory).
struct PropertyRowRecords {
  std::vector<PropertyRowRecord> rows;
  std::size_t count = 0;
};
PropertyRowRecords& property_row_records(vrell::tk::Context& ctx);
void record_property_row(vrell::tk::Context& ctx, std::string_view label, vrell::tk::Rect rect);
// A copy of the last frame's rows.
std::vector<PropertyRowRecord> drawn_property_rows(vrell::tk::Context& ctx);

// The hooks of the sections built beside the panel: the folder attribute
// rows and the graph properties.
PropertiesHooks built_properties_hooks(OlvenicApp& app);

// Installs the panel in the shell's Properties body (and the expose
// dialog's body in the dialog windows); the panel then keeps
// the application's last selected node up to date from the selection.
void install_properties_panel(OlvenicApp& app);

}  // namespace olv::gui
