// Reading and writing a package of 20 graphs of 500 nodes each, and reading
// the committed library folder, in MB/s of SBS text, against parsing the
// same text into an XML tree alone.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <tbb/task_arena.h>

#include <cstdlib>
#include <string>

#include "engine/sbs_library.hpp"
#include "engine/sbs_library_folder.hpp"
#include "formats/library/sbs_library_folder.hpp"
#include "formats/sbs/package_reader.hpp"
#include "formats/sbs/package_writer.hpp"

namespace {

// Both builders below use these sizes, so the document and the text each hold 20 x 500 = 10000
// nodes.
constexpr int kGraphs = 20;
constexpr int kNodes = 500;

// The package as a document: blend nodes wired in a chain.
olv::PackageDocument synthetic_document() {
  olv::PackageDocument doc("Bench");
  for (int g = 0; g < kGraphs; ++g) {
    olv::Graph graph("graph" + std::to_string(g));
    graph.folder = "Graphs";
    olv::NodeId prev = 0;
    for (int n = 0; n < kNodes; ++n) {
      // Nodes fill rows of 25 at a spacing of 160: node 26 has column 1 and row 1, so it sits at
      // (160, 160).
      const olv::NodeId id = *graph.add_node("blend", {float(n % 25) * 160.0f, float(n / 25) * 160.0f});
      // Opacity cycles through seven values from 0.5 to 0.875 in steps of 0.0625, all exact in a
      // float; node 8 gets 0.5625.
      graph.find_node(id)->params["opacity"] = olv::Value::of_float(0.5f + float(n % 7) * 0.0625f);
      // A prev of 0 means there is no predecessor yet, so the first node of a graph gets no input
      // wire.
      if (prev) (void)graph.connect(prev, "output", id, "source");
      prev = id;
    }
    doc.graphs.push_back(std::move(graph));
  }
  return doc;
}

// The same package as SBS text, written out here so that reading can be
// measured whatever the writer supports.
std::string synthetic_text() {
  std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package><identifier v=\"Bench\"/>"
                  "<dependencies><dependency><filename v=\"?himself\"/><uid v=\"1000000001\"/></dependency>"
                  "</dependencies><content><group><uid v=\"1\"/><identifier v=\"Graphs\"/><content>";
  // Shared by graphs, nodes and outputs, and not reset between graphs, so these uids don't repeat.
  // The first graph takes 1001 and its 500 nodes 1002 to 2001; the second graph starts at 2002.
  long uid = 1000;
  for (int g = 0; g < kGraphs; ++g) {
    t += "<graph><identifier v=\"graph" + std::to_string(g) + "\"/><uid v=\"" + std::to_string(++uid) +
         "\"/><graphtype v=\"material\"/><attributes/><paraminputs/><graphOutputs/><compNodes>";
    for (int n = 0; n < kNodes; ++n) {
      // The node's uid is drawn before its output's, so the pair is consecutive: 1002 and 1003,
      // then 1004 and 1005. The back references below rely on exactly two uids per node.
      const long node = ++uid, out = ++uid;
      t += "<compNode><uid v=\"" + std::to_string(node) + "\"/><GUILayout><gpos v=\"" +
           std::to_string(n % 25 * 160) + " " + std::to_string(n / 25 * 160) +
           " 0\"/></GUILayout><compOutputs><compOutput><uid v=\"" + std::to_string(out) +
           "\"/><comptype v=\"1\"/></compOutput></compOutputs>";
      // Subtracting 2 gives the preceding node and its output: node 1004 refers to 1002 and 1003.
      // Node 0 must be left out, as its subtraction would not land on a node of its own graph.
      if (n) {
        t += "<connections><connection><identifier v=\"source\"/><connRef v=\"" + std::to_string(node - 2) +
             "\"/><connRefOutput v=\"" + std::to_string(out - 2) + "\"/></connection></connections>";
      }
      t += "<compImplementation><compFilter><filter v=\"blend\"/><parameters><parameter><name v=\"opacity\"/>"
           "<relativeTo v=\"0\"/><paramValue><constantValueFloat1 v=\"0.5625\"/></paramValue></parameter>"
           "</parameters></compFilter></compImplementation></compNode>";
    }
    t += "</compNodes><baseParameters/><GUIObjects/><options/><root><rootOutputs/></root></graph>";
  }
  return t + "</content></group></content></package>\n";
}

// Takes the bytes of a single iteration and must be called after the timing loop, when the
// iteration count is final. The rate flag divides by the elapsed time: 5,000,000 bytes over 10
// iterations in 0.5 s give 100 MB/s, with 1 MB as 10^6 bytes.
void set_mb(benchmark::State& state, std::size_t bytes) {
  state.counters["MB/s"] = benchmark::Counter(double(bytes) * double(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
}

void BM_XmlParseOnly(benchmark::State& state) {
  const std::string text = synthetic_text();
  for (auto _ : state) {
    // Declared inside the loop, so building the tree and freeing it are both timed. load_buffer
    // parses a copy and leaves the text intact for the next iteration.
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
  }
  set_mb(state, text.size());
}
BENCHMARK(BM_XmlParseOnly)->Unit(benchmark::kMillisecond);

void BM_SbsReadPackage(benchmark::State& state) {
  const std::string text = synthetic_text();
  for (auto _ : state) {
    auto r = olv::read_sbs_package(text, "bench.sbs", {});
    if (!r) state.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r);
  }
  set_mb(state, text.size());
}
BENCHMARK(BM_SbsReadPackage)->Unit(benchmark::kMillisecond);

void BM_SbsWritePackage(benchmark::State& state) {
  const olv::PackageDocument doc = synthetic_document();
  // The output size is known only from a successful write. Every iteration writes the same
  // document, so the last size stands for all of them.
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto r = olv::write_sbs_package(doc);
    if (!r) {
      state.SkipWithError(r.error().message.c_str());
      // Leaves the loop before r->size() would read a result that does not exist.
      break;
    }
    bytes = r->size();
    benchmark::DoNotOptimize(r);
  }
  set_mb(state, bytes);
}
BENCHMARK(BM_SbsWritePackage)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One graph of blur nodes in a chain through their real input ports: every
// output's colour mode is found by walking up the chain.
void BM_SbsWriteDeepChain(benchmark::State& state) {
  olv::PackageDocument doc("Chain");
  olv::Graph graph("chain");
  // The chain starts at a uniform node, so an argument of 1000 gives 1001 nodes.
  olv::NodeId prev = *graph.add_node("uniform", {0, 0});
  for (int n = 0; n < state.range(0); ++n) {
    const olv::NodeId id = *graph.add_node("blur", {float(n) * 160.0f, 0});
    (void)graph.connect(prev, "output", id, "input");
    prev = id;
  }
  doc.graphs.push_back(std::move(graph));
  for (auto _ : state) {
    auto r = olv::write_sbs_package(doc);
    if (!r) state.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r);
  }
}
// Two lengths show how the cost grows: four times the nodes should take about 4 times as long if
// the work is linear, and about 16 times if it is quadratic.
BENCHMARK(BM_SbsWriteDeepChain)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The committed library folder as every program start reads it, on one
// thread, against parsing the same texts into XML trees alone. Both rows
// take the texts from the folder each time.
std::vector<std::string> library_folder_aliases() {
  ::setenv("OLVENIC_SBS_DIR", OLVENIC_SBS_SOURCE, 1);
  // The variable is set before listing, replaces any inherited value and stays set for the loads
  // that follow.
  return olv::list_sbs_library();
}

void BM_XmlParseLibraryFolder(benchmark::State& state) {
  const std::vector<std::string> aliases = library_folder_aliases();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Reset so that it holds one pass over the folder; set_mb multiplies by the iterations itself.
    bytes = 0;
    for (const std::string& alias : aliases) {
      auto text = olv::load_sbs_library_package(alias);
      // A package that fails to load adds neither bytes nor parsing.
      if (!text) continue;
      bytes += text->size();
      pugi::xml_document doc;
      benchmark::DoNotOptimize(doc.load_buffer(text->data(), text->size()));
    }
  }
  set_mb(state, bytes);
}
BENCHMARK(BM_XmlParseLibraryFolder)->Unit(benchmark::kMillisecond);

void BM_SbsReadLibraryFolder(benchmark::State& state) {
  const std::vector<std::string> aliases = library_folder_aliases();
  auto source = olv::make_folder_sbs_library_source();
  std::size_t bytes = 0;
  // Sizes are summed before timing, by the same rule as in the XML row, so both rates refer to the
  // same amount of text.
  for (const std::string& alias : aliases)
    if (auto text = olv::load_sbs_library_package(alias)) bytes += text->size();
  // With a concurrency of 1, parallel work started inside execute gets no worker threads besides
  // the calling one.
  tbb::task_arena one_thread(1);
  for (auto _ : state) {
    one_thread.execute([&] {
      olv::SbsLibrary library = olv::build_sbs_library(*source, aliases);
      benchmark::DoNotOptimize(library);
    });
  }
  set_mb(state, bytes);
}
BENCHMARK(BM_SbsReadLibraryFolder)->Unit(benchmark::kMillisecond);

}  // namespace
