/*
 * Holds the one instantiation of each parameter record's JSON codec, plus the schema helper for
 * optional fields. The record headers declare the same codecs as extern template, so code that
 * includes them relies on the definitions made here. A new record needs both its header's
 * declaration and a line below, or its uses fail to link.
 */
#include "automation/server/parameter/tool_params.hpp"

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

namespace olv::tool_params_detail {

// Works on its own copy: {"type": "integer", "format": "uint32", "minimum": 0} comes back with
// "type" ["integer", "null"] and the other members untouched.
Json nullable(Json schema) {
  JsonObject* o = schema.if_object();
  // A Json field's schema is the bare value true, which already admits null.
  if (o == nullptr) return schema;
  Json* type = o->find("type");
  // A nested record's "$ref" schema has no "type", and an already widened one has an array there;
  // both are returned unchanged.
  if (type == nullptr || !type->is_string()) return schema;
  *type = Json(JsonArray{*type, Json("null")});
  return schema;
}

}  // namespace olv::tool_params_detail

namespace olv {

// The tools' parameter records, read and written through these alone.
OLV_JSON_RECORD_CODEC(template, BatchParams);
OLV_JSON_RECORD_CODEC(template, BitmapParams);
OLV_JSON_RECORD_CODEC(template, ConnectParams);
OLV_JSON_RECORD_CODEC(template, ExportParams);
OLV_JSON_RECORD_CODEC(template, FilterParams);
OLV_JSON_RECORD_CODEC(template, InputParams);
OLV_JSON_RECORD_CODEC(template, LibraryParams);
OLV_JSON_RECORD_CODEC(template, MaterialExportParams);
OLV_JSON_RECORD_CODEC(template, MenuParams);
OLV_JSON_RECORD_CODEC(template, NewGraphParams);
OLV_JSON_RECORD_CODEC(template, NodeAddParams);
OLV_JSON_RECORD_CODEC(template, ParamSetParams);
OLV_JSON_RECORD_CODEC(template, PathParams);
OLV_JSON_RECORD_CODEC(template, RenderParams);
// Needed in its own right, although BatchParams nests this record, because run_params.hpp declares
// the codec extern too.
OLV_JSON_RECORD_CODEC(template, RunParams);
OLV_JSON_RECORD_CODEC(template, SaveParams);
OLV_JSON_RECORD_CODEC(template, ScreenshotParams);

}  // namespace olv
