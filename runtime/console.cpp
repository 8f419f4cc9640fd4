/*
 * Keeps a cursor, colours and one line of typed input, and turns characters into cells or glyphs
 * and keystrokes into text. Printed text goes through WriteCharacter, which draws at state_.row
 * and state_.col, then advances, wrapping and scrolling by way of NewLine and LineFeed. Typed keys
 * pass from ReadKey through EditLine into input_, and NextNumber and NextText then take fields
 * from it by moving readPos. The position in state_ is the one that counts; the adapter is told of
 * it afterwards, mostly by SyncCursor. A break or a closed keyboard leaves by a thrown PlaceJump,
 * so clean-up has to sit in destructors.
 */
#include "runtime/console.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <new>

#include "runtime/numbers.h"
#include "runtime/runtime.h"

namespace rt {
namespace {

constexpr int kLastWindowRow = 23;  // row 24, the bottom of the scrolling window
constexpr int kCols = host::kTextCols;
// At this length the line editor ignores further characters, while Enter and the erasing keys
// still work.
constexpr std::size_t kMaxLine = 255;

constexpr uint8_t kCursorLeft = 29;

// An empty poll waits this long for a key so that a busy poll sleeps instead of spinning.
constexpr std::chrono::milliseconds kPollWait{50};
// The line editor waits without a bound; the timeout only lets it look again.
constexpr std::chrono::milliseconds kLineWait{60000};

// Every character of the PC character set a key can type, the letters above 127 included;
// 127 and the codes below 32 are the control keys.
bool IsTypedCharacter(uint8_t code) {
  return code >= 32 && code != 127;
}

// A newline counts as blank only in front of a field; behind one, the readers skip spaces alone.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

// ---- cursor and characters ----

void Console::SyncCursor() {
  rt_.video().setCursorPosition(state_.row, state_.col);
}

// In mode 0 the range ends at row 23, so row 24 is not part of it, and the blank cell carries the
// attribute in force at the time of the scroll.
void Console::Scroll() {
  host::Video& video = rt_.video();
  if (video.mode() == 0) {
    video.scrollText(0, kLastWindowRow, host::Cell{' ', state_.attribute});
  } else {
    video.scrollPixels();
  }
}

void Console::NewLine() {
  state_.col = 0;
  LineFeed();
}

// From row 22 the cursor just moves to 23; from 23 or 24 it ends on 23 and the window scrolls.
void Console::LineFeed() {
  if (state_.row < kLastWindowRow) {
    ++state_.row;
  } else {
    // Row 25 joins the window at its bottom row.
    state_.row = kLastWindowRow;
    Scroll();
  }
  SyncCursor();
}

void Console::DrawCell(int row, int col, uint8_t ch) {
  host::Video& video = rt_.video();
  if (video.mode() == 0) {
    video.setCell(row, col, host::Cell{ch, state_.attribute});
  } else {
    video.drawGlyph(row, col, ch, state_.foreground, 0);
  }
}

void Console::ShowCursor() {
  state_.cursorVisible = true;
  SyncCursor();
  rt_.video().setCursorVisible(true);
}

// The adapter's visibility is read separately because it can differ from state_.cursorVisible:
// DisplayModeSet hides the cursor without touching that flag.
Console::StateSaver::StateSaver(Console& console)
    : console_(console),
      saved_(console.state_),
      adapterCursorVisible_(console.rt_.video().cursor().visible) {}

// Fields are restored one by one, which leaves delayCount at its present value.
Console::StateSaver::~StateSaver() {
  ConsoleState& state = console_.state_;
  state.row = saved_.row;
  state.col = saved_.col;
  state.attribute = saved_.attribute;
  state.foreground = saved_.foreground;
  state.cursorVisible = saved_.cursorVisible;
  console_.SyncCursor();
  console_.rt_.video().setCursorVisible(adapterCursorVisible_);
}

void Console::WriteCharacter(uint8_t ch) {
  // Each of the two bytes is a complete new line, so 13 followed by 10 moves down twice.
  if (ch == 13 || ch == 10) {
    NewLine();
    return;
  }
  if (ch == kCursorLeft) {
    // From column 0 the cursor goes to column 79 of the row above; at the top left it stays where
    // it is.
    if (state_.col > 0) {
      --state_.col;
    } else if (state_.row > 0) {
      --state_.row;
      state_.col = kCols - 1;
    }
    SyncCursor();
    return;
  }
  // The other control bytes are never written by the program; they show nothing.
  if (ch < 32) return;
  DrawCell(state_.row, state_.col, ch);
  // The wrap happens at once, not at the next character: filling column 79 of row 23 already
  // scrolls the window.
  if (++state_.col == kCols) {
    NewLine();
  } else {
    SyncCursor();
  }
}

// Keys typed ahead are dropped with the break so that no later read receives them. The jump goes
// straight to the program's end without passing through the error trap, so an armed target does
// not catch it.
void Console::CheckBreak() {
  host::Keyboard& keyboard = rt_.keyboard();
  if (!keyboard.takeBreak()) return;
  keyboard.discardAll();
  throw PlaceJump{kEndProgram};
}

void Console::Show(const Text& text) {
  if (text.empty()) return;
  // A text that would cross the right edge starts on a new line: at column 70, ten characters
  // still fit and eleven do not. One longer than 80 moves down even from column 0 and then wraps.
  if (static_cast<std::size_t>(state_.col) + text.size() > static_cast<std::size_t>(kCols)) {
    NewLine();
  }
  for (char c : text) WriteCharacter(static_cast<uint8_t>(c));
}

// ---- the operations ----

void Console::ClearScreen() {
  host::Video& video = rt_.video();
  if (video.mode() == 0) {
    video.fillText(host::Cell{' ', state_.attribute});
  } else {
    // The clip rectangle is always the whole screen.
    video.fillPixels(0);
    rt_.graphics.CentrePen();
  }
  state_.row = 0;
  state_.col = 0;
  SyncCursor();
}

// Without a new mode the cursor cell and the attribute survive, but the foreground is reset either
// way.
void Console::DisplayModeSet(bool newMode, uint8_t highestColour) {
  if (newMode) {
    state_.attribute = 7;
    state_.row = 0;
    state_.col = 0;
  }
  host::Video& video = rt_.video();
  video.setCursorVisible(false);
  video.setCursorPosition(state_.row, state_.col);
  state_.foreground = highestColour;
}

void Console::UseDefaultColours() {
  state_.attribute = 7;
  if (rt_.graphics.state().mode != 0) {
    state_.foreground = static_cast<uint8_t>(rt_.graphics.state().highestColour);
  }
}

void Console::SetCursor(std::optional<int> row, std::optional<int> col) {
  // Both values are checked before either is stored, so a bad column leaves the row unchanged too.
  // An absent value keeps its present setting.
  if ((row && (*row < 1 || *row > host::kTextRows)) || (col && (*col < 1 || *col > kCols))) {
    rt_.trap.Raise(err::IllegalFunctionCall);
  }
  if (row) state_.row = *row - 1;
  if (col) state_.col = *col - 1;
  SyncCursor();
}

void Console::PrintText(const Text& text) {
  CheckBreak();
  Show(text);
}

void Console::PrintNumber(double value) {
  CheckBreak();
  Show(FormatNumber(value));
}

void Console::EndLine() {
  WriteCharacter(13);
}

void Console::SetColours(std::optional<int> foreground, std::optional<int> background) {
  host::Video& video = rt_.video();
  const int mode = video.mode();
  if (mode == 2) rt_.trap.Raise(err::IllegalFunctionCall);
  if (mode == 0) {
    if (foreground) {
      if (*foreground < 0 || *foreground > 31) rt_.trap.Raise(err::IllegalFunctionCall);
      const int blink = *foreground >= 16 ? 0x80 : 0;
      // The background bits are kept and the blink bit is set afresh: with attribute 0x17,
      // foreground 20 gives 0x10 | 0x80 | 4 = 0x94.
      state_.attribute =
          static_cast<uint8_t>((state_.attribute & 0x70) | blink | (*foreground & 15));
    }
    if (background) {
      // A foreground given with a bad background has already been applied.
      if (*background < 0 || *background > 15) rt_.trap.Raise(err::IllegalFunctionCall);
      // Backgrounds 8 to 15 are accepted but fold onto 0 to 7, since bit 7 belongs to blink: 12
      // becomes 4, stored as 0x40.
      state_.attribute = static_cast<uint8_t>((state_.attribute & 0x8F) | ((*background & 7) << 4));
    }
    return;
  }
  if (foreground) {
    // The mask works as a wrap because highestColour is 1, 3 or 15, all one-bits: with 3, colour 6
    // becomes 2.
    state_.foreground = static_cast<uint8_t>(*foreground & rt_.graphics.state().highestColour);
  }
  if (background) {
    const auto value = static_cast<uint8_t>(*background & 63);
    // In mode 9 a background is a palette change, not a redraw: registers 1 to 15 return to their
    // defaults, then register 0 and the border take the low six bits of the value.
    for (int reg = 1; reg < 16; ++reg) video.setPaletteRegister(reg, host::kDefaultPalette[reg]);
    video.setPaletteRegister(0, value);
    video.setBorder(value);
  }
}

void Console::ShowTypingCursor() {
  state_.cursorVisible = true;
  host::Video& video = rt_.video();
  if (video.mode() == 0) {
    SyncCursor();
    video.setCursorVisible(true);
  } else {
    // The graphics modes show the cursor by complementing the cell it stands on, so it must be
    // hidden before the row or column changes.
    video.complementCell(state_.row, state_.col,
                         static_cast<uint8_t>(rt_.graphics.state().highestColour));
  }
}

void Console::HideTypingCursor() {
  // Hiding complements the cell a second time, so without this test a repeated call would draw the
  // cursor again. EditLine relies on that: its guard calls this even when the cursor is already
  // off.
  if (!state_.cursorVisible) return;
  state_.cursorVisible = false;
  host::Video& video = rt_.video();
  if (video.mode() == 0) {
    video.setCursorVisible(false);
  } else {
    video.complementCell(state_.row, state_.col,
                         static_cast<uint8_t>(rt_.graphics.state().highestColour));
  }
}

host::Key Console::ReadKey() {
  host::Keyboard& keyboard = rt_.keyboard();
  for (;;) {
    // A break is looked for before every take, so it wins over keys already queued; a wait that
    // merely times out comes back here.
    CheckBreak();
    if (auto key = keyboard.take()) return *key;
    if (keyboard.wait(kLineWait, true) == host::Keyboard::WaitResult::Closed) {
      throw PlaceJump{kHalt};
    }
  }
}

// DrawCell leaves the cursor alone, so it ends on the blanked cell. Stepping left through
// WriteCharacter also lets the erasing cross back over a wrapped row.
void Console::EraseLeft() {
  WriteCharacter(kCursorLeft);
  DrawCell(state_.row, state_.col, ' ');
}

Text Console::EditLine() {
  // The cursor must not outlive the read, however it ends (a break, the keyboard closing).
  struct CursorGuard {
    Console& console;
    ~CursorGuard() { console.HideTypingCursor(); }
  } guard{*this};

  Text line;
  for (;;) {
    ShowTypingCursor();
    const host::Key key = ReadKey();
    HideTypingCursor();
    if (key.isExtended()) {
      // There is no moving about inside the line: the left arrow removes the last character just
      // as Backspace does.
      if (key.extended == host::scan::Left && !line.empty()) {
        line.pop_back();
        EraseLeft();
      }
      continue;
    }
    if (key.code == host::ascii::Enter) return line;
    if (IsTypedCharacter(key.code)) {
      if (line.size() < kMaxLine) {
        line += static_cast<char>(key.code);
        WriteCharacter(key.code);
      }
    } else if (key.code == host::ascii::Backspace) {
      if (!line.empty()) {
        line.pop_back();
        EraseLeft();
      }
    } else if (key.code == host::ascii::Escape) {
      while (!line.empty()) {
        line.pop_back();
        EraseLeft();
      }
    }
  }
}

void Console::PromptLine(const Text& prompt, bool questionMark, bool stayOnLine) {
  for (char c : prompt) WriteCharacter(static_cast<uint8_t>(c));
  if (questionMark) {
    WriteCharacter('?');
    WriteCharacter(' ');
  }
  Text line = EditLine();
  if (!stayOnLine) NewLine();
  // Stored only once the line is complete, so a break during editing leaves the previous line and
  // its read position intact.
  input_.text = std::move(line);
  input_.readPos = 0;
}

double InputLine::NextNumber() {
  // The reference to readPos is what lets the next call carry on: in "12 , 7" the first call
  // returns 12 and leaves it on the 7.
  std::size_t& pos = readPos;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  const double value = ReadNumberText(text, pos);
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos < text.size() && text[pos] == ',') {
    ++pos;
    while (pos < text.size() && text[pos] == ' ') ++pos;
  }
  return value;
}

Text InputLine::NextText() {
  std::size_t& pos = readPos;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  if (pos < text.size() && text[pos] == '"') {
    const std::size_t start = pos + 1;
    std::size_t end = text.find('"', start);
    // A missing closing quote is accepted, and the field then runs to the end of the line.
    if (end == Text::npos) end = text.size();
    Text value = text.substr(start, end - start);
    // The position never goes beyond the end of the text, which substr in a later call needs: it
    // throws for a start past the size.
    pos = end < text.size() ? end + 1 : end;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos < text.size() && text[pos] == ',') ++pos;
    return value;
  }
  std::size_t end = text.find(',', pos);
  if (end == Text::npos) end = text.size();
  // Spaces before the comma stay in an unquoted field: "ab , c" gives "ab " with its trailing
  // space.
  Text value = text.substr(pos, end - pos);
  pos = end < text.size() ? end + 1 : end;
  return value;
}

double Console::ReadNumberField() {
  return input_.NextNumber();
}

Text Console::ReadTextField() {
  try {
    return input_.NextText();
  } catch (const std::bad_alloc&) {
    rt_.trap.Raise(err::StringSpaceExhausted);
  }
}

Text Console::PollKey() {
  host::Keyboard& keyboard = rt_.keyboard();
  // Waiting only when nothing is queued means that keys already typed are still delivered before a
  // closed keyboard ends the run.
  if (!keyboard.hasKey()) {
    // A poll that waited a moment looks exactly like several empty polls.
    switch (keyboard.wait(kPollWait, false)) {
      case host::Keyboard::WaitResult::Closed:
        throw PlaceJump{kHalt};
      case host::Keyboard::WaitResult::KeyReady:
        break;
      default:
        return Text();
    }
  }
  CheckBreak();
  const std::optional<host::Key> key = keyboard.take();
  if (!key) return Text();
  // An extended key comes back as two bytes, a zero and its scan code, so the length tells it from
  // an ordinary key.
  if (key->isExtended()) return Text{'\0', static_cast<char>(key->extended)};
  return Text(1, static_cast<char>(key->code));
}

void Console::Delay(double seconds) {
  // The test is written as a negated range so that NaN, which fails every comparison, is refused
  // as well.
  if (!(seconds >= 0 && seconds <= 86400)) rt_.trap.Raise(err::IllegalFunctionCall);
  // Ties go to the even neighbour under the default rounding mode.
  state_.delayCount = static_cast<uint32_t>(std::nearbyint(seconds * host::kTickRate));
  // Every tick that passes counts, also those that went by while this thread was not
  // running: counting wake-ups instead would stretch the delay on a busy machine.
  host::Timer& timer = rt_.timer();
  uint32_t seen = timer.ticks();
  while (state_.delayCount > 0) {
    timer.waitForChange(seen);
    const uint32_t now = timer.ticks();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFE to 1 is 3
    // ticks.
    const uint32_t passed = now - seen;
    // Taking off no more than is left keeps the unsigned count from wrapping below zero: with 2
    // left and 5 passed it becomes 0.
    state_.delayCount -= passed < state_.delayCount ? passed : state_.delayCount;
    seen = now;
  }
}

// ---- strings and numbers ----

Text Concat(Runtime& rt, const Text& left, const Text& right) {
  // The length is tested before any memory is asked for, so an overlong result raises
  // StringTooLong however much memory is free.
  if (left.size() + right.size() > kMaxTextLength) rt.trap.Raise(err::StringTooLong);
  try {
    Text result;
    result.reserve(left.size() + right.size());
    result += left;
    result += right;
    return result;
  } catch (const std::bad_alloc&) {
    rt.trap.Raise(err::StringSpaceExhausted);
  }
}

bool TextEquals(const Text& left, const Text& right) {
  return left == right;
}

float StoreSingle(Runtime& rt, double value) {
  // Values from here up round to infinity in single precision: FLT_MAX plus half a step.
  constexpr double kOverflowFrom = 0x1.ffffffp127;
  if (std::isinf(value) || std::fabs(value) >= kOverflowFrom) {
    // The error is only noted here; the step goes on with the largest finite value of the same
    // sign, so 1e39 is stored as FLT_MAX. NaN fails both tests above and passes through the cast.
    rt.trap.SetPendingArithmetic(err::Overflow);
    return std::signbit(value) ? -FLT_MAX : FLT_MAX;
  }
  return static_cast<float>(value);
}

}  // namespace rt
