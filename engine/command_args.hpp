#pragma once
// Command argument records: each command's arguments as one struct with its
// field table (core/json_record.hpp), read by read_arguments, and the
// catalogue's argument help made from the same table. The argument readers
// of single values are in engine/json_args.hpp; the field kinds here are
// those readers' rules (and the commands' own) as record fields.
#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/vector_types.hpp"
#include "core/json_record.hpp"
#include "engine/canvas_records.hpp"
#include "engine/canvas_target.hpp"
#include "engine/command_error.hpp"
#include "engine/command_failures.hpp"
#include "engine/json_args.hpp"

namespace olv {

// ---------------------------------------------------------------------------
// Command argument records
//
// A command's arguments are a struct whose field table names each argument,
// how it is read (its kind) and its help text; the catalogue's argument help
// is made from the table and a panel that sends the command fills the same
// struct and writes it with the record writer:
//
//   struct PackageCloseArgs {
//     std::optional<std::uint64_t> document;
//     bool discard = false;
//   };
//   template <> struct JsonRecord<PackageCloseArgs> {
//     static constexpr std::string_view name = "PackageCloseArgs";
//     static constexpr std::string_view summary = "closes a package; ...";
//     static constexpr auto fields = std::tuple{
//         arg_field<WholeCountArg>("document", &PackageCloseArgs::document, "?"),
//         arg_field<TrueFlagArg>("discard", &PackageCloseArgs::discard, "?: bool"),
//     };
//   };
//
// The help is "{" + each listed field's key and help text, joined by ", "
// (or the field's own lead text), + "}", then " " + summary when there is
// one: "{document?, discard?: bool} closes a package; ...".
//
// A kind is a codec (core/json_record.hpp) with one more function, used by
// read_arguments: `take(const Json* value, M& out)`, `value` being the
// argument as given or null when the key is absent, failing with the
// message alone. Plain codecs (JsonCodec<M>) are taken on the direct path,
// an absent key keeping the member's default. The kinds below are the
// command arguments' own reading rules, each lenient where the commands
// are: a value they do not take reads as absent unless said otherwise.

using ArgStatus = std::expected<void, std::string>;

template <class C, class M, class Kind>
struct ArgField : JsonField<C, M, Kind> {
  std::string_view help;  // after the key: "?", "? (px, power of two)"
  std::string_view lead;  // before the key, instead of ", "
  bool listed = true;

  // Joined to the field before with `text` instead of ", ".
  constexpr ArgField led_by(std::string_view text) const {
    ArgField f = *this;
    f.lead = text;
    return f;
  }
  // Read, but left out of the help.
  constexpr ArgField unlisted() const {
    ArgField f = *this;
    f.listed = false;
    return f;
  }
};

// A plain codec taken as a command argument.
template <class M>
struct ArgCodec : JsonCodec<M> {
  static ArgStatus take(const Json* value, M& out) {
    if (value == nullptr) return {};
    auto st = JsonCodec<M>::read(argument_view(*value), out);
    if (!st) return std::unexpected(std::move(st.error().message));
    return {};
  }
};

template <class Kind = void, class C, class M>
constexpr auto arg_field(std::string_view key, M C::*member, std::string_view help = {}) {
  using K = std::conditional_t<std::is_void_v<Kind>, ArgCodec<M>, Kind>;
  ArgField<C, M, K> f{};
  f.key = key;
  f.member = member;
  f.defaults = JsonDefault::Always;
  f.help = help;
  return f;
}

// The argument as given, not read here: the handler applies its own rules
// (and messages) to it. Null when absent. Points into the argument object,
// which outlives the handler's use of it.
struct ArgJson {
  static ArgStatus take(const Json* value, const Json*& out) {
    out = value;
    return {};
  }
  template <class W>
  static void write(W& w, const Json* v) {
    if (v != nullptr) w.value(*v);
    else w.null();
  }
};

// The written form of a point argument, shared by the point kinds whose
// reading rules differ: [x, y], or null when absent.
struct PointArgWriter {
  template <class W>
  static void write(W& w, const std::optional<Float2>& v) {
    if (!v) return w.null();
    w.begin_array();
    w.f32((*v)[0]);
    w.f32((*v)[1]);
    w.end_array();
  }
};

// A whole count, id or index: a non-negative integer, or a finite
// non-negative number rounded (3.0 is 3; read_whole_count). Anything else
// reads as absent.
struct WholeCountArg {
  static ArgStatus take(const Json* value, std::optional<std::uint64_t>& out) {
    out = value != nullptr ? read_whole_count(*value) : std::nullopt;
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<std::uint64_t>& v) {
    if (v) w.u64(*v);
    else w.null();
  }
};

// A value read with its plain codec whenever the key is given (null too,
// refused as the codec refuses it, "invalid type: null, expected ...");
// none when absent.
template <class M>
struct GivenArg {
  static ArgStatus take(const Json* value, std::optional<M>& out) {
    out.reset();
    if (value == nullptr) return {};
    M v{};
    auto st = JsonCodec<M>::read(argument_view(*value), v);
    if (!st) return std::unexpected(std::move(st.error().message));
    out = std::move(v);
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<M>& v) {
    if (v) JsonCodec<M>::write(w, *v);
    else w.null();
  }
};

// A flag that only the JSON value true sets; anything else leaves it unset.
struct TrueFlagArg {
  static ArgStatus take(const Json* value, bool& out) {
    out = value != nullptr && value->as_bool() == std::optional<bool>(true);
    return {};
  }
  template <class W>
  static void write(W& w, bool v) {
    w.boolean(v);
  }
};

// A text argument: a string, else absent.
struct TextArg {
  static ArgStatus take(const Json* value, std::optional<std::string>& out) {
    if (value != nullptr && value->is_string()) out = std::string(*value->if_string());
    else out.reset();
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<std::string>& v) {
    if (v) w.string(*v);
    else w.null();
  }
};

// A boolean argument: true or false, else absent.
struct BoolArg {
  static ArgStatus take(const Json* value, std::optional<bool>& out) {
    out = value != nullptr && value->is_bool() ? std::optional<bool>(value->bool_unchecked()) : std::nullopt;
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<bool>& v) {
    if (v) w.boolean(*v);
    else w.null();
  }
};

// A number argument (Json::as_f64); anything else reads as absent.
struct NumberArg {
  static ArgStatus take(const Json* value, std::optional<double>& out) {
    out = value != nullptr ? value->as_f64() : std::nullopt;
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<double>& v) {
    if (v) w.f64(*v);
    else w.null();
  }
};

// The graph a command acts on, with the package it is in: `graph` a JSON
// integer index or a graph's name (absent or null: the package's active
// graph), `document` an open package's id (absent or null: the active
// package). Their rules and refusals are Session::resolve_graph_arg's, which
// reads both together from the argument object (the package first).
using GraphArg = ArgJson;
using DocumentArg = ArgJson;

// A refusal text given as a template argument: UIntArg<"... must be ...">.
template <std::size_t N>
struct ArgMessage {
  char text[N]{};
  constexpr ArgMessage(const char (&t)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = t[i];
  }
  constexpr std::string_view view() const { return std::string_view(text, N - 1); }
};

// Whether JSON null stands for an absent key or is a value like any other.
enum class ArgNull : std::uint8_t { Refused, Absent };

// An unsigned integer argument given as a JSON integer of [Lo, Hi] (2.0 is
// no integer); anything else is refused with `Refusal`.
template <ArgMessage Refusal, std::uint64_t Lo = 0, std::uint64_t Hi = ~std::uint64_t{0},
          ArgNull Null = ArgNull::Refused>
struct UIntArg {
  static ArgStatus take(const Json* value, std::optional<std::uint64_t>& out) {
    out.reset();
    if (value == nullptr || (Null == ArgNull::Absent && value->is_null())) return {};
    if (value->type() != JsonType::UInt || value->uint_unchecked() < Lo || value->uint_unchecked() > Hi)
      return std::unexpected(std::string(Refusal.view()));
    out = value->uint_unchecked();
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<std::uint64_t>& v) {
    if (v) w.u64(*v);
    else w.null();
  }
};

// A text argument that must be a string when given; anything else is
// refused with `Refusal`.
template <ArgMessage Refusal, ArgNull Null = ArgNull::Refused>
struct StrictTextArg {
  static ArgStatus take(const Json* value, std::optional<std::string>& out) {
    out.reset();
    if (value == nullptr || (Null == ArgNull::Absent && value->is_null())) return {};
    const JsonString* s = value->if_string();
    if (s == nullptr) return std::unexpected(std::string(Refusal.view()));
    out = std::string(*s);
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<std::string>& v) {
    if (v) w.string(*v);
    else w.null();
  }
};

// A field whose refusal the handler reports at its own point rather than
// when the record is read: the commands that check their arguments between
// checks of the session (an input's id before its clamp, say) keep the
// order of their refusals. The value as the kind reads it, or the kind's
// refusal.
template <class M>
struct Checked {
  M value{};
  std::optional<std::string> refusal;
};
template <class Kind>
struct CheckedArg {
  template <class M>
  static ArgStatus take(const Json* value, Checked<M>& out) {
    out.refusal.reset();
    if (auto st = Kind::take(value, out.value); !st) out.refusal = std::move(st.error());
    return {};
  }
  template <class W, class M>
  static void write(W& w, const Checked<M>& v) {
    Kind::write(w, v.value);
  }
};

// A number finite as a 32-bit float; absent or null is none, anything else
// refused with `Refusal`.
template <ArgMessage Refusal>
struct FiniteF32Arg {
  static ArgStatus take(const Json* value, std::optional<float>& out) {
    out.reset();
    if (value == nullptr || value->is_null()) return {};
    if (std::optional<double> d = value->as_f64(); d && value->is_number()) {
      const float f = static_cast<float>(*d);
      if (std::isfinite(f)) {
        out = f;
        return {};
      }
    }
    return std::unexpected(std::string(Refusal.view()));
  }
  template <class W>
  static void write(W& w, const std::optional<float>& v) {
    if (v) w.f32(*v);
    else w.null();
  }
};

// A boolean when given; anything else, null included, refused with `Refusal`.
template <ArgMessage Refusal>
struct StrictBoolArg {
  static ArgStatus take(const Json* value, std::optional<bool>& out) {
    out.reset();
    if (value == nullptr) return {};
    if (!value->is_bool()) return std::unexpected(std::string(Refusal.view()));
    out = value->bool_unchecked();
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<bool>& v) {
    if (v) w.boolean(*v);
    else w.null();
  }
};

// A text that replaces the member's default only when given as text.
struct TextOverDefaultArg {
  static ArgStatus take(const Json* value, std::string& out) {
    if (value != nullptr && value->is_string()) out = std::string(*value->if_string());
    return {};
  }
  template <class W>
  static void write(W& w, const std::string& v) {
    w.string(v);
  }
};
// The non-negative JSON integers of a list (others skipped); none without a
// list.
struct IdListArg {
  static ArgStatus take(const Json* value, std::optional<std::vector<std::uint64_t>>& out) {
    out.reset();
    if (value == nullptr || !value->is_array()) return {};
    out.emplace();
    for (const Json& id : *value->if_array())
      if (id.type() == JsonType::UInt) out->push_back(id.uint_unchecked());
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<std::vector<std::uint64_t>>& v) {
    if (!v) return w.null();
    w.begin_array();
    for (std::uint64_t id : *v) w.u64(id);
    w.end_array();
  }
};

// A function graph by its FunctionGraphTarget record (engine/canvas_target.hpp):
// when the key is given, null included, it is read as a target and refused
// with the reader's message.
struct FunctionTargetArg {
  static ArgStatus take(const Json* value, std::optional<FunctionGraphTarget>& out) {
    out.reset();
    if (value == nullptr) return {};
    auto read = read_json_value<FunctionGraphTarget>(*value);
    if (!read) return std::unexpected(std::move(read.error()));
    out = std::move(*read);
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<FunctionGraphTarget>& v) {
    if (v) JsonCodec<FunctionGraphTarget>::write(w, *v);
    else w.null();
  }
};

// The canvas a command acts on ("function", "pattern", "graph"), read
// together from the argument object by canvas_target_from_args
// (engine/canvas.hpp).
using CanvasArg = ArgJson;
// "merge", read by the command dispatcher for every command.
using MergeArg = ArgJson;

template <class T>
concept CommandArgsType = JsonRecordType<T> && requires { JsonRecord<T>::fields; };

namespace command_args_detail {
// The field keys of a record in table order, and the table positions in
// the keys' ascending order.
template <CommandArgsType T>
struct FieldKeys {
  static constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(JsonRecord<T>::fields)>>;
  static constexpr std::array<std::string_view, count> keys =
      std::apply([](const auto&... f) { return std::array<std::string_view, count>{f.key...}; }, JsonRecord<T>::fields);
  static constexpr std::array<std::size_t, count> sorted = [] {
    std::array<std::size_t, count> order{};
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    for (std::size_t i = 1; i < count; ++i)
      for (std::size_t j = i; j > 0 && keys[order[j]] < keys[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
    return order;
  }();
  static_assert(
      [] {
        for (std::size_t i = 1; i < count; ++i)
          if (keys[sorted[i]] == keys[sorted[i - 1]]) return false;
        return true;
      }(),
      "a record names each argument once");
};

// Each field's value in the object (null when absent), in table order: one
// walk over the object's keys (kept sorted) beside the sorted field keys.
template <CommandArgsType T>
void find_field_values(const JsonObject& o, std::array<const Json*, FieldKeys<T>::count>& given) noexcept {
  using Keys = FieldKeys<T>;
  std::size_t j = 0;
  for (const auto& [key, value] : o) {
    if (j == Keys::count) return;
    int c = 0;
    while (j < Keys::count && (c = key.view().compare(Keys::keys[Keys::sorted[j]])) > 0) ++j;
    if (j < Keys::count && c == 0) given[Keys::sorted[j++]] = &value;
  }
}
}  // namespace command_args_detail

// Reads a command's argument record from its argument object, field by
// field in table order; the first refused field's message is the failure.
// Arguments that are no object read as all absent.
template <CommandArgsType T>
std::expected<T, std::string> read_arguments(const Json& args) {
  using Keys = command_args_detail::FieldKeys<T>;
  std::array<const Json*, Keys::count> given{};
  if (const JsonObject* o = args.if_object(); o != nullptr) command_args_detail::find_field_values<T>(*o, given);
  T out{};
  std::optional<std::string> error;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    [[maybe_unused]] auto one = [&](const auto& f, const Json* value) {
      using F = std::remove_cvref_t<decltype(f)>;
      auto st = F::codec::take(value, out.*(f.member));
      if (!st) {
        error = std::move(st.error());
        return false;
      }
      return true;
    };
    static_cast<void>((one(std::get<I>(JsonRecord<T>::fields), given[I]) && ...));
  }(std::make_index_sequence<Keys::count>{});
  if (error) return std::unexpected(std::move(*error));
  return out;
}

// Reads a closed argument record: the object's keys in their order (keys
// are sorted), each by the field of that key; a key that no field has is
// refused with `unknown(key)`, and the first refusal ends the visit. Fields
// whose key is absent keep their defaults; arguments that are no object
// read as all absent.
template <CommandArgsType T, class Unknown>
std::expected<T, std::string> read_closed_arguments(const Json& args, Unknown&& unknown) {
  T out{};
  const JsonObject* o = args.if_object();
  if (o == nullptr) return out;
  for (const auto& [key, value] : *o) {
    bool known = false;
    std::optional<std::string> error;
    std::apply(
        [&](const auto&... fd) {
          [[maybe_unused]] auto one = [&](const auto& f) {
            if (known || key.view() != f.key) return;
            known = true;
            using F = std::remove_cvref_t<decltype(f)>;
            if (auto st = F::codec::take(&value, out.*(f.member)); !st) error = std::move(st.error());
          };
          (one(fd), ...);
        },
        JsonRecord<T>::fields);
    if (error) return std::unexpected(std::move(*error));
    if (!known) return std::unexpected(unknown(key.view()));
  }
  return out;
}

// A record nested in another command's arguments, read with the same
// rules (a value that is no object reads as all absent).
template <CommandArgsType T>
struct NestedArgs {
  static ArgStatus take(const Json* value, std::optional<T>& out) {
    out.reset();
    if (value == nullptr) return {};
    auto r = read_arguments<T>(*value);
    if (!r) return std::unexpected(std::move(r.error()));
    out = std::move(*r);
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<T>& v) {
    if (v) json_write_record(w, *v);
    else w.null();
  }
};

namespace command_args_detail {
// "{" + the listed fields + "}", then " " + summary when there is one.
template <CommandArgsType T>
std::string help_text(std::string_view summary) {
  std::string s = "{";
  bool first = true;
  std::apply(
      [&](const auto&... fd) {
        [[maybe_unused]] auto one = [&](const auto& f) {
          if (!f.listed) return;
          if (!f.lead.empty()) s += f.lead;
          else if (!first) s += ", ";
          first = false;
          s += f.key;
          s += f.help;
        };
        (one(fd), ...);
      },
      JsonRecord<T>::fields);
  s += '}';
  if (!summary.empty()) {
    s += ' ';
    s += summary;
  }
  return s;
}
// Keeps help texts for the life of the program.
std::string_view keep_help_text(std::string text);
}  // namespace command_args_detail

// The catalogue's argument help of a command, made once from its record
// and the record's summary.
template <CommandArgsType T>
std::string_view command_help() {
  static const std::string text = [] {
    if constexpr (requires { JsonRecord<T>::summary; })
      return command_args_detail::help_text<T>(JsonRecord<T>::summary);
    else
      return command_args_detail::help_text<T>({});
  }();
  return text;
}
// The same for a record that several commands share, with the command's
// own summary.
template <CommandArgsType T>
std::string_view command_help(std::string_view summary) {
  return command_args_detail::keep_help_text(command_args_detail::help_text<T>(summary));
}

// A command's whole argument record; a refused argument fails under
// `command` with its kind's message.
template <CommandArgsType T>
std::expected<T, CommandError> read_arguments(std::string_view command, const Json& args) {
  auto r = read_arguments<T>(args);
  if (!r) return std::unexpected(decoding_error(command, JsonReadError{std::move(r.error())}));
  return std::move(*r);
}

}  // namespace olv
