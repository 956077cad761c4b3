// The shell's side of the self-updater on the application harness: the
// Help action's request, the status window in the dialog step and what its
// answers do, the action gate while an offer is held, and the text
// function over the translation table.
#include <gtest/gtest.h>

#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/shell/updates.hpp"
#include "gui/testing/app_harness.hpp"

namespace updates_test {

using namespace olv::gui;
using olv::gui::testing::AppHarness;
namespace tk = vrell::tk;
namespace upd = vrell::update;

const tk::AccessNode* node(AppHarness& h, std::string_view label) {
  return h.toolkit().access().find_by_label(label);
}

void click(AppHarness& h, std::string_view label) {
  const tk::AccessNode* n = node(h, label);
  ASSERT_NE(n, nullptr) << label;
  const tk::Vec2 at = n->rect.center();
  h.toolkit().move(at).press(at);
  h.step();
  h.toolkit().release(at);
  h.step();
}

TEST(ShellUpdates, HelpActionRequestsACheckAndWakesTheWindow) {
  AppHarness h;
  h.step();
  ASSERT_TRUE(h.app().updater.repaint_context);
  EXPECT_FALSE(h.app().updater.check_at_start);
  EXPECT_EQ(h.app().updater.current_version, "0.4.1");
  EXPECT_EQ(h.app().update_identity.repository, "orrisk/olvenic");
  // The request only; the next frame would start the check.
  h.app().shell.hooks.request_update_check(h.app().shell);
  EXPECT_TRUE(h.app().updater.check_requested);
}

TEST(ShellUpdates, StatusWindowAnswersReachTheUpdater) {
  AppHarness h;
  upd::Updater& u = h.app().updater;
  u.status = {upd::UpdateStatus::Kind::CheckFailed, "GitHub answered HTTP 500"};
  u.status_requested = true;
  h.run(2);
  ASSERT_NE(node(h, "CHECK AGAIN"), nullptr);
  click(h, "CHECK AGAIN");
  EXPECT_TRUE(u.check_requested);
  u.check_requested = false;
  click(h, "OK");
  EXPECT_EQ(u.status.kind, upd::UpdateStatus::Kind::Idle);
  EXPECT_FALSE(u.status_requested);
  h.step();
  EXPECT_EQ(node(h, "OK"), nullptr);

  u.status = {upd::UpdateStatus::Kind::Installed, {}};
  h.run(2);
  click(h, "RESTART TO UPDATE");
  EXPECT_TRUE(u.restart_requested);
}

TEST(ShellUpdates, AnOfferHoldsTheGateUntilLater) {
  AppHarness h;
  upd::UpdateOffer offer;
  offer.release.tag_name = "v1.5.0";
  offer.release.version = upd::parse_version("1.5.0");
  offer.from_version = "0.4.1";
  offer.identity = &h.app().update_identity;
  offer.text_fn = update_text_fn;
  h.app().updater.offer = std::move(offer);
  h.run(2);
  EXPECT_EQ(action_gate(h.app().shell, h.ctx()), 2);
  ASSERT_NE(node(h, "DOWNLOAD"), nullptr);
  click(h, "LATER");
  EXPECT_FALSE(h.app().updater.offer);
  EXPECT_EQ(action_gate(h.app().shell, h.ctx()), 255);
}

TEST(ShellUpdates, TextFunctionTranslatesWholeTemplatesThenFills) {
  EXPECT_EQ(update_text_fn("{app} updated to {version}.", {{"app", "Olvenic"}, {"version", "1.5.0"}}),
            "Olvenic updated to 1.5.0.");
  set_interface_language("ar");
  // A text of the table is translated; one it lacks stays English.
  EXPECT_EQ(update_text_fn("Version", {}), std::string(tr("Version")));
  EXPECT_NE(update_text_fn("Version", {}), "Version");
  EXPECT_EQ(update_text_fn("by {developer}", {{"developer", "Tamsel"}}), "by Tamsel");
  set_interface_language("en");
}

}  // namespace updates_test
