/*
 * Cooks the graph behind an instance node by running evaluate_graph again in a child context, then
 * returns that graph's outputs on the node's ports. Depth, graph existence, recursion and kind are
 * checked before anything is cooked. Images requested inside the child graph go through
 * InstanceImageSource, which rewrites their keys so that the outermost source can tell which
 * package they belong to.
 */
#include "eval/instance.hpp"

#include <algorithm>

#include "eval/graph_reference.hpp"
#include "eval/ports.hpp"

namespace olv {

std::optional<Image> InstanceImageSource::load_image(std::string_view key) const {
  // Without a package the key means the same as in the surrounding graph. It goes on untouched
  // because the parent may itself be an instance source that still has to add its own package
  // name.
  if (package_.empty()) {
    if (!parent_) return std::nullopt;
    return parent_->load_image(key);
  }
  // The colour tag comes off before the package name is put in front and goes back on at the very
  // start, giving tag, package, NUL, path.
  const bool linear = take_image_key_prefix(key);
  std::string qualified = package_;
  qualified += '\0';
  qualified += key;
  std::string tagged;
  if (linear)
    tagged = std::string(kLinearImagePrefix) + qualified;
  else if (!qualified.empty() && qualified[0] == '\x01')
    tagged = std::string(kEscapedImagePrefix) + qualified;
  else
    tagged = std::move(qualified);
  if (!root_) return std::nullopt;
  return root_->load_image(tagged);
}

std::expected<std::vector<NodeOutput>, std::string> evaluate_graph_instance(
    const PackageDocument& package, std::size_t graph_index, const Node& node,
    const NodePorts& ports, const std::vector<std::optional<NodeOutput>>& connected,
    const ValueMap& parameters, std::uint32_t cook_width, std::uint32_t cook_height,
    const OutputSettings& settings, const EvalContext& parent, CookCache& cache) {
  if (parent.depth >= kInstanceNestingLimit)
    return std::unexpected(std::string("graph instances nest too deep (does a graph use itself?)"));
  // Package names at every nesting level resolve against the outermost package; the first
  // instance, which finds no root in its context, sets it.
  const PackageDocument& root = parent.dependency_root != nullptr ? *parent.dependency_root : package;
  const std::optional<ResolvedGraph> ref = resolve_graph_reference(root.dependencies, package, node);
  if (!ref) return std::unexpected(std::string("the instanced graph does not exist"));
  const Graph& target = *ref->graph;

  const Graph* evaluated = graph_index < package.graphs.size() ? &package.graphs[graph_index] : nullptr;
  // The stack holds only instanced graphs, so the graph now being evaluated is compared
  // separately. Graphs are compared by address, so equal names in different packages do not clash.
  if (&target == evaluated ||
      std::find(parent.instance_stack.begin(), parent.instance_stack.end(), &target) !=
          parent.instance_stack.end())
    return std::unexpected("graph `" + target.name + "` uses itself through a graph instance");

  std::vector<NodeId> outputs;
  for (const Node& n : target.nodes)
    if (n.def == "output") outputs.push_back(n.id);
  if (target.function || outputs.empty())
    return std::unexpected(std::string("the referenced graph must be a main graph with an output"));

  EvalContext child;
  child.instance_stack = parent.instance_stack;
  child.instance_stack.push_back(&target);
  child.requested_nodes = std::move(outputs);
  child.parent_pixel_ratio = settings.pixelRatio;
  child.parent_settings = settings;
  child.parent_tiling = settings.tiling;
  child.preview_cap = parent.preview_cap;
  child.environment = parent.environment;
  child.cancel = parent.cancel;
  child.dependency_root = &root;
  // The first level turns its own image source into the root source, and deeper levels pass that
  // one on unchanged.
  child.root_image_source = parent.root_image_source ? parent.root_image_source : parent.image_source;
  child.image_source = std::make_shared<InstanceImageSource>(
      node.instance ? node.instance->package : std::string(), child.root_image_source,
      parent.image_source);
  child.depth = parent.depth + 1;
  child.fingerprints = parent.fingerprints;
  child.cache_user = parent.cache_user;
  for (std::size_t i = 0; i < ports.inputs.size() && i < connected.size(); ++i)
    if (connected[i])
      if (const Image* image = std::get_if<Image>(&*connected[i]))
        child.input_images.insert_or_assign(ports.inputs[i].id, *image);
  for (const ExposedParameter& e : target.exposed)
    if (const auto it = parameters.find(e.id); it != parameters.end())
      child.input_values.insert_or_assign(e.id, it->second);
  // Runs after the exposed parameters so that a connected value replaces a parameter of the same
  // id.
  for (std::size_t i = 0; i < ports.inputs.size() && i < connected.size(); ++i)
    if (connected[i])
      if (const Value* value = std::get_if<Value>(&*connected[i]))
        child.input_values.insert_or_assign(ports.inputs[i].id, *value);

  const GraphEvaluation eval = evaluate_graph(*ref->document, ref->index, child, cache);
  if (eval.cancelled) return std::unexpected(std::string("cancelled"));
  for (const auto& [id, r] : eval.nodes)
    if (r.error) return std::unexpected(target.name + ": " + *r.error);

  std::vector<NodeOutput> out;
  out.reserve(ports.outputs.size());
  for (const NodePort& port : ports.outputs) {
    const Node* source = nullptr;
    // If several output nodes share an identifier, the first in node order supplies the port.
    for (const Node& n : target.nodes)
      if (n.def == "output" && node_identifier(n) == port.id) {
        source = &n;
        break;
      }
    const NodeResult* r = nullptr;
    if (source != nullptr)
      if (const auto it = eval.nodes.find(source->id); it != eval.nodes.end()) r = &it->second;
    if (r == nullptr || !r->outputs || r->outputs->empty())
      return std::unexpected("the source output `" + port.id + "` is missing");
    const NodeOutput& first = r->outputs->front();
    // The child's output nodes resolve their own sizes, so an image is brought to this node's cook
    // size here; values pass through as they are.
    if (const Image* image = std::get_if<Image>(&first))
      out.emplace_back(resample_image(*image, cook_width, cook_height, true));
    else
      out.push_back(first);
  }
  return out;
}

}  // namespace olv
