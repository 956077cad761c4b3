/*
 * Draws an editable gradient and hands back a new key list only in a frame that changed it; the
 * caller's keys are never written. Each frame runs in a fixed order: strip and triangles from the
 * given keys, then drag, click and removal, then the colour row. The selected index and the drag
 * flag are carried from frame to frame in the toolkit's memory, so the caller must pass the same
 * id each time and feed the returned keys back in. Since keys are re-sorted after a move or an
 * insertion, the selected index is looked up again each time.
 */
#include "gui/property/gradient.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdio>
#include <string>

#include "gui/i18n/i18n.hpp"
#include "gui/property/property_section.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/color_swatch.hpp"
#include "gui/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace gradient_detail {

// NaN becomes 0 first, because std::clamp would let it through.
float clamp_unit(float v) { return std::clamp(std::isnan(v) ? 0.f : v, 0.f, 1.f); }

// Encodes a linear channel with the sRGB curve, linear near black and a power above: 0.002 takes
// the first branch and gives 7, 0.5 takes the second and gives 188.
std::uint8_t srgb_byte(float c) {
  const float v = clamp_unit(c);
  const float s = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.f / 2.4f) - 0.055f;
  return static_cast<std::uint8_t>(std::lround(std::clamp(s, 0.f, 1.f) * 255.f));
}

// Copies the keys into a temporary Gradient, so each call costs a copy of the list; the strip
// makes 64 of them per frame.
Float4 sample_keys(const std::vector<GradientKey>& keys, float t) {
  Gradient g;
  g.keys = keys;
  return g.sample(t);
}

// Finds a moved key again after sorting. The midpoint is not compared, and of two equal keys the
// first is taken.
bool same_key(const GradientKey& a, const GradientKey& b) {
  return a.pos == b.pos && a.color[0] == b.color[0] && a.color[1] == b.color[1] && a.color[2] == b.color[2] &&
         a.color[3] == b.color[3];
}

// The key row under the strip; edits the key's red, green and blue.
void gradient_key_row(tk::Ui& ui, const GradientKey& key, const ThemeColors& theme, std::string_view id,
                      std::optional<std::vector<GradientKey>>& result, const std::vector<GradientKey>& keys,
                      std::size_t selected) {
  ui.horizontal([&](tk::Ui& row) {
    char pos[32];
    std::snprintf(pos, sizeof pos, "%.2f", static_cast<double>(key.pos));
    std::string caption(tr("Key at"));
    caption.append(" ").append(pos);
    property_label(row, caption, 11.f, theme.colors[slot::text_muted]);
    tk::LinearRgb rgb{key.color[0], key.color[1], key.color[2]};
    std::string swatch_id(id);
    swatch_id.append("-key");
    if (!olv::gui::color_swatch(row, swatch_id, rgb, 60.f)) return;
    // Starts from a result that a drag or click already made in this frame, so that a colour edit
    // adds to it instead of discarding it.
    std::vector<GradientKey> copy = result ? *result : keys;
    if (selected < copy.size()) {
      copy[selected].color[0] = rgb[0];
      copy[selected].color[1] = rgb[1];
      copy[selected].color[2] = rgb[2];
    }
    result = std::move(copy);
  });
}

}  // namespace gradient_detail

void sort_gradient_keys(std::vector<GradientKey>& keys) {
  if (keys.size() < 2) return;
  // Comparing with a plain < would break the sort's ordering rules if a position were NaN; the
  // total order gives NaN a place too.
  std::stable_sort(keys.begin(), keys.end(), [](const GradientKey& a, const GradientKey& b) {
    return std::strong_order(a.pos, b.pos) == std::strong_ordering::less;
  });
}

std::optional<std::vector<GradientKey>> gradient_editor(tk::Ui& ui, std::string_view id,
                                                        const std::vector<GradientKey>& keys) {
  using namespace gradient_detail;
  tk::Context& ctx = ui.ctx();
  const float w = std::min(ui.available_width(), kGradientMaxWidth);
  const tk::Id key_id = tk::Id::of("gradient-editor").with(id);
  const tk::Response r = ui.allocate_response_with_id({w, kGradientHeight}, key_id, tk::Sense::click_and_drag());
  set_accessible_label(ctx, r, AccessRole::Canvas, "Gradient editor");
  const ThemeColors theme = theme_colors(ctx);
  tk::Painter painter = ui.painter();
  // The triangles reach 5 points to each side of their key, so a key at 0 or 1 sticks out of the
  // area; the widened clip keeps it whole.
  painter.set_clip_rect(r.rect.expand(6.f).intersect(ui.clip_rect()));
  const float left = r.rect.min.x, top = r.rect.min.y;

  for (int j = 0; j < 64; ++j) {
    // Samples at the middle of the slice: slice 0 at 1/128, slice 63 at 127/128. The half point
    // added to the slice's right edge below overlaps the next one, which hides seams.
    const Float4 c = sample_keys(keys, static_cast<float>(j) / 64.f + 1.f / 128.f);
    const tk::Rect slice{{left + static_cast<float>(j) / 64.f * w, top},
                         {left + static_cast<float>(j + 1) / 64.f * w + 0.5f, top + kGradientStripHeight}};
    painter.rect_filled(slice, tk::CornerRadius{}, tk::Color32::rgb(srgb_byte(c[0]), srgb_byte(c[1]), srgb_byte(c[2])));
  }
  painter.rect_stroke(tk::Rect{{left, top}, {left + w, top + kGradientStripHeight}}, tk::CornerRadius::same(2.f),
                      tk::Stroke{1.f, theme.colors[slot::border]});

  // A local copy: changes to it, also through the reference `selected`, last only because it is
  // stored again near the end.
  GradientEditorSelection state = ctx.data().get<GradientEditorSelection>(key_id)
                                      ? *ctx.data().get<GradientEditorSelection>(key_id)
                                      : GradientEditorSelection{};
  std::size_t& selected = state.index;
  std::optional<tk::Vec2> p = r.interact_pointer_pos;
  if (!p) p = ctx.input().pointer().hover_pos();
  // Nearest key wins. With w = 260, keys at 0.50 and 0.52 lie at 130 and 135.2; a pointer at 133
  // is 3 and 2.2 away and takes the second.
  auto hit_at = [&](tk::Vec2 q) {
    std::optional<std::size_t> found;
    float best = kGradientKeyHit;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const float dist = std::fabs(left + keys[i].pos * w - q.x);
      if (dist < best) {
        best = dist;
        found = i;
      }
    }
    return found;
  };
  // The key under the pointer, or none (a plain index: GCC 12 warns on an
  // optional's value here).
  constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);
  // A click picks where it was let go, though the pointer moved on within
  // the frame; a press moved and let go within one frame (slow frames) is a
  // whole drag, and any drag ends where its press was let go.
  if (r.released) p = r.released->to;
  const bool whole_drag = r.released && !r.released->click && !r.dragged;
  std::size_t hit = p ? hit_at(*p).value_or(kNoKey) : kNoKey;
  if (r.drag_started || whole_drag) {
    // The drag is decided some points away from the press: the key is the
    // one under the press.
    const std::optional<tk::Vec2> origin =
        whole_drag ? std::optional<tk::Vec2>(r.released->from) : ctx.input().pointer().press_origin();
    if (origin) hit = hit_at(*origin).value_or(kNoKey);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const float x = left + keys[i].pos * w;
    painter.triangle({x, top + 19.f}, {x + 5.f, top + 28.f}, {x - 5.f, top + 28.f},
                     theme.colors[i == selected ? slot::accent : slot::text]);
  }

  std::optional<std::vector<GradientKey>> result;
  if (r.drag_started || whole_drag) {
    // A drag begun off the keys clears the flag, so the move below is skipped for its whole
    // length.
    state.dragging = hit != kNoKey;
    if (state.dragging) selected = hit;
  }
  // The key follows the pointer from the press to the release, even when a
  // quick move leaves it more than a hit's width behind.
  if ((r.dragged || whole_drag) && p && state.dragging) {
    std::vector<GradientKey> copy = keys;
    if (selected < copy.size()) {
      copy[selected].pos = clamp_unit((p->x - left) / w);
      // Remembered before the sort, which may change the index: with keys at 0.2, 0.5 and 0.8,
      // dragging the first to 0.6 gives 0.5, 0.6, 0.8 and the selection goes from 0 to 1.
      const GradientKey moved = copy[selected];
      sort_gradient_keys(copy);
      for (std::size_t i = 0; i < copy.size(); ++i)
        if (same_key(copy[i], moved)) {
          selected = i;
          break;
        }
    }
    result = std::move(copy);
  }
  if (r.primary_clicked() && p) {
    if (hit != kNoKey) {
      selected = hit;
    } else {
      std::vector<GradientKey> copy = keys;
      const float pos = clamp_unit((p->x - left) / w);
      // The colour is sampled from the old keys, so the new key takes the colour the strip has
      // there.
      copy.push_back(GradientKey{pos, sample_keys(keys, pos), 0.5f});
      sort_gradient_keys(copy);
      for (std::size_t i = 0; i < copy.size(); ++i)
        if (copy[i].pos == pos) {
          selected = i;
          break;
        }
      result = std::move(copy);
    }
  }
  // `hit` indexes the given keys, so the erase works on a fresh copy of them. The size check
  // leaves at least one key.
  if (r.secondary_clicked() && hit != kNoKey && keys.size() >= 2) {
    std::vector<GradientKey> copy = keys;
    copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(hit));
    selected = 0;
    result = std::move(copy);
  }
  // Cleared only after the move above, so that the release frame still places the key.
  if (r.drag_stopped || whole_drag) state.dragging = false;
  ctx.data().insert(key_id, state);
  // The stored index can be past the end when the caller passes fewer keys than before; the row is
  // then left out.
  if (selected < keys.size()) gradient_key_row(ui, keys[selected], theme, id, result, keys, selected);
  return result;
}

}  // namespace olv::gui
