// MORE: pages on a terminal with keys from it, and its input passed through without one.
// The real dircmd on real files in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace testsupport;

// On the program's screen (the channel is there) only rows 1-24 scroll, so a page is 23
// lines and "-- More --" on the 24th: a 24th line would scroll the first away unseen. A VT
// terminal scrolls all its rows, and a page is 24 lines.
TEST_F(DircmdTest, MorePagesWithKeysFromTheTerminalAndStopsOnQ) {
  Write("long.txt", Lines(1, 60));
  struct Case {
    bool channel;
    int page;  // lines before each prompt
  } cases[] = {{true, 23}, {false, 24}};
  for (const Case& c : cases) {
    const std::string last = "line " + std::to_string(c.page);
    const std::string next = "line " + std::to_string(c.page + 1);
    PtyResult all = RunPty({"/C", "TYPE LONG.TXT|MORE"}, {" ", " "}, c.channel);
    EXPECT_EQ(all.status, 0) << all.screen;
    EXPECT_EQ(all.keyWaits, c.channel ? 2 : 0);  // two full screens, then the rest
    EXPECT_FALSE(all.starved);
    EXPECT_THAT(all.screen, HasSubstr("line 60")) << c.channel;
    size_t firstPrompt = all.screen.find("-- More --");
    ASSERT_NE(firstPrompt, std::string::npos) << c.channel;
    EXPECT_NE(all.screen.rfind(last + "\r", firstPrompt), std::string::npos) << c.channel;
    EXPECT_EQ(all.screen.find(next), all.screen.find(next, firstPrompt)) << c.channel;
    size_t secondPrompt = all.screen.find("-- More --", firstPrompt + 1);
    ASSERT_NE(secondPrompt, std::string::npos) << c.channel;
    const std::string secondLast = "line " + std::to_string(2 * c.page);
    EXPECT_NE(all.screen.rfind(secondLast + "\r", secondPrompt), std::string::npos) << c.channel;
    EXPECT_EQ(all.screen.find("-- More --", secondPrompt + 1), std::string::npos) << c.channel;

    PtyResult quit = RunPty({"/C", "TYPE long.txt | MORE"}, {"q"}, c.channel);
    EXPECT_EQ(quit.status, 0) << quit.screen;
    EXPECT_EQ(quit.keyWaits, c.channel ? 1 : 0);
    EXPECT_THAT(quit.screen, HasSubstr(last)) << c.channel;
    EXPECT_THAT(quit.screen, Not(HasSubstr(next))) << c.channel;
  }

  PtyResult redirected = RunPty({"/C", "MORE < long.txt"}, {"Q"});
  EXPECT_EQ(redirected.keyWaits, 1);
  EXPECT_THAT(redirected.screen, Not(HasSubstr("line 24")));

  // A short text needs no key at all, and TREE|MORE pages the tree the same way.
  Write("short.txt", Lines(1, 3));
  PtyResult shortText = RunPty({"/C", "TYPE short.txt|MORE"}, {});
  EXPECT_EQ(shortText.status, 0);
  EXPECT_EQ(shortText.keyWaits, 0);
  for (int i = 0; i < 40; ++i) MakeDir("t/d" + std::to_string(100 + i));
  PtyResult tree = RunPty({"/C", "TREE T|MORE"}, {"q"});
  EXPECT_EQ(tree.status, 0) << tree.screen;
  EXPECT_EQ(tree.keyWaits, 1);
  EXPECT_THAT(tree.screen, HasSubstr("d120"));
  EXPECT_THAT(tree.screen, Not(HasSubstr("d121")));
}

// Under the program's screen (the channel is there) a new row starts as soon as column 80 is
// written, so a line of exactly 80 columns, or a multiple, takes one row more than on a VT
// terminal. Either way nothing lands below the page's rows (23 there, 24 on a VT terminal)
// before "-- More --".
TEST_F(DircmdTest, MoreCountsTheRowsLongLinesTakeOnItsScreen) {
  struct Case {
    bool channel;
    size_t width;      // columns of every line, the number first
    int linesPerPage;  // lines shown before the first prompt
  } cases[] = {
      {true, 79, 23},  {true, 80, 12},  {true, 81, 11},  {true, 160, 8},
      {false, 79, 24}, {false, 80, 24}, {false, 81, 12}, {false, 160, 12},
  };
  for (const Case& c : cases) {
    std::string text;
    auto numbered = [&](int i) {
      std::string n = std::to_string(1000 + i);
      return n + std::string(c.width - n.size(), '.');
    };
    for (int i = 1; i <= 60; ++i) text += numbered(i) + "\r\n";
    Write("wide.txt", text);
    PtyResult r = RunPty({"/C", "TYPE wide.txt|MORE"}, {"q"}, c.channel);
    const std::string what = (c.channel ? "channel, " : "VT, ") + std::to_string(c.width);
    EXPECT_EQ(r.status, 0) << what << r.screen;
    size_t prompt = r.screen.find("-- More --");
    ASSERT_NE(prompt, std::string::npos) << what;
    EXPECT_NE(r.screen.rfind(numbered(c.linesPerPage), prompt), std::string::npos) << what;
    EXPECT_THAT(r.screen, Not(HasSubstr(numbered(c.linesPerPage + 1)))) << what;
  }
}

// A tab near the end of a row stops at the last column and never starts a new row itself;
// on the program's screen the character written in column 80 does.
TEST_F(DircmdTest, MoreTabAtTheEndOfARowStopsAtTheLastColumn) {
  struct Case {
    bool channel;
    const char* tail;  // after 75 columns
    int linesPerPage;
  } cases[] = {{false, "\tx", 24}, {true, "\t", 23}, {true, "\tx", 12}};
  for (const Case& c : cases) {
    std::string text;
    for (int i = 1; i <= 30; ++i) {
      std::string n = std::to_string(1000 + i);
      text += n + std::string(75 - n.size(), '.') + c.tail + "\r\n";
    }
    Write("tabs.txt", text);
    PtyResult r = RunPty({"/C", "TYPE tabs.txt|MORE"}, {"q"}, c.channel);
    const std::string first = std::to_string(1000 + c.linesPerPage) + ".";
    const std::string next = std::to_string(1001 + c.linesPerPage) + ".";
    size_t prompt = r.screen.find("-- More --");
    ASSERT_NE(prompt, std::string::npos) << r.screen;
    EXPECT_NE(r.screen.rfind(first, prompt), std::string::npos) << c.channel << c.tail;
    EXPECT_THAT(r.screen, Not(HasSubstr(next))) << c.channel << c.tail;
  }
}

// An arrow is one key, however many bytes the terminal sends for it.
TEST_F(DircmdTest, MoreTakesAKeysSequenceAsOneKey) {
  Write("long.txt", Lines(1, 60));
  PtyResult r = RunPty({"/C", "TYPE long.txt|MORE"}, {"\x1b[B", "q"});
  EXPECT_EQ(r.status, 0) << r.screen;
  EXPECT_EQ(r.keyWaits, 2) << r.screen;
  EXPECT_THAT(r.screen, HasSubstr("line 46\r"));
  EXPECT_THAT(r.screen, Not(HasSubstr("line 47")));
}

TEST_F(DircmdTest, MoreWithoutATerminalPassesItsInputThrough) {
  Write("long.txt", Lines(1, 30));
  Result r = Run("TYPE long.txt|MORE");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Lines(1, 30));  // as it was written: LF stays LF
  EXPECT_EQ(r.channel, "");        // it never waited for a key
}

TEST_F(DircmdTest, KeysItDoesNotNeedStayForWhatReadsNext) {
  Write("long.txt", Lines(1, 30));
  // MORE takes one key; the rest, typed at the same moment, is the next command line.
  PtyResult r = RunPty({}, {"TYPE long.txt|MORE\r", " ECHO typed ahead\rEXIT\r"});
  EXPECT_EQ(r.status, 0) << r.screen;
  EXPECT_FALSE(r.starved) << r.screen;
  EXPECT_THAT(r.screen, HasSubstr("line 30"));
  EXPECT_THAT(r.screen, HasSubstr(">ECHO typed ahead\r"));
  EXPECT_THAT(r.screen, HasSubstr("\ntyped ahead\r"));
}

}  // namespace
