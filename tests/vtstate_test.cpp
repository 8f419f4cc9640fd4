/*
 * Runs terminal output through host::VtState and checks the screen text, cursor, replies and
 * colours it leaves. GridScreen stands in for the console as a grid of characters that VtState
 * drives through the VtScreen interface. Feed puts the cursor at the case's start, passes the
 * input in the given pieces, calls finish and takes a snapshot, which Expect compares with the
 * case. The same table is used for whole, split and byte-by-byte input, so the result must not
 * depend on how the output was cut.
 */
#include "host/vtstate.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/video.h"

namespace {

using host::VtCursor;
using host::VtRendition;

// With 25 rows this is row 23. Row 24 below it can be reached by cursor moves but takes no part in
// scrolling.
constexpr int kBottom = host::kTextRows - 2;  // the row where line feeds scroll

// A plain 25 x 80 grid with the console's put rule: the cursor advances, and after the last
// column a new line starts at once; line feeds on the bottom row scroll the rows above it.
class GridScreen final : public host::VtScreen {
 public:
  // Rows have their full width from the start, so put and erase can write by index without growing
  // a string.
  GridScreen() { rows_.fill(std::string(host::kTextCols, ' ')); }

  void put(std::string_view chars) override {
    for (char c : chars) {
      rows_[at_.row][at_.col] = c;
      // With 81 characters from the top left, the 80th fills column 79 and moves the cursor to row
      // 1, column 0 at once; the 81st lands there and leaves it at column 1.
      if (++at_.col == host::kTextCols) {
        at_.col = 0;
        lineFeed();
      }
    }
  }
  void lineFeed() override {
    // The column is kept in each case. On row 23 the rows scroll and the cursor stays; above it
    // the cursor moves down; on row 24 nothing happens.
    if (at_.row == kBottom) {
      for (int r = 0; r < kBottom; ++r) rows_[r] = rows_[r + 1];
      rows_[kBottom] = std::string(host::kTextCols, ' ');
    } else if (at_.row < host::kTextRows - 1) {
      ++at_.row;
    }
  }
  void erase(int row, int fromCol, int toCol) override {
    // Both columns are inclusive. A failed ASSERT returns from the function, so a reversed range
    // leaves the row as it was.
    ASSERT_LE(fromCol, toCol);
    for (int c = fromCol; c <= toCol; ++c) rows_[row][c] = ' ';
  }
  void setRendition(const VtRendition& r) override { rendition = r; }
  VtCursor cursor() const override { return at_; }
  void moveCursor(VtCursor to) override {
    // VtState has to clamp a position before it gets here; an outside position fails the test and
    // leaves the cursor where it was.
    ASSERT_TRUE(to.row >= 0 && to.row < host::kTextRows && to.col >= 0 && to.col < host::kTextCols);
    at_ = to;
  }

  // The rows that hold anything, as "row:text" with trailing blanks cut.
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (int r = 0; r < host::kTextRows; ++r) {
      // Blank rows are left out, so an empty list means an empty screen. A space written at the
      // end of a row looks the same as a cell that was not touched.
      const std::size_t end = rows_[r].find_last_not_of(' ');
      if (end != std::string::npos)
        out.push_back(std::to_string(r) + ":" + rows_[r].substr(0, end + 1));
    }
    return out;
  }

  // Stays empty until setRendition is called, which tells "colours untouched" from "set back to
  // the base colours".
  std::optional<VtRendition> rendition;

 private:
  std::array<std::string, host::kTextRows> rows_;
  VtCursor at_;
};

// The program's own colours: brown on blue, so that a reset is told from the defaults.
constexpr VtRendition kBase{6, 1, false, false, false};

}  // namespace

namespace host {
// gtest finds this printer through the namespace of its argument, so it must stand in host and not
// in the unnamed namespace.
void PrintTo(const VtRendition& r, std::ostream* os) {
  *os << "fg " << r.fg << " bg " << r.bg << (r.bold ? " bold" : "") << (r.blink ? " blink" : "")
      << (r.reverse ? " reverse" : "");
}
}  // namespace host

namespace {

// The last three fields have defaults, so most cases stop after the cursor. Leaving out the
// rendition is a check as well: the input must not set one at all.
struct StateCase {
  const char* name;
  std::string input;
  std::vector<std::string> shown;
  VtCursor cursor;
  std::string reply = {};
  std::optional<VtRendition> rendition = std::nullopt;
  VtCursor start = {0, 0};
};

// Lines of different lengths, so that a line drawn over a longer one that should have
// scrolled away leaves its tail showing.
std::string FloodLine(int i) {
  return "L" + std::to_string(10 + i) + std::string(static_cast<std::size_t>(i % 7) * 9, '-');
}

std::string Flood() {
  std::string out;
  for (int i = 0; i < 30; ++i) out += FloodLine(i) + "\r\n";
  return out;
}

std::vector<std::string> FloodShown() {
  std::vector<std::string> out;
  for (int r = 0; r < kBottom; ++r) out.push_back(std::to_string(r) + ":" + FloodLine(7 + r));
  return out;
}

// Sequences count rows and columns from 1, the expected cursors from 0: ESC [ 3 ; 5 H goes to row
// 2, column 4, and the X written there leaves the cursor at column 5. Cursor reports count from 1
// again, so row 2, column 6 is answered as 3;7.
std::vector<StateCase> StateCases() {
  // ANSI numbers have red in bit 0 and blue in bit 2, the screen's colours the other way round: 31
  // gives foreground 4 and 44 gives background 1. Brightness adds 8 to the foreground but is
  // dropped from the background, so 92;103 gives 10 on 6. Resets go back to kBase, not to grey on
  // black.
  return {
      {"text", "AB", {"0:AB"}, {0, 2}},
      {"cr lf", "AB\r\nC", {"0:AB", "1:C"}, {1, 1}},
      {"line feed keeps the column", "AB\nC", {"0:AB", "1:  C"}, {1, 3}},
      {"wrap after the last column",
       std::string(81, 'x'),
       {"0:" + std::string(80, 'x'), "1:x"},
       {1, 1}},
      {"tab and backspace", "A\tB\bC", {"0:A       C"}, {0, 9}},
      {"tab stops at the last column",
       "\x1b[1;78H\t\tZ",
       {"0:" + std::string(79, ' ') + "Z"},
       {1, 0}},
      {"backspace at the left edge", "\bA", {"0:A"}, {0, 1}},
      {"bell shows nothing", "A\aB", {"0:AB"}, {0, 2}},
      {"position", "\x1b[3;5HX", {"2:    X"}, {2, 5}},
      {"position is clamped", "\x1b[99;99H", {}, {24, 79}},
      {"position without parameters", "\x1b[5;5H\x1b[H", {}, {0, 0}},
      {"relative moves", "\x1b[5;5H\x1b[2A\x1b[3C\x1b[B\x1b[D", {}, {3, 6}},
      {"relative moves stop at the edges", "\x1b[9A\x1b[99D\x1b[99B\x1b[99C", {}, {24, 79}},
      {"next and previous line", "\x1b[3;9H\x1b[2E", {}, {4, 0}},
      {"previous line", "\x1b[3;9H\x1b[F", {}, {1, 0}},
      {"column and row", "\x1b[10G\x1b[4d", {}, {3, 9}},
      {"column by backquote", "\x1b[7`", {}, {0, 6}},
      {"line moves stop at the edges", "\x1b[3;9H\x1b[99E\x1b[99C\x1b[99F", {}, {0, 0}},
      {"column and row are clamped", "\x1b[999G\x1b[999d", {}, {24, 79}},
      {"the largest moves", "\x1b[25;80H\x1b[99999A\x1b[99999D", {}, {0, 0}},
      {"erase to the end of the line", "ABCDE\x1b[3D\x1b[K", {"0:AB"}, {0, 2}},
      {"erase to the start of the line", "ABCDE\x1b[3D\x1b[1K", {"0:   DE"}, {0, 2}},
      {"erase the line", "ABCDE\x1b[2K", {}, {0, 5}},
      {"erase below", "A\r\nBB\r\nC\x1b[2;2H\x1b[J", {"0:A", "1:B"}, {1, 1}},
      {"erase above", "A\r\nBB\r\nC\x1b[2;1H\x1b[1J", {"1: B", "2:C"}, {1, 0}},
      {"erase all", "A\r\nB\x1b[2J", {}, {1, 1}},
      {"erase all, scrollback too", "A\r\nB\x1b[3J", {}, {1, 1}},
      {"erase characters", "ABCDE\r\x1b[2X", {"0:  CDE"}, {0, 0}},
      {"erase characters stop at the edge", "\x1b[1;79HAB\x1b[1;79H\x1b[9X", {}, {0, 78}},
      {"cursor position report", "\x1b[3;7H\x1b[6n", {}, {2, 6}, "\x1b[3;7R"},
      {"status report", "\x1b[5n", {}, {0, 0}, "\x1b[0n"},
      {"device attributes", "\x1b[c\x1b[0c\x1b[1c", {}, {0, 0}, "\x1b[?6c\x1b[?6c"},
      {"secondary device attributes", "\x1b[>c", {}, {0, 0}, "\x1b[>0;0;0c"},
      {"save and restore",
       "\x1b[2;3H\x1b"
       "7\x1b[10;10HX\x1b"
       "8Y",
       {"1:  Y", "9:         X"},
       {1, 3},
       {},
       kBase},
      {"save and restore by CSI",
       "\x1b[2;3H\x1b[31m\x1b[s\x1b[m\x1b[10;10H\x1b[u",
       {},
       {1, 2},
       {},
       VtRendition{4, 1, false, false, false}},
      {"reverse index stops at the top", "\x1bMA", {"0:A"}, {0, 1}},
      {"reverse index", "\x1b[3;1H\x1bM", {}, {1, 0}},
      {"index",
       "AB\x1b"
       "DC",
       {"0:AB", "1:  C"},
       {1, 3}},
      {"next line",
       "AB\x1b"
       "EC",
       {"0:AB", "1:C"},
       {1, 1}},
      {"character sets are ignored", "\x1b(BA\x1b)0", {"0:A"}, {0, 1}},
      {"modes and regions are ignored", "\x1b[?25l\x1b[2;5rA\x1b[4h", {"0:A"}, {0, 1}},
      {"titles are swallowed", "\x1b]0;title\aA\x1b]2;x\x1b\\B", {"0:AB"}, {0, 2}},
      {"utf-8 in code page 437", "\xc3\xa9\xe2\x94\x80", {"0:\x82\xc4"}, {0, 2}},
      {"utf-8 outside code page 437 keeps its bytes", "\xcd\xbb", {"0:\xcd\xbb"}, {0, 2}},
      {"broken utf-8 keeps its bytes", "\xc3(", {"0:\xc3("}, {0, 2}},
      {"unfinished utf-8 at the end", "A\xe2\x94", {"0:A\xe2\x94"}, {0, 3}},
      {"utf-8 cut by a control", "\xe2\x94\r", {"0:\xe2\x94"}, {0, 0}},
      {"colours", "\x1b[31;44m", {}, {0, 0}, {}, VtRendition{4, 1, false, false, false}},
      {"bright colours", "\x1b[92;103m", {}, {0, 0}, {}, VtRendition{10, 6, false, false, false}},
      {"attributes", "\x1b[1;5;7m", {}, {0, 0}, {}, VtRendition{6, 1, true, true, true}},
      {"attributes off", "\x1b[1;5;7m\x1b[22;25;27m", {}, {0, 0}, {}, kBase},
      {"reset", "\x1b[1;31m\x1b[0m", {}, {0, 0}, {}, kBase},
      {"reset without parameters", "\x1b[1;31m\x1b[m", {}, {0, 0}, {}, kBase},
      {"default colours", "\x1b[32;42m\x1b[39;49m", {}, {0, 0}, {}, kBase},
      {"256 colours, the first 16",
       "\x1b[38;5;12;48;5;3m",
       {},
       {0, 0},
       {},
       VtRendition{9, 6, false, false, false}},
      {"256 colours beyond 16 are ignored",
       "\x1b[38;5;200;31m",
       {},
       {0, 0},
       {},
       VtRendition{4, 1, false, false, false}},
      {"true colour is skipped",
       "\x1b[38;2;1;2;3;32m",
       {},
       {0, 0},
       {},
       VtRendition{2, 1, false, false, false}},
      {"a flood at the bottom", Flood(), FloodShown(), {kBottom, 0}, {}, {}, {kBottom, 0}},
      {"a flood scrolls away what was above",
       "TOP\x1b[5;1HMID\x1b[24;1H" + Flood(),
       FloodShown(),
       {kBottom, 0}},
      {"a flood ending mid-line",
       Flood() + "AB",
       [] {
         // The flood leaves the cursor at the start of the blank bottom row, so text after it adds
         // one row and scrolls nothing.
         std::vector<std::string> s = FloodShown();
         s.push_back(std::to_string(kBottom) + ":AB");
         return s;
       }(),
       {kBottom, 2},
       {},
       {},
       {kBottom, 0}},
  };
}

struct Run {
  std::vector<std::string> shown;
  VtCursor cursor;
  std::string reply;
  std::optional<VtRendition> rendition;
};

Run Feed(const StateCase& c, const std::vector<std::string_view>& pieces) {
  GridScreen screen;
  // Set on the screen directly, before VtState exists, so the start position does not itself
  // depend on the sequences under test.
  screen.moveCursor(c.start);
  Run run;
  {
    host::VtState state(screen, kBase, {kBottom, host::kTextRows - 1});
    // Replies from all the pieces are appended to one string, so they compare the same however the
    // input was cut.
    for (std::string_view piece : pieces) state.feed(piece, run.reply);
    // Brings out what is still held back: for an input ending in E2 94, the two bytes reach the
    // screen here. The snapshot must therefore be taken after this call.
    state.finish();
  }
  run.shown = screen.shown();
  run.cursor = screen.cursor();
  run.rendition = screen.rendition;
  return run;
}

// Uses EXPECT throughout, so one run reports each part that differs; how tells which way of
// cutting the input failed.
void Expect(const StateCase& c, const Run& run, const std::string& how) {
  EXPECT_EQ(run.shown, c.shown) << c.name << how;
  EXPECT_EQ(run.cursor, c.cursor) << c.name << how << ": cursor " << run.cursor.row << ","
                                  << run.cursor.col;
  EXPECT_EQ(run.reply, c.reply) << c.name << how;
  EXPECT_EQ(run.rendition, c.rendition) << c.name << how;
}

TEST(VtState, DrawsMovesErasesAndAnswers) {
  for (const StateCase& c : StateCases()) Expect(c, Feed(c, {c.input}), "");
}

TEST(VtState, SplitAnywhereGivesTheSameScreen) {
  // The pieces are views into c.input; they stay valid because the range-for keeps the returned
  // vector alive for the whole loop.
  for (const StateCase& c : StateCases()) {
    const std::string_view in = c.input;
    // Starts at 1 and stops before the end so that both pieces hold something. Some cuts fall
    // inside an escape sequence or a UTF-8 character, and each one runs on a new screen.
    for (std::size_t cut = 1; cut < in.size(); ++cut) {
      Expect(c, Feed(c, {in.substr(0, cut), in.substr(cut)}), " split at " + std::to_string(cut));
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < in.size(); ++i) bytes.push_back(in.substr(i, 1));
    Expect(c, Feed(c, bytes), " byte by byte");
  }
}

}  // namespace
