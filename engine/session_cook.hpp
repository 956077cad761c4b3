#pragma once
// Cooking for the session: the active graph together with the graphs the 3D
// view's material draws from, inline or on a worker thread over a snapshot.
//
// Whether a finished cook is still wanted is decided by two marks of the
// session: the cook-pending flag (set by every change that affects cooking,
// cleared when a cook starts) and the generation (advanced by package
// switches, closing all packages, a link refresh that reaches the active
// package, environment changes and inline cooks).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "core/package.hpp"
#include "engine/reply_records.hpp"
#include "engine/resource_loaders.hpp"
#include "eval/cook_cache.hpp"
#include "eval/environment.hpp"
#include "eval/evaluator.hpp"

namespace olv {

// What one session cook returns (the node cooks' own result is CookResult):
// the graph cooked first (the active graph when the cook was prepared) and
// the further graphs of the material.
struct SessionCookResult {
  std::size_t graph = 0;
  GraphEvaluation main;
  std::map<std::size_t, GraphEvaluation> extra;
};

// The graph of the assignment and of every explicit slot, ascending, once each.
std::set<std::size_t> material_source_graphs(const MaterialAssignment& assignment);

// The context of a session cook for the open document `document_id` (the
// cook cache's user): the resources of `inputs`, images capped at `preview`
// pixels (none: full size), the evaluation environment.
EvalContext cook_context(std::shared_ptr<const CookInputs> inputs, std::optional<std::uint32_t> preview,
                         const EvaluationEnvironment& environment, std::uint64_t document_id);

// Cooks graph `active` of `document`, then each graph of `graphs` (ascending)
// that is neither the active one nor past the graph list, stopping as soon as
// any result so far was cancelled. Touches only its arguments.
SessionCookResult cook_with_cache(const PackageDocument& document, std::size_t active,
                           const std::set<std::size_t>& graphs, const EvalContext& context,
                           CookCache& cache);

// True when the main result or any extra result was cancelled.
bool cook_was_cancelled(const SessionCookResult& result);

// Everything a worker thread needs to cook the active package: owned or
// shared, never the session itself.
struct CookJob {
  PackageDocument document;
  std::size_t graph = 0;
  std::set<std::size_t> graphs;
  std::shared_ptr<const CookInputs> inputs;
  std::shared_ptr<CookCache> cache;
  // The document cooked, counted among the users of the cache's entries.
  std::uint64_t document_id = 0;
  std::optional<std::uint32_t> preview_size;
  EvaluationEnvironment environment;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  // The session's generation when the job was made.
  std::uint64_t generation = 0;
};

// Runs a job on the calling thread (any thread).
SessionCookResult run_cook_job(const CookJob& job);

}  // namespace olv
