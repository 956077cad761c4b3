#include "gui/shell/title_bar_row.hpp"

#include <array>

#include "gui/i18n/i18n.hpp"
#include "gui/shell/menus.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/shell_sdl/frame.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/window/title_bar.hpp"

namespace olv::gui {

namespace tk = vrell::tk;
using vrell::WindowButton;

namespace title_bar_row_detail {

constexpr float kRowInset = 6.f;

constexpr WindowButtonLook kMinimize{"\uE32A", "Minimize"};
constexpr WindowButtonLook kMaximize{"\uE45E", "Maximize"};
constexpr WindowButtonLook kClose{"\uE4F6", "Close"};

// The interface table has no rows for two of the button names; their
// Arabic hover texts live here.
constexpr std::pair<std::string_view, std::string_view> kArabicButtonTexts[] = {
    {"Minimize", "\u062a\u0635\u063a\u064a\u0631"},  // تصغير
    {"Maximize", "\u062a\u0643\u0628\u064a\u0631"},  // تكبير
};

}  // namespace title_bar_row_detail

const WindowButtonLook& window_button_look(WindowButton kind) {
  using namespace title_bar_row_detail;
  switch (kind) {
    case WindowButton::Minimize: return kMinimize;
    case WindowButton::Maximize: return kMaximize;
    case WindowButton::Close: break;
  }
  return kClose;
}

std::string_view window_button_hover_text(WindowButton kind) {
  const std::string_view label = window_button_look(kind).label;
  const std::string_view shown = tr(label);
  if (shown == label && arabic_active())
    for (const auto& [english, arabic] : title_bar_row_detail::kArabicButtonTexts)
      if (english == label) return arabic;
  return shown;
}

void window_buttons(tk::Ui& ui, tk::Frame& frame, std::span<const WindowButton> kinds,
                    const std::function<void()>& request_close) {
  for (const WindowButton kind : kinds) {
    const WindowButtonLook& look = window_button_look(kind);
    const tk::Response r = olv::gui::icon_button(ui, look.glyph, window_button_hover_text(kind), kWindowButtonSize, false);
    set_accessible_label(ui.ctx(), r, AccessRole::Button, look.label);
    if (!r.primary_clicked()) continue;
    switch (kind) {
      case WindowButton::Minimize:
        frame.send(tk::vc::Minimized{true});
        break;
      case WindowButton::Maximize:
        // Read at the click, so a maximise done by the desktop is followed.
        frame.send(tk::vc::Maximized{!frame.info().maximized});
        break;
      case WindowButton::Close:
        if (request_close) request_close();
        break;
    }
  }
}

void menu_bar_row(tk::Ui& ui, AppShell& app, tk::Frame& frame, const std::optional<vrell::ButtonLayout>& layout) {
  const tk::Rect panel = ui.max_rect();
  if (layout) vrell::TitleBar{panel}.show(ui, frame);
  const auto request_close = [&app] {
    if (app.hooks.close_window) app.hooks.close_window(app);
  };
  tk::Ui row = ui.child_in({{panel.min.x + title_bar_row_detail::kRowInset, panel.min.y},
                            {panel.max.x - title_bar_row_detail::kRowInset, panel.max.y}},
                           tk::Layout::left_to_right());
  tk::menu_bar(row, [&](tk::Ui& bar) {
    if (layout) window_buttons(bar, frame, layout->left, request_close);
    for (std::string_view title : MAIN_MENU_TITLES) main_menu_button(app, bar, title);
    if (layout && !layout->right.empty()) {
      // Right to left from the row's end: the reversed group reads in its
      // configured order, its last button at the right edge.
      bar.right_to_left([&](tk::Ui& right) {
        // A kind occurs once in a layout: at most three.
        std::array<WindowButton, 3> reversed{};
        std::size_t n = 0;
        for (auto it = layout->right.rbegin(); it != layout->right.rend() && n < reversed.size(); ++it)
          reversed[n++] = *it;
        window_buttons(right, frame, std::span(reversed.data(), n), request_close);
      });
    }
  });
}

}  // namespace olv::gui
