#pragma once
// A compact JSON text writer with the events of JsonTextWriter and exactly
// its output (same escapes, same float texts, non-finite floats as null),
// built for the texts that fingerprints and cache keys hash on every
// evaluation: no container stack (one flag says whether a comma is due) and
// short tokens assembled on the stack and appended in one piece.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace olv {

class CompactJsonWriter {
 public:
  explicit CompactJsonWriter(std::string& out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view k) {
    char buf[kSmall + 4];
    std::size_t n = 0;
    if (!first_) buf[n++] = ',';
    first_ = false;
    after_key_ = true;
    if (k.size() <= kSmall && plain(k)) {
      buf[n++] = '"';
      std::memcpy(buf + n, k.data(), k.size());
      n += k.size();
      buf[n++] = '"';
      buf[n++] = ':';
      out_.append(buf, n);
      return;
    }
    out_.append(buf, n);
    append_json_string(out_, k);
    out_ += ':';
  }
  void null() { token("null", 4); }
  void boolean(bool b) {
    if (b) token("true", 4);
    else token("false", 5);
  }
  void u64(std::uint64_t u) {
    separate();
    append_u64(out_, u);
  }
  void i64(std::int64_t i) {
    separate();
    append_i64(out_, i);
  }
  void f32(float f) {
    separate();
    if (std::isfinite(f)) append_f32(out_, f);
    else out_.append("null", 4);
  }
  void string(std::string_view s) {
    separate();
    if (s.size() <= kSmall && plain(s)) {
      char buf[kSmall + 2];
      buf[0] = '"';
      std::memcpy(buf + 1, s.data(), s.size());
      buf[s.size() + 1] = '"';
      out_.append(buf, s.size() + 2);
      return;
    }
    append_json_string(out_, s);
  }

 private:
  static constexpr std::size_t kSmall = 60;

  // Nothing to escape.
  static bool plain(std::string_view s) noexcept {
    for (const char ch : s) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == '"' || c == '\\') return false;
    }
    return true;
  }
  void separate() {
    if (after_key_) {
      after_key_ = false;
    } else if (!first_) {
      out_ += ',';
    }
    first_ = false;
  }
  void token(const char* t, std::size_t n) {
    separate();
    out_.append(t, n);
  }
  void open(char c) {
    char buf[2];
    std::size_t n = 0;
    if (after_key_) after_key_ = false;
    else if (!first_) buf[n++] = ',';
    buf[n++] = c;
    out_.append(buf, n);
    first_ = true;
  }
  void close(char c) {
    out_ += c;
    first_ = false;
  }

  std::string& out_;
  bool first_ = true;
  bool after_key_ = false;
};

}  // namespace olv
