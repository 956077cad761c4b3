/*
 * Works out what a node is cooked from. gather_node_inputs follows the wires into each port,
 * collects images and hashes, writes value inputs into the node's variables and picks the primary
 * input. resolve_node_settings has to run after it, because it takes the primary input's settings
 * as the base for relative parameters and lets base-parameter functions read those variables.
 * capped_cook_size then shrinks a resolved size for previews.
 */
#include "eval/node_inputs.hpp"

#include <cmath>
#include <limits>

#include "core/siphash.hpp"
#include "eval/evaluator.hpp"
#include "eval/value_function.hpp"
#include "nodes/interface.hpp"

namespace olv {
namespace {

// The output index is hashed along with the key so that two outputs of one source node give
// different hashes.
std::uint64_t input_hash(std::uint64_t source_key, std::size_t output_index) noexcept {
  std::uint64_t words[2] = {source_key, static_cast<std::uint64_t>(output_index)};
  return siphash13(words, sizeof words);
}

std::string port_error(std::string_view port, std::string_view what) {
  std::string m = "input `";
  m += port;
  m += "` requires ";
  m += what;
  return m;
}

}  // namespace

Value zero_value(TypeCode type) {
  switch (type.member()) {
    case TypeCode::Boolean: return Value::of_bool(false);
    case TypeCode::Integer: return Value::of_int(0);
    case TypeCode::Integer2: return Value::of_int2({0, 0});
    case TypeCode::Integer3: return Value::of_int3({0, 0, 0});
    case TypeCode::Integer4: return Value::of_int4({0, 0, 0, 0});
    case TypeCode::Float: return Value::of_float(0.0f);
    case TypeCode::Float2: return Value::of_float2({0.0f, 0.0f});
    case TypeCode::Float3: return Value::of_float3({0.0f, 0.0f, 0.0f});
    case TypeCode::Float4: return Value::of_float4({0.0f, 0.0f, 0.0f, 0.0f});
    case TypeCode::String: return Value::of_text(std::string());
  }
  return Value();
}

std::optional<TypeCode> value_type_code_of(const Value& value) noexcept {
  return value_kind_type(value.kind());
}

// The node's own inputValues entry wins over the instance record. A result of nullopt makes
// gather_node_inputs treat the port as an image port.
std::optional<TypeCode> value_port_type(const Node& node, std::string_view port) {
  if (const auto it = node.inputValues.find(port); it != node.inputValues.end()) return it->second;
  if (node.def == "graph_instance" && node.instance) {
    for (const GraphPort& p : node.instance->inputs)
      if (p.identifier == port) return TypeCode::from_code(p.type_code);
  }
  return std::nullopt;
}

NodeInputs gather_node_inputs(const GraphIndex& index, const Node& node,
                              const NodeDefinition* definition, const NodePorts& ports,
                              const PortTable& port_table, const NodeResults& results,
                              const OutputSettings& graph_settings, NodeVariables& variables) {
  NodeInputs in;
  const std::size_t n = ports.inputs.size();
  // `connected`, `hashes` and `use` are indexed by port, while `images` grows only for ports that
  // are not value ports. With ports image, value, image, `connected` has three entries and
  // `images` two, so an index into one does not fit the other.
  in.connected.resize(n);
  in.hashes.assign(n, 0);
  in.images.reserve(n);
  // These nodes may carry a value through a port that is not declared as a value port, so a value
  // there is no error; its place in `images` is still filled with an empty entry.
  const bool passes_values = node.def == "dot" || node.def == "output";
  // Per port: the source node if connected (for the primary input), and
  // whether it is a value port.
  struct PortUse {
    const NodeResult* source = nullptr;
    bool value = false;
  };
  std::vector<PortUse> use(n);
  const auto wires = index.wires_in(node.id);

  for (std::size_t i = 0; i < n; ++i) {
    const NodePort& port = ports.inputs[i];
    const Connection* wire = nullptr;
    // If several wires end at the same port, the first one in the index's order is used.
    for (const Connection* c : wires)
      if (c->toPort == port.id) {
        wire = c;
        break;
      }
    if (wire != nullptr) {
      const auto r = results.find(wire->from);
      const NodePorts* p = port_table.find(wire->from);
      // A source that has no result, no known ports or no outputs counts as unconnected: the hash
      // stays 0 and the port cannot become the primary input.
      if (r != results.end() && p != nullptr && r->second.outputs) {
        const auto& outs = p->outputs;
        for (std::size_t k = 0; k < outs.size(); ++k) {
          if (outs[k].id != wire->fromPort) continue;
          if (k < r->second.outputs->size()) {
            in.connected[i] = (*r->second.outputs)[k];
            in.hashes[i] = input_hash(r->second.key, k);
            use[i].source = &r->second;
          }
          break;
        }
      }
    }

    if (const std::optional<TypeCode> type = value_port_type(node, port.id)) {
      use[i].value = true;
      const std::optional<NodeOutput>& c = in.connected[i];
      const Value* v = c ? std::get_if<Value>(&*c) : nullptr;
      // The types must match exactly; an Integer is not widened to Float. On a mismatch, or with
      // nothing connected, the variable is set to the type's zero, so it is always defined for
      // functions. Only the mismatch is reported as an error.
      if (v != nullptr && value_type_code_of(*v) == *type) {
        variables.edit().insert_or_assign(port.id, *v);
      } else {
        if (c) in.error = port_error(port.id, type->name());
        variables.edit().insert_or_assign(port.id, zero_value(*type));
      }
      continue;
    }

    const std::optional<NodeOutput>& c = in.connected[i];
    if (c) {
      if (const Image* image = std::get_if<Image>(&*c)) {
        in.images.emplace_back(*image);
        continue;
      }
      if (!passes_values) in.error = port_error(port.id, "an image");
    }
    // The empty entry keeps the images of later ports at their expected positions.
    in.images.emplace_back(std::nullopt);
  }

  // Primary input: the port the definition names, else the first image port
  // fed by a node with a result.
  if (definition != nullptr && definition->size_input) {
    // The named port counts only if it is fed, is not a value port and is not of kind 3. Otherwise
    // the search below falls back to the first port that meets the same conditions.
    for (std::size_t i = 0; i < n; ++i)
      if (ports.inputs[i].id == *definition->size_input) {
        if (use[i].source != nullptr && !use[i].value && ports.inputs[i].kind != 3) in.primary = i;
        break;
      }
  }
  if (!in.primary) {
    for (std::size_t i = 0; i < n; ++i)
      if (!use[i].value && ports.inputs[i].kind != 3 && use[i].source != nullptr) {
        in.primary = i;
        break;
      }
  }
  if (in.primary) {
    OutputSettings s = use[*in.primary].source->settings;
    // An enabled generator takes its size from the graph but keeps the input's format, seed,
    // tiling and pixel settings. A disabled one keeps the input's size too.
    if (!node.disabled && definition != nullptr && definition->generator) {
      s.width = graph_settings.width;
      s.height = graph_settings.height;
    }
    in.primary_settings = s;
  }
  return in;
}

namespace {

// Base values as the result reports them.
std::map<std::uint8_t, Value> base_values_of(const BaseParameters& b) {
  std::map<std::uint8_t, Value> out;
  out[BaseParameter::OutputSize] = Value::of_int2(b.size);
  // An inherited format is reported as 1; any other is its enum number less one, so enum number 3
  // is reported as 2.
  const int format = b.format == OutputFormat::Inherit ? 1 : static_cast<int>(b.format) - 1;
  out[BaseParameter::Format] = Value::of_int(format);
  out[BaseParameter::PixelSize] = Value::of_float2(b.pixelSize);
  out[BaseParameter::PixelRatio] = Value::of_int(b.pixelRatio);
  out[BaseParameter::Tiling] = Value::of_int((b.tiling[0] ? 1 : 0) + (b.tiling[1] ? 2 : 0));
  out[BaseParameter::RandomSeed] = Value::of_int(b.seed);
  return out;
}

std::string function_error(BaseParameter key, std::string_view message) {
  std::string m = "function of `";
  m += key.key_text();
  m += "`: ";
  m += message;
  return m;
}

}  // namespace

// Without functions this is a single call of resolve_base_parameters. With them, each function's
// result is stored in a working copy and the settings are resolved again, so later functions see
// the effect of earlier ones. The node itself is never changed.
ResolvedSettings resolve_node_settings(const Node& node, const NodeInputs& inputs,
                                       const OutputSettings& parent,
                                       const NodeVariables& variables) {
  const OutputSettings* input = inputs.primary_settings ? &*inputs.primary_settings : nullptr;
  ResolvedSettings out;
  const BaseParameters& own = node.base;
  if (own.functions.empty()) {
    out.settings = resolve_base_parameters(own, input, parent);
  } else {
    BaseParameters work = own;
    OutputSettings s = resolve_base_parameters(work, input, parent);
    ValueMap vars = variables.get();
    // The seed comes first because every later function is run with the seed resolved so far. The
    // order is fixed here and does not follow the container of functions.
    static constexpr BaseParameter::Key kOrder[] = {
        BaseParameter::RandomSeed, BaseParameter::OutputSize, BaseParameter::Format,
        BaseParameter::PixelSize,  BaseParameter::PixelRatio, BaseParameter::Tiling};
    for (const BaseParameter::Key key : kOrder) {
      const auto f = own.functions.find(key);
      if (f == own.functions.end()) continue;
      // Refreshed on each pass, since an earlier function may have changed the pixel ratio that
      // this one reads.
      set_output_variables(s, vars);
      std::uint32_t w = s.width, h = s.height;
      // A size function is given the size its result will be relative to, not the node's current
      // size. A node relative to a missing input gets the parent's size, as in
      // resolve_base_parameters.
      if (key == BaseParameter::OutputSize) {
        if (work.sizeMode == SizeMode::RelativeToInput && input != nullptr) {
          w = input->width;
          h = input->height;
        } else if (work.sizeMode != SizeMode::Absolute) {
          w = parent.width;
          h = parent.height;
        }
      }
      const TypeCode expected = key == BaseParameter::OutputSize  ? TypeCode(TypeCode::Integer2)
                                : key == BaseParameter::PixelSize ? TypeCode(TypeCode::Float2)
                                                                  : TypeCode(TypeCode::Integer);
      auto value = evaluate_typed_function(f->second, expected, vars, s.seed, w, h);
      if (!value) {
        out.error = function_error(key, value.error());
        break;
      }
      // Has to be read before validate_base_parameter stores the new value in `work`, after which
      // the format may no longer be Inherit.
      const bool inherit_format = key == BaseParameter::Format && work.format == OutputFormat::Inherit;
      if (auto stored = validate_base_parameter(key, *value, work); !stored) {
        out.error = stored.error();
        break;
      }
      // A node that inherits its format keeps inheriting it: the function's
      // value shows among the base values only.
      if (inherit_format) work.formatMode = Inheritance::RelativeToInput;
      s = resolve_base_parameters(work, input, parent);
    }
    // One failing function discards the results of all of them, including those that had
    // succeeded, and leaves base_values empty.
    if (out.error) {
      out.settings = resolve_base_parameters(own, input, parent);
    } else {
      out.settings = s;
      out.base_values = base_values_of(work);
    }
  }
  return out;
}

std::pair<std::uint32_t, std::uint32_t> capped_cook_size(std::uint32_t width,
                                                         std::uint32_t height,
                                                         std::optional<std::uint32_t> cap) noexcept {
  if (!cap) return {width, height};
  const std::uint32_t m = width > height ? width : height;
  if (m <= *cap) return {width, height};
  // Both sides share one scale, which keeps the proportions: 2048 × 512 under a cap of 300 gives
  // 300 × 75. A cap of 0 acts as 1.
  const double scale = static_cast<double>(*cap > 1 ? *cap : 1u) / static_cast<double>(m);
  auto side = [&](std::uint32_t v) {
    const double r = std::round(static_cast<double>(v) * scale);
    std::uint32_t s = r >= 4294967295.0 ? 4294967295u : (r <= 0.0 ? 0u : static_cast<std::uint32_t>(r));
    // A thin side can round to 0: 4096 × 16 under a cap of 64 scales 16 to 0.25, which becomes 1.
    return s < 1 ? 1u : s;
  };
  return {side(width), side(height)};
}

}  // namespace olv
