// Parsing and writing an 8 MiB JSON document, with the reference JSON
// libraries alongside when they are installed (RapidJSON is the reference
// the tree parser and the writers are held to). Figures are in bytes per
// second; compare times within one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "core/json.hpp"
#include "core/json_record.hpp"

#ifdef OLVENIC_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif
#ifdef OLVENIC_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

// A graph-shaped document: nodes with ids, names, positions, tagged
// parameter values, connection lists and a little text, about 8 MiB.
const std::string& document() {
  // The lambda runs on the first call and its text is kept until exit, so the benchmarks of one
  // run work on the same bytes. They call document() before their timed loops, which keeps the
  // building out of the figures. The fixed seed repeats the same draws in each run of a build.
  static const std::string text = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-2000.0f, 2000.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::string out;
    olv::JsonTextWriter w(out);
    w.begin_object();
    w.key("name");
    w.string("benchmark graph");
    w.key("nodes");
    w.begin_array();
    // The bound, 8,388,208 bytes, is checked against the growing output itself, so it relies on
    // the writer appending to out as it goes. A node begun just below it is still completed; the
    // 400 bytes held back leave room for that node and the closing brackets.
    for (std::uint64_t i = 1; out.size() < (8u << 20) - 400; ++i) {
      w.begin_object();
      w.key("id");
      w.u64(i);
      w.key("def");
      w.string(i % 3 == 0 ? "blend" : i % 3 == 1 ? "levels" : "transformation");
      w.key("label");
      // The quotes and the tab need escaping and the two hex bytes form one UTF-8 character, so
      // each label exercises more than plain ASCII.
      w.string("Node \"" + std::to_string(i) + "\"\twith \xc3\xa9 text");
      w.key("pos");
      w.begin_array();
      w.f32(pos(rng));
      w.f32(pos(rng));
      w.end_array();
      w.key("params");
      w.begin_object();
      w.key("opacity");
      w.begin_object();
      w.key("t");
      w.string("float");
      w.key("v");
      w.f32(unit(rng));
      w.end_object();
      w.key("color");
      w.begin_object();
      w.key("t");
      w.string("color");
      w.key("v");
      w.begin_array();
      for (int c = 0; c < 4; ++c) w.f32(unit(rng));
      w.end_array();
      w.end_object();
      w.key("mode");
      w.begin_object();
      w.key("t");
      w.string("enum");
      w.key("v");
      w.u64(i % 7);
      w.end_object();
      w.end_object();
      w.key("inputs");
      w.begin_array();
      // Each node refers to the one before it: node 2 lists 1, while node 1 has no predecessor and
      // lists 0.
      w.u64(i > 1 ? i - 1 : 0);
      w.null();
      // i is unsigned, so the cast comes before the minus to negate a signed number. The values
      // run from 0 to -4; node 7 writes -2.
      w.i64(-static_cast<std::int64_t>(i % 5));
      w.end_array();
      w.key("disabled");
      w.boolean(i % 11 == 0);
      w.end_object();
    }
    w.end_array();
    w.end_object();
    return out;
  }();
  return text;
}

void BM_ParseValueTree(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    // The result dies at the end of the loop body, inside the timed region, so the figure covers
    // freeing the value as well as building it.
    auto v = olv::parse_json(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseValueTree)->Unit(benchmark::kMillisecond);

void BM_ParseContent(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto v = olv::parse_json_content(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseContent)->Unit(benchmark::kMillisecond);

void BM_WriteCompact(benchmark::State& state) {
  const std::string& text = document();
  // Parsed before the loop, so that writing alone is timed. The dereference relies on document()
  // being text that parse_json accepts.
  olv::Json v = *olv::parse_json(text);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = olv::json_text(v);
    // Throughput counts the bytes written, not those of the source text. The tree does not change
    // between passes, so the size from the last one stands for them all.
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);

void BM_WritePretty(benchmark::State& state) {
  const std::string& text = document();
  olv::Json v = *olv::parse_json(text);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = olv::json_text(v, olv::JsonStyle::Pretty);
    // Indentation makes this text longer than the compact one, so a higher byte rate here need not
    // mean a shorter time.
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WritePretty)->Unit(benchmark::kMillisecond);

#ifdef OLVENIC_HAVE_NLOHMANN
void BM_ReferenceParse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto v = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReferenceParse)->Unit(benchmark::kMillisecond);

void BM_ReferenceWriteCompact(benchmark::State& state) {
  // A parse error would throw here, before any timing starts.
  auto v = nlohmann::json::parse(document());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = v.dump();
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReferenceWriteCompact)->Unit(benchmark::kMillisecond);

void BM_ReferenceWritePretty(benchmark::State& state) {
  auto v = nlohmann::json::parse(document());
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The argument is the indent width: two spaces a level, where dump() without one writes a
    // single line.
    std::string out = v.dump(2);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReferenceWritePretty)->Unit(benchmark::kMillisecond);
#endif

#ifdef OLVENIC_HAVE_RAPIDJSON
// Default flags: its fast double reading, which may be off by an ulp.
void BM_RapidParse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    // A new Document each pass starts with an empty allocator, so its memory is obtained and
    // released within the timing, like the value tree of BM_ParseValueTree.
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    if (d.HasParseError()) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidParse)->Unit(benchmark::kMillisecond);

// Exact double reading, as ours.
void BM_RapidParseFullPrecision(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    rapidjson::Document d;
    // The flag is the one difference from BM_RapidParse, so the gap between the two rows is the
    // price of exact number conversion.
    d.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
    if (d.HasParseError()) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidParseFullPrecision)->Unit(benchmark::kMillisecond);

template <class Writer>
void rapid_write(benchmark::State& state, bool pretty) {
  rapidjson::Document d;
  d.Parse<rapidjson::kParseFullPrecisionFlag>(document().data(), document().size());
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new buffer each pass makes its growth part of the cost, as it is for the std::string that
    // json_text returns.
    rapidjson::StringBuffer buf;
    Writer w(buf);
    // Writer has no SetIndent, so the test is made at compile time and the call is dropped from
    // that instance. PrettyWriter would indent by four spaces unless told otherwise.
    if constexpr (requires { w.SetIndent(' ', 2); }) {
      if (pretty) w.SetIndent(' ', 2);
    }
    d.Accept(w);
    bytes = buf.GetSize();
    benchmark::DoNotOptimize(buf.GetString());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
void BM_RapidWriteCompact(benchmark::State& state) {
  rapid_write<rapidjson::Writer<rapidjson::StringBuffer>>(state, false);
}
BENCHMARK(BM_RapidWriteCompact)->Unit(benchmark::kMillisecond);
void BM_RapidWritePretty(benchmark::State& state) {
  rapid_write<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(state, true);
}
BENCHMARK(BM_RapidWritePretty)->Unit(benchmark::kMillisecond);
// Ours against RapidJSON in alternation, so that both see the same machine
// load: the "x_rapidjson" counter is our time over its time (the target is
// at most 1.5).
template <class Ours, class Theirs>
void versus(benchmark::State& state, Ours&& ours, Theirs&& theirs) {
  using Clock = std::chrono::steady_clock;
  double ours_s = 0, theirs_s = 0;
  for (auto _ : state) {
    // t1 both ends our span and starts theirs. What a callable creates is destroyed before it
    // returns, so each side pays for its own cleanup.
    const auto t0 = Clock::now();
    ours();
    const auto t1 = Clock::now();
    theirs();
    const auto t2 = Clock::now();
    ours_s += std::chrono::duration<double>(t1 - t0).count();
    theirs_s += std::chrono::duration<double>(t2 - t1).count();
    // Our time alone becomes the row's time, which needs UseManualTime at registration; theirs
    // shows up in the counter alone. With 30 ms for ours and 20 ms for theirs the row reads 30 ms
    // and the counter 1.5.
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  // A ratio of the sums, not a mean of ratios: passes of 30/20 ms and 30/30 ms give 60/50 = 1.2.
  // Without any measured time for theirs it is 0 instead of a division by zero.
  state.counters["x_rapidjson"] = theirs_s > 0 ? ours_s / theirs_s : 0;
}

void BM_VsRapidParse(benchmark::State& state) {
  const std::string& text = document();
  const bool full_precision = state.range(0) != 0;
  versus(
      state, [&] { benchmark::DoNotOptimize(olv::parse_json(text)); },
      [&] {
        rapidjson::Document d;
        // The flag is a template argument, so a run-time choice needs two separate calls.
        if (full_precision) d.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
        else d.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(d);
      });
}
// 0: its default (fast, inexact) double reading; 1: exact, as ours.
BENCHMARK(BM_VsRapidParse)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_VsRapidWrite(benchmark::State& state) {
  const bool pretty = state.range(0) != 0;
  // Both trees come from the same text and are built before versus() starts its clock, so the two
  // sides write the same content.
  const olv::Json v = *olv::parse_json(document());
  rapidjson::Document d;
  d.Parse<rapidjson::kParseFullPrecisionFlag>(document().data(), document().size());
  versus(
      state,
      [&] {
        std::string out = olv::json_text(v, pretty ? olv::JsonStyle::Pretty : olv::JsonStyle::Compact);
        benchmark::DoNotOptimize(out);
      },
      [&] {
        rapidjson::StringBuffer buf;
        if (pretty) {
          // The two writers are unrelated types and Accept is a template over them, so each branch
          // makes its own writer and its own call.
          rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buf);
          w.SetIndent(' ', 2);
          d.Accept(w);
        } else {
          rapidjson::Writer<rapidjson::StringBuffer> w(buf);
          d.Accept(w);
        }
        benchmark::DoNotOptimize(buf.GetString());
      });
}
// 0: compact, 1: pretty.
BENCHMARK(BM_VsRapidWrite)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace
