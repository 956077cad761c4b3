/*
 * Pins down the two node catalogues and the function that runs a node's cook. The first part turns
 * each definition into lines of JSON text: dump walks the nodes and their parameters, and the put
 * helpers append to one string passed along by reference. Those lines are compared with a stored
 * file, so a changed label, default or limit shows up as a differing line. The remaining tests
 * cover order, lookup by id, option ranges, shared construction across threads, and how failing
 * cooks are reported.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <fstream>
#include <latch>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nodes/atomic/cooks.hpp"
#include "nodes/catalogue.hpp"

namespace olv {
namespace catalogue_test {

// --- A small JSON-lines dump of both catalogues ----------------------------

void put_string(std::string& out, std::string_view s) {
  out += '"';
  for (const char ch : s) {
    // Plain char may be signed, and then a UTF-8 byte such as 0xC3 would be negative and pass the
    // control character test below. As unsigned it is 195 and gets copied through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += '"';
}

void put_float(std::string& out, float f) {
  char buf[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same float,
  // whatever the locale: 0.1f gives 0.1, not 0.100000001. It adds no terminator, so the end comes
  // from r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  out.append(buf, r.ptr);
}

template <class T>
void put_int(std::string& out, T v) {
  out += std::to_string(v);
}

template <class Seq, class Put>
void put_array(std::string& out, const Seq& seq, Put put) {
  // The comma goes in front of an element, except the first, so an empty sequence gives [] and
  // there is no trailing comma to remove.
  out += '[';
  bool first = true;
  for (const auto& x : seq) {
    if (!first) out += ',';
    first = false;
    put(out, x);
  }
  out += ']';
}

void put_floats(std::string& out, std::span<const float> v) {
  put_array(out, v, [](std::string& o, float f) { put_float(o, f); });
}

// Writes the kind name beside the value, so that defaults with the same digits but different kinds
// still differ in the dump. Switching on kind() first is what allows the as_ pointers to be
// dereferenced without a null check.
void put_value(std::string& out, const Value& v) {
  out += "{\"t\":";
  put_string(out, v.kind_name());
  out += ",\"v\":";
  switch (v.kind()) {
    case ValueKind::Float: put_float(out, *v.as_float()); break;
    case ValueKind::Float2: put_floats(out, *v.as_float2()); break;
    case ValueKind::Float3: put_floats(out, *v.as_float3()); break;
    case ValueKind::Float4: put_floats(out, *v.as_float4()); break;
    case ValueKind::Color: put_floats(out, *v.as_color()); break;
    case ValueKind::Int: put_int(out, *v.as_int()); break;
    case ValueKind::Int2:
    case ValueKind::Int3:
    // This records a test failure but does not stop the dump. A default of these kinds needs a
    // case of its own here before the catalogue can use it.
    case ValueKind::Int4: ADD_FAILURE() << "no vector int default expected"; break;
    case ValueKind::Bool: out += *v.as_bool() ? "true" : "false"; break;
    case ValueKind::Enum: put_int(out, *v.as_enum()); break;
    case ValueKind::Text: put_string(out, *v.as_text()); break;
    case ValueKind::Curve:
      out += "{\"points\":";
      put_array(out, v.as_curve()->points, [](std::string& o, const CurvePoint& p) {
        o += "{\"x\":";
        put_float(o, p.x);
        o += ",\"y\":";
        put_float(o, p.y);
        // Handles are noted by presence alone, and a point without them gets no such member; their
        // coordinates do not enter the dump.
        if (p.left || p.right) o += ",\"handles\":true";
        o += '}';
      });
      out += '}';
      break;
    case ValueKind::Gradient:
      out += "{\"keys\":";
      put_array(out, v.as_gradient()->keys, [](std::string& o, const GradientKey& k) {
        o += "{\"pos\":";
        put_float(o, k.pos);
        o += ",\"color\":";
        put_floats(o, k.color);
        o += ",\"midpoint\":";
        put_float(o, k.midpoint);
        o += '}';
      });
      out += '}';
      break;
    case ValueKind::Function: {
      const FunctionGraph& g = *v.as_function();
      out += "{\"nodes\":";
      // A function is summarised by the operation names of its nodes, in stored order, plus the
      // output index.
      put_array(out, g.nodes, [](std::string& o, const FunctionNode& n) { put_string(o, n.op); });
      out += ",\"output\":";
      if (g.output) put_int(out, *g.output); else out += "null";
      out += '}';
      break;
    }
    case ValueKind::PatternGraph: {
      const PatternGraph& g = *v.as_pattern_graph();
      out += "{\"nodes\":";
      put_array(out, g.nodes, [](std::string& o, const PatternNode& n) {
        o += "{\"id\":";
        put_int(o, n.id);
        o += ",\"kind\":";
        put_string(o, pattern_kind_name(n.kind));
        o += ",\"children\":";
        put_array(o, n.children, [](std::string& o2, const std::optional<std::uint32_t>& c) {
          // An unconnected slot is written as null to keep the positions: a child 4 in the second
          // slot gives [null,4], which differs from [4].
          if (c) put_int(o2, *c); else o2 += "null";
        });
        o += '}';
      });
      out += ",\"root\":";
      if (g.root) put_int(out, *g.root); else out += "null";
      out += '}';
      break;
    }
  }
  out += '}';
}

void put_ports(std::string& out, const std::vector<PortDefinition>& ports) {
  // A port becomes a plain triple of id, label and kind, so the order of these three calls is part
  // of the stored format.
  put_array(out, ports, [](std::string& o, const PortDefinition& p) {
    o += '[';
    put_string(o, p.id);
    o += ',';
    put_string(o, p.label);
    o += ',';
    put_string(o, port_kind_name(p.kind));
    o += ']';
  });
}

// Function addresses can change between builds and runs, so the dump needs a stable name instead.
// The table is searched from the top, and a function that is not in it, or a null pointer, yields
// "unknown". A new cook function therefore needs an entry here as well as a line in the stored
// file.
std::string cook_name(CookFn cook) {
  static const std::pair<CookFn, const char*> names[] = {
      {cook_bitmap, "cook_bitmap"},
      {cook_svg, "cook_svg"},
      {cook_blend, "cook_blend"},
      {cook_blur, "cook_blur"},
      {cook_sharpen, "cook_sharpen"},
      {cook_levels, "cook_levels"},
      {cook_curve, "cook_curve"},
      {cook_hsl, "cook_hsl"},
      {cook_grayscale_conversion, "cook_grayscale_conversion"},
      {cook_gradient_map, "cook_gradient_map"},
      {cook_gradient_dynamic, "cook_gradient_dynamic"},
      {cook_channels_shuffle, "cook_channels_shuffle"},
      {cook_directional_blur, "cook_directional_blur"},
      {cook_warp, "cook_warp"},
      {cook_directional_warp, "cook_directional_warp"},
      {cook_emboss, "cook_emboss"},
      {cook_normal, "cook_normal"},
      {cook_distance, "cook_distance"},
      {cook_text, "cook_text"},
      {cook_transformation, "cook_transformation"},
      {cook_fx_map, "cook_fx_map"},
      {cook_processor, "cook_processor"},
      {cook_uniform, "cook_uniform"},
      {cook_input_color, "cook_input_color"},
      {cook_input_grayscale, "cook_input_grayscale"},
      {cook_passthrough, "cook_passthrough"},
      {cook_by_evaluator, "cook_by_evaluator"},
  };
  for (const auto& [fn, name] : names)
    if (fn == cook) return name;
  return "unknown";
}

// Appends to lines without clearing it, which lets two catalogues share one list. A node's own
// line comes first and its parameters follow in order, linked back by parameter_of: a node with
// two parameters gives three lines.
void dump(std::vector<std::string>& lines, const std::vector<NodeDefinition>& list,
          std::string_view which) {
  for (const NodeDefinition& d : list) {
    std::string s = "{\"catalogue\":";
    put_string(s, which);
    s += ",\"id\":";
    put_string(s, d.id);
    s += ",\"label\":";
    put_string(s, d.label);
    s += ",\"category\":";
    put_string(s, d.category);
    s += ",\"description\":";
    put_string(s, d.description);
    s += ",\"inputs\":";
    put_ports(s, d.inputs);
    s += ",\"outputs\":";
    put_ports(s, d.outputs);
    s += ",\"cook\":";
    put_string(s, cook_name(d.cook));
    s += ",\"size_input\":";
    if (d.size_input) put_string(s, *d.size_input); else s += "null";
    s += ",\"generator\":";
    s += d.generator ? "true" : "false";
    s += ",\"image_node\":";
    s += d.image_node ? "true" : "false";
    s += '}';
    lines.push_back(std::move(s));
    for (const ParameterDefinition& p : d.parameters) {
      std::string q = "{\"parameter_of\":";
      put_string(q, d.id);
      q += ",\"id\":";
      put_string(q, p.id);
      q += ",\"label\":";
      put_string(q, p.label);
      q += ",\"default\":";
      put_value(q, p.default_value);
      q += ",\"min\":";
      put_float(q, p.min);
      q += ",\"max\":";
      put_float(q, p.max);
      q += ",\"options\":";
      put_array(q, p.options, [](std::string& o, std::string_view t) { put_string(o, t); });
      q += ",\"note\":";
      put_string(q, p.note);
      q += ",\"angle\":";
      q += p.angle ? "true" : "false";
      q += ",\"resource\":";
      q += p.resource ? "true" : "false";
      q += '}';
      lines.push_back(std::move(q));
    }
  }
}

TEST(NodeCatalogue, DumpOfBothCataloguesMatchesTheReviewedFixture) {
  std::vector<std::string> actual;
  // The order of these two calls must match the stored file, because lines are compared by
  // position.
  dump(actual, node_catalogue(), "nodes");
  dump(actual, pattern_node_catalogue(), "pattern_nodes");

  std::ifstream in(std::string(OLVENIC_TEST_DATA) + "/catalogue_dump.jsonl");
  // Stops here if the file cannot be opened; otherwise every line would be reported as a mismatch.
  ASSERT_TRUE(in) << "fixture missing";
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);) expected.push_back(line);

  const std::size_t n = std::max(actual.size(), expected.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string a = i < actual.size() ? actual[i] : "<missing>";
    const std::string e = i < expected.size() ? expected[i] : "<missing>";
    EXPECT_EQ(a, e) << "line " << i + 1;
  }
}

TEST(NodeCatalogue, OrderAndSizes) {
  // The order is part of what is checked and is not strictly alphabetical: svg comes before
  // sharpen, and the inputs, output and dot close the list.
  const std::vector<std::string_view> order = {
      "bitmap", "blend", "blur", "channels_shuffle", "curve", "directional_blur",
      "directional_warp", "distance", "emboss", "fx_map", "gradient_dynamic", "gradient_map",
      "grayscale_conversion", "hsl", "levels", "normal", "pixel_processor", "svg", "sharpen",
      "text", "transformation", "uniform", "value_processor", "warp", "input_color",
      "input_grayscale", "input_value", "output", "dot"};
  const auto& c = node_catalogue();
  // The sizes must agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(c.size(), order.size());
  for (std::size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i].id, order[i]) << i;

  const std::vector<std::string_view> patterns = {"passthrough", "paramset", "markov2", "addnode"};
  const auto& p = pattern_node_catalogue();
  ASSERT_EQ(p.size(), patterns.size());
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].id, patterns[i]);
}

TEST(NodeCatalogue, LookupsAreExact) {
  const NodeDefinition* uniform = node_definition("uniform");
  ASSERT_NE(uniform, nullptr);
  EXPECT_EQ(uniform->label, "Uniform color");
  // These differ from a known id by case or a trailing blank, are empty, or, like paramset, belong
  // to the pattern catalogue, which this lookup must not search.
  for (std::string_view miss : {"Uniform", "uniform ", "graph_instance", "", "paramset"})
    EXPECT_EQ(node_definition(miss), nullptr) << miss;

  const NodeDefinition* shuffle = node_definition("channels_shuffle");
  ASSERT_NE(shuffle, nullptr);
  const ParameterDefinition* alpha = shuffle->parameter("alpha");
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(alpha->default_value.as_enum(), nullptr);
  // An enum default is an index into the options counted from zero, so 3 selects the fourth.
  EXPECT_EQ(*alpha->default_value.as_enum(), 3u);
  EXPECT_EQ(shuffle->parameter("opacity"), nullptr);

  const NodeDefinition* blend = node_definition("blend");
  ASSERT_NE(blend, nullptr);
  EXPECT_EQ(blend->input_index("foreground"), 0u);
  EXPECT_EQ(blend->input_index("background"), 1u);
  EXPECT_EQ(blend->input_index("mask"), 2u);
  // An input at index 0 is a valid answer, so a miss is reported as nullopt and not as a number.
  EXPECT_EQ(blend->input_index("output"), std::nullopt);

  const NodeDefinition* markov = pattern_node_definition("markov2");
  ASSERT_NE(markov, nullptr);
  EXPECT_EQ(markov->label, "Switch");
  EXPECT_EQ(markov->parameters.size(), 3u);
}

TEST(NodeCatalogue, EnumMaximumIsOptionCountMinusOne) {
  // Pointers let the loop visit both catalogues without copying them.
  for (const auto* list : {&node_catalogue(), &pattern_node_catalogue()})
    for (const NodeDefinition& d : *list)
      for (const ParameterDefinition& p : d.parameters)
        if (p.default_value.kind() == ValueKind::Enum) {
          // Must come before the subtraction: size() is unsigned, and 0 - 1 would wrap to a huge
          // number. With four options the maximum has to be 3.
          ASSERT_FALSE(p.options.empty()) << d.id << "." << p.id;
          EXPECT_EQ(p.max, static_cast<float>(p.options.size() - 1)) << d.id << "." << p.id;
          EXPECT_EQ(p.min, 0.0f);
        }
}

TEST(NodeCatalogue, EightThreadsRacingOnFirstUseBuildItOnce) {
  constexpr int kThreads = 8;
  // The latch holds the threads back until all eight have arrived, so their calls start as close
  // together as possible.
  std::latch start(kThreads);
  // Sized in advance so that each thread writes its own element, with no lock and no reallocation;
  // the results are read after the joins.
  std::vector<const std::vector<NodeDefinition>*> seen(kThreads);
  std::vector<const std::vector<NodeDefinition>*> seen_patterns(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = &node_catalogue();
      seen_patterns[i] = &pattern_node_catalogue();
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    // Equal addresses show that the callers share one vector; equal contents alone would also hold
    // for separate copies.
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(seen_patterns[i], seen_patterns[0]);
  }
  EXPECT_EQ(seen[0]->size(), 29u);
}

// --- The cook entry point ---------------------------------------------------

CookResult cook_that_runs_out_of_memory(const CookContext&) { throw std::bad_alloc(); }

TEST(CookNode, AllocationFailureBecomesAnErrorOfThatCook) {
  NodeDefinition d;
  d.id = "huge";
  d.cook = cook_that_runs_out_of_memory;
  // The exception must not leave cook_node: it has to come back as an error value naming the
  // node's id. An empty context is enough, as this cook ignores its argument.
  const CookResult r = cook_node(d, CookContext{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "not enough memory to cook `huge`");
}

TEST(CookNode, EvaluatorNodesRefuseThroughTheCatalogue) {
  // These nodes have no cook of their own to run here, so a direct call must return an error
  // instead of an image. The same holds for the whole pattern catalogue below.
  for (std::string_view id : {"value_processor", "input_value"}) {
    const CookResult r = cook_node(*node_definition(id), CookContext{});
    ASSERT_FALSE(r.has_value()) << id;
    EXPECT_EQ(r.error(), "this node is cooked by the graph evaluator");
  }
  for (const NodeDefinition& p : pattern_node_catalogue()) {
    const CookResult r = cook_node(p, CookContext{});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "this node is cooked by the graph evaluator");
  }
}

}  // namespace catalogue_test
}  // namespace olv
