// Fitting column widths and group heights, and the column layout.
#include "vrell-libs/ui/docking/render/dock_columns.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "vrell-libs/ui/docking/process.hpp"

namespace vrell {

std::vector<float> fit_widths(std::span<const FitRecord> records, float available) {
  std::vector<float> w;
  w.reserve(records.size());
  for (const FitRecord& r : records) w.push_back(r.preferred);
  for (std::size_t round = 0; round < records.size(); ++round) {
    const float total = std::accumulate(w.begin(), w.end(), 0.0f);
    if (total <= available) break;
    float shrinkable = 0;
    for (std::size_t i = 0; i < w.size(); ++i)
      if (records[i].flexible && w[i] > records[i].min) shrinkable += w[i];
    if (!(shrinkable > 0)) break;
    const float factor = std::fmax((available - (total - shrinkable)) / shrinkable, 0.0f);
    for (std::size_t i = 0; i < w.size(); ++i)
      if (records[i].flexible && records[i].min < w[i]) w[i] = std::fmax(w[i] * factor, records[i].min);
  }
  return w;
}

namespace {
bool stored_height(const GroupSizing& g) { return g.height && std::isfinite(*g.height); }
}  // namespace

std::vector<float> column_group_heights(std::span<const GroupSizing> groups, float h, float available) {
  const std::size_t n = groups.size();
  std::vector<float> out(n, 0.0f);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < n; ++i)
    if (!groups[i].minimized) open.push_back(i);
  // Flexible groups: hinted ones with a cap, else unhinted ones, else the
  // last open group; all of them without a stored height.
  std::vector<bool> flexible(n, false);
  std::size_t flex_count = 0;
  for (int pass = 0; pass < 2 && flex_count == 0; ++pass)
    for (std::size_t i : open) {
      const GroupSizing& g = groups[i];
      if (stored_height(g)) continue;
      if (pass == 0 ? (g.hinted && g.hint_cap > 0) : !g.hinted) {
        flexible[i] = true;
        ++flex_count;
      }
    }
  if (flex_count == 0 && !open.empty()) {
    flexible[open.back()] = true;
    flex_count = 1;
  }
  std::vector<float> minimum(n), floor(n);
  for (std::size_t i = 0; i < n; ++i) {
    const GroupSizing& g = groups[i];
    minimum[i] = g.minimized ? h : g.min_height;
    floor[i] = g.hinted ? std::fmax(minimum[i], g.hint_low) : minimum[i];
  }
  for (std::size_t i = 0; i < n; ++i) {
    const GroupSizing& g = groups[i];
    if (g.minimized) out[i] = h;
    else if (flexible[i]) out[i] = 0;
    else if (stored_height(g)) out[i] = std::fmax(*g.height, g.min_height);
    else if (g.hinted) out[i] = std::fmax(g.hint_full, g.min_height);
    else out[i] = g.min_height;
  }
  auto sum = [&] { return std::accumulate(out.begin(), out.end(), 0.0f); };
  // 1. Fixed groups without a stored height give way, nearest to a
  // flexible group first.
  float flex_need = 0, flex_min = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!flexible[i]) continue;
    flex_need += groups[i].hinted ? std::fmax(groups[i].min_height, groups[i].hint_cap) : groups[i].min_height;
    flex_min += minimum[i];
  }
  float over = flex_need + sum() - available;
  if (over > 0) {
    std::vector<std::size_t> yielding, anchors;
    for (std::size_t i : open)
      if (!flexible[i] && !stored_height(groups[i])) yielding.push_back(i);
    for (std::size_t j = 0; j < n; ++j)
      if (flexible[j]) anchors.push_back(j);
    sort_by_anchor_distance(yielding, anchors);
    for (std::size_t i : yielding) {
      if (!(over > 0)) break;
      const float give = std::fmin(std::fmax(out[i] - floor[i], 0.0f), over);
      out[i] -= give;
      over -= give;
    }
  }
  // 2. Still too tall: every fixed group shrinks toward its minimum in
  // proportion to what it can give.
  const float over2 = flex_min + sum() - available;
  if (over2 > 0) {
    float room = 0;
    for (std::size_t i : open)
      if (!flexible[i]) room += std::fmax(out[i] - minimum[i], 0.0f);
    if (room > 0) {
      const float take = std::fmin(over2, room);
      for (std::size_t i : open)
        if (!flexible[i]) out[i] -= std::fmax(out[i] - minimum[i], 0.0f) * take / room;
    }
  }
  // 3. The flexible groups share the rest, each at least its minimum.
  float rest = std::fmax(available - sum(), 0.0f);
  std::vector<float> shares;
  for (std::size_t i = 0; i < n; ++i)
    if (flexible[i]) shares.push_back(minimum[i]);
  sort_sizes_descending(shares);
  // The largest minimums that exceed an equal share take just that and
  // leave the sharing.
  std::size_t left = shares.size();
  for (std::size_t k = 0; left > 1 && shares[k] > rest / static_cast<float>(left); ++k, --left) rest -= shares[k];
  for (std::size_t i = 0; i < n; ++i)
    if (flexible[i]) out[i] = std::fmax(rest / static_cast<float>(std::max<std::size_t>(left, 1)), minimum[i]);
  return out;
}

NodePath group_place_path(const PanelAddress& place) { return place.path; }

// ---------------------------------------------------------------------------
// Column layout

bool columns_reversed(Side side, const DockStyle& style) { return (side == Side::End) != style.right_to_left; }

ColumnLayout column_layout(const DockRenderCtx& ctx, Side side, const std::vector<Column>& columns,
                           const ScreenRect& rect) {
  const DockStyle& st = ctx.style;
  ColumnLayout out;
  out.reversed = columns_reversed(side, st);
  out.dir = out.reversed ? -1.0f : 1.0f;
  out.limits.reserve(columns.size());
  out.fit.reserve(columns.size());
  for (const Column& c : columns) {
    std::pair<float, float> lim{st.iconic_width_min, st.iconic_width_max};
    if (!c.iconic) {
      float lo = st.min_panel_size, hi = std::numeric_limits<float>::infinity();
      for (const Group& g : c.groups)
        for (Panel p : g.panels) {
          const SizeLimits l = ctx.viewer->tab_size_limits(p);
          if (!std::isnan(l.min_w)) lo = std::fmax(lo, l.min_w);
          if (!std::isnan(l.max_w)) hi = std::fmin(hi, l.max_w);
        }
      lim = {lo, std::fmax(hi, lo)};
    }
    out.limits.push_back(lim);
    FitRecord f;
    if (c.iconic) {
      f.preferred = std::clamp(c.iconic_width.value_or(st.iconic_width_min), st.iconic_width_min, st.iconic_width_max);
      f.flexible = false;
    } else {
      f.preferred = c.width;
      f.flexible = true;
    }
    f.min = std::fmax(lim.first, 1.0f);
    out.fit.push_back(f);
  }
  const float avail = rect.width();
  out.widths = fit_widths(out.fit, avail);
  const float outer = out.reversed ? rect.max_x : rect.min_x;
  float x = outer;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    if (c.groups.empty() || c.groups.front().panels.empty()) continue;
    const float remaining = std::fmax(avail - std::fabs(x - outer), 0.0f);
    const float placed = std::fmin(out.widths[i], remaining);
    const float next = x + out.dir * placed;
    out.placements.push_back({i, placed, {std::fmin(x, next), rect.min_y, std::fmax(x, next), rect.max_y}});
    x = next;
  }
  return out;
}

// ---------------------------------------------------------------------------
// The open iconic flyout

namespace {
struct OpenFlyoutEntry {
  Panel panel = Panel::Graph;
};
tk::Id open_flyout_key(std::uint64_t dock_id) { return tk::Id::from_raw(dock_id).with("open-iconic-flyout"); }
}  // namespace

std::optional<Panel> open_iconic_flyout(tk::Context& toolkit, std::uint64_t dock_id) {
  const OpenFlyoutEntry* e = toolkit.data().get<OpenFlyoutEntry>(open_flyout_key(dock_id));
  if (e == nullptr) return std::nullopt;
  return e->panel;
}
void set_iconic_flyout(tk::Context& toolkit, std::uint64_t dock_id, Panel panel) {
  toolkit.data().insert(open_flyout_key(dock_id), OpenFlyoutEntry{panel});
}
void close_iconic_flyout(tk::Context& toolkit, std::uint64_t dock_id) {
  toolkit.data().remove<OpenFlyoutEntry>(open_flyout_key(dock_id));
}

}  // namespace vrell
