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
