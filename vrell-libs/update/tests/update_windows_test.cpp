/*
 * Runs the update status window and the offer window in a test harness, frame by frame, and checks
 * what they draw and answer. Small drivers own the window's state, call the window once per frame
 * and keep the last answer that was not None, so that a later frame without an answer does not
 * wipe it. Tests step twice before they look for a control, because the card is placed by its size
 * in the frame before. Controls are then found by their accessibility label and clicked at the
 * centre, or reached with the keyboard.
 */
#include "vrell-libs/update/update_windows.hpp"

#include <gtest/gtest.h>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/update/dialog_frame.hpp"

namespace update_windows_test {

using namespace vrell::update;
using vrell::tk::AccessNode;
using vrell::tk::Color32;
using vrell::tk::Context;
using vrell::tk::Key;
using vrell::tk::PaintKind;
using vrell::tk::PaintRecord;
using vrell::tk::Vec2;
using vrell::tk::testing::Harness;
using Kind = UpdateStatus::Kind;

// An UpdateOffer holds only a pointer to this identity, so it has to outlive the offers; at
// namespace scope it does.
const AppIdentity kIdentity{.id = "olvenic", .display_name = "Olvenic", .repository = "orrisk/olvenic",
                            .developer = "Tamsel"};

// Serves as the windows' text function. It fills in placeholders and leaves the wording alone, so
// tests can search for the English sentences.
std::string fill(std::string_view templ, const TextPairs& pairs) { return fill_update_placeholders(templ, pairs); }

// Knows the backdrop only by its fill, black at alpha 150. If the window's backdrop colour
// changes, this has to change with it.
bool dimmed(const Harness& h) {
  for (const PaintRecord& r : h.records())
    if (r.kind == PaintKind::Rect && r.fill == Color32::black_alpha(150)) return true;
  return false;
}

bool has_label(const Harness& h, std::string_view label) { return h.access().find_by_label(label) != nullptr; }

// A missing label is recorded as a failure but still gives the point (0, 0), so the test goes on
// and later checks may fail as a result.
Vec2 centre_of(const Harness& h, std::string_view label) {
  const AccessNode* n = h.access().find_by_label(label);
  EXPECT_NE(n, nullptr) << label;
  return n != nullptr ? n->rect.center() : Vec2{};
}

// Draws the status window every frame and keeps the last answer that was
// not None.
struct StatusDriver {
  UpdateStatus status;
  StatusWindowAnswer answer = StatusWindowAnswer::None;
  bool escape_after = false;
  void operator()(Context& ctx) {
    const StatusWindowAnswer a = update_status_window(kIdentity, "0.4.1", fill, ctx, status);
    if (a != StatusWindowAnswer::None) answer = a;
    // Has to come after the window's call: a key the window took no longer shows here, so this
    // turns true only for an Escape left to the rest of the program.
    escape_after |= ctx.input().key_pressed(Key::Escape);
  }
};

TEST(StatusWindow, BodiesAndButtons) {
  struct Case {
    UpdateStatus status;
    std::vector<std::string> texts;
    std::vector<std::string> buttons;
    bool backdrop;
  };
  // Each row names the buttons that must be there. The loop below asks for all three known labels,
  // so an extra button fails as well as a missing one.
  const Case cases[] = {
      {{Kind::Checking, {}}, {"Checking for updates…"}, {}, true},
      {{Kind::UpToDate, {}}, {"Olvenic 0.4.1 is the newest version available."}, {"OK"}, true},
      {{Kind::CheckFailed, "GitHub answered HTTP 500"},
       {"Could not check for updates.", "GitHub answered HTTP 500",
        "All releases are listed at https://github.com/orrisk/olvenic/releases"},
       {"OK", "CHECK AGAIN"},
       true},
      {{Kind::Installing, {}}, {"Installing update…"}, {"OK"}, true},
      {{Kind::Installed, {}},
       {"The update is installed. Close Olvenic to finish; it restarts by itself."},
       {"OK", "RESTART TO UPDATE"},
       true},
      {{Kind::LauncherManaged, {}},
       {"Olvenic 0.4.1 follows the version chosen in the launcher, so it does not update itself."},
       {"OK"},
       true},
      {{Kind::Updated, "1.5.0"}, {"Olvenic updated to 1.5.0."}, {"OK"}, false},
      {{Kind::InstallFailed, "the disk is full"},
       {"The update could not be installed: the disk is full"},
       {"OK", "CHECK AGAIN"},
       true},
  };
  for (const Case& c : cases) {
    Harness h;
    StatusDriver d{c.status};
    // std::ref makes the harness call this driver and not a copy, so the answer it keeps can be
    // read afterwards.
    h.step(std::ref(d));
    h.step(std::ref(d));
    for (const std::string& t : c.texts) EXPECT_TRUE(h.find_text(t)) << t;
    EXPECT_TRUE(h.find_text("v0.4.1"));
    for (const char* b : {"OK", "CHECK AGAIN", "RESTART TO UPDATE"}) {
      const bool wanted = std::find(c.buttons.begin(), c.buttons.end(), b) != c.buttons.end();
      EXPECT_EQ(has_label(h, b), wanted) << b << " for status " << int(c.status.kind);
    }
    EXPECT_EQ(dimmed(h), c.backdrop) << int(c.status.kind);
    // "OK" at the right edge, the second button to its left.
    if (c.buttons.size() == 2) {
      EXPECT_LT(centre_of(h, c.buttons[1]).x, centre_of(h, "OK").x);
    }
  }
  // Idle stands apart from the table because it has no card: nothing is drawn, neither version
  // line nor backdrop.
  Harness idle;
  StatusDriver d{{Kind::Idle, {}}};
  idle.step(std::ref(d));
  EXPECT_TRUE(idle.output().shapes.empty());
}

TEST(StatusWindow, AnswersInDrawingOrder) {
  Harness h;
  StatusDriver d{{Kind::CheckFailed, "offline"}};
  h.step(std::ref(d));
  h.step(std::ref(d));
  // Escape, then "CHECK AGAIN" in the same frame: the button counts.
  const Vec2 again = centre_of(h, "CHECK AGAIN");
  // The press gets a frame of its own; the release and Escape arrive together in the next. Alone
  // they would answer CheckAgain and Close, so this shows which one wins.
  h.move(again).press(again);
  h.step(std::ref(d));
  h.release(again).key(Key::Escape, true);
  h.step(std::ref(d));
  EXPECT_EQ(d.answer, StatusWindowAnswer::CheckAgain);
  EXPECT_FALSE(d.escape_after);  // the window took the key

  d.answer = StatusWindowAnswer::None;
  // Escape is still down from the step before, so it is let go first to make this a new press.
  // With no button involved, it now answers Close.
  h.key(Key::Escape, false).key(Key::Escape, true);
  h.step(std::ref(d));
  EXPECT_EQ(d.answer, StatusWindowAnswer::Close);

  // A click on the backdrop closes it.
  d.answer = StatusWindowAnswer::None;
  h.run(vrell::tk::testing::script::click({10.f, 10.f}), std::ref(d));
  EXPECT_EQ(d.answer, StatusWindowAnswer::Close);

  // Installed: "RESTART TO UPDATE".
  StatusDriver installed{{Kind::Installed, {}}};
  h.step(std::ref(installed));
  h.step(std::ref(installed));
  h.run(vrell::tk::testing::script::click(centre_of(h, "RESTART TO UPDATE")), std::ref(installed));
  EXPECT_EQ(installed.answer, StatusWindowAnswer::RestartToUpdate);
}

// This window only announces something, so a click beside it reaches the program. The same click
// closes a window that has a backdrop. Escape closes both kinds.
TEST(StatusWindow, UpdatedLeavesTheProgramUsable) {
  Harness h;
  StatusDriver d{{Kind::Updated, "1.5.0"}};
  bool below = false;
  const auto frame = [&](Context& ctx) {
    // Plays the program's own surface: the whole screen on the background layer, asked before the
    // window is drawn. The |= keeps a click seen in any frame of the script.
    below |= ctx.interact(ctx.screen_rect(), vrell::tk::Id::of("app"), vrell::tk::Sense::clicks(),
                          vrell::tk::LayerId::background())
                 .primary_clicked();
    d(ctx);
  };
  h.step(frame);
  h.run(vrell::tk::testing::script::click({10.f, 10.f}), frame);
  EXPECT_TRUE(below);
  EXPECT_EQ(d.answer, StatusWindowAnswer::None);
  h.run(vrell::tk::testing::script::key(Key::Escape), frame);
  EXPECT_EQ(d.answer, StatusWindowAnswer::Close);
}

TEST(StatusWindow, LongDetailsScrollInsideTheCard) {
  std::string detail;
  for (int i = 0; i < 400; ++i) detail += "line " + std::to_string(i) + "\n";
  Harness h({800.f, 1000.f});
  StatusDriver d{{Kind::CheckFailed, detail}};
  h.step(std::ref(d));
  h.step(std::ref(d));
  // Close marks the top of the card and OK its bottom, so their distance stands for the card's
  // height.
  const float top = h.access().find_by_label("Close")->rect.min.y;
  const float bottom = h.access().find_by_label("OK")->rect.max.y;
  // 400 lines would take some 6000 points.
  EXPECT_LT(bottom - top, 160.f + 200.f);
  // Every node of the card reaches the root through its parents.
  for (const AccessNode& n : h.access().nodes) {
    int depth = 0;
    // Walks up until a parent is not found, which ends the path at the root. The cap of 64 turns a
    // loop of parents into a failed check where the test would otherwise hang.
    for (const AccessNode* p = h.access().find(n.parent); p != nullptr && depth < 64; p = h.access().find(p->parent))
      ++depth;
    EXPECT_LT(depth, 64) << "'" << n.label << "' lies on a loop of parents";
  }
}

// Builds an open offer that is neither installing nor installed; tests then change single fields
// of it.
UpdateOffer make_offer(bool can_self_update) {
  UpdateOffer o;
  o.release.tag_name = "v1.5.0";
  o.release.version = parse_version("1.5.0");
  o.release.html_url = "https://github.com/orrisk/olvenic/releases/tag/v1.5.0";
  o.from_version = "0.4.1";
  o.identity = &kIdentity;
  o.text_fn = fill;
  o.can_self_update = can_self_update;
  return o;
}

// Owns the offer because the window changes it: LATER and Escape clear its open flag, and the next
// frame has to see that.
struct OfferDriver {
  UpdateOffer offer;
  OfferWindowAnswer answer = OfferWindowAnswer::None;
  void operator()(Context& ctx) {
    const OfferWindowAnswer a = update_offer_window(offer, ctx);
    if (a != OfferWindowAnswer::None) answer = a;
  }
};

TEST(OfferWindow, ButtonsFollowTheOffer) {
  struct Case {
    bool can, installing, installed;
    std::vector<std::string> buttons;
    std::string line;
  };
  const std::string sentence = "Olvenic 1.5.0 is available with the latest features and bug fixes.";
  // The last row shows that installed outranks can_self_update: the copy cannot update itself, yet
  // the button says RESTART TO UPDATE and not DOWNLOAD. While installing, DISMISS is the only
  // button of the row and the sentence gives way to the progress line.
  const Case cases[] = {
      {true, false, false, {"UPDATE AND RESTART", "LATER"}, sentence},
      {false, false, false, {"DOWNLOAD", "LATER"}, sentence},
      {true, true, false, {"DISMISS"}, "Downloading and installing update…"},
      {false, false, true, {"RESTART TO UPDATE", "LATER"}, sentence},
  };
  for (const Case& c : cases) {
    Harness h;
    OfferDriver d{make_offer(c.can)};
    d.offer.installing = c.installing;
    d.offer.installed = c.installed;
    h.step(std::ref(d));
    h.step(std::ref(d));
    EXPECT_TRUE(h.find_text("v0.4.1 to 1.5.0"));
    EXPECT_TRUE(h.find_text(c.line)) << c.line;
    EXPECT_TRUE(dimmed(h));
    for (const char* b : {"UPDATE AND RESTART", "RESTART TO UPDATE", "DOWNLOAD", "LATER", "DISMISS"}) {
      const bool wanted = std::find(c.buttons.begin(), c.buttons.end(), b) != c.buttons.end();
      EXPECT_EQ(has_label(h, b), wanted) << b;
    }
    EXPECT_TRUE(has_label(h, "What's new"));
    // buttons[0] is the primary button and lies to the right of LATER. The installing row has a
    // single button, so there is nothing to compare.
    if (c.buttons.size() == 2) {
      EXPECT_LT(centre_of(h, "LATER").x, centre_of(h, c.buttons[0]).x);
    }
    EXPECT_LT(centre_of(h, "What's new").x, centre_of(h, c.buttons[0]).x);
  }
}

TEST(OfferWindow, AnswersAndTheOpenFlag) {
  Harness h;
  OfferDriver d{make_offer(true)};
  h.step(std::ref(d));
  h.step(std::ref(d));
  // Beside the window: nothing.
  h.run(vrell::tk::testing::script::click({10.f, 10.f}), std::ref(d));
  EXPECT_EQ(d.answer, OfferWindowAnswer::None);
  h.run(vrell::tk::testing::script::click(centre_of(h, "UPDATE AND RESTART")), std::ref(d));
  EXPECT_EQ(d.answer, OfferWindowAnswer::Update);
  // Update leaves the offer open, as the same window goes on to show the installation; LATER below
  // clears the flag.
  EXPECT_TRUE(d.offer.open);
  h.run(vrell::tk::testing::script::click(centre_of(h, "LATER")), std::ref(d));
  EXPECT_EQ(d.answer, OfferWindowAnswer::Close);
  EXPECT_FALSE(d.offer.open);
  // A closed offer answers Close at once and draws nothing.
  d.answer = OfferWindowAnswer::None;
  h.step(std::ref(d));
  EXPECT_EQ(d.answer, OfferWindowAnswer::Close);
  EXPECT_TRUE(h.output().shapes.empty());

  OfferDriver esc{make_offer(false)};
  h.step(std::ref(esc));
  h.run(vrell::tk::testing::script::key(Key::Escape), std::ref(esc));
  EXPECT_EQ(esc.answer, OfferWindowAnswer::Close);
  EXPECT_FALSE(esc.offer.open);
}

// With the keyboard alone: the primary button has it as the window shows
// (also when a new state brings it), Enter gives its answer, and Tab goes
// round the window's own controls without reaching what lies beneath.
TEST(UpdateWindows, ThePrimaryButtonHasTheKeyboardAndTabStaysInTheWindow) {
  using vrell::tk::Modifiers;
  namespace script = vrell::tk::testing::script;
  // Gives the label of the focused node, or "(none)" when the focus id belongs to no node, as
  // during Checking.
  const auto focused = [](const Harness& h) {
    const AccessNode* n = h.access().find(h.access().focus);
    return n != nullptr ? n->label : std::string("(none)");
  };
  {
    Harness h;
    StatusDriver d{{Kind::Checking, {}}};
    h.step(std::ref(d));
    h.step(std::ref(d));
    EXPECT_EQ(focused(h), "(none)");
    // The status changes under the same driver, as it does when a check ends, and the new OK
    // button gets the keyboard without a key press.
    d.status = {Kind::CheckFailed, "offline"};
    h.step(std::ref(d));
    h.step(std::ref(d));
    EXPECT_EQ(focused(h), "OK");
    std::vector<std::string> walk;
    // Three controls form a ring: from OK, Tab goes to CHECK AGAIN, then Close, then back to OK.
    // The third step is what proves that focus wraps round inside the card.
    for (int i = 0; i < 3; ++i) {
      h.run(script::key(Key::Tab), std::ref(d));
      walk.push_back(focused(h));
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"CHECK AGAIN", "Close", "OK"}));
    // Backwards from OK lies Close. Two Tabs forward then pass OK and stop on CHECK AGAIN, where
    // Enter has to give that button's answer and not the primary one's.
    h.run(script::key(Key::Tab, Modifiers::with_shift()), std::ref(d));
    EXPECT_EQ(focused(h), "Close");
    h.run(script::key(Key::Tab), std::ref(d));
    h.run(script::key(Key::Tab), std::ref(d));
    ASSERT_EQ(focused(h), "CHECK AGAIN");
    h.run(script::key(Key::Enter), std::ref(d));
    EXPECT_EQ(d.answer, StatusWindowAnswer::CheckAgain);
  }
  for (const bool can : {true, false}) {
    Harness h;
    OfferDriver d{make_offer(can)};
    h.step(std::ref(d));
    h.step(std::ref(d));
    EXPECT_EQ(focused(h), can ? "UPDATE AND RESTART" : "DOWNLOAD");
    h.run(script::key(Key::Enter), std::ref(d));
    EXPECT_EQ(d.answer, can ? OfferWindowAnswer::Update : OfferWindowAnswer::Download);
  }
}

TEST(OfferWindow, WhatsNewOpensOnlySafeLinks) {
  // The expected count comes from is_safe_web_link itself. The test therefore shows that the
  // window obeys that function and opens a link once, not which of these links pass it.
  for (const std::string link : {"https://github.com/orrisk/olvenic/releases/tag/v1.5.0", "http://x/y",
                                 "https://github.com/a b"}) {
    Harness h;
    OfferDriver d{make_offer(true)};
    d.offer.release.html_url = link;
    h.step(std::ref(d));
    h.step(std::ref(d));
    std::vector<std::string> opened;
    h.run(vrell::tk::testing::script::click(centre_of(h, "What's new")), std::ref(d),
          [&](const vrell::tk::FullOutput& out) {
            for (const auto& u : out.platform.open_urls) opened.push_back(u.url);
          });
    EXPECT_EQ(opened.size(), is_safe_web_link(link) ? 1u : 0u) << link;
    // Opening the notes is no answer, so the offer stays as it was.
    EXPECT_EQ(d.answer, OfferWindowAnswer::None);
  }
}

TEST(OfferWindow, NoticesAndTheirScrollArea) {
  Harness h({800.f, 1200.f});
  OfferDriver d{make_offer(true)};
  d.offer.set_notice(UpdateText::of("The update could not be installed: {reason}", {{"reason", "the disk is full"}}));
  h.step(std::ref(d));
  h.step(std::ref(d));
  const auto notice = h.find_text("The update could not be installed: the disk is full");
  ASSERT_TRUE(notice);
  // A notice is painted in the palette's warning colour, which sets it apart from the ordinary
  // text of the card.
  EXPECT_EQ(notice->fill, dialog_palette(h.ctx(), std::nullopt).warning_text);

  std::string many;
  for (int i = 0; i < 300; ++i) many += "line " + std::to_string(i) + "\n";
  d.offer.set_notice(UpdateText::plain(many));
  // An offer shows one notice at a time: setting a plain one has to empty the template one.
  EXPECT_FALSE(d.offer.template_notice);
  h.step(std::ref(d));
  h.step(std::ref(d));
  const float top = h.access().find_by_label("Close")->rect.min.y;
  const float bottom = h.access().find_by_label("LATER")->rect.max.y;
  // The 300 lines have to scroll, as the whole span from Close to LATER must stay under 320
  // points.
  EXPECT_LT(bottom - top, 160.f + 160.f);
}

}  // namespace update_windows_test
