// TYPE and MORE show a text file on a terminal as the PC's console showed it: UTF-8 or code
// page 437 decided once for the whole file, control bytes as their symbols, nothing acted on
// but bell, backspace, tab, line feed and carriage return, and Ctrl+Z as the end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "interpreter/console_text.h"
#include "tests/support/dircmd_harness.h"

namespace {

using dircmd::ConsoleText;
using namespace std::string_literals;
using ::testing::HasSubstr;
using namespace testsupport;

struct TextCase {
  const char* what;
  std::string file;
  bool utf8;          // UTF-8 to its end (or its Ctrl+Z)
  std::string shown;  // what a terminal gets, in UTF-8
};

const TextCase kTexts[] = {
    {"code page 437 whose pairs happen to be UTF-8",
     "\xc9\xcd\xbb\r\n\xba\xc3\xa2 \xc2\xb0\xba\r\n", false,
     "\u2554\u2550\u2557\r\n\u2551\u251c\u00f3 \u252c\u2591\u2551\r\n"},
    {"code page 437 with no such pair",
     "\x82t\x82 \x9c"
     "5\r\n",
     false, "\u00e9t\u00e9 \u00a35\r\n"},
    {"UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xe2\x95\x94\r\n", true,
     "caf\xc3\xa9 \xe2\x82\xac \xe2\x95\x94\r\n"},
    {"UTF-8 but for its last, unfinished character", "caf\xc3", false, "caf\u251c"},
    {"control bytes", "\x01\x02\x03\x04\x05\x06\x0b\x0c\x0e\x7f\x00|\x07\x08x\ty\r\n"s, true,
     "\u263a\u263b\u2665\u2666\u2663\u2660\u2642\u2640\u266b\u2302 |\a\bx\ty\r\n"},
    {"an escape sequence", "before\x1b[6nafter\x1b]0;title\a\r\n", true,
     "before\u2190[6nafter\u2190]0;title\a\r\n"},
    {"Ctrl+Z in the middle", "shown\r\n\x1ahidden\xff\r\n", true, "shown\r\n"},
    {"a C1 control in UTF-8",
     "x\xc2\x9b"
     "6n\r\n",
     true, "x\u252c\u00a26n\r\n"},
};

// The same text whichever way it is cut into pieces, as reads and pipes cut it; a text
// through a pipe, decided by the bytes at hand, looks as a whole file does.
TEST(ConsoleText, ShowsEachTextTheSameInAnyPieces) {
  for (const TextCase& c : kTexts) {
    for (size_t cut = 0; cut <= c.file.size(); ++cut) {
      ConsoleText text(c.utf8 ? ConsoleText::Charset::Utf8 : ConsoleText::Charset::Cp437);
      std::string out;
      if (text.feed(c.file.substr(0, cut), out)) text.feed(c.file.substr(cut), out);
      text.finish(out);
      EXPECT_EQ(out, c.shown) << c.what << ", cut at " << cut;
    }
    ConsoleText piped(ConsoleText::Charset::Undecided);
    std::string out;
    piped.feed(c.file, out);
    piped.finish(out);
    EXPECT_EQ(out, c.shown) << c.what << ", undecided";
  }
}

// One byte that decides, at every place in a run of ASCII long enough to be passed over a
// word at a time, the text cut in two at every point.
TEST(Utf8Check, FindsWhatDecidesAnywhereInARunOfAscii) {
  struct Case {
    const char* what;
    std::string decider;
    bool valid;
    bool broken;
  } const cases[] = {
      {"Ctrl+Z, then a byte UTF-8 never has", "\x1a\xff", true, false},
      {"a byte UTF-8 never has", "\xff", false, true},
      {"a character of two bytes", "\xc3\xa9", true, false},
      {"a character cut short", "\xc3x", false, true},
  };
  const std::string ascii = "0123456789 abcdefghij\r\nABCDEFGHIJ 0123456789";
  for (const Case& c : cases) {
    for (size_t at = 0; at <= ascii.size(); ++at) {
      const std::string text = ascii.substr(0, at) + c.decider + ascii.substr(at);
      for (size_t cut = 0; cut <= text.size(); ++cut) {
        dircmd::Utf8Check check;
        if (check.feed(text.substr(0, cut))) check.feed(text.substr(cut));
        EXPECT_EQ(check.valid(), c.valid) << c.what << " at " << at << ", cut at " << cut;
        EXPECT_EQ(check.broken(), c.broken) << c.what << " at " << at << ", cut at " << cut;
      }
    }
  }
}

using DircmdText = DircmdTest;

// On a terminal, through TYPE, MORE of a file and MORE at the end of a pipe; the terminal
// leaves line ends alone, so the screen holds exactly what was written.
TEST_F(DircmdText, TypeAndMoreShowAFileAsItWasWritten) {
  for (const TextCase& c : kTexts) {
    Write("text.txt", c.file);
    for (const char* line : {"TYPE text.txt", "MORE text.txt", "TYPE text.txt|MORE"}) {
      PtyResult r = RunPty({"/C", line}, {}, true, false);
      EXPECT_EQ(r.status, 0) << c.what << ": " << line;
      EXPECT_EQ(r.screen, c.shown) << c.what << ": " << line;
    }
  }
}

// Into a pipe or a file TYPE copies every byte, past a Ctrl+Z and escapes included.
TEST_F(DircmdText, TypeIntoAPipeOrAFileCopiesTheBytes) {
  for (const TextCase& c : kTexts) {
    Write("text.txt", c.file);
    Result piped = Run("TYPE text.txt");
    EXPECT_EQ(piped.status, 0) << c.what;
    EXPECT_EQ(piped.out, c.file) << c.what;
    PtyResult toFile = RunPty({"/C", "TYPE text.txt > copy.txt"}, {}, true, false);
    EXPECT_EQ(toFile.screen, "") << c.what;
    EXPECT_EQ(ReadFile(P("copy.txt")), c.file) << c.what;
  }
}

// Bytes at the end of a long file decide how its start is shown, though TYPE reads it in
// pieces.
TEST_F(DircmdText, TheWholeFileDecides) {
  const std::string ascii(600 * 1024, 'a');
  Write("utf8.txt", "\xc3\xa9" + ascii + "\xc3\xa9");
  Write("cp437.txt", "\xc3\xa9" + ascii + "\x82");
  PtyResult utf8 = RunPty({"/C", "TYPE utf8.txt"}, {}, true, false);
  EXPECT_EQ(utf8.screen, "\xc3\xa9" + ascii + "\xc3\xa9");
  PtyResult cp437 = RunPty({"/C", "TYPE cp437.txt"}, {}, true, false);
  EXPECT_EQ(cp437.screen, "\u251c\u2310" + ascii + "\u00e9");
}

}  // namespace
