/*
 * Turns one graph into a map from node id to result by walking its nodes in topological order.
 * Each step gathers the results of upstream nodes, resolves settings and then parameters, derives
 * a cache key from all of that, and calls dispatch only when the cache has no entry for the key.
 * dispatch picks the way a node makes its outputs, and for a graph instance it leads back into an
 * evaluation of the inner graph. Failures travel as std::expected or optional strings and end as
 * magenta error results, so nodes further down still find something to read.
 */
#include "eval/evaluator.hpp"

#include "image/buffer_pool.hpp"

#include <chrono>
#include <new>
#include <set>

#include "eval/graph_reference.hpp"
#include "eval/instance.hpp"
#include "eval/node_inputs.hpp"
#include "eval/node_parameters.hpp"
#include "eval/ports.hpp"
#include "eval/value_function.hpp"
#include "image/buffer_pool.hpp"
#include "nodes/parameters.hpp"

namespace olv {

// The start instant is fixed by the first call, so that call returns a value near zero and only
// differences between two readings carry meaning. The steady clock keeps those differences from
// going negative when the system time is changed.
double evaluation_clock_ms() noexcept {
  using clock = std::chrono::steady_clock;
  static const clock::time_point start = clock::now();
  return std::chrono::duration<double, std::milli>(clock::now() - start).count();
}

std::optional<std::string> output_count_error(std::string_view definition, std::size_t made,
                                              std::size_t ports) {
  // Zero ports accepts any count. Otherwise the counts must match exactly: 1 image for 3 ports of
  // `blend` gives "`blend` made 1 images for 3 outputs".
  if (ports == 0 || made == ports) return std::nullopt;
  std::string m = "`";
  m += definition;
  m += "` made " + std::to_string(made) + " images for " + std::to_string(ports) + " outputs";
  return m;
}

namespace {

constexpr Rgba kMagenta{1.0f, 0.0f, 1.0f, 1.0f};

// Maps a stored size exponent into 4..13, which is 16 to 8192 pixels once shifted. The cast to
// unsigned comes first, so a negative value becomes huge and lands on 13, not on 4: 3 gives 4, 5
// gives 5, 20 gives 13 and -1 gives 13.
unsigned clamp_graph_log2(std::int32_t stored) noexcept {
  const auto v = static_cast<std::uint32_t>(stored);
  return v < 5 ? 4u : (v > 13 ? 13u : v);
}

// The settings the nodes of `graph` resolve against.
OutputSettings graph_output_settings(const Graph& graph, const EvalContext& context) {
  OutputSettings s{};
  // Settings handed down by a parent replace the graph's own size, pixel size, seed and format as
  // a whole. Pixel ratio and tiling are decided separately below, and overwrite what was copied
  // here.
  if (context.parent_settings) {
    s = *context.parent_settings;
  } else {
    s.width = 1u << clamp_graph_log2(graph.size[0]);
    s.height = 1u << clamp_graph_log2(graph.size[1]);
    s.pixelSize = {1.0f, 1.0f};
    // The multiplication is unsigned and wraps modulo 2^32, which spreads neighbouring seeds far
    // apart: 1 gives 0x9E3779B9 and 2 gives 0x3C6EF372. Seed 0 stays 0.
    s.seed = static_cast<std::uint32_t>(graph.seed) * 0x9E3779B9u;
    s.format = graph.format;
  }
  // A non-absolute mode takes the parent's value only when there is one; a graph evaluated without
  // a parent falls back to its own stored value. Tiling follows the same rule.
  if (graph.pixelRatioMode != Inheritance::Absolute && context.parent_pixel_ratio)
    s.pixelRatio = *context.parent_pixel_ratio;
  else
    s.pixelRatio = static_cast<std::uint32_t>(graph.pixelRatio);
  if (graph.tilingMode != Inheritance::Absolute && context.parent_tiling)
    s.tiling = *context.parent_tiling;
  else
    s.tiling = graph.tiling;
  return s;
}

// Collects the images that the graph's input nodes will show, keyed by input identifier. An image
// that cannot be loaded is left out of the map without an error, so graph_image_for returns null
// for it and dispatch goes on to its later cases.
std::map<std::string, Image, std::less<>> graph_input_images(const Graph& graph,
                                                             const EvalContext& context) {
  std::map<std::string, Image, std::less<>> images;
  if (graph.inputImages.empty()) return context.input_images;
  for (const auto& [id, path] : graph.inputImages) {
    std::string key;
    // The linear prefix is tested first because it also covers a path that itself begins with
    // 0x01: take_image_key_prefix removes only one prefix. Without the escape in the next branch,
    // a path starting with 0x01 'L' would be read as a request for linear samples.
    if (graph.inputImagesLinear.contains(id))
      key = std::string(kLinearImagePrefix) + path;
    else if (!path.empty() && path[0] == '\x01')
      key = std::string(kEscapedImagePrefix) + path;
    else
      key = path;
    if (!context.image_source) continue;
    if (std::optional<Image> image = context.image_source->load_image(key))
      images.insert_or_assign(id, std::move(*image));
  }
  // Images supplied by the caller go in last, so they win over the graph's own image for the same
  // identifier.
  for (const auto& [id, image] : context.input_images) images.insert_or_assign(id, image);
  return images;
}

// Builds the variables in rising priority: the graph's own values for exposed inputs, then the
// values the caller set, then the `$` variables. As the `$` names are written last, an input that
// carries one of those names cannot replace them.
ValueMap graph_variables(const Graph& graph, const EvalContext& context) {
  ValueMap vars;
  for (const ExposedParameter& e : graph.exposed)
    if (const Value* v = graph.input_value(e.id)) vars.insert_or_assign(e.id, *v);
  for (const auto& [name, value] : context.input_values) vars.insert_or_assign(name, value);
  const EvaluationEnvironment& env = context.environment;
  vars.insert_or_assign("$time", Value::of_float(env.timeSeconds));
  vars.insert_or_assign("$uvtile", Value::of_int2(env.uvTile));
  vars.insert_or_assign("$normalformat", Value::of_int(env.normalFormat));
  vars.insert_or_assign("$physicalsize", Value::of_float3(graph.physicalSize));
  return vars;
}

// Magenta images of one size, shared by every error result of an evaluation.
class MagentaImages {
 public:
  Image get(std::uint32_t w, std::uint32_t h) {
    // The key is the requested size, even when memory ran out and a 1x1 image was made instead.
    // Later errors of that size then get the small image from the map without trying the large
    // allocation again.
    const auto k = std::pair{w, h};
    if (const auto it = cache_.find(k); it != cache_.end()) return it->second;
    Image image;
    try {
      image = new_filled_image(w, h, true, kMagenta);
    } catch (const std::bad_alloc&) {
      image = new_filled_image(1, 1, true, kMagenta);
    }
    cache_.emplace(k, image);
    return image;
  }

 private:
  std::map<std::pair<std::uint32_t, std::uint32_t>, Image> cache_;
};

// Fills every output port with the same magenta image, and makes one output even for a node
// without ports, so that readers can rely on a non-empty list. parameter_values stays empty.
NodeResult error_result(std::string message, std::size_t output_ports, const Image& magenta,
                        const OutputSettings& settings, std::map<std::uint8_t, Value> base_values,
                        std::uint64_t key) {
  NodeResult r;
  r.error = std::move(message);
  r.outputs = std::make_shared<const std::vector<NodeOutput>>(
      output_ports > 0 ? output_ports : 1, NodeOutput(magenta));
  r.base_values = std::move(base_values);
  r.key = key;
  r.settings = settings;
  return r;
}

// Takes the map by value so that the caller chooses the cost: a cache hit moves its parameters in,
// while a node about to cook passes a copy because the cook still needs them.
ValueMap plain_parameters(ValueMap params) {
  std::erase_if(params, [](const auto& entry) { return !is_plain_value(entry.second); });
  return params;
}

// Everything the node kinds need to produce their outputs.
struct CookJob {
  const PackageDocument& package;
  std::size_t graph_index;
  const Node& node;
  const NodeDefinition* definition;
  const NodePorts& ports;
  const NodeInputs& inputs;
  const ValueMap& params;
  const NodeVariables& variables;
  const OutputSettings& settings;
  std::uint32_t cook_width;
  std::uint32_t cook_height;
  bool tiled;
  const std::map<std::string, Image, std::less<>>& graph_images;
  const EvalContext& context;
  CookCache& cache;
};

using DispatchResult = std::expected<std::vector<NodeOutput>, std::string>;

std::vector<NodeOutput> images_to_outputs(std::vector<Image> images) {
  std::vector<NodeOutput> out;
  out.reserve(images.size());
  for (Image& i : images) out.emplace_back(std::move(i));
  return out;
}

// Both node_key and dispatch find the image through this function, so the image hashed into the
// key is the one that gets resampled. The pointer refers into `images` and lasts only as long as
// that map.
const Image* graph_image_for(const Node& node, const std::map<std::string, Image, std::less<>>& images) {
  if (!node.def.starts_with("input_")) return nullptr;
  const auto it = images.find(node_identifier(node));
  return it == images.end() ? nullptr : &it->second;
}

// Tries the cases from special to general, and their order matters: a disabled node must be caught
// before any kind-specific work, and a graph image must be used before the node's definition gets
// a chance to cook. Returns the outputs, or a message that evaluate_graph turns into an error
// result.
DispatchResult dispatch(const CookJob& job) {
  const Node& node = job.node;
  const std::size_t out_ports = job.ports.outputs.size() > 0 ? job.ports.outputs.size() : 1;

  // A disabled node passes one input through to all of its ports. If its definition names a size
  // input, only that input counts, even when it is unconnected and others are not; otherwise the
  // first connected input is taken. With nothing to pass on, the outputs are transparent black at
  // the cook size.
  if (node.disabled) {
    std::optional<NodeOutput> chosen;
    if (job.definition != nullptr && job.definition->size_input) {
      for (std::size_t i = 0; i < job.ports.inputs.size(); ++i)
        if (job.ports.inputs[i].id == *job.definition->size_input) {
          chosen = job.inputs.connected[i];
          break;
        }
    } else {
      for (const auto& c : job.inputs.connected)
        if (c) {
          chosen = c;
          break;
        }
    }
    if (!chosen) chosen = NodeOutput(new_filled_image(job.cook_width, job.cook_height, false, {0, 0, 0, 0}));
    return std::vector<NodeOutput>(out_ports, *chosen);
  }

  // Only values are forwarded here. An image on the first input fails the variant test, and the
  // node continues to the cases below.
  if ((node.def == "dot" || node.def == "output") && !job.inputs.connected.empty() &&
      job.inputs.connected[0] && std::holds_alternative<Value>(*job.inputs.connected[0]))
    return std::vector<NodeOutput>{*job.inputs.connected[0]};

  // Looks for the value in three places: the variable named by the node's identifier, the node's
  // stored `default` parameter, and finally the float 0.
  if (node.def == "input_value") {
    const ValueMap& vars = job.variables.get();
    if (const auto it = vars.find(node_identifier(node)); it != vars.end())
      return std::vector<NodeOutput>{it->second};
    if (const auto it = node.params.find("default"); it != node.params.end())
      return std::vector<NodeOutput>{it->second};
    return std::vector<NodeOutput>{Value::of_float(0.0f)};
  }

  if (node.def == "value_processor") {
    auto v = evaluate_value_function(job.params, job.variables.get(), job.settings.seed,
                                     job.cook_width, job.cook_height, job.inputs.images, job.tiled);
    if (!v) return std::unexpected(std::move(v.error()));
    return std::vector<NodeOutput>{std::move(*v)};
  }

  if (const Image* image = graph_image_for(node, job.graph_images)) {
    // The stored image may have any size, so it is brought to the cook size before it is handed
    // on. Tiling is passed along to the resampling, and a grayscale input is converted afterwards.
    Image r = resample_image(*image, job.cook_width, job.cook_height, job.tiled);
    if (node.def == "input_grayscale") r = r.to_grayscale();
    return std::vector<NodeOutput>{std::move(r)};
  }

  if (node.def == "graph_instance") {
    return evaluate_graph_instance(job.package, job.graph_index, node, job.ports,
                                   job.inputs.connected, job.params, job.cook_width,
                                   job.cook_height, job.settings, job.context, job.cache);
  }

  if (node.def == "missing_node")
    return std::unexpected("unsupported node `" + (node.label.empty() ? std::string("this node") : node.label) + "`");

  if (job.definition != nullptr) {
    CookContext ctx;
    ctx.inputs = job.inputs.images;
    ctx.parameters = job.params;
    if (job.context.image_source) {
      // The lambda holds its own shared_ptr copy, so the image source stays alive for as long as
      // the loader does, whatever happens to the context.
      std::shared_ptr<const ImageSource> source = job.context.image_source;
      ctx.resource_loader = [source](std::string_view key) { return source->load_image(key); };
    }
    ctx.variables = job.variables.get();
    ctx.width = job.cook_width;
    ctx.height = job.cook_height;
    ctx.function_setting = job.settings.seed;
    ctx.tiling = job.tiled;
    // A raw pointer without ownership, null when the evaluation has no cancel flag. The shared_ptr
    // in the job's context keeps the flag alive during the cook.
    ctx.cancel = job.context.cancel.get();
    CookResult r = cook_node(*job.definition, ctx);
    if (!r) return std::unexpected(std::move(r.error()));
    return images_to_outputs(std::move(*r));
  }

  return std::unexpected("unknown node `" + node.def + "`");
}

// Gathers whatever can change a node's outputs into one key. Anything a cook starts to read must
// also be added here, or the cache will return outputs made from the old value. Names alone are
// not enough for resources and images, whose content can change under the same name, so their
// content hashes go in.
std::uint64_t node_key(const PackageDocument& package, const PackageDocument& dependency_root,
                       const Node& node, const ValueMap& params, const ValueMap& variables,
                       std::span<const std::uint64_t> input_hashes, const OutputSettings& settings,
                       std::uint32_t cook_w, std::uint32_t cook_h, bool tiled,
                       const Image* graph_image, const EvalContext& context, CookCache& cache) {
  NodeKeyParts parts;
  parts.cook_width = cook_w;
  parts.cook_height = cook_h;
  parts.settings = settings;
  parts.tiled = tiled;
  parts.disabled = node.disabled;
  // The effective value: a binding or a function may name another resource
  // than the stored one, and that one's bytes are what the cook reads.
  if (const auto it = params.find("resource"); it != params.end())
    if (const std::string* name = it->second.as_text())
      if (const Resource* r = package.find_resource(*name)) parts.resource_hash = r->data.hash;
  // An instance's output depends on a whole inner graph, so the key takes that graph's
  // fingerprint. Inner nodes also see the environment and the preview cap, and these are added for
  // instances only; an unresolved reference leaves the fingerprint at its default.
  if (node.def == "graph_instance") {
    if (const std::optional<ResolvedGraph> ref =
            resolve_graph_reference(dependency_root.dependencies, package, node)) {
      parts.instance_fingerprint =
          context.fingerprints
              ? context.fingerprints->fingerprint(dependency_root.dependencies, *ref->document, ref->index)
              : graph_fingerprint(dependency_root.dependencies, *ref->document, ref->index);
      // The fingerprint holds the graph's own values; the instance may set others.
      parts.instance_resource_hash = bound_resource_hash(*ref->document, *ref->graph, params);
    }
    parts.environment = context.environment;
    parts.preview_cap = context.preview_cap;
  }
  if (graph_image != nullptr) parts.input_image_hash = cache.image_hash(*graph_image);
  // Variables enter the key through a hash of those used, not the whole set. The identifier takes
  // part because an input_value node reads the variable of that name, which its parameters do not
  // mention.
  parts.used_variable_hash = used_variable_hash(node.def, node_identifier(node), params, variables);
  return node_cache_key(node.def, params, input_hashes, parts);
}

}  // namespace

// Walks the ordered nodes once. Within a step the order is fixed: inputs, settings, output
// variables, parameters, key, cache lookup, cook. Each stage reads what the previous ones
// produced, and a failure at any stage stores an error result and moves on to the next node.
GraphEvaluation evaluate_graph(const PackageDocument& package, std::size_t graph_index,
                               const EvalContext& context, CookCache& cache) {
  const double start = evaluation_clock_ms();
  GraphEvaluation result;
  if (graph_index >= package.graphs.size()) return result;
  const Graph& graph = package.graphs[graph_index];

  const auto images = graph_input_images(graph, context);
  const ValueMap graph_vars = graph_variables(graph, context);
  const OutputSettings graph_settings = graph_output_settings(graph, context);

  const GraphIndex index = graph.nodes_by_id();
  std::vector<NodeId> order = Graph::topological_order(index);
  if (context.requested_nodes) {
    const std::set<NodeId> wanted = Graph::upstream_closure(index, *context.requested_nodes);
    // Erasing from the sorted list keeps the remaining nodes in dependency order, which a walk
    // over the `wanted` set would not, as it is sorted by id.
    std::erase_if(order, [&](NodeId id) { return !wanted.contains(id); });
  }
  PortTable ports(package);
  for (const NodeId id : order)
    if (const Node* node = index.node(id)) ports.add(*node, index.wires_in(id));

  // A nested call keeps the outermost package as its dependency root, so package-qualified
  // references inside a dependency are looked up in the same map as at the top level.
  const PackageDocument& dependency_root =
      context.dependency_root != nullptr ? *context.dependency_root : package;
  MagentaImages magenta;
  // One fingerprint memo for the whole walk, nested instances included.
  EvalContext with_memo;
  // `ctx` differs from `context` only in carrying a memo. Nested work must receive `ctx`; passing
  // `context` would make each instance start a memo of its own and repeat fingerprints already
  // computed.
  const EvalContext* ctx = &context;
  if (!context.fingerprints) {
    with_memo = context;
    with_memo.fingerprints = std::make_shared<FingerprintMemo>();
    ctx = &with_memo;
  }

  for (const NodeId id : order) {
    if (context.cancel && context.cancel->load(std::memory_order_relaxed)) {
      // Nodes finished before the cancellation stay in the result, so a cancelled evaluation can
      // be partly filled.
      result.cancelled = true;
      break;
    }
    const Node* node_ptr = index.node(id);
    if (node_ptr == nullptr) continue;
    const Node& node = *node_ptr;
    const NodeDefinition* definition = node_definition(node.def);
    const NodePorts& node_ports_ = *ports.find(id);
    const std::size_t out_ports = node_ports_.outputs.size();

    // Made anew for each node from the graph's variables, so output variables set for one node do
    // not leak into the next.
    NodeVariables vars(graph_vars);
    // Reads the inputs from result.nodes, which works because the topological order has already
    // stored a result, good or magenta, for the nodes upstream.
    NodeInputs inputs = gather_node_inputs(index, node, definition, node_ports_, ports,
                                           result.nodes, graph_settings, vars);
    ResolvedSettings resolved = resolve_node_settings(node, inputs, graph_settings, vars);
    // A disabled node hands its input through unchanged, so it must also report that input's
    // settings instead of its own.
    if (node.disabled && inputs.primary_settings) resolved.settings = *inputs.primary_settings;
    const OutputSettings& settings = resolved.settings;
    const auto [cook_w, cook_h] = capped_cook_size(settings.width, settings.height, context.preview_cap);
    // Cooks know only one tiling flag, so tiling along a single axis counts as not tiled.
    const bool tiled = settings.tiling[0] && settings.tiling[1];

    // Moves the base values out of `resolved`, so it can run only once per node and the caller
    // must continue with the next one. Key 0 marks failures that happen before a key exists.
    // Settings are resolved before either error is checked, because the magenta image needs the
    // cook size.
    auto fail = [&](std::string message, std::uint64_t key) {
      result.nodes.insert_or_assign(
          id, error_result(std::move(message), out_ports, magenta.get(cook_w, cook_h), settings,
                           std::move(resolved.base_values), key));
    };
    if (resolved.error) {
      fail(std::move(*resolved.error), 0);
      continue;
    }
    if (inputs.error) {
      fail(std::move(*inputs.error), 0);
      continue;
    }

    // Must come before the parameters are resolved, since their functions may read these
    // variables, and before the key is computed from `vars`.
    if (node_reads_output_variables(node)) set_output_variables(settings, vars.edit());
    auto params = resolve_effective_parameters(package, node, definition, settings, vars);
    if (!params) {
      fail(std::move(params.error()), 0);
      continue;
    }

    const std::uint64_t key = node_key(package, dependency_root, node, *params, vars.get(),
                                       inputs.hashes, settings, cook_w, cook_h, tiled,
                                       graph_image_for(node, images), *ctx, cache);

    NodeResult r;
    r.key = key;
    r.settings = settings;
    r.base_values = std::move(resolved.base_values);
    // A hit shares the cached output list without copying it. cook_time_ms stays 0 and from_cache
    // tells such a result from a fresh one.
    if (NodeOutputs hit = cache.lookup(key, ctx->cache_user)) {
      r.parameter_values = plain_parameters(std::move(*params));
      r.outputs = std::move(hit);
      r.from_cache = true;
      result.nodes.insert_or_assign(id, std::move(r));
      continue;
    }
    r.parameter_values = plain_parameters(*params);  // the cook reads them all

    const double cook_start = evaluation_clock_ms();
    const CookJob job{package, graph_index, node, definition, node_ports_, inputs, *params, vars,
                      settings, cook_w, cook_h, tiled, images, *ctx, cache};
    // Turns an allocation failure during the cook into an ordinary node error, so one oversized
    // node does not end the whole evaluation. Other exceptions pass through to the caller.
    DispatchResult outputs = [&]() -> DispatchResult {
      try {
        return dispatch(job);
      } catch (const std::bad_alloc&) {
        return std::unexpected("not enough memory to cook `" + node.def + "`");
      }
    }();
    if (!outputs) {
      // The base values were moved into `r` above, but `fail` takes them from `resolved`. The swap
      // puts them back; without it the error result would lose them.
      r.base_values.swap(resolved.base_values);
      fail(std::move(outputs.error()), key);
      continue;
    }
    // Checked before the cache insertion, so a list of the wrong length is never stored and later
    // readers can index outputs by port.
    if (std::optional<std::string> wrong = output_count_error(node.def, outputs->size(), out_ports)) {
      r.base_values.swap(resolved.base_values);
      fail(std::move(*wrong), key);
      continue;
    }
    r.outputs = std::make_shared<const std::vector<NodeOutput>>(std::move(*outputs));
    cache.insert(key, r.outputs, ctx->cache_user);
    r.cook_time_ms = static_cast<float>(evaluation_clock_ms() - cook_start);
    result.nodes.insert_or_assign(id, std::move(r));
  }

  // The end of a whole evaluation: the buffer pool lets go of what the next
  // one is unlikely to take again.
  if (context.depth == 0) trim_image_buffer_pool_idle();
  result.total_time_ms = static_cast<float>(evaluation_clock_ms() - start);
  return result;
}

}  // namespace olv
