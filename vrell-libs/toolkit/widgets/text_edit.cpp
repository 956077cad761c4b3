// Single-line and multi-line text fields.
#include <algorithm>
#include <cmath>

#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {
namespace {

// What a field keeps between frames: the cursor and the other end of the
// selection (byte offsets), the horizontal scroll, and whether it had the
// focus at the end of the previous frame.
struct TextEditState {
  std::size_t cursor = 0;
  std::size_t anchor = 0;
  float scroll_x = 0.f;
  float scroll_y = 0.f;  // multi-line fields: first visible row, in points
  bool had_focus = false;
};

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t prev_boundary(const std::string& s, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && is_continuation(s[i])) --i;
  return i;
}

std::size_t next_boundary(const std::string& s, std::size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && is_continuation(s[i])) ++i;
  return i;
}

std::size_t snap(const std::string& s, std::size_t i) {
  i = std::min(i, s.size());
  while (i > 0 && i < s.size() && is_continuation(s[i])) --i;
  return i;
}

bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || is_continuation(c) || (static_cast<unsigned char>(c) >= 0x80); }

std::size_t prev_word(const std::string& s, std::size_t i) {
  while (i > 0 && !is_word(s[i - 1])) --i;
  while (i > 0 && is_word(s[i - 1])) --i;
  return i;
}

std::size_t next_word(const std::string& s, std::size_t i) {
  while (i < s.size() && !is_word(s[i])) ++i;
  while (i < s.size() && is_word(s[i])) ++i;
  return i;
}

std::size_t line_start(const std::string& s, std::size_t i) {
  while (i > 0 && s[i - 1] != '\n') --i;
  return i;
}

std::size_t line_end(const std::string& s, std::size_t i) {
  while (i < s.size() && s[i] != '\n') ++i;
  return i;
}

// Text as the field takes it: control characters dropped; a single-line
// field turns line breaks and tabs into spaces.
std::string filter_typed(std::string_view t, bool multiline) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '\r') {
      if (i + 1 < t.size() && t[i + 1] == '\n') continue;
      out += multiline ? '\n' : ' ';
    } else if (c == '\n') {
      out += multiline ? '\n' : ' ';
    } else if (c == '\t') {
      out += multiline ? '\t' : ' ';
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      continue;
    } else {
      out += c;
    }
  }
  return out;
}

struct Editor {
  std::string& text;
  TextEditState& st;
  bool multiline;
  bool changed = false;

  std::size_t sel_min() const { return std::min(st.cursor, st.anchor); }
  std::size_t sel_max() const { return std::max(st.cursor, st.anchor); }
  bool has_selection() const { return st.cursor != st.anchor; }
  std::string selection() const { return text.substr(sel_min(), sel_max() - sel_min()); }

  void erase_selection() {
    if (!has_selection()) return;
    const std::size_t a = sel_min();
    text.erase(a, sel_max() - a);
    st.cursor = st.anchor = a;
    changed = true;
  }
  void insert(std::string_view t) {
    if (t.empty() && !has_selection()) return;
    erase_selection();
    text.insert(st.cursor, t);
    st.cursor += t.size();
    st.anchor = st.cursor;
    if (!t.empty()) changed = true;
  }
  void move_to(std::size_t to, bool extend) {
    st.cursor = to;
    if (!extend) st.anchor = to;
  }
  // The cursor's column (in code points) on its line, and the offset of
  // that column on another line.
  std::size_t column_of(std::size_t i) const { return utf8_length(std::string_view(text).substr(line_start(text, i), i - line_start(text, i))); }
  std::size_t at_column(std::size_t start, std::size_t col) const {
    std::size_t i = start;
    const std::size_t end = line_end(text, start);
    while (col-- > 0 && i < end) i = next_boundary(text, i);
    return i;
  }
};

}  // namespace

TextEditOutput TextEdit::show(Ui& ui) const {
  TextEditOutput out;
  Context& ctx = ui.ctx();
  const Style& st = ui.style();
  std::string& txt = *text;
  const Id wid = id.value_or(ui.next_auto_id());
  const FontId fnt = st.font(font);
  const float row_h = ctx.fonts().row_height(fnt);
  const Vec2 pad{4.f, 2.f};
  const int nrows = multiline ? std::max(1, rows) : 1;

  // Size.
  float w = desired_width;
  if (!(w > 0.f)) w = ui.layout().is_horizontal() || ui.is_grid() ? st.spacing.slider_width : ui.available_width();
  if (!std::isfinite(w)) w = st.spacing.slider_width;
  const float h = std::max(multiline ? 0.f : st.spacing.interact_size.y, static_cast<float>(nrows) * row_h + pad.y * 2.f);
  const Rect rect = ui.allocate_space({w, h});
  const Vec2 origin_base{rect.min.x + pad.x, multiline ? rect.min.y + pad.y : rect.center().y - row_h * 0.5f};

  TextEditState& state = ctx.data().get_or_insert_with<TextEditState>(wid, [] { return TextEditState{}; });
  state.cursor = snap(txt, state.cursor);
  state.anchor = snap(txt, state.anchor);
  Editor ed{txt, state, multiline};

  if (request_focus && !ctx.has_focus(wid)) ctx.request_focus(wid);
  if (ctx.has_focus(wid) && !state.had_focus) {
    // Focus arrived without a click in the field (request, Tab).
    state.cursor = txt.size();
    state.anchor = select_all_on_focus ? 0 : txt.size();
  }

  // Keyboard, clipboard and typed text, in the order they came.
  if (ctx.has_focus(wid)) {
    auto& events = ctx.input_mut().events_mut();
    bool leave = false;
    for (std::size_t i = 0; i < events.size() && !leave;) {
      bool consumed = true;
      Event& e = events[i];
      if (const auto* t = std::get_if<ev::Text>(&e)) {
        ed.insert(filter_typed(t->text, multiline));
      } else if (const auto* c = std::get_if<ev::ImeCommit>(&e)) {
        ed.insert(filter_typed(c->text, multiline));
      } else if (const auto* p = std::get_if<ev::Paste>(&e)) {
        ed.insert(filter_typed(p->text, multiline));
      } else if (std::holds_alternative<ev::Copy>(e)) {
        if (ed.has_selection()) ctx.copy_text(ed.selection());
      } else if (std::holds_alternative<ev::Cut>(e)) {
        if (ed.has_selection()) {
          ctx.copy_text(ed.selection());
          ed.erase_selection();
        }
      } else if (const auto* k = std::get_if<ev::Key>(&e); k && k->pressed) {
        const Modifiers m = k->modifiers;
        const bool cmd = m.command || m.ctrl || m.mac_cmd;
        const bool shift_only = m.shift && !cmd && !m.alt;
        const Key key = k->key;
        // Chords that also arrive as copy, cut or paste events act through
        // those events only.
        const bool clipboard_chord = (cmd && (key == Key::C || key == Key::X || key == Key::V || key == Key::Insert)) ||
                                     (shift_only && (key == Key::Insert || key == Key::Delete)) ||
                                     key == Key::Copy || key == Key::Cut || key == Key::Paste;
        if (clipboard_chord) {
        } else if (key == Key::Escape) {
          out.cancelled = true;
          leave = true;
        } else if (key == Key::Enter) {
          if (multiline && !cmd) ed.insert("\n");
          else {
            out.submitted = true;
            leave = true;
          }
        } else if (key == Key::Backspace) {
          if (ed.has_selection()) ed.erase_selection();
          else if (state.cursor > 0) {
            state.anchor = cmd ? prev_word(txt, state.cursor) : prev_boundary(txt, state.cursor);
            ed.erase_selection();
          }
        } else if (key == Key::Delete) {
          if (ed.has_selection()) ed.erase_selection();
          else if (state.cursor < txt.size()) {
            state.anchor = cmd ? next_word(txt, state.cursor) : next_boundary(txt, state.cursor);
            ed.erase_selection();
          }
        } else if (key == Key::ArrowLeft || key == Key::ArrowRight) {
          const bool left = key == Key::ArrowLeft;
          std::size_t to;
          if (ed.has_selection() && !m.shift) to = left ? ed.sel_min() : ed.sel_max();
          else if (cmd) to = left ? prev_word(txt, state.cursor) : next_word(txt, state.cursor);
          else to = left ? prev_boundary(txt, state.cursor) : next_boundary(txt, state.cursor);
          ed.move_to(to, m.shift);
        } else if (key == Key::Home) {
          ed.move_to(cmd ? 0 : line_start(txt, state.cursor), m.shift);
        } else if (key == Key::End) {
          ed.move_to(cmd ? txt.size() : line_end(txt, state.cursor), m.shift);
        } else if ((key == Key::ArrowUp || key == Key::ArrowDown) && multiline) {
          const std::size_t col = ed.column_of(state.cursor);
          const std::size_t ls = line_start(txt, state.cursor);
          std::size_t to = state.cursor;
          if (key == Key::ArrowUp) to = ls == 0 ? 0 : ed.at_column(line_start(txt, ls - 1), col);
          else {
            const std::size_t le = line_end(txt, state.cursor);
            to = le == txt.size() ? txt.size() : ed.at_column(le + 1, col);
          }
          ed.move_to(to, m.shift);
        } else if (key == Key::A && cmd) {
          state.anchor = 0;
          state.cursor = txt.size();
        }
        // Any other key press belongs to the field while it has the focus.
      } else {
        consumed = false;
      }
      if (consumed) events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
      else ++i;
    }
    if (leave) ctx.surrender_focus(wid);
  }

  Response r = ui.interact(rect, wid, Sense::click_and_drag());
  if (r.hovered) ctx.set_cursor(CursorIcon::Text);
  // The accessibility bridge may set the whole text.
  for (const ev::AccessRequest& rq : ctx.input_mut().take_access_requests(wid, AccessAction::SetValue)) {
    if (!r.enabled) continue;
    const std::string v = filter_typed(rq.value, multiline);
    if (v != txt) {
      txt = v;
      ed.changed = true;
    }
    state.cursor = state.anchor = txt.size();
  }

  // The cursor position under a point, from the text's advances.
  auto line_of = [&](std::size_t idx) { return std::count(txt.begin(), txt.begin() + static_cast<std::ptrdiff_t>(line_start(txt, idx)), '\n'); };
  auto x_of = [&](std::size_t idx) {
    const std::size_t ls = line_start(txt, idx);
    return ctx.fonts().text_width(std::string_view(txt).substr(ls, idx - ls), fnt);
  };
  const Vec2 origin{origin_base.x - state.scroll_x, origin_base.y - state.scroll_y};
  auto index_at = [&](Vec2 p) {
    std::size_t start = 0;
    if (multiline) {
      const int line = static_cast<int>(std::floor((p.y - origin.y) / row_h));
      for (int l = 0; l < line && start < txt.size(); ++l) {
        const std::size_t le = line_end(txt, start);
        if (le == txt.size()) break;
        start = le + 1;
      }
    }
    const std::size_t end = line_end(txt, start);
    std::size_t best = start;
    float best_d = std::abs(p.x - origin.x);
    for (std::size_t i = start; i < end;) {
      i = next_boundary(txt, i);
      const float d = std::abs(p.x - origin.x - x_of(i));
      if (d < best_d) {
        best_d = d;
        best = i;
      }
    }
    return best;
  };
  const PointerState& ptr = ctx.input().pointer();
  // A press on the field places the cursor (the press may be released in
  // the same frame).
  std::optional<Vec2> press_pos;
  for (const PointerButtonRecord& b : ptr.button_events())
    if (b.pressed && b.button == PointerButton::Primary) {
      press_pos = b.pos;
      break;
    }
  if (press_pos && (r.is_pointer_button_down_on || (r.clicked[0] && !r.fake_primary_click))) {
    if (!ctx.has_focus(wid)) ctx.request_focus(wid);
    ed.move_to(index_at(*press_pos), ctx.input().modifiers().shift && state.had_focus);
  } else if (r.dragged && ptr.hover_pos()) {
    ed.move_to(index_at(*ptr.hover_pos()), true);
  }
  if (r.double_clicked[0]) {
    state.anchor = 0;
    state.cursor = txt.size();
  }
  if (!r.has_focus && r.clicked[0] && !ctx.has_focus(wid)) ctx.request_focus(wid);
  const bool focused = ctx.has_focus(wid);

  // Keep the cursor visible: rows of a multi-line field, the horizontal
  // position of a single-line one.
  if (multiline) {
    const float cy = static_cast<float>(line_of(state.cursor)) * row_h;
    const float inner_h = static_cast<float>(nrows) * row_h;
    if (cy + row_h - state.scroll_y > inner_h) state.scroll_y = cy + row_h - inner_h;
    if (cy < state.scroll_y) state.scroll_y = cy;
    const float lines = static_cast<float>(std::count(txt.begin(), txt.end(), '\n') + 1);
    state.scroll_y = std::max(0.f, std::min(state.scroll_y, lines * row_h - inner_h));
  } else {
    const float inner = rect.width() - pad.x * 2.f;
    const float cx = x_of(state.cursor);
    if (cx - state.scroll_x > inner) state.scroll_x = cx - inner;
    if (cx < state.scroll_x) state.scroll_x = cx;
    state.scroll_x = std::max(0.f, std::min(state.scroll_x, std::max(0.f, x_of(txt.size()) - inner)));
  }

  // Paint.
  const WidgetVisuals& v = widget_visuals(ui, r);
  Painter p = ui.painter();
  p.rect(rect, v.corner_radius, st.visuals.extreme_bg_color, focused ? st.visuals.selection.stroke : v.bg_stroke);
  Painter inner = p.with_clip_rect(rect.shrink(1.f));
  const Vec2 o{origin_base.x - state.scroll_x, origin_base.y - state.scroll_y};
  if (focused && ed.has_selection()) {
    for (std::size_t a = ed.sel_min(), b = ed.sel_max(); a < b;) {
      const std::size_t le = std::min(line_end(txt, a), b);
      const float y = o.y + static_cast<float>(line_of(a)) * row_h;
      inner.rect_filled({{o.x + x_of(a), y}, {o.x + x_of(le) + (le < b ? 4.f : 0.f), y + row_h}}, {},
                        st.visuals.selection.bg_fill);
      a = le + 1;
    }
  }
  if (txt.empty() && !hint.empty()) {
    inner.galley(o, ctx.layout({hint, fnt, st.visuals.widgets.noninteractive.fg_stroke.color.gamma_multiply(0.6f)}));
  } else {
    inner.galley(o, ctx.layout({txt, fnt, st.visuals.widgets.inactive.fg_stroke.color}));
  }
  if (focused) {
    const Vec2 c{o.x + x_of(state.cursor), o.y + static_cast<float>(line_of(state.cursor)) * row_h};
    inner.line_segment(c, c + Vec2{0.f, row_h}, st.visuals.text_cursor);
  }

  if (ed.changed) r.mark_changed();
  ctx.describe_widget(r, role, label.empty() ? hint : label);
  AccessNode& n = ctx.access_node(wid);
  n.value = txt;
  n.text_cursor = static_cast<std::uint32_t>(state.cursor);
  n.text_anchor = static_cast<std::uint32_t>(state.anchor);
  n.add_action(AccessAction::SetValue);
  state.had_focus = focused;
  out.response = r;
  return out;
}

}  // namespace vrell::tk
