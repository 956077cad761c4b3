// Reading one graph of 10000 compNodes and 20000 wires, without and with
// cycles, against parsing the same text into an XML tree alone.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <string>

#include "formats/sbs/package_reader.hpp"

namespace {

constexpr int kNodes = 10000;

// Node i reads node i-1 on "a" and node i-2 on "b" (19997 wires). With
// cycles, every 100th node reads on "b" a node 50 places further instead,
// which closes a loop and puts everything after it behind one.
std::string graph_text(bool cycles) {
  std::string t = "<package><content><graph><identifier v=\"G\"/><compNodes>";
  t.reserve(std::size_t(kNodes) * 420);
  for (int i = 0; i < kNodes; ++i) {
    const std::string uid = std::to_string(i + 1);
    t += "<compNode><uid v=\"" + uid + "\"/><GUILayout><gpos v=\"" + std::to_string(i % 100 * 150) + " " +
         std::to_string(i / 100 * 150) + " 0\"/></GUILayout><compOutputs><compOutput><uid v=\"o" + uid +
         "\"/><comptype v=\"1\"/></compOutput></compOutputs><connections>";
    const auto wire = [&](const char* id, int from) {
      const std::string f = std::to_string(from + 1);
      t += std::string("<connection><identifier v=\"") + id + "\"/><connRef v=\"" + f + "\"/><connRefOutput v=\"o" +
           f + "\"/></connection>";
    };
    if (i >= 1) wire("a", i - 1);
    if (cycles && i % 100 == 0)
      wire("b", i + 50);
    else if (i >= 2)
      wire("b", i - 2);
    t += "</connections><compImplementation><compFilter><filter v=\"blend\"/></compFilter></compImplementation></compNode>";
  }
  return t + "</compNodes></graph></content></package>";
}

void set_mb(benchmark::State& state, std::size_t bytes) {
  state.counters["MB/s"] =
      benchmark::Counter(double(bytes) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_XmlParseOnly(benchmark::State& state) {
  const std::string text = graph_text(false);
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
  }
  set_mb(state, text.size());
}
BENCHMARK(BM_XmlParseOnly)->Unit(benchmark::kMillisecond);

void BM_SbsReadGraph(benchmark::State& state) {
  const std::string text = graph_text(state.range(0) != 0);
  std::size_t wires = 0;
  for (auto _ : state) {
    auto r = olv::read_sbs_package(text, "bench.sbs", {});
    if (!r) state.SkipWithError(r.error().message.c_str());
    wires = r->document.graphs[0].connections.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["wires"] = double(wires);
  set_mb(state, text.size());
}
BENCHMARK(BM_SbsReadGraph)->ArgName("cycles")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
