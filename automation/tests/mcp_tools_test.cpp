// The MCP tool server: its catalogue and schemas, the routing of tools onto
// either backend, and the shapes of their results.
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include <gtest/gtest.h>

#include "automation/bridge.hpp"
#include "automation/headless.hpp"
#include "automation/host_files.hpp"
#include "engine/atomic_sample.hpp"
#include "automation/server/olvenic_mcp.hpp"
#include "automation/server/tool_handlers.hpp"
#include "automation/socket_io.hpp"
#include "formats/codecs/bitmap_codecs.hpp"
#include "formats/codecs/export_image.hpp"
#include "formats/sbs/embedded_data.hpp"
#include "automation/tests/fake_control_app.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace mcp_tools_test {

// Opens in binary mode so the bytes arrive unaltered. A file that cannot be opened yields an empty
// string rather than an error, so a missing golden file shows up later, where its text is parsed.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The text of a tool result's only item, and whether it is an error.
std::pair<std::string, bool> text_of(const Json& result) {
  // The lookups are dereferenced without a null check: the result must have a `content` array and
  // an `isError` member.
  const JsonArray& content = *result.get("content")->if_array();
  EXPECT_EQ(content.size(), 1u) << json_text(result);
  // EXPECT_EQ records a failure but lets the function go on, so an empty array has to return here
  // before `content[0]` is touched.
  if (content.empty()) return {"", result.get("isError")->bool_unchecked()};
  return {*content[0].get("text")->if_string(), result.get("isError")->bool_unchecked()};
}

// The catalogue tests pass fixed ports with no scripted application behind them, because nothing
// they check needs a reply. The routing tests pass the port of a FakeApp.
OlvenicMcp bridge_server(std::uint16_t port) { return OlvenicMcp(std::make_shared<Bridge>("0123456789abcdef0123", port)); }

TEST(McpCatalogue, ListsTwentyToolsByNameWithTheGoldenDescriptionsAndSchemas) {
  OlvenicMcp server = bridge_server(1);
  const std::string text = server.tool_list_text();
  const Json list = test::args(text);
  const JsonArray& tools = *list.get("tools")->if_array();
  // ASSERT rather than EXPECT: `front()` and `back()` below need a list that is not empty.
  ASSERT_EQ(tools.size(), 20u);
  EXPECT_EQ(*tools.front().get("name")->if_string(), "bitmap_import");
  EXPECT_EQ(*tools.back().get("name")->if_string(), "view_screenshot");
  for (std::size_t k = 0; k < tools.size(); ++k) {
    // Three members and no more, so an extra one in a definition fails here as well as in the
    // golden comparison.
    EXPECT_EQ(tools[k].if_object()->size(), 3u);
    // Strictly less, not less or equal: this proves the sorting and also that no name occurs
    // twice.
    if (k > 0) {
      EXPECT_LT(*tools[k - 1].get("name")->if_string(), *tools[k].get("name")->if_string());
    }
    // No published schema keeps a root title, and `$defs` may appear in the schema of
    // `command_batch` alone.
    const Json& schema = *tools[k].get("inputSchema");
    EXPECT_EQ(schema.get("title"), nullptr);
    EXPECT_EQ(schema.get("$defs") != nullptr, *tools[k].get("name")->if_string() == "command_batch");
  }
  // Members in the order name, description, inputSchema.
  EXPECT_TRUE(text.starts_with(R"({"tools":[{"name":"bitmap_import","description":"Embed an image)")) << text.substr(0, 80);
  // Both sides are parsed first, so the golden file may be laid out with any whitespace. Changing
  // a tool's name, description or schema means updating that file too.
  EXPECT_EQ(list, test::args(read_file(OLVENIC_TEST_DATA "/mcp_tools_list.json")));

  // The tools without parameters share one schema; a second server shares
  // the schemas of the first.
  const ToolCatalogue& c = server.catalogue();
  EXPECT_EQ(json_text(*c.at("ui_inspect").definition.input_schema), R"({"properties":{},"type":"object"})");
  // Without the dereference used above, this compares the schema pointers themselves: the tools
  // must hold the same object, not merely equal text.
  EXPECT_EQ(c.at("ui_inspect").definition.input_schema, c.at("session_inspect").definition.input_schema);
  EXPECT_EQ(c.at("ui_inspect").definition.input_schema, c.at("ui_screenshot").definition.input_schema);
  OlvenicMcp again = bridge_server(2);
  // Again a comparison of pointers, this time across two servers, so building a second catalogue
  // must reuse the schema already published for the same tool.
  EXPECT_EQ(again.catalogue().at("node_add").definition.input_schema, c.at("node_add").definition.input_schema);

  Json info = server.server_info();
  EXPECT_EQ(json_text(*info.get("capabilities")), R"({"tools":{}})");
  EXPECT_EQ(*info.get("serverInfo")->get("name")->if_string(), "olvenic");
  // The exact length in bytes stands in for the text, so any edit that changes the length of the
  // instructions has to change this number.
  EXPECT_EQ(info.get("instructions")->if_string()->size(), 568u);
}

// Three ways to fail are told apart: no `type` at all, a `type` that is not a string, and a string
// other than "object". Each has its own message.
TEST(McpCatalogue, InputSchemasMustHaveRootTypeObject) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"title":"X"})", "Schema is missing 'type' field. MCP specification requires inputSchema to have root type 'object'."},
      {R"({"type":["object"]})", R"(Schema 'type' field has unexpected format: ["object"]. Expected "object".)"},
      {R"({"type":"array"})", "MCP specification requires tool inputSchema to have root type 'object', but found 'array'."},
  };
  for (auto [schema, message] : cases) {
    auto r = publish_input_schema(test::args(schema));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), message);
  }
  // Only the root loses its `title` and `description`. The title inside property `a` survives,
  // which a strip working through all levels would remove.
  auto ok = publish_input_schema(test::args(R"({"title":"T","description":"d","type":"object","properties":{"a":{"title":"k"}}})"));
  ASSERT_TRUE(ok);
  // The first dereference opens the expected, the second the pointer to the schema.
  EXPECT_EQ(json_text(**ok), R"({"properties":{"a":{"title":"k"}},"type":"object"})");
}

// Both failures are errors of the call itself, with the JSON-RPC code for invalid params. A tool
// that runs and fails instead returns a result whose `isError` is true, as the tests further down
// show.
TEST(McpCatalogue, UnknownToolsAndUnreadableArguments) {
  OlvenicMcp server = bridge_server(1);
  // Names match by exact case: "Node_add" is not "node_add". The null arguments play no part,
  // since the name is refused first.
  auto unknown = server.call_tool("Node_add", nullptr);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, -32602);
  EXPECT_EQ(unknown.error().message, "tool not found");
  Json empty = test::args("{}");
  auto bad = server.call_tool("node_param", &empty);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, -32602);
  EXPECT_EQ(bad.error().message, "failed to deserialize parameters: missing field `id`");
}

// ---------------------------------------------------------------------------
// Images

std::vector<std::uint8_t> png_of(std::uint32_t w, std::uint32_t h) {
  // Red repeats every 7 columns and green every 5 rows, so neighbouring pixels differ. A scaler
  // that picked one pixel or was off by one would then miss the expected means.
  Image img = Image::from_pixel_fn(w, h, true, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{float(x % 7) / 7.f, float(y % 5) / 5.f, 0.5f, 1.f};
  });
  // `value()` throws when encoding fails, which ends the calling test instead of passing on an
  // empty picture.
  return encode_export_image(img, "png", false, false).value();
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  append_base64(s, bytes);
  return s;
}

TEST(McpResults, PngAnswersAreCheckedAndScaled) {
  // Screenshots over the largest side come back scaled; others byte for
  // byte (the bridge test below shows it at 2048).
  auto wide = check_screenshot_png(png_of(256, 64), 128);
  ASSERT_TRUE(wide) << wide.error().text();
  // The callback may veto a picture by its size; this one accepts every size, so the limits under
  // test are those of check_screenshot_png alone.
  auto decoded = codecs::decode_png(*wide, [](std::uint64_t, std::uint64_t) -> std::expected<void, std::string> { return {}; });
  ASSERT_TRUE(decoded);
  // The larger side sets the factor: 256 has to come down to 128, a factor of 2, so 64 becomes 32.
  EXPECT_EQ(decoded->width, 128u);
  EXPECT_EQ(decoded->height, 32u);
  EXPECT_EQ(decoded->channels, 4u);
  // Each target pixel is the mean of its 2 × 2 source pixels.
  const std::vector<std::uint8_t> src = codecs::decode_png(png_of(256, 64), [](std::uint64_t, std::uint64_t)
                                                               -> std::expected<void, std::string> { return {}; })
                                            ->u8;
  // Checks target pixel 1 of the top row, whose bytes start at 4. Its sources are pixels 2 and 3
  // of rows 0 and 1, and a source row is 256 * 4 bytes long.
  for (std::size_t c = 0; c < 4; ++c) {
    const unsigned sum = src[4 * 2 + c] + src[4 * 3 + c] + src[256 * 4 + 4 * 2 + c] + src[256 * 4 + 4 * 3 + c];
    // Adding 2 before dividing by 4 rounds to the nearest integer with halves going up: a sum of
    // 10, a mean of 2.5, gives 3.
    EXPECT_EQ(decoded->u8[4 + c], (sum + 2) / 4) << c;
  }
  const auto square = png_of(128, 128);
  // A side exactly at the limit is not over it, so the very same bytes must come back, not a
  // picture encoded again.
  EXPECT_EQ(check_screenshot_png(square, 128).value(), square);

  // 16-bit samples keep both bytes, in order, through the scaling.
  const Image grey = Image::from_pixel_fn(4, 2, false, [](std::uint32_t x, std::uint32_t y) {
    // The values are chosen so that high and low bytes both matter. The first target pixel
    // averages 7, 1007, 307 and 1307: the sum is 2628, and (2628 + 2) / 4 gives 657. Swapped bytes
    // or a detour through 8 bits would not.
    return Rgba{float(x * 1000 + y * 300 + 7) / 65535.f, 0.f, 0.f, 1.f};
  });
  const auto no_limit = [](std::uint64_t, std::uint64_t) -> std::expected<void, std::string> { return {}; };
  const auto grey_png = encode_export_image(grey, "png", true, false).value();
  auto halved = check_screenshot_png(grey_png, 2);
  ASSERT_TRUE(halved) << halved.error().text();
  const auto grey_src = codecs::decode_png(grey_png, no_limit)->u16;
  const auto grey_out = codecs::decode_png(*halved, no_limit);
  ASSERT_TRUE(grey_out);
  // A result reduced to 8 bits stops here, before the `u16` samples are indexed.
  ASSERT_EQ(grey_out->depth, codecs::SampleDepth::U16);
  ASSERT_EQ(grey_out->u16.size(), 2u);
  for (std::size_t t = 0; t < 2; ++t) {
    // One sample per pixel and 4 pixels per row, so `4 + 2 * t` is the pixel straight below `2 *
    // t`.
    const unsigned sum = grey_src[2 * t] + grey_src[2 * t + 1] + grey_src[4 + 2 * t] + grey_src[4 + 2 * t + 1];
    EXPECT_EQ(grey_out->u16[t], (sum + 2) / 4) << t;
  }

  // The header alone says the image is too large to decode.
  std::vector<std::uint8_t> huge = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0x4E, 0x20, 0, 0, 0, 10, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  // The width bytes 0x4E20 are 20000. The limit quoted is the 16384 pixels allowed for decoding,
  // not the 2048 passed here, which only sets the size to scale to.
  auto too_wide = check_screenshot_png(huge, 2048);
  ASSERT_FALSE(too_wide);
  EXPECT_EQ(too_wide.error().text(), "screenshot is not a valid PNG: the image is 20000x10 pixels, over the 16384-pixel limit");
  // 0x3000 is 12288, so both sides pass the pixel limit and only the byte limit can refuse: 12288
  // * 12288 pixels at 8 bytes each make 1207959552.
  huge[18] = 0x30, huge[19] = 0x00, huge[22] = 0x30, huge[23] = 0x00, huge[24] = 16;  // 12288² RGBA, 16 bits
  EXPECT_EQ(check_screenshot_png(huge, 2048).error().text(),
            "screenshot is not a valid PNG: the image needs 1207959552 bytes of pixel data, over the 1073741824-byte "
            "limit");
  auto not_png = check_screenshot_png(std::vector<std::uint8_t>{1, 2, 3}, 2048);
  ASSERT_FALSE(not_png);
  // Only the prefix is pinned, because the rest of the message is the decoder's own wording.
  EXPECT_TRUE(not_png.error().text().starts_with("screenshot is not a valid PNG: ")) << not_png.error().text();

  struct Case {
    std::string answer;
    // Passed on to png_result. With it false the decoded bytes are not examined as a PNG, which is
    // why a long run of 'A' counts as an image below.
    bool check;
    std::string text;  // of the error result, empty for an image
  };
  const std::string small = base64(png_of(8, 4));
  // The two long strings sit on either side of the size limit. Base64 carries 3 bytes in 4
  // characters: 6990507 characters are 1747626 full groups plus 3 characters, 5242878 + 2 =
  // 5242880 bytes, just allowed. One more character completes the group and gives 5242881. The
  // first also shows that missing padding is accepted.
  const Case cases[] = {
      {R"({"png":5,"width":1})", true, "the reply has no PNG"},
      {R"({"width":1})", false, "the reply has no PNG"},
      {R"("png")", false, "the reply has no PNG"},
      {R"({"png":"abc"})", true, "bad PNG data: "},
      {R"({"png":")" + std::string(6990507, 'A') + R"("})", false, ""},
      {R"({"png":")" + std::string(6990508, 'A') + R"("})", false,
       "PNG is 5242881 bytes, over the 5242880-byte limit; render smaller"},
      {R"({"png":")" + small + R"(","height":4,"width":8})", true, ""},
  };
  for (const Case& c : cases) {
    // A reply that is no object, has no `png`, or has one that is not a string gets the same
    // message, with or without the check.
    Json r = png_result(test::args(c.answer), "label", c.check);
    const JsonArray& content = *r.get("content")->if_array();
    if (c.text.empty()) {
      // An image answer has two items, the picture and then its label. ASSERT keeps a shorter
      // array from being indexed.
      ASSERT_EQ(content.size(), 2u);
      EXPECT_EQ(*content[0].get("type")->if_string(), "image");
      EXPECT_EQ(*content[0].get("mimeType")->if_string(), "image/png");
      EXPECT_EQ(*content[1].get("text")->if_string(), "label");
      EXPECT_FALSE(r.get("isError")->bool_unchecked());
    } else {
      auto [text, is_error] = text_of(r);
      EXPECT_TRUE(is_error);
      EXPECT_TRUE(text.starts_with(c.text)) << text;
    }
  }
  // An error in place of a reply becomes an error result carrying the error's text, prefix
  // included; the label is not used.
  EXPECT_EQ(text_of(png_result(std::unexpected(AutomationError::bridge("down")), "l", true)).first, "bridge: down");
}

// ---------------------------------------------------------------------------
// Bridge routing, against a scripted application

// A scripted application that answers "auth" and every other request with
// `answer`: the result's JSON text, or "error:" and the error's text.
class FakeApp : public test::FakeApp {
 public:
  // `script` is static because it runs before the base class is constructed, when no member of
  // this object may be used yet.
  explicit FakeApp(std::function<std::string(const Json&)> answer) : test::FakeApp(script(std::move(answer))) {}
  // "method params" of every request but "auth", in arrival order.
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    // The requests recorded by the base class are filtered on each call, so the list may be read
    // several times during a test and compared with what came before.
    for (const Received& r : received())
      if (*r.request.get("method")->if_string() != "auth")
        out.push_back(json_text(*r.request.get("method")) + " " + json_text(*r.request.get("params")));
    return out;
  }

 private:
  static test::Script script(std::function<std::string(const Json&)> answer) {
    // The returned closure owns `answer`. Whatever that function captures by reference must still
    // outlive the application.
    return [answer = std::move(answer)](const Json& request) -> test::Answer {
      // The id is sent back unchanged in both kinds of reply, so that each reply names the request
      // it belongs to.
      const Json id = *request.get("id");
      // A default Json is null, and that is the result "auth" gets; `answer` never sees that
      // method.
      Json result;
      if (*request.get("method")->if_string() != "auth") {
        const std::string a = answer(request);
        // "error:nope" loses its 6 leading characters and is sent as "nope". The bridge then
        // reports it to the tool as "app: nope".
        if (a.starts_with("error:"))
          return {json_text(Json(JsonObject::from_entries(
                      {{"id", id}, {"ok", Json(false)}, {"error", Json(a.substr(6))}}))) + "\n"};
        result = test::args(a);
      }
      // The line feed ends the reply; one request gets one line.
      return {json_text(Json(JsonObject::from_entries({{"id", id}, {"ok", Json(true)}, {"result", result}}))) + "\n"};
    };
  }
};

TEST(McpBridge, ToolsAreForwardedRefusedOrRewritten) {
  // Whatever is not listed fails with "nope". That covers `ui.inspect` and `session.inspect`,
  // which the save and inspect tools rely on.
  FakeApp app([](const Json& request) -> std::string {
    const std::string method = *request.get("method")->if_string();
    if (method == "ui.menu.invoke") return "null";
    if (method == "ui.screenshot") {
      // 4096 pixels wide, over the largest side of 2048, so this picture has to come back scaled.
      return json_text(Json(JsonObject::from_entries({{"png", Json(base64(png_of(4096, 1024)))},
                                                      {"width", Json(4096)},
                                                      {"height", Json(1024)}})));
    }
    if (method == "view.screenshot") return R"({"png":7})";
    if (method == "command.run") return R"({"ran":true})";
    if (method == "ui.input") return R"({"frames":3})";
    return "error:nope";
  });
  OlvenicMcp server = bridge_server(app.port());
  auto call = [&](std::string_view tool, std::string_view args) {
    Json a = test::args(args);
    return server.call_tool(tool, &a).value();
  };

  // Both inspections around the save answer "nope" here, yet the save succeeds: failing to look at
  // the package does not count as a failed save.
  EXPECT_EQ(text_of(call("package_save", "{}")), std::make_pair(std::string("null"), false));
  const std::string paths_refusal =
      " with paths works in headless mode only: the running app reads and writes its own files (use ui_menu_invoke)";
  // These refusals and the `file.open` one are decided before anything is sent: none of them
  // leaves a trace in the request list at the end.
  EXPECT_EQ(text_of(call("package_save", R"({"path":"a.sbs"})")).first, "`package.save`" + paths_refusal);
  EXPECT_EQ(text_of(call("view_render", "{}")).first, "`render`" + paths_refusal);
  EXPECT_EQ(text_of(call("material_export", R"({"path":"m"})")).first, "`material.export`" + paths_refusal);
  EXPECT_EQ(text_of(call("command_run", R"({"id":"file.open","params":{"path":"x.sbs"}})")).first,
            "`file.open` with host paths is disabled for automation; use package_open, package_save, bitmap_import "
            "or outputs_export");
  EXPECT_EQ(text_of(call("ui_inspect", "{}")).first, "app: nope");
  // Commands pass the host-path guard; "file.new" is allowed.
  EXPECT_EQ(text_of(call("graph_new", R"({"template":"pbr","name":null})")).first, R"({"ran":true})");
  // The events go through as they are, numbers and nulls included; judging them is left to the
  // application.
  EXPECT_EQ(text_of(call("ui_input", R"({"events":[1,"a",null,{"type":"key"}]})")).first, R"({"frames":3})");
  EXPECT_EQ(text_of(call("view_screenshot", R"({"view":"2d"})")).first, "the reply has no PNG");

  // The unknown argument is dropped, not refused: the recorded request has empty params.
  Json shot = call("ui_screenshot", R"({"ignored":1})");
  const JsonArray& content = *shot.get("content")->if_array();
  ASSERT_EQ(content.size(), 2u) << json_text(shot).substr(0, 200);
  EXPECT_EQ(*content[1].get("text")->if_string(), "screenshot of the app window");
  auto bytes = decode_base64(*content[0].get("data")->if_string()).value();
  // A PNG starts with an 8-byte signature and the 4-byte length of its first chunk, so the chunk's
  // type is found at byte 12.
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
  // Width and height are big-endian 32-bit fields at 16 and 20; their lower halves are enough
  // here. 4096x1024 scaled by 2 gives 2048x512.
  EXPECT_EQ((bytes[18] << 8) | bytes[19], 2048);
  EXPECT_EQ((bytes[22] << 8) | bytes[23], 512);

  // One `package_save` makes three requests, with inspections before and after the menu command.
  // `graph_new` travels as `command.run` of "file.new", and its null `name` is left out of the
  // params.
  EXPECT_EQ(app.requests(), (std::vector<std::string>{
                                R"("ui.inspect" {})",
                                R"("ui.menu.invoke" {"id":"file.save"})",
                                R"("session.inspect" {})",
                                R"("ui.inspect" {})",
                                R"("command.run" {"id":"file.new","params":{"template":"pbr"}})",
                                R"("ui.input" {"events":[1,"a",null,{"type":"key"}]})",
                                R"("view.screenshot" {"view":"2d"})",
                                R"("ui.screenshot" {})",
                            }));
}

// package_save in bridge mode runs File > Save, which reports a failure in
// a toast and asks for a file in a dialog: the tool looks at the package
// afterwards and reports a save that did not happen as a failure.
TEST(McpBridge, ASaveThatDidNotHappenIsAFailure) {
  // This toast is already showing before the save, so it must never be blamed on it.
  const std::string stale = R"({"error":true,"text":"cannot open `x.png`"})";
  const std::string refused =
      R"({"error":true,"text":"cannot save `/w/wall.sbs`: changed by another program since it was opened or saved here"})";
  struct Case {
    std::string package;        // "package" of session.inspect
    std::string after;          // "toasts" of ui.inspect after the save
    bool dialog;                // a file dialog is open after it
    std::string text;           // the tool's text
    bool is_error;
  };
  // The outcome rests on `modified` first: an unmodified or absent package is a success even with
  // an error toast showing. If still modified, an open dialog explains it, or else the new error
  // toasts do. In the third case the stale toast is filtered out and "Opened" is no error, which
  // leaves the refusal.
  const Case cases[] = {
      {R"({"modified":false,"path":"/w/wall.sbs"})", "[" + stale + "]", false, "null", false},
      {"null", "[]", false, "null", false},
      {R"({"modified":true,"path":"/w/wall.sbs"})", "[" + stale + "," + refused + R"(,{"error":false,"text":"Opened"}])", false,
       "File > Save did not save the package: cannot save `/w/wall.sbs`: changed by another program since it was "
       "opened or saved here",
       true},
      // Only the errors that came with the save count.
      {R"({"modified":true,"path":"/w/wall.sbs"})", "[" + stale + "]", false, "File > Save did not save the package", true},
      {R"({"modified":true,"path":null})", "[" + stale + "]", true,
       "the package is not saved yet: it has no file, and File > Save opened the app's file dialog to choose one", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package + " " + c.after);
    // Counts the `ui.inspect` requests of one case. It is declared before the application that
    // refers to it, so it is also destroyed after it.
    int inspections = 0;
    FakeApp app([&](const Json& request) -> std::string {
      const std::string method = *request.get("method")->if_string();
      if (method == "ui.menu.invoke") return "null";
      if (method == "session.inspect") return R"({"package":)" + c.package + "}";
      // The first inspection is the state before the save, with the stale toast and no dialog.
      // Later ones show what the case prescribes, and the tool has to compare the two.
      if (method == "ui.inspect")
        return ++inspections == 1 ? R"({"fileDialog":false,"toasts":[)" + stale + "]}"
                                  : R"({"fileDialog":)" + std::string(c.dialog ? "true" : "false") +
                                        R"(,"toasts":)" + c.after + "}";
      return "error:nope";
    });
    OlvenicMcp server = bridge_server(app.port());
    Json none = test::args("{}");
    // Text and error flag are compared as a pair, so a right message with a wrong flag fails too.
    EXPECT_EQ(text_of(server.call_tool("package_save", &none).value()), std::make_pair(c.text, c.is_error));
  }
}

TEST(McpBridge, BatchRunsStepByStepAndStopsAtTheFirstFailure) {
  FakeApp app([](const Json& request) -> std::string {
    // Every request here is a `command.run`, so `params` and its `id` are present. The id is
    // echoed as the result, which lets the batch reply show which steps ran.
    const Json* id = request.get("params")->get("id");
    if (*id->if_string() == "bad") return "error:no such command";
    return json_text(*id);
  });
  OlvenicMcp server = bridge_server(app.port());
  auto call = [&](std::string_view args) {
    Json a = test::args(args);
    return server.call_tool("command_batch", &a).value();
  };
  // An empty batch succeeds, and does so without contacting the application.
  EXPECT_EQ(text_of(call(R"({"steps":[]})")), std::make_pair(std::string(R"({"completed":0,"failed":null,"results":[]})"), false));
  EXPECT_TRUE(app.requests().empty());

  // A step may be an object or an array of id and params; the two forms are mixed on purpose.
  auto [text, is_error] = text_of(call(R"({"steps":[{"id":"a"},["b",{"x":1}],{"id":"bad"},{"id":"d"}]})"));
  EXPECT_TRUE(is_error);
  // `index` counts from zero: steps 0 and 1 completed and step 2 failed. Step "d" is neither run
  // nor listed.
  EXPECT_EQ(text, R"({"completed":2,"failed":{"error":"app: no such command","id":"bad","index":2},"results":["a","b"]})");
  EXPECT_EQ(app.requests(), (std::vector<std::string>{R"("command.run" {"id":"a"})",
                                                      R"("command.run" {"id":"b","params":{"x":1}})",
                                                      R"("command.run" {"id":"bad"})"}));

  std::string steps = R"({"steps":[)";
  // The comma goes before every step but the first. 257 steps are one more than a batch may have.
  for (int k = 0; k < 257; ++k) steps += std::string(k ? "," : "") + R"(["a"])";
  EXPECT_EQ(text_of(call(steps + "]}")), std::make_pair(std::string("at most 256 steps per batch"), true));
  // Still the 3 requests of the batch before: the count is checked before the first step runs, so
  // an oversized batch has no partial effect.
  EXPECT_EQ(app.requests().size(), 3u);
}

}  // namespace mcp_tools_test
}  // namespace olv

// ---------------------------------------------------------------------------
// Headless backend

namespace olv {
namespace mcp_tools_test {

// Each caller gets a backend with a session opened for it and file access denied. The shared
// pointer lets a test keep the backend beside the server and take its lock.
std::shared_ptr<LockedHeadlessBackend> headless_backend() {
  return std::make_shared<LockedHeadlessBackend>(
      std::make_unique<HeadlessBackend>(open_sample_session(), FileAccess::denied()));
}

TEST(McpHeadless, ToolsRunOnTheSessionAndAppOnlyToolsAreRefused) {
  OlvenicMcp server(headless_backend());
  auto call = [&](std::string_view tool, std::string_view args) {
    Json a = test::args(args);
    return server.call_tool(tool, &a).value();
  };
  const std::string app_only =
      " needs the running app: start `olvenic --control <port>` and run `olvenic-cli mcp --bridge <port>` (headless "
      "renders: view_render)";
  // Tools that need a window are refused with the name of the method, `ui.screenshot`, not the
  // name of the tool, and the message points to the headless alternative.
  EXPECT_EQ(text_of(call("ui_screenshot", "{}")), std::make_pair("`ui.screenshot`" + app_only, true));
  EXPECT_EQ(text_of(call("ui_menu_invoke", R"({"id":"file.save"})")).first, "`ui.menu.invoke`" + app_only);
  EXPECT_EQ(text_of(call("view_screenshot", "{}")).first, "`view.screenshot`" + app_only);

  auto [added, add_error] = text_of(call("node_add", R"({"def":"uniform","at":[10,20]})"));
  ASSERT_FALSE(add_error) << added;
  // The id is taken from the reply, not assumed, so the test does not depend on how many nodes the
  // sample session has.
  const std::uint64_t id = *test::args(added).get("id")->as_u64();
  // A second call must see the new node: edits stay in the session from one call to the next.
  auto [inspect, inspect_error] = text_of(call("session_inspect", "{}"));
  ASSERT_FALSE(inspect_error);
  EXPECT_NE(inspect.find("\"id\":" + std::to_string(id)), std::string::npos);

  // A failing step ends the batch; its reply is the error text.
  auto [batch, batch_error] =
      text_of(call("command_batch", R"({"steps":[["graph.node.add",{"def":"uniform"}],{"id":"no.such.command"},{"id":"edit.redo"}]})"));
  EXPECT_TRUE(batch_error);
  Json reply = test::args(batch);
  // The first step stays completed although the batch failed, and the step at index 1 is the
  // unknown command. `edit.redo` after it is not reached.
  EXPECT_EQ(*reply.get("completed")->as_u64(), 1u);
  EXPECT_EQ(*reply.get("failed")->get("index")->as_u64(), 1u);

  // Host paths stay refused for commands.
  EXPECT_TRUE(text_of(call("command_run", R"({"id":"file.open","params":{"path":"a.sbs"}})")).second);
}

TEST(McpHeadless, RendersQueueOnTheBackendWhileOtherRequestsAreAnswered) {
  auto backend = headless_backend();
  OlvenicMcp server(backend);
  // Replies may be written from a thread other than the test's, so `out` is touched only under
  // this mutex until `drain` has returned.
  std::mutex m;
  std::vector<std::string> out;
  McpService service(server, [&](std::string_view l) {
    std::lock_guard lk(m);
    // The line is a view, so it is copied into the vector instead of being kept.
    out.emplace_back(l);
  });
  // The handshake comes first. Its reply is `out[0]`, while the notification gets none, and the
  // counts below build on that.
  service.handle_line(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
  service.handle_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  {
    // While the engine is busy, renders wait and the tool list is answered.
    std::lock_guard busy(backend->lock);
    // This thread holds the backend's lock, so `handle_line` must queue the render and return.
    // Rendering here would wait for a lock that this same thread holds.
    service.handle_line(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"view_render","arguments":{"width":32,"height":16}}})");
    service.handle_line(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"view_render","arguments":{"view":"2d","width":16,"height":16}}})");
    service.handle_line(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})");
    std::lock_guard lk(m);
    // The handshake reply and the tool list, and nothing from the two renders. The request sent
    // last is answered before them.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[1].starts_with(R"({"id":3,)"));
  }
  // Waits for the queued renders. It has to come after the block above, whose end releases both
  // the engine lock the renders need and the mutex their replies need.
  service.drain();
  ASSERT_EQ(out.size(), 4u);
  for (std::size_t k = 2; k < 4; ++k) {
    Json r = test::args(out[k]);
    const Json& result = *r.get("result");
    ASSERT_FALSE(result.get("isError")->bool_unchecked()) << out[k];
    const JsonArray& content = *result.get("content")->if_array();
    const std::string label = *content[1].get("text")->if_string();
    // Either label is accepted for either reply, so the order in which the renders finish is left
    // open. The arguments appear sorted by name, whatever order they were sent in.
    EXPECT_TRUE(label == R"(render {"height":16,"width":32}: 32x16 PNG)" ||
                label == R"(render {"height":16,"view":"2d","width":16}: 16x16 PNG)")
        << label;
  }
}

// The picture is scaled into 16 .. 2048 pixels a side with its aspect kept,
// and the result names the size the PNG has.
TEST(McpHeadless, RenderSizesKeepTheAspectAndReportThePicture) {
  OlvenicMcp server(headless_backend());
  struct Case {
    std::string args;
    std::uint32_t width = 0, height = 0;
    std::string error;
  };
  // Too large shrinks until the longer side is 2048: 4000x1000 becomes 2048x512. Too small grows
  // until the shorter side is 16: 8x4 becomes 32x16. 3000x10 has a ratio of 300 to 1, but 2048 to
  // 16 is only 128 to 1, so no size fits and the call is refused.
  const Case cases[] = {
      {R"({"view":"2d","width":100000,"height":100000})", 2048, 2048, ""},
      {R"({"view":"2d","width":4000,"height":1000})", 2048, 512, ""},
      {R"({"view":"2d","width":8,"height":4})", 32, 16, ""},
      {R"({"view":"2d","width":3000,"height":10})", 0, 0,
       "a 3000x10 render cannot keep its aspect within 16 to 2048 pixels a side"},
      {R"({"scene":"spehre","width":32,"height":32})", 0, 0,
       "unknown scene `spehre` (rounded_cube, cube, sphere, cylinder, plane, torus, material_ball)"},
  };
  for (const Case& c : cases) {
    Json a = test::args(c.args);
    Json r = server.call_tool("view_render", &a).value();
    const JsonArray& content = *r.get("content")->if_array();
    if (!c.error.empty()) {
      EXPECT_EQ(text_of(r), std::make_pair(c.error, true)) << c.args;
      // A refused render has a single text item, so the image checks below do not apply.
      continue;
    }
    ASSERT_EQ(content.size(), 2u) << c.args;
    auto bytes = decode_base64(*content[0].get("data")->if_string()).value();
    // Reads a big-endian 32-bit number, the byte order of PNG. Each byte is widened before the
    // shift so that the top one does not land in a sign bit.
    const auto be32 = [&](std::size_t at) {
      return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
             bytes[at + 3];
    };
    // Width and height are read from the picture itself: they follow the 8-byte signature and the
    // length and type of the first chunk, 4 bytes each.
    EXPECT_EQ(be32(16), c.width) << c.args;
    EXPECT_EQ(be32(20), c.height) << c.args;
    // The label has to end with the size after scaling: a request for 100000x100000 reports
    // 2048x2048.
    EXPECT_TRUE(content[1].get("text")->if_string()->view().ends_with(
        ": " + std::to_string(c.width) + "x" + std::to_string(c.height) + " PNG"))
        << content[1].get("text")->if_string()->view();
  }
}

}  // namespace mcp_tools_test
}  // namespace olv
