/*
 * Keeps several open packages consistent while they are edited, undone and switched. One package
 * is active and the others are parked by document id; activating one swaps its state with the
 * parked record. Undo works on whole snapshots: a step holds the state before a change, and
 * undoing exchanges it for a snapshot of the present one. Since documents hold copies of the
 * packages they refer to, undo, switching and committed compound steps finish by refreshing the
 * links, which updates those copies and decides whether the active package must be cooked again. A
 * generation counter tells whether cooked results still fit a restored step.
 */
#include "engine/session.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/package_links.hpp"
#include "image/buffer_pool.hpp"

namespace olv {

namespace {

// The newest step is at the back, so the oldest go: five steps under a limit of 3 lose the first
// two.
void trim_front(UndoSteps& steps, std::uint32_t limit) {
  if (steps.size() > limit) steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() - limit));
}

}  // namespace

// ---------------------------------------------------------------------------
// UndoHistory

void UndoHistory::trim(std::uint32_t limit) {
  trim_front(undo, limit);
  trim_front(redo, limit);
}

void UndoHistory::record(UndoStep step, std::optional<std::string> key, std::uint32_t limit) {
  // A joined step is dropped because the one already stored holds the state before the whole
  // gesture: three records under one key leave one step, and a single undo takes back all three.
  const bool joins = key && merge_key && *key == *merge_key && !undo.empty();
  if (!joins) undo.push_back(std::move(step));
  // Joined or not, the document has moved on, so the undone states no longer follow from it.
  redo.clear();
  trim(limit);
  // Stored even when empty: an edit without a key ends the joining, and the next edit gets its own
  // step.
  merge_key = std::move(key);
}

namespace {

// Takes the newest step of `from` and leaves the present state in `to`, which makes undo and redo
// the same operation with the lists exchanged. Both must be lists of `h`, as the trimming goes
// through it.
std::optional<UndoStep> pop_step(UndoSteps& from, UndoSteps& to, UndoHistory& h,
                                 UndoStep current, std::uint32_t limit) {
  if (from.empty()) return std::nullopt;
  UndoStep target = std::move(from.back());
  from.pop_back();
  // The label names the change between the two states, so it goes with the step in either
  // direction: undoing "Move" offers "Move" as the redo.
  current.label = target.label;
  to.push_back(std::move(current));
  h.trim(limit);
  // Without this, an edit with the same key would join an older step, and the state just returned
  // to could not be reached by undo.
  h.merge_key.reset();
  return target;
}

}  // namespace

std::optional<UndoStep> UndoHistory::pop_undo(UndoStep current, std::uint32_t limit) {
  return pop_step(undo, redo, *this, std::move(current), limit);
}

std::optional<UndoStep> UndoHistory::pop_redo(UndoStep current, std::uint32_t limit) {
  return pop_step(redo, undo, *this, std::move(current), limit);
}

std::vector<std::string> undo_labels(const UndoSteps& steps) {
  std::vector<std::string> labels;
  labels.reserve(steps.size());
  for (const UndoStep& s : steps) labels.push_back(s.label);
  return labels;
}

// ---------------------------------------------------------------------------
// PackageState

UndoStep PackageState::capture(std::string label, bool pending, std::uint64_t gen) const {
  // The values are matched by position, so their order must follow that of UndoStep's members.
  return UndoStep{std::move(label),  document, active_graph, selection, selected_annotation, annotation_canvas,
                  material_assignment, modified, pending,      gen,       revision};
}

void PackageState::restore(UndoStep step) {
  document = std::move(step.document);
  const std::size_t count = document.graphs.size();
  // The index is clamped to the restored document: index 5 with three graphs becomes 2. The test
  // for zero keeps count - 1 from wrapping round.
  active_graph = count == 0 ? 0 : std::min(step.active_graph, count - 1);
  selection = std::move(step.selection);
  selected_annotation = std::move(step.selected_annotation);
  annotation_canvas = std::move(step.annotation_canvas);
  material_assignment = std::move(step.material_assignment);
  revision = step.revision;
  // Worked out anew instead of taken from the step, since a save may have come after the capture.
  // With revision 7 saved, undoing to 6 shows the package as modified and redoing to 7 clears
  // that.
  modified = revision != saved_revision;
}

MaterialAssignment initial_material_assignment(const PackageDocument& document) {
  MaterialAssignment m;
  // Only the first graph is considered; when it is a function, the assignment keeps its default
  // even if a material graph follows.
  if (!document.graphs.empty() && !document.graphs[0].function) m.graph = 0;
  return m;
}

// ---------------------------------------------------------------------------
// Session

CommandError package_not_open_error() {
  return command_error("package", "The inspected package is no longer open");
}

CommandError no_package_open_error() { return command_error("edit", "no package is open"); }

Session::Session(Session&&) = default;
Session::~Session() = default;

Session::Session(PackageDocument document, std::shared_ptr<const SbsLibrary> lib)
    : library(std::move(lib)),
      cook_cache(std::make_shared<CookCache>()),
      resource_image_cache(std::make_shared<ResourceImageCache>()),
      resource_decoder(default_resource_image_decoder()),
      fingerprint_memo(std::make_shared<FingerprintMemo>()),
      instance_memo(std::make_shared<InstanceScanMemo>()) {
  if (!library) library = std::make_shared<const SbsLibrary>();
  for (const auto& [key, shared] : library->packages) {
    // A copy the document brought itself wins, and its key is then not recorded as a library link.
    if (document.dependencies.contains(key)) continue;
    document.dependencies.emplace(key, shared);
    library_links.emplace(key, shared);
  }
  // Must be read before the document is moved into the package below.
  package_links = document.dependencies;
  package.material_assignment = initial_material_assignment(document);
  package.document = std::move(document);
  refresh_package_links();
  for (const std::string& w : library->warnings) log_message("Warning: " + w);
  if (!library->packages.contains(kFunctionsLibraryKey))
    log_message("Warning: Missing function library: " + std::string(kFunctionsLibraryKey) + " did not load");
}

void Session::log_message(std::string text) {
  log.push_back(std::move(text));
  // Messages arrive one at a time, so dropping one is enough to hold the limit.
  if (log.size() > kLogLimit) log.erase(log.begin());
}

UndoStep Session::capture_step(std::string label) const {
  return package.capture(std::move(label), cook_pending, generation);
}

void Session::restore_step(UndoStep step) {
  // Both values are read before the step is moved from.
  const bool same_generation = step.generation == generation;
  const bool pending = step.cook_pending;
  package.restore(std::move(step));
  document_changed();
  // Results cooked under another generation may not fit the restored state, so they are dropped
  // and a cook is requested. Within the same generation they still stand, and the pending flag
  // returns to what it was at the capture.
  if (!same_generation) {
    cooked_graph.reset();
    extra_cook_results.clear();
    cook_pending = true;
  } else {
    cook_pending = pending;
  }
}

// Ends joining in every history, parked ones included, so the next edit starts a step of its own
// even under the same key.
void Session::finish_edit_gesture() {
  package.history.merge_key.reset();
  for (auto& [id, p] : parked) p.history.merge_key.reset();
}

void Session::set_undo_limit(std::uint32_t n) {
  // A limit of 0 would trim away each step as soon as it was recorded, so it counts as 1.
  undo_limit_ = n == 0 ? 1 : std::min(n, kMaxUndoLimit);
  package.history.trim(undo_limit_);
  for (auto& [id, p] : parked) p.history.trim(undo_limit_);
  finish_edit_gesture();
}

void Session::clear_history() {
  package.history = UndoHistory{};
  // An open compound step is a snapshot of the past too, and committing it later would bring back
  // the history cleared here.
  compound_step.reset();
}

void Session::commit_compound_step() {
  if (!compound_step) return;
  UndoStep step = std::move(*compound_step);
  compound_step.reset();
  // `compound_changed` must have been set while the step was open; otherwise the snapshot is
  // discarded and undo gets no step that changes nothing.
  if (!compound_changed) return;
  compound_changed = false;
  package.history.record(std::move(step), std::nullopt, undo_limit_);
  refresh_package_links();
}

void Session::open_compound_step(std::string label) {
  finish_edit_gesture();
  // Taken before the grouped edits, so one undo goes back to the state ahead of all of them.
  compound_step = capture_step(std::move(label));
  compound_changed = false;
}

void Session::close_compound_step() { commit_compound_step(); }

void Session::abandon_compound_step() {
  if (!compound_step) return;
  UndoStep step = std::move(*compound_step);
  compound_step.reset();
  compound_changed = false;
  // Returns to the snapshot directly, so the abandoned edits are not offered as a redo.
  restore_step(std::move(step));
}

std::optional<std::string> Session::step_active(bool forward) {
  // An open compound step becomes the newest undo step first, so undo takes back the whole group.
  // If it changed anything, recording it also empties the redo list, and a redo finds nothing.
  commit_compound_step();
  UndoHistory& h = package.history;
  // Checked ahead of the pop, which is why `target` can be used below without a test.
  if ((forward ? h.redo : h.undo).empty()) return std::nullopt;
  UndoStep current = capture_step({});
  std::optional<UndoStep> target =
      forward ? h.pop_redo(std::move(current), undo_limit_) : h.pop_undo(std::move(current), undo_limit_);
  std::string label = target->label;
  restore_step(std::move(*target));
  finish_edit_gesture();
  // Set after the restore, whose own choice may have been to leave the flag down.
  cook_pending = true;
  refresh_package_links();
  return label;
}

std::optional<std::string> Session::undo_active() { return step_active(false); }
std::optional<std::string> Session::redo_active() { return step_active(true); }

void Session::install_package_document(PackageDocument document, std::optional<std::string> path) {
  // The new document's copies replace links held under the same keys; this has to come before the
  // document is moved.
  for (const auto& [key, shared] : document.dependencies) package_links.insert_or_assign(key, shared);
  PackageState& p = package;
  p.material_assignment = initial_material_assignment(document);
  p.document = std::move(document);
  p.path = std::move(path);
  p.file_stamp.reset();
  p.mark_changed();
  p.mark_saved();
  p.warnings.clear();
  p.active_graph = 0;
  p.selection.clear();
  p.selected_annotation.reset();
  p.view_2d.node.reset();
  p.graph_clipboard.reset();
  p.canvas_clipboard.reset();
  package_open = true;
  cooked_graph.reset();
  extra_cook_results.clear();
  cook_pending = true;
  // Entries are found by content, so old ones would not be wrong, but they would keep the replaced
  // document's images in memory.
  resource_image_cache->clear();
  document_changed();
  // Steps of the previous document must not be restored over the new one.
  clear_history();
}

ParkedPackage* Session::find_parked(std::uint64_t document_id) {
  auto it = parked.find(document_id);
  return it == parked.end() ? nullptr : &it->second;
}

std::expected<std::optional<std::string>, EngineError> Session::step(std::uint64_t document_id, bool forward) {
  // Only the active package has cooked results to look after, so it takes the longer path. A
  // parked one just exchanges its state. An unknown id is an error, while an empty history gives a
  // successful result without a label.
  if (package_open && document_id == package.document_id) return forward ? redo_active() : undo_active();
  ParkedPackage* p = find_parked(document_id);
  if (p == nullptr) return std::unexpected(EngineError(package_not_open_error()));
  UndoHistory& h = p->history;
  if ((forward ? h.redo : h.undo).empty()) return std::optional<std::string>();
  UndoStep current = p->capture_step({});
  std::optional<UndoStep> target =
      forward ? h.pop_redo(std::move(current), undo_limit_) : h.pop_undo(std::move(current), undo_limit_);
  std::string label = target->label;
  p->restore_step(std::move(*target));
  finish_edit_gesture();
  refresh_package_links();
  return std::optional<std::string>(std::move(label));
}

std::expected<std::optional<std::string>, EngineError> Session::undo(std::uint64_t document_id) {
  return step(document_id, false);
}

std::expected<std::optional<std::string>, EngineError> Session::redo(std::uint64_t document_id) {
  return step(document_id, true);
}

void Session::document_changed() {
  // Fingerprints remembered for the earlier contents would otherwise be used for the changed
  // document.
  fingerprint_memo->clear();
  ++document_changes;
}

void Session::refresh_package_links(std::set<std::string, std::less<>> changed) {
  // Works in stages: gather links from the open documents, drop library links that no longer hold,
  // bring copies up to date until a pass changes nothing, mark the packages that depend on a
  // change, then hand the new links to every open document. `changed` starts with the keys the
  // caller names and grows by each open package whose linked copy is replaced.
  document_changed();
  // Packages an edit made known to an open document join the links. A
  // document still holding the links themselves has nothing new.
  auto join = [&](const LoadedPackageMap& dependencies) {
    if (dependencies.shares(package_links)) return;
    for (const auto& [key, shared] : dependencies) package_links.try_emplace(key, shared);
  };
  // A link the session already holds is kept, so only unknown keys are added; for those, the
  // active package comes before the parked ones.
  join(package.document.dependencies);
  for (const auto& [id, p] : parked) join(p.document.dependencies);

  // Library links stay library links only while the session still holds
  // the very package the library gave, and not under an open package's path.
  // The links the last refresh left unchanged still hold them all.
  if (!package_links.shares(links_checked_))
    std::erase_if(library_links, [&](const auto& entry) {
      auto it = package_links.find(entry.first);
      return it == package_links.end() || it->second != entry.second;
    });
  std::set<std::string, std::less<>> paths;
  const std::vector<OpenPackage> open = open_packages();
  for (const OpenPackage& o : open)
    if (o.path != nullptr) paths.insert(*o.path);
  // An open package stands in for the library's copy under its path.
  for (const std::string& p : paths) library_links.erase(p);

  // The work is done on a copy, so the end of the refresh can tell whether anything differs from
  // the links held before.
  LoadedPackageMap links = package_links;
  auto open_documents = [&](auto&& visit) {
    if (package_open) visit(package);
    for (auto& [id, p] : parked) visit(static_cast<PackageState&>(p));
  };
  bool settled = false;
  // One change can make further packages stale. If linked A uses B and B uses open C, the first
  // pass can replace C and refresh B, the second refreshes A, and the third finds nothing and
  // settles. The bound ends the loop for packages that keep changing one another; such links are
  // not recorded as checked, so the next refresh examines them again.
  for (int pass = 0; pass < 64 && !settled; ++pass) {
    bool any = false;
    // Copies of open packages that went stale are replaced.
    for (const OpenPackage& o : open) {
      if (o.path == nullptr) continue;
      auto it = links.find(*o.path);
      if (it != links.end() && it->second && linked_copy_matches(*it->second, *o.document)) {
        // Equal but no longer sharing its graphs (both sides were refreshed
        // alike): a fresh copy shares them again, so the next comparison
        // is cheap. Nothing changed for the packages that use it.
        if (!shares_graphs(*it->second, *o.document)) {
          auto copy = std::make_shared<PackageDocument>(*o.document);
          copy->dependencies.clear();
          links.insert_or_assign(*o.path, std::shared_ptr<const PackageDocument>(std::move(copy)));
        }
        continue;
      }
      auto copy = std::make_shared<PackageDocument>(*o.document);
      // The copied document's own dependencies would keep an earlier set of packages alive inside
      // the new links.
      copy->dependencies.clear();
      links.insert_or_assign(*o.path, std::shared_ptr<const PackageDocument>(std::move(copy)));
      changed.insert(*o.path);
      any = true;
    }
    // Linked packages re-derive what they keep about each other; a package
    // is copied only when that changes something. Links a refresh left as
    // they are need no second look.
    if (!links.shares(links_checked_)) {
      // Replacing links while walking them is avoided, and each package of this pass is judged
      // against the same state; effects among them show up in the next pass.
      const LoadedPackageMap snapshot = links;
      for (const auto& [key, shared] : snapshot) {
        // Tested first because the document copy below is the costly part.
        if (!shared || !instance_memo->linked_stale(shared, snapshot)) continue;
        PackageDocument copy = *shared;
        if (refresh_instance_data(copy, snapshot, instance_memo.get())) {
          links.insert_or_assign(key, std::make_shared<const PackageDocument>(std::move(copy)));
          any = true;
        }
      }
    }
    // The compound assignment calls the refresh for each document, even once `any` is true; a
    // short-circuiting "or" would skip the rest.
    open_documents([&](PackageState& p) { any |= refresh_instance_data(p.document, links, instance_memo.get()); });
    settled = !any;
  }

  if (package_open && depends_on_changed(package.document.graphs, changed, links, instance_memo.get())) {
    package.mark_changed();
    // Cooked results no longer match, and the new generation makes undo steps captured earlier
    // drop them as well when restored.
    cook_pending = true;
    ++generation;
  }
  package.document.dependencies = links;
  for (auto& [id, p] : parked) {
    // A parked package needs no cook request here, as activating it sets one.
    if (depends_on_changed(p.document.graphs, changed, links, instance_memo.get())) p.mark_changed();
    p.document.dependencies = links;
  }
  // Library links follow their re-derived copies; otherwise the pointer comparison at the next
  // refresh would take them for replaced and drop them.
  if (!links.shares(package_links))
    for (auto& [key, shared] : library_links)
      if (auto it = links.find(key); it != links.end()) shared = it->second;
  package_links = std::move(links);
  if (settled) links_checked_ = package_links;
  instance_memo->prune();
}

// ---------------------------------------------------------------------------
// Open packages

void Session::swap_active_package(ParkedPackage& record) {
  // Must come before the swap: the compound snapshot belongs to the outgoing package and has to
  // enter that package's history.
  commit_compound_step();
  finish_edit_gesture();
  record.history.merge_key.reset();
  // Only the shared base part is exchanged, document id and history included, so `record`
  // afterwards describes the package that was active.
  std::swap(static_cast<PackageState&>(package), static_cast<PackageState&>(record));
  // Steps of the incoming package captured before this no longer match, so undoing to one does not
  // reuse results cooked for another package.
  ++generation;
  cooked_graph.reset();
  extra_cook_results.clear();
  cook_result = GraphEvaluation{};
  resource_image_cache->clear();
  cook_pending = true;
  document_changed();
}

std::expected<void, EngineError> Session::add_package(PackageDocument document, std::optional<std::string> path) {
  // The active package takes one place: with the 64 of the message, 63 parked packages are the
  // most that still leave room for it.
  if (parked.size() >= kMaxOpenPackages - 1)
    return std::unexpected(EngineError(command_error("file.open", "at most 64 packages can be open at once")));
  // Both refusals come before any change, so a failed call leaves the session as it was. Ids only
  // count up, so a closed package's id is not given to another.
  if (next_document_id == std::numeric_limits<std::uint64_t>::max())
    return std::unexpected(EngineError(command_error("file.open", "document identifiers exhausted")));
  const std::uint64_t id = next_document_id++;
  for (const auto& [key, shared] : document.dependencies) package_links.insert_or_assign(key, shared);
  ParkedPackage record;
  record.document_id = id;
  record.material_assignment = initial_material_assignment(document);
  record.document = std::move(document);
  record.path = std::move(path);
  swap_active_package(record);
  // With no package open before, the swap left only an unused state in `record`, which is simply
  // dropped.
  if (package_open) {
    const std::uint64_t old_id = record.document_id;
    parked.insert_or_assign(old_id, std::move(record));
  }
  package_open = true;
  refresh_package_links();
  return {};
}

std::expected<void, EngineError> Session::activate_package(std::uint64_t document_id) {
  // Activating the active package again keeps its cooked results and starts no new cook.
  if (package_open && document_id == package.document_id) return {};
  auto it = parked.find(document_id);
  if (it == parked.end())
    return std::unexpected(EngineError(command_error("package.activate", "the package is no longer open")));
  // Committing may refresh the links, which visits the parked packages, so it happens while the
  // chosen one is still among them.
  commit_compound_step();
  ParkedPackage record = std::move(it->second);
  parked.erase(it);
  swap_active_package(record);
  const std::uint64_t old_id = record.document_id;
  parked.insert_or_assign(old_id, std::move(record));
  refresh_package_links();
  return {};
}

void Session::clear_parked_packages() {
  parked.clear();
  // The library stays linked, as in a new session, so library instances of
  // the next package still resolve.
  package_links.clear();
  library_links.clear();
  PackageDocument empty;
  if (library) {
    for (const auto& [key, shared] : library->packages) {
      empty.dependencies.emplace(key, shared);
      library_links.emplace(key, shared);
    }
  }
  install_package_document(std::move(empty), std::nullopt);
  // Installing the empty document has just set this flag, so it can be lowered only afterwards.
  package_open = false;
  ++generation;
  cook_result = GraphEvaluation{};
  // With no package open no cached output can be used again; its memory
  // goes now rather than when the next cooks push it out, and so do the
  // pixel buffers kept for the next cook, the cache's freed ones among them.
  if (cook_cache) cook_cache->clear();
  release_image_buffer_pool();
}

// The entries point into the session's own packages, so they hold only until one is swapped,
// replaced or removed. A package without a path gives a null path.
std::vector<OpenPackage> Session::open_packages() const {
  std::vector<OpenPackage> out;
  out.reserve(parked.size() + 1);
  auto add = [&](const PackageState& p) {
    out.push_back(OpenPackage{&p.document, p.document_id, p.path ? &*p.path : nullptr, p.modified});
  };
  if (package_open) add(package);
  for (const auto& [id, p] : parked) add(p);
  // Sorting by id keeps the order the same whichever package is active.
  std::ranges::sort(out, {}, &OpenPackage::document_id);
  return out;
}

}  // namespace olv
