// The command table. Each row: id, title, menu path, argument help,
// availability check, handler, shortcut. Rows keep this order; nothing sorts
// them.
#include "engine/command_catalogue.hpp"

#include <array>

#include "engine/commands/alignment_commands.hpp"
#include "engine/commands/annotation_commands.hpp"
#include "engine/commands/connection_commands.hpp"
#include "engine/commands/edit_commands.hpp"
#include "engine/commands/export_commands.hpp"
#include "engine/commands/file_commands.hpp"
#include "engine/commands/input_image_commands.hpp"
#include "engine/commands/material_commands.hpp"
#include "engine/commands/package_commands.hpp"
#include "engine/commands/function_edit_commands.hpp"
#include "engine/commands/graph_commands.hpp"
#include "engine/commands/node_edit_commands.hpp"
#include "engine/commands/exposed_input_commands.hpp"
#include "engine/commands/node_graph_commands.hpp"
#include "engine/commands/parameter_function_commands.hpp"
#include "engine/commands/graph_cook_commands.hpp"
#include "engine/commands/node_add_commands.hpp"
#include "engine/commands/inspect_commands.hpp"
#include "engine/commands/evaluation_environment_commands.hpp"
#include "engine/commands/function_info_commands.hpp"
#include "engine/commands/node_info_commands.hpp"
#include "engine/commands/view_settings_commands.hpp"
#include "engine/commands/resource_commands.hpp"
#include "engine/commands/wire_edit_commands.hpp"
#include "engine/commands/explorer_clipboard_commands.hpp"
#include "engine/commands/folder_commands.hpp"
#include "engine/commands/graph_attribute_commands.hpp"
#include "engine/commands/graph_instance_commands.hpp"
#include "engine/commands/document_history_commands.hpp"
#include "engine/commands/function_library_commands.hpp"
#include "engine/commands/library_commands.hpp"
#include "engine/commands/graph_property_commands.hpp"
#include "engine/commands/material_preview_commands.hpp"
#include "engine/commands/node_selection_commands.hpp"
#include "engine/session.hpp"

namespace olv {
namespace {

// CommandSpec::menu is a span, which borrows its names. These arrays sit at namespace scope so the
// storage lasts for the whole program; built inside the table function they would be gone while
// the rows still pointed at them. The size in each type has to match the names given: too many
// fail to compile, too few leave empty names at the end.
constexpr std::array<std::string_view, 0> kNoMenuItems{};
constexpr std::array<std::string_view, 1> kFileItems{"File"};
// A two-level path, outermost first: a row using it belongs under New inside File, while a row
// using kFileItems sits directly under File.
constexpr std::array<std::string_view, 2> kFileNewItems{"File", "New"};
constexpr std::array<std::string_view, 1> kEditItems{"Edit"};
constexpr std::array<std::string_view, 1> kToolsItems{"Tools"};
// The rows take these spans rather than the arrays, so one parameter type covers paths of length
// 0, 1 and 2. This one has length 0, which is how a row says it has no menu entry.
constexpr std::span<const std::string_view> kNone{kNoMenuItems};
constexpr std::span<const std::string_view> kFile{kFileItems};
constexpr std::span<const std::string_view> kFileNew{kFileNewItems};
constexpr std::span<const std::string_view> kEdit{kEditItems};
constexpr std::span<const std::string_view> kTools{kToolsItems};

// An empty optional, not an empty string: a row without a shortcut can be told apart by testing
// the optional, with no special text to compare against.
constexpr std::optional<std::string_view> kNoKey{};

// Fills the table one row call at a time and returns it by value. command_catalogue calls it to
// initialise its static table, so the work is done once. To add a command, add a row call at the
// position it should have in listings, with a handler and a check matching the two function
// pointer types in the header.
std::vector<CommandSpec> build_command_catalogue() {
  std::vector<CommandSpec> rows;
  // Equal to the number of row calls below, so the vector allocates once. It is a size hint and
  // not a limit: a 120th row would still be stored, at the cost of a regrowth while building.
  rows.reserve(119);
  // Captures the vector by reference and appends to it. The id, title, menu and help arrive as
  // views and are stored as views, so the text behind them must live as long as the table. String
  // literals and the namespace-scope arrays above meet that.
  auto row = [&](std::string_view id, std::string_view label, std::span<const std::string_view> menu,
                 std::string_view params, AvailabilityCheck check, CommandHandler handler,
                 std::optional<std::string_view> shortcut = kNoKey) {
    // Nothing here rejects a repeated id or shortcut. With two rows of the same id, find_command
    // would return the earlier one and the later could be reached only by walking the table, so
    // check for an existing id before adding a row.
    rows.push_back(CommandSpec{id, label, menu, params, check, handler, shortcut});
  };
  // clang-format off
  row("file.new", "Graph...", kFileNew, command_help<FileNewArgs>(), always_available, handle_file_new, "Ctrl+N");
  // No shortcut argument is given, so the lambda's default applies and the field stays empty.
  row("file.newPackage", "Empty package", kFileNew, command_help<FileNewPackageArgs>(), always_available, handle_file_new_package);
  row("file.open", "Open...", kFile, command_help<FileOpenArgs>(), always_available, handle_file_open, "Ctrl+O");
  // The check asks for an open package and not for a graph, so saving passes it even when the
  // package holds no graphs at all.
  row("file.save", "Save", kFile, command_help<FileSaveArgs>(), require_open_package, handle_file_save, "Ctrl+S");
  // Shares its handler with file.save. A handler receives the session and the arguments but not
  // the id it was called by, so any difference in behaviour has to come from those two; the rows
  // themselves differ in title, help type and shortcut.
  row("file.saveAs", "Save as...", kFile, command_help<FileSaveAsArgs>(), require_open_package, handle_file_save, "Ctrl+Shift+S");
  row("file.export", "Export outputs...", kFile, command_help<FileExportArgs>(), require_open_graph, handle_file_export, "Ctrl+Shift+E");
  // ImportResourceArgs also serves file.importVector. The sentence passed to command_help gives
  // each command its own description while the argument type stays common to both; the same
  // pattern recurs below wherever a help type takes a string.
  row("file.importBitmap", "Import bitmap...", kFile, command_help<ImportResourceArgs>("copies a bitmap into the package as a resource"), require_open_package, handle_file_import_bitmap);
  row("graph.templates", "Graph templates", kNone, command_help<GraphTemplatesArgs>(), always_available, handle_graph_templates);
  row("file.importVector", "Import vector graphics...", kFile, command_help<ImportResourceArgs>("copies an SVG drawing into the package as a resource"), require_open_package, handle_file_import_vector);
  row("graph.resource.add", "Add resource to graph", kNone, command_help<GraphResourceAddArgs>(), require_open_graph, handle_graph_resource_add);
  // No precondition, so the check passes with no package open and the handler is the one to report
  // a bad or missing target. The same holds for the other always_available rows that act on a
  // package, folder or graph.
  row("package.activate", "Open package", kNone, command_help<PackageActivateArgs>(), always_available, handle_package_activate);
  row("package.close", "Close package", kNone, command_help<PackageCloseArgs>(), always_available, handle_package_close);
  row("package.closeAll", "Close all packages", kNone, command_help<PackageCloseAllArgs>(), always_available, handle_package_close_all);
  // Needs more than an open package: there must also be a path to read from, so this row has a
  // check of its own.
  row("file.reload", "Reload package", kNone, command_help<FileReloadArgs>(), reload_available, handle_file_reload);
  row("file.saveCopyAs", "Save a copy as...", kNone, command_help<FileSaveCopyAsArgs>(), require_open_package, handle_file_save_copy_as);
  row("folder.create", "New folder", kNone, command_help<FolderCreateArgs>(), require_open_package, handle_folder_create);
  row("folder.rename", "Rename folder", kNone, command_help<FolderRenameArgs>(), require_open_package, handle_folder_rename);
  row("folder.remove", "Remove folder", kNone, command_help<FolderRemoveArgs>(), require_open_package, handle_folder_remove);
  row("explorer.move", "Move Explorer item", kNone, command_help<ExplorerMoveArgs>(), require_open_package, handle_explorer_move);
  row("folder.properties", "Inspect folder properties", kNone, command_help<FolderPropertiesArgs>(), always_available, handle_folder_properties);
  row("folder.attributes", "Folder attributes", kNone, command_help<FolderAttributesArgs>(), always_available, handle_folder_attributes);
  row("explorer.copy", "Copy Explorer item", kNone, command_help<ExplorerCopyArgs>(), require_open_package, handle_explorer_copy);
  // Copying an Explorer item asks for an open package; pasting also asks for something on the
  // Explorer clipboard. That clipboard is separate from the node commands, whose paste row uses a
  // different check.
  row("explorer.paste", "Paste Explorer item", kNone, command_help<ExplorerPasteArgs>(), explorer_paste_available, handle_explorer_paste);
  row("graph.instance.reference", "Open graph reference", kNone, command_help<GraphInstanceReferenceArgs>(), require_open_graph, handle_graph_instance_reference);
  row("graph.instance.add", "Add graph instance", kNone, command_help<GraphInstanceAddArgs>(), require_open_graph, handle_graph_instance_add);
  row("library.functions", "List library functions", kNone, command_help<LibraryFunctionsArgs>(), always_available, handle_library_functions);
  row("library.function.add", "Add library function", kNone, command_help<LibraryFunctionAddArgs>(), require_open_graph, handle_library_function_add);
  row("library.tree", "Library categories", kNone, command_help<LibraryTreeArgs>(), always_available, handle_library_tree);
  row("library.add", "Add library entry", kNone, command_help<LibraryAddArgs>(), require_open_graph, handle_library_add);
  row("library.reload", "Reload library", kNone, command_help<LibraryReloadArgs>(), always_available, handle_library_reload);
  row("graph.node.info", "Copy node info", kNone, command_help<NodeInfoArgs>(), require_open_graph, handle_graph_node_info);
  // The third entry under File > New. It stands apart from the first two in the table, so code
  // that gathers a menu's entries must go through all the rows and not stop at the first row with
  // another path.
  row("file.newAtomicSample", "Atomic sample", kFileNew, command_help<FileNewAtomicSampleArgs>(), always_available, handle_file_new_atomic_sample);
  row("file.exportMaterial", "Export material...", kFile, command_help<MaterialExportArgs>(), require_open_graph, handle_file_export_material);
  row("file.sendToDunmere", "Send to Dunmere", kFile, command_help<SendToDunmereArgs>(), require_open_graph, handle_file_send_to_dunmere);
  row("graph.input.bind", "Set input preview image", kNone, command_help<InputBindArgs>(), require_open_graph, handle_graph_input_bind);
  row("graph.input.unbind", "Clear input preview image", kNone, command_help<InputUnbindArgs>(), require_open_graph, handle_graph_input_unbind);
  // A check sees the session and not the arguments. Passing node ids to this command therefore
  // doesn't satisfy require_selected_node: with nothing selected in the open graph, the check
  // still answers that no node is selected.
  row("edit.copy", "Copy selection", kNone, command_help<EditNodesArgs>("copies nodes; returns clip"), require_selected_node, handle_edit_copy, "Ctrl+C");
  row("edit.cut", "Cut selection", kNone, command_help<EditNodesArgs>("copies nodes, then deletes them; returns clip"), require_selected_node, handle_edit_cut, "Ctrl+X");
  // Unlike copy and cut, needs no selection: an open graph is enough for the check.
  row("edit.paste", "Paste", kNone, command_help<EditPasteArgs>(), paste_available, handle_edit_paste, "Ctrl+V");
  row("edit.duplicate", "Duplicate selection", kNone, command_help<EditDuplicateArgs>(), require_selected_node, handle_edit_duplicate, "Ctrl+D");
  row("edit.pasteWithoutLinks", "Paste without link", kNone, command_help<EditPasteWithoutLinksArgs>(), paste_available, handle_edit_paste_without_links, "Ctrl+Shift+V");
  row("edit.duplicateWithoutLinks", "Duplicate selection without link", kNone, command_help<EditDuplicateWithoutLinksArgs>(), require_selected_node, handle_edit_duplicate_without_links, "Ctrl+Shift+D");
  row("edit.delete", "Delete selection", kNone, command_help<EditNodesArgs>("deletes nodes, or the selected annotation"), delete_available, handle_edit_delete, "Delete");
  // Uses the same check as plain delete, so it also passes when an annotation is selected and no
  // node is. The handler can be reached in that state and has to deal with it.
  row("edit.deleteRelink", "Delete and relink", kNone, command_help<EditNodesArgs>("deletes nodes and joins what fed their first input to what they fed"), delete_available, handle_edit_delete_relink, "Backspace");
  row("edit.selectAll", "Select all", kNone, command_help<SelectAllArgs>(), require_open_graph, handle_edit_select_all, "Ctrl+A");
  // Available even without a graph, whereas selecting all needs one.
  row("edit.selectNone", "Deselect", kNone, command_help<SelectNoneArgs>(), always_available, handle_edit_select_none);
  row("session.history", "History preferences", kNone, command_help<SessionHistoryArgs>(), always_available, handle_session_history);
  // Undo and redo share an empty-argument style of row but have separate checks, since either
  // stack can be empty while the other is not.
  row("edit.undo", "Undo", kEdit, command_help<HistoryStepArgs>(), undo_available, handle_edit_undo, "Ctrl+Z");
  row("edit.redo", "Redo", kEdit, command_help<HistoryStepArgs>(), redo_available, handle_edit_redo, "Ctrl+Y");
  row("graph.function.edit", "Edit function node", kNone, command_help<FunctionEditArgs>(), require_open_graph, handle_graph_function_edit);
  row("graph.pattern.edit", "Edit FX-Map node", kNone, command_help<PatternEditArgs>(), require_open_graph, handle_graph_pattern_edit);
  row("edit.finish", "Finish edit gesture", kNone, command_help<EditFinishArgs>(), always_available, handle_edit_finish);
  row("graph.open", "Open graph", kNone, command_help<GraphOpenArgs>(), always_available, handle_graph_open);
  // The check concerns the graph that is open now, not the one the arguments point at, so
  // validating an index is left to the handler.
  row("graph.delete", "Delete graph", kNone, command_help<GraphIndexArgs>("deletes a graph from the package"), require_open_graph, handle_graph_delete);
  row("graph.duplicate", "Duplicate graph", kNone, command_help<GraphIndexArgs>("copies a graph and opens the copy"), require_open_graph, handle_graph_duplicate);
  // This row and the seed and format rows after it pass with no graph open, so their handlers
  // can't assume that an active graph exists.
  row("graph.size", "Graph size", kNone, command_help<GraphSizeArgs>(), always_available, handle_graph_size);
  row("graph.seed", "Random seed", kNone, command_help<GraphSeedArgs>(), always_available, handle_graph_seed);
  row("graph.format", "Output format", kNone, command_help<GraphFormatArgs>(), always_available, handle_graph_format);
  row("graph.cook", "Compute graph", kNone, command_help<GraphCookArgs>(), require_open_graph, handle_graph_cook);
  row("graph.exposed.set", "Set input value", kNone, command_help<ExposedSetArgs>(), require_open_graph, handle_graph_exposed_set);
  row("graph.exposed.delete", "Delete input", kNone, command_help<ExposedDeleteArgs>(), require_open_graph, handle_graph_exposed_delete);
  row("graph.preset.save", "Save preset", kNone, command_help<PresetNameArgs>("saves the input values as a preset"), require_open_graph, handle_graph_preset_save);
  row("graph.preset.apply", "Apply preset", kNone, command_help<PresetNameArgs>("sets the input values of a preset"), require_open_graph, handle_graph_preset_apply);
  row("graph.preset.delete", "Delete preset", kNone, command_help<PresetNameArgs>("deletes a preset"), require_open_graph, handle_graph_preset_delete);
  row("graph.select", "Select nodes", kNone, command_help<GraphSelectArgs>(), require_open_graph, handle_graph_select);
  row("graph.selectUpstream", "Select upstream nodes", kNone, command_help<SelectLinkedArgs>("selects what feeds the selection"), require_selected_node, handle_graph_select_upstream);
  row("graph.selectDownstream", "Select downstream nodes", kNone, command_help<SelectLinkedArgs>("selects what the selection feeds"), require_selected_node, handle_graph_select_downstream);
  row("graph.createFromSelection", "Create graph from selection", kNone, command_help<GraphFromSelectionArgs>(), require_selected_node, handle_graph_create_from_selection);
  row("graph.exposed.prepare", "Prepare graph input", kNone, command_help<ExposedPrepareArgs>(), require_open_graph, handle_graph_exposed_prepare);
  row("graph.exposed.add", "Expose parameter", kNone, command_help<ExposedAddArgs>(), require_open_graph, handle_graph_exposed_add);
  row("graph.rename", "Rename graph", kNone, command_help<GraphRenameArgs>(), always_available, handle_graph_rename);
  row("graph.properties", "Inspect graph properties", kNone, command_help<GraphPropertiesArgs>(), always_available, handle_graph_properties);
  row("graph.attributes", "Graph attributes", kNone, command_help<GraphAttributesArgs>(), always_available, handle_graph_attributes);
  row("graph.align", "Align nodes", kNone, command_help<AlignArgs>(), require_open_graph, handle_graph_align);
  row("graph.annotation.select", "Select annotation", kNone, command_help<AnnotationSelectArgs>(), require_open_graph, handle_graph_annotation_select);
  row("graph.frame.add", "Add Frame", kNone, command_help<FrameAddArgs>(), require_open_graph, handle_graph_frame_add);
  row("graph.frame.edit", "Edit frame", kNone, command_help<FrameEditArgs>(), require_open_graph, handle_graph_frame_edit);
  // The frame, comment and pin delete rows take the same argument type but each has its own
  // handler, so the kind of annotation is fixed by the command chosen.
  row("graph.frame.delete", "Delete frame", kNone, command_help<AnnotationIdArgs>(), require_open_graph, handle_graph_frame_delete);
  row("graph.frame.move", "Move frame and contents", kNone, command_help<FrameMoveArgs>(), require_open_graph, handle_graph_frame_move);
  row("graph.function.set", "Edit Function Graph", kNone, command_help<FunctionSetArgs>(), require_open_graph, handle_graph_function_set);
  row("graph.function.node.info", "Copy function node info", kNone, command_help<FunctionNodeQueryArgs>("describes a function node"), require_open_graph, handle_graph_function_node_info);
  row("graph.function.variables", "List function variables", kNone, command_help<FunctionNodeQueryArgs>("lists the variables a Get or Is Defined node can read"), require_open_graph, handle_graph_function_variables);
  row("session.environment", "Evaluation environment", kNone, command_help<EnvironmentArgs>(), always_available, handle_session_environment);
  row("graph.context", "Graph evaluation context", kNone, command_help<GraphContextArgs>(), require_open_graph, handle_graph_context);
  row("graph.comment.add", "Add Comment", kNone, command_help<CommentAddArgs>(), require_open_graph, handle_graph_comment_add);
  row("graph.comment.edit", "Edit comment", kNone, command_help<CommentEditArgs>(), require_open_graph, handle_graph_comment_edit);
  row("graph.comment.delete", "Delete comment", kNone, command_help<AnnotationIdArgs>(), require_open_graph, handle_graph_comment_delete);
  row("graph.pin.add", "Add Navigation pin", kNone, command_help<PinAddArgs>(), require_open_graph, handle_graph_pin_add);
  row("graph.pin.edit", "Edit Navigation pin", kNone, command_help<PinEditArgs>(), require_open_graph, handle_graph_pin_edit);
  row("graph.pin.delete", "Delete pin", kNone, command_help<AnnotationIdArgs>(), require_open_graph, handle_graph_pin_delete);
  row("graph.node.add", "Add node", kNone, command_help<NodeAddArgs>(), require_open_graph, handle_graph_node_add);
  // Requires a selection, while its neighbours that set parameters need just an open graph.
  row("graph.node.move", "Move nodes", kNone, command_help<NodeMoveArgs>(), require_selected_node, handle_node_move);
  row("graph.node.rename", "Rename node", kNone, command_help<NodeRenameArgs>(), rename_available, handle_node_rename);
  row("graph.node.disable", "Disable selection", kNone, command_help<NodeDisableArgs>(), require_selected_node, handle_node_disable, "Shift+D");
  row("graph.node.param", "Set parameter", kNone, command_help<NodeParamArgs>(), require_open_graph, handle_node_param);
  row("graph.node.base", "Set base parameters", kNone, command_help<NodeBaseArgs>(), require_open_graph, handle_node_base);
  row("graph.node.function", "Set parameter function", kNone, command_help<NodeFunctionArgs>(), require_open_graph, handle_graph_node_function);
  row("graph.node.function.edit", "Edit parameter function", kNone, command_help<ParameterRefArgs>("opens a parameter's function for editing"), require_open_graph, handle_graph_node_function_edit);
  row("graph.node.reset", "Reset parameters", kNone, command_help<NodeResetArgs>(), require_open_graph, handle_graph_node_reset);
  row("graph.node.bind", "Bind parameter to input", kNone, command_help<NodeBindArgs>(), require_open_graph, handle_graph_node_bind);
  row("graph.node.parameterInfo", "Inspect parameter", kNone, command_help<ParameterRefArgs>("reports a parameter's value, function and binding"), require_open_graph, handle_graph_node_parameter_info);
  // Has its own check because an open graph or a selection isn't enough: the selected node must
  // lead to a graph that can be edited.
  row("graph.node.edit", "Edit node graph", kEdit, command_help<NodeEditArgs>(), node_edit_available, handle_graph_node_edit, "Ctrl+E");
  row("graph.pattern.set", "Edit FX-Map graph", kNone, command_help<PatternSetArgs>(), require_open_graph, handle_graph_pattern_set);
  row("graph.connect", "Connect", kNone, command_help<GraphConnectArgs>(), require_open_graph, handle_graph_connect);
  row("graph.disconnect", "Disconnect", kNone, command_help<WireEndArgs>(), require_open_graph, handle_graph_disconnect);
  // The one id in the table written with an underscore. Lookup is exact, so
  // "graph.node.valueInput" would find nothing; keep the spelling unless every caller changes with
  // it.
  row("graph.node.value_input", "Edit value input", kNone, command_help<ValueInputArgs>(), require_open_graph, handle_graph_node_value_input);
  row("view.2d", "View output in 2D view", kNone, command_help<View2dArgs>(), require_open_graph, handle_view_2d);
  // The 3D view settings, mesh and reset rows work without a graph, while the rows that put graph
  // outputs into that view require one.
  row("view.3d", "3D view settings", kNone, command_help<View3dArgs>(), always_available, handle_view_3d);
  row("view.3d.loadMesh", "Load mesh...", kNone, command_help<LoadMeshArgs>(), always_available, handle_view_3d_load_mesh);
  row("view.3d.reset", "Reset scene", kNone, command_help<View3dResetArgs>(), always_available, handle_view_3d_reset);
  row("view.previewSize", "Preview size", kNone, command_help<PreviewSizeArgs>(), always_available, handle_view_preview_size);
  row("library.list", "Library", kNone, command_help<LibraryListArgs>(), always_available, handle_library_list);
  row("session.inspect", "Inspect", kNone, command_help<InspectArgs>(), always_available, handle_session_inspect);
  // The sole row placed in the Tools menu; removing it would leave kTools without a user.
  row("view.3d.outputs", "View outputs in 3D view", kTools, command_help<View3dOutputsArgs>(), require_open_graph, handle_view_3d_outputs);
  row("view.3d.assign", "View output in 3D view", kNone, command_help<View3dAssignArgs>(), require_open_graph, handle_view_3d_assign);
  row("view.3d.clear", "Clear material assignments", kNone, command_help<View3dClearArgs>(), always_available, handle_view_3d_clear);
  row("graph.wire.insertDot", "Insert reroute dot", kNone, command_help<WireInsertDotArgs>(), require_open_graph, handle_graph_wire_insert_dot);
  row("graph.wire.delete", "Delete links", kNone, command_help<WireDeleteArgs>(), require_open_graph, handle_graph_wire_delete);
  row("graph.wire.swap", "Swap links", kNone, command_help<WireSwapArgs>(), require_open_graph, handle_graph_wire_swap);
  // clang-format on
  return rows;
}

// The order matters: an unopened package is ruled out before its index is looked at. The index
// must be below the number of graphs, so with 2 graphs 0 and 1 pass and 2 fails, and with none
// even index 0 fails. The graph checks below rest on this test, so a true result means
// graphs[active_graph] is in range.
bool has_graph(const Session& s) { return s.package_open && s.package.active_graph < s.package.document.graphs.size(); }

}  // namespace

// Gives out a view of the one shared table. Since the vector is const and static, its elements
// never move, so callers may keep the span, or pointers to rows, for as long as the program runs
// normally.
std::span<const CommandSpec> command_catalogue() {
  // A function-local static is initialised on the first call, and C++ makes concurrent first calls
  // wait for that to finish, so no caller sees a half-filled table.
  static const std::vector<CommandSpec> table = build_command_catalogue();
  return table;
}

// The result points into the shared table and must not be deleted. Finding a row doesn't run its
// availability check; that is a separate step for the caller. Case counts, so "File.New" gives
// null although "file.new" exists, and so does an empty id, as no row has one.
const CommandSpec* find_command(std::string_view id) {
  // The loop variable has to be a reference: its address is returned, and a by-value copy would be
  // gone once the loop moved on.
  for (const CommandSpec& spec : command_catalogue())
    if (spec.id.size() == id.size() && spec.id == id) return &spec;
  return nullptr;
}

// An empty result means the command may run. The unused session parameter is there so the function
// fits the AvailabilityCheck pointer type.
std::optional<std::string_view> always_available(const Session&) { return std::nullopt; }

// The reason is returned as a view, which is sound because it refers to a string literal. A
// message put together at run time would need storage that outlives the call.
std::optional<std::string_view> require_open_package(const Session& s) {
  if (!s.package_open) return "no package is open";
  return std::nullopt;
}

std::optional<std::string_view> require_open_graph(const Session& s) {
  // Covers three states with one message: no package open, a package with no graphs, and an active
  // index past the last graph.
  if (!has_graph(s)) return "no graph is open";
  return std::nullopt;
}

std::optional<std::string_view> require_selected_node(const Session& s) {
  // Tested before the selection so that the first obstacle is the one reported: with no package
  // open the answer is about the graph, not about a missing selection.
  if (!has_graph(s)) return "no graph is open";
  if (s.package.selection.empty()) return "no node is selected";
  return std::nullopt;
}

// Renaming needs a selection even with an `id`: the message says how to
// make one.
std::optional<std::string_view> rename_available(const Session& s) {
  if (!has_graph(s)) return "no graph is open";
  // The message is meant to be acted on: it names the graph.select command and the shape of its
  // arguments, so it has to change if that id or its "ids" key does.
  if (s.package.selection.empty())
    return "no node is selected: select the node first (graph.select {\"ids\": [id]}), then rename it";
  return std::nullopt;
}

// Kept as a separate function so that paste can gain a condition of its own without touching the
// many rows that use require_open_graph.
std::optional<std::string_view> paste_available(const Session& s) { return require_open_graph(s); }

std::optional<std::string_view> delete_available(const Session& s) {
  // A selected annotation takes the place of a node selection: with one selected and no nodes,
  // deletion is available as long as a graph is open. Without this branch the node check would
  // refuse it.
  if (s.package.selected_annotation) return require_open_graph(s);
  return require_selected_node(s);
}

// Looks past the active package: if its undo list is empty but one parked package has a step, undo
// is still available. The handler therefore can't take a passing check to mean that the active
// history has something to undo.
std::optional<std::string_view> undo_available(const Session& s) {
  if (!s.package.history.undo.empty()) return std::nullopt;
  // Stops at the first parked package with a step. With nothing parked the loop does no work and
  // the refusal below is returned.
  for (const auto& [id, p] : s.parked)
    if (!p.history.undo.empty()) return std::nullopt;
  return "nothing to undo";
}

// The mirror of undo_available over the redo lists. Keep the two in step: if one changes which
// packages it considers, the other should too.
std::optional<std::string_view> redo_available(const Session& s) {
  if (!s.package.history.redo.empty()) return std::nullopt;
  for (const auto& [id, p] : s.parked)
    if (!p.history.redo.empty()) return std::nullopt;
  return "nothing to redo";
}

std::optional<std::string_view> reload_available(const Session& s) {
  // One message serves both cases, no package open and a package without a path. The open flag is
  // tested first, so the path counts only for an open package.
  if (!s.package_open || !s.package.path) return "the package has no file to reload";
  return std::nullopt;
}

std::optional<std::string_view> explorer_paste_available(const Session& s) {
  if (!s.package_open) return "no package is open";
  // The clipboard is held by the session and not by the package, so this test doesn't depend on
  // which package is active. It comes second, so with both missing the user hears about the
  // package first.
  if (!s.explorer_clipboard) return "the Explorer clipboard is empty";
  return std::nullopt;
}

}  // namespace olv
