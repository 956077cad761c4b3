#include "automation/server/parameter/tool_params.hpp"

namespace olv::tool_params_detail {

Json nullable(Json schema) {
  JsonObject* o = schema.if_object();
  if (o == nullptr) return schema;
  Json* type = o->find("type");
  if (type == nullptr || !type->is_string()) return schema;
  *type = Json(JsonArray{*type, Json("null")});
  return schema;
}

}  // namespace olv::tool_params_detail
