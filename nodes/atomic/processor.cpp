// The pixel processor: the node's function graph runs once per output pixel,
// rows spread over the data-parallel pool, one interpreter machine per
// thread; programs with a straight or blended plan run a block of a row's pixels at a time.
#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/graph_json.hpp"
#include "core/parallel.hpp"
#include "core/siphash.hpp"
#include "nodes/atomic/cooks.hpp"
#include "nodes/function/block.hpp"
#include "nodes/function/fold.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/interpreter.hpp"
#include "nodes/function/program_memo.hpp"

namespace olv {
namespace {

// Writes the program's result as one pixel of `channels` floats; false when
// the kind is not a float kind.
bool store_pixel(const Value& v, float* out, bool color) noexcept {
  Float4 p;
  switch (v.kind()) {
    case ValueKind::Float: {
      const float f = *v.as_float();
      p = {f, f, f, 1.0f};
      break;
    }
    case ValueKind::Float2: {
      const Float2 f = *v.as_float2();
      p = {f[0], f[1], 0.0f, 1.0f};
      break;
    }
    case ValueKind::Float3: {
      const Float3 f = *v.as_float3();
      p = {f[0], f[1], f[2], 1.0f};
      break;
    }
    case ValueKind::Float4: p = *v.as_float4(); break;
    case ValueKind::Color: p = *v.as_color(); break;
    default: return false;
  }
  if (color) {
    std::memcpy(out, p.data(), 4 * sizeof(float));
  } else {
    out[0] = p[0];
  }
  return true;
}

// Writes n pixels of a block's results, as store_pixel writes each.
void store_block(const FunctionBlockResult& r, std::uint32_t n, float* out, bool color) noexcept {
  if (!color) {
    std::memcpy(out, r.lanes[0], n * sizeof(float));
    return;
  }
  const float* c0 = r.lanes[0];
  const float* c1 = r.components > 1 ? r.lanes[1] : c0;
  const float* c2 = r.components > 2 ? r.lanes[2] : r.components == 1 ? c0 : nullptr;
  const float* c3 = r.components > 3 ? r.lanes[3] : nullptr;
  for (std::uint32_t i = 0; i < n; ++i, out += 4) {
    out[0] = c0[i];
    out[1] = c1[i];
    out[2] = c2 != nullptr ? c2[i] : 0.0f;
    out[3] = c3 != nullptr ? c3[i] : 1.0f;
  }
}

// A memo key of the numbers that make a program.
std::uint64_t memo_key(std::initializer_list<std::uint64_t> parts) noexcept {
  SipHasher13 h;
  for (const std::uint64_t p : parts) h.write_u64(p);
  return h.finish();
}

bool samples_images(const FunctionProgram& program) noexcept {
  return std::any_of(program.instructions.begin(), program.instructions.end(), [](const FunctionInstruction& ins) {
    return ins.code == FunctionOp::samplelum || ins.code == FunctionOp::samplecol ||
           (ins.sub && samples_images(*ins.sub));
  });
}

// Block machines kept from cook to cook, at most one per pool thread.
class BlockMachinePool {
 public:
  std::unique_ptr<FunctionBlockMachine> take() {
    std::unique_ptr<FunctionBlockMachine> m;
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        m = std::move(free_.back());
        free_.pop_back();
      }
    }
    if (!m) return std::make_unique<FunctionBlockMachine>();
    m->reuse();
    return m;
  }
  void give_back(std::vector<std::unique_ptr<FunctionBlockMachine>>& machines) noexcept {
    std::lock_guard lock(mutex_);
    for (std::unique_ptr<FunctionBlockMachine>& m : machines) {
      if (!m) continue;
      if (free_.size() >= par::worker_slots()) break;
      try {
        free_.push_back(std::move(m));
      } catch (...) {
        break;  // no room to keep it: it is freed with the cook's list
      }
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<FunctionBlockMachine>> free_;
};

BlockMachinePool& block_machine_pool() {
  static BlockMachinePool pool;
  return pool;
}

// Gives a cook's machines back to the pool however the cook ends.
struct MachinesReturned {
  std::vector<std::unique_ptr<FunctionBlockMachine>>& machines;
  ~MachinesReturned() { block_machine_pool().give_back(machines); }
};

}  // namespace

CookResult cook_processor(const CookContext& context) {
  const Value* fn = context.parameter("function");
  const FunctionGraph* graph = fn != nullptr ? fn->as_function() : nullptr;
  if (graph == nullptr) return std::unexpected(std::string("missing pixel function"));

  // The graph compiled once for its content and seed, and kept.
  ProgramMemo& memo = pixel_program_memo();
  const std::uint64_t compiled_key =
      memo_key({0, fn->function_hash(), context.function_setting});
  std::shared_ptr<const FunctionProgram> compiled = memo.find(compiled_key);
  if (!compiled) {
    std::uint64_t node_budget = function_graph::node_limit;
    std::expected<FunctionProgram, std::string> made =
        compile_function_graph(*graph, context.function_setting, 0, node_budget);
    if (!made) return std::unexpected(std::move(made.error()));
    compiled = std::make_shared<const FunctionProgram>(std::move(*made));
    memo.keep(compiled_key, compiled);
  }

  const Value* mode = context.parameter("color_mode");
  const bool color = mode != nullptr && value_truth(*mode);
  // Every pixel is written before the buffer is published.
  ImageBuffer buffer(clamp_image_side(context.width), clamp_image_side(context.height), color);
  const std::uint32_t width = buffer.width();
  const std::uint32_t height = buffer.height();
  const std::uint32_t channels = buffer.channels();
  const float fw = static_cast<float>(width);
  const float fh = static_cast<float>(height);
  FunctionContext base;
  base.images = context.inputs;
  base.size = {fw, fh};
  base.variables = &context.variables;
  base.kind = FunctionEvalKind::pixel;
  base.tiling = context.tiling;
  base.position = {0.5f / fw, 0.5f / fh};
  // The graph's inputs, the size and the modes they choose are the same at
  // every pixel: computed here once, they leave only the pixels' own work.
  // The fold reads the variables, the size and the tiling, and kept under
  // them it is made once; a sampler it could fold reads the input images'
  // pixels, which no key covers, so a program that samples folds each cook.
  auto fold = [&]() -> std::shared_ptr<const FunctionProgram> {
    if (std::optional<FunctionProgram> folded = fold_position_free(*compiled, base))
      return std::make_shared<const FunctionProgram>(std::move(*folded));
    return compiled;
  };
  std::shared_ptr<const FunctionProgram> program;
  if (samples_images(*compiled)) {
    program = fold();
  } else {
    const std::uint64_t folded_key =
        memo_key({1, compiled_key, width, height, base.tiling ? 1u : 0u, content_hash(context.variables)});
    program = memo.find(folded_key);
    if (!program) {
      program = fold();
      memo.keep(folded_key, program);
    }
  }

  // Straight programs, and those choosing with if-else by position, run a
  // block of pixels of a row at a time; a block the columns cannot take
  // (and every pixel of other programs) runs pixel by pixel.
  const bool blocks = !program->straight.empty() || !program->blended.empty();
  // The x positions of every block of a row, the same in every row: worked
  // out once (a block past the row's end repeats its first position).
  std::vector<float> block_xs;
  if (blocks) {
    block_xs.resize((width + function_block_lanes - 1) / function_block_lanes * function_block_lanes);
    for (std::uint32_t x0 = 0; x0 < width; x0 += function_block_lanes) {
      const std::uint32_t n = std::min<std::uint32_t>(function_block_lanes, width - x0);
      for (std::uint32_t i = 0; i < function_block_lanes; ++i)
        block_xs[x0 + i] = (static_cast<float>(x0 + (i < n ? i : 0)) + 0.5f) / fw;
    }
  }
  // One machine per pool thread, kept over the rows it runs, and from the
  // pool of the cooks before.
  std::vector<std::unique_ptr<FunctionBlockMachine>> machines(par::worker_slots());
  const MachinesReturned returned{machines};
  // Rows in parallel; the first failure by row, or the cancel flag, stops
  // the rows not yet begun.
  std::optional<std::string> failure = par::try_for_each_index(
      height,
      [&](std::size_t row) -> std::optional<std::string> {
        const std::size_t slot = par::worker_slot();
        std::unique_ptr<FunctionBlockMachine> own;  // only off the pool's slots
        std::unique_ptr<FunctionBlockMachine>& held = slot < machines.size() ? machines[slot] : own;
        if (!held) held = slot < machines.size() ? block_machine_pool().take() : std::make_unique<FunctionBlockMachine>();
        FunctionBlockMachine& block = *held;
        FunctionMachine& machine = block.machine;
        FunctionContext fctx = base;
        std::array<float, function_block_lanes> ys;
        const auto y = static_cast<std::uint32_t>(row);
        float* out = buffer.row(y);
        fctx.position[1] = (static_cast<float>(y) + 0.5f) / fh;
        ys.fill(fctx.position[1]);
        for (std::uint32_t x0 = 0; x0 < width; x0 += function_block_lanes) {
          const std::uint32_t n =
              std::min<std::uint32_t>(function_block_lanes, width - x0);
          if (blocks && !block.refused) {
            FunctionBlockResult r;
            if (run_function_block(*program, fctx, block_xs.data() + x0, ys.data(), function_step_budget,
                                   block, r)) {
              store_block(r, n, out + std::size_t{x0} * channels, color);
              continue;
            }
          }
          for (std::uint32_t x = x0; x < x0 + n; ++x) {
            machine.variables.clear();
            fctx.position[0] = (static_cast<float>(x) + 0.5f) / fw;
            std::uint64_t budget = function_step_budget;
            std::expected<Value, std::string> r =
                run_function_program(*program, fctx, machine, budget);
            if (!r) return std::move(r.error());
            if (!store_pixel(*r, out + std::size_t{x} * channels, color))
              return "expected float, got " + std::string(r->kind_name());
          }
        }
        return std::nullopt;
      },
      context.cancel);
  if (failure) return std::unexpected(std::move(*failure));
  std::vector<Image> out;
  out.push_back(std::move(buffer).publish());
  return out;
}

}  // namespace olv
