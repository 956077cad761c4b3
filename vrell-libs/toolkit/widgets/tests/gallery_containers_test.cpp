#include "vrell-libs/toolkit/widgets/tests/gallery/gallery_containers.hpp"

#include <gtest/gtest.h>

#include "vrell-libs/toolkit/testing/harness.hpp"

namespace vrell::tk {
namespace gallery_containers_test {

// The containers' gallery: everything placed where its container says,
// every node with a role, and the toast dismissed by its button.
TEST(ContainersGallery, PlacesEverythingAndDismissesTheToast) {
  testing::Harness h({900.f, 600.f});
  ContainersGalleryState s;
  const auto ui = [&](Context& ctx) { show_containers_gallery(ctx, s); };
  h.run_idle(3, ui);
  EXPECT_EQ(s.toast.rect.max, (Vec2{900.f - 16.f, 600.f - 36.f}));
  const auto version = h.find_text("Version 2.4.1");
  ASSERT_TRUE(version);
  EXPECT_GT(version->rect.min.y, h.find_text("1234")->rect.max.y);
  for (const AccessNode& n : h.access().nodes)
    if (n.role == AccessRole::Unknown) ADD_FAILURE() << "a node without a role: " << n.label;
  const AccessNode* dismiss = nullptr;
  for (const AccessNode& n : h.access().nodes)
    if (n.label == "Dismiss") dismiss = &n;
  ASSERT_NE(dismiss, nullptr);
  const Vec2 p = dismiss->rect.center();
  h.move(p).step(ui);
  h.press(p).step(ui);
  h.release(p).step(ui);
  EXPECT_FALSE(s.show_toast);
  h.step(ui);
  EXPECT_FALSE(h.find_text("Saved").has_value());
}

}  // namespace gallery_containers_test
}  // namespace vrell::tk
