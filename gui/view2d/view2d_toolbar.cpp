// The 2D view's toolbar and the preview size menu it starts with.
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "engine/session.hpp"
#include "gui/graph/node_title.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/file_dialogs.hpp"
#include "gui/view2d/view2d.hpp"
#include "gui/widgets/preview_size.hpp"
#include "gui/widgets/shared_helpers.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace view2d_toolbar_detail {

constexpr float kIconSize = 20.0f;
constexpr std::string_view kTileGlyph = "\xEE\x8A\x96";       // U+E296
constexpr std::string_view kHistogramGlyph = "\xEE\x85\x90";  // U+E150
constexpr std::string_view kFitGlyph = "\xEE\x87\x90";        // U+E1D0
constexpr std::string_view kSaveGlyph = "\xEE\x88\x8C";       // U+E20C

// `value` goes into the command and is compared with the session's channel; `label` is shown on
// the button.
struct Chip {
  std::string_view value;
  std::string_view label;
};
constexpr std::array<Chip, 5> kChannelChips{
    {{"rgba", "RGBA"}, {"r", "R"}, {"g", "G"}, {"b", "B"}, {"a", "A"}}};

// Sends an argument object with one entry, so a click asks for a change to one setting and names
// no other. The command's result is dropped; the toolbar reads the session again on the next
// frame.
void send_view2d(OlvenicApp& app, std::string_view key, Json value) {
  JsonObject args;
  args.insert_or_assign(key, std::move(value));
  (void)run_document_command(app.shell, "view.2d", Json(std::move(args)));
}

// Asks for a file to save the shown image in; nothing when none is shown.
void save_shown_image(OlvenicApp& app) {
  // Held by value, so the image can be moved into the dialog's purpose at the end.
  View2dImage shown = app.session.view_2d_image();
  if (!shown.image) return;
  const PackageState& p = app.session.package;
  // The graph index is checked before it is used. Without a node, an active graph or a match, the
  // pointer stays null and the suggested name becomes "image.png".
  const Node* node = shown.node && p.active_graph < p.document.graphs.size()
                         ? p.document.graphs[p.active_graph].find_node(*shown.node)
                         : nullptr;
  std::string name = node != nullptr ? node_title(p.document, *node) : std::string("image");
  name += ".png";
  vrell::FileDialogRequest request(vrell::FileDialogKind::SaveFile);
  request.file_name = std::move(name);
  request = file_dialog_add_filter(std::move(request), "PNG", {"png"});
  request = file_dialog_add_filter(std::move(request), "OpenEXR", {"exr"});
  request = file_dialog_add_filter(std::move(request), "TGA", {"tga"});
  // Read before the image is moved: the braces below evaluate left to right, so asking there would
  // query an image already moved from.
  const bool colour = shown.image->color();
  // The picture travels with the request, so what gets written is the image taken at the click,
  // even if the view changes while the dialog is open.
  FileDialogPurpose purpose{FileDialogPurpose::SaveImage{std::make_shared<const Image>(std::move(*shown.image)), colour}};
  request_file_dialog(app, std::move(request), std::move(purpose));
}

}  // namespace view2d_toolbar_detail

// `size` starts as the shown value and comes back as the pick. True means a choice was made and
// its command issued; otherwise nothing is sent.
bool preview_size_popup(OlvenicApp& app, tk::Ui& popup, std::uint32_t shown) {
  std::uint32_t size = shown;
  if (!preview_size_choices(popup, size)) return false;
  JsonObject args;
  args.insert_or_assign("size", Json(size));
  (void)run_document_command(app.shell, "view.previewSize", Json(std::move(args)));
  return true;
}

void preview_size_menu(OlvenicApp& app, tk::Ui& ui) {
  // The shown value follows the session on the next frame.
  const std::uint32_t current = app.session.preview_size.value_or(0);
  tk::ComboBox box;
  // The name is the box's tooltip: beside it, it would crowd the toolbar.
  box.id_salt = "preview_resolution";
  box.accessible_name = "Preview resolution";
  box.width = 85.0f;
  box.selected_text = preview_size_text(current);
  const tk::Response shown = box.show(ui, [&](tk::Ui& popup) { preview_size_popup(app, popup, current); });
  tk::on_hover_text(ui, shown, tr("Preview size while editing"));
}

void view2d_toolbar(OlvenicApp& app, tk::Ui& ui) {
  using namespace view2d_toolbar_detail;
  preview_size_menu(app, ui);
  // Copies: a command below may change the state while the row draws.
  const std::string channel = app.session.package.view_2d.channel;
  const bool tiled = app.session.package.view_2d.tiled;
  const bool histogram = app.session.package.view_2d.histogram;
  // A chip is lit when its value equals the copied channel, so at most one is. Clicking the lit
  // chip sends the same value again.
  for (const Chip& chip : kChannelChips)
    if (chip_toggle(ui, chip.label, channel == chip.value).primary_clicked())
      send_view2d(app, "channel", Json(std::string(chip.value)));
  tk::separator(ui);
  if (gui::icon_button(ui, kTileGlyph, tr("Tile 3x3"), kIconSize, tiled).primary_clicked())
    send_view2d(app, "tiled", Json(!tiled));
  if (gui::icon_button(ui, kHistogramGlyph, tr("Histogram"), kIconSize, histogram).primary_clicked())
    send_view2d(app, "histogram", Json(!histogram));
  // A reference, unlike the copies above: the camera is interface state, written directly without
  // a document command.
  ImageCamera& camera = app.ui_state.image_camera;
  // Fit and 1:1 write the same values except for the last flag, which is true here and false
  // there. The button is lit from `camera.fit`, read before a click can change it.
  if (gui::icon_button(ui, kFitGlyph, tr("Fit"), kIconSize, camera.fit).primary_clicked())
    camera = ImageCamera{1.0f, {0.0f, 0.0f}, true};
  tk::Button actual;
  actual.text = "1:1";
  const tk::Response one = actual.show(ui);
  tk::on_hover_text(ui, one, tr("Actual pixels"));
  if (one.primary_clicked()) camera = ImageCamera{1.0f, {0.0f, 0.0f}, false};
  if (gui::icon_button(ui, kSaveGlyph, tr("Save image..."), kIconSize, false).primary_clicked()) save_shown_image(app);
}

}  // namespace olv::gui
