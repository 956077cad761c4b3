/*
 * Parses OBJ text line by line into objects, each with its own vertex arrays and triangle indices.
 * ObjParser collects positions, texture coordinates and normals in lists that span the whole text;
 * face and line corners refer to them, and VertexTable gives each distinct combination one vertex
 * number within the current object. An "o" or "g" line, or the end of the text, closes that
 * object. The first bad line ends the parse with an error. read_obj checks no size limits, so
 * obj_within_limits has to be called before it.
 */
#include "formats/mesh/obj_reader.hpp"

#include <charconv>
#include <limits>
#include <vector>

#include "core/numeric.hpp"
#include "core/text.hpp"

namespace olv {

namespace {

// The line feed is left out because for_each_line has already split there. The carriage return
// keeps CRLF text from leaving one stuck to the last token.
bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Splits a line into whitespace-separated tokens, at most `max` of them;
// returns how many the line has in all. A token starting with "#" begins a
// comment that runs to the end of the line.
std::size_t tokens(std::string_view line, std::string_view* out, std::size_t max) {
  std::size_t n = 0;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && is_space(line[i])) ++i;
    if (i == line.size() || line[i] == '#') return n;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    // Tokens past `max` are counted but not stored, so a caller may index `out` only below both
    // `max` and the returned count.
    if (n < max) out[n] = line.substr(start, i - start);
    ++n;
  }
}

// A decimal float; values beyond the float range become infinite, those
// below it zero or a subnormal, as a double rounded to float gives.
bool parse_float(std::string_view t, float& out) {
  // from_chars accepts no leading plus, so one is dropped; "+-1" keeps its plus and fails.
  if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
  if (t.empty()) return false;
  const char* end = t.data() + t.size();
  auto r = std::from_chars(t.data(), end, out);
  if (r.ec == std::errc() && r.ptr == end) return true;
  // Only a range failure earns a second try as a double: 1e39 fits there and narrows to infinity,
  // 1e-60 narrows to zero.
  if (r.ec != std::errc::result_out_of_range) return false;
  double d = 0;
  r = std::from_chars(t.data(), end, d);
  // from_chars moves past the whole number even when it is out of range, so trailing characters,
  // as in "1e39x", still show here.
  if (r.ptr != end) return false;
  if (r.ec == std::errc::result_out_of_range) {  // beyond even a double: infinity or zero by the exponent
    const bool negative = t[0] == '-';
    const std::size_t e = t.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-';
    d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative) d = -d;
  } else if (r.ec != std::errc()) {
    return false;
  }
  out = narrow_to_f32(d);
  return true;
}

bool parse_int(std::string_view t, std::int64_t& out) {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return !t.empty() && ec == std::errc() && end == t.data() + t.size();
}

// The lines of the text (split at line feeds), valid UTF-8 or not.
template <class Fn>
void for_each_line(std::string_view bytes, Fn&& fn) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    // A last line without a line feed is still visited, while a line feed at the very end adds no
    // empty line.
    if (end == std::string_view::npos) end = bytes.size();
    if (!fn(bytes.substr(pos, end - pos))) return;
    pos = end + 1;
  }
}

// Pure ASCII is valid UTF-8, so the full check runs only on lines with a high byte.
bool line_is_utf8(std::string_view line) {
  for (const char c : line)
    if (static_cast<unsigned char>(c) >= 0x80) return is_valid_utf8(line);
  return true;
}

// A corner's references, already resolved to 0-based indices. Corners "1/1" and "1/2" share a
// position but become two vertices, because their texture coordinates are separate entries.
struct VertexKey {
  std::uint32_t v, t, n;  // t and n: UINT32_MAX when absent
  bool operator==(const VertexKey&) const = default;
};
struct VertexKeyHash {
  std::size_t operator()(const VertexKey& k) const noexcept {
    std::uint64_t h = k.v * 0x9E3779B97F4A7C15ull;
    h ^= (std::uint64_t{k.t} + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= (std::uint64_t{k.n} + 0x8CB92BA72F3D8DD7ull) * 0x165667B19E3779F9ull;
    // VertexTable keeps only the low bits of the hash, so the upper bits are folded into them.
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

// Marks both an absent reference in a VertexKey and an empty Slot, so no stored vertex number may
// equal it.
constexpr std::uint32_t kNone = UINT32_MAX;

// Vertex numbers of an object by reference triple: open addressing with
// linear probing, kept at most half full.
class VertexTable {
 public:
  // The number stored for `key`, or `fresh` newly stored; `inserted` tells.
  std::uint32_t find_or_add(const VertexKey& key, std::uint32_t fresh, bool& inserted) {
    // The first call makes 1024 slots, and a call with 512 entries stored doubles them. At least
    // half the slots stay empty, so the probing below is sure to end.
    if ((size_ + 1) * 2 > slots_.size()) grow();
    // The mask works as a remainder only because the slot count is a power of two; grow must keep
    // it so.
    std::size_t s = VertexKeyHash{}(key) & (slots_.size() - 1);
    while (slots_[s].value != kNone) {
      if (slots_[s].key == key) {
        inserted = false;
        return slots_[s].value;
      }
      s = (s + 1) & (slots_.size() - 1);
    }
    slots_[s] = {key, fresh};
    ++size_;
    inserted = true;
    return fresh;
  }
  void clear() {
    slots_.clear();
    size_ = 0;
  }

 private:
  struct Slot {
    VertexKey key;
    std::uint32_t value = kNone;
  };
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    for (const Slot& e : old) {
      if (e.value == kNone) continue;
      // A slot's place depends on the slot count, so entries are placed afresh. The keys are known
      // to be distinct and need no comparison.
      std::size_t s = VertexKeyHash{}(e.key) & (slots_.size() - 1);
      while (slots_[s].value != kNone) s = (s + 1) & (slots_.size() - 1);
      slots_[s] = e;
    }
  }
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

class ObjParser {
 public:
  std::expected<std::vector<ObjObject>, std::string> run(std::string_view bytes) {
    std::string error;
    for_each_line(bytes, [&](std::string_view line) {
      if (!line_is_utf8(line)) {
        error = "read error";
        return false;
      }
      error = parse_line(line);
      return error.empty();
    });
    if (!error.empty()) return std::unexpected(std::move(error));
    // No line marks the end of the last object, so it is closed here.
    finish_object();
    return std::move(objects_);
  }

 private:
  std::string parse_line(std::string_view line) {
    std::string_view tok[8];
    // Eight tokens cover the longest accepted vertex line, the keyword and six numbers. n can be
    // larger than eight, so each branch checks it before reading further tokens.
    const std::size_t n = tokens(line, tok, 8);
    if (n == 0) return {};
    const std::string_view key = tok[0];
    if (key == "v") {
      // x y z, x y z w, or x y z r g b (the colour is not used).
      const std::size_t numbers = n - 1;
      float x, y, z;
      if (numbers < 3 || !parse_float(tok[1], x) || !parse_float(tok[2], y) || !parse_float(tok[3], z))
        return "position parse error";
      if (numbers == 4) {
        float w;
        if (!parse_float(tok[4], w)) return "position parse error";
        if (w == 0.0f) return "scaling (w) by zero";
        // Homogeneous coordinates: "v 2 4 6 2" gives (1, 2, 3).
        positions_.push_back({x / w, y / w, z / w});
      } else if (numbers == 3 || numbers == 6) {
        float c;
        for (std::size_t i = 4; i < n; ++i)
          if (!parse_float(tok[i], c)) return "color parse error (too many or too few components)";
        positions_.push_back({x, y, z});
      } else {
        return "color parse error (too many or too few components)";
      }
    } else if (key == "vt") {
      float u, v;
      if (n < 3 || !parse_float(tok[1], u) || !parse_float(tok[2], v)) return "texcoord parse error";
      texcoords_.push_back({u, v});
    } else if (key == "vn") {
      float x, y, z;
      if (n < 4 || !parse_float(tok[1], x) || !parse_float(tok[2], y) || !parse_float(tok[3], z))
        return "normal parse error";
      normals_.push_back({x, y, z});
    } else if (key == "f" || key == "l") {
      return parse_element(line, key == "l");
    } else if (key == "o") {
      if (n < 2) return "invalid object name";
      finish_object();
    } else if (key == "g") {
      finish_object();
    } else if (key == "usemtl") {
      if (n < 2) return "material parse error";
    }
    // Other keywords, such as "s" or "mtllib", end here and are ignored. "usemtl" does not start a
    // new object.
    return {};
  }

  // One 1-based (or negative, counting back) reference of `count` elements.
  static bool resolve(std::int64_t ref, std::size_t count, std::uint32_t& out) {
    // With 4 elements, references 4 and -1 both give 3, while 0 and 5 are refused. The count
    // covers what has been read so far, so a face cannot refer to a later line.
    const auto c = static_cast<std::int64_t>(count);
    const std::int64_t i = ref < 0 ? c + ref : ref - 1;
    if (i < 0 || i >= c) return false;
    out = static_cast<std::uint32_t>(i);
    return true;
  }

  // Splits the line again instead of using the tokens of parse_line, which stop at eight, since a
  // polygon may have more corners.
  std::string parse_element(std::string_view line, bool is_line) {
    corners_.clear();
    std::size_t i = 0;
    // Skip the keyword.
    while (i < line.size() && is_space(line[i])) ++i;
    while (i < line.size() && !is_space(line[i])) ++i;
    while (true) {
      while (i < line.size() && is_space(line[i])) ++i;
      if (i == line.size() || line[i] == '#') break;
      const std::size_t start = i;
      while (i < line.size() && !is_space(line[i])) ++i;
      const std::string_view ref = line.substr(start, i - start);
      std::string_view part[3];
      std::size_t parts = 0, from = 0;
      while (true) {
        const std::size_t slash = ref.find('/', from);
        if (parts == 3) return "face parse error";
        part[parts++] = ref.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
        if (slash == std::string_view::npos) break;
        from = slash + 1;
      }
      VertexKey key{0, kNone, kNone};
      std::int64_t value = 0;
      if (!parse_int(part[0], value)) return "face parse error";
      if (!resolve(value, positions_.size(), key.v)) return "face vertex index out of bounds";
      // An empty middle part, as in "1//3", means no texture coordinate. An empty third part, as
      // in "1/2/", is an error.
      if (parts >= 2 && !part[1].empty()) {
        if (!parse_int(part[1], value)) return "face parse error";
        if (!resolve(value, texcoords_.size(), key.t)) return "face texcoord index out of bounds";
      }
      if (parts == 3) {
        if (!parse_int(part[2], value)) return "face parse error";
        if (!resolve(value, normals_.size(), key.n)) return "face normal index out of bounds";
      }
      corners_.push_back(vertex(key));
    }
    const std::size_t n = corners_.size();
    if (n == 0) return "invalid polygon";
    auto tri = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
      current_.indices.push_back(a);
      current_.indices.push_back(b);
      current_.indices.push_back(c);
    };
    if (n == 1) {
      tri(corners_[0], corners_[0], corners_[0]);
    } else if (n == 2 || is_line) {
      // Each segment becomes a triangle with its end repeated: a line of three corners gives (0,
      // 1, 1) and (1, 2, 2). has_area later refuses a mesh made of nothing else.
      for (std::size_t k = 0; k + 1 < n; ++k) tri(corners_[k], corners_[k + 1], corners_[k + 1]);
    } else {
      // A fan around the first corner: four corners give (0, 1, 2) and (0, 2, 3).
      for (std::size_t k = 1; k + 1 < n; ++k) tri(corners_[0], corners_[k], corners_[k + 1]);
    }
    return {};
  }

  // Returns the number of the corner's vertex in the current object, adding it on first use. The
  // three arrays grow together, with placeholders for absent parts, so one index serves them all.
  std::uint32_t vertex(const VertexKey& key) {
    bool inserted = false;
    const std::uint32_t index =
        vertices_.find_or_add(key, static_cast<std::uint32_t>(current_.positions.size()), inserted);
    if (inserted) {
      current_.positions.push_back(positions_[key.v]);
      current_.texcoords.push_back(key.t != kNone ? texcoords_[key.t] : Vec2{});
      if (key.t != kNone) ++with_texcoords_;
      current_.normals.push_back(key.n != kNone ? normals_[key.n] : Vec3{});
      if (key.n != kNone) ++with_normals_;
    }
    return index;
  }

  void finish_object() {
    // Texture coordinates are kept if at least one vertex has them, but normals only if all do,
    // since a placeholder is no usable direction.
    if (with_texcoords_ == 0) current_.texcoords.clear();
    if (with_normals_ != current_.positions.size()) current_.normals.clear();
    // A group line before any face leaves nothing to store, so no empty object is added.
    if (!current_.positions.empty() || !current_.indices.empty()) objects_.push_back(std::move(current_));
    current_ = ObjObject{};
    vertices_.clear();
    with_texcoords_ = with_normals_ = 0;
  }

  // Not reset between objects, because OBJ references count through the whole file.
  std::vector<Vec3> positions_, normals_;
  std::vector<Vec2> texcoords_;
  std::vector<ObjObject> objects_;
  ObjObject current_;
  VertexTable vertices_;
  std::size_t with_texcoords_ = 0, with_normals_ = 0;
  std::vector<std::uint32_t> corners_;
};

}  // namespace

// Each corner adds at most one vertex, so the corner count also bounds the vertices read_obj can
// create.
bool obj_within_limits(std::string_view bytes) {
  std::size_t v = 0, vt = 0, vn = 0, corners = 0;
  bool ok = true;
  for_each_line(bytes, [&](std::string_view line) {
    // Such a line can be skipped in the count, because read_obj refuses the text when it reaches
    // it.
    if (!line_is_utf8(line)) return true;
    std::string_view tok[1];
    const std::size_t n = tokens(line, tok, 1);
    if (n == 0) return true;
    if (tok[0] == "f" || tok[0] == "l")
      corners += n - 1;
    else if (tok[0] == "v")
      ++v;
    else if (tok[0] == "vt")
      ++vt;
    else if (tok[0] == "vn")
      ++vn;
    ok = v <= kMeshFileMaxVertices && vt <= kMeshFileMaxVertices && vn <= kMeshFileMaxVertices &&
         corners <= kMeshFileMaxVertices;
    return ok;
  });
  return ok;
}

std::expected<std::vector<ObjObject>, std::string> read_obj(std::string_view bytes) { return ObjParser().run(bytes); }

}  // namespace olv
