/*
 * Defines the tools that MCP clients see and routes each call to its handler. The constructor
 * fills a catalogue that pairs a definition with a function; tool_list_text writes the definitions
 * out and call_tool looks up the function by name. Both the input schema and the argument parsing
 * come from the tool's parameter record, tied together by define_tool and call_with. The methods
 * only read the catalogue after construction, so concurrent calls need no lock for it.
 */
#include "automation/server/olvenic_mcp.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "automation/server/tool_handlers.hpp"
#include "core/version.hpp"

namespace olv {

// Sent to clients through server_info. It names tools and an engine command in plain text, so
// renaming one in the catalogue means changing it here too.
const std::string_view kMcpInstructions =
    "Olvenic procedural material designer. A package holds graphs of nodes; each graph's output nodes (usages baseColor, normal, roughness, metallic, height, ambientOcclusion) make a PBR material. Start with graph_new (templates: empty, pbr, atomics) or package_open, browse nodes with library_list, build with node_add / node_connect / node_param (or command_run/command_batch for anything else: command_list), check your work with session_inspect and view_render (3d, or 2d for one node), then package_save, outputs_export or material_export. Undo: command_run edit.undo.";

// Members are written straight to text in the order of these calls. input_schema is dereferenced
// without a check, so a definition must have one.
std::string tool_definition_text(const ToolDefinition& d) {
  std::string out;
  JsonTextWriter w(out);
  w.begin_object();
  w.key("name");
  w.string(d.name);
  w.key("description");
  w.string(d.description);
  w.key("inputSchema");
  w.value(*d.input_schema);
  w.end_object();
  return out;
}

// One schema object is shared by the tools that take no parameters. The static is initialised once
// even when several threads get here together.
std::shared_ptr<const Json> no_parameters_schema() {
  static const std::shared_ptr<const Json> schema = std::make_shared<const Json>(
      JsonObject::from_entries({{"properties", Json(JsonObject{})}, {"type", Json("object")}}));
  return schema;
}

// Checks that a generated schema may serve as a tool's inputSchema and strips its root texts.
// {"title":"T","type":"object"} becomes {"type":"object"}; a type of "array", or one that is not a
// string, gives an error text. The argument must be an object, but that needs no check of its own
// once a `type` member was found.
std::expected<std::shared_ptr<const Json>, std::string> publish_input_schema(const Json& generated) {
  const Json* type = generated.get("type");
  if (type == nullptr)
    return std::unexpected(
        std::string("Schema is missing 'type' field. MCP specification requires inputSchema to have root type 'object'."));
  if (!type->is_string())
    return std::unexpected("Schema 'type' field has unexpected format: " + json_text(*type) + ". Expected \"object\".");
  if (*type->if_string() != "object")
    return std::unexpected("MCP specification requires tool inputSchema to have root type 'object', but found '" +
                           *type->if_string() + "'.");
  // Works on a copy, because the generated schema is cached and shared. Only the root's title and
  // description go; those of the properties inside stay for the client.
  Json published = generated;
  published.if_object()->erase("title");
  published.if_object()->erase("description");
  return std::make_shared<const Json>(std::move(published));
}

namespace {

// The generated schema of a record, made once per process.
template <class Params>
std::shared_ptr<const Json> record_json_schema() {
  // A static in a template exists once per record type, so each record has its own cached schema.
  static const std::shared_ptr<const Json> schema = std::make_shared<const Json>(generate_record_schema<Params>());
  return schema;
}

// The published input schema of a record, made once per process; a failure
// is remembered like a success.
template <class Params>
const std::expected<std::shared_ptr<const Json>, std::string>& tool_input_schema() {
  // Kept per record, not per tool: two tools with the same record would share one schema.
  static const std::expected<std::shared_ptr<const Json>, std::string> schema =
      publish_input_schema(*record_json_schema<Params>());
  return schema;
}

// Builds a definition whose schema comes from the record `Params`. A schema that cannot be
// published ends the process, since the tool could not be listed without one.
template <class Params>
ToolDefinition define_tool(std::string_view name, std::string_view description) {
  const auto& schema = tool_input_schema<Params>();
  if (!schema) {
    // A fault of the records themselves, met before anything is served.
    std::fprintf(stderr, "Invalid input schema for `%s`: %s\n", std::string(JsonRecord<Params>::name).c_str(),
                 schema.error().c_str());
    std::abort();
  }
  return ToolDefinition{std::string(name), std::string(description), *schema};
}

// Adapts a typed handler to the common ToolCall form. The handler is a template argument, so each
// instance is a plain function that the catalogue can hold without captured state. The handler
// runs only with arguments that were read successfully.
template <class Params, Json (*Handler)(const OlvenicMcp&, Params)>
std::expected<Json, McpError> call_with(const OlvenicMcp& server, const Json* arguments) {
  auto params = read_tool_params<Params>(arguments);
  // McpService compares this prefix, colon included, to turn the failure into an error tool
  // result. With another wording, clients would get a JSON-RPC error instead.
  if (!params) return std::unexpected(McpError{kMcpInvalidParams, "failed to deserialize parameters: " + params.error()});
  return Handler(server, std::move(*params));
}

// The tools without parameters never read their arguments.
template <Json (*Handler)(const OlvenicMcp&)>
std::expected<Json, McpError> call_plain(const OlvenicMcp& server, const Json*) {
  return Handler(server);
}

// In this and the definitions below, the record fixes the schema that clients are shown. The
// constructor names the record again for reading the arguments; the two must agree, or a client
// that follows the schema could be refused.
ToolDefinition command_list_definition() {
  return define_tool<FilterParams>("command_list",
                             "List engine commands: id, label, menu path, shortcut, params doc and whether it can run now.");
}
// The descriptions reach clients word for word and are their guide to choosing a tool. This one
// names four other tools, so it has to follow any change to their names.
ToolDefinition command_run_definition() {
  return define_tool<RunParams>("command_run",
                             "Run an engine command by id with JSON params (see command_list). Runs with defaults, never opens a dialog. Commands given host paths are disabled: use package_open, package_save, bitmap_import and outputs_export.");
}
ToolDefinition command_batch_definition() {
  return define_tool<BatchParams>("command_batch",
                             "Run several commands in order: steps [{id, params}]. Stops at the first error. Returns {completed, results, failed: {index, id, error} | null}; a failed batch is a tool error.");
}
ToolDefinition library_list_definition() {
  return define_tool<LibraryParams>("library_list",
                             "The node library: every node's id, label, category, input and output ports and parameters (id, default, range, enum options). Filter by text or category.");
}
ToolDefinition graph_new_definition() {
  return define_tool<NewGraphParams>("graph_new",
                             "Add a new graph to the package from a template and open it. Returns {graph, name}.");
}
ToolDefinition node_add_definition() {
  return define_tool<NodeAddParams>("node_add",
                             "Add a node to the open graph (optionally wired from another node's output). Returns {id}.");
}
ToolDefinition node_connect_definition() {
  return define_tool<ConnectParams>("node_connect",
                             "Wire an output port of one node into an input port of another (replacing what fed that input).");
}
ToolDefinition node_param_definition() {
  return define_tool<ParamSetParams>("node_param",
                             "Set one parameter of a node.");
}
ToolDefinition package_open_definition() {
  return define_tool<PathParams>("package_open",
                             "Open an .sbs or .olvx package (path relative to the read root). Returns the session; `package.warnings` lists unsupported content (missing nodes are kept as placeholders).");
}
// The description covers both backends because the definition is made without knowing which one is
// in use.
ToolDefinition package_save_definition() {
  return define_tool<SaveParams>("package_save",
                             "Save the package (path relative to the write root; omit to save to its own file). Writes .sbs XML with adjacent resources/ or a self-contained .olvx ZIP. In bridge mode, saving without a path runs File > Save and returns an error while a dialog or prompt blocks it.");
}
ToolDefinition bitmap_import_definition() {
  return define_tool<BitmapParams>("bitmap_import",
                             "Embed an image (path relative to the read root) as a bitmap resource. Returns its name, for a `bitmap` node's `resource` parameter.");
}
ToolDefinition outputs_export_definition() {
  return define_tool<ExportParams>("outputs_export",
                             "Cook a graph at full size and write every output (base color, normal, roughness, …) into a folder relative to the write root. Returns the written files.");
}
ToolDefinition material_export_definition() {
  return define_tool<MaterialExportParams>("material_export",
                             "Cook a graph at full size and write it as a portable .olvmat material (cooked maps, exposed inputs, source package) to a path relative to the write root, for Dunmere. Optional graph, size and exposed input values. Returns {path, bytes}.");
}
// Points to view_screenshot for the other mode, and that name must match its catalogue entry.
ToolDefinition view_render_definition() {
  return define_tool<RenderParams>("view_render",
                             "Headless: render the material on the 3D view's scene, or a node's output (view 2d), as a PNG up to 2048 px a side. In bridge mode use view_screenshot.");
}
ToolDefinition view_screenshot_definition() {
  return define_tool<ScreenshotParams>("view_screenshot",
                             "Bridge mode: PNG of the live app's 3D or 2D view.");
}
ToolDefinition ui_menu_invoke_definition() {
  return define_tool<MenuParams>("ui_menu_invoke",
                             "Bridge mode: activate a menu item by id like a click (may open a window); returns an error while a dialog or prompt blocks it. ui.menu.list lists ids and which are enabled.");
}
// Refers to ui_inspect for coordinates, so the two tools have to keep using the same window
// points.
ToolDefinition ui_input_definition() {
  return define_tool<InputParams>("ui_input",
                             "Bridge mode: synthesize mouse, keyboard and text input in the app window (clicks, drags between node ports, scrolling, shortcuts, typing). Positions are window points (see ui_inspect for node rectangles).");
}

}  // namespace

// The backend is moved into shared, constant storage. Which kind it holds is not looked at here:
// the same tools are registered for a session in this process and for a bridge.
OlvenicMcp::OlvenicMcp(ToolServerBackend backend)
    : backend_(std::make_shared<const ToolServerBackend>(std::move(backend))) {
  auto add = [&](ToolDefinition d, ToolCall call) {
    // The key is copied out first, because the next statement moves the definition, and its name
    // with it, into the entry.
    std::string name = d.name;
    // A second tool under the same name would replace the first without an error, so names must be
    // unique across the calls below.
    catalogue_.insert_or_assign(std::move(name), ToolEntry{std::move(d), call});
  };
  // Tools without parameters are defined in place: there is no record to generate a schema from,
  // and call_plain ignores whatever a client sends.
  add(ToolDefinition{"session_inspect",
                     "The whole session as JSON: package, graphs, the open graph's nodes (definition, parameters, base parameters, ports, cook errors, timings, mean values), connections, frames, comments, pins, exposed inputs, views and history.",
                     no_parameters_schema()},
      call_plain<&session_inspect>);
  // Each line ties a definition, a record and a handler together. A new tool needs all three, and
  // the compiler checks only that the handler takes the given record.
  add(command_list_definition(), call_with<FilterParams, &command_list>);
  add(command_run_definition(), call_with<RunParams, &command_run>);
  add(command_batch_definition(), call_with<BatchParams, &command_batch>);
  add(library_list_definition(), call_with<LibraryParams, &library_list>);
  add(graph_new_definition(), call_with<NewGraphParams, &graph_new>);
  add(node_add_definition(), call_with<NodeAddParams, &node_add>);
  add(node_connect_definition(), call_with<ConnectParams, &node_connect>);
  add(node_param_definition(), call_with<ParamSetParams, &node_param>);
  add(package_open_definition(), call_with<PathParams, &package_open>);
  add(package_save_definition(), call_with<SaveParams, &package_save>);
  add(bitmap_import_definition(), call_with<BitmapParams, &bitmap_import>);
  add(outputs_export_definition(), call_with<ExportParams, &outputs_export>);
  add(material_export_definition(), call_with<MaterialExportParams, &material_export>);
  add(view_render_definition(), call_with<RenderParams, &view_render>);
  add(view_screenshot_definition(), call_with<ScreenshotParams, &view_screenshot>);
  add(ToolDefinition{"ui_screenshot",
                     "Bridge mode: PNG of the whole app window (downscaled to 2048 px a side at most).",
                     no_parameters_schema()},
      call_plain<&ui_screenshot>);
  add(ToolDefinition{"ui_inspect",
                     "Bridge mode: the app's UI state (panels, windows, graph view camera, node rectangles on screen, toasts).",
                     no_parameters_schema()},
      call_plain<&ui_inspect>);
  // Tools described as for bridge mode are listed without a bridge too, so their handlers can be
  // called with either backend.
  add(ui_menu_invoke_definition(), call_with<MenuParams, &ui_menu_invoke>);
  add(ui_input_definition(), call_with<InputParams, &ui_input>);
}

// Returns copies in name order, not in order of registration: bitmap_import comes before
// session_inspect, which was added first.
std::vector<ToolDefinition> OlvenicMcp::list_tools() const {
  std::vector<ToolDefinition> out;
  out.reserve(catalogue_.size());
  for (const auto& [name, entry] : catalogue_) out.push_back(entry.definition);  // the map keeps byte order
  return out;
}

// Joins the definitions with commas: two tools A and B give {"tools":[A,B]}, and an empty
// catalogue would give {"tools":[]}. The text must be complete JSON, because McpService puts it
// into its reply without parsing it.
std::string OlvenicMcp::tool_list_text() const {
  std::string out = R"({"tools":[)";
  bool first = true;
  for (const ToolDefinition& d : list_tools()) {
    if (!first) out += ',';
    first = false;
    out += tool_definition_text(d);
  }
  out += "]}";
  return out;
}

// The protocol version is left out on purpose of the handshake: McpService adds the negotiated one
// for `initialize` and the list of supported ones for `server/discover`. The empty `tools` object
// declares the capability without any options.
Json OlvenicMcp::server_info() const {
  return Json(JsonObject::from_entries({
      {"capabilities", Json(JsonObject::from_entries({{"tools", Json(JsonObject{})}}))},
      {"serverInfo", Json(JsonObject::from_entries({{"name", Json("olvenic")}, {"version", Json(olvenic_version)}}))},
      {"instructions", Json(kMcpInstructions)},
  }));
}

// May run on several worker threads at once; each call only reads the catalogue and passes this
// server on to the handler. `arguments` is null when the client gave none.
std::expected<Json, McpError> OlvenicMcp::call_tool(std::string_view name, const Json* arguments) const {
  auto it = catalogue_.find(name);
  // An unknown name shares its code with unreadable arguments but not their message prefix, so the
  // client gets it as a JSON-RPC error and not as a tool result.
  if (it == catalogue_.end()) return std::unexpected(McpError{kMcpInvalidParams, "tool not found"});
  return it->second.call(*this, arguments);
}

}  // namespace olv
