#include "runtime/macro.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "host/base/ascii.h"
#include "runtime/runtime.h"

namespace rt {

namespace {

// Reads one macro text: the position, blanks, and the numbers of the commands. Every
// malformed piece raises 5 at the character where it is found.
class Reader {
 public:
  Reader(Runtime& rt, std::string_view text) : rt_(rt), text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  char Take() { return text_[pos_++]; }

  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n')) ++pos_;
  }

  // One or more digits, at most 65535. A "=" reference to a variable stands for a number in
  // the original language; strings here have no variables to refer to.
  int Unsigned() {
    SkipBlanks();
    if (!IsDigit(Peek())) Fail();
    long value = 0;
    while (IsDigit(Peek())) {
      value = value * 10 + (Take() - '0');
      if (value > 65535) Fail();
    }
    return static_cast<int>(value);
  }

  // An optional sign and an unsigned number; without "-" at most 32767.
  int Signed() {
    SkipBlanks();
    const char sign = Peek();
    if (sign == '+' || sign == '-') ++pos_;
    if (!IsDigit(Peek())) Fail();
    const int value = Unsigned();
    if (sign == '-') return -value;
    if (value > 32767) Fail();
    return value;
  }

  bool SignFollows() {
    SkipBlanks();
    return Peek() == '+' || Peek() == '-';
  }

  // The count of a relative move: 1 when no digit and no sign follows.
  int Count() {
    SkipBlanks();
    if (!IsDigit(Peek()) && Peek() != '+' && Peek() != '-') return 1;
    return Signed();
  }

  void Comma() {
    SkipBlanks();
    if (Peek() != ',') Fail();
    ++pos_;
  }

  [[noreturn]] void Fail() { rt_.trap.Raise(err::IllegalFunctionCall); }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  Runtime& rt_;
  std::string_view text_;
  std::size_t pos_ = 0;
};

// One macro text drawn: its commands in order, each after the prefixes (B: move without
// drawing, N: draw and come back) that apply to it alone.
class MacroRun {
 public:
  MacroRun(Runtime& rt, MacroState& state, std::string_view text)
      : graphics_(rt.graphics), gs_(rt.graphics.state()), state_(state), in_(rt, text) {}

  void Run() {
    for (;;) {
      in_.SkipBlanks();
      if (in_.AtEnd()) return;
      const char command = base::AsciiUpper(in_.Take());
      if (command == ',' || command == ';') continue;  // the prefixes stay set
      if (command == 'B') {
        noDraw_ = true;
        continue;
      }
      if (command == 'N') {
        noMove_ = true;
        continue;
      }
      Perform(command);
      noDraw_ = false;
      noMove_ = false;
    }
  }

 private:
  void Perform(char command) {
    switch (command) {
      case 'U':
      case 'D':
      case 'L':
      case 'R':
      case 'E':
      case 'F':
      case 'G':
      case 'H':
        Step(command, in_.Count());
        break;
      case 'M': {
        const bool relative = in_.SignFollows();
        const int x = in_.Signed();
        in_.Comma();
        const int y = in_.Signed();
        if (relative) {
          MoveBy(x, y);
        } else {
          MoveTo(x, y);
        }
        break;
      }
      case 'C':
        state_.colour = in_.Unsigned() & gs_.highestColour;
        break;
      case 'S': {
        const int scale = in_.Unsigned();
        if (scale < 1 || scale > 255) in_.Fail();
        state_.scale = scale;
        break;
      }
      case 'A': {
        const int quarter = in_.Unsigned();
        if (quarter > 3) in_.Fail();
        SetAngle(90 * quarter);
        break;
      }
      case 'T': {
        in_.SkipBlanks();
        if (base::AsciiUpper(in_.Peek()) != 'A') in_.Fail();
        in_.Take();
        const int degrees = in_.Signed();
        if (degrees < -360 || degrees > 360) in_.Fail();
        SetAngle(degrees == 360 || degrees == -360 ? 0 : degrees);
        break;
      }
      case 'P': {
        const int paint = in_.Unsigned();
        in_.Comma();
        const int border = in_.Unsigned();
        graphics_.FillRegion(gs_.penX, gs_.penY, static_cast<uint8_t>(paint & gs_.highestColour),
                             static_cast<uint8_t>(border & gs_.highestColour));
        break;
      }
      default:
        // X would run a string variable's macro; strings here have no variables, so like any
        // other character it is not a command.
        in_.Fail();
    }
  }

  // The eight directions: up, down, left, right and the diagonals E (up right), F (down
  // right), G (down left), H (up left).
  void Step(char direction, int64_t n) {
    switch (direction) {
      case 'U':
        MoveBy(0, -n);
        break;
      case 'D':
        MoveBy(0, n);
        break;
      case 'L':
        MoveBy(-n, 0);
        break;
      case 'R':
        MoveBy(n, 0);
        break;
      case 'E':
        MoveBy(n, -n);
        break;
      case 'F':
        MoveBy(n, n);
        break;
      case 'G':
        MoveBy(-n, n);
        break;
      default:
        MoveBy(-n, -n);
        break;
    }
  }

  void MoveTo(int64_t tx, int64_t ty) {
    if (!noDraw_) {
      graphics_.TraceLine(gs_.penX, gs_.penY, static_cast<int>(tx), static_cast<int>(ty),
                          static_cast<uint8_t>(state_.colour));
    }
    if (!noMove_) graphics_.MovePen(static_cast<int>(tx), static_cast<int>(ty));
  }

  // A relative move is turned by the angle, corrected for the pixels' aspect, then scaled.
  void MoveBy(int64_t dx, int64_t dy) {
    if (state_.angle != 0) {
      const long double theta = state_.angleRadians;
      const long double c = std::cos(theta);
      const long double s = std::sin(theta);
      const long double rdx = dx * c + dy * s * static_cast<long double>(gs_.inverseAspect);
      const long double rdy = dy * c - dx * s * static_cast<long double>(gs_.aspect);
      dx = static_cast<int64_t>(std::nearbyint(rdx));
      dy = static_cast<int64_t>(std::nearbyint(rdy));
    }
    dx = dx * state_.scale / 4;
    dy = dy * state_.scale / 4;
    MoveTo(gs_.penX + dx, gs_.penY + dy);
  }

  void SetAngle(int degrees) {
    state_.angle = degrees;
    if (degrees != 0) {
      state_.angleRadians = static_cast<float>(std::numbers::pi_v<long double> * degrees / 180.0L);
    }
  }

  Graphics& graphics_;
  const GraphicsState& gs_;
  MacroState& state_;
  Reader in_;
  bool noDraw_ = false;
  bool noMove_ = false;
};

}  // namespace

void Macro::DrawMacro(std::string_view text) {
  if (rt_.graphics.state().mode == 0) rt_.trap.Raise(err::IllegalFunctionCall);
  MacroRun(rt_, state_, text).Run();
}

}  // namespace rt
