#pragma once
// The tool handlers of the MCP server: each turns its parameter record into
// one control-protocol method, runs it on the backend and shapes the answer
// into a tool result.
//
// Tool results: JSON (one text item with the compact JSON of the answer),
// PNG (an image item, then a text item with its label) or error (one text
// item, "isError" true). A handler never fails at the protocol level.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "automation/automation_error.hpp"
#include "automation/server/parameter/batch_params.hpp"
#include "automation/server/parameter/bitmap_params.hpp"
#include "automation/server/parameter/connect_params.hpp"
#include "automation/server/parameter/export_params.hpp"
#include "automation/server/parameter/filter_params.hpp"
#include "automation/server/parameter/input_params.hpp"
#include "automation/server/parameter/library_params.hpp"
#include "automation/server/parameter/material_export_params.hpp"
#include "automation/server/parameter/menu_params.hpp"
#include "automation/server/parameter/new_graph_params.hpp"
#include "automation/server/parameter/node_add_params.hpp"
#include "automation/server/parameter/param_set_params.hpp"
#include "automation/server/parameter/path_params.hpp"
#include "automation/server/parameter/render_params.hpp"
#include "automation/server/parameter/run_params.hpp"
#include "automation/server/parameter/save_params.hpp"
#include "automation/server/parameter/screenshot_params.hpp"
#include "core/json.hpp"

namespace olv {

class OlvenicMcp;

// Images handed to the client: PNG bytes at most, screenshots' larger side
// at most, and the decoding limits of a screenshot.
inline constexpr std::size_t kMaxToolPngBytes = 5242880;
inline constexpr std::uint32_t kScreenshotLargestSide = 2048;
inline constexpr std::uint32_t kScreenshotMaxDecodeSide = 16384;
inline constexpr std::uint64_t kScreenshotMaxDecodeBytes = 1073741824;

// ---------------------------------------------------------------------------
// Results

// The value's compact JSON (reply encoding, at most 8388608 bytes) as one
// text item; an encoding failure is an error result.
Json json_result(const Json& value);
Json error_result(const AutomationError& error);
Json message_error_result(std::string_view message);
// The PNG of an answer {"png": base64, ...}. Without `check` the base64 text
// is passed on unread, refused when its estimated size is over the limit;
// with `check` it is decoded and goes through check_screenshot_png.
Json png_result(const std::expected<Json, AutomationError>& answer, std::string_view label, bool check);
// Decodes a screenshot within the decoding limits, scales it down by area
// averaging to fit `largest_side` × `largest_side` (encoding it again) or
// passes it on unchanged, and refuses a result over kMaxToolPngBytes.
std::expected<std::vector<std::uint8_t>, AutomationError> check_screenshot_png(std::span<const std::uint8_t> png,
                                                                               std::uint32_t largest_side);

// ---------------------------------------------------------------------------
// Handlers, one per tool

Json session_inspect(const OlvenicMcp& s);
Json ui_screenshot(const OlvenicMcp& s);
Json ui_inspect(const OlvenicMcp& s);
Json command_list(const OlvenicMcp& s, FilterParams p);
Json command_run(const OlvenicMcp& s, RunParams p);
Json command_batch(const OlvenicMcp& s, BatchParams p);
Json library_list(const OlvenicMcp& s, LibraryParams p);
Json graph_new(const OlvenicMcp& s, NewGraphParams p);
Json node_add(const OlvenicMcp& s, NodeAddParams p);
Json node_connect(const OlvenicMcp& s, ConnectParams p);
Json node_param(const OlvenicMcp& s, ParamSetParams p);
Json package_open(const OlvenicMcp& s, PathParams p);
Json package_save(const OlvenicMcp& s, SaveParams p);
Json bitmap_import(const OlvenicMcp& s, BitmapParams p);
Json outputs_export(const OlvenicMcp& s, ExportParams p);
Json material_export(const OlvenicMcp& s, MaterialExportParams p);
Json view_render(const OlvenicMcp& s, RenderParams p);
Json view_screenshot(const OlvenicMcp& s, ScreenshotParams p);
Json ui_menu_invoke(const OlvenicMcp& s, MenuParams p);
Json ui_input(const OlvenicMcp& s, InputParams p);

}  // namespace olv
