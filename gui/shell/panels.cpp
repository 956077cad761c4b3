// Panel titles and panel bodies.
#include "gui/shell/panels.hpp"

#include <array>
#include <span>

#include "gui/graph/node_title.hpp"


#include "engine/session.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/style/theme.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/function/graph.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace {

// Read by history_list alone; the console's lines use the toolkit's body style instead.
constexpr float kHistoryTextSize = 11.5f;

// A kind without a case here gives an empty subject, and the three callers return it as it is
// instead of falling back to a node or graph name. A new kind therefore needs its own case, or the
// tab shows no subject.
std::string annotation_subject(AnnotationRef::Kind kind) {
  switch (kind) {
    case AnnotationRef::Kind::Frame: return std::string(tr("Frame"));
    case AnnotationRef::Kind::Comment: return std::string(tr("Comment"));
    case AnnotationRef::Kind::Pin: return std::string(tr("Navigation Pin"));
  }
  return {};
}

// Checks the index on each call: with 2 graphs, index 1 gives the second and index 2 gives null,
// as does an empty document. The pointer leads into the session's own list, so use it at once and
// don't hold it across a change to the graphs.
const Graph* active_graph_of(const Session& s) {
  const auto& graphs = s.package.document.graphs;
  return s.package.active_graph < graphs.size() ? &graphs[s.package.active_graph] : nullptr;
}

// Ids are not positions, so this is a linear search. Null is an ordinary answer: a remembered
// selection can name a node that is no longer in the graph, and callers then fall back to a
// broader title.
const Node* graph_node(const Graph& g, std::uint64_t id) {
  for (const Node& n : g.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

// The list wins over the single node: {4, 9} with single 4 gives 9, an empty list with single 4
// gives 4, and an empty list without a single gives none.
std::optional<std::uint32_t> newest(const std::vector<std::uint32_t>& list, std::optional<std::uint32_t> single) {
  if (!list.empty()) return list.back();
  return single;
}

// The node of the active graph that a function target belongs to.
std::optional<NodeId> function_target_node(const FunctionGraphTarget& t) {
  // The branch is picked at compile time for each target type. A Graph target belongs to no node,
  // and a Pattern names its node as `owner`; a new target type must have a `node` member or get a
  // branch here, or this doesn't compile.
  return std::visit(
      [](const auto& k) -> std::optional<NodeId> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, FunctionGraphTarget::Graph>) return std::nullopt;
        else if constexpr (std::is_same_v<K, FunctionGraphTarget::Pattern>) return k.owner;
        else return k.node;
      },
      t.kind);
}

std::string_view pattern_kind_display(PatternNodeKind kind) {
  switch (kind) {
    case PatternNodeKind::Paramset: return "Quadrant";
    case PatternNodeKind::Markov2: return "Switch";
    case PatternNodeKind::Addnode: return "Iterate";
    case PatternNodeKind::Passthrough: return "Dot";
  }
  return "";
}

// The package holds one selected annotation together with the canvas it was selected on. Without
// the canvas comparison, an annotation selected elsewhere would name the tab of the function or
// FX-map editor.
bool annotation_on_edited_canvas(const AppShell& app) {
  const Session& s = app.session;
  return s.package.selected_annotation && s.package.annotation_canvas == app.edit_target;
}

// Tries the narrowest subject first: annotation, then node, then graph name. Unlike the other two
// editors it takes a selected annotation without comparing its canvas.
std::string node_graph_subject(const AppShell& app, const EditorSelections& sel, const NodeTitleFn& node_title) {
  const Session& s = app.session;
  if (s.package.selected_annotation) return annotation_subject(s.package.selected_annotation->kind);
  const Graph* g = active_graph_of(s);
  if (g == nullptr) return {};
  std::optional<std::uint64_t> id;
  // The newest live selection counts; the remembered node is used just while nothing is selected.
  if (!s.package.selection.empty()) id = s.package.selection.back();
  else id = sel.last_selected_node;
  if (id) {
    // Calling an empty std::function throws, hence the test of `node_title`. A missing node, a
    // missing callback and a node without a title all lead to the graph name below.
    if (const Node* n = graph_node(*g, *id); n && node_title)
      if (std::optional<std::string> title = node_title(*g, *n)) return *title;
  }
  return g->name;
}

std::string function_subject(const AppShell& app, const EditorSelections& sel, const NodeTitleFn& node_title) {
  const Session& s = app.session;
  if (annotation_on_edited_canvas(app)) return annotation_subject(s.package.selected_annotation->kind);
  const Graph* g = active_graph_of(s);
  if (app.function_editor_target) {
    // Two tests, because the lookup can fail as a whole or succeed with a null graph.
    if (auto fg = s.function_target_graph(*app.function_editor_target); fg && *fg) {
      // The selected id is looked up in the graph the target names now. An id left over from
      // another graph that matches nothing here simply falls through to the owning node's title.
      if (std::optional<std::uint32_t> id = newest(sel.function_nodes, sel.function_single))
        for (const FunctionNode& n : (*fg)->nodes)
          if (n.id == *id) return function_node::label(n);
    }
    if (std::optional<NodeId> owner = function_target_node(*app.function_editor_target); owner && g) {
      if (const Node* n = graph_node(*g, *owner); n && node_title)
        if (std::optional<std::string> title = node_title(*g, *n)) return *title;
    }
  }
  if (g && g->function) return g->name;
  return std::string(tr("Function Graph"));
}

// Works like function_subject but has no owner step: without a resolved pattern or a matching
// selected node, the fixed name at the end is used.
std::string pattern_subject(const AppShell& app, const EditorSelections& sel) {
  const Session& s = app.session;
  if (annotation_on_edited_canvas(app)) return annotation_subject(s.package.selected_annotation->kind);
  if (app.fx_map_editor_target) {
    if (auto pattern = s.fx_map_pattern(app.fx_map_editor_target->node); pattern && *pattern) {
      if (std::optional<std::uint32_t> id = newest(sel.pattern_nodes, sel.pattern_single))
        for (const PatternNode& n : (*pattern)->nodes)
          if (n.id == *id) return std::string(pattern_kind_display(n.kind));
    }
  }
  return "FX-Map";
}

// The text is laid out first because its size decides how much room to allocate. It is then
// painted directly, so describe_widget has to tell accessibility tools that this is a label.
tk::Response sized_text(tk::Ui& ui, std::string_view text, float size, tk::Color32 color) {
  auto galley = ui.ctx().layout(text, tk::FontId{size, tk::FontFamily::Proportional}, color);
  tk::Response r = ui.allocate_response_with_id(galley->size, ui.auto_id("label", text), tk::Sense::hover());
  ui.painter().galley(r.rect.min, galley);
  ui.ctx().describe_widget(r, tk::AccessRole::Label, text);
  return r;
}

}  // namespace

// Turning an empty title into none is what lets the callers fall back to another name; an empty
// string would count as a title and be shown.
std::optional<std::string> default_node_title(const Graph&, const Node& node) {
  std::string text = node_title(node);
  if (text.empty()) return std::nullopt;
  return text;
}

void properties_tab_title(std::string& out, const AppShell& app, const EditorSelections& selections,
                                 const NodeTitleFn& node_title) {
  std::string subject;
  // Kept apart from `subject`, since an empty subject can be a valid result: an inspected path
  // ending in '/' gives one and must not fall through to the editor's subject.
  bool found = false;
  if (app.inspected_item) {
    const std::string& path = app.inspected_item->path;
    // "textures/wood/bark" gives "bark", and a path without a slash is used whole.
    const std::size_t slash = path.rfind('/');
    subject = slash == std::string::npos ? path : path.substr(slash + 1);
    found = true;
  } else if (app.inspected_graph) {
    // If the inspected graph no longer resolves, `found` stays false and the active editor names
    // the tab.
    if (auto g = app.session.find_package(app.inspected_graph->document, app.inspected_graph->graph); g && *g) {
      // A title shows a few hundred bytes of a name at most.
      subject = title_subject((*g)->name);
      // Judged by the byte length of the full name, as the shortened subject doesn't tell whether
      // something was cut off.
      if ((*g)->name.size() > kTitleSubjectBytes) subject.append("\u2026");
      found = true;
    }
  }
  if (!found) {
    switch (app.active_editor) {
      case ActiveEditor::NodeGraph: subject = node_graph_subject(app, selections, node_title); break;
      case ActiveEditor::Function: subject = function_subject(app, selections, node_title); break;
      case ActiveEditor::Pattern: subject = pattern_subject(app, selections); break;
    }
  }
  append_subject_title(out, subject, tr("Properties"));
}

// A callback that is not set leaves its panel empty. Properties still gets its scroll area in that
// case, because the test is made inside it.
void panel_body(vrell::Panel panel, AppShell& app, tk::Ui& ui, const PanelBodies& bodies) {
  switch (panel) {
    case vrell::Panel::Explorer:
      if (bodies.explorer_tree) bodies.explorer_tree(app, ui);
      return;
    case vrell::Panel::Library:
      if (bodies.library_browser) bodies.library_browser(app, ui);
      return;
    case vrell::Panel::Properties:
      tk::ScrollArea{.id_salt = "properties-scroll", .name = "Properties", .auto_height = false}.show(ui, [&](tk::Ui& content) {
        if (bodies.properties_root) bodies.properties_root(app, content);
      });
      return;
    case vrell::Panel::Console: console_panel(app, ui); return;
    case vrell::Panel::History: history_panel(app, ui); return;
    case vrell::Panel::Graph:
    case vrell::Panel::View3d:
    case vrell::Panel::View2d: return;
  }
}

void console_panel(AppShell& app, tk::Ui& ui) {
  const ThemeColors theme = theme_colors(ui.ctx());
  tk::ScrollArea{.id_salt = "console-scroll", .name = "Console", .stick_to_bottom = true, .auto_height = false}.show(
      ui, [&](tk::Ui& content) {
        console_list(app, content, theme.colors[slot::text], theme.colors[slot::error], theme.colors[slot::warning]);
      });
}

void console_list(AppShell& app, tk::Ui& ui, tk::Color32 text, tk::Color32 node_message, tk::Color32 warning) {
  const Session& s = app.session;
  for (const std::string& message : s.log) {
    // The prefix includes the space after the colon, so "Warning:x" is drawn in the plain colour.
    const bool is_warning = message.size() > 8 && message.starts_with("Warning: ");
    tk::label(ui, message, tk::TextStyle::body(), is_warning ? warning : text);
  }
  const NodeCookErrors errors = s.node_cook_errors();
  for (const auto& [node, message] : errors.errors)
    tk::label(ui, "node " + std::to_string(node) + ": " + std::string(message), tk::TextStyle::body(), node_message);
  if (errors.missing_nodes != 0)
    tk::label(ui,
              std::to_string(errors.missing_nodes) + " " +
                  std::string(tr("placeholder node(s) stand in for nodes Olvenic doesn't have yet (see the warnings above)")),
              tk::TextStyle::body(), warning);
}

// Finds the undo list in the open package or among the parked ones. `package_open` is tested
// before the id, so an id left in a closed package doesn't match.
std::vector<std::string> history_lines(const AppShell& app, std::uint64_t document) {
  const Session& s = app.session;
  const UndoHistory* history = nullptr;
  if (s.package_open && document == s.package.document_id) {
    history = &s.package.history;
  } else if (auto it = s.parked.find(document); it != s.parked.end()) {
    history = &it->second.history;
  }
  std::vector<std::string> lines;
  if (history == nullptr) return lines;
  lines.reserve(history->undo.size());
  for (std::size_t i = 0; i < history->undo.size(); ++i) {
    std::string number = std::to_string(i + 1);
    // Pads to three characters so that labels line up: 7 becomes "  7" and 42 becomes " 42". From
    // 1000 on the number is wider and its label shifts right.
    if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
    lines.push_back(number + "  " + history->undo[i].label);
  }
  return lines;
}

void history_panel(AppShell& app, tk::Ui& ui) {
  const ThemeColors theme = theme_colors(ui.ctx());
  tk::ScrollArea{.id_salt = "history-scroll", .name = "History", .auto_height = false}.show(
      ui, [&](tk::Ui& content) { history_list(app, content, theme.colors[slot::text]); });
}

void history_list(AppShell& app, tk::Ui& ui, tk::Color32 text) {
  // The lines are copies made before the buttons run, so an undo clicked below can't disturb this
  // loop; the list shows it when it is next drawn.
  for (const std::string& line : history_lines(app, history_document(app))) sized_text(ui, line, kHistoryTextSize, text);
  show_history_buttons(app, ui);
}

void explorer_packages(AppShell& app, tk::Ui& ui,
                       const std::function<void(AppShell&, tk::Ui&, std::uint64_t document)>& section) {
  if (!section) return;
  const Session& s = app.session;
  // The open package first, then the parked ones, listed before any
  // section runs (on the stack for up to 16 packages).
  constexpr std::size_t kFew = 16;
  // Must equal the number of ids written below, because it sizes the span that they fill without a
  // further check.
  const std::size_t count = (s.package_open ? 1 : 0) + s.parked.size();
  std::array<std::uint64_t, kFew> few;
  std::vector<std::uint64_t> many;
  if (count > kFew) many.resize(count);
  // Up to 16 ids use the array and 17 or more the vector. The span covers exactly `count` entries,
  // so unset array slots are never read.
  const std::span<std::uint64_t> order = count > kFew ? std::span<std::uint64_t>(many) : std::span(few.data(), count);
  std::size_t n = 0;
  if (s.package_open) order[n++] = s.package.document_id;
  for (const auto& [id, parked] : s.parked) order[n++] = id;
  // Walks the copied ids, not `s.parked`, so a section may open or close packages without
  // invalidating the loop. A section can therefore be called with an id that an earlier section
  // has just closed.
  for (std::uint64_t id : order) ui.with_id(id, [&](tk::Ui& u) { section(app, u, id); });
}

}  // namespace olv::gui
