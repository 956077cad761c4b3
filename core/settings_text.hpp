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
  void i64(std::int64_t v);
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
  void i64(std::int64_t v) { w_.i64(v); }
  void f32(float v) { w_.f32(v); }
  void text(std::string_view s) { w_.string(s); }
  bool ok() const noexcept { return true; }
  Json take() { return w_.take(); }

 private:
  JsonTreeWriter w_;
};

}  // namespace olv
