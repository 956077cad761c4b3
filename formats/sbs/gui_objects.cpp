/*
 * Converts a graph's frames, comments and pins to and from canvas objects in XML, and reports what
 * a save would lose. The writer and the reader share one encoding: frames and comments both carry
 * the type COMMENT, and an `isFrameVisible` of 1 marks a frame. The loss report sorts objects by
 * that same test and holds the child names the reader takes in, so a change to what is read or
 * written has to be made in all three places. Reading appends to the graph and draws annotation
 * ids from its counter; uids in the file come from a separate counter.
 */
#include "formats/sbs/gui_objects.hpp"
#include "formats/sbs/xml.hpp"

#include <algorithm>
#include <array>

#include "core/json.hpp"
#include "formats/sbs/constant.hpp"
#include "formats/sbs/fragments.hpp"
#include "formats/sbs/graph_reader.hpp"
#include "image/image.hpp"

namespace olv {

namespace {

// `size` is null or points at two consecutive floats, width then height; null leaves the size
// element out, as for pins. `z` is written as given, as the third component of the position.
void append_layout(std::string& out, float x, float y, std::string_view z, const float* size) {
  out += "<GUILayout><gpos v=\"";
  const float xy[] = {x, y};
  append_float_components(out, xy);
  out += ' ';
  out += z;
  out += "\"/>";
  if (size) {
    out += "<size v=\"";
    append_float_components(out, std::span<const float>(size, 2));
    out += "\"/>";
  }
  out += "</GUILayout>";
}

// The counter stops at its maximum instead of wrapping to 0, so from there on the same id is
// returned again.
std::uint64_t next_annotation_id(Graph& graph) {
  const std::uint64_t id = graph.nextId;
  if (graph.nextId != UINT64_MAX) ++graph.nextId;
  return id;
}

}  // namespace

void write_sbs_gui_objects(std::string& out, std::span<const Frame> frames, std::span<const Comment> comments,
                           std::span<const Pin> pins, std::uint64_t& uid_counter) {
  out += "<GUIObjects>";
  for (const Frame& f : frames) {
    out += "<GUIObject><type v=\"COMMENT\"/>";
    // The rectangle is x, y, width, height, so the address of its third component serves as the
    // size pair. The depth of -100 differs from the 0 of comments and pins, and the loss report
    // compares against these same values.
    append_layout(out, f.rect[0], f.rect[1], "-100", &f.rect[2]);
    append_v_text(out, "GUIName", f.description);
    append_v_uid(out, "uid", take_uid(uid_counter));
    append_v_text(out, "title", f.title);
    out += "<frameColor v=\"";
    append_sbs_color_components(out, f.color);
    out += "\"/><isTitleVisible v=\"";
    out += f.title_visible ? '1' : '0';
    out += "\"/><isFrameVisible v=\"1\"/></GUIObject>";
  }
  for (const Comment& c : comments) {
    out += "<GUIObject><type v=\"COMMENT\"/>";
    append_layout(out, c.pos[0], c.pos[1], "0", c.size.data());
    append_v_text(out, "GUIName", c.text);
    append_v_uid(out, "uid", take_uid(uid_counter));
    // This 0 is what makes the reader take the object for a comment; with 1 it would come back as
    // a frame.
    out += "<isFrameVisible v=\"0\"/></GUIObject>";
  }
  for (const Pin& p : pins) {
    out += "<GUIObject><type v=\"PIN\"/>";
    append_layout(out, p.pos[0], p.pos[1], "0", nullptr);
    append_v_text(out, "GUIName", p.name);
    append_v_uid(out, "uid", take_uid(uid_counter));
    out += "</GUIObject>";
  }
  out += "</GUIObjects>";
}

namespace {

// An object of a kind the reader does not read, which the writer drops.
void report_unknown_gui_object(SbsWarnings& warnings, XmlNode gui_object, std::string_view graph) {
  if (!warnings.reports_losses()) return;
  const auto type = xml_child_v_attr(gui_object, "type");
  if (type == "PIN" || type == "COMMENT") return;
  if (type)
    warnings.push("graph `" + std::string(graph) + "`: canvas item `" + std::string(*type) + "` is not supported");
  else
    warnings.push("graph `" + std::string(graph) + "`: canvas item without a type is not supported");
}

}  // namespace

void report_unread_gui_objects(SbsWarnings& warnings, XmlNode gui_objects, std::string_view graph,
                               bool unknown_kinds) {
  if (!warnings.reports_losses()) return;
  static constexpr std::array<std::string_view, 1> list = {"GUIObject"};
  static constexpr std::array<std::string_view, 4> pin = {"type", "GUILayout", "GUIName", "uid"};
  // A comment has no title or colour to keep, so a `title` child counts as unread here although
  // the same child on a frame is read.
  static constexpr std::array<std::string_view, 5> comment = {"type", "GUILayout", "GUIName", "uid", "isFrameVisible"};
  static constexpr std::array<std::string_view, 8> frame = {
      "type", "GUILayout", "GUIName", "uid", "isFrameVisible", "title", "frameColor", "isTitleVisible"};
  static constexpr std::array<std::string_view, 1> pin_layout = {"gpos"};
  static constexpr std::array<std::string_view, 2> layout = {"gpos", "size"};
  const std::string prefix = "graph `" + std::string(graph) + "`: canvas ";
  report_unread_sbs_children(warnings, gui_objects, list, prefix + "element");
  for (XmlNode o : XmlChildRun(gui_objects, "GUIObject")) {
    // Objects of other kinds are reported by the reader of the list.
    const auto type = xml_child_v_attr(o, "type");
    std::span<const std::string_view> read;
    std::string_view kind;
    if (type == "PIN") {
      read = pin;
      kind = "pin";
    } else if (type == "COMMENT" && xml_child_v_attr(o, "isFrameVisible") == "1") {
      // Must match the reader's test: a COMMENT whose `isFrameVisible` is missing or anything but
      // 1 is a comment.
      read = frame;
      kind = "frame";
    } else if (type == "COMMENT") {
      read = comment;
      kind = "comment";
    } else {
      // Reading the list already reports these objects, so the flag stays off where that report is
      // kept, or each would be named twice.
      if (unknown_kinds) report_unknown_gui_object(warnings, o, graph);
      continue;
    }
    report_unread_sbs_children(warnings, o, read, prefix + std::string(kind) + " element");
    report_other_sbs_depth(warnings, xml_find_child(o, "GUILayout"), kind == "frame" ? -100.0f : 0.0f,
                           prefix + std::string(kind));
    // A `size` on a pin is reported, since a pin stores only its position.
    report_unread_sbs_children(warnings, xml_find_child(o, "GUILayout"),
                               kind == "pin" ? std::span<const std::string_view>(pin_layout)
                                             : std::span<const std::string_view>(layout),
                               prefix + std::string(kind) + " <GUILayout> element");
  }
}

void read_sbs_gui_objects(XmlNode element, Graph& graph, SbsWarnings& warnings) {
  read_sbs_gui_object_list(xml_find_child(element, "GUIObjects"), graph, warnings);
}

void read_sbs_gui_object_list(XmlNode gui_objects, Graph& graph, SbsWarnings& warnings) {
  for (XmlNode o : XmlChildRun(gui_objects, "GUIObject")) {
    // Defaults for a missing or short layout: position 0, 0 and size 180 by 70.
    float x = 0, y = 0, w = 180, h = 70;
    if (const XmlNode layout = xml_find_child(o, "GUILayout")) {
      const FloatList pos = parse_float_list(xml_child_v_attr(layout, "gpos").value_or(""));
      if (pos.size() > 0) x = pos[0];
      if (pos.size() > 1) y = pos[1];
      const FloatList size = parse_float_list(xml_child_v_attr(layout, "size").value_or(""));
      // Each side is at least 8, and a lone number is the width. A size of "4 300" gives 8 by 300,
      // and "300" gives 300 by 70.
      if (size.size() > 0) {
        w = std::max(size[0], 8.0f);
        h = size.size() > 1 ? std::max(size[1], 8.0f) : 70.0f;
      }
    }
    const std::string name(xml_child_v_attr(o, "GUIName").value_or(""));
    const auto type = xml_child_v_attr(o, "type");
    // A missing type differs from both names and also ends here, which makes the dereference of
    // `type` below valid.
    if (type != "PIN" && type != "COMMENT") {
      report_unknown_gui_object(warnings, o, graph.name);
      continue;
    }
    if (*type == "PIN") {
      graph.pins.push_back(Pin{next_annotation_id(graph), name, {x, y}});
    } else {
      if (xml_child_v_attr(o, "isFrameVisible") == "1") {
        Frame f;
        const std::string_view text = xml_child_v_attr(o, "frameColor").value_or("");
        const FloatListWithLongForm parsed = parse_float_list_with_long_form(text);
        const FloatList& c = parsed.values;
        const NumberList<double>& long_form = parsed.long_form;
        // Fewer than four components select the default blue as a whole instead of a partly filled
        // colour. Only the first three are converted from sRGB to linear; alpha is taken as it
        // stands.
        f.color = c.size() >= 4 ? Float4{sbs_srgb_component_to_linear(c[0], long_form[0]),
                                         sbs_srgb_component_to_linear(c[1], long_form[1]),
                                         sbs_srgb_component_to_linear(c[2], long_form[2]), c[3]}
                                : Float4{0.2f, 0.4f, 0.8f, 0.25f};
        f.title = std::string(xml_child_v_attr(o, "title").value_or(""));
        // A title is visible unless the value is exactly 0, so a frame without the element shows
        // its title.
        f.title_visible = xml_child_v_attr(o, "isTitleVisible") != "0";
        f.rect = {x, y, w, h};
        f.description = name;
        f.id = next_annotation_id(graph);
        graph.frames.push_back(std::move(f));
      } else {
        graph.comments.push_back(Comment{next_annotation_id(graph), name, {x, y}, {w, h}});
      }
    }
  }
}

CanvasAnnotations read_canvas_annotations(XmlNode element) {
  // Most function graphs have no canvas objects; they need no scratch graph.
  const XmlNode objects = xml_find_child(element, "GUIObjects");
  if (!objects) return {};
  // The list reader needs a graph to append to and to count ids from. A scratch one keeps these
  // ids independent of any other graph, and its three lists are moved out at the end.
  Graph scratch("embedded");
  SbsWarnings dropped;
  read_sbs_gui_object_list(objects, scratch, dropped);
  return CanvasAnnotations{std::move(scratch.frames), std::move(scratch.comments), std::move(scratch.pins)};
}

}  // namespace olv
