#pragma once
// A session whose 3D view material has a cooked height image: an output
// node added to graph 0, assigned to the height slot, with an 8 x 8 ramp
// stored as its cook result under cache key `key`. Gives the node's id.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "engine/session.hpp"

namespace olv::gui::testing {

inline std::uint64_t assign_cooked_height(Session& s, std::uint64_t key = 1) {
  auto added = s.dispatch_command("graph.node.add", parse_json(R"({"def":"output","at":[0,0]})").value());
  EXPECT_TRUE(added.has_value());
  const std::uint64_t id = added ? added->get("id")->as_u64().value_or(0) : 0;
  s.package.material_assignment.channels[PreviewSlot::Height] = NodePortRef{0, id, "output"};
  NodeResult r;
  r.outputs = std::make_shared<const std::vector<NodeOutput>>(std::vector<NodeOutput>{
      Image::from_pixel_fn(8, 8, false, [](std::uint32_t x, std::uint32_t) {
        const float v = static_cast<float>(x) / 8.f;
        return Rgba{v, v, v, 1.f};
      })});
  r.key = key;
  s.cooked_graph = 0;
  s.cook_result.nodes.insert_or_assign(id, std::move(r));
  return id;
}

}  // namespace olv::gui::testing
