/*
 * Passes `template` to the codec macro for the records that the header lists with `extern
 * template`.
 */
#include "core/annotations_json.hpp"

namespace olv {

OLV_JSON_RECORD_CODEC(template, GraphPort);
OLV_JSON_RECORD_CODEC(template, GraphInstance);
OLV_JSON_RECORD_CODEC(template, Frame);
OLV_JSON_RECORD_CODEC(template, Comment);
OLV_JSON_RECORD_CODEC(template, Pin);
OLV_JSON_RECORD_CODEC(template, CanvasAnnotations);

}  // namespace olv
