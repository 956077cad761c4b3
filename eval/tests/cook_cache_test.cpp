#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <algorithm>
#include <vector>

#include "core/pattern_graph.hpp"
#include "eval/cook_cache.hpp"

namespace olv {
namespace cook_cache_test {

NodeOutputs grey_outputs(std::uint32_t side, float fill = 0.0f) {
  return std::make_shared<const std::vector<NodeOutput>>(
      std::vector<NodeOutput>{new_filled_image(side, side, false, {fill, fill, fill, 1.0f})});
}

TEST(CookCache, OutputSizes) {
  const std::vector<NodeOutput> outputs{new_filled_image(4, 2, true, {}), new_filled_image(4, 4, false, {}),
                                        Value::of_text("abc"), Value::of_float(1.0f),
                                        Value::of_function(FunctionGraph{})};
  EXPECT_EQ(node_outputs_size(outputs), 4u * 32 + 4u * 16 + 35 + 32 + 32);
}

TEST(CookCache, LeastRecentlyUsedGoesFirst) {
  CookCache cache(3 * 64 + 10);  // a 4 x 4 grey image holds 64 bytes
  cache.insert(1, grey_outputs(4));
  cache.insert(2, grey_outputs(4));
  cache.insert(3, grey_outputs(4));
  EXPECT_TRUE(cache.lookup(1));  // 2 is now the least recently used
  cache.insert(4, grey_outputs(4));
  EXPECT_FALSE(cache.lookup(2));
  EXPECT_TRUE(cache.lookup(1) && cache.lookup(3) && cache.lookup(4));
  EXPECT_EQ(cache.total_size(), 3u * 64);

  // Replacing a key keeps the total equal to the sum of what is left.
  cache.insert(3, grey_outputs(2));
  EXPECT_EQ(cache.total_size(), 2u * 64 + 16);
  EXPECT_TRUE(cache.lookup(1) && cache.lookup(3) && cache.lookup(4));
}

// A document that goes takes the entries only it used; an entry another
// document used, or that no document was counted for, stays.
TEST(CookCache, ReleasingAUserFreesWhatOnlyItUsed) {
  CookCache cache;
  cache.insert(1, grey_outputs(4), 7);
  cache.insert(2, grey_outputs(4), 7);
  EXPECT_TRUE(cache.lookup(2, 8));
  cache.insert(3, grey_outputs(4));
  cache.insert(4, grey_outputs(4), 8);
  cache.insert(1, grey_outputs(2), 9);  // replaced: keeps its user 7
  cache.release_user(7);
  EXPECT_FALSE(cache.lookup(1) == nullptr);
  EXPECT_EQ(cache.total_size(), 3u * 64 + 16);
  cache.release_user(9);
  EXPECT_FALSE(cache.lookup(1));
  cache.release_user(8);
  EXPECT_FALSE(cache.lookup(2) || cache.lookup(4));
  EXPECT_TRUE(cache.lookup(3));
  EXPECT_EQ(cache.total_size(), 64u);
  cache.release_user(0);
  EXPECT_TRUE(cache.lookup(3));
}

TEST(CookCache, BudgetBelowOneEntryKeepsTheLatest) {
  CookCache cache(10);
  const NodeOutputs first = grey_outputs(4, 1.0f);
  cache.insert(7, first);
  EXPECT_EQ(cache.lookup(7), first);  // a lone entry is never evicted
  cache.insert(8, grey_outputs(4, 2.0f));
  EXPECT_FALSE(cache.lookup(7));
  EXPECT_TRUE(cache.lookup(8));
  EXPECT_EQ(cache.total_size(), 64u);
  // The evicted outputs stay valid for whoever still holds them.
  EXPECT_EQ(std::get<Image>((*first)[0]).data()[0], 1.0f);
  EXPECT_EQ(CookCache().budget(), 1073741824u);
}

// A buffer that several entries share (an output node passes its source's
// image on) is held once: the total counts it once, and evicting one of its
// entries frees none of it while another still holds it.
TEST(CookCache, SharedBuffersCountOnce) {
  auto list = [](std::vector<NodeOutput> outputs) {
    return std::make_shared<const std::vector<NodeOutput>>(std::move(outputs));
  };
  const Image a = new_filled_image(4, 4, false, {});  // 64 bytes
  const Image b = new_filled_image(4, 4, true, {});   // 256 bytes
  CookCache cache(1000);
  cache.insert(1, list({a}));
  cache.insert(2, list({a, Value::of_float(1.0f)}));  // a again, and a value of 32 bytes
  cache.insert(3, list({b, b}));                      // one entry, the same buffer twice
  EXPECT_EQ(cache.total_size(), 64u + 32 + 256);

  // Replacing an entry by the same buffer changes nothing; by another, swaps it.
  cache.insert(3, list({b}));
  EXPECT_EQ(cache.total_size(), 64u + 32 + 256);
  cache.insert(2, list({new_filled_image(2, 2, false, {})}));
  EXPECT_EQ(cache.total_size(), 64u + 16 + 256);

  // Least recently used first, as ever: evicting 1 frees nothing while 2
  // still holds a, so 2 goes as well.
  CookCache tight(64 + 16 + 256 - 1);
  tight.insert(1, list({a}));
  tight.insert(2, list({a, new_filled_image(2, 2, false, {})}));
  tight.insert(3, list({b}));
  EXPECT_FALSE(tight.lookup(1));
  EXPECT_FALSE(tight.lookup(2));
  EXPECT_TRUE(tight.lookup(3));
  EXPECT_EQ(tight.total_size(), 256u);
  // Two entries sharing one buffer fit a budget of that buffer alone.
  CookCache pair(64);
  pair.insert(1, list({a}));
  pair.insert(2, list({a}));
  EXPECT_TRUE(pair.lookup(1) && pair.lookup(2));
  EXPECT_EQ(pair.total_size(), 64u);
}

TEST(CookCache, ImageHashesAreRememberedPerLiveBuffer) {
  CookCache cache;
  std::vector<Image> live;
  for (int i = 0; i < 128; ++i) live.push_back(new_filled_image(2, 2, false, {float(i), 0, 0, 1}));
  for (const Image& im : live) EXPECT_EQ(cache.image_hash(im), image_content_hash(im));
  // Same content, another buffer: same hash. As the 129th buffer it finds
  // the table full of live buffers and empties it first; the hashes asked
  // for again are right.
  const Image twin = new_filled_image(2, 2, false, {0, 0, 0, 1});
  EXPECT_EQ(cache.image_hash(twin), image_content_hash(live[0]));
  for (const Image& im : live) EXPECT_EQ(cache.image_hash(im), image_content_hash(im));

  // With dead buffers in a full table only those are dropped.
  CookCache second;
  for (const Image& im : live) second.image_hash(im);
  live.resize(100);
  const Image extra = new_filled_image(3, 3, true, {});
  EXPECT_EQ(second.image_hash(extra), image_content_hash(extra));
  for (const Image& im : live) EXPECT_EQ(second.image_hash(im), image_content_hash(im));

  // Contents that differ in one float, or in the channel count, differ.
  const Image grey = new_filled_image(2, 2, false, {0.5f, 0, 0, 1});
  EXPECT_NE(image_content_hash(grey), image_content_hash(new_filled_image(2, 2, false, {0.25f, 0, 0, 1})));
  EXPECT_NE(image_content_hash(new_filled_image(4, 1, false, {})), image_content_hash(new_filled_image(1, 1, true, {})));
}

NodeKeyParts base_parts() {
  NodeKeyParts p;
  p.cook_width = 256;
  p.cook_height = 256;
  p.settings.width = 256;
  p.settings.height = 256;
  return p;
}

TEST(NodeKey, EveryComponentCounts) {
  const ValueMap params{{"opacity", Value::of_float(0.5f)}};
  const ValueMap other{{"opacity", Value::of_float(0.25f)}};
  const std::uint64_t hashes[] = {1, 2};
  const std::uint64_t swapped[] = {2, 1};
  const std::uint64_t base = node_cache_key("blend", params, {}, base_parts());
  // The key knows nothing of ids and labels: the same parts give the same key.
  EXPECT_EQ(node_cache_key("blend", ValueMap(params), {}, base_parts()), base);

  std::vector<std::uint64_t> keys{base, node_cache_key("blend2", params, {}, base_parts()),
                                  node_cache_key("blend", other, {}, base_parts()),
                                  node_cache_key("blend", params, hashes, base_parts()),
                                  node_cache_key("blend", params, swapped, base_parts())};
  const auto with = [&](auto&& edit) {
    NodeKeyParts p = base_parts();
    edit(p);
    keys.push_back(node_cache_key("blend", params, {}, p));
  };
  with([](NodeKeyParts& p) { p.cook_width = 128; });
  with([](NodeKeyParts& p) { p.settings.seed = 1; });
  with([](NodeKeyParts& p) { p.tiled = true; });
  with([](NodeKeyParts& p) { p.disabled = true; });
  with([](NodeKeyParts& p) { p.settings.format = OutputFormat::F16; });
  with([](NodeKeyParts& p) { p.settings.tiling[1] = false; });
  with([](NodeKeyParts& p) { p.settings.pixelRatio = 1; });
  with([](NodeKeyParts& p) { p.settings.pixelSize[0] = 2.0f; });
  with([](NodeKeyParts& p) { p.resource_hash = 5; });
  with([](NodeKeyParts& p) { p.instance_fingerprint = 5; });
  with([](NodeKeyParts& p) { p.instance_resource_hash = 5; });
  with([](NodeKeyParts& p) { p.environment = EvaluationEnvironment{}; });
  with([](NodeKeyParts& p) { p.preview_cap = 256; });
  with([](NodeKeyParts& p) { p.input_image_hash = 0; });
  with([](NodeKeyParts& p) { p.used_variable_hash = 5; });
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST(NodeKey, ValuesWrittenAlikeStillDiffer) {
  const float specials[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
  std::vector<std::uint64_t> param_keys, env_keys, var_keys;
  for (const float f : specials) {
    const ValueMap params{{"v", Value::of_float2({0.0f, f})}};
    param_keys.push_back(node_cache_key("blend", params, {}, base_parts()));
    NodeKeyParts p = base_parts();
    p.environment = EvaluationEnvironment{};
    p.environment->timeSeconds = f;
    env_keys.push_back(node_cache_key("blend", {}, {}, p));
    var_keys.push_back(used_variable_hash("input_value", "x", {}, {{"x", Value::of_float(f)}}));
  }
  for (auto* keys : {&param_keys, &env_keys, &var_keys}) {
    std::sort(keys->begin(), keys->end());
    EXPECT_EQ(std::adjacent_find(keys->begin(), keys->end()), keys->end());
  }
}

// Keys are stored nowhere, but a faster key writer must still give exactly
// the keys of the plain text and hash: these values pin them, over values of
// every plain kind, float texts of each form (fixed, exponent, shortest
// digits, negative zero, subnormal, non-finite), texts that need escapes and
// every optional part.
TEST(NodeKey, KeysStayAsTheyAre) {
  const std::string long_text(70, 'x');
  Curve curve;
  curve.points = {{0.0f, 0.1f, std::nullopt, Float2{0.25f, 0.3f}}, {1.0f, 0.9f, std::nullopt, std::nullopt}};
  Gradient gradient;
  gradient.keys = {{0.0f, {0.1f, 0.2f, 0.3f, 1.0f}, 0.5f}, {1.0f, {1.0f, 0.5f, 0.0f, 1.0f}, 0.4f}};
  const ValueMap every_kind{
      {"a", Value::of_float(0.1f)},
      {"b", Value::of_float2({-0.0f, 1e-7f})},
      {"c", Value::of_float3({1e13f, 16777215.0f, 0.99999994f})},
      {"d", Value::of_float4({1e-45f, -3.4028235e38f, 123456.79f, -2.5f})},
      {"e", Value::of_int(-7)},
      {"f", Value::of_int2({1, -2})},
      {"g", Value::of_int3({3, 4, 5})},
      {"h", Value::of_int4({-2147483647 - 1, 0, 1, 2147483647})},
      {"i", Value::of_bool(true)},
      {"j", Value::of_color({0.5f, 0.25f, 0.125f, 1.0f})},
      {"k", Value::of_enum(4)},
      {"l", Value::of_text("quote \" back \\ tab \t nul \x01 \u00e9")},
      {"m", Value::of_text(long_text)},
      {"n", Value::of_curve(curve)},
      {"o", Value::of_gradient(gradient)},
      {"p", Value::of_float2({std::nanf(""), -std::numeric_limits<float>::infinity()})},
      {"key with \"quote\"", Value::of_float(0.3f)},
  };
  const ValueMap levels{{"in_high", Value::of_float4({1, 1, 1, 1})},
                        {"in_low", Value::of_float4({0, 0, 0, 0})},
                        {"in_mid", Value::of_float4({0.5f, 0.5f, 0.5f, 0.5f})}};
  const std::uint64_t inputs[] = {0x0123456789abcdefull, 0, 42};
  NodeKeyParts all = base_parts();
  all.tiled = true;
  all.settings.seed = 7;
  all.settings.format = OutputFormat::F32;
  all.settings.pixelRatio = 2;
  all.settings.pixelSize = {0.5f, 3.0f};
  all.resource_hash = 11;
  all.instance_fingerprint = 12;
  all.instance_resource_hash = 13;
  all.environment = EvaluationEnvironment{};
  all.environment->timeSeconds = 1.5f;
  all.environment->uvTile = {2, -3};
  all.preview_cap = 256;
  all.input_image_hash = 14;
  all.used_variable_hash = 15;
  struct Case {
    std::uint64_t key;
    std::uint64_t pinned;
  };
  const Case cases[] = {
      {node_cache_key("", {}, {}, NodeKeyParts{}), 0xab8f4330266733a4ull},
      {node_cache_key("levels", levels, inputs, base_parts()), 0x0405fabda60a0b98ull},
      {node_cache_key("blend", every_kind, {}, base_parts()), 0xa9338079d7b3700aull},
      {node_cache_key("graph_instance", every_kind, inputs, all), 0x5722b89ab484f3d1ull},
      {used_variable_hash("input_value", "amount", {}, {{"amount", Value::of_float(0.1f)}}), 0xe20de5205bd25342ull},
  };
  for (const Case& c : cases) EXPECT_EQ(c.key, c.pinned) << std::hex << c.key;
}

FunctionGraph reader(std::string op, std::string name) {
  FunctionGraph g;
  FunctionNode n;
  n.id = 1;
  n.op = std::move(op);
  n.value = Value::of_text(std::move(name));
  g.nodes.push_back(n);
  g.output = 1;
  return g;
}

TEST(UsedVariables, OnlyTheVariablesReadCount) {
  // A pattern graph whose node parameter reads "a" through a function
  // instance, and a function parameter that asks whether "b" is defined.
  FunctionGraph called = reader("get_float1", "a");
  FunctionGraph caller;
  FunctionNode call;
  call.id = 1;
  call.op = "instance";
  call.resolved_source.state = std::make_shared<const FunctionGraph>(called);
  caller.nodes.push_back(call);
  caller.output = 1;
  PatternGraph pg = PatternGraph::single(PatternNodeKind::Paramset);
  pg.nodes[0].parameters["size"] = Value::of_function(caller);
  const ValueMap params{{"pattern", Value::of_pattern_graph(pg)},
                        {"f", Value::of_function(reader("isdefined", "b"))}};

  const ValueMap vars{{"a", Value::of_float(1.0f)}, {"c", Value::of_float(1.0f)}};
  const std::uint64_t base = used_variable_hash("fx_map", "input", params, vars);
  const auto changed = [&](ValueMap v) { return used_variable_hash("fx_map", "input", params, v); };
  EXPECT_EQ(changed({{"a", Value::of_float(1.0f)}}), base);                        // "c" is not read
  EXPECT_NE(changed({{"a", Value::of_float(2.0f)}, {"c", Value::of_float(1.0f)}}), base);
  EXPECT_NE(changed({{"a", Value::of_float(1.0f)}, {"b", Value::of_bool(false)}}), base);
  EXPECT_NE(changed({}), base);

  // The instanced graph's own text counts.
  FunctionGraph edited = called;
  edited.nodes[0].pos = {1.0f, 0.0f};
  ValueMap params2 = params;
  params2["pattern"].as_pattern_graph()->nodes[0].parameters["size"].as_function()->nodes[0].resolved_source.state =
      std::make_shared<const FunctionGraph>(edited);
  EXPECT_NE(used_variable_hash("fx_map", "input", params2, vars), base);

  // An input_value node reads its identifier.
  EXPECT_NE(used_variable_hash("input_value", "c", {}, vars),
            used_variable_hash("input_value", "c", {}, {{"c", Value::of_float(3.0f)}}));
  EXPECT_EQ(used_variable_hash("blend", "c", {}, vars), used_variable_hash("blend", "c", {}, {}));
}

}  // namespace cook_cache_test
}  // namespace olv
