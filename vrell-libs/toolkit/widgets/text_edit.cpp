// Single-line and multi-line text fields.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/text_focus.hpp"

namespace vrell::tk {
namespace {

// What a field keeps between frames: the cursor and the other end of the
// selection (byte offsets), the horizontal scroll, and whether it had the
// focus at the end of the previous frame.
// One visual row: a byte range of the text (without its line break).
struct Row {
  std::size_t start = 0, end = 0;
};

struct Snapshot {
  std::string text;
  std::size_t cursor = 0, anchor = 0;
};

// Kinds of edit; a run of edits of one kind is undone as one step.
enum class EditKind : std::uint8_t { None, Typing, Deleting, Other };

struct TextEditState {
  std::size_t cursor = 0;
  std::size_t anchor = 0;
  float scroll_x = 0.f;
  float scroll_y = 0.f;  // multi-line fields: first visible row, in points
  bool had_focus = false;
  // What a drag selects by, from the press that began it (the second press
  // of a double click: words; the third: lines), and the unit that press
  // selected, which the selection always keeps.
  enum class Unit : std::uint8_t { Char, Word, Line } unit = Unit::Char;
  std::size_t unit_start = 0, unit_end = 0;
  // Undo and redo steps, the kind of the last edit, and the text as the
  // field left it (a text the caller changes drops the history).
  std::vector<Snapshot> undo, redo;
  EditKind last_kind = EditKind::None;
  std::string seen;
  // The visual rows of this frame (kept for their storage).
  std::vector<Row> rows;
};

constexpr std::size_t kUndoSteps = 100;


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

// The word (or the run of other characters) around byte `i`.
std::pair<std::size_t, std::size_t> word_at(const std::string& s, std::size_t i) {
  if (s.empty()) return {0, 0};
  std::size_t probe = i < s.size() ? i : prev_boundary(s, i);
  if (!is_word(s[probe]) && probe > 0 && is_word(s[probe - 1]) && i == s.size()) probe = prev_boundary(s, probe);
  const bool word = is_word(s[probe]);
  const auto same = [&](std::size_t k) { return s[k] != '\n' && is_word(s[k]) == word; };
  std::size_t a = probe, b = probe;
  while (a > 0 && same(a - 1)) --a;
  while (b < s.size() && same(b)) ++b;
  while (a > 0 && is_continuation(s[a])) --a;
  return {a, b};
}

// Lines split at line breaks; with a finite `wrap` width, long lines break
// after spaces, or inside a word that is wider than the row by itself.
void visual_rows(std::vector<Row>& rows, const std::string& s, float wrap, TextBackend& fonts, FontId font) {
  rows.clear();
  const auto width = [&](std::size_t a, std::size_t b) {
    while (b > a && s[b - 1] == ' ') --b;
    return fonts.text_width(std::string_view(s).substr(a, b - a), font);
  };
  std::size_t ls = 0;
  while (true) {
    const std::size_t le = line_end(s, ls);
    std::size_t start = ls;
    while (std::isfinite(wrap) && start < le && width(start, le) > wrap) {
      std::size_t best = std::string::npos;
      for (std::size_t p = start + 1; p < le; ++p) {
        if (s[p - 1] != ' ' || s[p] == ' ') continue;
        if (width(start, p) > wrap) break;
        best = p;
      }
      if (best == std::string::npos) {
        best = next_boundary(s, start);
        while (best < le && width(start, next_boundary(s, best)) <= wrap) best = next_boundary(s, best);
      }
      rows.push_back({start, best});
      start = best;
    }
    rows.push_back({start, le});
    if (le >= s.size()) break;
    ls = le + 1;
  }
}

struct Editor {
  std::string& text;
  TextEditState& st;
  bool multiline;
  bool changed = false;

  // Keeps the text before an edit of `kind` as an undo step, unless it
  // continues a run of the same kind.
  void checkpoint(EditKind kind) {
    if (kind == st.last_kind && kind != EditKind::Other) return;
    st.undo.push_back({text, st.cursor, st.anchor});
    if (st.undo.size() > kUndoSteps) st.undo.erase(st.undo.begin());
    st.redo.clear();
    st.last_kind = kind;
  }
  void restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    if (from.empty()) return;
    to.push_back({text, st.cursor, st.anchor});
    Snapshot s = std::move(from.back());
    from.pop_back();
    text = std::move(s.text);
    st.cursor = std::min(s.cursor, text.size());
    st.anchor = std::min(s.anchor, text.size());
    st.last_kind = EditKind::None;
    changed = true;
  }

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
    st.last_kind = EditKind::None;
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
  const Id wid = id.value_or(ui.auto_id("text", label.empty() ? hint : label));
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
  // Multi-line fields wrap at their inner width.
  const float wrap = multiline ? std::max(1.f, rect.width() - pad.x * 2.f) : std::numeric_limits<float>::infinity();

  // A one-line text longer than anyone edits is shown, not edited: the
  // field costs no more than the part of it that can be seen.
  if (!multiline && txt.size() > kMaxSingleLineBytes) {
    Response r = ui.interact(rect, wid, Sense::hover());
    Painter p = ui.painter();
    const WidgetVisuals& v = widget_visuals(ui, r);
    p.rect(rect, v.corner_radius, st.visuals.extreme_bg_color, v.bg_stroke);
    std::string scratch;
    const std::string_view shown = text_to_lay_out(txt, scratch);
    p.with_clip_rect(rect.shrink(1.f))
        .galley(origin_base, ctx.layout(shown, fnt, st.visuals.widgets.noninteractive.fg_stroke.color,
                                        std::numeric_limits<float>::infinity()));
    ctx.describe_widget(r, role, label.empty() ? hint : label);
    ctx.access_node(wid).value = std::string(shown);
    out.response = r;
    return out;
  }
  TextEditState& state = ctx.data().get_or_insert_with<TextEditState>(wid, [] { return TextEditState{}; });
  if (state.seen != txt) {
    // Changed by the caller: the history no longer applies.
    state.undo.clear();
    state.redo.clear();
    state.last_kind = EditKind::None;
  }
  state.cursor = snap(txt, state.cursor);
  state.anchor = snap(txt, state.anchor);
  Editor ed{txt, state, multiline};
  std::vector<Row>& vrows = state.rows;
  const auto relayout = [&] { visual_rows(vrows, txt, wrap, ctx.fonts(), fnt); };
  relayout();
  // The visual row of a byte: at a wrap the byte starts the next row.
  const auto row_of = [&](std::size_t idx) {
    std::size_t r = 0;
    while (r + 1 < vrows.size() && vrows[r + 1].start <= idx) ++r;
    return r;
  };
  const auto x_of = [&](std::size_t idx) {
    const Row& row = vrows[row_of(idx)];
    return ctx.fonts().text_width(std::string_view(txt).substr(row.start, idx - row.start), fnt);
  };
  // The byte of row `r` nearest to `x` (relative to the text's left edge).
  const auto index_in_row = [&](std::size_t r, float x) {
    const Row& row = vrows[std::min(r, vrows.size() - 1)];
    std::size_t best = row.start;
    float best_d = std::abs(x);
    for (std::size_t i = row.start; i < row.end;) {
      i = next_boundary(txt, i);
      const float d = std::abs(x - ctx.fonts().text_width(std::string_view(txt).substr(row.start, i - row.start), fnt));
      if (d < best_d) {
        best_d = d;
        best = i;
      }
    }
    return best;
  };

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
    const auto type = [&](std::string_view t, EditKind kind) {
      std::string f = filter_typed(t, multiline);
      // One-line fields stop taking text at their limit.
      if (!multiline) {
        const std::size_t kept = txt.size() - (ed.sel_max() - ed.sel_min());
        const std::size_t room = kept < kMaxSingleLineBytes ? kMaxSingleLineBytes - kept : 0;
        if (f.size() > room) {
          std::size_t cut = room;
          while (cut > 0 && (static_cast<unsigned char>(f[cut]) & 0xC0) == 0x80) --cut;
          f.resize(cut);
        }
      }
      if (f.empty() && !ed.has_selection()) return;
      ed.checkpoint(kind);
      ed.insert(f);
      // A space or line break ends a run of typing: words undo one by one.
      if (kind == EditKind::Typing && !f.empty() && (f.back() == ' ' || f.back() == '\n')) state.last_kind = EditKind::None;
      relayout();
    };
    for (std::size_t i = 0; i < events.size() && !leave;) {
      bool consumed = true;
      Event& e = events[i];
      if (const auto* t = std::get_if<ev::Text>(&e)) {
        type(t->text, EditKind::Typing);
      } else if (const auto* c = std::get_if<ev::ImeCommit>(&e)) {
        type(c->text, EditKind::Typing);
      } else if (const auto* p = std::get_if<ev::Paste>(&e)) {
        type(p->text, EditKind::Other);
      } else if (std::holds_alternative<ev::Copy>(e)) {
        if (ed.has_selection()) ctx.copy_text(ed.selection());
      } else if (std::holds_alternative<ev::Cut>(e)) {
        if (ed.has_selection()) {
          ctx.copy_text(ed.selection());
          ed.checkpoint(EditKind::Other);
          ed.erase_selection();
          relayout();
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
        const auto erase_to = [&](std::size_t to) {
          ed.checkpoint(EditKind::Deleting);
          state.anchor = to;
          ed.erase_selection();
        };
        if (clipboard_chord) {
        } else if (key == Key::Escape) {
          out.cancelled = true;
          leave = true;
        } else if (key == Key::Enter) {
          if (multiline && !cmd) {
            type("\n", EditKind::Typing);
          } else if (enter_to_default) {
            // The dialog's default button takes the key after its contents.
            out.submitted = true;
            consumed = false;
          } else {
            out.submitted = true;
            leave = true;
          }
        } else if (cmd && !m.alt && key == Key::Z) {
          if (m.shift) ed.restore(state.redo, state.undo);
          else ed.restore(state.undo, state.redo);
        } else if (cmd && !m.alt && !m.shift && key == Key::Y) {
          ed.restore(state.redo, state.undo);
        } else if (key == Key::Backspace) {
          if (ed.has_selection()) erase_to(state.anchor);
          else if (state.cursor > 0) erase_to(cmd ? prev_word(txt, state.cursor) : prev_boundary(txt, state.cursor));
        } else if (key == Key::Delete) {
          if (ed.has_selection()) erase_to(state.anchor);
          else if (state.cursor < txt.size()) erase_to(cmd ? next_word(txt, state.cursor) : next_boundary(txt, state.cursor));
        } else if (key == Key::ArrowLeft || key == Key::ArrowRight) {
          const bool left = key == Key::ArrowLeft;
          std::size_t to;
          if (ed.has_selection() && !m.shift) to = left ? ed.sel_min() : ed.sel_max();
          else if (cmd) to = left ? prev_word(txt, state.cursor) : next_word(txt, state.cursor);
          else to = left ? prev_boundary(txt, state.cursor) : next_boundary(txt, state.cursor);
          ed.move_to(to, m.shift);
        } else if (key == Key::Home) {
          ed.move_to(cmd ? 0 : vrows[row_of(state.cursor)].start, m.shift);
        } else if (key == Key::End) {
          ed.move_to(cmd ? txt.size() : vrows[row_of(state.cursor)].end, m.shift);
        } else if ((key == Key::ArrowUp || key == Key::ArrowDown) && multiline) {
          const std::size_t r = row_of(state.cursor);
          std::size_t to;
          if (key == Key::ArrowUp) to = r == 0 ? 0 : index_in_row(r - 1, x_of(state.cursor));
          else to = r + 1 >= vrows.size() ? txt.size() : index_in_row(r + 1, x_of(state.cursor));
          ed.move_to(to, m.shift);
        } else if (key == Key::A && cmd) {
          state.anchor = 0;
          state.cursor = txt.size();
        }
        relayout();
        // Any other key press belongs to the field while it has the focus.
      } else {
        consumed = false;
      }
      if (consumed) events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
      else ++i;
    }
    if (leave) ctx.surrender_focus(wid);
  }

  // Enter never clicks a field: it has taken the key above, or left it for
  // the dialog's default button.
  Response r = ui.interact(rect, wid, Sense::click_and_drag().without_enter());
  if (r.hovered) ctx.set_cursor(CursorIcon::Text);
  // The accessibility bridge may set the whole text.
  for (const ev::AccessRequest& rq : ctx.input_mut().take_access_requests(wid, AccessAction::SetValue)) {
    if (!r.enabled) continue;
    const std::string v = filter_typed(rq.value, multiline);
    if (v != txt) {
      ed.checkpoint(EditKind::Other);
      txt = v;
      ed.changed = true;
    }
    state.cursor = state.anchor = txt.size();
    relayout();
  }

  const Vec2 origin{origin_base.x - state.scroll_x, origin_base.y - state.scroll_y};
  auto index_at = [&](Vec2 p) {
    const float fr = std::floor((p.y - origin.y) / row_h);
    const std::size_t row = multiline && fr > 0.f ? static_cast<std::size_t>(fr) : 0;
    return index_in_row(std::min(row, vrows.size() - 1), p.x - origin.x);
  };
  const PointerState& ptr = ctx.input().pointer();
  // A press on the field places the cursor (the press may be released in
  // the same frame).
  std::optional<Vec2> press_pos;
  int press_count = 1;
  for (const PointerButtonRecord& b : ptr.button_events())
    if (b.pressed && b.button == PointerButton::Primary) {
      press_pos = b.pos;
      press_count = b.press_count;
      break;
    }
  using Unit = TextEditState::Unit;
  // The word or line around byte `i`.
  const auto unit_at = [&](Unit u, std::size_t i) -> std::pair<std::size_t, std::size_t> {
    if (u == Unit::Word) return word_at(txt, i);
    if (u == Unit::Line) return {line_start(txt, i), line_end(txt, i)};
    return {i, i};
  };
  const bool extend = ctx.input().modifiers().shift && state.had_focus;
  // A press let go within this frame counts: one that moved selects up to
  // where it was let go, as a drag over several frames would.
  const bool let_go = r.released && r.released->button == PointerButton::Primary;
  const bool pressed_here =
      press_pos && (r.is_pointer_button_down_on || (r.clicked[0] && !r.fake_primary_click) || let_go);
  std::optional<Vec2> drag_to;
  if (let_go && !r.released->click) drag_to = r.released->to;
  else if (r.dragged && !pressed_here) drag_to = ptr.hover_pos();
  if (pressed_here) {
    if (!ctx.has_focus(wid)) ctx.request_focus(wid);
    const std::size_t at = index_at(*press_pos);
    ed.move_to(at, extend);
    // The second press of a double click selects the word under it, the
    // third its line, at once; a drag from there goes by the same unit.
    state.unit = extend || press_count < 2 ? Unit::Char : press_count == 2 ? Unit::Word : Unit::Line;
    if (state.unit != Unit::Char) {
      std::tie(state.unit_start, state.unit_end) = unit_at(state.unit, at);
      state.anchor = state.unit_start;
      state.cursor = state.unit_end;
    }
  }
  if (drag_to) {
    const std::size_t at = index_at(*drag_to);
    if (state.unit == Unit::Char) {
      ed.move_to(at, true);
    } else {
      // Whole units from the first one to the one under the pointer, the
      // cursor at the far end.
      const auto [a, b] = unit_at(state.unit, at);
      if (a < state.unit_start) {
        state.anchor = state.unit_end;
        state.cursor = a;
      } else {
        state.anchor = state.unit_start;
        state.cursor = std::max(b, state.unit_end);
      }
    }
  }
  // A double click selects the word under it, a triple click its line
  // (unless its press did already).
  if (r.triple_clicked[0] && !r.fake_primary_click && state.unit != Unit::Line) {
    state.anchor = line_start(txt, state.cursor);
    state.cursor = line_end(txt, state.cursor);
  } else if (r.double_clicked[0] && !r.fake_primary_click && state.unit != Unit::Word) {
    const auto [a, b] = word_at(txt, state.cursor);
    state.anchor = a;
    state.cursor = b;
  }
  if (!r.has_focus && r.clicked[0] && !ctx.has_focus(wid)) ctx.request_focus(wid);
  const bool focused = ctx.has_focus(wid);

  // Keep the cursor visible: rows of a multi-line field, the horizontal
  // position of a single-line one.
  if (multiline) {
    const float cy = static_cast<float>(row_of(state.cursor)) * row_h;
    const float inner_h = static_cast<float>(nrows) * row_h;
    if (cy + row_h - state.scroll_y > inner_h) state.scroll_y = cy + row_h - inner_h;
    if (cy < state.scroll_y) state.scroll_y = cy;
    const float lines = static_cast<float>(vrows.size());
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
  const auto row_y = [&](std::size_t r) { return o.y + static_cast<float>(r) * row_h; };
  if (focused && ed.has_selection()) {
    const std::size_t a = ed.sel_min(), b = ed.sel_max();
    for (std::size_t k = row_of(a); k < vrows.size() && vrows[k].start <= b; ++k) {
      const Row& row = vrows[k];
      const std::size_t s0 = std::max(a, row.start), s1 = std::min(b, row.end);
      if (s0 > s1 || (s0 == s1 && b <= row.end)) continue;
      const auto xw = [&](std::size_t i) {
        return ctx.fonts().text_width(std::string_view(txt).substr(row.start, i - row.start), fnt);
      };
      // A selected line break shows as a little room after the row.
      inner.rect_filled({{o.x + xw(s0), row_y(k)}, {o.x + xw(s1) + (b > row.end ? 4.f : 0.f), row_y(k) + row_h}}, {},
                        st.visuals.selection.bg_fill);
    }
  }
  if (txt.empty() && !hint.empty()) {
    inner.galley(o, ctx.layout(hint, fnt, st.visuals.widgets.noninteractive.fg_stroke.color.gamma_multiply(0.6f)));
  } else if (vrows.size() == 1) {
    inner.galley(o, ctx.layout(txt, fnt, st.visuals.widgets.inactive.fg_stroke.color));
  } else {
    const float top = rect.min.y - row_h, bottom = rect.max.y;
    for (std::size_t k = 0; k < vrows.size(); ++k) {
      const float y = row_y(k);
      if (y < top || y > bottom) continue;
      std::string_view piece = std::string_view(txt).substr(vrows[k].start, vrows[k].end - vrows[k].start);
      inner.galley({o.x, y}, ctx.layout(piece, fnt, st.visuals.widgets.inactive.fg_stroke.color));
    }
  }
  if (focused) {
    const Vec2 c{o.x + x_of(state.cursor), row_y(row_of(state.cursor))};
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
  if (state.seen != txt) state.seen = txt;
  out.response = r;
  return out;
}

}  // namespace vrell::tk

namespace vrell::tk {

bool text_field_has_focus(Context& ctx) {
  const Id focused = ctx.focused();
  return !focused.is_null() && ctx.data().get<TextEditState>(focused) != nullptr;
}

}  // namespace vrell::tk
