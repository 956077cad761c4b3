#pragma once
// The engine session: the open packages with the editing state of each, the
// state all packages share, the undo history and the session log.
//
// Exactly one package is active; its per-package state (PackageState) is held
// in `package`, and every other open package is parked under its document id
// with the same state. Every change of a package document is one undoable
// edit (engine/edit_transaction.hpp) recorded in that package's UndoHistory.
//
// Undo steps hold copies of the package document. Copies share the graphs
// that neither side has changed since (core/cow_vector.hpp), within a graph
// the nodes neither side has changed, and the bytes of resources, so a step
// costs little more than what its edit changed.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/package.hpp"
#include "engine/canvas_target.hpp"
#include "engine/command_error.hpp"
#include "engine/file_stamp.hpp"
#include "engine/reply_records.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session_cook.hpp"
#include "eval/cook_cache.hpp"
#include "eval/environment.hpp"
#include "eval/evaluator.hpp"
#include "eval/fingerprint.hpp"

namespace olv {

// What explorer.copy holds for explorer.paste.
struct ExplorerClipboard;

struct TriangleMesh;

// What the instance-data walks remember between edits (engine/package_links.hpp).
class InstanceScanMemo;

// The mesh loaded as the 3D view's custom preview shape (scene "custom"),
// under the file name it came from; shared with the view's render workers.
struct CustomPreviewMesh {
  std::string name;
  std::shared_ptr<const TriangleMesh> mesh;
};

// The state of one package that undo brings back.
struct UndoStep {
  // The label of the edit that followed this snapshot.
  std::string label;
  PackageDocument document;
  std::size_t active_graph = 0;
  std::vector<NodeId> selection;
  std::optional<AnnotationRef> selected_annotation;
  CanvasTarget annotation_canvas;
  MaterialAssignment material_assignment;
  bool modified = false;
  // The session's cook marks when captured (pending and 0 for a parked package).
  bool cook_pending = true;
  std::uint64_t generation = 0;
  // The document's revision (PackageState::revision) when captured.
  std::uint64_t revision = 0;
};

// Steps oldest first. A deque, so that dropping the oldest step of a full
// history does not move every other step.
using UndoSteps = std::deque<UndoStep>;

// The undo and redo steps of one package, oldest first, and the merge key of
// the open undo group.
struct UndoHistory {
  UndoSteps undo;
  UndoSteps redo;
  std::optional<std::string> merge_key;

  // Records the state before an edit: dropped when `key` continues the open
  // group (equal key, undo not empty), else appended. Empties redo, trims
  // both lists to `limit` (oldest first) and leaves `key` as the open group.
  void record(UndoStep step, std::optional<std::string> key, std::uint32_t limit);
  // The step to go back to, none when there is none (`current` is then
  // dropped). `current` takes that step's label and joins the redo list;
  // both lists are trimmed and the group closed.
  std::optional<UndoStep> pop_undo(UndoStep current, std::uint32_t limit);
  // The same forward.
  std::optional<UndoStep> pop_redo(UndoStep current, std::uint32_t limit);
  // Drops the oldest steps of both lists beyond `limit`.
  void trim(std::uint32_t limit);
};

// The labels of steps, in order.
std::vector<std::string> undo_labels(const UndoSteps& steps);

// The per-package state: held once for the active package and once in each
// parked package, and exchanged as a whole when another package becomes
// active.
struct PackageState {
  std::uint64_t document_id = 0;
  PackageDocument document;
  std::optional<std::string> path;  // none for a new package
  // The file at `path` as this program last read or wrote it; none when not
  // known (a new package, a restored autosave whose note does not say).
  std::optional<FileStamp> file_stamp;
  // Whether the document differs from the revision last saved or opened.
  bool modified = false;
  // Every change of the document gets a revision number of its own, never
  // used again; undo and redo bring a snapshot's number back with it, so a
  // package is modified exactly when its revision is not the saved one.
  std::uint64_t revision = 0;
  std::uint64_t saved_revision = 0;
  std::uint64_t revisions_made = 0;
  std::vector<std::string> warnings;  // load warnings, in the order met
  // May exceed the graph count for a moment; every reader checks it.
  std::size_t active_graph = 0;
  // Selection order: the last entry is the most recently selected node.
  std::vector<NodeId> selection;
  std::optional<AnnotationRef> selected_annotation;
  CanvasTarget annotation_canvas;
  MaterialAssignment material_assignment;
  View2dState view_2d;
  View3dState view_3d;
  UndoHistory history;
  std::optional<Clip> graph_clipboard;
  std::optional<EmbeddedClipboard> canvas_clipboard;

  // The document changed: a new revision, modified.
  void mark_changed() noexcept {
    revision = ++revisions_made;
    modified = true;
  }
  // The document is what its file holds now (saved, opened or reloaded).
  void mark_saved() noexcept {
    saved_revision = revision;
    modified = false;
  }

  // A snapshot of the package with the given cook marks.
  UndoStep capture(std::string label, bool cook_pending, std::uint64_t generation) const;
  // Puts a snapshot's document and editing state back (the active graph
  // clamped to the last graph, 0 when there is none); modified unless the
  // snapshot is of the revision last saved.
  void restore(UndoStep step);
};

// The 3D material of a document: graph 0 when its first graph is a node
// graph, else none; no explicit channels.
MaterialAssignment initial_material_assignment(const PackageDocument& document);

struct ParkedPackage : PackageState {
  UndoStep capture_step(std::string label) const { return capture(std::move(label), true, 0); }
  void restore_step(UndoStep step) { restore(std::move(step)); }
};

using PackageLinks = std::map<std::string, std::shared_ptr<const PackageDocument>, std::less<>>;

// An entry of the list of open packages; borrows from the session until its
// next change.
struct OpenPackage {
  const PackageDocument* document = nullptr;
  std::uint64_t document_id = 0;
  const std::string* path = nullptr;  // null for a package without a path
  bool modified = false;
};

// What the 2D view shows: the node and, when it was cooked, the image of
// the chosen output.
struct View2dImage {
  std::optional<NodeId> node;
  std::optional<Image> image;
};

// The nodes of the active graph whose stored cook failed, in graph order,
// and the number of failed placeholder nodes left out.
struct NodeCookErrors {
  std::vector<std::pair<NodeId, std::string_view>> errors;
  std::size_t missing_nodes = 0;
};

class Session {
 public:
  static constexpr std::uint32_t kDefaultUndoLimit = 200;
  static constexpr std::uint32_t kMaxUndoLimit = 10000;
  static constexpr std::size_t kLogLimit = 500;

  // A session around `document` (the active package, id 0) and the library.
  // Library packages the document does not already have under their keys
  // join its dependencies; the library's warnings go to the log, and a
  // warning when the built-in functions package is missing.
  Session(PackageDocument document, std::shared_ptr<const SbsLibrary> library);
  // Moving and destroying are compiled once, in engine/session.cpp.
  Session(const Session&) = default;
  Session(Session&&);
  Session& operator=(const Session&) = default;
  Session& operator=(Session&&) noexcept = default;
  ~Session();
  // The start-up session: "Untitled package" with one empty graph
  // "New_graph", and the process's library.
  static Session new_untitled();

  // ---- per-package state
  PackageState package;                          // the active package
  std::map<std::uint64_t, ParkedPackage> parked;  // ascending document id

  // ---- session-wide state
  // False only after every package was closed; the active slot then holds
  // an empty document.
  bool package_open = true;
  std::uint64_t next_document_id = 1;
  std::optional<UndoStep> compound_step;
  bool compound_changed = false;
  std::shared_ptr<const ExplorerClipboard> explorer_clipboard;
  std::vector<std::string> log;  // oldest first
  // Every package an open document links to, by key; open documents hold
  // this very map as their dependencies while no edit changed it.
  LoadedPackageMap package_links;
  PackageLinks library_links;
  std::shared_ptr<const SbsLibrary> library;
  std::shared_ptr<CookCache> cook_cache;
  std::optional<std::size_t> cooked_graph;
  GraphEvaluation cook_result;
  std::map<std::size_t, GraphEvaluation> extra_cook_results;
  std::uint64_t generation = 0;
  bool cook_pending = true;
  std::optional<std::uint32_t> preview_size = 512;
  EvaluationEnvironment environment;
  float pan_limit = 5.0f;
  float pan_speed = 1.0f;
  // At most one; loading another replaces it (engine/preview_mesh_file.hpp).
  std::optional<CustomPreviewMesh> preview_mesh;
  // Decoded resource images, kept across cooks; emptied by package switches
  // and newly installed documents.
  std::shared_ptr<ResourceImageCache> resource_image_cache;
  ResourceImageDecoder resource_decoder;
  // Graph fingerprints of inline cooks, kept across cooks while the
  // documents stay unchanged (document_changed clears it).
  std::shared_ptr<FingerprintMemo> fingerprint_memo;
  // Lets refresh_package_links pass over what no edit changed since.
  std::shared_ptr<InstanceScanMemo> instance_memo;
  // Counts document_changed calls: any change of an open document (edits,
  // undo and redo, reloads, package switches, link and instance refreshes)
  // gives a new number, so that what a view derives from the documents can
  // be kept until it moves.
  std::uint64_t document_changes = 0;

  static constexpr std::size_t kMaxOpenPackages = 64;

  std::uint32_t undo_limit() const noexcept { return undo_limit_; }
  // 0 sets 1; above 10000 sets 10000. Trims every package's history and
  // closes the open undo groups.
  void set_undo_limit(std::uint32_t n);

  // ---- commands (engine/command_dispatch.cpp)
  // Runs one command as its own undo step, or, with "merge": true, inside
  // the open undo group.
  std::expected<Json, EngineError> execute_command(std::string_view id, const Json& args);
  // Runs one command without closing undo groups.
  std::expected<Json, EngineError> dispatch_command(std::string_view id, const Json& args);
  // True when the selected annotation no longer exists on its canvas (or the
  // canvas no longer resolves).
  bool selected_annotation_gone() const;

  // ---- log
  // Appends a message, dropping the oldest beyond the newest 500.
  void log_message(std::string text);

  // ---- undo
  UndoStep capture_step(std::string label) const;
  void restore_step(UndoStep step);
  // Closes the open undo group of every open package.
  void finish_edit_gesture();
  // The label of the undone (redone) edit of the active package, none when
  // there was nothing to do. An open compound step is committed first.
  std::optional<std::string> undo_active();
  std::optional<std::string> redo_active();
  // The same for the active package or a parked one by document id; a
  // parked package's undo neither commits the compound step nor touches the
  // cook marks.
  std::expected<std::optional<std::string>, EngineError> undo(std::uint64_t document_id);
  std::expected<std::optional<std::string>, EngineError> redo(std::uint64_t document_id);
  // Empties the active package's history and drops the compound step.
  void clear_history();

  // ---- compound steps of a front end
  // Opens one step under `label` for the edits that follow.
  void open_compound_step(std::string label);
  // After success: records the step when an edit ran inside it.
  void close_compound_step();
  // After a failure: puts the package back as it was at the open.
  void abandon_compound_step();
  // Records the open compound step when an edit ran inside it, else drops
  // it (before undo, redo and package switches).
  void commit_compound_step();

  // Puts a freshly loaded document into the active slot under the active
  // document id: its dependencies join the package links (replacing equal
  // keys); selection, annotation, the 2D view's node, the material, the
  // clipboards, the history and compound step, the warnings and the stored
  // extra cook results start afresh; not modified, cook pending. The view
  // settings, the annotation canvas and the main cook result stay. The links
  // are not refreshed here.
  void install_package_document(PackageDocument document, std::optional<std::string> path);

  // The parked package with this id, or null.
  ParkedPackage* find_parked(std::uint64_t document_id);

  // ---- canvases of the active graph (engine/canvas.cpp)
  std::expected<const PatternGraph*, EngineError> fx_map_pattern(NodeId owner) const;
  std::expected<const FunctionGraph*, EngineError> function_target_graph(const FunctionGraphTarget& target) const;
  // The graph is dropped on failure.
  std::expected<void, EngineError> replace_function_target_graph(const FunctionGraphTarget& target,
                                                                 FunctionGraph graph);
  std::expected<CanvasAnnotations, EngineError> canvas_annotations(const CanvasTarget& target) const;
  // On the node canvas the graph's next id is raised above the annotations'
  // ids; an FX-map node without its own pattern gets one.
  std::expected<void, EngineError> store_canvas_annotations(const CanvasTarget& target,
                                                            CanvasAnnotations annotations);
  // (id, position) of the canvas's nodes in node order.
  std::expected<std::vector<std::pair<std::uint64_t, Float2>>, EngineError> canvas_node_positions(
      const CanvasTarget& target) const;
  std::expected<FrameContents, EngineError> frame_contents(const CanvasTarget& target, const Frame& frame) const;

  // Brings the package links, the instance data and the open documents'
  // dependency maps in step after a change; `changed` names links known to
  // be stale. Packages that depend on a replaced link are marked modified
  // (and the active one due for a new cook).
  void refresh_package_links(std::set<std::string, std::less<>> changed = {});

  // Forgets what was derived from the documents as they were (run on every
  // document change).
  void document_changed();

  // ---- open packages
  // Makes a new package the active one (at most 64 open; fails under
  // "file.open" with nothing changed).
  std::expected<void, EngineError> add_package(PackageDocument document, std::optional<std::string> path);
  // Makes an open package active ("package.activate" when it is not open).
  std::expected<void, EngineError> activate_package(std::uint64_t document_id);
  // Exchanges the active package with `record`, resetting the cook state.
  void swap_active_package(ParkedPackage& record);
  // Closes every package, leaving an empty, not-open active slot; the
  // library's packages stay linked.
  void clear_parked_packages();
  // The open packages by ascending document id.
  std::vector<OpenPackage> open_packages() const;

  // ---- queries of pickers and reports (engine/session_queries.cpp)
  // The variables a Get or Is Defined node (function node `node` of the
  // function graph `target` names) can read: the system variables of the
  // function's context, then the user's, in name order. Failures under
  // "graph.function.variables" unless they come from resolving the target or
  // finding the owner node.
  std::expected<std::vector<FunctionVariable>, EngineError> function_variables(const FunctionGraphTarget& target,
                                                                                std::uint32_t node) const;
  // The input (output) port ids of a node of the active graph in port order;
  // empty when there is no such node.
  std::vector<std::string> node_input_ports(NodeId node) const;
  std::vector<std::string> node_output_ports(NodeId node) const;
  // The open packages with their folders and graphs, as session.inspect
  // reports them, in the order of open_packages().
  Json packages_to_json() const;
  // The document of an open package ("package" / "The inspected package is
  // no longer open" when it is not).
  std::expected<const PackageDocument*, EngineError> document_by_id(std::uint64_t document_id) const;

  // ---- lookups
  // Graph `graph` of the open package `document_id`.
  std::expected<const Graph*, EngineError> find_package(std::uint64_t document_id, std::size_t graph) const;
  // The (document id, graph index) named by a command's "document" and
  // "graph" arguments; arguments that are no object count as {}.
  std::expected<std::pair<std::uint64_t, std::size_t>, EngineError> resolve_graph_arg(const Json& args) const;
  View2dImage view_2d_image() const;
  NodeCookErrors node_cook_errors() const;
  // Points the material at the active graph when it is a node graph.
  void assign_active_graph_material();
  // After graph `removed` of the active package left it: the cook state kept
  // per graph index forgets that graph, and later graphs move down by one.
  void shift_graph_indices(std::size_t removed);

  // ---- cooking
  // The resources of the active package and its dependencies, with the
  // image cache pruned to their content hashes.
  std::shared_ptr<const CookInputs> cook_inputs();
  // Stores a result of the active graph that nothing cancelled; drops any
  // other.
  void apply_cook_result(SessionCookResult result);
  // Cooks on this thread and stores the result; clears the pending flag and
  // advances the generation.
  const GraphEvaluation& cook_active_graph();
  // One graph at full size, stored nowhere.
  GraphEvaluation cook_graph_full_size(std::size_t graph);
  // A background cook when one is due: clears the pending flag.
  std::optional<CookJob> start_background_cook();
  // A background result arriving: applied only when still the latest (same
  // generation, nothing pending since, nothing cancelled). A cancelled
  // result of the current generation makes a cook due again.
  bool receive_background_cook(SessionCookResult result, std::uint64_t job_generation);

 private:
  std::uint32_t undo_limit_ = kDefaultUndoLimit;
  // The links as the last refresh that settled left them: every linked
  // package current in them, and every library link the package they hold.
  // While the links are this very map, both still hold.
  LoadedPackageMap links_checked_;

  std::optional<std::string> step_active(bool forward);
  std::expected<std::optional<std::string>, EngineError> step(std::uint64_t document_id, bool forward);
};

// "The inspected package is no longer open" under "package".
CommandError package_not_open_error();
// "no package is open" under "edit".
CommandError no_package_open_error();

}  // namespace olv
