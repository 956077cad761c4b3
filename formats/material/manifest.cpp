/*
 * Carries the manifest to and from JSON text through the record codecs. Writing watches every
 * float as it goes out and refuses the whole text if one was not finite; only then are the
 * parameters and presets searched for the one to name in the error.
 */
#include "formats/material/manifest.hpp"

#include <array>
#include <cmath>
#include <tuple>

#include "core/graph_json.hpp"

namespace olv {

bool usage_uses_srgb(std::string_view usage) noexcept {
  static constexpr std::array<std::string_view, 11> srgb{
      "diffuse",    "ambient",    "emissive",        "specular",        "baseColor",        "coatColor",
      "sheenColor", "reflection", "scatteringColor", "absorptionColor", "specularEdgeColor",
  };
  for (std::string_view u : srgb) {
    if (u == usage) return true;
  }
  return false;
}

// Checks the type itself so that the error names the struct. The field count comes from the field
// table, so a field added there is read without a change here.
JsonStatus JsonCodec<Parameter>::read(JsonIn in, Parameter& out) {
  if (in.type() != JsonType::Object) return std::unexpected(json_invalid_type(in, "struct Parameter"));
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(JsonRecord<Parameter>::fields)>>;
  return json_detail::read_object(in, out, std::make_index_sequence<n>{});
}

namespace {

// The pretty text writer, noting any float that is not finite (the text
// writer puts null in its place, which no reader takes back).
class CheckedWriter {
 public:
  // Both members work on the caller's string, which must outlive this writer; f32 relies on that
  // to edit what was just written.
  explicit CheckedWriter(std::string& out) : out_(out), w_(out, JsonStyle::Pretty) {}
  bool all_finite() const noexcept { return finite_; }

  void begin_object() { w_.begin_object(); }
  void end_object() { w_.end_object(); }
  void begin_array() { w_.begin_array(); }
  void end_array() { w_.end_array(); }
  void key(std::string_view k) { w_.key(k); }
  void null() { w_.null(); }
  void boolean(bool b) { w_.boolean(b); }
  void u64(std::uint64_t u) { w_.u64(u); }
  void i64(std::int64_t i) { w_.i64(i); }
  // Exponents carry their sign: 1e+13, 1.5e-7.
  void f32(float f) {
    finite_ = finite_ && std::isfinite(f);
    const std::size_t start = out_.size();
    w_.f32(f);
    // The search starts where this number began, so an "e" in earlier text is left alone. "1e13"
    // becomes "1e+13", while "1.5e-7" already has its sign.
    const std::size_t e = out_.find('e', start);
    if (e != std::string::npos && e + 1 < out_.size() && out_[e + 1] != '-') out_.insert(e + 1, 1, '+');
  }
  void string(std::string_view s) { w_.string(s); }
  void value(const Json& v) { w_.value(v); }

 private:
  std::string& out_;
  JsonTextWriter w_;
  bool finite_ = true;
};

template <class T>
bool writes_finite(const T& v) {
  // The text is thrown away; using the same codec as the real write makes both reach the same
  // verdict.
  std::string scratch;
  CheckedWriter w(scratch);
  JsonCodec<T>::write(w, v);
  return w.all_finite();
}

// The id of the parameter (or preset value) that holds a non-finite number.
std::string non_finite_owner(const Manifest& m) {
  // Parameters are searched before presets, and the first match wins; the result is empty when
  // every number is finite.
  for (const Parameter& p : m.parameters) {
    if (!writes_finite(p)) return p.id;
  }
  for (const PresetEntry& preset : m.presets) {
    for (const auto& [id, value] : preset.values) {
      if (!writes_finite(value)) return id;
    }
  }
  return {};
}

}  // namespace

std::expected<std::string, std::string> write_manifest_text(const Manifest& manifest) {
  std::string out;
  try {
    out.reserve(128);
    CheckedWriter w(out);
    JsonCodec<Manifest>::write(w, manifest);
    if (!w.all_finite())
      return std::unexpected("parameter `" + non_finite_owner(manifest) + "` holds a number that is not finite");
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory"));
  }
  return out;
}

std::expected<Manifest, std::string> read_manifest(std::string_view text) {
  // The text is parsed in full before any record is decoded. The format name and version are not
  // checked here; read_portable_material does that.
  auto content = parse_json_content(text, kManifestMaxDepth);
  if (!content) return std::unexpected(std::move(content.error()));
  return from_json_content<Manifest>(*content);
}

}  // namespace olv
