#include "core/graph_json.hpp"

namespace olv {

OLV_JSON_RECORD_CODEC(template, GraphPort);
OLV_JSON_RECORD_CODEC(template, GraphInstance);
OLV_JSON_RECORD_CODEC(template, Frame);
OLV_JSON_RECORD_CODEC(template, Comment);
OLV_JSON_RECORD_CODEC(template, Pin);
OLV_JSON_RECORD_CODEC(template, CanvasAnnotations);
OLV_JSON_RECORD_CODEC(template, FunctionNode);
OLV_JSON_RECORD_CODEC(template, FunctionGraph);
OLV_JSON_RECORD_CODEC(template, PatternNode);
OLV_JSON_RECORD_CODEC(template, PatternGraph);

std::expected<FunctionGraph, std::string> FunctionGraph::from_json_value(const Json& json) {
  return from_json<FunctionGraph>(json);
}
Json FunctionGraph::to_json_value() const { return to_json(*this); }

std::expected<FunctionNode, std::string> FunctionNode::from_json_value(const Json& json) {
  return from_json<FunctionNode>(json);
}
Json FunctionNode::to_json_value() const { return to_json(*this); }

std::expected<PatternGraph, std::string> PatternGraph::from_json_value(const Json& json) {
  return from_json<PatternGraph>(json);
}
Json PatternGraph::to_json_value() const { return to_json(*this); }

std::expected<PatternNode, std::string> PatternNode::from_json_value(const Json& json) {
  return from_json<PatternNode>(json);
}
Json PatternNode::to_json_value() const { return to_json(*this); }

}  // namespace olv
