#pragma once
// Canvas annotations (frames, comments, pins) stored as `GUIObject` elements.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/annotations.hpp"
#include "core/graph.hpp"
#include "formats/sbs/read_context.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

// Appends the `GUIObjects` element: frames, then comments, then pins, each
// taking the next uid.
void write_sbs_gui_objects(std::string& out, std::span<const Frame> frames, std::span<const Comment> comments,
                           std::span<const Pin> pins, std::uint64_t& uid_counter);

// Reports what the writer would not write back of a `GUIObjects` list: an
// element other than a `GUIObject`, an element of a pin, comment or frame,
// or of its `GUILayout`, that the reader does not take in, and a position
// depth other than the one the writer gives its kind. With `unknown_kinds`,
// also each object of a kind other than a pin or a comment (the list's
// reader reports those of the graph's own canvas).
void report_unread_gui_objects(SbsWarnings& warnings, XmlNode gui_objects, std::string_view graph,
                               bool unknown_kinds = false);

// Appends the annotations of the element's `GUIObjects` to the graph, with
// ids from the graph's counter; objects of other kinds are reported.
void read_sbs_gui_objects(XmlNode element, Graph& graph, SbsWarnings& warnings);

// The same from a `GUIObjects` element itself.
void read_sbs_gui_object_list(XmlNode gui_objects, Graph& graph, SbsWarnings& warnings);

// The annotations of a function or pattern graph element (ids from 1; other
// kinds skipped silently).
CanvasAnnotations read_canvas_annotations(XmlNode element);

}  // namespace olv
