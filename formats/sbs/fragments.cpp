/*
 * Builds small pieces of SBS text by appending to a caller's string: numbers, parameter elements
 * and parameter array cells. Component lists are made of single numbers, and array cells of
 * parameter elements. A parameter element whose value has no constant form is cut off again, so a
 * cell simply goes without that entry.
 */
#include "formats/sbs/fragments.hpp"

#include <charconv>
#include <cmath>

#include "core/json.hpp"
#include "formats/sbs/constant.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

void append_sbs_float(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += '0';
    return;
  }
  // Shortest round-trip digits in scientific form ("-1.2345e+08"), then laid
  // out positionally: fixed notation would print a large float's exact
  // binary value instead of its shortest digits.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  if (s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  const std::size_t e = s.find('e');
  const int exp10 = std::stoi(std::string(s.substr(e + 1)));
  char digits[16];
  std::size_t n = 0;
  for (char c : s.substr(0, e))
    if (c != '.') digits[n++] = c;
  while (n > 1 && digits[n - 1] == '0') --n;  // "0e+00" keeps its one digit
  // For 0.05 the digits are "5" and the exponent is -2, so one zero goes between the point and the
  // digits.
  if (exp10 < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exp10 - 1), '0');
    out.append(digits, n);
    return;
  }
  // 1234.5 has the digits "12345" and exponent 3, so four of them go before the point; 1e8 has one
  // digit and is padded with eight zeros.
  const std::size_t int_digits = static_cast<std::size_t>(exp10) + 1;
  if (n <= int_digits) {
    out.append(digits, n);
    out.append(int_digits - n, '0');
  } else {
    out.append(digits, int_digits);
    out += '.';
    out.append(digits + int_digits, n - int_digits);
  }
}

void append_float_components(std::string& out, std::span<const float> components) {
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i) out += ' ';
    append_sbs_float(out, components[i]);
  }
}

bool append_sbs_parameter(std::string& out, std::string_view name, const Value& value) {
  const std::size_t mark = out.size();
  out += "<parameter><name v=\"";
  append_xml_escape_attr(out, name);
  out += "\"/><relativeTo v=\"0\"/><paramValue>";
  if (!append_sbs_constant_value(out, value)) {
    out.resize(mark);
    return false;
  }
  out += "</paramValue></parameter>";
  return true;
}

void write_params_array_cell(std::string& out, std::uint64_t& uid_counter,
                             std::span<const std::pair<std::string_view, Value>> entries) {
  out += "<paramsArrayCell><uid v=\"";
  // The counter is raised before it is written: a counter at 7 gives this cell uid 8 and stays at
  // 8.
  append_u64(out, take_uid(uid_counter));
  out += "\"/><parameters>";
  for (const auto& [name, value] : entries) append_sbs_parameter(out, name, value);
  out += "</parameters></paramsArrayCell>";
}

std::string graph_parameter_text(const ValueMap& params) {
  const auto it = params.find("graph");
  if (it == params.end()) return {};
  // A "graph" value that is not text counts as absent.
  const std::string* text = it->second.as_text();
  return text ? *text : std::string();
}

}  // namespace olv
