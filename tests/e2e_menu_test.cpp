// The title, the menu and its dispatch, and Ctrl+Break, end to end through dirmgr-script.
#include <gtest/gtest.h>

#include <array>

#include "tests/support/dirmgr_harness.h"

namespace {

using ::testing::Not;
using namespace testsupport;

// Each entry is 28 characters wide, padding included, so a match also proves the blanks around the
// text. Entry i holds item i + 1.
const std::array<std::string, 10> kMenu = {
    "  1. MAKE/CHANGE DIRECTORY  ", "  2. VIEW OTHER DIRECTORIES ", "  3. VIEW DEFAULT DIRECTORY ",
    "  4. COPY FILES             ", "  5. MOVE FILES             ", "  6. DISPLAY FILE CONTENTS  ",
    "  7. DELETE FILES           ", "  8. REMOVE DIRECTORIES     ", "  9. VIEW TREE              ",
    " 10. QUIT                   ",
};

struct TitleCase {
  int mode;
  int width, height;  // of the picture
};

class TitleAndMenu : public ::testing::TestWithParam<TitleCase> {};

// The script holds the keys for the notices and none for the menu, so the run stops at the prompt
// and its last screen is the menu. Rows and columns count from 1.
TEST_P(TitleAndMenu, StandTogetherOnTheScreenInEachMode) {
  Workspace ws;
  ws.SetMode(GetParam().mode);
  std::string png = (ws.out() / "menu.png").string();
  auto run = RunScript(ws, kNotices, testsupport::ScriptOptions().WithArgs({"--png", png}));
  ASSERT_EQ(run.status, 0) << run.err;
  // Had the program ended instead, the screen compared below would not be the menu at its prompt.
  ASSERT_TRUE(run.Waiting()) << run.out;
  const testsupport::Screen& s = run.screen;
  SCOPED_TRACE(testsupport::Dump(s));

  EXPECT_TRUE(HasAt(Row(s, 4), 32, "A DIRECTORY MANAGER BY"));
  // Mode 9 spells and places the company lines differently from modes 0 and 2. Each branch also
  // checks that the other spelling is absent.
  if (GetParam().mode == 9) {
    EXPECT_EQ(Row(s, 2), testsupport::Padded(""));
    EXPECT_TRUE(HasAt(Row(s, 9), 56, "VEXO Software"));
    // The whole row is compared: 50 blanks put the text at column 51, and nothing else may stand
    // beside it.
    EXPECT_EQ(Row(s, 10), testsupport::Padded(std::string(50, ' ') + "Vast Exact Orderly Filings"));
    EXPECT_THAT(s, Not(ScreenHas("VEXO SOFTWARE  TM")));
  } else {
    EXPECT_EQ(Row(s, 2), testsupport::Padded("(C)"));
    EXPECT_TRUE(HasAt(Row(s, 9), 36, "VEXO SOFTWARE  TM"));
    EXPECT_TRUE(HasAt(Row(s, 10), 31, "Vast Exact Orderly Filings"));
    EXPECT_THAT(s, Not(ScreenHas("VEXO Software")));
  }
  // Item 1 is at row 13 and item 10 at row 22, directly above the prompt.
  for (int item = 0; item < 10; ++item) {
    EXPECT_TRUE(HasAt(Row(s, 13 + item), 30, kMenu[item])) << "item " << item + 1;
  }
  // 29 blanks and the 26 characters of the prompt fill columns 1 to 55, so an answer starts at
  // column 56.
  EXPECT_EQ(Row(s, 23), testsupport::Padded(std::string(29, ' ') + "   SELECT 1 THROUGH 10 :  "));

  auto picture = host::ReadPng(png);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, GetParam().width);
  EXPECT_EQ(picture->height, GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(Modes, TitleAndMenu,
                         ::testing::Values(TitleCase{0, 640, 350}, TitleCase{2, 640, 200},
                                           TitleCase{9, 640, 350}),
                         [](const auto& test) { return "Mode" + std::to_string(test.param.mode); });

// What the screen shows when the program next wants a key after the menu choice.
enum class Then { Item1, Item2, Item3, NewPass, Ends, Overflow };

// The text typed at the prompt, without its Enter, and what must follow from it.
struct Choice {
  std::string typed;
  Then then;
};

class MenuChoice : public ::testing::TestWithParam<Choice> {};

// The answer is rounded before it is compared with the item numbers. Near 10 single precision
// values lie about 0.00000095 apart, so 9.9999999 becomes 10 and quits, while 9.999999 stays below
// 10 and matches no item. 1E39 is beyond the range and overflows.
TEST_P(MenuChoice, IsDispatchedInSinglePrecision) {
  Workspace ws;
  ws.SetMode(0);
  // Gives the listing of item 3 a known name to show.
  ws.Write("SAMPLE.TXT", "sample\r\n");
  auto run = RunScript(ws, kNotices + GetParam().typed + "\n{SNAP after}");
  ASSERT_EQ(run.status, 0) << run.err;
  // A program that has ended wants no further key, so the snapshot is never taken and there is no
  // screen to compare.
  if (GetParam().then == Then::Ends) {
    EXPECT_TRUE(run.Ended()) << run.out;
    EXPECT_FALSE(run.HasSnap("after"));
    return;
  }
  ASSERT_TRUE(run.HasSnap("after")) << run.out;
  testsupport::Screen s = run.Snap("after");
  SCOPED_TRACE(testsupport::Dump(s));
  switch (GetParam().then) {
    case Then::Item1:
      EXPECT_TRUE(
          HasAt(Row(s, 10), 10, "You will be asked to establish a directory in this routine."));
      break;
    case Then::Item2:
      EXPECT_TRUE(HasAt(Row(s, 1), 1, "ENTER DIRECTORY NAME TO VIEW (SHOW FULL PATH):"));
      break;
    case Then::Item3:
      EXPECT_THAT(s, ScreenHas("SAMPLE"));
      EXPECT_TRUE(HasAt(Row(s, 23), 20, testsupport::kKeyWaitLine));
      break;
    case Then::NewPass:
      EXPECT_TRUE(HasAt(Row(s, 1), 1, testsupport::kNoticeOne));
      break;
    case Then::Overflow:
      // Over the menu, which stays around it.
      EXPECT_TRUE(HasAt(Row(s, 10), 10, "ERROR TYPE 6 AT ADDRESS 310 "));
      EXPECT_TRUE(HasAt(Row(s, 13), 30, kMenu[0]));
      EXPECT_TRUE(HasAt(Row(s, 23), 20, testsupport::kKeyWaitLine));
      break;
    // Returned from above; with this case the switch names every value of Then.
    case Then::Ends:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuChoice,
    ::testing::Values(Choice{"3", Then::Item3}, Choice{" 3 ", Then::Item3},
                      Choice{"3ABC", Then::Item3}, Choice{"2,5", Then::Item2},
                      Choice{"1.00000001", Then::Item1}, Choice{"9.9999999", Then::Ends},
                      Choice{"1.0000001", Then::NewPass}, Choice{"9.999999", Then::NewPass},
                      Choice{"1E1", Then::Ends}, Choice{"&HA", Then::Ends},
                      Choice{"&H10000", Then::NewPass}, Choice{"&HFFFF", Then::NewPass},
                      Choice{"10", Then::Ends}, Choice{"1E39", Then::Overflow},
                      Choice{"0", Then::NewPass}, Choice{"11", Then::NewPass},
                      Choice{"-1", Then::NewPass}, Choice{"2.5", Then::NewPass},
                      Choice{"", Then::NewPass}, Choice{"ABC", Then::NewPass}));

// A plain test beside the parameterized ones: those are registered under the prefix Cases/, so the
// shared suite name does not clash. The n answers the key wait of the error screen.
TEST(MenuChoice, AfterAnErrorScreenAKeyStartsANewPass) {
  Workspace ws;
  ws.SetMode(0);
  auto run = RunScript(ws, kNotices + "1E39\nn{SNAP next}");
  ASSERT_TRUE(run.HasSnap("next")) << run.out;
  EXPECT_TRUE(HasAt(Row(run.Snap("next"), 1), 1, testsupport::kNoticeOne));
}

// Columns 56 to 80 take 25 of the 30 characters and the other 5 go to row 24. The scroll moves
// everything up one row: the title from 4 to 3, item 1 from 13 to 12, the prompt from 23 to 22.
TEST(MenuChoice, ALongAnswerScrollsTheMenuUpBeforeTheChoiceIsActedOn) {
  Workspace ws;
  ws.SetMode(0);
  // 4 characters and 26 blanks from column 56 run on into row 24; Enter then scrolls.
  auto run = RunScript(ws, kNotices + "1E39" + std::string(26, ' ') + "\n{SNAP error}");
  ASSERT_TRUE(run.HasSnap("error")) << run.out;
  testsupport::Screen s = run.Snap("error");
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_TRUE(HasAt(Row(s, 3), 32, "A DIRECTORY MANAGER BY"));
  EXPECT_TRUE(HasAt(Row(s, 12), 30, kMenu[0]));
  EXPECT_TRUE(HasAt(Row(s, 21), 30, kMenu[9]));
  EXPECT_TRUE(HasAt(Row(s, 22), 30, "   SELECT 1 THROUGH 10 :  1E39"));
  // Still row 10, as without the scroll: the report is placed by screen position after the menu
  // has moved.
  EXPECT_TRUE(HasAt(Row(s, 10), 10, "ERROR TYPE 6 AT ADDRESS 310 "));
}

// The keys sent from the program's start, and whether it must have ended once they are used up.
struct BreakCase {
  std::string keys;
  bool ends;
};

class CtrlBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(CtrlBreak, EndsTheProgramAtTheNextKeyRead) {
  Workspace ws;
  ws.SetMode(0);
  auto run = RunScript(ws, GetParam().keys);
  // A break counts as a normal end, so the status is 0 in every case.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Ended(), GetParam().ends) << run.out;
  // Checked as well as the end, so that a run that is neither ended nor waiting for a key fails.
  EXPECT_EQ(run.Waiting(), !GetParam().ends) << run.out;
  // The stored display mode must survive the break.
  EXPECT_EQ(ws.Read("CONFIG.DTA"), "0\r\n");
}

// In the key wait a break only sets the request, and the next key ends the program; at the
// menu prompt the line editor ends it at once.
INSTANTIATE_TEST_SUITE_P(Cases, CtrlBreak,
                         ::testing::Values(BreakCase{"{BREAK}", false}, BreakCase{"{BREAK}n", true},
                                           BreakCase{kNotices + "{BREAK}", true},
                                           BreakCase{kNotices + "12{BREAK}", true}));

}  // namespace
