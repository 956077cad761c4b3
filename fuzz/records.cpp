// The record readers of JSON that comes from outside: documents and their
// parts, values, annotations, edit and clipboard records, reply records,
// the material manifest and the control server's tool parameters. The first
// byte chooses the record, the rest is its JSON text. What a record writes
// reads back and writes the same text again.
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.hpp"
#include "core/json_record.hpp"
#include "core/numeric.hpp"
#include "engine/json_args.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/records.hpp"

namespace fuzz_records {

// Whether the JSON text holds a number that becomes an infinity as a float.
bool holds_float_overflow(std::string_view text) {
  auto tree = olv::parse_json(text);
  if (!tree) return false;
  std::vector<const olv::Json*> todo{&*tree};
  while (!todo.empty()) {
    const olv::Json* j = todo.back();
    todo.pop_back();
    if (j->type() == olv::JsonType::Float && std::isinf(olv::narrow_to_f32(j->float_unchecked()))) return true;
    if (const auto* a = j->if_array()) {
      for (const olv::Json& e : *a) todo.push_back(&e);
    } else if (const auto* o = j->if_object()) {
      for (const auto& e : *o) todo.push_back(&e.second);
    }
  }
  return false;
}

}  // namespace fuzz_records

namespace {

template <class T>
void round_trip(std::string_view text) {
  using namespace olv;
  // Both reading paths: from text (with positions) and from a value tree
  // as command arguments are read.
  auto value = from_json_text<T>(text);
  if (auto tree = parse_json(text)) static_cast<void>(read_json_value<T>(*tree));
  if (!value) return;
  const std::string first = to_json_text(*value);
  auto again = from_json_text<T>(first);
  // A number past the float range reads as an infinity, which is written as
  // null, which no float reads: such a record is refused when read back, with
  // the error of a null float. That refusal, and only for an input that held
  // such a number, is what a record with a non-finite float gives; any other
  // failure to read back is a fault.
  if (!again && again.error().starts_with("invalid type: unit value, expected f32") &&
      fuzz_records::holds_float_overflow(text))
    return;
  fuzz::check(again.has_value(), "a written record does not read back", first + "\n" + (again ? "" : again.error()));
  const std::string second = to_json_text(*again);
  if (second != first && fuzz_records::holds_float_overflow(text)) {
    // An optional float holding such an infinity is written as null too,
    // which reads as no value: the record read back differs from the first
    // in that field only, and from there on reads back as itself.
    auto third = from_json_text<T>(second);
    fuzz::check(third.has_value() && to_json_text(*third) == second, "a record reads back as another",
                second + "\n" + (third ? to_json_text(*third) : third.error()));
    return;
  }
  fuzz::check(second == first, "a record reads back as another", first + "\n" + second);
}

template <class... T>
void dispatch(std::size_t k, std::string_view text, std::tuple<T...>*) {
  std::size_t i = 0;
  static_cast<void>(((i++ == k ? (round_trip<T>(text), true) : false) || ...));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using List = olv::fuzz::FuzzRecords;
  dispatch(data[0] % std::tuple_size_v<List>, olv::fuzz::text_of(data + 1, size - 1), static_cast<List*>(nullptr));
  return 0;
}
