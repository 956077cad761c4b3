/*
 * Describes each record to the shared JSON codec as a name and a compile-time tuple that pairs
 * JSON keys with member pointers. The canvas form is composed of the frame, comment and pin forms,
 * so a change to one of these also changes what a canvas looks like in JSON. The codec lines at
 * the end come after the specializations they depend on.
 */
#pragma once
// JSON forms of graph ports, graph instances and canvas annotations.
#include "core/annotations.hpp"
#include "core/graph_instance.hpp"
#include "core/json_record.hpp"

namespace olv {

// The keys are string literals independent of the C++ names: renaming a member leaves the JSON as
// it is, while editing a literal changes the format.
template <>
struct JsonRecord<GraphPort> {
  static constexpr std::string_view name = "GraphPort";
  static constexpr auto fields = std::tuple{
      json_field("identifier", &GraphPort::identifier),
      json_field("type_code", &GraphPort::type_code),
  };
};

// The runtime members (cached label, input values) are not part of the form.
template <>
struct JsonRecord<GraphInstance> {
  static constexpr std::string_view name = "GraphInstance";
  static constexpr auto fields = std::tuple{
      json_field("package", &GraphInstance::package),
      json_field("graph", &GraphInstance::graph),
      json_field("inputs", &GraphInstance::inputs),
      json_field("outputs", &GraphInstance::outputs),
  };
};

// The initializers in `Frame` behind the two `defaulted()` fields are a visible title and an empty
// description.
template <>
struct JsonRecord<Frame> {
  static constexpr std::string_view name = "Frame";
  static constexpr auto fields = std::tuple{
      json_field("id", &Frame::id),
      json_field("title", &Frame::title),
      json_field("title_visible", &Frame::title_visible).defaulted(),
      json_field("description", &Frame::description).defaulted().omit_empty(),
      json_field("rect", &Frame::rect),
      json_field("color", &Frame::color),
  };
};

template <>
struct JsonRecord<Comment> {
  static constexpr std::string_view name = "Comment";
  static constexpr auto fields = std::tuple{
      json_field("id", &Comment::id),
      json_field("text", &Comment::text),
      json_field("pos", &Comment::pos),
      json_field("size", &Comment::size).defaulted(),  // 180 × 70
  };
};

template <>
struct JsonRecord<Pin> {
  static constexpr std::string_view name = "Pin";
  static constexpr auto fields = std::tuple{
      json_field("id", &Pin::id),
      json_field("name", &Pin::name),
      json_field("pos", &Pin::pos),
  };
};

// Each list is marked `defaulted()`, and the struct starts with all three empty.
template <>
struct JsonRecord<CanvasAnnotations> {
  static constexpr std::string_view name = "CanvasAnnotations";
  static constexpr auto fields = std::tuple{
      json_field("frames", &CanvasAnnotations::frames).defaulted(),
      json_field("comments", &CanvasAnnotations::comments).defaulted(),
      json_field("pins", &CanvasAnnotations::pins).defaulted(),
  };
};

// Compiled once, in core/graph_json.cpp.
OLV_JSON_RECORD_CODEC(extern template, GraphPort);
// With `extern template`, including files do not instantiate the codec themselves. A record added
// here also needs its `template` line in a source file, or the link fails.
OLV_JSON_RECORD_CODEC(extern template, GraphInstance);
OLV_JSON_RECORD_CODEC(extern template, Frame);
OLV_JSON_RECORD_CODEC(extern template, Comment);
OLV_JSON_RECORD_CODEC(extern template, Pin);
OLV_JSON_RECORD_CODEC(extern template, CanvasAnnotations);

}  // namespace olv
