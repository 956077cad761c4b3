/*
 * Draws the navigation section from the shell's state each time it is called and turns clicks into
 * actions. return_button_shown and graph_breadcrumb both look for the owner of the edited function
 * first and for the FX-map editor's node second, so the button and the text follow the same
 * target. graph_toolbar_navigation measures the parent size before it draws the breadcrumb,
 * because the breadcrumb comes first on the line and must leave room for it. The thumbnail toggle
 * writes its preference directly, while leaving the graph and resizing it go through the
 * dispatcher.
 */
#include "gui/graph/toolbar_navigation.hpp"

#include <variant>

#include "engine/session.hpp"
#include "eval/ports.hpp"
#include "gui/graph/node_title.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/shared_helpers.hpp"
#include "gui/widgets/widgets.hpp"
#include "nodes/catalogue.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace toolbar_navigation_detail {

// Null without an active graph; has_active_graph has to pass before the index is used. The pointer
// refers into the open document, so it is looked up anew by each caller and not kept.
const Graph* active_graph(const AppShell& app) {
  if (!has_active_graph(app)) return nullptr;
  return &app.session.package.document.graphs[app.session.package.active_graph];
}

// The node that owns the edited function, when the function is a node's.
std::optional<NodeId> function_owner(const FunctionGraphTarget& t) {
  using T = FunctionGraphTarget;
  // The alternatives keep the owner under different names. For a Pattern target it is `owner`,
  // because `node` there is the id of a node inside the pattern.
  if (const auto* p = std::get_if<T::Parameter>(&t.kind)) return p->node;
  if (const auto* d = std::get_if<T::Dynamic>(&t.kind)) return d->node;
  if (const auto* b = std::get_if<T::Base>(&t.kind)) return b->node;
  if (const auto* q = std::get_if<T::Pattern>(&t.kind)) return q->owner;
  return std::nullopt;
}

// The FX-map editor's node when it is a node of the active graph.
const Node* pattern_owner(const AppShell& app) {
  const Graph* g = active_graph(app);
  if (g == nullptr || !app.fx_map_editor_target) return nullptr;
  const FxMapEditorTarget& t = *app.fx_map_editor_target;
  // A node id means something only within its graph, so both the document and the graph must match
  // before the id is looked up in the active graph.
  if (t.document != app.session.package.document_id || t.graph != app.session.package.active_graph) return nullptr;
  return g->find_node(t.node);
}

// The pattern an FX-map node shows: its own "pattern", else its
// definition's, else the shared empty pattern.
const PatternGraph& pattern_of(const Node& node) {
  // A parameter that is missing or holds another kind of value falls through to the next source. A
  // pattern found here lives in the node itself, so the returned reference must not outlive it.
  if (auto it = node.params.find("pattern"); it != node.params.end())
    if (const PatternGraph* p = it->second.as_pattern_graph()) return *p;
  if (const NodeDefinition* d = node_definition(node.def))
    if (const ParameterDefinition* p = d->parameter("pattern"))
      if (const PatternGraph* g = p->default_value.as_pattern_graph()) return *g;
  return empty_pattern_graph();
}

void append_part(std::string& out, std::string_view part) {
  // The test is on the text so far, so the first part gets no separator: "Main" then "Blur" gives
  // "Main / Blur".
  if (!out.empty()) out += " / ";
  out += part;
}

// Used both as the size of the icon buttons and as the width kept free for the thumbnail toggle,
// so the two stay equal.
constexpr float kToolbarButton = 22.f;
// The least a breadcrumb keeps beside the parent size; with less room the
// parent size takes a line of its own.
constexpr float kMinBreadcrumb = 60.f;

// The width of "Parent size:" with its two combo boxes and the "x".
float parent_size_width(tk::Ui& ui) {
  const tk::Style& st = ui.style();
  const tk::FontId font = st.font(tk::TextStyle::body());
  const float gap = st.spacing.item_spacing.x;
  tk::Context& ctx = ui.ctx();
  // Four items in a row have three gaps between them. With texts 80 and 7 wide and a gap of 8: 80
  // + 7 + 2 × 64 + 3 × 8 = 239.
  return ctx.fonts().text_width(tr("Parent size:"), font) + ctx.fonts().text_width("x", font) +
         2.f * kParentSizeComboWidth + 3.f * gap;
}

// The breadcrumb in at most `width` points, cut with "…" when longer; the
// whole text stays its accessible label.
void breadcrumb_label(tk::Ui& ui, const std::string& text, float width) {
  tk::Context& ctx = ui.ctx();
  const tk::Style& st = ui.style();
  const auto galley = ctx.layout(text, st.font(tk::TextStyle::body()),
                                 st.visuals.widgets.noninteractive.fg_stroke.color, std::max(0.f, width), true);
  // A short text takes only its own width and leaves the rest of the line free; the height is at
  // least that of the other controls, so the row stays aligned.
  const tk::Response r = ui.allocate_response({std::min(galley->size.x, std::max(0.f, width)),
                                               std::max(galley->size.y, st.spacing.interact_size.y)},
                                              tk::Sense::hover());
  // Centred by hand because the space can be taller than the text; the clip keeps the glyphs
  // inside the space taken.
  ui.painter().with_clip_rect(r.rect.intersect(ui.clip_rect()))
      .galley({r.rect.min.x, r.rect.center().y - galley->size.y * 0.5f}, galley);
  set_accessible_label(ctx, r, AccessRole::Label, text);
  ctx.access_node(r.id).value = text;
}

}  // namespace toolbar_navigation_detail

bool return_button_shown(const AppShell& app) {
  using namespace toolbar_navigation_detail;
  // A function that belongs to no node does not decide the matter; the tests below still can.
  if (app.function_editor_target && function_owner(*app.function_editor_target)) return true;
  if (const Node* owner = pattern_owner(app); owner != nullptr && owner->def == "fx_map") return true;
  return !app.graph_stack.empty();
}

// Builds the text from the outermost graph inwards, so each early return leaves a valid, shorter
// path.
std::string graph_breadcrumb(const AppShell& app) {
  using namespace toolbar_navigation_detail;
  const Session& s = app.session;
  std::string out;
  for (const SavedGraphView& v : app.graph_stack) {
    auto g = s.find_package(v.document, v.graph);
    if (g) append_part(out, (*g)->name);
  }
  const Graph* g = active_graph(app);
  if (g == nullptr) return out;
  append_part(out, g->name);

  const std::optional<FunctionGraphTarget>& target = app.function_editor_target;
  std::optional<NodeId> owner_id = target ? function_owner(*target) : std::nullopt;
  // When the function names an owner, only that id is looked up: if the node is gone, `owner`
  // stays null and pattern_owner is not asked instead.
  const Node* owner = owner_id ? g->find_node(*owner_id) : pattern_owner(app);
  if (owner != nullptr) append_part(out, node_title(s.package.document, *owner));
  if (!target) return out;

  using T = FunctionGraphTarget;
  if (const auto* p = std::get_if<T::Parameter>(&target->kind)) {
    // Starts as the id and is replaced only when node, definition and parameter are all found. It
    // is a view, so append_part copies the text while its source still exists.
    std::string_view label = p->parameter;
    if (owner != nullptr)
      if (const NodeDefinition* d = node_definition(owner->def))
        if (const ParameterDefinition* pd = d->parameter(p->parameter)) label = pd->label;
    append_part(out, label);
  } else if (const auto* b = std::get_if<T::Base>(&target->kind)) {
    append_part(out, BaseParameter(b->parameter).label());
  } else if (const auto* q = std::get_if<T::Pattern>(&target->kind)) {
    if (owner != nullptr) {
      const PatternGraph& pattern = pattern_of(*owner);
      // A pattern node that is not found adds no kind label, but the parameter's name below is
      // still appended.
      for (const PatternNode& n : pattern.nodes)
        if (n.id == q->node) {
          append_part(out, pattern_kind_label(n.kind));
          break;
        }
    }
    append_part(out, q->parameter);
  } else if (const auto* d = std::get_if<T::Dynamic>(&target->kind)) {
    // For a function named "function" the node's title already ends the path, as in "Main /
    // Noise".
    if (d->parameter != "function") append_part(out, d->parameter);
  }
  return out;
}

std::string size_exponent_text(std::int32_t exponent) {
  using namespace toolbar_navigation_detail;
  // Shifting a 64-bit value by a negative count or by 64 and more is undefined, so those exponents
  // go through ldexp: 11 gives 2048 here, while -1 becomes 0.5 below.
  if (exponent >= 0 && exponent < 64) return std::to_string(std::uint64_t{1} << exponent);
  return tk::format_number(std::ldexp(1.0, exponent), std::nullopt);
}

void parent_size_combo(tk::Ui& ui, std::string_view id, std::int32_t& exponent) {
  using namespace toolbar_navigation_detail;
  tk::ComboBox box;
  box.id_salt = std::string(id);
  box.accessible_name = tr(id == "parent-w" ? "Parent width" : "Parent height");
  box.width = kParentSizeComboWidth;
  // Taken from the exponent and not from the list, so a size outside the choices still shows: 3
  // reads "8" although no row offers it.
  box.selected_text = size_exponent_text(exponent);
  box.show(ui, [&](tk::Ui& list) {
    for (std::int32_t e : kSizeChoices) {
      // Each row's id comes from its exponent, which is unique in the list.
      tk::IdScope scope(list, static_cast<std::uint64_t>(e));
      tk::selectable_value(list, exponent, e, size_exponent_text(e));
    }
  });
}

void graph_toolbar_navigation(AppShell& app, tk::Ui& ui, bool pattern_mode, bool function_mode) {
  using namespace toolbar_navigation_detail;
  const Graph* g = active_graph(app);
  // True only with a graph, which is what allows `g` to be dereferenced without a check further
  // down.
  const bool sizes = !pattern_mode && !function_mode && g != nullptr;
  const float gap = ui.style().spacing.item_spacing.x;
  const float sizes_width = sizes ? parent_size_width(ui) : 0.f;
  if (return_button_shown(app)) {
    if (gui::icon_button(ui, kReturnGlyph, tr("Return to parent graph"), kToolbarButton, false).primary_clicked())
      run_ui_action(app, ui.ctx(), "ui.graph.parent");
    // The breadcrumb takes what the line has left beside the thumbnail
    // toggle and, when both fit, the parent size.
    float room = ui.available_width();
    // Pattern mode draws no thumbnail toggle, so nothing is kept free for it.
    if (!pattern_mode) room -= kToolbarButton + gap;
    // With a gap of 8 and sizes 239 wide, 400 points leave 370 after the toggle and 123 for the
    // breadcrumb, so both fit. From 300 points only 23 would remain, so the breadcrumb keeps 270
    // and the sizes move to another line.
    if (sizes && room - sizes_width - gap >= kMinBreadcrumb) room -= sizes_width + gap;
    breadcrumb_label(ui, graph_breadcrumb(app), std::max(room, kMinBreadcrumb));
  }
  if (pattern_mode) {
    // Pattern mode ends here in either case; without an owner in the active graph there is no
    // hint.
    if (const Node* owner = pattern_owner(app); owner != nullptr && !pattern_of(*owner).root)
      tk::label(ui, tr("Set a node as the root"));
    return;
  }
  bool& thumbnails = app.ui.prefs.thumbnails;
  if (gui::icon_button(ui, kThumbnailsGlyph, tr("Show node thumbnails"), kToolbarButton, thumbnails).primary_clicked())
    thumbnails = !thumbnails;
  if (!sizes) return;
  // The combo boxes edit these copies; the graph itself changes only through the command at the
  // end.
  std::int32_t w = g->size[0];
  std::int32_t h = g->size[1];
  // At the right end of the line, or of a line of its own when this one has
  // no room left for it; narrower than that, the label goes above the
  // combo boxes.
  const float left = ui.available_width();
  const float full = ui.max_rect().width();
  const float line_height = ui.style().spacing.interact_size.y;
  // Widgets are placed from the right edge inwards, so they are added in reverse: height, "x",
  // width, then the label, which reads "Parent size: width x height".
  auto line = [&](float width) { return ui.child_in(ui.allocate_space({width, line_height}), tk::Layout::right_to_left()); };
  auto size_label = [&](tk::Ui& row) {
    tk::label(row, tr("Parent size:"), tk::TextStyle::body(), theme_colors(row.ctx()).colors[slot::text_muted]);
  };
  const bool one_line = left >= sizes_width || full >= sizes_width;
  // For sizes 239 wide: 100 points left of 500 takes a new full line, and a full width of 200
  // splits the label and the boxes over two.
  tk::Ui row = line(left >= sizes_width ? left : full);
  if (!one_line) {
    size_label(row);
    row = line(full);
  }
  parent_size_combo(row, "parent-h", h);
  tk::label(row, "x");
  parent_size_combo(row, "parent-w", w);
  if (one_line) size_label(row);
  if (w != g->size[0] || h != g->size[1]) {
    JsonArray log2;
    // The clamp comes before the cast, since a negative exponent would wrap to a huge unsigned
    // number.
    log2.push_back(Json(static_cast<std::uint64_t>(std::max(w, 0))));
    log2.push_back(Json(static_cast<std::uint64_t>(std::max(h, 0))));
    JsonObject args;
    args.insert_or_assign("log2", Json(std::move(log2)));
    run_document_command(app, "graph.size", Json(std::move(args)));
  }
}

}  // namespace olv::gui
