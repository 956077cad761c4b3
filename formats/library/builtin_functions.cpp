/*
 * Turns the table of built-in function specs into a package document with one function graph per
 * spec, and can write that document out as text. Building takes two passes: the first parses input
 * lists and result types into signatures, and the second compiles the bodies against those
 * signatures and fills in the graphs. The finished document, or the error that stopped it, is kept
 * in a function-local static and handed to later callers. Failures in a spec come back as a string
 * prefixed with that spec's identifier.
 */
#include "formats/library/builtin_functions.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/text.hpp"
#include "formats/library/builtin_function_dsl.hpp"
#include "formats/sbs/package_writer.hpp"

namespace olv {

namespace {

// Exact, case-sensitive match on the short names used in specs; an unknown name gives nullopt,
// which callers turn into an error.
std::optional<std::uint32_t> type_code_of(std::string_view t) {
  static constexpr std::pair<std::string_view, std::uint32_t> table[] = {
      {"b", TypeCode::Boolean},   {"i1", TypeCode::Integer}, {"i2", TypeCode::Integer2},
      {"i3", TypeCode::Integer3}, {"i4", TypeCode::Integer4}, {"f1", TypeCode::Float},
      {"f2", TypeCode::Float2},   {"f3", TypeCode::Float3},   {"f4", TypeCode::Float4}};
  for (const auto& [name, code] : table)
    if (name == t) return code;
  return std::nullopt;
}

std::string_view type_name(std::uint32_t code) {
  switch (code) {
    case TypeCode::Boolean: return "Boolean";
    case TypeCode::Integer: return "Integer";
    case TypeCode::Integer2: return "Integer2";
    case TypeCode::Integer3: return "Integer3";
    case TypeCode::Integer4: return "Integer4";
    case TypeCode::Float2: return "Float2";
    case TypeCode::Float3: return "Float3";
    case TypeCode::Float4: return "Float4";
    // Covers Float as well as any code not listed above.
    default: return "Float";
  }
}

// The input's default: every component `d` (0 without one).
Value default_value(std::uint32_t code, float d) {
  // The cast truncates toward zero, so a default of 2.7 becomes 2 for the integer types.
  const auto i = static_cast<std::int32_t>(d);
  switch (code) {
    case TypeCode::Boolean: return Value::of_bool(d != 0.0f);
    case TypeCode::Integer: return Value::of_int(i);
    case TypeCode::Integer2: return Value::of_int2({i, i});
    case TypeCode::Integer3: return Value::of_int3({i, i, i});
    case TypeCode::Integer4: return Value::of_int4({i, i, i, i});
    case TypeCode::Float2: return Value::of_float2({d, d});
    case TypeCode::Float3: return Value::of_float3({d, d, d});
    case TypeCode::Float4: return Value::of_float4({d, d, d, d});
    default: return Value::of_float(d);
  }
}

// Keeps the default beside the port because the function compiler is handed the ports alone, while
// the exposed parameters need both.
struct ParsedInput {
  DslInput port;
  float default_value = 0.0f;
};

// Splits a space-separated list of `name:type` or `name:type=default` items, keeping their order.
// For example, `a:f2=0.5 b:i1` gives a Float2 input `a` with default 0.5 and an Integer input `b`
// with default 0. Empty text gives an empty list, and the first bad item ends the parse with an
// error.
std::expected<std::vector<ParsedInput>, std::string> parse_inputs(std::string_view text) {
  std::vector<ParsedInput> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(start, end - start);
    // Steps past the space; after the last item this exceeds the text size and ends the loop.
    start = end + 1;
    // Repeated or leading spaces produce empty items, which are skipped.
    if (item.empty()) continue;
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) return std::unexpected("input `" + std::string(item) + "` has no type");
    std::string_view type = item.substr(colon + 1);
    ParsedInput in;
    if (const std::size_t eq = type.find('='); eq != std::string_view::npos) {
      in.default_value = std::stof(std::string(type.substr(eq + 1)));
      // The default has to be cut off before the type lookup, which compares the whole string.
      type = type.substr(0, eq);
    }
    auto code = type_code_of(type);
    if (!code) return std::unexpected("input `" + std::string(item) + "` has an unknown type");
    in.port = {std::string(item.substr(0, colon)), *code};
    out.push_back(std::move(in));
  }
  return out;
}

std::expected<std::shared_ptr<const PackageDocument>, std::string> build_package() {
  auto doc = std::make_shared<PackageDocument>(std::string(kFunctionsPackageName));
  doc->folders.emplace_back(kFunctionsPackageName);
  for (const BuiltinFunctionGroup& g : builtin_function_groups()) {
    std::string path = std::string(kFunctionsPackageName) + "/" + std::string(g.path);
    if (!g.description.empty()) doc->folder_descriptions[path] = std::string(g.description);
    doc->folders.push_back(std::move(path));
  }

  // Signatures first: functions may call functions that come later.
  std::map<std::string, std::vector<ParsedInput>, std::less<>> signatures;
  // Filled together with `signatures` under the same `group/identifier` keys, so a path found in
  // one map is also in the other.
  std::map<std::string, std::uint32_t, std::less<>> results;
  for (const BuiltinFunctionSpec& s : builtin_function_specs()) {
    auto inputs = parse_inputs(s.inputs);
    if (!inputs) return std::unexpected(std::string(s.identifier) + ": " + inputs.error());
    auto result = type_code_of(s.result);
    if (!result) return std::unexpected(std::string(s.identifier) + ": unknown result type");
    const std::string path = std::string(s.group) + "/" + std::string(s.identifier);
    signatures[path] = std::move(*inputs);
    results[path] = *result;
  }
  // Captures both maps by reference, so it must not outlive this function. An unknown path yields
  // nullopt.
  const DslSignatureLookup lookup = [&](std::string_view path) -> std::optional<DslSignature> {
    auto it = signatures.find(path);
    if (it == signatures.end()) return std::nullopt;
    DslSignature sig;
    for (const ParsedInput& in : it->second) sig.inputs.push_back({in.port.identifier, in.port.type_code});
    sig.result = results.find(path)->second;
    return sig;
  };

  for (const BuiltinFunctionSpec& s : builtin_function_specs()) {
    // The first pass stored an entry under this same path, so the result is dereferenced without a
    // check.
    const std::vector<ParsedInput>& inputs =
        signatures.find(std::string(s.group) + "/" + std::string(s.identifier))->second;
    std::vector<DslInput> ports;
    for (const ParsedInput& in : inputs) ports.push_back(in.port);
    auto body = compile_function_dsl(s.body, ports, lookup);
    if (!body) return std::unexpected(std::string(s.identifier) + ": " + body.error());
    auto result = type_code_of(s.result);
    if (!result) return std::unexpected(std::string(s.identifier) + ": unknown result type");

    Graph g{std::string(s.identifier)};
    g.folder = std::string(kFunctionsPackageName) + "/" + std::string(s.group);
    g.function = std::move(*body);
    g.functionType = *result;
    for (const ParsedInput& in : inputs) {
      ExposedParameter p;
      p.id = in.port.identifier;
      p.label = in.port.identifier;
      p.default_value = default_value(in.port.type_code, in.default_value);
      if (in.port.type_code == TypeCode::Boolean) {
        p.editor = ParameterEditor::Toggle;
        p.max = 1.0f;
      } else {
        // A slider around the default, unclamped: the functions take any value.
        p.editor = ParameterEditor::Slider;
        // The range always includes 0 to 1 and stretches to twice the default: 3 gives 0 to 6, and
        // -2 gives -4 to 1.
        p.min = std::min(0.0f, in.default_value * 2.0f);
        p.max = std::max(1.0f, in.default_value * 2.0f);
        // Type codes are tested as bit flags, so one mask picks out the integer types for
        // whole-number steps.
        p.step = in.port.type_code & (TypeCode::Integer | TypeCode::Integer2 | TypeCode::Integer3 |
                                      TypeCode::Integer4)
                     ? 1.0f
                     : 0.01f;
      }
      g.exposed.push_back(std::move(p));
    }
    g.attributes.label = std::string(s.label);
    g.attributes.tags = std::string(s.tags);
    if (s.function_category) g.attributes.category = "Function";
    // Reads the graph's name, result type and exposed inputs, so it must come after those are set.
    g.attributes.description = builtin_function_description(g);
    doc->graphs.push_back(std::move(g));
  }
  return doc;
}

}  // namespace

// Lists the input identifiers in order, separated by commas, or `none` without inputs. A Float2
// graph `foo` with inputs `a` and `b` ends in `Result type: Float2. Inputs: a, b.`
std::string builtin_function_description(const Graph& graph) {
  std::string text = "Evaluates the " + graph.name + " function graph. Result type: " +
                     std::string(type_name(graph.functionType)) + ". Inputs: ";
  if (graph.exposed.empty()) text += "none";
  for (std::size_t i = 0; i < graph.exposed.size(); ++i) {
    if (i) text += ", ";
    text += graph.exposed[i].id;
  }
  return text + ".";
}

std::expected<std::shared_ptr<const PackageDocument>, std::string> builtin_functions_package() {
  static std::once_flag once;
  static std::expected<std::shared_ptr<const PackageDocument>, std::string> package;
  // Concurrent first callers wait here until one build finishes. A returned error is stored like a
  // success and is not retried, whereas an exception leaves the flag unset, so the next call
  // builds again.
  std::call_once(once, [] { package = build_package(); });
  return package;
}

// Serializes the shared document anew on every call; just the parsed package is cached. A build
// error is passed on as it is, and a writer error is reduced to its message.
std::expected<std::string, std::string> builtin_functions_text() {
  auto doc = builtin_functions_package();
  if (!doc) return std::unexpected(doc.error());
  auto text = write_sbs_package(**doc);
  if (!text) return std::unexpected(text.error().message);
  return std::move(*text);
}

}  // namespace olv
