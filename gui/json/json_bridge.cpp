/*
 * Converts document types to and from the JSON the GUI exchanges, which arrives as a tree, as
 * parsed content with a node number, or as text. Trees mostly pass through read_tree and text
 * through read_text; both limit the nesting and then share read_any, and failures come back as a
 * message in std::expected. Around these conversions stand builders for command arguments and
 * small helpers that settle a step, clamp a limit or pick a usable rectangle. No state is kept
 * between calls.
 */
#include "gui/json/json_bridge.hpp"

#include <cmath>

#include "core/document_json.hpp"
#include "core/graph_json.hpp"
#include "core/value_json.hpp"
#include "engine/canvas_records.hpp"
#include "gui/state/ui_state_records.hpp"

namespace olv::gui {

namespace {

// Arrays and objects open at once in JSON text read as typed content: 127,
// the 128th fails.
constexpr std::size_t kTextDepth = 127;
constexpr std::size_t kTreeDepth = 128;

// Whether a tree holds more than `limit` arrays and objects inside each
// other; walked without recursion.
bool deeper_than(const Json& root, std::size_t limit) {
  // The root counts as depth 1. For [[1]] the outer array is at 1, the inner at 2 and the number
  // at 3; only arrays and objects are tested, so a limit of 2 passes and a limit of 1 does not.
  std::vector<std::pair<const Json*, std::size_t>> todo{{&root, 1}};
  while (!todo.empty()) {
    // Copied out, because pop_back destroys the entry.
    auto [v, depth] = todo.back();
    todo.pop_back();
    if (const JsonArray* a = v->if_array()) {
      if (depth > limit) return true;
      for (const Json& e : *a) todo.emplace_back(&e, depth + 1);
    } else if (const JsonObject* o = v->if_object()) {
      if (depth > limit) return true;
      for (const auto& [k, e] : *o) todo.emplace_back(&e, depth + 1);
    }
  }
  return false;
}

// The envelope of a value as the GUI reads it: "t" must be a kind name (in
// buffered content also the kind's index), "v" may come first and is then
// held back; the array form and the payloads are the document model's.
JsonStatus read_value_envelope(JsonIn in, Value& out) {
  in = in.naming_null();
  // Anything but an object, the array form included, goes to the document model's codec, which
  // also reports wrong types.
  if (in.type() != JsonType::Object) return JsonCodec<Value>::read(in, out);
  return json_read_value_object(in, out, ValueTagForm::NameOrIndex);
}

// Chooses at compile time: a Value takes the GUI's envelope reader above, any other type its
// codec. Both read through naming_null.
template <class T>
JsonStatus read_any(JsonIn in, T& out) {
  if constexpr (std::is_same_v<T, Value>) return read_value_envelope(in, out);
  else return JsonCodec<T>::read(in.naming_null(), out);
}

template <class T>
std::expected<T, std::string> read_tree(const Json& v) {
  // Measured before any codec runs, so a tree nested too deeply ends in a message instead of a
  // deep descent. Running out of memory while reading also becomes a message; other exceptions
  // pass through.
  if (deeper_than(v, kTreeDepth)) return std::unexpected(std::string("recursion limit exceeded"));
  try {
    T out{};
    if (auto st = read_any(JsonIn(v), out); !st) return std::unexpected(std::move(st.error().message));
    return out;
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory"));
  }
}

// In text, elements beyond a fixed length are characters that do not belong.
std::string text_error(std::string message) {
  static constexpr std::string_view kTooLong = ", expected fewer elements in array";
  // Only a message with both this start and the phrase above is changed. "invalid length 3,
  // expected fewer elements in array" becomes "trailing characters", and whatever follows the
  // phrase is kept.
  if (message.rfind("invalid length ", 0) == 0) {
    if (const auto at = message.find(kTooLong); at != std::string::npos)
      message.replace(0, at + kTooLong.size(), "trailing characters");
  }
  return message;
}

template <class T>
std::expected<T, std::string> read_text(std::string_view text) {
  auto c = parse_json_content(text, kTextDepth);
  if (!c) return std::unexpected(std::move(c.error()));
  try {
    T out{};
    // `c` owns the parsed content, so it has to outlive the JsonIn made from it; its text is also
    // needed to build the error message.
    if (auto st = read_any(JsonIn(*c), out); !st) return std::unexpected(text_error(json_error_text(st.error(), c->text())));
    return out;
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory"));
  }
}

// Pretty text with the exponent's sign written out ("1e+13").
class PrettyUiWriter : public JsonTextWriter {
 public:
  explicit PrettyUiWriter(std::string& out) : JsonTextWriter(out, JsonStyle::Pretty), out_(out) {}
  void f32(float f) {
    // The length before the write marks where this number begins, so an "e" earlier in the output
    // is not touched.
    const std::size_t at = out_.size();
    JsonTextWriter::f32(f);
    const auto e = out_.find('e', at);
    // "1e13" gets a plus sign and becomes "1e+13"; "1e-7" already has its sign and stays.
    if (e != std::string::npos && e + 1 < out_.size() && out_[e + 1] != '-') out_.insert(e + 1, 1, '+');
  }

 private:
  // The same string the base class appends to; it must outlive the writer.
  std::string& out_;
};

}  // namespace

// ---------------------------------------------------------------------------

Json value_to_json_value(const Value& v) { return to_json(v); }

Json json_float2(float x, float y) { return to_json(std::array<float, 2>{x, y}); }

Json json_float4(float a, float b, float c, float d) { return to_json(std::array<float, 4>{a, b, c, d}); }

// Copies the tree and turns each float that is infinite or NaN into null, at any depth and without
// recursion. Everything else is kept as it is.
Json json_value_to_value(const Json& v) {
  Json out = v;
  // Pointers into `out`. They stay valid because values are only replaced in place and no array or
  // object grows or shrinks during the walk.
  std::vector<Json*> todo{&out};
  while (!todo.empty()) {
    Json* j = todo.back();
    todo.pop_back();
    // The type test comes first, as float_unchecked relies on it.
    if (j->type() == JsonType::Float && !std::isfinite(j->float_unchecked())) {
      *j = Json();
    } else if (JsonArray* a = j->if_array()) {
      for (Json& e : *a) todo.push_back(&e);
    } else if (JsonObject* o = j->if_object()) {
      // The entry is bound as const here, so find supplies the writable pointer.
      for (const auto& [k, e] : *o) todo.push_back(o->find(k));
    }
  }
  return out;
}

Json json_array_reserialize(std::span<const Json> values) {
  JsonArray a;
  a.reserve(values.size());
  for (const Json& v : values) a.push_back(json_value_to_value(v));
  return Json(std::move(a));
}

std::vector<Json> json_values_clone(std::span<const Json> values) { return {values.begin(), values.end()}; }

// ---------------------------------------------------------------------------

std::expected<Value, std::string> value_from_json_value(const Json& v) { return read_tree<Value>(v); }

// Reads a bare payload whose kind the caller already knows, so no "t" is expected. This path does
// not pass through read_tree and therefore measures the depth itself.
std::expected<Value, std::string> value_content_from_json_value(ValueKind kind, const Json& payload) {
  if (deeper_than(payload, kTreeDepth)) return std::unexpected(std::string("recursion limit exceeded"));
  Value out;
  if (auto st = json_read_value_payload(kind, JsonIn(payload).naming_null(), out); !st) return std::unexpected(st.error().message);
  return out;
}

// `node` must be a node of `content`. Marking the input as buffered is what lets the kind be given
// by its index.
std::expected<Value, std::string> value_from_content(const JsonContent& content, std::uint32_t node) {
  Value out;
  if (auto st = read_value_envelope(JsonIn(content, node).as_buffered(), out); !st)
    return std::unexpected(st.error().message);
  return out;
}

std::expected<Value, std::string> value_content_from_content(ValueKind kind, const JsonContent& content,
                                                                std::uint32_t node) {
  Value out;
  if (auto st = json_read_value_payload(kind, JsonIn(content, node).as_buffered().naming_null(), out); !st)
    return std::unexpected(st.error().message);
  return out;
}

std::expected<Value, std::string> value_from_json_text(std::string_view text) { return read_text<Value>(text); }

// ---------------------------------------------------------------------------

std::string function_graph_to_pretty_json_text(const FunctionGraph& g) {
  std::string out;
  out.reserve(128);
  PrettyUiWriter w(out);
  JsonCodec<FunctionGraph>::write(w, g);
  return out;
}

std::expected<FunctionGraph, std::string> function_graph_from_json_text(std::string_view text) {
  return read_text<FunctionGraph>(text);
}

// ---------------------------------------------------------------------------

Json exposed_parameter_to_json_value(const ExposedParameter& p) { return to_json(p); }

std::expected<ExposedParameter, std::string> exposed_parameter_from_json_value(const Json& v) {
  return read_tree<ExposedParameter>(v);
}

std::expected<std::optional<ParameterEditor>, std::string> json_value_to_editor_kind(const Json& v) {
  return from_json<std::optional<ParameterEditor>>(v);
}

// For node 7 and parameter "scale" labelled "Size" the result is {"label": "Size", "default": ...,
// "bind": {"node": 7, "param": "scale"}}. Without a current value "default" is present and null.
Json exposed_prepare_arguments(std::string_view label, const std::optional<Value>& current, NodeId node,
                                  std::string_view parameter) {
  JsonObject bind;
  bind.insert_or_assign("node", Json(static_cast<unsigned long long>(node)));
  bind.insert_or_assign("param", json_string_from_str(parameter));
  JsonObject args;
  args.insert_or_assign("label", Json(label));
  args.insert_or_assign("default", current ? value_to_json_value(*current) : Json());
  args.insert_or_assign("bind", Json(std::move(bind)));
  return Json(std::move(args));
}

void settle_exposed_step(ExposedParameter& p) {
  // Keeps a finite step above zero. A missing, zero, negative, infinite or NaN step is replaced
  // according to the kind of the default value: 0 on an Int2 becomes 1, on a kind not listed below
  // 0.01.
  if (p.step && std::isfinite(*p.step) && *p.step > 0.0f) return;
  switch (p.default_value.kind()) {
    case ValueKind::Int:
    case ValueKind::Int2:
    case ValueKind::Int3:
    case ValueKind::Int4:
    case ValueKind::Enum: p.step = 1.0f; break;
    default: p.step = 0.01f; break;
  }
}

Json exposed_add_arguments(const ExposedParameter& p, NodeId node, std::string_view parameter) {
  Json args = exposed_parameter_to_json_value(p);
  JsonObject bind;
  bind.insert_or_assign("node", Json(static_cast<unsigned long long>(node)));
  bind.insert_or_assign("param", json_string_from_str(parameter));
  // The dereference relies on an exposed parameter being written as an object. "bind" joins the
  // parameter's own fields, and one already there is replaced.
  args.if_object()->insert_or_assign("bind", Json(std::move(bind)));
  return args;
}

// Writes the limit as given; clamp_undo_limit is a separate step for the caller.
Json history_prefs_to_json_value(std::uint32_t undo_limit) { return to_json(HistoryPrefs{undo_limit}); }

std::uint32_t clamp_undo_limit(std::uint32_t undo_limit) noexcept {
  // 0 becomes 1, and anything above kMaxUndoLimit becomes kMaxUndoLimit.
  return std::clamp<std::uint32_t>(undo_limit, 1, kMaxUndoLimit);
}

Json u32_slice_to_json_array(std::span<const std::uint32_t> ids) {
  JsonArray a;
  a.reserve(ids.size());
  for (std::uint32_t id : ids) a.emplace_back(id);
  return Json(std::move(a));
}

// Each pair becomes an array of two, such as [[7, "a"], [9, "b"]]; order and duplicates are kept.
Json id_text_pairs_to_json_array(std::span<const std::pair<std::uint64_t, std::string>> pairs) {
  JsonArray a;
  a.reserve(pairs.size());
  for (const auto& [id, text] : pairs)
    a.emplace_back(JsonArray{Json(static_cast<unsigned long long>(id)), Json(text)});
  return Json(std::move(a));
}

Json json_string_from_str(std::string_view s) { return Json(s); }

Json zone_to_json_value(vrell::Zone z) {
  // The order must match the numeric values of vrell::Zone, which index this list. The remainder
  // keeps the index inside the array: 6 would give "Left".
  static constexpr std::array<std::string_view, 5> names{"Center", "Left", "Right", "Top", "Bottom"};
  return Json(names[static_cast<std::size_t>(z) % names.size()]);
}

// ---------------------------------------------------------------------------

std::optional<PanelRect> find_entry_with_valid_rect(std::span<const PanelRect> entries, std::size_t& cursor) {
  while (cursor < entries.size()) {
    // The cursor moves on before the entry is tested, so the next call resumes after the one
    // returned and a rejected entry is not seen twice. Starting from 0, repeated calls yield every
    // usable entry and then nullopt.
    const PanelRect& e = entries[cursor++];
    const auto& r = e.second;
    // The four numbers are read as left, top, right and bottom: {10, 20, 110, 70} is 100 wide and
    // 50 high and passes. An empty or inverted rectangle gives a size of zero or less and is
    // skipped.
    const float w = r[2] - r[0];
    const float h = r[3] - r[1];
    const bool finite = std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]);
    if (finite && w > 0.0f && w <= 1e6f && h > 0.0f && h <= 1e6f) return e;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------

Json function_graph_target_to_json_value(const FunctionGraphTarget& t) { return to_json(t); }

std::expected<FunctionGraphTarget, std::string> function_graph_target_from_json_value(const Json& v) {
  // A base parameter given by its position reads as the named one.
  const Json* kind = nullptr;
  const Json* parameter = nullptr;
  if (const JsonObject* o = v.if_object()) {
    kind = o->find("kind");
    parameter = o->find("parameter");
  } else if (const JsonArray* a = v.if_array(); a != nullptr && !a->empty()) {
    // In the array form the kind stands first and the parameter third, so a shorter array leaves
    // `parameter` null and is read unchanged below.
    kind = &a->front();
    if (a->size() > 2) parameter = &(*a)[2];
  }
  if (kind != nullptr && kind->if_string() != nullptr && *kind->if_string() == "base" && parameter != nullptr &&
      parameter->is_integer()) {
    const auto& names = JsonEnumNames<BaseParameter::Key>::names;
    const auto index = parameter->as_u64();
    // as_u64 is empty for a negative number, so -1 and an index past the last name end in the same
    // message.
    if (!index || *index >= names.size())
      return std::unexpected(json_invalid_value(JsonIn(*parameter),
                                                "variant index 0 <= i < " + std::to_string(names.size()))
                                 .message);
    // Edits a copy, since `v` is const, and keeps the form it came in. A parameter was found, so
    // the value is an object or an array of at least three elements, and one of the two branches
    // fits.
    Json named = v;
    if (JsonObject* o = named.if_object()) o->insert_or_assign("parameter", Json(names[*index]));
    else (*named.if_array())[2] = Json(names[*index]);
    return read_tree<FunctionGraphTarget>(named);
  }
  return read_tree<FunctionGraphTarget>(v);
}

std::optional<FunctionGraphTarget> function_editor_target_from_reply(std::string_view command, const Json& reply) {
  // Only this command's reply can name a target to open. A reply without "target", or with one
  // that cannot be read, gives nullopt and the read error is dropped.
  if (command != "graph.node.function.edit") return std::nullopt;
  const Json* target = reply.get("target");
  if (target == nullptr) return std::nullopt;
  auto t = function_graph_target_from_json_value(*target);
  if (!t) return std::nullopt;
  // Only these two kinds are passed on; a target of another kind counts as none.
  if (std::holds_alternative<FunctionGraphTarget::Dynamic>(t->kind) ||
      std::holds_alternative<FunctionGraphTarget::Base>(t->kind))
    return std::move(*t);
  return std::nullopt;
}

}  // namespace olv::gui
