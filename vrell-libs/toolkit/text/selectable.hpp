#pragma once
// Selectable label text: a label whose text can be selected by dragging
// over it and copied. At most one label holds a selection at a time; while
// one does, the application leaves copy and cut to the label (its own copy
// of nodes or items waits), and the label copies the selected text when
// the frame's input holds a copy or cut event.
#include <cstdint>
#include <memory>
#include <optional>

#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/paint/text.hpp"

namespace vrell::tk::text {

struct LabelSelection {
  Id label;
  // Byte offsets into the label's text: where the drag started and where
  // it is now.
  std::uint32_t anchor = 0;
  std::uint32_t cursor = 0;
  std::uint32_t begin() const { return anchor < cursor ? anchor : cursor; }
  std::uint32_t end() const { return anchor < cursor ? cursor : anchor; }
  bool empty() const { return anchor == cursor; }
};

// The selection, when a label that is still drawn holds a non-empty one.
std::optional<LabelSelection> label_selection(const Context& ctx);
bool has_label_text_selection(const Context& ctx);
void clear_label_selection(Context& ctx);

// The character boundary (byte offset) nearest to `pos`, in the galley's
// coordinates: the row under it, then the glyph edge closest to it.
std::uint32_t byte_at(const Galley& galley, Vec2 pos);

// Draws `galley` with its top-left corner at `pos` as a selectable label
// `id` on `layer`: a drag over it selects, a press elsewhere clears the
// selection, and a copy or cut event copies the selected text (and is taken
// out of the input). The selection is painted in `selection_fill` behind
// the text.
Response selectable_label(Context& ctx, LayerId layer, Id id, Vec2 pos, const std::shared_ptr<const Galley>& galley,
                          Color32 selection_fill);

}  // namespace vrell::tk::text
