#pragma once
// The interface through which the dock renderer asks the application about
// its panels, and the dock style; panels draw into the GUI toolkit's `Ui`.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/ui/docking/tree.hpp"

namespace vrell {

// A rectangle computed while drawing: min and max corners, in points.
struct ScreenRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  float width() const noexcept { return max_x - min_x; }
  float height() const noexcept { return max_y - min_y; }
  bool operator==(const ScreenRect&) const = default;
};
struct Point {
  float x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
// Finite, width and height above 0 and at most 1,000,000.
bool usable(const ScreenRect& r) noexcept;
// Inclusive on all four sides.
bool contains(const ScreenRect& r, Point p) noexcept;

// Colours, fonts and strokes are the GUI toolkit's (premultiplied 8-bit
// sRGBA colours).
using Color32 = tk::Color32;
using FontId = tk::FontId;
using Stroke = tk::Stroke;

// Displayable text: plain, or rich with its own font, colour and style.
struct WidgetText {
  std::string text{};
  bool rich = false;
  std::optional<FontId> font{};
  std::optional<Color32> color{};
  bool strong = false;
  bool italics = false;
  bool underline = false;
  bool operator==(const WidgetText&) const = default;
};

inline WidgetText plain_text(std::string s) {
  WidgetText w;
  w.text = std::move(s);
  return w;
}

// Minimum width, minimum height, maximum width, maximum height, in points.
struct SizeLimits {
  float min_w = 0, min_h = 0, max_w = 1000000.0f, max_h = 1000000.0f;
  bool operator==(const SizeLimits&) const = default;
};

// How the dock looks and which optional behaviours it offers. Built each
// frame from the toolkit's visuals (`from_visuals`); the host may change any
// field before drawing. A style that breaks an invariant (`is_valid`) draws
// nothing.
struct DockStyle {
  FontId font{12.0f, tk::FontFamily::Proportional};

  std::string float_panel_label = "Float Panel";
  std::string close_panel_label = "Close Panel";
  std::string move_to_group_label = "Move Panel to Group";
  std::string panels_label = "Panels";
  std::string resize_panels_label = "Resize panels";
  std::string resize_window_label = "Resize panel window";
  std::string move_tab_group_label = "Move tab group";
  std::string close_tab_group_label = "Close Tab Group";
  std::string minimize_label = "Minimize";
  std::string expand_label = "Expand";
  std::string float_tab_group_label = "Float Tab Group";
  std::string move_group_to_label = "Move Group To";
  std::string auto_collapse_label = "Auto-Collapse Iconic Panels";
  std::string move_column_label = "Move panel column";
  std::string collapse_to_icons_label = "Collapse to Icons";
  std::string expand_panels_label = "Expand Panels";
  std::string collapse_column_label = "Collapse column to icons";
  std::string expand_column_label = "Expand column";
  std::string move_window_label = "Move panel window";
  std::string close_window_label = "Close panel window";
  std::string close_others_label = "Close Other Panels in Group";
  std::string maximize_frame_label = "Maximize Frame";
  std::string restore_frame_label = "Restore Frame Size";
  std::string undock_hint_label = "Hold {key} to undock";

  Color32 panel_fill;
  Color32 tab_bar_fill;
  Color32 active_fill;
  Color32 text_color;
  Color32 weak_text_color;
  Color32 accent_color;
  Color32 window_fill;
  Color32 dim_fill;

  Stroke separator_stroke;
  Stroke window_stroke;
  Stroke column_border;  // around each dock column; width 0 draws none
  Color32 bar_fill;       // the bar across the top of each dock column

  float tab_bar_height = 26.0f;
  float splitter_width = 4.0f;
  std::optional<float> column_gap;
  float min_panel_size = 40.0f;
  float min_drag_room = 40.0f;
  float min_tab_width = 54.0f;
  float drag_bar_height = 14.0f;
  float edge_zone_band = 28.0f;
  float edge_zone_fraction = 1.0f / 3.0f;
  float edge_strip_width = 4.0f;
  float column_bar_height = 14.0f;
  float group_drop_band = 28.0f;
  float column_edge_band = 28.0f;
  float column_drop_band = 28.0f;
  float icon_size = 20.0f;
  float iconic_width_min = 36.0f;
  float iconic_width_max = 240.0f;
  float iconic_label_width = 96.0f;

  std::array<bool, 4> edge_zones{true, true, true, true};  // left, right, top, bottom
  bool fixed_drop_zones = false;
  bool edge_zones_off = true;
  bool right_to_left = false;
  bool close_others_entry = false;
  bool frame_size_entries = false;
  bool undock_hint = false;
  bool modifier_undocks = false;
  bool float_on_empty_drop = true;
  bool dock_on_release = true;
  // A drag that leaves the dock area floats what it carries.
  bool float_by_drag = false;
  bool close_entries = true;
  bool window_close_button = true;
  bool wheel_switches_tabs = false;
  bool middle_click_closes = false;

  // The default record from the toolkit's current visuals.
  static DockStyle from_visuals(const tk::Visuals& visuals);
  // Sizes, font size and stroke widths finite, not negative and at most
  // 4096; font size, tab bar height and edge strip width above 0; edge zone
  // fraction at most 0.5; iconic width range not inverted.
  bool is_valid() const;

  // The names the render entry's code uses for the same fields.
  float& marker_width() { return edge_strip_width; }
  float marker_width() const { return edge_strip_width; }
  bool& mirrored() { return right_to_left; }
  bool mirrored() const { return right_to_left; }
  Color32& highlight() { return accent_color; }
  Color32 highlight() const { return accent_color; }
  bool& zones_everywhere() { return fixed_drop_zones; }
  bool zones_everywhere() const { return fixed_drop_zones; }
  bool& dock_floating_windows() { return dock_on_release; }
  bool dock_floating_windows() const { return dock_on_release; }
  float& iconic_min_width() { return iconic_width_min; }
  float& iconic_max_width() { return iconic_width_max; }
  // The height of a movable floating window's title strip.
  float floating_frame_size() const { return drag_bar_height > 0 ? drag_bar_height + 4.0f : drag_bar_height; }
};
inline bool dock_style_valid(const DockStyle& style) { return style.is_valid(); }

// The item being dragged, for the drop-target code.
struct DragState {
  Panel panel = Panel::Graph;
  Point start;
};
struct DropPreviewOverride {
  std::uint8_t kind = 0;
  std::optional<ScreenRect> a, b;
};
struct TabIcon {
  std::string image;
};

// The 28 operations, in their fixed order; operations 0, 10, 11 and 12 have
// no default.
class TabViewer {
 public:
  virtual ~TabViewer() = default;
  virtual void tab_content(tk::Ui& ui, Panel p) = 0;
  virtual void before_dock_column(tk::Ui&, const Column&, ScreenRect, Side) {}
  virtual bool draws_iconic_column(Panel) { return false; }
  virtual void draw_iconic_column(tk::Ui&, const Column&, ScreenRect, Side) {}
  // True when the viewer drew the whole bar of the group itself (ui, the
  // group's panels, its active panel, its rectangle, in a floating tree).
  virtual bool tab_bar_override(tk::Ui&, std::span<const Panel>, Panel, ScreenRect, bool) { return false; }
  virtual std::array<Color32, 3> resize_handle_colors(std::array<Color32, 3> c) { return c; }
  // A collapsed group shows only its bar (no body, no floating sizes
  // recorded) and its active tab in the weak colour.
  virtual bool group_collapsed(std::span<const Panel>) { return false; }
  virtual void after_split(tk::Ui&, ScreenRect) {}
  virtual bool window_flag(Panel) { return false; }
  virtual bool skip_separator_while_dragging(Panel) { return false; }
  // The title of a panel's tab, in text the viewer keeps: valid until the
  // viewer is asked for the same panel's title again (a frame draws from
  // it without copying it).
  virtual std::string_view tab_title(Panel p) = 0;
  virtual PanelRules tab_rules(Panel p) = 0;
  virtual SizeLimits tab_size_limits(Panel p) = 0;
  virtual std::optional<std::array<float, 3>> tab_size_hint(Panel) { return std::nullopt; }
  virtual std::optional<std::array<float, 2>> tab_floating_size(Panel) { return std::nullopt; }
  virtual std::optional<TabIcon> tab_icon(Panel) { return std::nullopt; }
  virtual bool paint_tab_icon(tk::Ui&, ScreenRect, Panel, Color32) { return false; }
  virtual bool allow_native_window(Panel) { return true; }
  virtual bool native_window_flag(Panel) { return false; }
  virtual void after_native_window(tk::Ui&) {}
  // The OS title of a native window showing the tree `root`; `title_panel`
  // is the panel that names it (none for a tree without one). Default: that
  // panel's title, empty without one.
  virtual std::string native_window_title(const DockNode&, std::optional<Panel> title_panel) {
    return title_panel ? std::string(tab_title(*title_panel)) : std::string();
  }
  virtual std::optional<DropPreviewOverride> drop_preview(const DockStyle&, const DragState&) { return std::nullopt; }
  // `text` is taken by value: a title made for the call moves in.
  virtual WidgetText tab_label_text(tk::Ui&, Panel, std::string text, const FontId&, Color32) {
    return plain_text(std::move(text));
  }
  virtual WidgetText menu_text(tk::Ui&, const std::string& text, const FontId&, Color32) { return plain_text(text); }
  virtual void tab_context_menu(tk::Ui&, Panel) {}
  // The viewer's own areas of a tab bar, given (panels, active panel, in a
  // floating tree): the header at the bar's far end (the start when right
  // to left) and the trailing element right after the tabs. A width of 0
  // or one that is not finite makes no area; `*_ui` draws into the area.
  virtual float header_width(std::span<const Panel>, Panel, bool) { return 0.0f; }
  virtual void header_ui(tk::Ui&, std::span<const Panel>, Panel, bool) {}
  virtual float trailing_width(std::span<const Panel>, Panel, bool) { return 0.0f; }
  virtual void trailing_ui(tk::Ui&, std::span<const Panel>, Panel, bool) {}
};

}  // namespace vrell
