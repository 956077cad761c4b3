#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/messages/messages.hpp"

namespace olv::gui {
namespace messages_test {

struct Messages : ::testing::Test {
  Session session{PackageDocument("pkg"), std::make_shared<SbsLibrary>()};
  MessageBoard board;
  void SetUp() override { session.log.clear(); }
  std::vector<std::string> toast_texts() const {
    std::vector<std::string> out;
    for (const Toast& t : board.toasts) out.push_back(t.text);
    return out;
  }
};

TEST_F(Messages, OneMessageGoesToAllThreePlaces) {
  begin_frame(board, 10.0);
  push_toast(board, session, "Saved", false);
  push_toast_str(board, session, std::string_view("Could not save"), true);
  EXPECT_EQ(board.status, "Could not save");
  EXPECT_EQ(session.log, (std::vector<std::string>{"Saved", "Could not save"}));
  EXPECT_EQ(board.toasts, (std::vector<Toast>{{"Saved", 13.0, false}, {"Could not save", 16.0, true}}));

  // Identical and empty messages are all kept.
  push_toast(board, session, "Saved", false);
  push_toast(board, session, "", false);
  EXPECT_EQ(board.status, "");
  EXPECT_EQ(session.log, (std::vector<std::string>{"Saved", "Could not save", "Saved", ""}));
  EXPECT_EQ(board.toasts.size(), 4u);
}

TEST_F(Messages, ToastsExpireAtTheirFrame) {
  begin_frame(board, 10.0);
  push_toast(board, session, "error", true);
  push_toast(board, session, "note", false);
  struct Step {
    double clock;
    std::vector<std::string> shown;
  };
  const Step steps[] = {
      {12.999, {"error", "note"}},
      {13.0, {"error"}},  // an expiry equal to the clock is gone
      {15.9, {"error"}},
      {16.0, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.clock);
    begin_frame(board, s.clock);
    EXPECT_EQ(toast_texts(), s.shown);
  }
  // The status line and the console keep the messages.
  EXPECT_EQ(board.status, "note");
  EXPECT_EQ(session.log.size(), 2u);

  // Messages of one frame expire together, whatever order they came in.
  begin_frame(board, 20.0);
  push_toast(board, session, "a", false);
  push_toast(board, session, "b", false);
  begin_frame(board, 22.0);
  push_toast(board, session, "c", false);
  begin_frame(board, 23.0);
  EXPECT_EQ(toast_texts(), (std::vector<std::string>{"c"}));
}

TEST_F(Messages, TheStatusLineClearsAfter20SecondsAnErrorAfter40) {
  struct Step {
    double clock;
    const char* status;
  };
  const struct Case {
    bool error;
    std::vector<Step> steps;
  } cases[] = {
      {false, {{29.9, "m"}, {30.0, ""}}},
      {true, {{30.0, "m"}, {49.9, "m"}, {50.0, ""}}},
  };
  for (const Case& c : cases) {
    MessageBoard b;
    begin_frame(b, 10.0);
    push_toast(b, session, "m", c.error);
    for (const Step& s : c.steps) {
      begin_frame(b, s.clock);
      EXPECT_EQ(b.status, s.status) << c.error << " at " << s.clock;
    }
  }
  // A newer message starts its own time.
  begin_frame(board, 10.0);
  push_toast(board, session, "first", true);
  begin_frame(board, 45.0);
  push_toast(board, session, "second", false);
  begin_frame(board, 64.9);
  EXPECT_EQ(board.status, "second");
  begin_frame(board, 65.0);
  EXPECT_EQ(board.status, "");
}

// What the start-up says before the first frame shows for its whole time
// from that frame on, whatever the clock reads by then.
TEST_F(Messages, MessagesBeforeTheFirstFrameCountFromIt) {
  push_toast(board, session, "could not open", true);
  begin_frame(board, 500.0);
  EXPECT_EQ(board.status, "could not open");
  ASSERT_EQ(board.toasts.size(), 1u);
  EXPECT_EQ(board.toasts[0].expires_at, 506.0);
  begin_frame(board, 539.9);
  EXPECT_EQ(board.status, "could not open");
  begin_frame(board, 540.0);
  EXPECT_EQ(board.status, "");
}

TEST_F(Messages, ConsoleKeepsTheNewest500) {
  for (int i = 1; i <= 501; ++i) push_toast(board, session, "m" + std::to_string(i), false);
  ASSERT_EQ(session.log.size(), 500u);
  EXPECT_EQ(session.log.front(), "m2");
  EXPECT_EQ(session.log.back(), "m501");
  console_append(session, "direct");
  EXPECT_EQ(session.log.front(), "m3");
  EXPECT_EQ(session.log.back(), "direct");
  EXPECT_EQ(board.status, "m501");  // a console entry alone is no message
}

}  // namespace messages_test
}  // namespace olv::gui
