#include "vrell-libs/window/title_bar.hpp"

#include <algorithm>

namespace vrell {

namespace {

// The press that went down on the title bar, by its start time, and
// whether it has started its window move. The region reports the press as
// down on it for as long as the button is held, so the flag keeps it to one
// move per press.
struct TitleBarPress {
  double start = 0.0;
  bool moved = false;
};

bool primary_double_click_released(const tk::PointerState& pointer) {
  return std::ranges::any_of(pointer.button_events(), [](const tk::PointerButtonRecord& r) {
    return !r.pressed && r.button == tk::PointerButton::Primary && r.click_count == 2;
  });
}

// Past the point where the current press could still be a click, with no
// press or click in this frame to say otherwise.
bool decidedly_dragging(const tk::PointerState& pointer) {
  const bool down_or_released = pointer.any_down() || pointer.any_released();
  const bool any_click = std::ranges::any_of(pointer.button_events(), [](const auto& r) { return r.click; });
  return down_or_released && !pointer.any_pressed() && !pointer.could_be_click() && !any_click;
}

}  // namespace

tk::Id TitleBar::region_id(const tk::Ui& holder) { return holder.id().with("title-bar"); }

tk::Id TitleBar::press_memory_id(const tk::Ui& holder) { return region_id(holder).with("title-bar-press"); }

tk::Response TitleBar::show(tk::Ui& ui, tk::Frame& frame) const {
  // Clicks only: the bar neither takes drags from other widgets nor the
  // keyboard focus.
  const tk::Response r = ui.interact(rect, region_id(ui), tk::Sense{true, false, false});
  tk::Context& ctx = ui.ctx();
  // Not a button for assistive technology: the menus and window buttons
  // over it are what it reads.
  ctx.describe_widget(r, tk::AccessRole::Group, "");
  const tk::Id memory = press_memory_id(ui);
  const tk::ViewportInfo& info = frame.info();
  if (info.fullscreen) {
    ctx.data().remove<TitleBarPress>(memory);
    return r;
  }
  const tk::PointerState& pointer = ctx.input().pointer();
  if (r.any_clicked() && primary_double_click_released(pointer)) frame.send(tk::vc::Maximized{!info.maximized});
  const std::optional<double> start = pointer.press_start_time();
  if (!start) return r;
  TitleBarPress* press = ctx.data().get<TitleBarPress>(memory);
  if (r.is_pointer_button_down_on && (press == nullptr || press->start != *start)) {
    ctx.data().insert(memory, TitleBarPress{*start});
    press = ctx.data().get<TitleBarPress>(memory);
  }
  // Only the press that began on the bar moves the window (also once the
  // pointer has left the bar), and only once.
  if (press != nullptr && press->start == *start && !press->moved && decidedly_dragging(pointer)) {
    press->moved = true;
    frame.send(tk::vc::StartDrag{});
  }
  return r;
}

}  // namespace vrell
