#pragma once
// Writers of one data shape into two carriers: the settings store's
// object-notation text (`SettingsTextWriter`) and the JSON view of the same
// value (`JsonViewWriter`). Both take the same calls, so a record's writer is
// written once as a template over the writer.
//
// Shapes, text / JSON:
//   record                (a:1,b:true)            {"a":1,"b":true}
//   unit variant          Graph                   "Graph"
//   value variant         Ratio(0.25)             {"Ratio":0.25}
//   struct variant        Tabs(panels:[Graph])    {"Tabs":{"panels":["Graph"]}}
//   optional value        None / Some(3)          null / 3
//   list                  [1,2]                   [1,2]
//   fixed group, pair     (1.0,2.0)               [1.0,2.0]
//   map                   {"k":1}                 {"k":1}
// The text is compact: no whitespace, no record names, no extensions, no
// type suffixes; record and variant names must be identifiers (a name that
// is not a plain identifier is written in raw form "r#name"). A value that
// would lie deeper than the nesting limit (128) fails the write: the first
// error is kept and nothing more is written.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace olv {

class SettingsTextWriter {
 public:
  static constexpr std::size_t kMaxDepth = 128;
  explicit SettingsTextWriter(std::string& out, std::size_t max_depth = kMaxDepth) : out_(out), max_depth_(max_depth) {}

  void begin_record(std::string_view name);
  void field(std::string_view name);
  void end_record() { close(')'); }
  void unit_variant(std::string_view name);
  void begin_value_variant(std::string_view name);
  void end_value_variant() { close(')'); }
  void begin_struct_variant(std::string_view name);
  void end_struct_variant() { close(')'); }
  void none();
  void begin_some();
  void end_some() { close(')'); }
  void begin_list() { open(Frame::Seq, "["); }
  void end_list() { close(']'); }
  void begin_tuple() { open(Frame::Seq, "("); }
  void end_tuple() { close(')'); }
  void begin_map() { open(Frame::Map, "{"); }
  // The key of the next map entry (a text).
  void map_key(std::string_view key);
  void end_map() { close('}'); }
  void boolean(bool b);
  void u64(std::uint64_t v);
  void f32(float v);
  void text(std::string_view s);

  bool ok() const noexcept { return error_.empty(); }
  const std::string& error() const noexcept { return error_; }

 private:
  enum class Frame : std::uint8_t { Record, Seq, Map, Wrap };
  struct Open {
    Frame kind;
    std::size_t items = 0;
    bool pending = false;  // a field name or map key was written, its value is next
  };
  bool start_value();
  void open(Frame kind, std::string_view opener);
  void close(char c);
  bool name(std::string_view n, bool write);
  void fail(std::string message);

  std::string& out_;
  std::size_t max_depth_;
  std::vector<Open> stack_;
  std::string error_;
};

// The settings-store spelling of a 32-bit float: shortest digits, at least
// one digit after the point, exponent form at 1e16 and above and below 1e-4;
// "NaN", "-NaN", "inf", "-inf".
std::string settings_f32_text(float v);
// A quoted text with the settings store's escapes.
void append_settings_text(std::string& out, std::string_view s);

// The JSON view of the same calls: builds a value tree (keys sorted, floats
// widened, non-finite floats as null).
class JsonViewWriter {
 public:
  void begin_record(std::string_view) { w_.begin_object(); }
  void field(std::string_view name) { w_.key(name); }
  void end_record() { w_.end_object(); }
  void unit_variant(std::string_view name) { w_.string(name); }
  void begin_value_variant(std::string_view name) {
    w_.begin_object();
    w_.key(name);
  }
  void end_value_variant() { w_.end_object(); }
  void begin_struct_variant(std::string_view name) {
    w_.begin_object();
    w_.key(name);
    w_.begin_object();
  }
  void end_struct_variant() {
    w_.end_object();
    w_.end_object();
  }
  void none() { w_.null(); }
  void begin_some() {}
  void end_some() {}
  void begin_list() { w_.begin_array(); }
  void end_list() { w_.end_array(); }
  void begin_tuple() { w_.begin_array(); }
  void end_tuple() { w_.end_array(); }
  void begin_map() { w_.begin_object(); }
  void map_key(std::string_view key) { w_.key(key); }
  void end_map() { w_.end_object(); }
  void boolean(bool b) { w_.boolean(b); }
  void u64(std::uint64_t v) { w_.u64(v); }
  void f32(float v) { w_.f32(v); }
  void text(std::string_view s) { w_.string(s); }
  bool ok() const noexcept { return true; }
  Json take() { return w_.take(); }

 private:
  JsonTreeWriter w_;
};

// ---------------------------------------------------------------------------
// Reading the settings store's text
//
// The reader takes the text value by value, the caller choosing each value's
// kind. Between tokens it skips white space, "//" comments and nestable
// "/* */" comments. It accepts what the writer writes and the usual
// liberties of hand-edited text: record names before "(" (checked against
// the expected name), raw identifiers "r#name", trailing commas, integers
// with a sign, raw texts r"..." / r#"..."#. Nesting is counted as the writer
// counts it: one level per open record, list, map, group, optional value or
// variant, and a value inside more than `max_depth` open containers fails.
// Skipping a value and reading one into a value tree walk the text without
// recursion. Errors end with " at line {l} column {c}".
using SettingsStatus = std::expected<void, std::string>;

class SettingsTextReader {
 public:
  explicit SettingsTextReader(std::string_view text, std::size_t max_depth = SettingsTextWriter::kMaxDepth)
      : text_(text), max_depth_(max_depth) {}

  // A record: an optional name, which must be `name`, then "(".
  SettingsStatus begin_record(std::string_view name);
  // The next field of the open record: true with `name` set and the ":"
  // taken, false once its ")" is taken.
  std::expected<bool, std::string> next_field(std::string& name);
  SettingsStatus begin_list();   // "["
  SettingsStatus begin_tuple();  // "("
  SettingsStatus begin_map();    // "{"
  // The next element of the open list or group: true when one follows,
  // false once the closer is taken.
  std::expected<bool, std::string> next_element();
  // The next entry of the open map: true with the key (a text) read and the
  // ":" taken, false once "}" is taken.
  std::expected<bool, std::string> next_map_key(std::string& key);

  SettingsStatus read_bool(bool& out);
  // A non-negative integer of at most `max`.
  SettingsStatus read_unsigned(std::uint64_t max, std::string_view type, std::uint64_t& out);
  // A number, "inf" or "NaN" (with an optional sign), nearest 32-bit float.
  SettingsStatus read_f32(float& out);
  SettingsStatus read_text(std::string& out);
  // A variant name: an identifier, plain or raw.
  SettingsStatus read_identifier(std::string& out);
  // Any well-formed value, dropped.
  SettingsStatus skip_value();
  // Any well-formed value as a value tree: records and maps as objects,
  // groups and lists as arrays, "None" and "()" as null, "Some(v)" as v, a
  // variant name as a string, a variant with data as a one-member object;
  // NaN and infinities as null.
  std::expected<Json, std::string> read_value_tree();
  // Only white space and comments may remain.
  SettingsStatus finish();

  // The error at the current place.
  std::unexpected<std::string> error(std::string_view message) const;

  // Lenient reading, for stored state that must survive damage: a record
  // field whose value does not read keeps the record's default and its
  // reason is added to `reset` ("{field}: {error}"); a field met twice keeps
  // the first; a missing required field keeps the default. When a value
  // cannot even be walked over (a garbled text), reading goes on at the
  // next field of its record found after it; when there is none (a cut-off
  // text), everything after it is given up: every open record, list and
  // map ends there, the fields read so far are kept, and `finish` accepts
  // the rest.
  void set_lenient(std::vector<std::string>* reset) noexcept { reset_ = reset; }
  bool lenient() const noexcept { return reset_ != nullptr; }
  bool given_up() const noexcept { return given_up_; }
  struct Mark {
    std::size_t pos = 0;
    std::size_t depth = 0;
  };
  Mark mark() const noexcept { return {pos_, stack_.size()}; }
  // Lenient only: notes `what`, goes back to `m` and walks over the value
  // there (at any depth up to 65536). When that fails too (a garbled
  // value), reading goes on at the first ",{key}:" after `m` of one of
  // `keys` (the fields of the record holding the value), in that record;
  // it gives up when there is none.
  void skip_failed_value(Mark m, std::string what, std::span<const std::string_view> keys = {});
  // Lenient only: reading goes on at the first ",{key}:" of one of `keys`
  // after the current place, in the record open at depth `m.depth`; false
  // (nothing moved) when there is none.
  bool resume_at_field(Mark m, std::span<const std::string_view> keys);
  // Lenient only: notes `what`.
  void note_reset(std::string what) {
    if (reset_ != nullptr && !given_up_) reset_->push_back(std::move(what));
  }
  // Lenient only: notes `what` and gives up the rest of the text.
  void give_up(std::string what);

 private:
  enum class Open : std::uint8_t { Record, Seq, Map };
  struct Frame {
    Open kind;
    char closer;
    std::size_t items = 0;
  };
  SettingsStatus skip_space();
  SettingsStatus start_value();  // white space, then the nesting check
  bool peek_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool at_identifier() const;
  std::string_view take_identifier();  // raw "r#" prefix dropped
  bool at_raw_text() const;
  SettingsStatus take_text(std::string* out);
  // A number token: kind 0 unsigned, 1 negative, 2 float.
  struct Number {
    int kind = 0;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double d = 0.0;
  };
  std::expected<Number, std::string> take_number();
  std::expected<bool, std::string> next_item(char closer);
  SettingsStatus walk(Json* tree);

  std::string_view text_;
  std::size_t max_depth_;
  std::size_t pos_ = 0;
  std::vector<Frame> stack_;
  std::vector<std::string>* reset_ = nullptr;
  bool given_up_ = false;
};

}  // namespace olv
