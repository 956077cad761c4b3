// The Home window: its actions and welcome columns, the sample cards and
// the sample previews they show.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "gui/i18n/i18n.hpp"
#include "gui/shell/actions.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/files.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/widgets/widgets.hpp"
#include "gui/windows/dialog_windows.hpp"
#include "gui/windows/window_bodies.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"
#include "vrell-libs/toolkit/widgets/frames.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace home_window_detail {

constexpr float kActionsColumnWidth = 150.f;
// The card is 92 wide so that the 80 wide picture has 6 on either side. Of its 116 height, the
// picture takes 4 to 84 and the label starts at 90, which leaves 26 for the text.
constexpr tk::Vec2 kCardSize{92.f, 116.f};
constexpr float kCardImageSide = 80.f;
// Gives a disc 72 across, inside the 80 wide picture it stands in for.
constexpr float kPlaceholderRadius = 36.f;
constexpr float kOfferPictureSide = 96.f;
constexpr std::size_t kRecentShown = 6;
// U+E256, the open-folder glyph of the icon font.
constexpr std::string_view kOpenGlyph = "\xEE\x89\x96";

// One starter for the whole process, built on first use. The caches below are kept per thread
// instead.
TemplatePreviewStarter& preview_starter() {
  static TemplatePreviewStarter starter;
  return starter;
}

// The host of an address: "https://olvenic.org/" gives "olvenic.org".
std::string_view host_of(std::string_view url) {
  // The scheme goes first, since its own slashes would otherwise end the host. An address without
  // "://" is taken from its start, and one without a later slash is kept to its end.
  if (const auto at = url.find("://"); at != std::string_view::npos) url.remove_prefix(at + 3);
  return url.substr(0, url.find('/'));
}

// A path shown in the link colour that reports its click.
tk::Response link_text(tk::Ui& ui, std::string_view text) {
  tk::Context& ctx = ui.ctx();
  const tk::Style& st = ui.style();
  // A disabled link takes the plain text colour, so that it doesn't look clickable.
  const tk::Color32 color = ui.is_enabled() ? st.visuals.hyperlink_color
                                            : st.visuals.widgets.noninteractive.fg_stroke.color;
  auto galley = ctx.layout(text, st.font(tk::TextStyle::body()), color);
  tk::Response r = ui.allocate_response_with_id(galley->size, ui.auto_id("recent", text), tk::Sense::clicks());
  tk::Painter p = ui.painter();
  p.galley(r.rect.min, galley);
  // Keyboard focus underlines the link just as hovering does. The line lies 1 above the bottom
  // edge and so stays inside the allocated area.
  if (r.enabled && (r.hovered || r.has_focus)) {
    ctx.set_cursor(tk::CursorIcon::PointingHand);
    const float y = r.rect.max.y - 1.f;
    p.line_segment({r.rect.min.x, y}, {r.rect.max.x, y}, {1.f, color});
  }
  ctx.describe_widget(r, tk::AccessRole::Button, text);
  return r;
}

// `enabled` governs "New graph" alone, while "Open package..." follows the action gate. Clicks are
// collected while drawing and acted on after the button concerned has been shown.
void home_actions_column(tk::Ui& col, bool enabled, OlvenicApp& app, std::uint8_t gate) {
  Windows& windows = app.ui_state.windows;
  const bool new_graph = col.add_enabled(enabled, [&](tk::Ui& u) {
                             tk::Button b = accent_button(u, tr("New graph"));
                             b.id = u.make_id("home-new-graph");
                             // The keyboard starts here as the window opens:
                             // Enter makes a graph, Tab walks the window.
                             if (enabled) focus_on_opening(u.ctx(), *b.id);
                             return b.show(u);
                           }).primary_clicked();
  if (new_graph) {
    // Home hands over to the New graph window. That one is drawn earlier in the frame than Home,
    // so it appears from the next frame on.
    windows.home = false;
    windows.new_graph = true;
  }
  col.add_space(4.f);
  const std::string open_text = std::string(kOpenGlyph) + "  " + std::string(tr("Open package..."));
  const bool open = col.add_enabled(action_gate_allows(gate, "file.open"), [&](tk::Ui& u) {
                         tk::Button b;
                         b.text = open_text;
                         b.id = u.make_id("home-open");
                         return b.show(u);
                       })
                        .primary_clicked();
  if (open) {
    // Home is closed before the action runs, so this doesn't depend on whether a package gets
    // opened.
    windows.home = false;
    run_ui_action(app.shell, col.ctx(), "file.open");
  }
  col.add_space(16.f);
  const HelpLinks& links = app.shell.help_links;
  tk::hyperlink(col, tr("Documentation"), links.docs);
  tk::hyperlink(col, tr("Community (Discord)"), links.discord);
  tk::hyperlink(col, host_of(links.website), links.website);
  col.add_space(16.f);
  // Edits the preference in place; there is no separate step that applies it.
  tk::checkbox(col, app.ui_state.prefs.show_home, tr("Show at startup"));
}

// At most 120 bytes of a name, cut between characters, "…" after a cut.
std::string short_text(std::string_view text) {
  constexpr std::size_t kMax = 120;
  if (text.size() <= kMax) return std::string(text);
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut steps back until the first
  // dropped byte starts one. With a two-byte character at bytes 119 and 120, text[120] is a
  // continuation, the cut moves to 119 and the whole character is dropped. The index is valid
  // because the text is longer than kMax here. The ellipsis comes on top of the limit.
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\u2026";
}

// The pictures of the offers, asked for once per archive; they arrive in
// batches and become the textures "autosave-{archive}".
struct AutosavePictures {
  // While this is empty, no pictures are asked for and the rows show their discs.
  AutosavePictureStarter starter;
  // Archives are entered when their picture is requested, not when it arrives, so one that yields
  // no picture isn't requested again each frame.
  std::set<std::filesystem::path> asked;
  std::optional<Receiver<TemplatePreviewBatch>> receiver;  // while waiting
  // Keyed by the id that comes with each picture. The rows look up the archive's path as a string,
  // so the two have to match.
  std::map<std::string, tk::TextureId, std::less<>> textures;
};

// Each thread has its own copy, starter included: the starter has to be set on the thread that
// draws the windows.
AutosavePictures& autosave_pictures() {
  thread_local AutosavePictures pictures;
  return pictures;
}

// Runs once per frame while there are offers. It first takes in a batch that has arrived, then
// requests pictures for offers not asked about yet, with one request under way at a time.
void autosave_pictures_step(tk::Context& ctx, const std::vector<AutosaveOffer>& offers) {
  AutosavePictures& pictures = autosave_pictures();
  if (pictures.receiver) {
    Received<TemplatePreviewBatch> got = pictures.receiver->try_recv();
    // Still waiting. Offers that turned up meanwhile are not in `asked` yet, so they are picked up
    // once this batch is done.
    if (got.status == RecvStatus::Empty) return;
    // A worker that ended without a batch counts as an empty one, so the receiver is still
    // released below and later requests can go out.
    for (const TemplatePreview& p : got.value ? *got.value : TemplatePreviewBatch{}) {
      auto image = tk::ImageData::from_unmultiplied_rgba(kTemplatePreviewSide, kTemplatePreviewSide, p.rgba);
      // Pixels that don't form an image of the expected side are skipped, and that offer keeps its
      // disc.
      if (!image) continue;
      if (auto texture = ctx.load_texture("autosave-" + p.id, std::move(*image)))
        pictures.textures.insert_or_assign(p.id, *texture);
    }
    pictures.receiver.reset();
  }
  // Checked before anything is marked as asked, so offers seen without a starter are still
  // requested once one is set.
  if (!pictures.starter) return;
  std::vector<ArchivePicture> wanted;
  // insert().second is true just the first time a path is entered, which filters out the archives
  // already requested.
  for (const AutosaveOffer& o : offers)
    if (pictures.asked.insert(o.file).second) wanted.push_back({o.file, o.shown_graph});
  if (wanted.empty()) return;
  auto [tx, rx] = make_channel<TemplatePreviewBatch>();
  // The receiver is kept only when the starter took the job; otherwise there would be nothing to
  // wait for.
  if (pictures.starter(std::move(wanted), std::move(tx), ctx)) pictures.receiver.emplace(std::move(rx));
}

// "Last changed {when} · Graphs: {names}".
std::string offer_details(const AutosaveOffer& o) {
  std::string text = std::string(tr("Last changed")) + " " + local_minute_text(o.written);
  // Without graph names the separator dot is left out too.
  if (o.graphs.empty()) return text;
  return text + " \u00b7 " + graphs_text(o.graphs);
}

// The unsaved work earlier runs left, each with its picture, what tells it
// apart, and Restore and Discard.
void autosave_offers_rows(tk::Ui& col, bool enabled, OlvenicApp& app) {
  if (app.autosave.offers.empty()) return;
  const ThemeColors colors = theme_colors(col.ctx());
  autosave_pictures_step(col.ctx(), app.autosave.offers);
  tk::strong(col, tr("Unsaved work from an earlier session"));
  // A click copies its offer and is acted on after the loop, because restoring or discarding can
  // change the very list the loop walks through.
  std::optional<AutosaveOffer> restore;
  std::optional<AutosaveOffer> discard;
  col.add_enabled(enabled, [&](tk::Ui& u) {
    for (const AutosaveOffer& o : app.autosave.offers) {
      // The rows reuse the ids "picture", "restore" and "discard"; the archive's path as scope
      // keeps them apart between rows.
      const tk::IdScope scope(u, o.file.string());
      u.horizontal([&](tk::Ui& row) {
        const tk::Response shown = row.allocate_response_with_id({kOfferPictureSide, kOfferPictureSide},
                                                                 row.make_id("picture"), tk::Sense::hover());
        set_accessible_label(row.ctx(), shown, AccessRole::Image, tr("Picture"));
        const tk::Rect picture = shown.rect;
        const AutosavePictures& pictures = autosave_pictures();
        if (auto found = pictures.textures.find(o.file.string()); found != pictures.textures.end())
          row.painter().image(found->second, picture, tk::Rect{{0.f, 0.f}, {1.f, 1.f}}, tk::Color32::white());
        else
          row.painter().circle_filled(picture.center(), kOfferPictureSide * 0.4f, colors.colors[slot::widget_fill]);
        row.vertical([&](tk::Ui& text) {
          // Work whose package has no path yet says so in place of one.
          const std::string where = o.package_path ? *o.package_path : std::string(tr("never saved"));
          tk::label(text, short_text(o.name), tk::TextStyle::body(), colors.colors[slot::text_strong]);
          tk::label(text, short_text(where), tk::TextStyle::body(), colors.colors[slot::text_muted]);
          tk::label(text, offer_details(o), tk::TextStyle::body(), colors.colors[slot::text_muted]);
          text.horizontal([&](tk::Ui& buttons) {
            if (tk::Button{.text = tr("Restore"), .id = buttons.make_id("restore")}.show(buttons).primary_clicked())
              restore = o;
            if (tk::Button{.text = tr("Discard"), .id = buttons.make_id("discard")}.show(buttons).primary_clicked())
              discard = o;
          });
        });
      });
      u.add_space(4.f);
    }
  });
  col.add_space(8.f);
  if (restore) {
    // A failed restore raises an error toast and leaves Home open, so the other offers and the
    // samples stay in reach.
    if (auto r = restore_autosave(app.autosave, app.session, *restore); !r)
      push_toast(app.messages, app.session, std::string(tr("Couldn't open")) + ": " + r.error(), true);
    else if (app.autosave.offers.empty())
      app.ui_state.windows.home = false;  // the others stay offered until each is answered
  }
  if (discard) discard_autosave(app.autosave, *discard);
}

// A clicked sample is just recorded in `picked` for the caller to act on. Restoring, discarding
// and opening a recent package are carried out here, each after its rows are drawn.
void home_welcome_column(tk::Ui& col, bool enabled, OlvenicApp& app, std::optional<PickedTemplate>& picked) {
  const ThemeColors colors = theme_colors(col.ctx());
  sized_strong_text(col, tr("Welcome to Olvenic"), 18.f, colors.colors[slot::text_strong]);
  tk::label(col,
            tr("Build tileable materials from noises, patterns and filters, see them live in 2D and 3D, and export "
               "the maps for any engine."),
            tk::TextStyle::body(), colors.colors[slot::text_muted]);
  col.add_space(8.f);
  autosave_offers_rows(col, enabled, app);
  tk::strong(col, tr("Samples"));
  col.horizontal_wrapped([&](tk::Ui& row) { template_cards(row, enabled, colors, picked); });
  col.add_space(8.f);
  tk::strong(col, tr("Recent"));
  const std::vector<std::string>& recent = app.ui_state.recent;
  if (recent.empty()) {
    tk::label(col, tr("No recent packages"), tk::TextStyle::body(), colors.colors[slot::text_muted]);
    return;
  }
  std::optional<std::string> clicked;
  // With 9 recent packages the first 6 are listed, with 2 both are.
  const std::size_t shown = std::min(recent.size(), kRecentShown);
  col.add_enabled(enabled, [&](tk::Ui& u) {
    for (std::size_t i = 0; i < shown; ++i)
      if (link_text(u, recent[i]).primary_clicked()) clicked = recent[i];
  });
  // Opening reorders the list: the path was copied first.
  if (clicked) {
    open_recent_package(app, *clicked);
    app.ui_state.windows.home = false;
  }
}

}  // namespace home_window_detail

using namespace home_window_detail;

namespace home_window_detail {
// Declared ahead because home_window_body calls it, while its definition stands at the end of the
// file.
void home_columns(tk::Ui& ui, bool enabled, OlvenicApp& app, std::uint8_t gate, std::optional<PickedTemplate>& picked);
}  // namespace home_window_detail

// Kept per thread like the autosave pictures, so the step that fills it and the cards that read it
// have to run on the same thread.
TemplatePreviewCache& template_preview_cache() {
  thread_local TemplatePreviewCache cache;
  return cache;
}

// Has to be called before the first sample card is drawn: the first cache step marks the cache as
// started even without a starter, and a later one is then not consulted.
void set_template_preview_starter(TemplatePreviewStarter starter) { preview_starter() = std::move(starter); }

// May be set at any time, as the step looks at it anew whenever it is not waiting, but it has to
// happen on the drawing thread.
void set_autosave_picture_starter(AutosavePictureStarter starter) { autosave_pictures().starter = std::move(starter); }

std::string local_minute_text(std::filesystem::file_time_type time) {
  // File times count on a clock of their own, so the time is moved to the system clock and then
  // cast to that clock's duration, the only form to_time_t takes.
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(time)));
  std::tm local{};
  // The reentrant call writes to `local` rather than to a buffer shared between threads. A time it
  // can't convert is shown as "?".
  if (::localtime_r(&t, &local) == nullptr) return "?";
  // With a four-digit year the text is 16 characters plus the terminator, well within 32.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// Starts the worker on the first call and afterwards polls for its single batch without blocking.
// Once that has been handled, or if no worker started, a call returns at once.
void template_preview_cache_step(tk::Context& ctx) {
  TemplatePreviewCache& cache = template_preview_cache();
  if (!cache.started) {
    // Set before the attempt, so that a missing or refusing starter isn't tried again every frame.
    cache.started = true;
    if (preview_starter()) {
      auto [tx, rx] = make_channel<TemplatePreviewBatch>();
      if (preview_starter()(std::move(tx), ctx)) cache.receiver.emplace(std::move(rx));
    }
  }
  if (!cache.receiver) return;
  Received<TemplatePreviewBatch> got = cache.receiver->try_recv();
  if (got.status == RecvStatus::Empty) return;
  if (got.value) {
    for (const TemplatePreview& p : *got.value) {
      auto image = tk::ImageData::from_unmultiplied_rgba(kTemplatePreviewSide, kTemplatePreviewSide, p.rgba);
      // A sample whose pixels or texture fail is left out of the map and keeps its placeholder
      // disc.
      if (!image) continue;
      auto texture = ctx.load_texture("tpl-" + p.id, std::move(*image));
      if (texture) cache.textures.insert_or_assign(p.id, *texture);
    }
  }
  // One batch, or a worker that ended without one: no more waiting.
  cache.receiver.reset();
}

void template_cards(tk::Ui& ui, bool enabled, const ThemeColors& colors, std::optional<PickedTemplate>& picked) {
  tk::Context& ctx = ui.ctx();
  for (const GraphTemplate& t : GRAPH_TEMPLATES) {
    // These two get no card here, though the New graph window still lists them among its
    // templates.
    if (t.id == "empty" || t.id == "pbr") continue;
    ui.add_enabled(enabled, [&](tk::Ui& u) {
      const tk::Response card = u.allocate_response_with_id(kCardSize, u.make_id("template-card").with(t.id),
                                                            tk::Sense::clicks());
      set_accessible_label(ctx, card, AccessRole::ListItem, t.label);
      ctx.access_node(card.id).enabled = enabled;
      const tk::Painter p = u.painter();
      if (enabled && card.hovered) p.rect_filled(card.rect, tk::CornerRadius::same(6.f), colors.colors[slot::hover_fill]);
      const tk::Rect image = tk::Rect::from_min_size(card.rect.min + tk::Vec2{6.f, 4.f}, {kCardImageSide, kCardImageSide});
      // Called for each card, which costs little once the batch is in. Stepping before the lookup
      // lets a batch that has just arrived show in this same frame.
      template_preview_cache_step(ctx);
      const TemplatePreviewCache& cache = template_preview_cache();
      if (auto found = cache.textures.find(t.id); found != cache.textures.end())
        p.image(found->second, image, tk::Rect{{0.f, 0.f}, {1.f, 1.f}}, tk::Color32::white());
      else
        p.circle_filled(image.center(), kPlaceholderRadius, colors.colors[slot::widget_fill]);
      const tk::Color32 text_color = colors.colors[enabled ? slot::text : slot::text_muted];
      auto galley = ctx.layout(tr(t.label), tk::FontId{11.f, tk::FontFamily::Proportional}, text_color, 90.f);
      // Centres the label under the picture: one 50 wide in the 92 wide card starts at 46 - 25 =
      // 21 from the card's left edge.
      p.galley({card.rect.center().x - galley->size.x * 0.5f, image.max.y + 6.f}, galley);
      // The strings are copied, so the pick doesn't depend on the table or on this frame's
      // widgets.
      if (enabled && card.primary_clicked()) picked = PickedTemplate{std::string(t.id), std::string(t.label)};
    });
  }
}

void home_window_body(tk::Ui& ui, bool enabled, OlvenicApp& app, std::uint8_t gate,
                      std::optional<PickedTemplate>& picked) {
  // Offers of unsaved work can make the contents taller than the screen
  // (the window fits them up to its height): they scroll then, so that the
  // samples and recent packages below stay in reach. Contents that fit are
  // laid out as they are, without the frame of lag a scroll area's height
  // has.
  const float bottom = ui.ctx().screen_rect().max.y - ui.style().spacing.window_margin.bottom;
  // The room from the top of the contents to the screen's bottom, less the window's margin. On an
  // 800 high screen with a margin of 12 and contents starting at 60 it is 728. The floor of 120
  // keeps a usable strip when the window sits low.
  const float limit = std::max(120.f, bottom - ui.max_rect().min.y);
  // The height measured in the previous frame, kept in the context between frames. It starts at 0,
  // so the first frame takes the plain layout and measures it.
  float& height = ui.ctx().data().get_or_insert_with<float>(ui.make_id("home-body-height"), [] { return 0.f; });
  if (height <= limit) {
    ui.vertical([&](tk::Ui& body) {
      home_columns(body, enabled, app, gate, picked);
      height = body.min_rect().height();
    });
    return;
  }
  tk::ScrollArea area{.id_salt = "home-body", .name = "Home", .max_height = limit};
  // Stores the full height of the contents, not the visible part. Once offers are answered and the
  // contents fit again, the next frame returns to the plain layout.
  height = area.show(ui, [&](tk::Ui& body) { home_columns(body, enabled, app, gate, picked); }).content_size.y;
}

void home_window_detail::home_columns(tk::Ui& ui, bool enabled, OlvenicApp& app, std::uint8_t gate,
                                      std::optional<PickedTemplate>& picked) {
  ui.horizontal([&](tk::Ui& row) {
    tk::Rect column = row.available_rect();
    // Narrows the free area to the fixed width, so that the actions can't spread into the welcome
    // column.
    column.max.x = column.min.x + kActionsColumnWidth;
    tk::Ui actions = row.child_in(column, tk::Layout::top_down());
    home_actions_column(actions, enabled, app, gate);
    // Has to come before advance_past, which reads the column's extent: the separator then stands
    // at the same place even if the buttons are narrower.
    actions.set_min_width(kActionsColumnWidth);
    row.advance_past(actions.min_rect());
    // The separator runs the height of the taller column.
    const tk::Response sep = tk::separator(row);
    row.vertical([&](tk::Ui& col) { home_welcome_column(col, enabled, app, picked); });
    // Drawn last, since the row's bottom edge is known only after both columns have been laid out.
    const float x = sep.rect.center().x;
    row.painter().line_segment({x, sep.rect.min.y}, {x, row.min_rect().max.y},
                              row.style().visuals.widgets.noninteractive.bg_stroke);
  });
}

}  // namespace olv::gui
