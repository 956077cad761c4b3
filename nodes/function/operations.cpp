/*
 * Names the operations a function node can perform and answers questions about them: lookup by id,
 * fixed result type, the input whose value is passed on, and the numeric code that the interpreter
 * switches on. One constant table backs the id lookup and the code, and callers get references or
 * pointers into it rather than copies. The flow is from an id string to a table row and from the
 * row's address to its code, so a row's position and address both carry meaning. Function
 * instances have a descriptor outside the table and are handled separately. All data is constant
 * once built; the sorted indexes are made on first use and need no setup call.
 */
#include "nodes/function/operations.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace olv {
namespace {

using sv = std::string_view;

// C++ has no zero-length arrays, so this holds one placeholder element that the span `none`
// excludes with its explicit length of 0.
constexpr sv in_none[] = {""};
constexpr sv in_components[] = {"componentsin", "componentslast"};
constexpr sv in_vector[] = {"vector"};
constexpr sv in_value[] = {"value"};
constexpr sv in_pos[] = {"pos"};
constexpr sv in_ab[] = {"a", "b"};
constexpr sv in_a_scalar[] = {"a", "scalar"};
constexpr sv in_a[] = {"a"};
constexpr sv in_rho_theta[] = {"rho", "theta"};
constexpr sv in_abx[] = {"a", "b", "x"};
// The interpreter evaluates operand 0, drops its value, then evaluates operand 1 as the result, so
// the order of the names is significant.
constexpr sv in_seq[] = {"seqin", "seqlast"};
// Operand 0 is the condition; the interpreter picks operand 1 when it is true and operand 2 when
// it is false.
constexpr sv in_ifelse[] = {"condition", "ifpath", "elsepath"};
// Operand 0 gives the starting value, operand 1 is checked before each pass and operand 2 computes
// the next value. The interpreter leaves the loop when `cond` is true, not when it is false.
constexpr sv in_while[] = {"init", "cond", "loop"};
constexpr sv in_input[] = {"input"};

// Spans only point at their names; the arrays above have static storage, so descriptors that hold
// these spans stay valid for the whole program.
constexpr std::span<const sv> none{in_none, 0};
constexpr std::span<const sv> components{in_components};
constexpr std::span<const sv> vector{in_vector};
constexpr std::span<const sv> value{in_value};
constexpr std::span<const sv> pos{in_pos};
constexpr std::span<const sv> ab{in_ab};
constexpr std::span<const sv> a{in_a};

// Each row gives id, label, input names and category. Row order must equal the order of
// `FunctionOp`, because function_op_code turns a row's index into the enum value; a new operation
// needs its row and its enumerator at the same position. Labels also appear in run errors: a
// failing "add" node with id 12 reports "Add (12): ...".
const FunctionOperation catalogue[function_operation_count] = {
    {"const_float1", "Float", none, "Constant"},
    {"const_float2", "Float2", none, "Constant"},
    {"const_float3", "Float3", none, "Constant"},
    {"const_float4", "Float4", none, "Constant"},
    {"const_int1", "Integer", none, "Constant"},
    {"const_int2", "Integer2", none, "Constant"},
    {"const_int3", "Integer3", none, "Constant"},
    {"const_int4", "Integer4", none, "Constant"},
    {"const_bool", "Boolean", none, "Constant"},
    {"const_string", "String", none, "Constant"},
    {"vector2", "Vector Float2", components, "Vector"},
    {"vector3", "Vector Float3", components, "Vector"},
    {"vector4", "Vector Float4", components, "Vector"},
    {"swizzle1", "Swizzle Float1", vector, "Vector"},
    {"swizzle2", "Swizzle Float2", vector, "Vector"},
    {"swizzle3", "Swizzle Float3", vector, "Vector"},
    {"swizzle4", "Swizzle Float4", vector, "Vector"},
    {"ivector2", "Vector Integer2", components, "Vector"},
    {"ivector3", "Vector Integer3", components, "Vector"},
    {"ivector4", "Vector Integer4", components, "Vector"},
    {"iswizzle1", "Swizzle Integer1", vector, "Vector"},
    {"iswizzle2", "Swizzle Integer2", vector, "Vector"},
    {"iswizzle3", "Swizzle Integer3", vector, "Vector"},
    {"iswizzle4", "Swizzle Integer4", vector, "Vector"},
    {"set", "Set", value, "Variables"},
    {"get_float1", "Get Float", none, "Variables"},
    {"get_float2", "Get Float2", none, "Variables"},
    {"get_float3", "Get Float3", none, "Variables"},
    {"get_float4", "Get Float4", none, "Variables"},
    {"get_integer1", "Get Integer", none, "Variables"},
    {"get_integer2", "Get Integer2", none, "Variables"},
    {"get_integer3", "Get Integer3", none, "Variables"},
    {"get_integer4", "Get Integer4", none, "Variables"},
    {"get_bool", "Get Boolean", none, "Variables"},
    {"get_string", "Get String", none, "Variables"},
    {"isdefined", "Is defined", none, "Variables"},
    {"samplelum", "Sample gray", pos, "Samplers"},
    {"samplecol", "Sample color", pos, "Samplers"},
    {"tofloat", "To Float", value, "Cast"},
    {"tofloat2", "To Float2", value, "Cast"},
    {"tofloat3", "To Float3", value, "Cast"},
    {"tofloat4", "To Float4", value, "Cast"},
    {"toint1", "To Integer", value, "Cast"},
    {"toint2", "To Integer2", value, "Cast"},
    {"toint3", "To Integer3", value, "Cast"},
    {"toint4", "To Integer4", value, "Cast"},
    {"add", "Add", ab, "Operator"},
    {"sub", "Subtraction", ab, "Operator"},
    {"mul", "Multiplication", ab, "Operator"},
    {"mulscalar", "Scalar multiplication", std::span<const sv>{in_a_scalar}, "Operator"},
    {"div", "Division", ab, "Operator"},
    {"neg", "Negation", a, "Operator"},
    {"mod", "Modulo", ab, "Operator"},
    {"dot", "Dot product", ab, "Operator"},
    {"and", "And", ab, "Logical"},
    {"or", "Or", ab, "Logical"},
    {"not", "Not", a, "Logical"},
    {"eq", "Equal", ab, "Comparison"},
    {"noteq", "Not equal", ab, "Comparison"},
    {"gt", "Greater", ab, "Comparison"},
    {"gteq", "Greater or equal", ab, "Comparison"},
    {"lr", "Lower", ab, "Comparison"},
    {"lreq", "Lower or equal", ab, "Comparison"},
    {"abs", "Absolute", a, "Function"},
    {"floor", "Floor", a, "Function"},
    {"ceil", "Ceil", a, "Function"},
    {"cos", "Cosine", a, "Function"},
    {"sin", "Sine", a, "Function"},
    {"tan", "Tangent", a, "Function"},
    {"atan2", "Arc tangent 2", a, "Function"},
    {"cartesian", "Cartesian", std::span<const sv>{in_rho_theta}, "Function"},
    {"sqrt", "Square root", a, "Function"},
    {"log", "Logarithm", a, "Function"},
    {"exp", "Exponential", a, "Function"},
    {"log2", "Logarithm base 2", a, "Function"},
    {"pow2", "2Pow", a, "Function"},
    {"pow", "Pow", ab, "Function"},
    {"lerp", "Linear interpolation", std::span<const sv>{in_abx}, "Function"},
    {"min", "Minimum", ab, "Function"},
    {"max", "Maximum", ab, "Function"},
    {"rand", "Random", a, "Function"},
    {"sequence", "Sequence", std::span<const sv>{in_seq}, "Control"},
    {"ifelse", "If...Else", std::span<const sv>{in_ifelse}, "Control"},
    {"while", "While loop", std::span<const sv>{in_while}, "Control"},
    {"passthrough", "Dot", std::span<const sv>{in_input}, "Control"},
};

// Kept out of the catalogue, so listing the operations or looking up "instance" by id does not
// yield it. Its input list is empty here; the interpreter takes the names to bind from the
// instruction instead.
const FunctionOperation instance_descriptor{"instance", "Function instance", none, "Graph"};

}  // namespace

std::span<const FunctionOperation> function_operations() { return catalogue; }

// Hand this object on by reference: function_op_code recognises an instance by its address, so a
// copy would not be recognised.
const FunctionOperation& instance_operation() { return instance_descriptor; }

// Returns a row of the catalogue itself, or null for an unknown id and for "instance".
const FunctionOperation* find_function_operation(std::string_view op) {
  // The catalogue by id, for a binary search: graphs look up every node's
  // operation, often several times per check.
  static const std::array<const FunctionOperation*, function_operation_count> by_id = [] {
    // Pointers are sorted instead of rows, since moving the rows would change their operation
    // codes.
    std::array<const FunctionOperation*, function_operation_count> a{};
    for (std::size_t i = 0; i < function_operation_count; ++i) a[i] = &catalogue[i];
    std::sort(a.begin(), a.end(), [](const FunctionOperation* x, const FunctionOperation* y) { return x->id < y->id; });
    return a;
  }();
  // The search yields the first id not below `op`, which need not be a match: "log1" lands on
  // "log2", and the equality test below turns that into null.
  auto it = std::lower_bound(by_id.begin(), by_id.end(), op,
                             [](const FunctionOperation* d, std::string_view id) { return d->id < id; });
  return it != by_id.end() && (*it)->id == op ? *it : nullptr;
}

// Differs from a catalogue lookup in two ids: "instance" is accepted without having a row, and
// "passthrough" is rejected although it has one.
bool is_function_operation(std::string_view op) {
  if (op == "instance") return true;
  if (op == "passthrough") return false;
  return find_function_operation(op) != nullptr;
}

namespace detail {

// The result type of operations whose type does not depend on their inputs. No value is returned
// for operations such as "add", "lerp" or "rand", nor for an unknown id, so callers cannot tell
// these two cases apart.
std::optional<std::uint32_t> fixed_type_by_id(std::string_view op) {
  struct Row {
    sv id;
    std::uint32_t type;
  };
  // Rows may stand in any order, as the search uses a sorted copy, but an id must appear only once
  // or the type found would be ambiguous.
  static constexpr Row table[] = {
      {"and", TypeCode::Boolean}, {"or", TypeCode::Boolean}, {"not", TypeCode::Boolean},
      {"eq", TypeCode::Boolean}, {"noteq", TypeCode::Boolean}, {"gt", TypeCode::Boolean},
      {"gteq", TypeCode::Boolean}, {"lr", TypeCode::Boolean}, {"lreq", TypeCode::Boolean},
      {"isdefined", TypeCode::Boolean}, {"get_bool", TypeCode::Boolean},
      {"const_bool", TypeCode::Boolean}, {"toint1", TypeCode::Integer},
      {"iswizzle1", TypeCode::Integer}, {"get_integer1", TypeCode::Integer},
      {"const_int1", TypeCode::Integer}, {"toint2", TypeCode::Integer2},
      {"iswizzle2", TypeCode::Integer2}, {"get_integer2", TypeCode::Integer2},
      {"const_int2", TypeCode::Integer2}, {"ivector2", TypeCode::Integer2},
      {"toint3", TypeCode::Integer3}, {"iswizzle3", TypeCode::Integer3},
      {"get_integer3", TypeCode::Integer3}, {"const_int3", TypeCode::Integer3},
      {"ivector3", TypeCode::Integer3}, {"toint4", TypeCode::Integer4},
      {"iswizzle4", TypeCode::Integer4}, {"get_integer4", TypeCode::Integer4},
      {"const_int4", TypeCode::Integer4}, {"ivector4", TypeCode::Integer4},
      {"tofloat", TypeCode::Float}, {"swizzle1", TypeCode::Float}, {"dot", TypeCode::Float},
      {"atan2", TypeCode::Float}, {"samplelum", TypeCode::Float}, {"get_float1", TypeCode::Float},
      {"const_float1", TypeCode::Float}, {"tofloat2", TypeCode::Float2},
      {"swizzle2", TypeCode::Float2}, {"vector2", TypeCode::Float2},
      {"cartesian", TypeCode::Float2}, {"get_float2", TypeCode::Float2},
      {"const_float2", TypeCode::Float2}, {"tofloat3", TypeCode::Float3},
      {"swizzle3", TypeCode::Float3}, {"vector3", TypeCode::Float3},
      {"get_float3", TypeCode::Float3}, {"const_float3", TypeCode::Float3},
      {"tofloat4", TypeCode::Float4}, {"swizzle4", TypeCode::Float4},
      {"vector4", TypeCode::Float4}, {"samplecol", TypeCode::Float4},
      {"get_float4", TypeCode::Float4}, {"const_float4", TypeCode::Float4},
      {"get_string", TypeCode::String}, {"const_string", TypeCode::String},
  };
  static const std::vector<Row> sorted = [] {
    std::vector<Row> rows(std::begin(table), std::end(table));
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    return rows;
  }();
  // "while" sorts after the last id, "vector4", and gives the end iterator, so the end test must
  // come before the id is read.
  auto it = std::lower_bound(sorted.begin(), sorted.end(), op, [](const Row& r, std::string_view id) { return r.id < id; });
  if (it != sorted.end() && it->id == op) return it->type;
  return std::nullopt;
}

// Index, in the operation's input list, of the input whose value is handed on: "value" for set,
// "ifpath" for ifelse, "seqlast" for sequence, "loop" for while; -1 for other ids. None of these
// four has a row in fixed_type_by_id. For ifelse only the true branch is named, though a run may
// take the other one.
int forwarded_input(std::string_view op) {
  if (op == "set") return 0;
  if (op == "ifelse" || op == "sequence") return 1;
  if (op == "while") return 2;
  return -1;
}

}  // namespace detail
}  // namespace olv

namespace olv {
// `op` must be the instance descriptor or a row of the catalogue itself, not a copy, because the
// code is computed from its address.
FunctionOp function_op_code(const FunctionOperation& op) {
  // Tested first because the descriptor lies outside the array, where the pointer subtraction
  // below would be undefined.
  if (&op == &instance_descriptor) return FunctionOp::instance;
  // The distance from the first row is the code: "const_float1" gives 0 and "add", the 47th row,
  // gives 46.
  return static_cast<FunctionOp>(&op - catalogue);
}
// Ties the enum to the last row, index 84 of 85. It catches an enumerator added or removed before
// `passthrough`, but not two entries swapped, so the order in between must be kept by hand.
static_assert(static_cast<int>(FunctionOp::passthrough) == 84);
}  // namespace olv
