/*
 * Draws the package tree anew each frame and collects what the user did in an `ExplorerOutcome`.
 * Control runs from `explorer_panel` through `package_section` and `explorer_folder_contents` down
 * to `explorer_tree_item`, which handles a single row. Rows hold views and indices into the
 * documents and the cached listings, so commands, moves and actions wait until
 * `apply_explorer_outcome` runs after the whole tree is drawn. The selection is the exception:
 * rows write it to the shell at once. Listings live in `ExplorerPanelState` and are rebuilt only
 * when `listing_fresh` finds that the package has changed.
 */
#include "gui/explorer/explorer_panel.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string_view>

#include "core/package.hpp"
#include "engine/session.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/explorer/explorer_actions.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/bars.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/explorer_row.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"
#include "vrell-libs/toolkit/widgets/drag_drop.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace explorer_panel_detail {

using K = ExplorerItem::Kind;

constexpr std::string_view kPackageGlyph = "\xEE\x8E\x90";   // U+E390
constexpr std::string_view kFolderGlyph = "\xEE\x89\x8A";    // U+E24A
constexpr std::string_view kGraphGlyph = "\xEE\x99\xBC";     // U+E67C
constexpr std::string_view kFunctionGlyph = "\xEE\xAF\xA4";  // U+EBE4
constexpr std::string_view kResourceGlyph = "\xEE\x8B\x8A";  // U+E2CA
constexpr float kMenuWidth = 220.f;
// Bounds the recursion of `explorer_folder_contents`. The root is depth 0 and depth 64 is still
// drawn, so a folder row can have up to 65 path components.
constexpr int kMaxDepth = 64;

bool equals_resources_root(std::string_view path) {
  // 9 is the length of "resources". The check keeps the index below within the literal and rejects
  // longer paths such as "resources/wood".
  if (path.size() != 9) return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "resources"[i]) return false;
  }
  return true;
}

// A row's item without its strings copied: built into an `ExplorerItem`
// only when the row is acted on.
struct RowItem {
  K kind = K::None;
  std::uint64_t document = 0;
  // Points into the listing's folder path or the document's resource name, so a `RowItem` must not
  // be kept after the row is drawn.
  std::string_view text;  // folder path or resource name
  std::size_t graph = 0;

  // Copies the text into an item that can outlive the frame. The kinds None and Node give a
  // default item; node rows are drawn elsewhere.
  ExplorerItem make() const {
    switch (kind) {
      case K::Package: return explorer_package_item(document);
      case K::Folder: return explorer_folder_item(document, std::string(text));
      case K::Graph: return explorer_graph_item(document, graph);
      case K::Resource: return explorer_resource_item(document, std::string(text));
      case K::None:
      case K::Node: break;
    }
    return {};
  }
  // Compares against the selection without building an item. For a package, kind and document id
  // are enough.
  bool matches(const ExplorerItem& s) const {
    if (s.kind != kind || s.document != document) return false;
    switch (kind) {
      case K::Folder: return s.folder == text;
      case K::Graph: return s.graph == graph;
      case K::Resource: return s.resource == text;
      default: return true;
    }
  }
};

// What a row needs to scroll itself into view: the id of the scroll area and the y of its
// content's top on screen.
struct ExplorerReveal {
  tk::Id area;
  float top = 0.f;
};

// What the rows of one package share while its section is drawn. It holds references into the
// session and the listing, so it lives no longer than one `package_section` call.
struct TreeContext {
  OlvenicApp& app;
  ExplorerOutcome& outcome;
  const PackageDocument& document;
  const ExplorerPackageListing& listing;
  std::uint64_t document_id = 0;
  // Set while the shown graph's row should scroll into view: the tree's
  // scroll area and its content's top.
  const ExplorerReveal* reveal = nullptr;
  std::string* node_title = nullptr;  // where node rows make their titles
};

// The width of the arrow column, rounded to 1/32 so that expandable and leaf rows start at the
// same x. An indent of 18.02 becomes 577/32 = 18.03125.
float leaf_gap(const tk::Ui& ui) { return std::round(ui.style().spacing.indent * 32.f) / 32.f; }

// The stored state of one arrow; a row seen for the first time starts open.
struct ExpanderOpen {
  bool open = true;
};

// The open/close arrow at the row's left, the header to its right, and
// while open the body below (indented by one step unless the body indents
// itself).
template <class Header, class Body>
void expandable_row(tk::Ui& ui, tk::Id id, bool indent_body, Header&& header, Body&& body) {
  tk::Context& ctx = ui.ctx();
  // Kept in the context's data under `id`, so the state lasts across frames for as long as the
  // caller passes the same id.
  bool& open = ctx.data().get_or_insert_with<ExpanderOpen>(id, [] { return ExpanderOpen{}; }).open;
  const float step = leaf_gap(ui);
  const tk::Rect avail = ui.available_rect();
  const tk::Rect arrow = tk::Rect::from_min_size(avail.min, {step, kExplorerRowHeight});
  tk::Response head;
  // An arrow outside the clip area is neither hit-tested nor painted. The header and body are
  // still laid out, so the content keeps its full height for scrolling.
  if (arrow.intersects(ui.clip_rect())) {
    const tk::Response b = ui.interact(arrow, id, tk::Sense::clicks());
    // Toggled before the painting and the test of `open` below, so the new state shows in the same
    // frame.
    if (b.primary_clicked()) open = !open;
    const ThemeColors theme = theme_colors(ctx);
    const tk::Color32 color = theme.colors[b.hovered ? slot::text_strong : slot::text_muted];
    // Half the arrow's size, 6 at most: a step of 18 gives min(18, 12) * 0.5 = 6. The triangle
    // points down when open and right when closed.
    const float s = std::min(step, 12.f) * 0.5f;
    const tk::Vec2 c = arrow.center();
    const tk::Painter p = ui.painter();
    if (open) p.triangle(c + tk::Vec2{-s * 0.5f, -s * 0.3f}, c + tk::Vec2{s * 0.5f, -s * 0.3f}, c + tk::Vec2{0.f, s * 0.4f}, color);
    else p.triangle(c + tk::Vec2{-s * 0.3f, -s * 0.5f}, c + tk::Vec2{s * 0.4f, 0.f}, c + tk::Vec2{-s * 0.3f, s * 0.5f}, color);
    ctx.describe_widget(b, tk::AccessRole::Button, open ? "Collapse" : "Expand");
    ctx.access_node(b.id).expanded = open;
  }
  tk::Rect rest = avail;
  rest.min.x += step;
  tk::Ui row = ui.child_in(rest, tk::Layout::top_down());
  head = header(row);
  // The union with the arrow keeps the row at least `kExplorerRowHeight` high, even when the
  // header takes less room.
  ui.advance_past(row.min_rect().union_with(arrow));
  if (!open) return;
  if (indent_body) {
    ui.indent([&](tk::Ui& inner) { body(inner, head); });
  } else {
    // Used for graphs, whose node list indents its own rows; indenting here as well would shift
    // them twice.
    body(ui, head);
  }
}

// A row without an arrow. It leaves the arrow's width free, so its label lines up with those of
// expandable rows.
template <class Header>
tk::Response leaf_row(tk::Ui& ui, Header&& header) {
  tk::Rect rest = ui.available_rect();
  rest.min.x += leaf_gap(ui);
  tk::Ui row = ui.child_in(rest, tk::Layout::top_down());
  tk::Response r = header(row);
  ui.advance_past(row.min_rect());
  return r;
}

// Graphs of parked packages are never current, even when their index equals the active one,
// because the document id has to match too.
bool is_current_graph_row(const OlvenicApp& app, const RowItem& item) {
  const Session& s = app.session;
  return item.kind == K::Graph && s.package_open && item.document == s.package.document_id &&
         item.graph == s.package.active_graph;
}

// One row: drawing, selection, double click, menu, drag and drops.
tk::Response explorer_tree_item(TreeContext& t, tk::Ui& ui, const RowItem& item, std::string_view label,
                                std::string_view icon, std::optional<std::string_view> warning,
                                bool package_file) {
  OlvenicApp& app = t.app;
  ExplorerItem& selection = app.shell.selected_explorer_item;
  // While nothing is selected, the row of the shown graph is highlighted in its place.
  const bool selected =
      item.matches(selection) || (selection.kind == K::None && is_current_graph_row(app, item));
  if (warning && warning->empty()) warning.reset();
  const tk::Response r = explorer_row(ui, label, icon, selected, warning);
  tk::Context& ctx = ui.ctx();
  // Turns the row's place on screen into a place within the content by taking off the content's
  // top. With the content scrolled to a top of -150, a row at y 250 lies at 250 + 150 = 400.
  if (t.reveal && is_current_graph_row(app, item))
    tk::ScrollArea::scroll_to(ctx, t.reveal->area, r.rect.translate({0.f, -t.reveal->top}));

  // A right click selects as well, so the context menu and the selection speak of the same row.
  if (r.primary_clicked() || r.secondary_clicked()) {
    selection = item.make();
    if (item.kind == K::Graph) t.outcome.graph_click = InspectedGraph{item.document, item.graph};
    if (item.kind == K::Folder) t.outcome.folder_click = InspectedItem{item.document, std::string(item.text)};
  }
  // A graph opens on a single click, as a file does in an editor's file
  // list; packages and folders activate on a double click.
  if (item.kind == K::Graph && r.primary_clicked() && !is_current_graph_row(app, item))
    t.outcome.pending_action.emplace(item.make(), "graph.open");
  if (r.double_clicked_by(tk::PointerButton::Primary)) {
    // "activate" is not a menu action: `apply_explorer_outcome` catches it and only makes the
    // package active. There is one action slot per frame, and a later `emplace` replaces what was
    // there.
    if (item.kind == K::Package || item.kind == K::Folder) t.outcome.pending_action.emplace(item.make(), "activate");
  }
  // From the keyboard: Tab onto a row selects it, as a click would without
  // opening anything, so that F2, Delete and the menu keys act on the row
  // that shows the focus; Enter opens it as its click or double click does.
  if (r.has_focus) {
    // Makes `explorer_keyboard` true for this frame, even with the pointer outside the panel.
    t.outcome.keyboard_on_row = true;
    // A click can bring the focus too; that case has been handled by the click code above.
    if (r.gained_focus && !r.any_clicked()) selection = item.make();
    // Consuming the key keeps widgets drawn later from acting on the same Enter.
    if (ctx.input_mut().consume_key(tk::Modifiers::none(), tk::Key::Enter)) {
      selection = item.make();
      if (item.kind == K::Graph && !is_current_graph_row(app, item))
        t.outcome.pending_action.emplace(item.make(), "graph.open");
      else if (item.kind == K::Package || item.kind == K::Folder)
        t.outcome.pending_action.emplace(item.make(), "activate");
    }
  }

  std::optional<std::string> chosen;
  tk::context_menu(
      ui, r,
      [&](tk::Ui& menu) {
        const ExplorerItem full = item.make();
        // `package_file` comes from the row: true only for the row of a package that has a path.
        const ExplorerActionFlags flags = explorer_action_flags(app.session, full, package_file);
        explorer_menu_entries(menu, explorer_menu_table(full), flags, is_in_resources_tree(full), chosen);
      },
      kMenuWidth);
  // Comes after the click handling, so a choice from the menu replaces an action set above in the
  // same frame.
  if (chosen) t.outcome.pending_action.emplace(item.make(), std::move(*chosen));

  // Resources and folders travel as an `ExplorerItem`, graphs as a `GraphDragPayload` with path
  // and document. The drop code below tells them apart by type. The root resources folder cannot
  // be dragged.
  if (r.dragged) {
    if (item.kind == K::Resource) {
      tk::drag_source(ctx, r, item.make(), label);
    } else if (item.kind == K::Graph) {
      const Graph& g = t.document.graphs[item.graph];
      // The graph's path within the package: folder "wood" and name "oak" give "wood/oak", and a
      // graph in the root is just "oak".
      tk::drag_source(ctx, r, GraphDragPayload{g.folder.empty() ? g.name : g.folder + "/" + g.name, item.document},
                      label);
    } else if (item.kind == K::Folder && !equals_resources_root(item.text)) {
      tk::drag_source(ctx, r, item.make(), label);
    }
  }

  // Resource rows take no drops. The cheap tests come first, so the target item with its strings
  // is built only when something is let go over this very row.
  if (item.kind != K::Resource && ctx.has_drag_payload() && r.contains_pointer &&
      ctx.input().pointer().button_released(tk::PointerButton::Primary)) {
    const ExplorerItem target = item.make();
    if (std::optional<GraphDragPayload> graph = tk::drag_release_payload<GraphDragPayload>(ctx, r)) {
      // Graphs are not taken into the resources tree, and a drop from another package does
      // nothing.
      if (!is_in_resources_tree(target) && graph->document == item.document) {
        // The package row gives "", the root. A graph row gives that graph's folder, so a graph
        // dropped on another one lands beside it.
        const std::optional<std::string> folder = explorer_item_folder(target, t.document);
        // The payload carries a path, so the index is looked up now, at the drop. If no graph has
        // that path any more, nothing moves.
        const std::optional<GraphRef> found = t.document.find_graph(graph->path);
        // A graph let go over its own row stays where it is.
        const bool own_row = item.kind == K::Graph && found && found->index == item.graph;
        if (folder && found && !own_row)
          t.outcome.pending_move.emplace(explorer_graph_item(item.document, found->index), *folder);
      }
    } else if (std::optional<ExplorerItem> moved = tk::drag_release_payload<ExplorerItem>(ctx, r)) {
      // A folder let go over its own row stays where it is.
      if (moved->document == item.document && !(*moved == target)) {
        if (const std::optional<std::string> folder = explorer_item_folder(target, t.document))
          t.outcome.pending_move.emplace(std::move(*moved), *folder);
      }
    }
  }
  return r;
}

// Adapts `explorer_row` to the function pointer that the graph node list takes for its rows. Node
// rows carry no warning.
tk::Response node_row_widget(tk::Ui& ui, std::string_view glyph, std::string_view text, bool selected) {
  return explorer_row(ui, text, glyph, selected, std::nullopt);
}

// Draws one folder of the listing: subfolders first, then resources, then graphs. `folder` indexes
// `listing.folders`, while the resource and graph numbers in it index the document's vectors. That
// holds because `package_section` refreshes the listing before it draws.
void explorer_folder_contents(TreeContext& t, tk::Ui& ui, std::uint32_t folder, int depth) {
  if (depth > kMaxDepth) return;
  const ExplorerFolderListing& f = t.listing.folders[folder];
  for (std::uint32_t sub : f.subfolders) {
    const ExplorerFolderListing& s = t.listing.folders[sub];
    // False only for a root resources folder that holds nothing.
    if (!s.shown) continue;
    const std::string_view path = s.path;
    const std::size_t slash = path.rfind('/');
    const std::string_view label = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const RowItem item{K::Folder, t.document_id, path, 0};
    expandable_row(
        ui, ui.make_id("folder").with(path), true,
        [&](tk::Ui& row) { return explorer_tree_item(t, row, item, label, kFolderGlyph, std::nullopt, false); },
        [&](tk::Ui& body, const tk::Response&) { explorer_folder_contents(t, body, sub, depth + 1); });
  }
  static constexpr std::string_view kMissing = "Missing resource";
  for (std::uint32_t index : f.resources) {
    const Resource& res = t.document.resources[index];
    const RowItem item{K::Resource, t.document_id, res.name, 0};
    const std::optional<std::string_view> warning =
        res.data.size() == 0 ? std::optional<std::string_view>(tr(kMissing)) : std::nullopt;
    ui.with_id(static_cast<std::uint64_t>(index), [&](tk::Ui& u) {
      leaf_row(u, [&](tk::Ui& row) {
        return explorer_tree_item(t, row, item, res.name, kResourceGlyph, warning, false);
      });
    });
  }
  for (std::uint32_t index : f.graphs) {
    const Graph& g = t.document.graphs[index];
    const RowItem item{K::Graph, t.document_id, {}, index};
    const std::string_view icon = g.function ? kFunctionGlyph : kGraphGlyph;
    // A view of the listing's own text: `cond ? string : ""` would be a
    // temporary string, gone before the row is drawn.
    const std::string_view problems =
        index < t.listing.graph_problems.size() ? std::string_view(t.listing.graph_problems[index]) : std::string_view();
    const std::optional<std::string_view> warning =
        problems.empty() ? std::nullopt : std::optional<std::string_view>(problems);
    const auto header = [&](tk::Ui& row) { return explorer_tree_item(t, row, item, g.name, icon, warning, false); };
    if (index < t.listing.graph_expandable.size() && t.listing.graph_expandable[index]) {
      // The id is made from the index, so the open state belongs to the position in
      // `document.graphs`, not to the graph's name.
      expandable_row(ui, ui.make_id("graph").with(static_cast<std::uint64_t>(index)), false, header,
                     [&](tk::Ui& body, const tk::Response& head) {
                       // Gives the node rows the outcome's slots for a double click and a 3D
                       // assignment, so they too only record what was asked.
                       GraphIoRowContext rows{t.app.shell, t.document_id, index, t.app.shell.selected_explorer_item,
                                              t.outcome.node_double_click, t.outcome.assign_3d, &t.document,
                                              nullptr, &node_row_widget, t.node_title};
                       graph_io_node_list_body(body, head, g, rows);
                     });
    } else {
      ui.with_id(static_cast<std::uint64_t>(index), [&](tk::Ui& u) { leaf_row(u, header); });
    }
  }
}

// Searches the same two places as `explorer_document`, but gives the whole state, because the
// section also needs path, modified mark and revisions.
const PackageState* package_state(const Session& s, std::uint64_t document) {
  if (s.package_open && s.package.document_id == document) return &s.package;
  const auto it = s.parked.find(document);
  return it == s.parked.end() ? nullptr : &it->second;
}

// Cheap enough to ask each frame: it compares both revision numbers, the counts, and the address
// of each graph. Anything new that the listing depends on has to show in one of these, or old rows
// stay on screen.
bool listing_fresh(const ExplorerPackageListing& l, const PackageState& p) {
  const PackageDocument& d = p.document;
  if (l.revision != p.revision || l.revisions_made != p.revisions_made || l.resource_count != d.resources.size() ||
      l.folder_count != d.folders.size() || l.graph_storage.size() != d.graphs.size())
    return false;
  // The counts were compared above, so the index fits both vectors. An address that differs means
  // the graph now lies in other storage than when the listing was built.
  for (std::size_t i = 0; i < l.graph_storage.size(); ++i)
    if (l.graph_storage[i] != static_cast<const void*>(&std::as_const(d.graphs)[i])) return false;
  return true;
}

void package_section(OlvenicApp& app, tk::Ui& ui, ExplorerOutcome& outcome, ExplorerPanelState& state,
                     std::uint64_t document_id, const ExplorerReveal* reveal) {
  const PackageState* p = package_state(app.session, document_id);
  // The document is not open in the session, so there is nothing to draw.
  if (p == nullptr) return;
  ExplorerPackageListing& listing = state.packages[document_id];
  if (!listing_fresh(listing, *p)) {
    build_package_listing(listing, p->document);
    // `build_package_listing` sees only the document, so the revisions are noted here. Without
    // them the listing would count as stale whenever they differ, and be rebuilt each frame.
    listing.revision = p->revision;
    listing.revisions_made = p->revisions_made;
    ++state.listings_built;
  }
  TreeContext t{app, outcome, p->document, listing, document_id, reveal, &listing.node_title};
  const std::string* path = p->path ? &*p->path : nullptr;
  // Made anew each frame, because `listing_fresh` looks at neither the path nor the modified mark.
  // It is cleared first since the function appends.
  listing.label.clear();
  append_package_section_label(listing.label, path, p->document.name, p->modified);
  const std::string& label = listing.label;
  const RowItem item{K::Package, document_id, {}, 0};
  const std::optional<std::string_view> warning =
      listing.warnings.empty() ? std::nullopt : std::optional<std::string_view>(listing.warnings);
  const auto header = [&](tk::Ui& row) {
    const tk::Response r = explorer_tree_item(t, row, item, label, kPackageGlyph, warning, path != nullptr);
    // The label shows only the file name; the hover text gives the full path. A package without a
    // path has none.
    if (path != nullptr) tk::on_hover_text(row, r, *path);
    return r;
  };
  if (listing.collapsible) {
    expandable_row(ui, ui.make_id("package"), true, header,
                   [&](tk::Ui& body, const tk::Response&) { explorer_folder_contents(t, body, 0, 0); });
  } else {
    leaf_row(ui, header);
  }
}

// Leaves the FX map and function editors and points editing back at the node graph. The targets,
// `edit_target` and `active_editor` are reset together so that they agree.
void close_sub_editors(AppShell& shell) {
  shell.fx_map_editor_target.reset();
  shell.function_editor_target.reset();
  shell.edit_target = GraphCanvas{};
  shell.active_editor = ActiveEditor::NodeGraph;
}

}  // namespace explorer_panel_detail
using namespace explorer_panel_detail;

// Sorts the document's folders, resources and graphs into a tree of indices, then adds the
// warnings and the marks that `listing_fresh` compares. It does not set the revisions; the caller
// does that.
void build_package_listing(ExplorerPackageListing& out, const PackageDocument& document) {
  out.folders.clear();
  // The root goes in first with an empty path, so it is always entry 0.
  out.folders.push_back(ExplorerFolderListing{});
  // The set is sorted, so subfolders later appear in byte order of their paths.
  const std::set<std::string, std::less<>> paths = document.folder_paths();
  std::map<std::string_view, std::uint32_t, std::less<>> index;
  index.emplace(std::string_view(), 0u);
  for (const std::string& path : paths) out.folders.push_back(ExplorerFolderListing{path, {}, {}, {}, true});
  // The keys are views of the paths stored in `out.folders`, so this runs only after the last
  // `push_back`; growing the vector later could leave the keys dangling.
  for (std::uint32_t i = 1; i < out.folders.size(); ++i) index.emplace(out.folders[i].path, i);
  for (std::uint32_t i = 1; i < out.folders.size(); ++i) {
    const std::string_view path = out.folders[i].path;
    const std::size_t slash = path.rfind('/');
    // "wood/oak" has the parent "wood"; "wood" has the parent "", which the index maps to entry 0.
    const std::string_view parent = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    // A folder whose parent is not in the set is linked nowhere and gets no row.
    if (const auto it = index.find(parent); it != index.end()) out.folders[it->second].subfolders.push_back(i);
  }
  // Resources, and graphs below, keep the document's order within their folder.
  for (std::uint32_t r = 0; r < document.resources.size(); ++r)
    if (const auto it = index.find(std::string_view(document.resources[r].folder)); it != index.end())
      out.folders[it->second].resources.push_back(r);
  for (std::uint32_t g = 0; g < document.graphs.size(); ++g)
    if (const auto it = index.find(std::string_view(document.graphs[g].folder)); it != index.end())
      out.folders[it->second].graphs.push_back(g);
  // An empty root resources folder is not shown.
  for (ExplorerFolderListing& f : out.folders) {
    if (!equals_resources_root(f.path)) continue;
    // The slash keeps "resources2" from counting as something inside "resources".
    const std::string prefix = f.path + "/";
    bool used = false;
    for (const Resource& r : document.resources) used = used || r.folder == f.path || r.folder.starts_with(prefix);
    for (const std::string& p : paths) used = used || p.starts_with(prefix);
    f.shown = used;
  }
  // The memo lives in the listing, so it carries over from one rebuild to the next. The package's
  // text on the next line is joined from these results.
  graph_problem_texts(document, out.function_warnings, out.graph_problems);
  out.warnings = package_warnings_text(out.graph_problems);
  out.graph_expandable.assign(document.graphs.size(), false);
  out.graph_storage.clear();
  for (std::size_t g = 0; g < document.graphs.size(); ++g) {
    // Read through a const reference, as in `listing_fresh`, so that both take the address in the
    // same way.
    const Graph& graph = std::as_const(document.graphs)[g];
    out.graph_storage.push_back(&graph);
    // A graph gets an arrow only when it has an input or output node to list; function graphs
    // never do.
    out.graph_expandable[g] = !graph.function && std::ranges::any_of(graph.nodes, is_graph_io_node);
  }
  out.resource_count = document.resources.size();
  out.folder_count = document.folders.size();
  out.collapsible = package_section_collapsible(document);
}

void explorer_panel(OlvenicApp& app, tk::Ui& ui, ExplorerPanelState& state) {
  tk::Context& ctx = ui.ctx();
  // A narrow panel wraps the row rather than cutting off its last buttons.
  ui.horizontal_wrapped([&](tk::Ui& row) { explorer_header_row(app.shell, ctx, row); });
  ui.add_space(2.f);
  // Local to the frame, so no request carries over into the next one.
  ExplorerOutcome outcome;
  // A graph shown by another way than its row (New graph, an opened
  // package, undo) may sit below the tree's visible part: its row comes
  // into view once, in the frame that first draws it as the shown graph.
  const Session& session = app.session;
  std::optional<std::pair<std::uint64_t, std::size_t>> current;
  if (session.package_open) current.emplace(session.package.document_id, session.package.active_graph);
  // True in one frame per change, because the state takes the new value on the next line. It is
  // also true when the last package closes, but then no row matches and nothing scrolls.
  const bool reveal = current != state.current_graph;
  state.current_graph = current;
  tk::ScrollArea area{.id_salt = "explorer-tree", .name = "Explorer", .auto_height = false};
  // The rows are drawn between `prepare` and `finish`, because the reveal needs the area's id and
  // its content's top before the first row.
  tk::ScrollArea::Prepared tree = area.prepare(ui);
  const ExplorerReveal where{tree.id, tree.content.max_rect().min.y};
  // The section's arguments go by one pointer, which the function object
  // holds in place instead of on the heap.
  struct SectionArgs {
    OlvenicApp& app;
    ExplorerOutcome& outcome;
    ExplorerPanelState& state;
    const ExplorerReveal* where;
  } args{app, outcome, state, reveal ? &where : nullptr};
  // The lambda points at `args` on this stack frame, so it must not be called after
  // `explorer_panel` returns.
  explorer_packages(app.shell, tree.content, [a = &args](AppShell&, tk::Ui& u, std::uint64_t document) {
    package_section(a->app, u, a->outcome, a->state, document, a->where);
  });
  const tk::ScrollAreaOutput scroll = area.finish(ui, tree);
  const tk::Rect visible = scroll.inner_rect.intersect(ui.clip_rect());
  const std::optional<tk::Vec2> pointer = ctx.input().pointer().hover_pos();
  // Explorer shortcuts count when the pointer is over the visible part of the tree or a row has
  // the keyboard focus.
  app.shell.explorer_keyboard = (pointer && visible.contains(*pointer)) || outcome.keyboard_on_row;
  // Listings of packages that closed go.
  std::erase_if(state.packages, [&](const auto& e) { return package_state(app.session, e.first) == nullptr; });
  apply_explorer_outcome(app, outcome);
}

// Carries out the frame's requests in a fixed order: what Properties shows, a node's double click,
// the 3D assignment, the move, then the action. The action comes last because it can change the
// session in ways the earlier steps do not expect.
void apply_explorer_outcome(OlvenicApp& app, ExplorerOutcome& outcome) {
  AppShell& shell = app.shell;
  if (outcome.graph_click) {
    // Called before the inspected target changes, here and in the branches below, so the edit is
    // finished while its own target is still set.
    commit_attribute_edit(shell);
    shell.inspected_graph = *outcome.graph_click;
    // `inspected_graph` and `inspected_item` exclude each other: setting one clears the other.
    shell.inspected_item.reset();
    show_panel(app.ui_state.dock, Panel::Properties);
  }
  if (outcome.folder_click) {
    commit_attribute_edit(shell);
    shell.inspected_item = std::move(*outcome.folder_click);
    shell.inspected_graph.reset();
    show_panel(app.ui_state.dock, Panel::Properties);
  }
  if (const std::optional<ExplorerNodeRef> n = outcome.node_double_click) {
    // The commands below carry no document id, so the node's package has to be the active one
    // first. If that fails, the function ends and the remaining requests of this frame are
    // dropped.
    if (!ensure_package_active(shell, n->document)) return;
    // A graph that is already shown is not opened again.
    if (n->graph != app.session.package.active_graph) {
      JsonObject args;
      args.insert_or_assign("graph", Json(static_cast<std::uint64_t>(n->graph)));
      if (!run_document_command(shell, "graph.open", Json(std::move(args)))) return;
    }
    // Comes after the graph has been opened, so a failed open leaves the sub-editors and the
    // inspected target as they were.
    close_sub_editors(shell);
    commit_attribute_edit(shell);
    shell.inspected_graph.reset();
    shell.inspected_item.reset();
    (void)run_document_command(shell, "graph.annotation.select", Json(JsonObject{}));
    JsonObject select;
    select.insert_or_assign("ids", Json(JsonArray{Json(n->node)}));
    (void)run_document_command(shell, "graph.select", Json(std::move(select)));
    app.editor_selections.last_selected_node = n->node;
    show_panel(app.ui_state.dock, Panel::Properties);
    JsonObject view;
    view.insert_or_assign("node", Json(n->node));
    (void)run_document_command(shell, "view.2d", Json(std::move(view)));
    show_panel(app.ui_state.dock, Panel::View2d);
  }
  if (outcome.assign_3d) (void)run_document_command(shell, "view.3d.assign", std::move(*outcome.assign_3d));
  if (outcome.pending_move) {
    auto& [item, folder] = *outcome.pending_move;
    // As with the node, the arguments do not name the package, so the move runs only once the
    // item's package is active.
    if (ensure_package_active(shell, item.document)) {
      Json args = explorer_item_to_json(item);
      // Adds the target to the item's own keys; an empty string is the root. `if_object` can be
      // used directly because `explorer_item_to_json` always returns an object.
      args.if_object()->insert_or_assign("parent", Json(folder));
      (void)run_document_command(shell, "explorer.move", std::move(args));
    }
  }
  if (outcome.pending_action) {
    auto& [item, action] = *outcome.pending_action;
    if (action == "activate") (void)ensure_package_active(shell, item.document);
    else run_explorer_action(app, item, action);
    // A graph opened by a click stays what Properties shows.
    if (outcome.graph_click && action == "graph.open" && app.session.package_open &&
        app.session.package.document_id == outcome.graph_click->document &&
        app.session.package.active_graph == outcome.graph_click->graph)
      shell.inspected_graph = *outcome.graph_click;
  }
}

// Connects the panel to the app. The panel body and the returned pointer share the state, so it
// lives until both are gone. Both callbacks refer to `app` itself, so it has to stay at its
// address while they are installed.
std::shared_ptr<ExplorerPanelState> install_explorer_panel(OlvenicApp& app) {
  auto state = std::make_shared<ExplorerPanelState>();
  app.panel_bodies.explorer_tree = [&app, state](AppShell&, tk::Ui& ui) { explorer_panel(app, ui, *state); };
  app.shell.hooks.explorer_action = [&app](AppShell& shell, std::string_view action) {
    // A copy, since the action may change the selection while it runs.
    const ExplorerItem item = shell.selected_explorer_item;
    if (item.kind == K::None) return;
    run_explorer_action(app, item, action);
  };
  return state;
}

}  // namespace olv::gui
