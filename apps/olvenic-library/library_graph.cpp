/*
 * Turns a sequence of calls into one library graph in a package, compiling function text on the
 * way. Expr composes that text, and its body() must run before the text reaches GraphBuilder,
 * whose compile() refuses leftover placeholders. Failures do not stop the building: they collect
 * in errors_, failed calls hand back 0 or an empty function, and finish() reports the first one.
 * Exposed inputs must be declared before the functions that read them, because the list of
 * variables is taken from the graph at the moment of each compilation. finish() comes last, as it
 * moves the graph out of the builder.
 */
#include "apps/olvenic-library/library_graph.hpp"

#include <array>
#include <atomic>
#include <algorithm>
#include <charconv>

#include "apps/olvenic-library/layout.hpp"
#include "formats/library/builtin_function_dsl.hpp"

namespace olv::library {

namespace {

// A placeholder is "\x01<serial>.<index>\x02": no byte of it is text of the
// function language, so a stray one never compiles by accident.
constexpr char kOpen = '\x01', kClose = '\x02';

// Shared by the Exprs of all threads. Relaxed order is enough, since the counter hands out
// distinct numbers and guards no other data.
std::atomic<std::uint32_t> next_serial{1};

}  // namespace

Expr::Expr() : serial_(next_serial.fetch_add(1, std::memory_order_relaxed)) {}

// The name holds the binding's index, not its text, so it stays good while later lets grow the
// list. An expression can hold just the names that earlier lets returned, which is why the
// recursion in body() ends.
std::string Expr::let(const std::string& expression) {
  bindings_.push_back(expression);
  return kOpen + std::to_string(serial_) + "." + std::to_string(bindings_.size() - 1) + kClose;
}

// Resolves from the result downwards and leaves the Expr unchanged, so it can be called again with
// another result and numbers from t1 anew. With bindings 0 = "$pos * 8" and 1 = "floor(<0>)", the
// result "<1> + <0>" gives "t1 = $pos * 8;", "t2 = floor(t1);" and then "t2 + t1".
std::string Expr::body(const std::string& result) const {
  std::vector<std::uint32_t> names(bindings_.size(), 0);  // 0 while not written
  std::uint32_t written = 0;
  std::string text;
  // `s` with this Expr's placeholders replaced by their names, writing each
  // binding (after those it reads) the first time it is read.
  auto resolve = [&](auto& self, const std::string& s) -> std::string {
    std::string out;
    std::size_t at = 0;
    while (true) {
      const std::size_t open = s.find(kOpen, at);
      const std::size_t close = open == std::string::npos ? open : s.find(kClose, open);
      // Covers a missing opening mark and an opening mark without its closing one: what is left of
      // the string is copied unchanged.
      if (close == std::string::npos) {
        out.append(s, at);
        return out;
      }
      out.append(s, at, open - at);
      const std::string_view token(s.data() + open + 1, close - open - 1);
      const std::size_t dot = token.find('.');
      std::uint32_t serial = 0, index = 0;
      const bool parsed =
          dot != std::string_view::npos &&
          std::from_chars(token.data(), token.data() + dot, serial).ptr == token.data() + dot &&
          std::from_chars(token.data() + dot + 1, token.data() + token.size(), index).ptr ==
              token.data() + token.size();
      // The serial is compared before the index is used, because another Expr's index could fall
      // within this list and would silently pick the wrong binding.
      if (!parsed || serial != serial_ || index >= bindings_.size()) {
        out.append(s, open, close + 1 - open);  // another Expr's: refused by the builder
      } else {
        if (names[index] == 0) {
          const std::string expression = self(self, bindings_[index]);
          // The number is taken after the recursion, so the bindings this one reads have been
          // written above it with lower numbers. A second read finds the name set and writes
          // nothing more.
          names[index] = ++written;
          text += "t" + std::to_string(names[index]) + " = " + expression + ";\n";
        }
        out += "t" + std::to_string(names[index]);
      }
      at = close + 1;
    }
  };
  const std::string last = resolve(resolve, result);
  return text + last;
}

// Looks for the opening mark alone, so a placeholder that was cut short counts too.
bool has_placeholder(std::string_view text) { return text.find(kOpen) != std::string_view::npos; }

Value f1(float v) { return Value::of_float(v); }

GraphBuilder::GraphBuilder(std::string file, std::string name, std::string label, std::string category,
                           std::string description, std::string keywords)
    : file_(std::move(file)), graph_(std::move(name)) {
  graph_.attributes.label = std::move(label);
  graph_.attributes.category = std::move(category);
  graph_.attributes.description = std::move(description);
  graph_.attributes.tags = std::move(keywords);
  graph_.attributes.author = "Olvenic";
  graph_.size = {9, 9};
  graph_.format = OutputFormat::U16;
  graph_.tiling = {true, true};
}

void GraphBuilder::input(FloatInput in) {
  ExposedParameter e;
  e.id = std::move(in.id);
  e.label = std::move(in.label);
  e.default_value = Value::of_float(in.value);
  e.description = std::move(in.description);
  e.editor = ParameterEditor::Slider;
  e.clamp = true;
  e.step = in.integer ? 1.0f : 0.01f;
  e.min = in.min;
  e.max = in.max;
  graph_.exposed.push_back(std::move(e));
}

// Returns 0, which stands for no node, when the definition cannot be added. A wire that fails is
// recorded, but the node is still returned, so the calls after it can go on until finish() reports
// the failure.
NodeId GraphBuilder::node(std::string_view definition, std::initializer_list<std::pair<std::string, Value>> params,
                          std::initializer_list<Wire> inputs) {
  // Placed with the others when the graph is finished (lay_out).
  auto added = graph_.add_node(std::string(definition), {0.0f, 0.0f});
  if (!added) {
    errors_.push_back(added.error().message());
    return 0;
  }
  Node* n = graph_.find_node(*added);
  // A value given here replaces one the node already holds under that identifier.
  for (const auto& [id, value] : params) n->params.insert_or_assign(id, value);
  for (const Wire& w : inputs)
    if (auto made = graph_.connect(w.from, "output", *added, w.port); !made)
      errors_.push_back(graph_.name + ": " + made.error().message());
  return *added;
}

void GraphBuilder::relative_size(NodeId id, int log2) {
  if (Node* n = graph_.find_node(id)) {
    n->base.sizeMode = SizeMode::RelativeToParent;
    n->base.size = {log2, log2};
  }
}

// $randomseed is left out on purpose: compile() refuses it, and `seed` takes its place.
const std::vector<std::pair<std::string, TypeCode>> kPatternVariables{
    {"$pos", TypeCode::Float2},      {"$size", TypeCode::Float2},     {"$depth", TypeCode::Float},
    {"$depthpow2", TypeCode::Float}, {"$number", TypeCode::Float},    {"seed", TypeCode::Float2}};

namespace {

// The FX-map's `seed` from its $randomseed. The 32-bit seed is split into
// two 16-bit halves that go through six rounds of a Feistel network: each
// round adds a mix of the right half (the low and high 16 bits of its
// product with an odd constant) to the left half and swaps them. Every step
// stays below 2^31, so no integer operation overflows, and each round is a
// bijection: every bit of the seed changes the result. Each half then gives
// a whole number below 1000, as the pixel functions' seed.
std::string seed_hash_text() {
  // Adding 65536 before the second remainder makes the low half non-negative for negative seeds as
  // well. A seed of -1 gives lo = 65535 and a0 = (-1 - 65535) / 65536 + 32768 = 32767; the lowest
  // seed, -2^31, gives lo = 0 and a0 = 0. Both halves thus start within 0 to 65535.
  std::string text =
      "lo = ($randomseed % 65536i + 65536i) % 65536i;\n"
      "a0 = ($randomseed - lo) / 65536i + 32768i;\n"
      "b0 = lo;\n";
  constexpr int kRounds[] = {0x3a5f, 0x91c7, 0x1e2b, 0xc4d3, 0x7b19, 0x5e6d};
  for (int k = 0; k < 6; ++k) {
    const std::string a = "a" + std::to_string(k), b = "b" + std::to_string(k);
    const std::string t = "m" + std::to_string(k), n = std::to_string(k + 1);
    // The tightest product of the hash: 65535 * 32749 plus the largest round constant, 50387, is
    // 2146256102, just under 2^31 = 2147483648. A multiplier of 32771 would already overflow.
    text += t + " = " + b + " * 32749i + " + std::to_string(kRounds[k]) + "i;\n";
    text += "a" + n + " = " + b + ";\n";
    text += "b" + n + " = (" + a + " + (" + t + " % 65536i + " + t + " / 65536i * 4093i) % 65536i) % 65536i;\n";
  }
  // Scales by multiplying first, since dividing first would give 0 for every half. 65535 gives
  // 65535000 / 65536 = 999 and 32768 gives 500, so 1000 is not reached.
  return text + "vec2(tofloat(a6 * 1000i / 65536i), tofloat(b6 * 1000i / 65536i))";
}

}  // namespace

// Both refusals come before the compiler runs, so that the message names the cause. The seeding
// function of fx_map() has to read $randomseed and therefore calls the compiler directly.
std::optional<FunctionGraph> GraphBuilder::compile(const std::string& text, const std::vector<DslInput>& inputs) {
  if (has_placeholder(text)) {
    errors_.push_back(graph_.name + ": a function reads a name that no Expr::body wrote (another Expr's, or a text "
                                    "that did not go through body())");
    return std::nullopt;
  }
  if (text.find("$randomseed") != std::string::npos) {
    errors_.push_back(graph_.name + ": a function reads $randomseed; FX-map functions read `seed`");
    return std::nullopt;
  }
  auto compiled = compile_function_dsl(text, inputs, [](std::string_view) { return std::nullopt; });
  if (!compiled) {
    errors_.push_back(graph_.name + ": " + compiled.error());
    return std::nullopt;
  }
  lay_out(*compiled);
  return std::move(*compiled);
}

// Made at the first call and shared afterwards, so the pixel processors of a graph read the same
// two numbers.
NodeId GraphBuilder::seed() {
  if (seed_ != 0) return seed_;
  // Whole numbers, so that moving a lattice by them moves it by whole cells.
  auto compiled = compile("vec2(floor(rand(1000)), floor(rand(1000)))", {});
  if (!compiled) return 0;
  seed_ = node("value_processor", {{"function", Value::of_function(std::move(*compiled))}});
  return seed_;
}

NodeId GraphBuilder::fx_map(PatternGraph pattern, std::initializer_list<Wire> inputs) {
  // Kept before the seeding node takes over as root, because the old root becomes that node's
  // first child.
  const std::optional<std::uint32_t> root = pattern.root;
  auto seeding = pattern.add_node(PatternNodeKind::Addnode);
  auto hash = compile_function_dsl(seed_hash_text(), {{"$randomseed", TypeCode::Integer}},
                                   [](std::string_view) { return std::nullopt; });
  if (!seeding || !root || !hash) {
    errors_.push_back(graph_.name + ": cannot seed the FX-map: " +
                      (!seeding ? seeding.error() : !hash ? hash.error() : std::string("no pattern root")));
    return 0;
  }
  // The Iterate's count sets `seed` and draws its first child once: no repeats.
  FunctionGraph& f = *hash;
  // The hash's former output is stored in `seed`, and a sequence then makes the constant 0 the
  // function's result. The function can so serve as the Iterate's count while setting the variable
  // on the way.
  const std::uint32_t set = f.add_node("set", std::array{*f.output}, Value::of_text("seed"));
  const std::uint32_t none = f.add_node("const_int1", {}, Value::of_int(0));
  f.output = f.add_node("sequence", std::array{set, none}, std::nullopt);
  // The node just added is the last in the list; adding another pattern node before this line
  // would make it the wrong one.
  PatternNode& top = pattern.nodes.back();
  top.parameters.insert_or_assign("numberadded", Value::of_function(std::move(f)));
  top.children = {*root, std::nullopt};
  top.position = {-160.0f, 0.0f};
  pattern.root = *seeding;
  return node("fx_map", {{"pattern", Value::of_pattern_graph(std::move(pattern))}, {"color_mode", Value::of_bool(false)}},
              inputs);
}

NodeId GraphBuilder::color_pixels(const std::string& function, std::initializer_list<Wire> images) {
  return pixels(function, images, true);
}

// Asks for the seed whether or not the function reads it, so the first call also adds the value
// processor to the graph.
NodeId GraphBuilder::pixels(const std::string& function, std::initializer_list<Wire> images, bool color) {
  const NodeId random = seed();
  std::vector<DslInput> inputs{{"$pos", TypeCode::Float2}, {"$size", TypeCode::Float2}, {"seed", TypeCode::Float2}};
  for (const ExposedParameter& e : graph_.exposed) inputs.push_back({e.id, TypeCode::Float});
  auto compiled = compile(function, inputs);
  if (!compiled) return 0;
  const NodeId id = node("pixel_processor",
                         {{"function", Value::of_function(std::move(*compiled))}, {"color_mode", Value::of_bool(color)}},
                         images);
  if (Node* n = graph_.find_node(id)) {
    // The input is declared as a float2 under the name the function reads, and then the wire is
    // made to that port.
    n->inputValues.insert_or_assign("seed", TypeCode(TypeCode::Float2));
    if (auto made = graph_.connect(random, "output", id, "seed"); !made)
      errors_.push_back(graph_.name + ": " + made.error().message());
  }
  return id;
}

// Does nothing when the node is not found; a node that could not be made has left its error in
// node().
void GraphBuilder::bind(NodeId node, const std::string& parameter, const std::string& input) {
  if (Node* n = graph_.find_node(node)) n->bindings.insert_or_assign(parameter, input);
}

void GraphBuilder::drive(NodeId node, const std::string& parameter, const std::string& expression) {
  Value f = function(expression, {{"$size", TypeCode::Float2}});
  if (Node* n = graph_.find_node(node))
    if (const FunctionGraph* graph = f.as_function()) n->functions.insert_or_assign(parameter, *graph);
}

// On failure the value holds an empty function, which lets the caller go on building; the recorded
// error makes finish() fail, so it does not reach a package.
Value GraphBuilder::function(const std::string& text, const std::vector<std::pair<std::string, TypeCode>>& extra) {
  std::vector<DslInput> inputs;
  for (const auto& [id, type] : extra) inputs.push_back({id, type.code()});
  for (const ExposedParameter& e : graph_.exposed) inputs.push_back({e.id, TypeCode::Float});
  auto compiled = compile(text, inputs);
  return Value::of_function(compiled ? std::move(*compiled) : FunctionGraph());
}

void GraphBuilder::output(NodeId from, std::string id) {
  node("output", {{"identifier", Value::of_text(std::move(id))}, {"usage", Value::of_enum(9)}}, {{from, "input"}});
}

void GraphBuilder::output(NodeId from, std::string id, std::uint32_t usage) {
  node("output", {{"identifier", Value::of_text(std::move(id))}, {"usage", Value::of_enum(usage)}}, {{from, "input"}});
}

NodeId GraphBuilder::image_input(std::string id, std::string label, bool color, float fill) {
  const NodeId n = node(color ? "input_color" : "input_grayscale",
                        {{"identifier", Value::of_text(std::move(id))}, {"usage", Value::of_enum(9)}});
  // Mid-grey is what the node gives without a "default", so the parameter is written for other
  // fills. The comparison is exact, as 0.5 has an exact float form.
  if (fill != 0.5f) {
    if (Node* made = graph_.find_node(n)) made->params.insert_or_assign("default", Value::of_color({fill, fill, fill, 1.0f}));
  }
  if (Node* made = graph_.find_node(n)) made->label = std::move(label);
  return n;
}

// For example, size(n, -1) halves the input's sides and size(n, 4, true) gives 16 by 16 pixels.
// relative_size() measures from the graph instead.
void GraphBuilder::size(NodeId node, int log2, bool absolute) {
  if (Node* n = graph_.find_node(node)) {
    n->base.sizeMode = absolute ? SizeMode::Absolute : SizeMode::RelativeToInput;
    n->base.size = {log2, log2};
  }
}

void GraphBuilder::size_by_function(NodeId node, const std::string& steps, const std::vector<DslInput>& inputs,
                                    int log2) {
  // The text is put in twice, once per direction, and stands inside a call, so `steps` must be a
  // single expression without bindings.
  const std::string k = "toint1(" + steps + ")";
  std::optional<FunctionGraph> compiled = compile("ivec2(" + k + ", " + k + ")", inputs);
  if (!compiled) return;
  if (Node* n = graph_.find_node(node)) {
    n->base.sizeMode = SizeMode::RelativeToParent;
    n->base.size = {log2, log2};
    n->base.functions.insert_or_assign(BaseParameter{BaseParameter::OutputSize}, std::move(*compiled));
  }
}

void GraphBuilder::only_when(NodeId node, const std::string& on, int log2) {
  std::vector<DslInput> inputs;
  for (const ExposedParameter& e : graph_.exposed) inputs.push_back({e.id, TypeCode::Float});
  // Twelve steps down is a pixel at any size the graph takes.
  size_by_function(node, "(" + on + ") * " + std::to_string(12 + log2) + " - 12", inputs, log2);
}

std::string GraphBuilder::small_size(int side) {
  // For side 256, a width of 128 gives floor(255 / 128) = 1, a width of 16 gives 15, cut to 1, and
  // a width of 256 gives 0. Taking side - 1 is what makes a width equal to `side` count as large.
  return "min(floor(" + std::to_string(side - 1) + " / $size.x), 1)";
}

void GraphBuilder::twice_below(NodeId node, int side) {
  // Thirteen steps down from twice the size is the smallest image at any
  // size the graph takes.
  size_by_function(node, small_size(side) + " * 13 - 12", {{"$size", TypeCode::Float2}}, 1);
}

// Replaces earlier settings. The names are checked in finish(), so this may be called before the
// nodes it mentions are added.
void GraphBuilder::thumbnail(std::initializer_list<std::pair<std::string, std::string>> settings) {
  thumbnail_.assign(settings.begin(), settings.end());
}

namespace {

// Whether `graph` has a node of definition `def` whose identifier is `id`.
bool has_node_named(const Graph& graph, std::initializer_list<std::string_view> defs, std::string_view id) {
  for (const Node& n : graph.nodes) {
    if (std::ranges::find(defs, n.def) == defs.end()) continue;
    const auto it = n.params.find("identifier");
    const std::string* text = it == n.params.end() ? nullptr : it->second.as_text();
    if (text != nullptr && *text == id) return true;
  }
  return false;
}

// The user-data text of a thumbnail setup, or what is wrong with it.
std::expected<std::string, std::string> thumbnail_text(const Graph& graph,
                                                        const std::vector<std::pair<std::string, std::string>>& settings) {
  std::string text = "thumbnail:";
  for (const auto& [key, value] : settings) {
    // Spaces separate the settings in the text and "=" ends a key, so neither may occur where it
    // would split a setting differently.
    const bool words = !key.empty() && !value.empty() && key.find_first_of(" \t=") == std::string::npos &&
                       value.find_first_of(" \t") == std::string::npos;
    bool known = false;
    if (key == "output") {
      known = has_node_named(graph, {"output"}, value);
    } else if (std::ranges::any_of(graph.exposed, [&](const ExposedParameter& e) { return e.id == key; })) {
      float number = 0.0f;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
      // The whole value must be a number: "16" passes, "16px" does not.
      known = ec == std::errc() && ptr == value.data() + value.size();
    } else {
      known = has_node_named(graph, {"input_color", "input_grayscale"}, key);
    }
    if (!words || !known)
      return std::unexpected(graph.name + ": the thumbnail setting " + key + "=" + value +
                             " names no output, exposed input (with a number) or image input");
    text += " " + key + "=" + value;
  }
  return text;
}

}  // namespace

std::expected<LibraryGraph, std::string> GraphBuilder::finish() {
  // The first error is the one to show, since later ones may just follow from it, such as a wire
  // from a node that was not made.
  if (!errors_.empty()) return std::unexpected(errors_.front());
  if (!thumbnail_.empty()) {
    auto text = thumbnail_text(graph_, thumbnail_);
    if (!text) return std::unexpected(text.error());
    graph_.attributes.userData = std::move(*text);
  }
  lay_out(graph_);
  // The package takes the graph's name here, before the next line moves the graph away. After that
  // the builder is spent, so finish() succeeds once per builder.
  LibraryGraph out{std::move(file_), PackageDocument(graph_.name)};
  out.package.graphs.push_back(std::move(graph_));
  return out;
}

}  // namespace olv::library
