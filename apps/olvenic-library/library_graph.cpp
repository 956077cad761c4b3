#include "apps/olvenic-library/library_graph.hpp"

#include "formats/library/builtin_function_dsl.hpp"

namespace olv::library {

std::string Expr::let(const std::string& expression) {
  std::string name = "t" + std::to_string(++count_);
  text_ += name + " = " + expression + ";\n";
  return name;
}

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

NodeId GraphBuilder::node(std::string_view definition, std::initializer_list<std::pair<std::string, Value>> params,
                          std::initializer_list<Wire> inputs) {
  auto added = graph_.add_node(std::string(definition), {x_, 0.0f});
  x_ += 200.0f;
  if (!added) {
    errors_.push_back(added.error().message());
    return 0;
  }
  Node* n = graph_.find_node(*added);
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

NodeId GraphBuilder::seed() {
  if (seed_ != 0) return seed_;
  // Whole numbers, so that moving a lattice by them moves it by whole cells.
  auto compiled = compile_function_dsl("vec2(floor(rand(1000)), floor(rand(1000)))", {},
                                       [](std::string_view) { return std::nullopt; });
  if (!compiled) {
    errors_.push_back(graph_.name + ": " + compiled.error());
    return 0;
  }
  seed_ = node("value_processor", {{"function", Value::of_function(std::move(*compiled))}});
  return seed_;
}

NodeId GraphBuilder::color_pixels(const std::string& function, std::initializer_list<Wire> images) {
  return pixels(function, images, true);
}

NodeId GraphBuilder::pixels(const std::string& function, std::initializer_list<Wire> images, bool color) {
  const NodeId random = seed();
  std::vector<DslInput> inputs{{"$pos", TypeCode::Float2}, {"$size", TypeCode::Float2}, {"seed", TypeCode::Float2}};
  for (const ExposedParameter& e : graph_.exposed) inputs.push_back({e.id, TypeCode::Float});
  auto compiled = compile_function_dsl(function, inputs, [](std::string_view) { return std::nullopt; });
  if (!compiled) {
    errors_.push_back(graph_.name + ": " + compiled.error());
    return 0;
  }
  const NodeId id = node("pixel_processor",
                         {{"function", Value::of_function(std::move(*compiled))}, {"color_mode", Value::of_bool(color)}},
                         images);
  if (Node* n = graph_.find_node(id)) {
    n->inputValues.insert_or_assign("seed", TypeCode(TypeCode::Float2));
    if (auto made = graph_.connect(random, "output", id, "seed"); !made)
      errors_.push_back(graph_.name + ": " + made.error().message());
  }
  return id;
}

void GraphBuilder::bind(NodeId node, const std::string& parameter, const std::string& input) {
  if (Node* n = graph_.find_node(node)) n->bindings.insert_or_assign(parameter, input);
}

void GraphBuilder::drive(NodeId node, const std::string& parameter, const std::string& expression) {
  Value f = function(expression);
  if (Node* n = graph_.find_node(node))
    if (const FunctionGraph* graph = f.as_function()) n->functions.insert_or_assign(parameter, *graph);
}

Value GraphBuilder::function(const std::string& text, const std::vector<std::pair<std::string, TypeCode>>& extra) {
  std::vector<DslInput> inputs;
  for (const auto& [id, type] : extra) inputs.push_back({id, type.code()});
  for (const ExposedParameter& e : graph_.exposed) inputs.push_back({e.id, TypeCode::Float});
  auto compiled = compile_function_dsl(text, inputs, [](std::string_view) { return std::nullopt; });
  if (!compiled) {
    errors_.push_back(graph_.name + ": " + compiled.error());
    return Value::of_function(FunctionGraph());
  }
  return Value::of_function(std::move(*compiled));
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
  if (fill != 0.5f) {
    if (Node* made = graph_.find_node(n)) made->params.insert_or_assign("default", Value::of_color({fill, fill, fill, 1.0f}));
  }
  if (Node* made = graph_.find_node(n)) made->label = std::move(label);
  return n;
}

void GraphBuilder::size(NodeId node, int log2, bool absolute) {
  if (Node* n = graph_.find_node(node)) {
    n->base.sizeMode = absolute ? SizeMode::Absolute : SizeMode::RelativeToInput;
    n->base.size = {log2, log2};
  }
}

std::expected<LibraryGraph, std::string> GraphBuilder::finish() {
  if (!errors_.empty()) return std::unexpected(errors_.front());
  LibraryGraph out{std::move(file_), PackageDocument(graph_.name)};
  out.package.graphs.push_back(std::move(graph_));
  return out;
}

}  // namespace olv::library
