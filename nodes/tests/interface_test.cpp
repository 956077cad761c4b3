/*
 * Builds small node graphs in memory and checks what can be told from their wiring and parameters:
 * the mode an output resolves to, the value type a connection carries, and the ports a graph
 * exposes. A test fills a GraphBuilder with nodes, wires source to target, then queries by node id
 * and port name. The expected numbers are type codes shared by all three queries: 1 is colour, 2
 * grey, 16 integer, 32 int2, 256 float, 512 float2 and 2048 a colour value.
 */
#include <gtest/gtest.h>

#include <functional>

#include "nodes/interface.hpp"

namespace olv {
namespace interface_test {

struct GraphBuilder {
  Graph graph{"g"};

  // Replaces the node's whole parameter map, so a node added without params carries none and the
  // queries fall back on defaults. Names without a definition also get an id, which the unknown
  // definition case needs.
  NodeId add(const char* def, ValueMap params = {}) {
    const NodeId id = *graph.add_node(def, {0.0f, 0.0f});
    graph.find_node(id)->params = std::move(params);
    return id;
  }
  // Records the outputs on the node itself, so no inner graph has to be built. The instance must
  // be set before its outputs are written through it.
  NodeId add_instance(std::vector<GraphPort> outputs) {
    const NodeId id = add("graph_instance");
    graph.find_node(id)->instance = GraphInstance{};
    graph.find_node(id)->instance->outputs = std::move(outputs);
    return id;
  }
  // Names the target port before the target node: wire(blur, "input", out) joins blur's "output"
  // to out's "input". A failed assertion leaves only this helper, so the calling test carries on
  // without the wire.
  void wire(NodeId from, const char* to_port, NodeId to, const char* from_port = "output") {
    ASSERT_TRUE(graph.connect(from, from_port, to, to_port).has_value());
  }
};

TEST(OutputColourMode, WalksUpstreamThroughPassThroughPorts) {
  struct Case {
    const char* name;
    std::uint32_t expected;
    std::function<NodeId(GraphBuilder&)> build;  // returns the output node
  };
  const Case cases[] = {
      {"uniform in colour", 1, [](GraphBuilder& b) {
         const NodeId out = b.add("output");
         b.wire(b.add("uniform"), "input", out);
         return out;
       }},
      {"uniform in grey", 2, [](GraphBuilder& b) {
         const NodeId out = b.add("output");
         // The flag alone turns the uniform grey; the case above leaves it out and gets colour.
         b.wire(b.add("uniform", {{"color_mode", Value::of_bool(false)}}), "input", out);
         return out;
       }},
      {"grey input through blur", 2, [](GraphBuilder& b) {
         const NodeId blur = b.add("blur");
         const NodeId out = b.add("output");
         // Blur has no mode of its own here: the walk goes from the output through blur to this
         // grey source.
         b.wire(b.add("input_grayscale"), "input", blur);
         b.wire(blur, "input", out);
         return out;
       }},
      {"blend of colour over grey", 1, [](GraphBuilder& b) {
         const NodeId blend = b.add("blend");
         const NodeId out = b.add("output");
         // One colour layer is enough to make the blend colour, though the background is grey.
         b.wire(b.add("input_color"), "foreground", blend);
         b.wire(b.add("input_grayscale"), "background", blend);
         b.wire(blend, "input", out);
         return out;
       }},
      {"colour only on the grey mask port", 2, [](GraphBuilder& b) {
         const NodeId blend = b.add("blend");
         const NodeId out = b.add("output");
         // The mask does not take part in the choice. Foreground and background stay unconnected,
         // so the blend counts as grey despite its colour source.
         b.wire(b.add("input_color"), "mask", blend);
         b.wire(blend, "input", out);
         return out;
       }},
      {"unconnected", 2, [](GraphBuilder& b) { return b.add("output"); }},
      {"unknown definition", 1, [](GraphBuilder& b) {
         const NodeId out = b.add("output");
         // A node without a definition ends the walk at colour, while a missing wire ends it at
         // grey.
         b.wire(b.add("made_up_node"), "input", out);
         return out;
       }},
      {"colour through two dots", 1, [](GraphBuilder& b) {
         const NodeId d1 = b.add("dot");
         const NodeId d2 = b.add("dot");
         const NodeId out = b.add("output");
         b.wire(b.add("input_color"), "input", d1);
         b.wire(d1, "input", d2);
         b.wire(d2, "input", out);
         return out;
       }},
      {"int2 value input", 32, [](GraphBuilder& b) {
         const NodeId out = b.add("output");
         // For a value input the type of its default decides, here 32 for int2.
         b.wire(b.add("input_value", {{"default", Value::of_int2({1, 2})}}), "input", out);
         return out;
       }},
      {"colour value input", 2048, [](GraphBuilder& b) {
         const NodeId out = b.add("output");
         // A colour held as a value gives 2048, not the 1 of a colour image.
         b.wire(b.add("input_value", {{"default", Value::of_color({1, 1, 1, 1})}}), "input",
                out);
         return out;
       }},
      {"instance output recorded as colour", 1, [](GraphBuilder& b) {
         const NodeId out = b.add("output");
         // The code comes from the port recorded under the name "rgb", so the wire must leave from
         // that name.
         b.wire(b.add_instance({{"rgb", 1}}), "input", out, "rgb");
         return out;
       }},
      {"instance output recorded as grey", 2, [](GraphBuilder& b) {
         const NodeId out = b.add("output");
         b.wire(b.add_instance({{"rgb", 2}}), "input", out, "rgb");
         return out;
       }},
  };
  for (const Case& c : cases) {
    GraphBuilder b;
    const NodeId out = c.build(b);
    EXPECT_EQ(output_colour_mode(b.graph, out, "output"), c.expected) << c.name;
  }
}

TEST(ResolveValueConnectionType, TypesAndFailures) {
  GraphBuilder b;
  const NodeId value = b.add("input_value", {{"default", Value::of_text("x")}});
  const NodeId dot = b.add("dot");
  // The dot has no type of its own and reports that of the text value feeding it.
  b.wire(value, "input", dot);
  EXPECT_EQ(resolve_value_connection_type(b.graph, dot, "output").value(),
            TypeCode(TypeCode::String));
  EXPECT_EQ(resolve_value_connection_type(b.graph, b.add("input_value"), "output").value(),
            TypeCode(TypeCode::Float));
  // An image source is no failure: the call succeeds and holds an empty optional. The unconnected
  // dot below gives the same.
  EXPECT_EQ(resolve_value_connection_type(b.graph, b.add("uniform"), "output").value(),
            std::nullopt);
  EXPECT_EQ(resolve_value_connection_type(b.graph, b.add("dot"), "output").value(), std::nullopt);
  EXPECT_EQ(resolve_value_connection_type(b.graph, 999, "output").error(), "no node 999");

  // Of the recorded codes only 512 is a value type. The image code 1 and a port name that is not
  // recorded both give an empty optional.
  const NodeId inst = b.add_instance({{"v", 512}, {"img", 1}});
  EXPECT_EQ(resolve_value_connection_type(b.graph, inst, "v").value(), TypeCode(TypeCode::Float2));
  EXPECT_EQ(resolve_value_connection_type(b.graph, inst, "img").value(), std::nullopt);
  EXPECT_EQ(resolve_value_connection_type(b.graph, inst, "none").value(), std::nullopt);

  // Two dots wired into each other (only possible in loaded data).
  const NodeId a = b.add("dot");
  const NodeId c = b.add("dot");
  // Each dot's input now comes from the other, so a walk from a returns to a and has to be
  // stopped.
  b.graph.connections.push_back({a, "output", c, "input"});
  b.graph.connections.push_back({c, "output", a, "input"});
  EXPECT_EQ(resolve_value_connection_type(b.graph, a, "output").error(),
            "cycle while resolving a value connection");
  // The colour-mode walk does not report it and settles on grey.
  EXPECT_EQ(output_colour_mode(b.graph, a, "output"), 2u);
}

TEST(ResolveValueConnectionType, ValueProcessorFunction) {
  GraphBuilder b;
  // The parameter is present but holds text instead of a function, which is an error and not a
  // reason to use the default.
  const NodeId text = b.add("value_processor", {{"function", Value::of_text("f")}});
  EXPECT_EQ(resolve_value_connection_type(b.graph, text, "output").error(),
            "missing value function");
  // The catalogue's default is an empty function graph: no output node, Float.
  EXPECT_EQ(resolve_value_connection_type(b.graph, b.add("value_processor"), "output").value(),
            TypeCode(TypeCode::Float));
  const NodeId constant = b.add(
      "value_processor",
      {{"function", Value::of_function(FunctionGraph::from_constant(Value::of_int(3)))}});
  EXPECT_EQ(resolve_value_connection_type(b.graph, constant, "output").value(),
            TypeCode(TypeCode::Integer));
  // An output wired from it takes its value type rather than an image mode.
  const NodeId out = b.add("output");
  // The mode walk hands over to the value type here: the constant 3 is an integer, so the output
  // reports 16.
  b.wire(constant, "input", out);
  EXPECT_EQ(output_colour_mode(b.graph, out, "output"), 16u);
}

TEST(GraphInterface, PortsFromInputAndOutputNodes) {
  GraphBuilder b;
  b.add("input_color", {{"identifier", Value::of_text("")}});
  b.add("uniform");
  const NodeId out = b.add("output", {{"identifier", Value::of_text("rough")}});
  b.add("input_grayscale", {{"identifier", Value::of_text("mask")}});
  b.add("input_value");
  b.add("input_value", {{"identifier", Value::of_text("n")}, {"default", Value::of_enum(1)}});
  // This colour input is added last, so it becomes the fifth entry, and it gives the output
  // "rough" its code 1.
  b.wire(b.add("input_color"), "input", out);

  const GraphInterface gi = graph_interface(b.graph);
  // Ports follow the order in which nodes were added, and the uniform adds none. Names may repeat:
  // inputs without an identifier are all listed as "input". The enum default counts as 16, like an
  // integer.
  const std::vector<GraphPort> inputs = {
      {"input", 1}, {"mask", 2}, {"input", 256}, {"n", 16}, {"input", 1}};
  EXPECT_EQ(gi.inputs, inputs);
  ASSERT_EQ(gi.outputs.size(), 1u);
  EXPECT_EQ(gi.outputs[0], (GraphPort{"rough", 1}));
}

}  // namespace interface_test
}  // namespace olv
