#include "vrell-libs/update/update_windows.hpp"

#include "vrell-libs/toolkit/widgets/frames.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/update/dialog_frame.hpp"
#include "vrell-libs/update/version.hpp"

namespace vrell::update {

namespace update_windows_detail {

using tk::Ui;

constexpr float kScrollMax = 160.f;

void text_label(Ui& ui, std::string text, float size, tk::Color32 color, bool strong = false,
                bool selectable = false, std::string_view id = {}) {
  tk::Label l;
  l.text = std::move(text);
  l.style = dialog_text(size, strong);
  l.color = color;
  l.selectable = selectable;
  if (!id.empty()) l.id = ui.make_id(id);
  l.show(ui);
}

// A spinner, then the text, in one row.
void busy_row(Ui& ui, std::string text, float size, tk::Color32 color) {
  ui.horizontal([&](Ui& row) {
    tk::spinner(row);
    text_label(row, std::move(text), size, color);
  });
}

// A selectable text in its own scroll area of at most 160 points.
void scrolled_text(Ui& ui, std::string_view salt, std::string_view name, std::string text, float size,
                   tk::Color32 color) {
  tk::ScrollArea area;
  area.id_salt = std::string(salt);
  area.name = name;
  area.max_height = kScrollMax;
  // The text's id is the salt's under the area's own, apart from the area's.
  area.show(ui, [&](Ui& inner) {
    inner.push_id("text");
    text_label(inner, std::move(text), size, color, false, true, salt);
  });
}

// The "What's new" link: true when clicked.
bool whats_new_link(Ui& ui, const DialogPalette& palette, const UpdateTextFn& text_fn) {
  const std::string caption = text_fn("What's new", {});
  auto g = ui.painter().layout(caption, tk::FontId{11.5f, tk::FontFamily::Proportional}, palette.text);
  const tk::Response r = ui.allocate_response_with_id(g->size, ui.make_id("vrell_update.whats_new"), tk::Sense::clicks());
  const tk::Painter p = ui.painter();
  p.galley(r.rect.min, g);
  const float y = r.rect.max.y - 0.5f;
  p.line_segment({r.rect.min.x, y}, {r.rect.max.x, y}, tk::Stroke{1.f, palette.accent});
  if (r.has_focus) p.rect_stroke(r.rect.expand(2.f), {}, tk::Stroke{2.f, palette.text}, tk::StrokeKind::Outside);
  if (r.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  ui.ctx().describe_widget(r, tk::AccessRole::Button, caption);
  return r.primary_clicked();
}

}  // namespace update_windows_detail

StatusWindowAnswer update_status_window(const AppIdentity& identity, std::string_view version,
                                        const UpdateTextFn& text_fn, tk::Context& ctx, const UpdateStatus& status) {
  using namespace update_windows_detail;
  using Kind = UpdateStatus::Kind;
  if (status.kind == Kind::Idle) return StatusWindowAnswer::None;
  StatusWindowAnswer answer = StatusWindowAnswer::None;
  if (status.kind != Kind::Updated && modal_backdrop(ctx)) answer = StatusWindowAnswer::Close;
  if (consume_dialog_escape(ctx)) answer = StatusWindowAnswer::Close;
  const DialogPalette palette = dialog_palette(ctx, identity.accent);
  const std::string app(identity.display_name);
  const std::string subtitle = "v" + std::string(version);

  DialogWindow{tk::Id::of("vrell_update.status_window")}.show(ctx, palette, [&](Ui& ui) {
    if (update_dialog_header(ui, identity, palette, text_fn, false, subtitle)) answer = StatusWindowAnswer::Close;
    ui.add_space(8.f);
    switch (status.kind) {
      case Kind::Idle: break;
      case Kind::Checking: busy_row(ui, text_fn("Checking for updates…", {}), 12.5f, palette.text); break;
      case Kind::UpToDate:
        text_label(ui, text_fn("{app} {version} is the newest version available.", {{"app", app}, {"version", std::string(version)}}),
                   12.5f, palette.weak_text);
        break;
      case Kind::CheckFailed:
        text_label(ui, text_fn("Could not check for updates.", {}), 12.5f, palette.warning_text, true);
        scrolled_text(ui, "vrell_update.status.detail", "Details", status.text, 12.f, palette.weak_text);
        text_label(ui, text_fn("All releases are listed at {url}", {{"url", release_list_page(identity.repository)}}),
                   11.5f, palette.weak_text);
        break;
      case Kind::Installing: busy_row(ui, text_fn("Installing update…", {}), 12.5f, palette.text); break;
      case Kind::Installed:
        text_label(ui, text_fn("The update is installed. Close {app} to finish; it restarts by itself.", {{"app", app}}),
                   12.5f, palette.text);
        break;
      case Kind::LauncherManaged:
        text_label(ui,
                   text_fn("{app} {version} follows the version chosen in the launcher, so it does not update itself.",
                           {{"app", app}, {"version", std::string(version)}}),
                   12.5f, palette.weak_text);
        break;
      case Kind::Updated:
        text_label(ui, text_fn("{app} updated to {version}.", {{"app", app}, {"version", status.text}}), 12.5f,
                   palette.text);
        break;
      case Kind::InstallFailed:
        scrolled_text(ui, "vrell_update.status.reason", "Reason",
                      text_fn("The update could not be installed: {reason}", {{"reason", status.text}}), 12.5f,
                      palette.warning_text);
        break;
    }
    if (status.kind == Kind::Checking) return;
    ui.add_space(10.f);
    dialog_separator(ui, palette);
    ui.add_space(8.f);
    ui.scope(tk::Layout::right_to_left(tk::Align::Center), [&](Ui& row) {
      if (DialogButton{"OK", DialogButtonKind::Primary, {65.f, 26.f}}.show(row, palette, text_fn))
        answer = StatusWindowAnswer::Close;
      if (status.kind == Kind::CheckFailed || status.kind == Kind::InstallFailed) {
        if (DialogButton{"Check Again", DialogButtonKind::Secondary, {100.f, 26.f}}.show(row, palette, text_fn))
          answer = StatusWindowAnswer::CheckAgain;
      } else if (status.kind == Kind::Installed) {
        if (DialogButton{"Restart to Update", DialogButtonKind::Secondary, {130.f, 26.f}}.show(row, palette, text_fn))
          answer = StatusWindowAnswer::RestartToUpdate;
      }
    });
  });
  return answer;
}

OfferWindowAnswer update_offer_window(UpdateOffer& offer, tk::Context& ctx) {
  using namespace update_windows_detail;
  if (!offer.open) return OfferWindowAnswer::Close;
  OfferWindowAnswer answer = OfferWindowAnswer::None;
  (void)modal_backdrop(ctx);  // a click beside the window does nothing
  if (consume_dialog_escape(ctx)) answer = OfferWindowAnswer::Close;
  const AppIdentity& identity = *offer.identity;
  const UpdateTextFn& text_fn = offer.text_fn;
  const DialogPalette palette = dialog_palette(ctx, identity.accent);
  const std::string offered =
      offer.release.version ? to_string(*offer.release.version) : offer.release.tag_name;
  const std::string subtitle = text_fn("v{from} to {to}", {{"from", offer.from_version}, {"to", offered}});

  DialogWindow{tk::Id::of("vrell_update.offer_window")}.show(ctx, palette, [&](Ui& ui) {
    if (update_dialog_header(ui, identity, palette, text_fn, true, subtitle)) answer = OfferWindowAnswer::Close;
    ui.add_space(8.f);
    std::optional<std::string> notice = offer.plain_notice;
    if (!notice && offer.template_notice) notice = offer.template_notice->translate(text_fn);
    if (notice) {
      tk::BoxFrame frame;
      frame.fill = palette.warning_fill;
      frame.stroke = tk::Stroke{1.f, palette.warning_text};
      frame.inner_margin = tk::Margin{10.f, 10.f, 6.f, 6.f};
      frame.show(ui, [&](Ui& inner) {
        inner.set_min_width(inner.available_width());
        tk::ScrollArea area;
        area.id_salt = "vrell_update.offer.notice";
        area.name = "Notice";
        area.max_height = kScrollMax;
        area.show(inner, [&](Ui& s) { text_label(s, std::move(*notice), 12.f, palette.warning_text); });
      });
      ui.add_space(4.f);
    }
    if (offer.installing) {
      busy_row(ui, text_fn("Downloading and installing update…", {}), 12.f, palette.text);
    } else {
      text_label(ui,
                 text_fn("{app} {version} is available with the latest features and bug fixes.",
                         {{"app", std::string(identity.display_name)}, {"version", offered}}),
                 12.5f, palette.weak_text);
    }
    ui.add_space(10.f);
    dialog_separator(ui, palette);
    ui.add_space(8.f);
    ui.row_centered(26.f, [&](Ui& row) {
      if (whats_new_link(row, palette, text_fn) && is_safe_web_link(offer.release.html_url))
        ctx.open_url(offer.release.html_url);
      row.scope(tk::Layout::right_to_left(tk::Align::Center), [&](Ui& buttons) {
        if (offer.installing) {
          DialogButton dismiss{"Dismiss", DialogButtonKind::Secondary, {72.f, 26.f}, true};
          if (dismiss.show(buttons, palette, text_fn)) answer = OfferWindowAnswer::Close;
          return;
        }
        if (offer.can_self_update || offer.installed) {
          const std::string_view caption = offer.installed ? "Restart to Update" : "Update and Restart";
          if (DialogButton{caption, DialogButtonKind::Primary, {140.f, 26.f}}.show(buttons, palette, text_fn))
            answer = OfferWindowAnswer::Update;
        } else if (DialogButton{"Download", DialogButtonKind::Primary, {90.f, 26.f}}.show(buttons, palette, text_fn)) {
          answer = OfferWindowAnswer::Download;
        }
        if (DialogButton{"Later", DialogButtonKind::Secondary, {65.f, 26.f}}.show(buttons, palette, text_fn))
          answer = OfferWindowAnswer::Close;
      });
    });
  });
  if (answer == OfferWindowAnswer::Close) offer.open = false;
  return answer;
}

}  // namespace vrell::update
