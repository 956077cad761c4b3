#include "formats/sbs/constant.hpp"

#include "core/json.hpp"
#include "core/text.hpp"
#include "formats/sbs/fragments.hpp"
#include "image/image.hpp"

namespace olv {

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<SbsConstant> parse_constant_value_element(XmlNode node) {
  if (node.type() != pugi::node_element) return std::nullopt;
  const std::string_view v = xml_v_attr(node).value_or(std::string_view());
  const std::string_view tag = xml_local_name(node);
  if (tag == "constantValueString") return SbsConstant{std::string(v)};
  if (tag == "constantValueBool") {
    const IntList ints = parse_int_list(v);
    if (!ints.empty() && ints[0] != 0) return SbsConstant{true};
    return SbsConstant{ascii_iequals(trim_unicode(v), "true")};
  }
  if (tag.starts_with("constantValueFloat")) return SbsConstant{parse_float_list(v)};
  if (tag.starts_with("constantValueInt")) return SbsConstant{parse_int_list(v)};
  return std::nullopt;
}

std::optional<SbsConstant> read_first_constant_value(XmlNode parent) {
  for (XmlNode c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return parse_constant_value_element(c);
  return std::nullopt;
}

Value constant_to_value(const SbsConstant& constant) {
  struct Visit {
    Value operator()(const FloatList& f) const {
      switch (f.size()) {
        case 0: return Value::of_float(0.0f);
        case 1: return Value::of_float(f[0]);
        case 2: return Value::of_float2({f[0], f[1]});
        case 3: return Value::of_float3({f[0], f[1], f[2]});
        default: return Value::of_float4({f[0], f[1], f[2], f[3]});
      }
    }
    Value operator()(const IntList& i) const {
      switch (i.size()) {
        case 0: return Value::of_int(0);
        case 1: return Value::of_int(i[0]);
        case 2: return Value::of_int2({i[0], i[1]});
        case 3: return Value::of_int3({i[0], i[1], i[2]});
        default: return Value::of_int4({i[0], i[1], i[2], i[3]});
      }
    }
    Value operator()(bool b) const { return Value::of_bool(b); }
    Value operator()(const std::string& s) const { return Value::of_text(s); }
  };
  return std::visit(Visit{}, constant.value);
}

namespace {

void append_ints(std::string& out, std::span<const std::int32_t> v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ' ';
    append_i64(out, v[i]);
  }
}

void open_tag(std::string& out, std::string_view tag) {
  out += '<';
  out += tag;
  out += " v=\"";
}

}  // namespace

bool append_sbs_constant_value(std::string& out, const Value& value) {
  constexpr std::string_view close = "\"/>";
  switch (value.kind()) {
    case ValueKind::Float:
      open_tag(out, "constantValueFloat1");
      append_sbs_float(out, *value.as_float());
      break;
    case ValueKind::Float2:
      open_tag(out, "constantValueFloat2");
      append_float_components(out, *value.as_float2());
      break;
    case ValueKind::Float3:
      open_tag(out, "constantValueFloat3");
      append_float_components(out, *value.as_float3());
      break;
    case ValueKind::Float4:
      open_tag(out, "constantValueFloat4");
      append_float_components(out, *value.as_float4());
      break;
    case ValueKind::Color: {
      const Float4& c = *value.as_color();
      const Float4 s{linear_to_srgb(c[0]), linear_to_srgb(c[1]), linear_to_srgb(c[2]), c[3]};
      open_tag(out, "constantValueFloat4");
      append_float_components(out, s);
      break;
    }
    case ValueKind::Int:
      open_tag(out, "constantValueInt32");
      append_i64(out, *value.as_int());
      break;
    case ValueKind::Int2:
      open_tag(out, "constantValueInt2");
      append_ints(out, *value.as_int2());
      break;
    case ValueKind::Int3:
      open_tag(out, "constantValueInt3");
      append_ints(out, *value.as_int3());
      break;
    case ValueKind::Int4:
      open_tag(out, "constantValueInt4");
      append_ints(out, *value.as_int4());
      break;
    case ValueKind::Bool:
      open_tag(out, "constantValueBool");
      out += *value.as_bool() ? '1' : '0';
      break;
    case ValueKind::Enum:
      open_tag(out, "constantValueInt32");
      append_u64(out, *value.as_enum());
      break;
    case ValueKind::Text:
      open_tag(out, "constantValueString");
      append_xml_escape_attr(out, *value.as_text());
      break;
    case ValueKind::Curve:
    case ValueKind::Gradient:
    case ValueKind::Function:
    case ValueKind::PatternGraph:
      return false;
  }
  out += close;
  return true;
}

std::optional<std::string> write_sbs_constant_value(const Value& value) {
  std::string out;
  if (!append_sbs_constant_value(out, value)) return std::nullopt;
  return out;
}

}  // namespace olv
