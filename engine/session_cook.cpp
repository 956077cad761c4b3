/*
 * Evaluates the active graph and the material's graphs, either inline for the session or from a
 * CookJob snapshot on another thread. Both routes build an EvalContext in cook_context, evaluate
 * through cook_with_cache and store through apply_cook_result. In the background route
 * start_background_cook makes the job, run_cook_job evaluates it without touching the session, and
 * receive_background_cook decides whether the result is kept. That decision rests on cook_pending
 * and generation, so both must be updated at the points shown here.
 */
#include "engine/session_cook.hpp"

#include <algorithm>

#include "engine/session.hpp"

namespace olv {

EvalContext cook_context(std::shared_ptr<const CookInputs> inputs, std::optional<std::uint32_t> preview,
                         const EvaluationEnvironment& environment, std::uint64_t document_id) {
  EvalContext context;
  context.cache_user = document_id;
  context.preview_cap = preview;
  context.environment = environment;
  context.image_source = std::make_shared<ResourceImageLoader>(std::move(inputs));
  return context;
}

std::set<std::size_t> material_source_graphs(const MaterialAssignment& assignment) {
  std::set<std::size_t> graphs;
  if (assignment.graph) graphs.insert(static_cast<std::size_t>(*assignment.graph));
  for (const auto& [slot, ref] : assignment.channels) graphs.insert(static_cast<std::size_t>(ref.graph));
  return graphs;
}

SessionCookResult cook_with_cache(const PackageDocument& document, std::size_t active,
                           const std::set<std::size_t>& graphs, const EvalContext& context,
                           CookCache& cache) {
  SessionCookResult result;
  result.graph = active;
  result.main = evaluate_graph(document, active, context, cache);
  for (const std::size_t g : graphs) {
    if (cook_was_cancelled(result)) break;
    // With active graph 0, `graphs` {0, 2, 7} and a document of three graphs, only graph 2 is
    // evaluated here and `extra` has the single key 2.
    if (g == active || g >= document.graphs.size()) continue;
    result.extra.insert_or_assign(g, evaluate_graph(document, g, context, cache));
  }
  return result;
}

bool cook_was_cancelled(const SessionCookResult& result) {
  return result.main.cancelled ||
         std::ranges::any_of(result.extra, [](const auto& entry) { return entry.second.cancelled; });
}

SessionCookResult run_cook_job(const CookJob& job) {
  EvalContext context = cook_context(job.inputs, job.preview_size, job.environment, job.document_id);
  context.cancel = job.cancel;
  // Lives only for this call; a job without a shared cache can reuse work between its own graphs
  // but leaves nothing for later cooks.
  CookCache local;
  CookCache& cache = job.cache ? *job.cache : local;
  return cook_with_cache(job.document, job.graph, job.graphs, context, cache);
}

// ---------------------------------------------------------------------------
// Session

std::shared_ptr<const CookInputs> Session::cook_inputs() {
  auto inputs = std::make_shared<CookInputs>();
  const PackageDocument& doc = package.document;
  for (const Resource& r : doc.resources) inputs->resources.push_back(CookResource{r.name, r.data.bytes, r.data.hash});
  for (const auto& [key, dep] : doc.dependencies) {
    // A dependency entry may have no document behind it; it then adds no resources.
    if (!dep) continue;
    for (const Resource& r : dep->resources) {
      std::string name = key;
      // The NUL between key and name keeps joined names distinct: without it, key "a" with
      // resource "bc" and key "ab" with resource "c" would both become "abc".
      name += '\0';
      name += r.name;
      inputs->resources.push_back(CookResource{std::move(name), r.data.bytes, r.data.hash});
    }
  }
  std::vector<std::uint64_t> hashes;
  hashes.reserve(inputs->resources.size());
  for (const CookResource& r : inputs->resources) hashes.push_back(r.content_hash);
  std::ranges::sort(hashes);
  resource_image_cache->retain(hashes);
  inputs->cache = resource_image_cache;
  inputs->decoder = resource_decoder ? resource_decoder : default_resource_image_decoder();
  return inputs;
}

void Session::apply_cook_result(SessionCookResult result) {
  // On an early return the previous main result, extras and cooked_graph stay together unchanged,
  // so the session never mixes graphs from two cooks.
  if (result.graph != package.active_graph || cook_was_cancelled(result)) return;
  cooked_graph = result.graph;
  cook_result = std::move(result.main);
  extra_cook_results = std::move(result.extra);
}

const GraphEvaluation& Session::cook_active_graph() {
  EvalContext context = cook_context(cook_inputs(), preview_size, environment, package.document_id);
  context.fingerprints = fingerprint_memo;
  apply_cook_result(cook_with_cache(package.document, package.active_graph,
                                    material_source_graphs(package.material_assignment), context, *cook_cache));
  cook_pending = false;
  // Makes background jobs started earlier stale: a job made at generation 4 no longer matches once
  // this cook has moved the session to 5.
  ++generation;
  return cook_result;
}

// Returns the evaluation to the caller alone. The stored results, cook_pending and generation stay
// as they were, so this does not disturb a background cook; only the cook cache and memo are
// shared.
GraphEvaluation Session::cook_graph_full_size(std::size_t graph) {
  EvalContext context = cook_context(cook_inputs(), std::nullopt, environment, package.document_id);
  context.fingerprints = fingerprint_memo;
  return evaluate_graph(package.document, graph, context, *cook_cache);
}

std::optional<CookJob> Session::start_background_cook() {
  if (!cook_pending) return std::nullopt;
  // Cleared before the snapshot is taken, so a flag found set when the result comes back means
  // something changed after this point.
  cook_pending = false;
  CookJob job;
  job.document = package.document;
  job.graph = package.active_graph;
  job.graphs = material_source_graphs(package.material_assignment);
  job.inputs = cook_inputs();
  job.cache = cook_cache;
  job.document_id = package.document_id;
  job.preview_size = preview_size;
  job.environment = environment;
  job.generation = generation;
  return job;
}

bool Session::receive_background_cook(SessionCookResult result, std::uint64_t job_generation) {
  if (cook_was_cancelled(result)) {
    // The cancelled cook had already consumed the flag, so it is set again to have the work
    // redone. With a different generation the flag is left to whatever advanced it.
    if (job_generation == generation) cook_pending = true;
    return false;
  }
  if (cook_pending || job_generation != generation) return false;
  if (result.graph != package.active_graph) return false;
  apply_cook_result(std::move(result));
  return true;
}

}  // namespace olv
