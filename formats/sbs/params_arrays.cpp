/*
 * Converts curves and gradients between the `paramsArrays` XML of a node and its "curve" and
 * "gradient" parameters. Reading collects the constant fields of each cell into a map, builds
 * points or keys from it and sorts them by position; writing emits cells through a running uid
 * counter that the caller owns. A separate pass reports what a read and write would drop. The
 * three share the name and field tables below, so a field added to one of them has to be handled
 * in the others as well.
 */
#include "formats/sbs/params_arrays.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "formats/sbs/child_lookups.hpp"
#include "formats/sbs/constant.hpp"
#include "formats/sbs/fragments.hpp"
#include "formats/sbs/graph_reader.hpp"

namespace olv {

namespace {

// The arrays read: a curve's, and a gradient's of either name (written as
// the first).
constexpr std::string_view kCurveArray = "curveluminance";
constexpr std::array<std::string_view, 2> kGradientArrays = {"gradientrgba", "gradientluminance"};
bool is_gradient_array(std::string_view name) { return std::ranges::find(kGradientArrays, name) != kGradientArrays.end(); }

// The fields of their cells, and the tangent flags of a curve point as the
// writer writes them: broken, unlocked.
constexpr std::array<std::string_view, 6> kCurveFields = {"position",     "left",          "right",
                                                          "isLeftBroken", "isRightBroken", "isLocked"};
constexpr std::array<std::string_view, 3> kGradientFields = {"position", "midpoint", "value"};
constexpr std::array<std::pair<std::string_view, bool>, 3> kCurveFlagsWritten = {
    {{"isLeftBroken", true}, {"isRightBroken", true}, {"isLocked", false}}};

// The pointer aims into `fields`, so it is good only while that map lives unchanged; null means
// the cell has no such field.
const Value* field(const ValueMap& fields, std::string_view name) {
  const auto it = fields.find(name);
  return it == fields.end() ? nullptr : &it->second;
}

// Takes the first two components of the value's four-component form. An absent or unconvertible
// field gives none, which leaves a tangent unset, while the caller turns it into (0, 0) for a
// position.
std::optional<Float2> pair_of(const Value* v) {
  if (!v) return std::nullopt;
  const auto f = v->to_float4();
  if (!f) return std::nullopt;
  return Float2{(*f)[0], (*f)[1]};
}

// Reduces a field to one number: a vector gives its first component, so (0.25, 0.5) reads as 0.25,
// an integer 1 or a true flag gives 1.0, and everything else gives `fallback`.
float scalar_of(const Value* v, float fallback) {
  if (!v) return fallback;
  // The range test relies on ValueKind listing Float to Float4 next to each other, in that order.
  if (const auto f = v->to_float4(); f && v->kind() >= ValueKind::Float && v->kind() <= ValueKind::Float4)
    return (*f)[0];
  if (const std::int32_t* i = v->as_int()) return static_cast<float>(*i);
  if (const bool* b = v->as_bool()) return *b ? 1.0f : 0.0f;
  return fallback;
}

// IEEE total order of 32-bit floats.
std::int32_t total_order_key(float f) {
  // Negative floats have the sign bit set and grow in magnitude as their bits grow, so flipping
  // the other 31 bits reverses their order. For example -0.0 (0x80000000) becomes -1, just below
  // the key 0 of +0.0. NaNs get a fixed place too, which keeps the sort comparisons consistent
  // where a plain `<` on floats would not.
  std::int32_t i;
  std::memcpy(&i, &f, sizeof i);
  return i < 0 ? static_cast<std::int32_t>(i ^ 0x7FFFFFFF) : i;
}

}  // namespace

// Arrays of other names are skipped. When several arrays of one kind have cells, the last one
// wins, and an array without cells leaves the node's parameter as it was.
void read_sbs_params_arrays(Node& node, XmlNode comp_filter) {
  const XmlNode arrays = xml_find_child(comp_filter, "paramsArrays");
  if (!arrays) return;
  for (XmlNode array : XmlChildRun(arrays, "paramsArray")) {
    const std::string_view name = xml_child_v_attr(array, "name").value_or("");
    const bool curve = name == kCurveArray;
    if (!curve && !is_gradient_array(name)) continue;
    Curve points;
    Gradient keys;
    std::size_t cells = 0;
    for (XmlNode cell : xml_child_walk(array, "paramsArrayCells", "paramsArrayCell")) {
      // The count is tested before it is raised, so exactly kMaxSbsArrayCells cells are read and
      // the next one ends the loop before it is parsed. The reporting pass has to stop at the same
      // cell.
      if (cells++ == kMaxSbsArrayCells) break;
      ValueMap fields;
      XmlChildRun parameters = xml_child_walk(cell, "parameters", "parameter");
      // A field repeated within a cell keeps its last value.
      while (auto p = next_constant_parameter(parameters))
        fields.insert_or_assign(std::string(p->name), std::move(p->value));
      if (curve) {
        CurvePoint pt;
        // A cell without a usable position still becomes a point, at the origin, rather than being
        // dropped.
        const Float2 at = pair_of(field(fields, "position")).value_or(Float2{0.0f, 0.0f});
        pt.x = at[0];
        pt.y = at[1];
        // Missing tangents stay unset here instead of being set to the point itself; the writer
        // later asks the curve for its segment controls.
        pt.left = pair_of(field(fields, "left"));
        pt.right = pair_of(field(fields, "right"));
        points.points.push_back(pt);
      } else {
        GradientKey key;
        key.pos = scalar_of(field(fields, "position"), 0.0f);
        key.midpoint = scalar_of(field(fields, "midpoint"), 0.5f);
        const Value* v = field(fields, "value");
        // A missing value, or one with no four-component form, gives zero in all four channels.
        key.color = (v ? v->to_float4() : std::nullopt).value_or(Float4{0.0f, 0.0f, 0.0f, 0.0f});
        keys.keys.push_back(key);
      }
    }
    if (!points.points.empty()) {
      // Stability matters: points sharing an x, such as the two ends of a vertical step, keep
      // their document order.
      std::stable_sort(points.points.begin(), points.points.end(), [](const CurvePoint& a, const CurvePoint& b) {
        return total_order_key(a.x) < total_order_key(b.x);
      });
      node.params.insert_or_assign("curve", Value::of_curve(std::move(points)));
    }
    if (!keys.keys.empty()) {
      std::stable_sort(keys.keys.begin(), keys.keys.end(), [](const GradientKey& a, const GradientKey& b) {
        return total_order_key(a.pos) < total_order_key(b.pos);
      });
      node.params.insert_or_assign("gradient", Value::of_gradient(std::move(keys)));
    }
  }
}

namespace {

// Only the presence of the name decides. A stored value of the wrong kind is returned too and
// hides the default, and write_array then emits nothing for it.
const Value* stored_or_default(const Node& node, const NodeDefinition& def, std::string_view name) {
  if (const auto it = node.params.find(name); it != node.params.end()) return &it->second;
  if (const ParameterDefinition* p = def.parameter(name)) return &p->default_value;
  return nullptr;
}

// Leaves three elements open for the cells, which kCloseArray must close in reverse order. The
// name is appended without escaping, so callers pass only the fixed names above. The array takes
// its uid before its cells are written.
void open_array(std::string& out, std::string_view name, std::uint64_t& uids) {
  out += "<paramsArrays><paramsArray><name v=\"";
  out += name;
  out += "\"/><uid v=\"";
  append_u64(out, take_uid(uids));
  out += "\"/><paramsArrayCells>";
}

constexpr std::string_view kCloseArray = "</paramsArrayCells></paramsArray></paramsArrays>";

// Writes explicit tangents for every point, taken from the control points of the segments on
// either side. The middle one of three points takes its left tangent from entry 2 of segment 0 and
// its right from entry 1 of segment 1. The outer sides of the first and last points, and sides
// whose segment yields no controls, use the point's own position.
void write_curve(std::string& out, const Curve& c, std::uint64_t& uids) {
  open_array(out, kCurveArray, uids);
  const std::size_t n = c.points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const CurvePoint& p = c.points[i];
    const Float2 at{p.x, p.y};
    Float2 left = at, right = at;
    if (i > 0)
      if (const auto s = c.segment_controls(i - 1)) left = (*s)[2];
    if (i + 1 < n)
      if (const auto s = c.segment_controls(i)) right = (*s)[1];
    const std::pair<std::string_view, Value> fields[] = {
        {"position", Value::of_float2(at)}, {"left", Value::of_float2(left)},
        {"right", Value::of_float2(right)},
        {kCurveFlagsWritten[0].first, Value::of_bool(kCurveFlagsWritten[0].second)},
        {kCurveFlagsWritten[1].first, Value::of_bool(kCurveFlagsWritten[1].second)},
        {kCurveFlagsWritten[2].first, Value::of_bool(kCurveFlagsWritten[2].second)}};
    write_params_array_cell(out, uids, fields);
  }
  out += kCloseArray;
}

void write_gradient(std::string& out, const Gradient& g, std::uint64_t& uids) {
  open_array(out, kGradientArrays[0], uids);
  for (const GradientKey& k : g.keys) {
    const std::pair<std::string_view, Value> fields[] = {
        {"position", Value::of_float(k.pos)}, {"midpoint", Value::of_float(k.midpoint)},
        {"value", Value::of_float4(k.color)}};
    write_params_array_cell(out, uids, fields);
  }
  out += kCloseArray;
}

// A null value, or one that is neither a curve nor a gradient, writes nothing and takes no uid.
void write_array(std::string& out, const Value* v, std::uint64_t& uids) {
  if (!v) return;
  if (const Curve* c = v->as_curve()) write_curve(out, *c, uids);
  if (const Gradient* g = v->as_gradient()) write_gradient(out, *g, uids);
}

}  // namespace

void write_sbs_params_arrays(std::string& out, const Node& node, const NodeDefinition& def,
                             std::uint64_t& uid_counter) {
  // The curve goes first, so it also takes the lower uids; swapping the calls would renumber the
  // output.
  write_array(out, stored_or_default(node, def, "curve"), uid_counter);
  write_array(out, stored_or_default(node, def, "gradient"), uid_counter);
}

// Follows the same path through the tree as the reader, starting from the first `paramsArrays`,
// but changes no node. The checks go from the outside in: children of the list, of each array and
// of its cell list, then the fields of each cell.
void report_unread_sbs_params_arrays(SbsWarnings& warnings, XmlNode comp_filter, std::string_view graph) {
  if (!warnings.reports_losses()) return;
  const XmlNode arrays = xml_find_child(comp_filter, "paramsArrays");
  if (!arrays) return;
  static constexpr std::array<std::string_view, 1> list = {"paramsArray"};
  static constexpr std::array<std::string_view, 3> array = {"name", "uid", "paramsArrayCells"};
  static constexpr std::array<std::string_view, 1> cells = {"paramsArrayCell"};
  const std::string prefix = "graph `" + std::string(graph) + "`: parameter array";
  report_unread_sbs_children(warnings, arrays, list, prefix + "s element");
  for (XmlNode a : XmlChildRun(arrays, "paramsArray")) {
    const std::string name(xml_child_v_attr(a, "name").value_or(""));
    const bool curve = name == kCurveArray;
    if (!curve && !is_gradient_array(name)) {
      warnings.push(prefix + " `" + name + "` is not supported and would be lost on saving");
      continue;
    }
    const std::string where = prefix + " `" + name + "`";
    report_unread_sbs_children(warnings, a, array, where + " element");
    report_unread_sbs_children(warnings, xml_find_child(a, "paramsArrayCells"), cells, where + " cells element");
    const std::span<const std::string_view> known = curve ? std::span<const std::string_view>(kCurveFields)
                                                          : std::span<const std::string_view>(kGradientFields);
    std::size_t count = 0;
    for (XmlNode cell : xml_child_walk(a, "paramsArrayCells", "paramsArrayCell")) {
      // With 4096 cells allowed, the 4097th gives a single warning and ends the walk, so the
      // fields of later cells are not looked at.
      if (++count > kMaxSbsArrayCells) {
        warnings.push(where + ": cells beyond the first " + std::to_string(kMaxSbsArrayCells) +
                      " are not supported and would be lost on saving");
        break;
      }
      for (XmlNode f : xml_child_walk(cell, "parameters", "parameter")) {
        const std::string_view field = xml_child_v_attr(f, "name").value_or("");
        if (std::ranges::find(known, field) == known.end()) {
          warnings.push(where + " field `" + std::string(field) + "` is not supported and would be lost on saving");
          continue;
        }
        // Gradient fields also pass through this lookup, but none of them shares a name with a
        // flag, so they leave at the next line.
        const auto flag_it = std::ranges::find(kCurveFlagsWritten, field, &std::pair<std::string_view, bool>::first);
        if (flag_it == kCurveFlagsWritten.end()) continue;
        // A flag written as a number counts as its truth.
        const bool written = flag_it->second;
        const auto k = read_first_constant_value(xml_find_child(f, "paramValue"));
        // A flag with no readable constant is taken to hold what the writer emits, so it raises no
        // warning.
        const Value v = k ? constant_to_value(*k) : Value::of_bool(written);
        const std::optional<bool> flag = v.as_bool()  ? std::optional(*v.as_bool())
                                         : v.as_int() ? std::optional(*v.as_int() != 0)
                                                      : std::nullopt;
        // A value that is neither boolean nor integer leaves `flag` empty, which compares unequal
        // to both truths and so warns. An `isLocked` of integer 0 equals the written false and
        // passes, while an `isLeftBroken` of 0 is reported.
        if (flag != written)
          warnings.push(where + " field `" + std::string(field) + "` other than " + (written ? "true" : "false") +
                        " is not supported and would be lost on saving");
      }
    }
  }
}

}  // namespace olv
