#pragma once
// The interface through which the dock renderer asks the application about
// its panels, the dock style, and the few GUI toolkit values both use.
//
// The toolkit values here (drawing region, colours, fonts, widget texts,
// the toolkit memory the dock area keeps state in) stand in for the GUI
// toolkit until the docking renderer is built on it.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Color32&) const = default;
};
struct FontId {
  enum class Family : std::uint8_t { Proportional, Monospace, Named };
  Family family = Family::Proportional;
  std::string name;
  float size = 12.0f;
  bool operator==(const FontId&) const = default;
};
// Displayable text: plain, or rich with its own font, colour and style.
struct WidgetText {
  std::string text;
  bool rich = false;
  std::optional<FontId> font;
  std::optional<Color32> color;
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

// A drawing region of the GUI toolkit; what a panel draws into.
struct DockUi {
  ScreenRect rect;
  std::vector<std::string> drawn;  // what was drawn, for inspection
};

// Minimum width, minimum height, maximum width, maximum height, in points.
struct SizeLimits {
  float min_w = 0, min_h = 0, max_w = 1000000.0f, max_h = 1000000.0f;
  bool operator==(const SizeLimits&) const = default;
};

struct DockStyle {
  FontId tab_font{FontId::Family::Proportional, {}, 12.0f};
  float tab_bar_height = 26.0f;
  float separator_width = 4.0f;
  float min_panel_extent = 40.0f;
  std::optional<float> dock_separator_width;
  float iconic_column_min_width = 36.0f;
  float iconic_column_max_width = 240.0f;
  bool right_to_left = false;
  bool drop_zone_fixed_margin = false;
  bool drop_edges_need_tabs = true;
  std::array<bool, 4> drop_edges{true, true, true, true};  // left, right, top, bottom
  float drop_zone_threshold = 0.33333334f;
  float drop_edge_thickness = 4.0f;
  float stroke_width = 1.0f;
  Color32 stroke_color;
  Color32 text_color;
  Color32 handle_color;
  std::array<Color32, 5> colors{};
  std::uint64_t extra = 0;
  std::array<bool, 4> flags{true, true, true, true};
  std::map<std::string, std::string> labels;
};

// The toolkit look the library style starts from.
struct ToolkitLook {
  Color32 text{220, 220, 220, 255};
  Color32 stroke{60, 60, 60, 255};
  float stroke_width = 1.0f;
  std::uint64_t extra = 7;
};
DockStyle dock_style_from_theme(const ToolkitLook& look);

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
  virtual void tab_content(DockUi& ui, Panel p) = 0;
  virtual void before_dock_column(DockUi&, const Column&, ScreenRect, Side) {}
  virtual bool draws_iconic_column(Panel) { return false; }
  virtual void draw_iconic_column(DockUi&, const Column&, ScreenRect, Side) {}
  virtual bool draw_tab_bar(DockUi&, std::span<const Panel>, Panel, ScreenRect, bool) { return false; }
  virtual std::array<Color32, 3> resize_handle_colors(std::array<Color32, 3> c) { return c; }
  virtual bool custom_tab_bar(std::span<const Panel>) { return false; }
  virtual void after_split(DockUi&, ScreenRect) {}
  virtual bool window_flag(Panel) { return false; }
  virtual bool skip_separator_while_dragging(Panel) { return false; }
  virtual std::string tab_title(Panel p) = 0;
  virtual PanelRules tab_rules(Panel p) = 0;
  virtual SizeLimits tab_size_limits(Panel p) = 0;
  virtual std::optional<std::array<float, 3>> tab_size_hint(Panel) { return std::nullopt; }
  virtual std::optional<std::array<float, 2>> tab_floating_size(Panel) { return std::nullopt; }
  virtual std::optional<TabIcon> tab_icon(Panel) { return std::nullopt; }
  virtual bool paint_tab_icon(DockUi&, ScreenRect, Panel, Color32) { return false; }
  virtual bool allow_native_window(Panel) { return true; }
  virtual bool native_window_flag(Panel) { return false; }
  virtual void after_native_window(DockUi&) {}
  virtual std::optional<DropPreviewOverride> drop_preview(const DockStyle&, const DragState&) { return std::nullopt; }
  virtual WidgetText tab_label_text(DockUi&, Panel, const std::string& text, const FontId&, Color32) {
    return plain_text(text);
  }
  virtual WidgetText menu_text(DockUi&, const std::string& text, const FontId&, Color32) { return plain_text(text); }
  virtual void tab_context_menu(DockUi&, Panel) {}
  virtual float tab_bar_end_width(std::span<const Panel>, Panel, bool) { return 0.0f; }
  virtual void tab_bar_end_content(DockUi&, std::span<const Panel>, Panel, bool) {}
  virtual float tab_bar_after_tabs_width(std::span<const Panel>, Panel, bool) { return 0.0f; }
  virtual void tab_bar_after_tabs_content(DockUi&, std::span<const Panel>, Panel, bool) {}
};

// The toolkit's temporary per-widget memory, as far as the dock area uses it.
struct DragGrab {
  ScreenRect rect;
  Point origin;
  Point offset;
  std::uint8_t kind = 0;
  bool cleared = false;
};
struct DockToolkitMemory {
  std::optional<Point> press_origin;  // where the pointer was pressed, while it is down
  std::map<std::uint64_t, DragGrab> grabs;
  std::map<std::uint64_t, std::vector<std::uint64_t>> widget_ids;  // per dock area id
  std::map<std::uint64_t, std::vector<std::uint64_t>> forgotten;   // per dock area id
  std::map<std::uint64_t, int> widget_state;                       // per widget id
  std::optional<std::uint64_t> dragged;                            // widget being dragged
  int native_body_drags = 0;                                       // calls of the window-body drag step
  bool root_close_requested = false;  // the main window was asked to close; the application answers
};

// The application's per-frame logic step calls this once per frame, after
// its own update; it changes no docking or toolkit state.
inline void dock_logic_hook(const DockToolkitMemory&) {}

}  // namespace vrell
