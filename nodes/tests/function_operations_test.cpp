/*
 * Pins down the catalogue of function operations and the arithmetic beneath it. The catalogue is
 * compared row by row with a golden table on disk, then its name lookups and result type rule are
 * checked. The remaining tests call the random, integer and float primitives directly, without
 * building or running a graph, and compare exact values.
 */
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodes/function/arith.hpp"
#include "nodes/function/operations.hpp"

namespace olv {
namespace function_operations_test {

std::string join(std::span<const std::string_view> names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) s += ',';
    s += names[i];
  }
  return s;
}

TEST(FunctionOperations, CatalogueMatchesGoldenTable) {
  std::ifstream in(std::string(OLVENIC_TEST_DATA) + "/function_operations.tsv");
  ASSERT_TRUE(in) << "golden table missing";
  std::vector<std::string> golden;
  // Blank lines are skipped, so a trailing newline in the table does not count as an operation.
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) golden.push_back(line);
  auto ops = function_operations();
  // Must stop the test on a mismatch, since the loop below indexes `golden` by position in `ops`.
  ASSERT_EQ(ops.size(), golden.size());
  for (std::size_t i = 0; i < ops.size(); ++i) {
    // The row begins with the index, which must also equal the operation's code. Inserting or
    // reordering operations therefore changes the codes of those after it and fails here.
    std::string row = std::to_string(i) + '\t' + std::string(ops[i].id) + '\t' +
                      std::string(ops[i].label) + '\t' + std::string(ops[i].category) + '\t' +
                      join(ops[i].inputs);
    EXPECT_EQ(row, golden[i]);
    EXPECT_EQ(static_cast<std::size_t>(function_op_code(ops[i])), i);
  }
  const FunctionOperation& inst = instance_operation();
  EXPECT_EQ(inst.id, "instance");
  EXPECT_EQ(inst.label, "Function instance");
  EXPECT_EQ(inst.category, "Graph");
  EXPECT_TRUE(inst.inputs.empty());
  EXPECT_EQ(function_op_code(inst), FunctionOp::instance);
}

TEST(FunctionOperations, Lookups) {
  // The two lookups disagree on purpose: passthrough has a catalogue entry but is not a function
  // operation, while instance is one but has no entry to find. One cannot replace the other.
  EXPECT_FALSE(is_function_operation("passthrough"));
  ASSERT_NE(find_function_operation("passthrough"), nullptr);
  EXPECT_EQ(find_function_operation("passthrough")->label, "Dot");
  EXPECT_TRUE(is_function_operation("instance"));
  EXPECT_EQ(find_function_operation("instance"), nullptr);
  EXPECT_TRUE(is_function_operation("add"));
  EXPECT_FALSE(is_function_operation("Add"));
  EXPECT_EQ(find_function_operation("Add"), nullptr);
  // Names match exactly, with no folding of case or trimming of spaces.
  EXPECT_EQ(find_function_operation("add ")  , nullptr);
}

TEST(FunctionOperations, ResultTypeRule) {
  // Stands for the callback that gives the type of input k, with nullopt for an input that has
  // none.
  auto unconnected = [](std::size_t) { return std::optional<std::uint32_t>{}; };
  auto int3_inputs = [](std::size_t) {
    return std::optional<std::uint32_t>{TypeCode::Integer3};
  };
  EXPECT_EQ(operation_result_type("add", std::nullopt, unconnected), TypeCode::Float);
  EXPECT_EQ(operation_result_type("add", TypeCode::Integer2, unconnected), TypeCode::Integer2);
  // A type of 0 that is present differs from an absent one: it wins over the Integer3 inputs.
  EXPECT_EQ(operation_result_type("add", 0u, int3_inputs), 0u);  // a curve value
  EXPECT_EQ(operation_result_type("add", std::nullopt, int3_inputs), TypeCode::Integer3);
  EXPECT_EQ(operation_result_type("atan2", std::nullopt, int3_inputs), TypeCode::Float);
  EXPECT_EQ(operation_result_type("cartesian", std::nullopt, int3_inputs), TypeCode::Float2);
  // The Integer2 here belongs to the parameter, not the result, so an operation with a fixed
  // result type ignores it.
  EXPECT_EQ(operation_result_type("samplecol", TypeCode::Integer2, unconnected),
            TypeCode::Float4);
  EXPECT_EQ(operation_result_type("ivector3", std::nullopt, unconnected), TypeCode::Integer3);
  EXPECT_EQ(operation_result_type("lreq", std::nullopt, unconnected), TypeCode::Boolean);
  // Control operations forward one input's type, Float when absent.
  auto second_is_string = [](std::size_t k) {
    // Only input 1 has a type, which shows which input each operation forwards: ifelse and
    // sequence take it, while `while` does not and falls back to Float.
    return k == 1 ? std::optional<std::uint32_t>{TypeCode::String} : std::nullopt;
  };
  EXPECT_EQ(operation_result_type("ifelse", std::nullopt, second_is_string), TypeCode::String);
  EXPECT_EQ(operation_result_type("sequence", std::nullopt, second_is_string), TypeCode::String);
  EXPECT_EQ(operation_result_type("while", std::nullopt, second_is_string), TypeCode::Float);
  EXPECT_EQ(operation_result_type("set", std::nullopt, int3_inputs), TypeCode::Integer3);
  // An unknown name raises no error here; it follows its inputs as add does.
  EXPECT_EQ(operation_result_type("no_such_op", std::nullopt, int3_inputs), TypeCode::Integer3);
}

TEST(FunctionArithmetic, RandomSequence) {
  std::uint32_t s = 0;
  // The draw advances the state in place and returns the new state divided by 2^32: 0x688990c0 /
  // 2^32 is about 0.40835.
  float u = fn::random_draw(s);
  EXPECT_EQ(s, 0x688990c0u);
  EXPECT_EQ(u, 0.40834904f);
  u = fn::random_draw(s);
  EXPECT_EQ(s, 0xd25b73e6u);
  EXPECT_EQ(u, 0.8217079f);
}

TEST(FunctionArithmetic, IntegerOverflowAndDivision) {
  struct Case {
    FunctionOp op;
    std::int32_t a, b;
    // Empty where the operation must refuse, either because the result does not fit or because the
    // divisor is zero.
    std::optional<std::int32_t> want;
  };
  // Division truncates toward zero and the remainder takes the sign of the dividend: 7 / -2 is -3,
  // leaving 7 - 6 = 1. INT32_MIN / -1 would be 2147483648, one past the largest value, and mod
  // refuses the same pair. For neg and abs the second operand is a filler.
  const Case cases[] = {
      {FunctionOp::add, 2147483647, 1, std::nullopt},
      {FunctionOp::sub, INT32_MIN, 1, std::nullopt},
      {FunctionOp::mul, 65536, 65536, std::nullopt},
      {FunctionOp::div, 7, -2, -3},
      {FunctionOp::mod, 7, -2, 1},
      {FunctionOp::mod, -7, 2, -1},
      {FunctionOp::div, 1, 0, std::nullopt},
      {FunctionOp::mod, 1, 0, std::nullopt},
      {FunctionOp::div, INT32_MIN, -1, std::nullopt},
      {FunctionOp::mod, INT32_MIN, -1, std::nullopt},
      {FunctionOp::neg, INT32_MIN, 0, std::nullopt},
      {FunctionOp::abs, INT32_MIN, 0, std::nullopt},
      {FunctionOp::abs, -5, 0, 5},
      {FunctionOp::min, -5, 3, -5},
      {FunctionOp::max, -5, 3, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fn::integer_op(c.op, c.a, c.b), c.want)
        << static_cast<int>(c.op) << " " << c.a << " " << c.b;
}

TEST(FunctionArithmetic, FloatMinMaxPreferTheNumber) {
  // NaN compares unequal to everything, so these checks fail if either operand order lets it
  // through.
  const float nan = std::nanf("");
  EXPECT_EQ(fn::float_op(FunctionOp::min, 1.f, nan, 0), 1.f);
  EXPECT_EQ(fn::float_op(FunctionOp::min, nan, 1.f, 0), 1.f);
  EXPECT_EQ(fn::float_op(FunctionOp::max, nan, 1.f, 0), 1.f);
  EXPECT_EQ(fn::float_op(FunctionOp::max, 2.f, nan, 0), 2.f);
  // The remainder follows the dividend's sign as in the integer version: -7 = -3 * 2 - 1.
  EXPECT_EQ(fn::float_op(FunctionOp::mod, -7.f, 2.f, 0), -1.f);
  // The last argument is the weight: 0 + (10 - 0) * 0.5 = 5.
  EXPECT_EQ(fn::float_op(FunctionOp::lerp, 0.f, 10.f, 0.5f), 5.f);
}

}  // namespace function_operations_test
}  // namespace olv
